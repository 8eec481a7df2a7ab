// Client bases: opening and closing, options, companion volumes, their
// repair and growth, imports of older subset files, records and class
// subsets.
#include "client/TBase.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/Files.h"
#include "chess/CommonX.h"
#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClassNames.h"
#include "client/TClientHooks.h"
#include "client/TRecord.h"
#include "client/TRegistry.h"
#include "client/TSearchCriterion.h"
#include "client/TSubSet.h"
#include "client/TVolume.h"

namespace vqclient {

const char* const kRepairMessage =
    "\xCE\xE3\xEB\xE0\xE2\xEB\xE5\xED\xE8\xE5 \xE8\xEC\xE5\xEB\xEE \xED\xE5\xEF\xF0\xE0\xE2\xE8\xEB"
    "\xFC\xED\xF3\xFE \xF1\xF2\xF0\xF3\xEA\xF2\xF3\xF0\xF3. \xC2\xF1\xE5, \xF7\xF2\xEE \xE1\xFB\xEB"
    "\xEE \xEC\xEE\xE6\xED\xEE, \xE2\xEE\xF1\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE. \xCF\xF0\xEE"
    "\xE2\xE5\xF0\xFC\xF2\xE5 \xF4\xE0\xE9\xEB %s. \xC2 \xED\xE5\xEC \xF1\xEF\xE8\xF1\xEE\xEA \xEF"
    "\xEE\xE2\xF0\xE5\xE6\xE4\xE5\xED\xED\xFB\xF5 \xE8 \xE2\xEE\xF1\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5"
    "\xED\xFB\xF5 \xE2\xF5\xEE\xE4\xEE\xE2 \xE2 \xEE\xE3\xEB\xE0\xE2\xEB\xE5\xED\xE8\xE5";

namespace {

constexpr std::int32_t kAppend = 0x10000000;
constexpr std::int32_t kRefOnly = 1;

std::function<TDateTime()>& RepairClock() {
    static std::function<TDateTime()> clock;
    return clock;
}

using vqbase::FileExists;

// The file of that name, looked up exactly, then ignoring case in its
// folder; empty when neither exists.
std::string FindFile(const std::string& name) {
    if (FileExists(name)) return name;
    const vqchess::TFileNameParts parts = vqchess::SplitFileName(name);
    const std::string folder = parts.Folder.empty() ? "./" : parts.Folder;
    const std::string wanted = vqchess::UpperCase1251(parts.Name + parts.Extension);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (vqchess::UpperCase1251(e->d_name) == wanted && FileExists(folder + e->d_name)) {
            found = folder + e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string TextAt(const char* info, std::size_t offset) {
    return std::string(info + offset, strnlen(info + offset, 260));
}

// The file-name part with its first character upper-cased.
std::string TitleOf(const std::string& fullName) {
    const std::size_t slash = fullName.find_last_of('/');
    std::string title = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    if (!title.empty()) title[0] = vqchess::UpperChar1251(title[0]);
    return title;
}

// Closes a subset opened from an older-format file without archiving it:
// the old file stays where it is.
void CloseKeepingFile(std::unique_ptr<TSubSet> subset) {
    if (TDbSubsetHandle* h = subset->Handle()) {
        subset->SetHandle(nullptr);
        Subset_Destroy(h);
    }
}

// The subset grows by n records, none of them included.
void Extend(TSubSet& subset, std::int32_t n) {
    const std::int32_t m = subset.MaxLength();
    subset.Expand(n);
    subset.ExcludeRange(m, n);
}

// Sets or clears flag 1 (reference only) of every library-reference field
// of the library record: a read then loads (or not) the referenced records.
void SetReferenceOnly(TRecord& record, bool on) {
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        const TFieldInfo* info = record.Pattern().Items(i);
        if (!info || info->StorageType != stLibRef) continue;
        TDbFieldHandle* f = Record_GetField(record.Handle(), i);
        const int flags = Field_GetFlags(f);
        Field_SetFlags(f, on ? flags | kRefOnly : flags & ~kRefOnly);
    }
}

bool ClassNumberOf(const std::string& name, std::int32_t& number) {
    return name.size() > 1 && name[0] == '~' && ParseInteger(name.substr(1), number);
}

}  // namespace

void SetRepairClock(std::function<TDateTime()> clock) {
    RepairClock() = std::move(clock);
}

std::int32_t ActiveClass(std::int32_t slot) {
    if (slot < 0 || slot >= kClassSlots) return -3;
    if (const TClassNames* names = TClassNames::Global()) return names->GetActiveClass(slot);
    // Without the program's classification names, their default slots.
    static constexpr std::int32_t defaults[4] = {-2, 0, 1, 2};
    return slot < 4 ? defaults[slot] : -3;
}

bool TreeStatusBit(std::int32_t mask, std::uint8_t kind, bool ownFolder) {
    if (kind > 3) return false;
    const std::uint32_t bit = 1u << kind;
    const auto m = static_cast<std::uint32_t>(mask);
    if (!(m & bit)) return false;
    return (m & (bit << (ownFolder ? 8 : 16))) != 0;
}

TBase::TBase(const std::string& name, std::int32_t baseType) : openName_(name) {
    THourglass hourglass;
    try {
        handle_ = Base_BaseOpen(name.c_str(), baseType);
    } catch (const EDBEngine& e) {
        MessageDlg(e.what(), mtError, mbCancel);
        handle_ = nullptr;
    } catch (...) {
        handle_ = nullptr;
    }
    if (!handle_) return;
    bool loaded = false;
    try {
        loaded = LoadPattern(kMainBaseMeaningOrder);
    } catch (const EDBEngine& e) {
        MessageDlg(e.what(), mtError, mbCancel);
    } catch (...) {
        TDbBase* h = handle_;
        handle_ = nullptr;
        ShowLibraryErrors([h] { Base_BaseDestroy(h); });
        throw;
    }
    if (!loaded) {
        // A base whose pattern failed is released.
        TDbBase* h = handle_;
        handle_ = nullptr;
        ShowLibraryErrors([h] { Base_BaseDestroy(h); });
        return;
    }
    try {
        baseType_ = Base_GetBaseType(handle_);
        ReadBaseInfo();
        TakeDeletedSubset();
        showDeleted_ = true;
        LoadOptions();
        if (!deleted_) showDeleted_ = true;
        const bool firstOpening = baseType_ == 1 && !FileExists(name + ".st1");
        try {
            OpenCompanionVolumes();
        } catch (...) {
            RepairSubsets();
            throw;
        }
        RepairSubsets();
        if (baseType_ == 1) {
            ImportOldClassSubset();
            if (firstOpening) ImportOldSubsets();
        }
        LoadClassSubsets();
        criterion_ = std::make_unique<TSearchCriterion>(*this);
    } catch (...) {
        // Nothing of a half-opened base stays open, and no options are written.
        Close(false);
        throw;
    }
}

std::unique_ptr<TBase> TBase::CreateEmbedded(TBase& parent, const std::string& name) {
    THourglass hourglass;
    std::unique_ptr<TBase> base(new TBase());
    base->parent_ = &parent;
    base->embedded_ = true;
    base->handle_ = parent.handle_ ? Base_EmbeddedBaseOpen(parent.handle_, name.c_str()) : nullptr;
    if (!base->handle_) return base;
    base->LoadPattern(kEmbeddedBaseMeaningOrder);
    base->baseType_ = Base_GetBaseType(base->handle_);
    base->embeddedName_ = name;
    base->fileStem_ = parent.fileStem_ + "," + name;
    base->ReadBaseInfo();
    base->readOnly_ = parent.IsReadOnly();
    base->LoadOptions();
    base->showDeleted_ = true;
    base->criterion_ = std::make_unique<TSearchCriterion>(*base);
    base->TakeDeletedSubset();
    return base;
}

std::unique_ptr<TBase> OpenClientEmbeddedBase(TBase& parent, const std::string& name) {
    return TBase::CreateEmbedded(parent, name);
}

bool TBase::LoadPattern(const std::vector<std::uint8_t>& order) {
    TLibraryPattern library(Base_GetRecordPattern(handle_));
    if (!library) return false;
    const auto client = TRecordPattern::CreateFromLibrary(*library);
    library.reset();
    pattern_ = TRecordPattern::ReorderByMeanings(*client, order);
    return true;
}

void TBase::ReadBaseInfo() {
    char info[784] = {};
    Base_GetBaseInfo(handle_, info);
    if (embedded_) {
        fullName_ = parent_->title_ + "," + TextAt(info, 524);
    } else {
        fileStem_ = TextAt(info, 4);
        fullName_ = TextAt(info, 524);
    }
    title_ = TitleOf(fullName_);
    const int flags = Core_BaseTypeFlags(baseType_);
    canAppend_ = (flags & 2) != 0;
    canWrite_ = (flags & 4) != 0;
    modifiable_ = canAppend_ || canWrite_;
    readOnly_ = !modifiable_;
}

void TBase::TakeDeletedSubset() {
    if (TDbSubsetHandle* h = Base_GetDeletedSubset(handle_)) {
        deleted_ = std::make_unique<TSubSet>();
        deleted_->SetHandle(h);
    }
}

void TBase::SetCapabilities(bool canAppend, bool canWrite) {
    canAppend_ = canAppend;
    canWrite_ = canWrite;
    modifiable_ = canAppend || canWrite;
}

TBase::~TBase() {
    Close(true);
}

void TBase::Close(bool writeOptions) noexcept {
    ShowLibraryErrors([this] { criterion_.reset(); });
    if (writeOptions) WriteOptions();
    options_.reset();
    pattern_.reset();
    FreeClassSubsets();
    ShowLibraryErrors([this] { subsets_.reset(); });
    ShowLibraryErrors([this] { comments_.reset(); });
    if (deleted_) deleted_->SetHandle(nullptr);
    deleted_.reset();
    if (handle_) {
        TDbBase* h = handle_;
        handle_ = nullptr;
        ShowLibraryErrors([h] { Base_BaseDestroy(h); });
    }
}

bool TBase::IsReadOnly() const {
    return parent_ ? parent_->IsReadOnly() : readOnly_;
}

bool TBase::CanAppend() const {
    return parent_ ? parent_->CanAppend() : canAppend_;
}

bool TBase::CanWrite() const {
    return parent_ ? parent_->CanWrite() : canWrite_;
}

std::int32_t TBase::Length() const {
    return Base_GetBaseLength(handle_);
}

std::int32_t TBase::Update() {
    Base_Update(handle_);
    return 0;
}

bool TBase::HasTree() const {
    const auto mask = static_cast<std::int32_t>(Base_GetTreeStatus(handle_));
    if (baseType_ == 4) return TreeStatusBit(mask, 0, true) || TreeStatusBit(mask, 0, false);
    return TreeStatusBit(mask, 0, true);
}

void TBase::DeleteTrees() {
    Base_DeleteTree(handle_);
    Base_DeleteUTree(handle_);
}

bool TBase::IsDeleted(std::int32_t n) const {
    return Base_IsDeleted(handle_, n) != 0;
}

void TBase::SetDeleted(std::int32_t n, bool value) {
    if (IsDeleted(n) != value) Base_ToggleDelete(handle_, n);
}

bool TBase::AskMainWindow(std::uint8_t flag) {
    return SendMainWindowMessage(kMsgAskMainWindow, flag, reinterpret_cast<std::intptr_t>(this)) != 0;
}

bool TBase::GetOEMCoding() const {
    return Base_GetOEMCoding(handle_) != 0;
}

void TBase::SetOEMCoding(bool value) {
    Base_SetOEMCoding(handle_, value ? 1 : 0);
}

bool TBase::GetCopyEventToSite() const {
    return Base_GetCopyEventToSite(handle_) != 0;
}

void TBase::SetCopyEventToSite(bool value) {
    Base_SetCopyEventToSite(handle_, value ? 1 : 0);
}

std::string TBase::CompanionName(const std::string& suffix, bool withType) const {
    return fileStem_ + suffix + (withType ? std::to_string(baseType_) : std::string());
}

void TBase::Read(std::int32_t index, TRecord& record) {
    ReadRecord(Base_UnsortedFromSorted(handle_, index), record);
}

void TBase::ReadRecord(std::int32_t n, TRecord& record) {
    record.DoBeforeRead(n);
    SetReferenceOnly(record, false);
    Base_Read(handle_, n, record.Handle());
    record.DoAfterRead(n);
}

std::int32_t TBase::Write(std::int32_t index, TRecord& record) {
    const std::int32_t n = index < Length() ? Base_UnsortedFromSorted(handle_, index) : index;
    return WriteRecord(n, record);
}

std::int32_t TBase::WriteRecord(std::int32_t n, TRecord& record) {
    const std::int32_t length = Length();
    if (!CanWrite() && (!CanAppend() || (n != length && n != length - 1))) return -1;
    if (!record.IsChanged()) return n;
    record.DoBeforeWrite(n);
    SetReferenceOnly(record, true);
    const std::int32_t r = Base_Write(handle_, n == length ? kAppend : n, record.Handle());
    const std::int32_t grown = Length() - length;
    if (grown > 0) ExtendSubsets(grown);
    record.DoAfterWrite(r);
    if (parent_) {
        TEmbeddedWrittenMsg msg;
        msg.Base = this;
        SendMainWindowMessage(kMsgEmbeddedWritten, 0, reinterpret_cast<std::intptr_t>(&msg));
    }
    return r;
}

void TBase::OpenCompanionVolumes() {
    subsets_ = std::make_unique<TVolume>(CompanionName(".st"), true, false);
    layout_ = 0;
    const std::string commentsName = CompanionName(".co");
    if (!FileExists(commentsName)) return;
    comments_ = std::make_unique<TVolume>(commentsName, false, false);
    comments_->GoRoot();
    for (std::int32_t i = 0; i < comments_->Count(); ++i) {
        const TFileInfo entry = comments_->Entry(i);
        const std::string& name = entry.Name;
        std::int32_t number = 0;
        if (name.size() > 1 && name[0] == '\x06' && ParseInteger(name.substr(1), number) && number == 1)
            layout_ = 1;
    }
    if (comments_->IndexOf("NCVersion", 2) >= 0) {
        TVolumeFile file(*comments_, "NCVersion");
        unsigned char bytes[4] = {};
        if (file.Handle() && file.Info().Size >= 4) {
            file.ReadBlock(bytes, 4);
            const std::uint32_t v =
                bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
            layout_ = static_cast<std::int32_t>(v >> 16);
        }
    }
}

void TBase::RepairSubsets() {
    const std::int32_t expected = (Length() + 7) / 8;
    std::int32_t first = -1;
    if (subsets_) {
        subsets_->GoRoot();
        if (subsets_->IndexOf(kClassesFolder, 1) >= 0) {
            subsets_->ChangeDir(kClassesFolder);
            if (subsets_->Count() > 0) first = subsets_->Entry(0).Size;
            subsets_->GoRoot();
        }
        if (first < 0)
            for (std::int32_t i = 0; i < subsets_->Count(); ++i)
                if (subsets_->Entry(i).FileFlags == 2) {
                    first = subsets_->Entry(i).Size;
                    break;
                }
    }
    const bool renew = subsets_ && expected < first;
    std::vector<std::string> log;
    if (comments_ && CheckComments(expected, log)) {
        const std::string logName = CompanionName(".log", false);
        char text[1024];
        std::snprintf(text, sizeof text, kRepairMessage, logName.c_str());
        MessageDlg(text, mtError, mbOK);
        std::ofstream out(logName, std::ios::binary | std::ios::trunc);
        const TDateTime now = RepairClock() ? RepairClock()() : DateTimeFromUnix(std::time(nullptr));
        out << FormatLogDate(now) << "\r\n";
        for (const std::string& line : log) out << line << "\r\n";
    }
    bool changed = false;
    if (renew) {
        // The old volume is kept under a ".bad" name (TVolume never
        // overwrites a file).
        const std::string name = subsets_->FileName();
        subsets_.reset();
        subsets_ = std::make_unique<TVolume>(name, true, true);
        changed = true;
    } else if (first != -1 && first < expected) {
        // The stored subsets hold first × 8 records: the rest are new.
        ExtendSubsets(Length() - first * 8);
        changed = true;
    }
    if (changed) FreeClassSubsets();
}

bool TBase::CheckComments(std::int32_t expected, std::vector<std::string>& log) {
    if (layout_ != 0 && layout_ != 1) return false;
    ForEachCommentsFile(0, "", [&](std::int32_t folder, const std::string& path, const TFileInfo& e) {
        const auto first = e.Name.empty() ? 0 : static_cast<unsigned char>(e.Name[0]);
        bool damaged = false, mend = true;
        if (layout_ == 0) {
            damaged = (e.Name.empty() || first >= 32) && e.Size < expected;
        } else {
            damaged = first == 8 && e.Size != expected;
            // A larger subset cannot be shrunk by Expand: logged, left alone.
            mend = e.Size < expected;
        }
        if (!damaged) return;
        if (mend) {
            auto subset = TSubSet::OpenInVolume(e.Name, e.Size * 8, *comments_, folder);
            subset->Expand((expected - e.Size) * 8);
        }
        char line[600];
        std::snprintf(line, sizeof line, " %4d %4d %s", e.Size, expected, (path + "\\" + e.Name).c_str());
        log.emplace_back(line);
    });
    comments_->GoRoot();
    return !log.empty();
}

void TBase::ForEachCommentsFile(std::int32_t folder, const std::string& path,
                                const TCommentsFileVisit& visit) {
    comments_->SetCurrentDir(folder);
    std::vector<TFileInfo> entries;
    for (std::int32_t i = 0; i < comments_->Count(); ++i) entries.push_back(comments_->Entry(i));
    for (const TFileInfo& e : entries) {
        if (e.FileFlags == 1) {
            comments_->SetCurrentDir(folder);
            const std::int32_t sub = comments_->ChangeDir(e.Name);
            if (sub != 0 && sub != folder) ForEachCommentsFile(sub, path + "\\" + e.Name, visit);
            continue;
        }
        visit(folder, path, e);
    }
}

void TBase::ExtendSubsetFile(TVolume& volume, std::int32_t folder, const TFileInfo& file, std::int32_t n) {
    // Straight through the library: the volume is updated once, after all
    // files (an update per file would flush the volume twice per subset).
    TDbSubsetHandle* h = Subset_OpenInAVolume(Length() - n, file.Name.c_str(), folder, volume.Handle());
    try {
        const std::int32_t m = Subset_MaxLength(h);
        Subset_Expand(h, n);
        Subset_ExcludeRange(h, m, n);
    } catch (...) {
        ShowLibraryErrors([h] { Subset_Destroy(h); });
        throw;
    }
    Subset_Destroy(h);
}

void TBase::ExtendSubsets(std::int32_t n) {
    THourglass hourglass;
    if (subsets_) {
        subsets_->GoRoot();
        std::vector<TFileInfo> files;
        for (std::int32_t i = 0; i < subsets_->Count(); ++i)
            if (subsets_->Entry(i).FileFlags == 2) files.push_back(subsets_->Entry(i));
        for (const TFileInfo& f : files) ExtendSubsetFile(*subsets_, 0, f, n);
        subsets_->GoRoot();
        if (subsets_->IndexOf(kClassesFolder, 1) >= 0) {
            const std::int32_t folder = subsets_->ChangeDir(kClassesFolder);
            std::vector<TFileInfo> entries;
            for (std::int32_t i = 0; i < subsets_->Count(); ++i)
                if (subsets_->Entry(i).FileFlags == 2) entries.push_back(subsets_->Entry(i));
            for (const TFileInfo& f : entries) {
                std::int32_t number = 0;
                TSubSet* loaded = nullptr;
                if (ClassNumberOf(f.Name, number))
                    for (std::int32_t slot = 0; slot < kClassSlots && !loaded; ++slot)
                        if (classSubsets_[static_cast<std::size_t>(slot)] && ActiveClass(slot) == number)
                            loaded = classSubsets_[static_cast<std::size_t>(slot)].get();
                if (loaded) {
                    Extend(*loaded, n);
                    Subset_Update(loaded->Handle());
                } else
                    ExtendSubsetFile(*subsets_, folder, f, n);
            }
        }
        subsets_->Update();
    }
    if (comments_) {
        ForEachCommentsFile(0, "", [&](std::int32_t folder, const std::string&, const TFileInfo& e) {
            const auto first = e.Name.empty() ? 0 : static_cast<unsigned char>(e.Name[0]);
            const bool selected = layout_ == 0   ? (e.Name.empty() || first >= 32)
                                  : layout_ == 1 ? first == 8
                                                 : e.Name == "NCSubset";
            if (selected) ExtendSubsetFile(*comments_, folder, e, n);
        });
        comments_->GoRoot();
        comments_->Update();
    }
}

std::int32_t TBase::ClassesFolder(bool create) {
    if (!subsets_) return 0;
    subsets_->GoRoot();
    if (subsets_->IndexOf(kClassesFolder, 1) < 0) {
        if (!create) return 0;
        subsets_->MakeFolder(kClassesFolder);
        subsets_->Update();
    }
    return subsets_->ChangeDir(kClassesFolder);
}

void TBase::ImportOldClassSubset() {
    const std::int32_t folder = ClassesFolder(true);
    if (!subsets_ || subsets_->IndexOf("~-2", 2) >= 0) return;
    const std::string old = FindFile(openName_ + ".BIM");
    if (old.empty()) return;
    auto subset = TSubSet::OpenForOldBase(old);
    TSubSet::CreateCopyInVolume(*subset, *subsets_, folder, "~-2");
    CloseKeepingFile(std::move(subset));
}

void TBase::ImportOldSubsets() {
    if (!subsets_) return;
    subsets_->GoRoot();
    for (int k = 0; k <= 250; ++k) {
        const std::string old = FindFile(openName_ + "." + std::to_string(k));
        if (old.empty()) continue;
        auto subset = TSubSet::OpenForOldBase(old);
        const std::string comment = subset->GetComment();
        if (!comment.empty()) TSubSet::CreateCopyInVolume(*subset, *subsets_, 0, comment);
        CloseKeepingFile(std::move(subset));
    }
}

void TBase::LoadClassSubsets() {
    const std::int32_t folder = ClassesFolder(true);
    for (std::int32_t slot = 0; slot < kClassSlots; ++slot) {
        auto& subset = classSubsets_[static_cast<std::size_t>(slot)];
        subset.reset();
        const std::int32_t number = ActiveClass(slot);
        if (number < -2 || !subsets_) continue;
        const std::string name = "~" + std::to_string(number);
        if (subsets_->IndexOf(name, 2) >= 0)
            subset = TSubSet::OpenInVolume(name, Length(), *subsets_, folder);
    }
}

void TBase::FreeClassSubsets() noexcept {
    for (auto& subset : classSubsets_) ShowLibraryErrors([&subset] { subset.reset(); });
}

void TBase::ApplyOptions(TEntry& section) {
    readOnly_ = !modifiable_;
    const bool stored = section.GetBoolean("ReadOnly", false)->BoolValue;
    readOnly_ = IsReadOnly() || stored;
    SetOEMCoding(section.GetBoolean("UseOEMCoding", false)->BoolValue);
    SetCopyEventToSite(section.GetBoolean("CopyEventToSite", false)->BoolValue);
    showDeleted_ = section.GetBoolean("ShowDeleted", false)->BoolValue;
    optionsBaseType_ = static_cast<std::uint8_t>(section.GetInteger("BaseType", 0)->IntValue);
}

void TBase::SaveOptions(TEntry& section) const {
    section.SetBoolean("ReadOnly", IsReadOnly());
    section.SetBoolean("UseOEMCoding", GetOEMCoding());
    section.SetBoolean("CopyEventToSite", GetCopyEventToSite());
    section.SetBoolean("ShowDeleted", showDeleted_);
    section.SetInteger("BaseType", optionsBaseType_);
}

void TBase::LoadOptions() {
    if (embedded_) {
        if (!parent_->options_) return;
        TEntry& root = parent_->options_->Root();
        if (TEntry* section = root.Find(embeddedName_, ekSection))
            ApplyOptions(*section);
        else
            root.AddSection(embeddedName_);
        return;
    }
    const std::string file = CompanionName(".bo");
    std::unique_ptr<TRegistry> store;
    if (FileExists(file)) {
        try {
            store = std::make_unique<TRegistry>(file);
        } catch (const std::exception&) {
            store.reset();
        }
    }
    const TEntry* version = store ? store->Root().Find("BaseInfoVersion", ekInteger) : nullptr;
    if (version && version->IntValue == kBaseInfoVersion) {
        options_ = std::move(store);
        ApplyOptions(options_->Root());
        return;
    }
    options_ = std::make_unique<TRegistry>();
    options_->Root().SetInteger("BaseInfoVersion", kBaseInfoVersion);
}

void TBase::WriteOptions() noexcept {
    if (!handle_) return;
    ShowLibraryErrors([this] {
        if (embedded_) {
            if (!parent_->options_) return;
            TEntry& root = parent_->options_->Root();
            TEntry* section = root.Find(EmbeddedName(), ekSection);
            SaveOptions(section ? *section : *root.AddSection(EmbeddedName()));
            return;
        }
        if (!options_) return;
        SaveOptions(options_->Root());
        // Written through a new file and a rename: a failure leaves the old
        // file and is shown.
        options_->SaveToFile(CompanionName(".bo"));
    });
    options_.reset();
}

}  // namespace vqclient
