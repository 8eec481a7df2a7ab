// The lock one trainer holds on its course folder (the folder of the users
// file) for as long as it runs. Two copies on one course would each write
// its own picture of the users file over the other's, so a second copy is
// refused at start: the course bases are opened exclusively anyway, so a
// second copy could not teach. The lock is the kernel's lock on the
// folder itself: it needs no file of its own (a read-only folder is
// locked as well), and it goes with the process, however that ends.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqschool {

// The start refused: another copy holds the course.
class ECourseBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCourseLock {
public:
    TCourseLock(const TCourseLock&) = delete;
    TCourseLock& operator=(const TCourseLock&) = delete;
    ~TCourseLock();

    // The lock on `folder`; null with `refusal` set when another holds it.
    // A folder that cannot be opened or a file system without locks gives
    // a lock that holds nothing: the course's own files then report.
    static std::unique_ptr<TCourseLock> Take(const std::string& folder, std::string& refusal);

private:
    explicit TCourseLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Removes what a save killed between its new file and the rename left
// beside `file`: only the save's own new files (vqbase::IsSaveFileOf), never
// a copy the user made ("USERS.DAT.backup", "USERS.DAT.201226"). Only the
// holder of the course lock may: another copy's save could be in flight.
// Returns the names removed.
std::vector<std::string> RemoveSaveLeftovers(const std::string& file);

// The folder of a file's path ("." when it has none).
std::string FolderOfFile(const std::string& path);

}  // namespace vqschool
