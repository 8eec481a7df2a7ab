// TChildProcess: posix_spawn with file actions, and waitpid around EINTR.
#include "base/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// Starts a program with its standard streams redirected as asked and collects its exit status
// once. The constructor makes the pipes, lists the file actions and spawns; afterwards the object
// owns the parent's pipe ends and the child's pid. TryWait, WaitFor and Wait share status_: once
// it is set, waitpid is not called again, since the system may reuse the pid. The destructor kills
// and reaps a child nobody waited for.
extern char** environ;

namespace vqbase {

namespace {

// Resetting to -1 makes a second call do nothing, which lets the constructor's failure path close
// all four ends whatever was closed before.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A signal death becomes 128 plus the signal, as shells report it: SIGKILL (9) gives 137. A
// program can also exit with 137, so exited_ records which it was.
int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The spawn's attributes and file actions, released however we leave.
struct TSpawnParts {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    TSpawnParts() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~TSpawnParts() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

TChildProcess::TChildProcess(const TSpawnOptions& options) : ownGroup_(options.OwnGroup) {
    if (options.Args.empty()) throw ESpawnError("no program to start", EINVAL);
    const std::string& program = options.Args.front();
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    // The destructor does not run when a constructor throws, so the pipes are closed here. The
    // code comes by value, as close may change errno.
    auto fail = [&](int code) {
        for (int* p : {inPipe, outPipe}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        throw ESpawnError("cannot start " + program + ": " + std::strerror(code), code);
    };
    // Close-on-exec keeps these ends out of other programs the process starts; the copies made by
    // dup2 do not carry the flag.
    if (options.PipeStdin && ::pipe2(inPipe, O_CLOEXEC) != 0) fail(errno);
    if (options.PipeStdout && ::pipe2(outPipe, O_CLOEXEC) != 0) fail(errno);

    TSpawnParts parts;
    posix_spawn_file_actions_t* actions = &parts.actions;
    const int in = options.PipeStdin ? inPipe[0] : options.StdinFd;
    const int out = options.PipeStdout ? outPipe[1] : options.StdoutFd;
    // The child runs the actions in the order they are added. A negative descriptor adds no
    // action, and a pipe takes precedence over a given descriptor.
    if (in >= 0) ::posix_spawn_file_actions_adddup2(actions, in, 0);
    if (out >= 0)
        ::posix_spawn_file_actions_adddup2(actions, out, 1);
    else if (options.NullStdout)
        ::posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    // Has to follow the stdout actions: it copies whatever descriptor 1 is by then.
    if (options.StderrToStdout)
        ::posix_spawn_file_actions_adddup2(actions, 1, 2);
    else if (options.StderrFd >= 0)
        ::posix_spawn_file_actions_adddup2(actions, options.StderrFd, 2);
    else if (options.NullStderr)
        ::posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(actions, 3);
    if (!options.WorkFolder.empty())
        ::posix_spawn_file_actions_addchdir_np(actions, options.WorkFolder.c_str());
    // Group 0 means a new group numbered by the child's own pid, which is what lets Kill signal
    // -pid_. Default handlers and an empty mask keep the child from inheriting ignored or blocked
    // signals.
    if (options.OwnGroup) {
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&parts.attr, &all);
        ::posix_spawnattr_setsigmask(&parts.attr, &none);
        ::posix_spawnattr_setpgroup(&parts.attr, 0);
        ::posix_spawnattr_setflags(&parts.attr,
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    // The pointers lead into options.Args, which outlives the spawn call. The list must end with a
    // null.
    std::vector<char*> argv;
    for (const std::string& arg : options.Args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = options.SearchPath
                       ? ::posix_spawnp(&pid_, program.c_str(), actions, &parts.attr, argv.data(), environ)
                       : ::posix_spawn(&pid_, program.c_str(), actions, &parts.attr, argv.data(), environ);
    // The child holds its own copies now.
    CloseFd(inPipe[0]);
    // If the parent kept this write end, reading the child's output would never reach end of file.
    CloseFd(outPipe[1]);
    // The spawn functions return the error instead of setting errno, and pid_ is not meaningful
    // after a failure.
    if (rc != 0) {
        pid_ = -1;
        fail(rc);
    }
    stdin_ = inPipe[1];
    stdout_ = outPipe[0];
}

TChildProcess::~TChildProcess() {
    CloseStdin();
    CloseStdout();
    if (!Reaped()) KillAndWait();
}

void TChildProcess::CloseStdin() {
    CloseFd(stdin_);
}

void TChildProcess::CloseStdout() {
    CloseFd(stdout_);
}

// Returns an empty value while the child runs.
std::optional<int> TChildProcess::TryWait() {
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {}
    if (done == pid_) {
        status_ = StatusCode(status);
        exited_ = WIFEXITED(status);
    } else if (done < 0)
        status_ = -1;  // not our child any more: nothing left to reap
    return status_;
}

// Looks at least once, even for a zero wait, then every 5 ms, so it can run slightly over the
// limit.
std::optional<int> TChildProcess::WaitFor(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!TryWait() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status_;
}

// Blocks until the child ends. A child writing to a full pipe never does, so read its output
// first, as RunAndCapture does.
int TChildProcess::Wait() {
    if (status_ || pid_ <= 0) return status_.value_or(-1);
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    status_ = done == pid_ ? StatusCode(status) : -1;
    exited_ = done == pid_ && WIFEXITED(status);
    return *status_;
}

void TChildProcess::Kill(int signal) {
    // Without a child pid_ is not positive, and kill(-1) would signal every process the user may
    // signal.
    if (pid_ <= 0) return;
    // A group may outlive its reaped leader; a lone child is signalled only
    // while its pid is still ours.
    if (ownGroup_)
        ::kill(-pid_, signal);
    else if (!status_)
        ::kill(pid_, signal);
}

int TChildProcess::KillAndWait() {
    Kill(SIGKILL);
    return Wait();
}

// Takes the options by value because it overwrites the stream settings. Output is appended to what
// the string already holds, and stderr is included only with StderrToStdout.
int RunAndCapture(TSpawnOptions options, std::string& output) {
    options.PipeStdin = false;
    options.PipeStdout = true;
    options.StdoutFd = -1;
    TChildProcess child(options);
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(child.StdoutPipe(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file, which comes once every holder of the write end has closed it, the
        // child's own children included.
        if (got <= 0) break;
        output.append(chunk, static_cast<std::size_t>(got));
    }
    child.CloseStdout();
    const int code = child.Wait();
    // A child killed by a signal gives -1 here, not Wait's 128 plus the signal.
    return child.Exited() ? code : -1;
}

}  // namespace vqbase
