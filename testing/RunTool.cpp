// Outside programs run by tests and benchmarks.
#include "testing/RunTool.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/ChildProcess.h"

namespace vqtesting {
namespace {

// Runs the program (found on PATH) with standard output on `out` and
// diagnostics to nothing; the exit code, -1 when it could not be run or did
// not exit.
int Run(const std::vector<std::string>& args, int out) {
    try {
        vqbase::TChildProcess child({.Args = args, .SearchPath = true, .StdoutFd = out, .NullStderr = true});
        const int code = child.Wait();
        return child.Exited() ? code : -1;
    } catch (const vqbase::ESpawnError&) {
        return -1;
    }
}

}  // namespace

bool ToolExists(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

int RunTool(const std::vector<std::string>& args, const std::string& output) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const int code = Run(args, fd);
    ::close(fd);
    return code;
}

std::string Capture(const std::vector<std::string>& args, int* exitCode) {
    std::string out;
    int code = -1;
    try {
        code = vqbase::RunAndCapture({.Args = args, .SearchPath = true, .NullStderr = true}, out);
    } catch (const vqbase::ESpawnError&) {
        code = -1;
    }
    if (exitCode) *exitCode = code;
    return out;
}

}  // namespace vqtesting
