// File search over the fixed drives, the file association of database
// files, and case-insensitive file lookup.
#include "client/SystemUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ChildProcess.h"
#include "base/DebugSink.h"
#include "base/Files.h"
#include "base/TIniFile.h"
#include "base/Text.h"
#include "chess/CommonX.h"
#include "client/DbBinding.h"
#include "vq41db.h"

namespace vqclient {
namespace {

// Base types whose files are not registered with the desktop: PGN (2), and
// the .cbf (3) and .cbh (5) formats.
constexpr std::array kUnregisteredBaseTypes = {2, 3, 5};

// A missing file and an empty one both give an empty text; a caller that must tell them apart has
// to check for itself.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Decodes the "\ooo" escapes of a mounts file field.
std::string Unescape(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs a backslash and three octal digits, all inside the field: "\040" gives 0 + 4 * 8 +
        // 0 = 32, a blank. Anything else, such as a backslash at the end, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

bool IsRemovable(const std::string& sysBlock, const std::string& source) {
    char resolved[PATH_MAX];
    // Follows links, since a mapper name under /dev usually points to the kernel's device name,
    // the one that sysfs lists; if that fails the source is used unchanged.
    const std::string device = ::realpath(source.c_str(), resolved) != nullptr ? resolved : source;
    const std::string name = device.substr(device.find_last_of('/') + 1);
    // A partition has no flag of its own; in sysfs its entry links to a folder inside the disk's,
    // so "/.." reaches the disk's flag.
    for (const char* where : {"/removable", "/../removable"}) {
        const std::string flag = ReadWhole(sysBlock + "/" + name + where);
        if (!flag.empty() && flag[0] == '1') return true;
    }
    return false;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string LowerAsciiText(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

// One folder of the search, open as `fd` (taken over and closed).
void SearchOpenFolder(int fd, dev_t device, int depth, const std::string& folder,
                      const std::vector<TSearchMask>& masks, std::vector<TFoundFile>& found) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> files, folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        // Some file systems leave the type unset. Links are not followed here, and whatever is
        // neither file nor folder is marked as a link, which is skipped below.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG)
            files.emplace_back(name);
        else if (type == DT_DIR && depth > 0)
            folders.emplace_back(name);
    }
    // A file that fits two masks is reported twice, once with each tag. Files of this folder come
    // before those of its subfolders, grouped by mask.
    for (const TSearchMask& mask : masks)
        for (const std::string& file : files)
            if (MatchesMask(file, mask.Mask)) found.push_back({folder + file, mask.Tag});
    for (const std::string& sub : folders) {
        // Opened relative to the folder still open, and O_NOFOLLOW refuses an entry that has
        // become a link since it was read. The stream must stay open through the loop, so a search
        // of depth 10 holds up to 11 folders open.
        const int subFd =
            ::openat(::dirfd(dir), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0) continue;
        struct stat st {};
        // Another device number means that a different file system is mounted here.
        // FindFilesOnFixedDrives searches each drive from its own root, so entering it could
        // report the same files twice.
        if (::fstat(subFd, &st) != 0 || st.st_dev != device) {
            ::close(subFd);
            continue;
        }
        SearchOpenFolder(subFd, device, depth - 1, folder + sub + "/", masks, found);
    }
    ::closedir(dir);
}

// A desktop entry's string value: backslash and control characters escaped.
std::string DesktopValue(std::string_view text) {
    return vqbase::BackslashEscaped(text, vqbase::StringEscapes::Desktop);
}

// Writes the file when its bytes differ; true when it was written.
bool WriteWhenChanged(const std::string& path, const std::string& text) {
    // The access test matters for an empty text, which equals what ReadWhole gives for a missing
    // file. Without a write the caller can leave out the refresh tools.
    if (ReadWhole(path) == text && ::access(path.c_str(), F_OK) == 0) return false;
    vqbase::ReplaceFileContents(path, text);
    return true;
}

void MakeFolders(const std::string& path) {
    // Starts at 1 to pass over the leading slash: "/a/b/c" makes "/a", "/a/b" and, after the loop,
    // "/a/b/c". Results are ignored because folders that exist already make mkdir fail.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

// Runs a tool found on PATH with its output discarded; nothing when it is
// not installed.
void RunTool(const std::vector<std::string>& args) {
    try {
        vqbase::TChildProcess({.Args = args, .SearchPath = true, .NullStdout = true, .NullStderr = true})
            .Wait();
    } catch (const vqbase::ESpawnError&) {}
}

}  // namespace

std::vector<TMountEntry> ReadMounts(const std::string& mountsFile) {
    std::vector<TMountEntry> mounts;
    std::istringstream in(ReadWhole(mountsFile));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, target, type;
        if (!(fields >> source >> target >> type)) continue;
        // Decoded only after the split: a blank in a folder name is written as "\040", and
        // decoding first would cut the name in two.
        mounts.push_back({Unescape(source), Unescape(target), Unescape(type)});
    }
    return mounts;
}

std::vector<std::string> ListFixedDrives(const std::string& mountsFile, const std::string& sysBlock) {
    std::vector<std::string> roots;
    for (const TMountEntry& m : ReadMounts(mountsFile)) {
        if (!m.Source.starts_with("/dev/")) continue;
        const std::string device = m.Source.substr(5);
        if (device.starts_with("loop") || device.starts_with("ram") || device.starts_with("zram")) continue;
        if (m.Type == "iso9660" || m.Type == "udf" || m.Type == "squashfs") continue;
        if (IsRemovable(sysBlock, m.Source)) continue;
        std::string root = m.Target;
        if (root.empty() || root.back() != '/') root += '/';
        bool seen = false;
        for (const std::string& r : roots) seen = seen || r == root;
        if (!seen) roots.push_back(root);
    }
    return roots;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Greedy match with one backtrack point for the last "*".
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            // Lets the last "*" take one more character and tries again. For "a.b.cbh" and "*.cbh"
            // the first dot matches, "b" fails against "c", and the star grows until it covers
            // "a.b" and the rest fits.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::vector<TFoundFile> SearchFolder(int depth, const std::string& folder,
                                     const std::vector<TSearchMask>& masks) {
    std::vector<TFoundFile> found;
    const std::string start = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // No O_NOFOLLOW here: the start folder itself may be a link, unlike the folders below it. An
    // empty folder means the current one, and found paths are then relative.
    const int fd = ::open(start.empty() ? "." : start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return found;
    }
    SearchOpenFolder(fd, st.st_dev, depth, start, masks, found);
    return found;
}

std::vector<TFoundFile> FindFilesOnFixedDrives(const std::vector<TSearchMask>& masks,
                                               const std::string& mountsFile) {
    std::vector<TFoundFile> found;
    for (const std::string& root : ListFixedDrives(mountsFile)) {
        std::vector<TFoundFile> part = SearchFolder(10, root, masks);
        found.insert(found.end(), part.begin(), part.end());
    }
    return found;
}

std::string ChessMediaType(std::string_view shortName) {
    std::string type = "application/x-chess-";
    for (char c : shortName) {
        const char l = LowerAscii(c);
        type += (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') ? l : '-';
    }
    return type;
}

std::string DesktopExecArgument(std::string_view path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // A "%" starts a field code in an Exec line, so a literal one is doubled.
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // Two layers in this order: quoting for the command line, then escaping as a string value. A
    // "$" in the path becomes "\$" and is written as "\\$".
    return DesktopValue(quoted);
}

std::string DesktopEntryText(const TFileTypeInfo& type, const std::string& programPath) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + DesktopValue(type.Name) + "\n";
    text += "Exec=" + DesktopExecArgument(programPath) + " %f\n";
    // Has to equal the type in MimePackageText; both come from ChessMediaType, and that is what
    // ties the files to this entry.
    text += "MimeType=" + ChessMediaType(type.ShortName) + ";\n";
    text += "NoDisplay=true\n";
    return text;
}

std::string MimePackageText(const std::vector<TFileTypeInfo>& types) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const TFileTypeInfo& t : types) {
        text += "  <mime-type type=\"" + ChessMediaType(t.ShortName) + "\">\n";
        text += "    <comment>" + vqbase::MarkupEscaped(t.Name) + "</comment>\n";
        // The extension has to bring its own dot, as only "*" is put before it. The weight lies
        // above the default of 50, so these patterns win over ordinary ones.
        text += "    <glob pattern=\"*" + vqbase::MarkupEscaped(t.Extension) + "\" weight=\"80\"/>\n";
        text += "  </mime-type>\n";
    }
    text += "</mime-info>\n";
    return text;
}

