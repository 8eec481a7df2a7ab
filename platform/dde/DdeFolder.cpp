// The per-user folder of the conversation layer's sockets.
#include "platform/dde/DdeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vqplatform {

std::string DdeFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is ignored, since it would depend on the working directory. For user 1000
    // the fallback is typically "/tmp/vq-dde-1000".
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/vq-dde";
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty()) temp = "/tmp";
    if (temp.back() == '/') temp.pop_back();
    return temp + "/vq-dde-" + std::to_string(::getuid());
}

std::string DdeFolderProblem(const std::string& path, uid_t uid) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and the next test could not see it.
    if (::lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != uid) return path + " belongs to another user";
    // The mask keeps the set-id and sticky bits too, so 02700 is refused like 0755.
    if ((st.st_mode & 07777) != 0700) return path + " may be used by other users (its mode is not 0700)";
    return {};
}

std::string PrepareDdeFolder(std::string& path) {
    path = DdeFolderPath();
    // An existing folder is no error here; the check below decides whether it may be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return path + ": " + std::strerror(errno);
    return DdeFolderProblem(path, ::geteuid());
}

}  // namespace vqplatform
