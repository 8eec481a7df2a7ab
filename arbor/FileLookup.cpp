// Finding files exactly, then case-insensitively, and canonical folders.
#include "arbor/FileLookup.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>

namespace arbor {

namespace {

// stat follows symbolic links, so a link to a regular file counts; a failed stat reads as no file.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds ASCII letters only, whatever the locale; bytes of accented UTF-8 letters must match
// exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

std::string FindFile(const std::string& folder, const std::string& file) {
    if (IsFile(folder + "/" + file)) return file;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        // The cheap name test spares a stat per entry, and IsFile passes over folders of that
        // name. With several spellings present, the first in readdir's unspecified order wins.
        if (SameNoCase(e->d_name, file) && IsFile(folder + "/" + e->d_name)) {
            // Copied before closedir, which ends the life of the entry.
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a" gives "/" rather than an empty string; "a/b/" gives "a/b", and BaseOf then gives "".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CanonicalFolder(const std::string& folder) {
    char real[PATH_MAX];
    return ::realpath(folder.c_str(), real) ? std::string(real) : folder;
}

}  // namespace arbor