int RegisterFileTypes(const std::vector<TFileTypeInfo>& types, const std::string& programPath,
                      const std::string& dataHome) {
    const std::string applications = dataHome + "/applications";
    const std::string packages = dataHome + "/mime/packages";
    MakeFolders(applications);
    MakeFolders(packages);
    int written = 0;
    bool desktopChanged = false;
    for (const TFileTypeInfo& t : types) {
        const std::string path = applications + "/Chess.Database." + std::to_string(t.Number) + ".desktop";
        if (WriteWhenChanged(path, DesktopEntryText(t, programPath))) {
            desktopChanged = true;
            ++written;
        }
    }
    const bool mimeChanged = WriteWhenChanged(packages + "/vq-chess-databases.xml", MimePackageText(types));
    if (mimeChanged) {
        ++written;
        RunTool({"update-mime-database", dataHome + "/mime"});
    }
    if (desktopChanged) RunTool({"update-desktop-database", applications});
    return written;
}

void RegisterDatabaseFileTypes(const std::string& programPath) {
    try {
        std::string dataHome;
        // Only an absolute path counts; a relative or empty XDG_DATA_HOME falls through to HOME,
        // and without either nothing is registered.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
            dataHome = xdg;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
            dataHome = std::string(home) + "/.local/share";
        } else {
            return;
        }
        std::vector<TFileTypeInfo> types;
        const int count = Core_NBaseTypes();
        for (int n = 0; n < count; ++n) {
            if (std::find(kUnregisteredBaseTypes.begin(), kUnregisteredBaseTypes.end(), n) !=
                kUnregisteredBaseTypes.end())
                continue;
            // The library's numbers are kept, so skipped types leave gaps and the desktop file of
            // a type keeps its name from run to run.
            types.push_back({n, BaseTypeName(n), BaseTypeShortName(n), LowerAsciiText(BaseTypeExtension(n))});
        }
        RegisterFileTypes(types, programPath, dataHome);
    } catch (const std::exception& e) {
        vqbase::DebugLine(std::string("Cannot register the database file types: ") + e.what());
    } catch (...) {
        vqbase::DebugLine("Cannot register the database file types");
    }
}

