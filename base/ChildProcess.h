// A child process started with posix_spawn from an argument vector, never
// through a shell. Its standard input and output may be pipes whose other
// ends the object keeps, or descriptors the caller gives; the object waits
// for, reaps and kills the child, and a child still running when the object
// goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqbase {

// The child could not be started; Code() is the errno value.
class ESpawnError : public std::runtime_error {
public:
    ESpawnError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

struct TSpawnOptions {
    // argv[0] is the program: a path, or with SearchPath a name looked up
    // in PATH.
    std::vector<std::string> Args{};
    bool SearchPath = false;
    // The child's working folder; empty for ours.
    std::string WorkFolder{};
    // A descriptor of ours becomes the child's 0, 1 or 2 (-1: inherited
    // unless a pipe or NullOutput is asked for).
    int StdinFd = -1;
    int StdoutFd = -1;
    int StderrFd = -1;
    // Pipes made for the child's input or output; our ends are StdinPipe()
    // and StdoutPipe(), close-on-exec.
    bool PipeStdin = false;
    bool PipeStdout = false;
    // Diagnostics go to the child's standard output (after the above).
    bool StderrToStdout = false;
    // Output and diagnostics that are not redirected go to /dev/null.
    bool NullStdout = false;
    bool NullStderr = false;
    // The child leads a process group of its own, so Kill reaches the
    // programs it starts; signal dispositions and mask are reset.
    bool OwnGroup = false;
};

class TChildProcess {
public:
    // Throws ESpawnError when the program cannot be started (missing,
    // not executable, no such folder).
    explicit TChildProcess(const TSpawnOptions& options);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Our ends of the pipes, or -1.
    int StdinPipe() const { return stdin_; }
    int StdoutPipe() const { return stdout_; }
    // Closes our end of the input pipe: the child reads the end of file.
    void CloseStdin();
    void CloseStdout();

    // The exit code, or 128 + the signal that ended the child; nothing
    // while it runs (TryWait) or after `wait` passed (WaitFor).
    std::optional<int> TryWait();
    std::optional<int> WaitFor(std::chrono::milliseconds wait);
    int Wait();
    // Signals the child until it is reaped; with OwnGroup its whole group,
    // also after the leader was reaped.
    void Kill(int signal);
    // Kill with SIGKILL, then Wait.
    int KillAndWait();
    bool Reaped() const { return status_.has_value(); }
    // Reaped after it called exit (not ended by a signal).
    bool Exited() const { return exited_; }

private:
    pid_t pid_ = -1;
    bool ownGroup_ = false;
    int stdin_ = -1;
    int stdout_ = -1;
    std::optional<int> status_;
    bool exited_ = false;
};

// Runs a program to its end with standard output appended to `output`
// (NullStdout and the pipe options are ignored); its exit code, or -1 when
// a signal ended it. Throws ESpawnError when it cannot be started.
int RunAndCapture(TSpawnOptions options, std::string& output);

}  // namespace vqbase
