// Child processes: arguments passed as they are, pipes both ways, exit codes
// and signals, a missing program, a working folder, and the kill of a child
// that does not end.
#include "base/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "testing/TempFolder.h"

namespace vqbase {
namespace {

// Short system programs are started through TChildProcess or RunAndCapture, and their output and
// status are compared with known results. This helper collects a pipe until read reports the end
// or an error. The end comes once the last write end is closed, so a child still waiting for
// input, or a surviving process that holds the pipe, would make it block.
std::string ReadAll(int fd) {
    std::string out;
    char chunk[256];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, std::size_t(got));
    return out;
}

// A shell would join the double blank, expand $HOME and act on the other signs; here they come
// back unchanged.
TEST(ChildProcess, EchoGetsItsArgumentsWithoutAShell) {
    std::string out;
    const int code = RunAndCapture({.Args = {"/bin/echo", "a  b", "$HOME", "*;|"}}, out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "a  b $HOME *;|\n");
}

TEST(ChildProcess, CatRoundTrip) {
    TChildProcess cat({.Args = {"cat"}, .SearchPath = true, .PipeStdin = true, .PipeStdout = true});
    const std::string text = "line one\r\nline two\n\0 and a zero byte";
    // Writing everything before reading is fine for a text this short: it fits in the pipe's
    // buffer, so neither side blocks.
    ASSERT_EQ(::write(cat.StdinPipe(), text.data(), text.size()), ssize_t(text.size()));
    // cat ends at the end of its input; without this close the read below would wait forever.
    cat.CloseStdin();
    EXPECT_EQ(ReadAll(cat.StdoutPipe()), text);
    EXPECT_EQ(cat.Wait(), 0);
    EXPECT_TRUE(cat.Reaped());
}

// Exit code 143 and death by SIGTERM (128 + 15) give the same Wait result. Exited tells them
// apart, and RunAndCapture gives -1 for the signal.
TEST(ChildProcess, ExitCodesAndSignals) {
    const struct {
        const char* script;
        int code;
        bool exited;
        int captured;
    } cases[] = {
        {"exit 0", 0, true, 0},
        {"exit 3", 3, true, 3},
        {"exit 143", 143, true, 143},
        {"kill -TERM $$", 128 + SIGTERM, false, -1},
    };
    for (const auto& c : cases) {
        TChildProcess sh({.Args = {"/bin/sh", "-c", c.script}});
        EXPECT_EQ(sh.Wait(), c.code) << c.script;
        // The system hands out a child's status once, so a second Wait has to answer from the
        // stored one.
        EXPECT_EQ(sh.Wait(), c.code) << c.script << " (asked again)";
        EXPECT_EQ(sh.Exited(), c.exited) << c.script;
        std::string out;
        EXPECT_EQ(RunAndCapture({.Args = {"/bin/sh", "-c", c.script}}, out), c.captured) << c.script;
    }
}

// The failed start must surface in the constructor as ENOENT, whether the program is a path, a
// name looked up in PATH or an empty string.
TEST(ChildProcess, MissingProgramIsAnErrorNotAChild) {
    const struct {
        const char* program;
        bool searchPath;
    } cases[] = {{"/nonexistent/program", false}, {"no-such-program-vq", true}, {"", false}};
    for (const auto& c : cases) {
        try {
            TChildProcess child({.Args = {c.program}, .SearchPath = c.searchPath});
            ADD_FAILURE() << c.program << " started";
        } catch (const ESpawnError& e) {
            EXPECT_EQ(e.Code(), ENOENT) << c.program;
        }
    }
    EXPECT_THROW(TChildProcess({}), ESpawnError);
}

TEST(ChildProcess, RunsInItsWorkFolder) {
    vqtesting::TempFolder folder;
    std::string out;
    EXPECT_EQ(RunAndCapture({.Args = {"/bin/pwd"}, .WorkFolder = folder.Path()}, out), 0);
    char real[4096];
    // The temporary folder's path may run through symbolic links, so the expected text is the
    // resolved path.
    ASSERT_NE(::realpath(folder.Path().c_str(), real), nullptr);
    EXPECT_EQ(out, std::string(real) + "\n");
    EXPECT_THROW(TChildProcess({.Args = {"/bin/pwd"}, .WorkFolder = folder / "missing"}), ESpawnError);
}

TEST(ChildProcess, DiagnosticsJoinTheOutputOrVanish) {
    std::string joined, alone;
    RunAndCapture({.Args = {"/bin/sh", "-c", "echo out; echo err >&2"}, .StderrToStdout = true}, joined);
    EXPECT_EQ(joined, "out\nerr\n");
    RunAndCapture({.Args = {"/bin/sh", "-c", "echo out; echo err >&2"}, .NullStderr = true}, alone);
    EXPECT_EQ(alone, "out\n");
}

TEST(ChildProcess, KillEndsAChildThatWouldNotEndAndItsGroup) {
    TChildProcess sleeper(
        {.Args = {"/bin/sh", "-c", "sleep 60 & wait"}, .PipeStdout = true, .OwnGroup = true});
    // The shell waits for its background sleep, so both polls must come back empty.
    EXPECT_FALSE(sleeper.TryWait().has_value());
    EXPECT_FALSE(sleeper.WaitFor(std::chrono::milliseconds(20)).has_value());
    EXPECT_EQ(sleeper.KillAndWait(), 128 + SIGKILL);
    // The group's other member held the output pipe; it ends with the group.
    EXPECT_EQ(ReadAll(sleeper.StdoutPipe()), "");
}

TEST(ChildProcess, DestructorReapsARunningChild) {
    pid_t pid;
    {
        TChildProcess sleeper({.Args = {"/bin/sleep", "60"}});
        pid = sleeper.Pid();
        ASSERT_GT(pid, 0);
    }
    // Signal 0 only asks whether the process exists. A killed but unreaped child would still be
    // found, so failure here shows that it was reaped too.
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace vqbase
