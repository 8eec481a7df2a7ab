// The engine side of the program's start-up on a private program folder:
// the default Engines.ini written before the main window, an engine's
// system error shown once as the "GetLastError" dialog, the debug lines on
// standard error only with VQ_ENGINE_DEBUG set, the chess-server options,
// and all of it undone at the end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Files.h"
#include "engines/ChessServers.h"
#include "engines/EngineDebug.h"
#include "engines/EnginesIni.h"
#include "engines/TEngineManager.h"
#include "engines/TEngineMonitor.h"
#include "school/tests/DemoProgramKit.h"
#include "testing/RequireTool.h"

namespace vqschool::test {
namespace {

class ProgramEnginesTest : public DemoProgramTest {
protected:
    void TearDown() override {
        DemoProgramTest::TearDown();
        ::unsetenv("VQ_ENGINE_DEBUG");
    }
    // The dialogs shown so far whose title is "GetLastError".
    int ErrorDialogs() const {
        int n = 0;
        for (const std::string& d : dialogs_) n += d.rfind("GetLastError", 0) == 0;
        return n;
    }
    static void ProcessEvents() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ProgramEnginesTest, DefaultEnginesIniBeforeTheMainWindow) {
    ASSERT_FALSE(vqbase::FileExists(Path("Engines.ini")));
    bool beforeWindow = false;
    TMainFormHooks hooks;
    // The printer is made in the main window's creation.
    hooks.CreatePrinter = [&] {
        beforeWindow = vqbase::FileExists(Path("Engines.ini"));
        return std::unique_ptr<vqprint::TVQPrinter>();
    };
    StartActive(std::move(hooks));
    EXPECT_TRUE(beforeWindow);
    EXPECT_EQ(ReadFile("Engines.ini"), vqengines::DefaultEnginesIniText());
    ASSERT_NE(vqengines::EngineManager(), nullptr);
    EXPECT_EQ(vqengines::EngineManager()->EnginesIniPath(), Path("Engines.ini"));
    ASSERT_NE(vqengines::ChessServerOptions(), nullptr);
    EXPECT_EQ(vqengines::ChessServerOptions()->Servers.size(), 20u);

    program_.reset();
    EXPECT_EQ(vqengines::EngineManager(), nullptr);
    EXPECT_EQ(vqengines::ChessServerOptions(), nullptr);
}

TEST_F(ProgramEnginesTest, ProgramThatCannotStartShowsGetLastErrorOnce) {
    StartActive();
    bool icon = false;
    std::string message;
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        icon = dialog.findChild<QLabel*>("Image") != nullptr;
        if (auto* label = dialog.findChild<QLabel*>("Message")) message = label->text().toStdString();
        dialog.done(1);
    };
    {
        vqengines::TEngineMonitor monitor({2, Path("no-such-engine"), 1, 0, 3});
        EXPECT_TRUE(monitor.Failed());
    }
    ProcessEvents();
    EXPECT_EQ(ErrorDialogs(), 1);
    EXPECT_TRUE(icon);
    EXPECT_EQ(message, std::strerror(ENOENT));

    // After the end the hook is gone: nothing is shown.
    program_.reset();
    errno = ENOENT;
    vqengines::ShowLastError();
    ProcessEvents();
    EXPECT_EQ(ErrorDialogs(), 1);
}

TEST_F(ProgramEnginesTest, DebugLinesOnStandardErrorOnlyWithTheVariable) {
    for (const bool set : {true, false}) {
        if (set) {
            ::setenv("VQ_ENGINE_DEBUG", "1", 1);
        } else {
            ::unsetenv("VQ_ENGINE_DEBUG");
        }
        ::testing::internal::CaptureStderr();
        StartActive();
        EXPECT_EQ(vqengines::DebugEnabled(), set) << set;
        vqengines::DebugLine("engine debug probe");
        program_.reset();
        vqengines::DebugLine("engine debug after the end");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("engine debug probe\n") != std::string::npos, set) << set;
        EXPECT_EQ(err.find("after the end"), std::string::npos) << set;
        EXPECT_FALSE(vqengines::DebugEnabled()) << set;
    }
}

// The program's engines read the Engines.ini of its program folder.
TEST_F(ProgramEnginesTest, EnginesReadTheProgramFoldersSettings) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    {
        std::ofstream ini(Path("Engines.ini"), std::ios::binary);
        ini << "[ENGINE1]\r\nLogToFile=1\r\nLogFileName=" << Path("engine.log") << "\r\n";
    }
    StartActive();
    {
        vqengines::TEngineMonitor monitor({2, "/usr/games/fairymax", 1, 0, 1});
        ASSERT_FALSE(monitor.Failed());
        ASSERT_TRUE(monitor.StartSearch("4k3/8/8/8/8/8/8/R2K4 w - - 0 1"));
        for (int i = 0; i < 2000 && monitor.Searching(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(monitor.Searching());
    }
    EXPECT_NE(ReadFile("engine.log").find("xboard"), std::string::npos);
    EXPECT_NE(ReadFile("Engines.ini").find("[ENGINE1]"), std::string::npos);  // left as it was
}

}  // namespace
}  // namespace vqschool::test
