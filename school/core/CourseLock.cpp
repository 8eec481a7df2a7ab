// TCourseLock: an exclusive flock on the course folder.
#include "school/core/CourseLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/SaveFiles.h"

namespace vqschool {

TCourseLock::~TCourseLock() {
    // Closing the descriptor drops the flock, so the lock lasts as long as this object. With -1
    // there is nothing to close.
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<TCourseLock> TCourseLock::Take(const std::string& folder, std::string& refusal) {
    refusal.clear();
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
    // lock after this one ends.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can't be opened is not a refusal: the caller gets an object that holds no
    // lock.
    if (fd < 0) return std::unique_ptr<TCourseLock>(new TCourseLock(-1));
    int rc;
    do {
        // LOCK_NB returns at once instead of waiting for the other holder; a call broken off by a
        // signal is repeated.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Only a lock held elsewhere refuses; after any other flock failure the caller still gets an
    // object.
    if (rc != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        refusal = "The course in \"" + folder +
                  "\" is open in another copy of the trainer. Two copies on one course would write over "
                  "each other's results: work in that copy, or close it and start again.";
        return nullptr;
    }
    return std::unique_ptr<TCourseLock>(new TCourseLock(fd));
}

std::vector<std::string> RemoveSaveLeftovers(const std::string& file) {
    std::vector<std::string> removed;
    const std::string target = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOfFile(file), error)) {
        const std::string name = entry.path().filename().string();
        if (!vqbase::IsSaveFileOf(name, target) || !entry.is_regular_file(error)) continue;
        // remove gives false for a file already gone, so only names really deleted are listed.
        if (std::filesystem::remove(entry.path(), error)) removed.push_back(name);
    }
    return removed;
}

std::string FolderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/name" the part before the slash is empty, so the root is named outright.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace vqschool
