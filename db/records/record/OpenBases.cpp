// Opening, creating, closing and erasing bases through the open-base table.
#include "db/records/record/OpenBases.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "db/core/BaseTypes.h"
#include "db/core/FileUtils.h"
#include "db/core/LibraryState.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TOpenBaseTable.h"

namespace vqdb {
namespace {

// Opens, shares and closes bases by type and name. A request makes the name canonical and asks the
// table for an entry. On a miss the type's factory makes a driver, and RegisterAndFind enters it
// with its embedded bases before a handle is given out. CloseBase hands that handle back to the
// table, which owns the drivers. The factories, the hook and the table are shared by the functions
// below, so CreateOpenBaseTable must run before a base is opened, created, closed or erased.
std::array<TBaseDriverFactory, kBaseTypes> factories;
std::array<TBaseDriverFactory, kBaseTypes> defaultFactories;
TBaseDestroyedHook destroyedHook = nullptr;
std::unique_ptr<TOpenBaseTable> table;

// Turns a missing table into a fatal error instead of a null access. IsRegisteredBase and
// ShutdownOpenBases test the pointer themselves, so they also work outside the table's life.
TOpenBaseTable& Table() {
    if (!table) FatalError(Err::UnexpectedException, "library not started");
    return *table;
}

void CheckName(std::string_view name) {
    if (name.empty()) FatalError(Err::BaseInvalidBaseName);
}

// Where the top-level part ends: at the first comma after the last "/"
// (opening), or at the last one (creating); npos without such a comma.
std::size_t CommaAfterLastSlash(std::string_view name, bool first) {
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t comma = first ? name.find(',', start) : name.rfind(',');
    // The search from the end covers the whole name and can hit a comma in a folder: in "a,b/c"
    // the slash is at 3, start is 4 and the last comma at 1, so it is rejected as before start.
    return comma == std::string_view::npos || comma < start ? std::string_view::npos : comma;
}

std::string_view TopLevel(std::string_view name) {
    return name.substr(0, CommaAfterLastSlash(name, true));
}

// Keeps the comma, so TopLevel followed by Tail gives the whole name again: "/d/B,X,Y" splits into
// "/d/B" and ",X,Y".
std::string_view Tail(std::string_view name) {
    const std::size_t comma = CommaAfterLastSlash(name, true);
    return comma == std::string_view::npos ? std::string_view() : name.substr(comma);
}

TString Text(std::string_view s) {
    return TString::Copy(s);
}

// Goes down through all levels but passes the same parent index on, so a nested base belongs to
// the top-level entry and not to the base directly above it. If "/d/B" holds X and X holds Y, the
// entries are "/d/B,X" and "/d/B,X,Y", both with the index of "/d/B".
void RegisterEmbeddedBases(std::uint32_t type, const TString& name, TBaseDriver& base, std::int32_t parent) {
    const std::int32_t count = base.GetEmbeddedCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const TString embedded = base.GetEmbeddedName(i);
        std::unique_ptr<TBaseDriver> child = base.OpenEmbedded(embedded);
        // One that did not open (another format version, reported) is not
        // handed out.
        if (!child || !child->Opened()) continue;
        TBaseDriver& registered = *child;
        const TString full = name.ConcatChar(',').Concat(embedded);
        Table().Register(type, full, std::move(child), parent);
        RegisterEmbeddedBases(type, full, registered, parent);
    }
}

// Registers the driver (top-level when parent is -1) and its embedded bases,
// and takes a handle of the entry `wanted`; a failure on the way drops what
// was registered for a top-level driver.
TBaseDriver* RegisterAndFind(std::uint32_t type, const TString& name, std::unique_ptr<TBaseDriver> driver,
                             std::int32_t parent, std::string_view wanted) {
    TOpenBaseTable& t = Table();
    TBaseDriver& base = *driver;
    const std::int32_t index = t.Register(type, name, std::move(driver), parent);
    // A family goes by the index of its top-level entry: a new top-level driver starts one under
    // its own index, an embedded driver joins the one it is given.
    const std::int32_t family = parent < 0 ? index : parent;
    try {
        RegisterEmbeddedBases(type, name, base, family);
        if (TBaseDriver* found = t.Find(type, wanted)) return found;
        FatalError(Err::BaseOpenedBaseIsNotRegistered);
    } catch (...) {
        if (parent < 0) t.DropFamily(index);
        throw;
    }
}

const TBaseDriverFactory& Factory(std::int32_t type) {
    CheckBaseTypeIndex(type);
    const TBaseDriverFactory& own = factories[static_cast<std::size_t>(type)];
    // The choice is made for the whole factory, not for each operation. A type whose own factory
    // has just open set gets no create from the default one, and creating is then unsupported.
    if (own.open || own.create || own.shortInfo) return own;
    return defaultFactories[static_cast<std::size_t>(type)];
}

std::string Extension(std::int32_t type) {
    return BaseTypeExtension(type).ToStdString();
}

std::string ReferenceFolder() {
    std::string folder(GetProgramPath());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "CD-Refer";
    if (!DirectoryExists(folder)) MakeDirectory(folder);
    return folder + "/";
}

// The reference base of a base on read-only media: found by the stamp of
// its main file, or made.
std::string ReferenceName(std::int32_t type, const std::string& top, const std::string& mainFile) {
    const std::string folder = ReferenceFolder();
    const std::string stamp = FormatBase36(GetWriteStamp(mainFile));
    const std::string rorExt = Extension(kCdRefBase);
    for (TFileListingPtr it = ListFirst(folder + stamp + "*" + rorExt); it; it = ListNext(std::move(it))) {
        const std::string leaf = ListName(*it).ToStdString();
        std::uint32_t refType = 0;
        std::string referenced;
        // The stamp in the file name narrows the search, but two bases can share a stamp, so the
        // type and name stored inside decide. An unreadable reference file is passed over.
        if (!ReadRefFile(folder + leaf, refType, referenced)) continue;
        if (refType == static_cast<std::uint32_t>(type) && referenced == top)
            return folder + leaf.substr(0, leaf.size() - rorExt.size());
    }
    std::string name = folder + stamp + "--";
    for (std::uint32_t i = 0; i < 36 * 36; ++i) {
        if (!FileExists(name + FormatBase36Pair(i) + rorExt)) {
            name += FormatBase36Pair(i);
            break;
        }
    }
    WriteRefFile(name, static_cast<std::uint32_t>(type), top);
    const std::string digit = std::to_string(type);
    // The companion files carry the type's digit at the end, so the copies are renamed to the
    // reference type's digit. For type 2, top + ".bo2" is the source; a missing one is skipped.
    for (const char* ext : {".bo", ".st"}) {
        const std::string source = top + ext + digit;
        if (FileExists(source)) CopyFileNamed(name + ext + std::to_string(kCdRefBase), source);
    }
    return name;
}

std::uint32_t ReadLE32(const unsigned char* p) {
    // The top byte is made unsigned before its shift, because a value from 128 up would not fit a
    // signed int when moved by 24 bits. Bytes 2C 01 00 00 give 44 + 256 = 300.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

void SetBaseDriverFactory(std::int32_t type, TBaseDriverFactory factory) {
    CheckBaseTypeIndex(type);
    factories[static_cast<std::size_t>(type)] = std::move(factory);
}

void SetDefaultBaseDriverFactory(std::int32_t type, TBaseDriverFactory factory) {
    CheckBaseTypeIndex(type);
    defaultFactories[static_cast<std::size_t>(type)] = std::move(factory);
}

void SetBaseDestroyedHook(TBaseDestroyedHook hook) {
    destroyedHook = hook;
}

void NotifyBaseDestroyed(TBaseDriver* base) {
    if (destroyedHook) destroyedHook(base);
}

void CreateOpenBaseTable() {
    table = std::make_unique<TOpenBaseTable>();
}

TOpenBaseTable* OpenBaseTable() {
    return table.get();
}

void ShutdownOpenBases() {
    if (!table) return;
    for (std::int32_t i = 0; i < table->Used(); ++i) {
        // The entry is looked at afresh for each handle, since the release of the last one can
        // destroy the driver. The name is copied for the report before the release for the same
        // reason.
        while (table->Entry(i).base && table->Entry(i).openCount > 0) {
            const std::string name = table->Entry(i).name.ToStdString();
            Error(Err::BaseProgramStopsWithOpenedBases, name.c_str(), 0);
            table->Release(table->Entry(i).base.get());
        }
    }
    table.reset();
}

bool IsRegisteredBase(const void* base) {
    return table && table->IndexOf(static_cast<const TBaseDriver*>(base)) >= 0;
}

std::string CanonicalBaseName(std::string_view name) {
    namespace fs = std::filesystem;
    const std::string_view top = TopLevel(name);
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(std::string(top)), ec);
    if (ec) return std::string(name);
    // Links are resolved for the part of the path that exists and the rest is tidied as text, so a
    // base still to be created gets a name too. From the folder "/data", "./B,X" becomes
    // "/data/B,X". The comma tail never reaches the file system.
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) canonical = path.lexically_normal();
    std::string result = canonical.string();
    // A name ending in "/" keeps it: its last part is empty, not the folder.
    if (!top.empty() && top.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
    return result + std::string(Tail(name));
}

TBaseDriver* OpenBaseByType(std::int32_t type, std::string_view name) {
    CheckBaseTypeIndex(type);
    CheckName(name);
    const std::string full = CanonicalBaseName(name);
    if (TBaseDriver* found = Table().Find(static_cast<std::uint32_t>(type), full)) return found;
    const TString top = Text(TopLevel(full));
    // An open top-level base has registered all its embedded bases.
    if (top.Length() != full.size() && Table().Peek(static_cast<std::uint32_t>(type), top.View()))
        FatalError(Err::BaseOpenedBaseIsNotRegistered);
    const auto& open = Factory(type).open;
    if (!open) FatalError(Err::BaseUnsupportedAction);
    std::unique_ptr<TBaseDriver> driver = open(top);
    if (!driver || !driver->Opened()) return nullptr;
    // The driver is made for the top-level name but the handle is for the full one: with nothing
    // open, asking for "/d/B,X" opens "/d/B", registers its family and returns the driver of X.
    return RegisterAndFind(static_cast<std::uint32_t>(type), top, std::move(driver), -1, full);
}

TBaseDriver* OpenBase(std::int32_t type, std::string_view name) {
    CheckBaseTypeIndex(type);
    CheckName(name);
    const std::string full = CanonicalBaseName(name);
    const std::string top(TopLevel(full));
    // Member files may differ in case from the type's extension.
    const std::string mainFile = FindFileIgnoringCase(top + Extension(type));
    // A reference file is only read: it needs no reference of its own.
    if (type == kCdRefBase || (!IsReadOnlyFile(mainFile) && !IsOnReadOnlyMount(mainFile)))
        return OpenBaseByType(type, full);
    // The tail is put back behind the reference base's name, so an embedded base is looked up
    // among those the reference base registers.
    return OpenBaseByType(kCdRefBase, ReferenceName(type, top, mainFile) + std::string(Tail(full)));
}

TBaseDriver* CreateBaseByType(std::int32_t type, std::string_view name, const TDbRecordPattern& pattern) {
    CheckBaseTypeIndex(type);
    CheckName(name);
    const std::string full = CanonicalBaseName(name);
    const auto utype = static_cast<std::uint32_t>(type);
    if (Table().Peek(utype, full)) FatalError(Err::BaseCreatingAlreadyOpenedBase);
    // Creating cuts at the last comma, where opening cuts at the first: "/d/B,X,Y" makes Y inside
    // the parent "/d/B,X", which has to open first.
    const std::size_t comma = CommaAfterLastSlash(full, false);
    const auto& create = Factory(type).create;
    // This must stay ahead of EraseBaseFiles, or a type that cannot create would lose its existing
    // files before the error.
    if (comma == std::string::npos && (!(type == kNativeBase || type == kPgnBase) || !create))
        FatalError(Err::BaseUnsupportedAction);
    EraseBaseFiles(type, full);
    if (comma == std::string::npos) {
        const TString fullText = Text(full);
        std::unique_ptr<TBaseDriver> driver = create(fullText, pattern);
        if (!driver || !driver->Opened()) return nullptr;
        return RegisterAndFind(utype, fullText, std::move(driver), -1, full);
    }
    TBaseDriver* parent = OpenBase(type, full.substr(0, comma));
    if (!parent) return nullptr;
    // Gives the parent's handle back on every way out, exceptions included. It is declared before
    // child, so a child that was not registered is destroyed while its parent is still held. On
    // success RegisterAndFind has already taken a handle of the new entry, so this close is not
    // the family's last.
    struct TParentHandle {
        TBaseDriver* base;
        ~TParentHandle() {
            RunInDestructor([this] { CloseBase(base); });
        }
    } handle{parent};
    std::unique_ptr<TBaseDriver> child = parent->CreateEmbedded(Text(full.substr(comma + 1)), pattern);
    if (!child || !child->Opened()) return nullptr;
    const std::int32_t family = Table().GetParentIndex(parent);
    return RegisterAndFind(utype, Text(full), std::move(child), family, full);
}

void CloseBase(TBaseDriver* base) {
    Table().Release(base);
}

TBaseDriver* CountHostHandle(TBaseDriver* base) {
    if (base) Table().CountHost(base);
    return base;
}

void CloseHostHandle(TBaseDriver* base) {
    Table().ReleaseHost(base);
}

TShortInfo GetShortInfoByType(std::int32_t type, std::string_view name) {
    CheckBaseTypeIndex(type);
    CheckName(name);
    const std::string full = CanonicalBaseName(name);
    if (TBaseDriver* base = Table().Find(static_cast<std::uint32_t>(type), full)) {
        // Find took a handle, which must go back even when reading the info throws. The result is
        // built before the destructor runs, so the driver is still there to be read.
        struct TGiveBack {
            TBaseDriver* base;
            ~TGiveBack() {
                RunInDestructor([this] { CloseBase(base); });
            }
        } giveBack{base};
        return TShortInfo{base->GetBaseInfo().description, base->RecordCount()};
    }
    const auto& shortInfo = Factory(type).shortInfo;
    if (!shortInfo) FatalError(Err::BaseUnsupportedAction);
    return shortInfo(Text(full));
}

void EraseBaseFiles(std::int32_t type, std::string_view name) {
    CheckBaseTypeIndex(type);
    CheckName(name);
    const std::string full = CanonicalBaseName(name);
    if (Table().IsOpenOrHasOpenEmbedded(static_cast<std::uint32_t>(type), full))
        FatalError(Err::ArrayErrorDeletingFile, full.c_str());
    const std::string digit = std::to_string(type);
    // Another process that holds the base open holds its files' share
    // locks: each file is first opened denying all sharing (506 while the
    // other holds it) and kept so until every file is gone, so that no open
    // comes in between.
    std::vector<std::string> files;
    std::vector<std::unique_ptr<TDiskFile>> held;
    TFolderFinder finder;
    const auto remove = [&](std::string_view ext) {
        // Member files may differ in case from the names given here.
        const std::string file = finder.Find(full + std::string(ext));
        if (!FileExists(file)) return;
        // Files are just locked and listed here, and deletion starts after the last one is held.
        // An error on any of them therefore leaves the whole base in place, and the locks already
        // taken end with the vector.
        held.push_back(TDiskFile::OpenNamed(-1, file, kAccessReadWrite, kShareNone));
        files.push_back(file);
    };
    for (const char* ext : {".ti", ".td", ".ue", ".uh", ".fe", ".fh"}) remove(ext + digit);
    switch (type) {
        case kNativeBase:
            for (const char* ext : {".rvx", ".emb", ".iii", ".axx", ".dxx", ".jnl"}) remove(ext);
            for (int n = 0; n <= 98; ++n) {
                const char number[] = {char('0' + n / 10), char('0' + n % 10), 0};
                const std::string a = std::string(".a") + number, d = std::string(".d") + number;
                // The numbered files run in pairs from .a00 and .d00 up to .a98 and .d98. One file
                // of a pair is enough to go on; the first number with neither ends the loop.
                if (!FileExists(full + a) && !FileExists(full + d)) break;
                remove(a);
                remove(d);
            }
            break;
        case kDosBase:
            for (const char* ext : {".bfi", ".lib", ".idx", ".bgh", ".bba", ".bgb", ".bma", ".bgm",
                                    ".bis", ".bim", ".bid", ".bic", ".ndx", ".dsc", ".bdy", ".bhs",
                                    ".bhm", ".bhe", ".boa", ".bob", ".bsa", ".bsb", ".bgr"})
                remove(ext);
            break;
        case kPgnBase:
            remove(".pgn");
            break;
        case kCbfBase:
            remove(".cbf");
            remove(".cbi");
            break;
        case kCdRefBase:
            remove(".ror");
            break;
        case kCbhBase:
            for (const char* ext :
                 {".cba", ".cbc", ".cbd", ".cbg", ".cbh", ".cbp", ".cbs", ".cbt", ".cko", ".cpo", ".ini"})
                remove(ext);
            break;
    }
    for (const std::string& file : files) DeleteFileNamed(file);
}

TString EmbeddedNameOf(const TBaseDriver& parent, const TString& embedded) {
    const std::int32_t index = Table().IndexOf(&parent);
    if (index < 0) FatalError(Err::BaseOpenedBaseIsNotRegistered);
    // A parent that is embedded itself already has commas in its registered name, so the parent
    // "/d/B,X" and the name "Y" give "/d/B,X,Y".
    return Table().Entry(index).name.ConcatChar(',').Concat(embedded);
}

void WriteRefFile(std::string_view name, std::uint32_t type, std::string_view referenced) {
    const std::string file = std::string(name) + Extension(kCdRefBase);
    std::string bytes(8, '\0');
    const auto length = static_cast<std::uint32_t>(referenced.size());
    // Writes both numbers lowest byte first whatever the machine's own order, as ReadLE32 expects
    // them. A length of 300 becomes 2C 01 00 00 in bytes 4 to 7.
    for (int i = 0; i < 4; ++i) {
        bytes[std::size_t(i)] = static_cast<char>(type >> (8 * i));
        bytes[std::size_t(4 + i)] = static_cast<char>(length >> (8 * i));
    }
    bytes += referenced;
    std::unique_ptr<TDiskFile> disk = TDiskFile::OpenNamed(0, file, kAccessReadWrite, kShareNone);
    if (!disk) FatalError(Err::ArrayCannotCreateFile, file.c_str());
    TArray array(std::move(disk), 1);
    array.File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    array.Close();
}

bool ReadRefFile(std::string_view fileName, std::uint32_t& type, std::string& referenced) {
    std::ifstream in{std::string(fileName), std::ios::binary};
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    const std::uint32_t length = ReadLE32(head + 4);
    // The header has been read, so size is at least 8 and the subtraction cannot wrap. In a file
    // of 20 bytes a length up to 12 passes. The test comes before the assignment so that a damaged
    // length cannot ask for gigabytes of memory.
    if (length > size - sizeof head) return false;
    referenced.assign(length, '\0');
    in.seekg(sizeof head);
    if (!in.read(referenced.data(), length)) return false;
    // Set last, so a false result leaves the caller's type as it was; the name may already have
    // been overwritten.
    type = ReadLE32(head);
    return true;
}

}  // namespace vqdb
