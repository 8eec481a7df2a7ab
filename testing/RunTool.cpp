// Outside programs run by tests and benchmarks.
#include "testing/RunTool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vqtesting {
namespace {

// Starts the program with standard output on `out`; the child's pid or -1.
pid_t Start(const std::vector<std::string>& args, int out) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool ToolExists(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

int RunTool(const std::vector<std::string>& args, const std::string& output) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const pid_t pid = Start(args, fd);
    ::close(fd);
    return Wait(pid);
}

std::string Capture(const std::vector<std::string>& args, int* exitCode) {
    int ends[2];
    std::string out;
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (exitCode) *exitCode = -1;
        return out;
    }
    const pid_t pid = Start(args, ends[1]);
    ::close(ends[1]);
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) out.append(chunk, std::size_t(got));
    ::close(ends[0]);
    const int code = Wait(pid);
    if (exitCode) *exitCode = code;
    return out;
}

}  // namespace vqtesting