std::string FindFileAnyCase(const std::string& folder, const std::string& name) {
    const std::string dir = folder.empty() ? "./" : folder;
    if (::access((dir + name).c_str(), F_OK) == 0) return folder + name;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return {};
    std::string found;
    const std::string wanted = vqchess::UpperCase1251(name);
    while (const dirent* e = ::readdir(d)) {
        if (vqchess::UpperCase1251(e->d_name) == wanted) {
            // Gives the name as it is on disk, prefixed with the folder as passed in: an empty
            // folder yields a bare name, not "./name". Among several matches the first one read
            // wins.
            found = folder + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

namespace {

struct TPrivateFolder {
    std::string Path;
    pid_t Owner = 0;
};

TPrivateFolder& PrivateFolderState() {
    static TPrivateFolder folder;
    return folder;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

void RemovePrivateFolder() {
    const TPrivateFolder& folder = PrivateFolderState();
    // A forked child inherits this exit handler; the process test keeps it from deleting the
    // parent's folder.
    if (folder.Path.empty() || folder.Owner != ::getpid()) return;
    ::nftw(folder.Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& PrivateTempFolder() {
    TPrivateFolder& folder = PrivateFolderState();
    if (folder.Path.empty()) {
        const std::string made = vqbase::MakePrivateTempFolder("vq-school.");
        // Nothing is stored on failure, so the caller gets an empty text and the next call tries
        // again.
        if (made.empty()) return folder.Path;
        folder.Path = made + "/";
        folder.Owner = ::getpid();
        // Registered once, as the path is set from now on. The state object was constructed before
        // this, so it is destroyed only after the handler has run.
        std::atexit(RemovePrivateFolder);
    }
    return folder.Path;
}

std::string PrivateTempFolderIfMade() {
    return PrivateFolderState().Path;
}

std::string RunningProgramPath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from its result; a failure gives an
    // empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vqclient
