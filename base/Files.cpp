// Path tests, the whole-file read and the private folders.
#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vqbase {

TPathKind PathKind(std::string_view path) {
    struct stat st {};
    // The copy supplies the terminating zero that a string_view may lack. Any failure of stat
    // counts as Missing, also a folder on the way that may not be searched.
    if (::stat(std::string(path).c_str(), &st) != 0) return TPathKind::Missing;
    if (S_ISREG(st.st_mode)) return TPathKind::File;
    if (S_ISDIR(st.st_mode)) return TPathKind::Folder;
    return TPathKind::Other;
}

TReadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxSize) {
    TReadResult r;
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.Error = errno;
        return r;
    }
    r.Opened = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.Error = errno;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxSize) {
        // The size is checked before the resize, so a file over the limit costs no memory; one of
        // exactly maxSize bytes passes.
        r.Error = EFBIG;
    } else {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // Starting from true lets a file of size 0 succeed without a read.
        r.Ok = true;
        while (r.Ok && done < out.size()) {
            const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                r.Ok = false;
                // A read of 0 bytes means the file shrank after fstat; errno is not set by it, so
                // 0 is stored instead.
                r.Error = got < 0 ? errno : 0;
            } else {
                done += static_cast<std::size_t>(got);
            }
        }
    }
    ::close(fd);
    // The caller gets either the whole file or an empty vector, never a part.
    if (!r.Ok) out.clear();
    return r;
}

std::string TempRoot() {
    std::string root = "/tmp";
    if (const char* env = std::getenv("TMPDIR"); env != nullptr && env[0] == '/') root = env;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // "/var/tmp//" has become "/var/tmp" here, while "/" alone is kept.
    return root;
}

std::string MakePrivateFolder(std::string_view parent, std::string_view prefix) {
    std::string pattern(parent);
    // An empty parent gets no slash, which would turn the current folder into the root.
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    // mkdtemp writes the six characters over the X's in place, so the pattern is the new path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::string MakePrivateTempFolder(std::string_view prefix) {
    std::string folder = MakePrivateFolder(TempRoot(), prefix);
    if (folder.empty()) folder = MakePrivateFolder("/tmp", prefix);
    return folder;
}

}  // namespace vqbase
