// Manager, dispatcher and Engines.ini: the default file, files left alone,
// a failed write, the readers, the hash size text and the index operations.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FakeEngine.h"
#include "engines/EngineClasses.h"
#include "engines/EnginesIni.h"
#include "engines/TEngineManager.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace enginetest;

namespace {}  // namespace

// Constructing the manager is enough to create the file, so nothing else is called before the
// folder is read. The bytes are compared with the reference copy in the source tree, and the line
// framing is then checked on its own.
TEST(EngineManager, WritesTheDefaultFileWhenMissing) {
    vqtesting::TempFolder dir;
    TEngineManager manager(dir.Path());
    EXPECT_EQ(manager.EnginesIniPath(), dir / "Engines.ini");
    const std::string written = vqtesting::ReadText(dir / "Engines.ini");
    EXPECT_EQ(written, vqtesting::ReadText(vqtesting::SourcePath("engines/tests/data/Engines.ini")));
    int headers = 0, lines = 0;
    // Walks the text one CRLF line at a time: for "[A]\r\n" at 0, end is 3 and the next line
    // starts at 5. A last line without its terminator fails the find, and an empty line has end
    // equal to at.
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        ASSERT_GT(end, at) << "blank line";
        // The find stopped at the first CRLF pair, so what this can still catch is a lone CR or LF
        // inside the line.
        EXPECT_EQ(written.substr(at, end - at).find_first_of("\r\n"), std::string::npos);
        headers += written[at] == '[';
        ++lines;
        at = end + 2;
    }
    EXPECT_EQ(headers, 17);
    // The sum is 51. Read as one section of 4 lines, five of 5 and eleven of 2, it agrees with the
    // 17 headers.
    EXPECT_EQ(lines, 4 + 5 * 5 + 11 * 2);
    // One directory entry means the write left no temporary or second file beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// On a case-sensitive file system these are three different names, so the manager has to find the
// file whatever its case and go on using the name it has on disk.
TEST(EngineManager, LeavesAnExistingFileInAnyCaseAlone) {
    for (const char* name : {"Engines.ini", "ENGINES.INI", "engines.ini"}) {
        vqtesting::TempFolder dir;
        const std::string path = dir / name;
        // The stream is a temporary, closed at the end of this statement. The write is therefore
        // finished before the file times are set below and cannot move them again.
        std::ofstream(path, std::ios::binary) << "[Mine]\nKey=1\n";
        // Access time, then modification time, both far in the past. A rewrite with the very same
        // bytes would pass the text comparison but still show in st_mtim.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        TEngineManager manager(dir.Path());
        EXPECT_EQ(manager.EnginesIniPath(), path) << name;
        EXPECT_EQ(vqtesting::ReadText(path), "[Mine]\nKey=1\n") << name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << name;
    }
}

// The parent folders do not exist, so the file cannot be created. The constructor must still
// return and leave a path that the readers accept. The sink is declared first because the line is
// written during construction.
TEST(EngineManager, AFailedWriteIsOneDebugLine) {
    RecordingSink sink;
    vqtesting::TempFolder dir;
    TEngineManager manager(dir / "no/such/folder");
    EXPECT_TRUE(sink.Contains("Engines.ini not written"));
    // The readers take their defaults for a file that is not there.
    const THashOptions hash = ReadHashOptions(manager.EnginesIniPath(), "/x/wcrafty.exe");
    // The same mode that an engine unknown to the default file gets in ReadersOfTheDefaultFile.
    EXPECT_EQ(hash.Mode, 2);
    const TEngineSettings s = ReadWinboardSettings(manager.EnginesIniPath(), "faile", "/x/faile.exe");
    EXPECT_EQ(s.Parameters, "");
    EXPECT_EQ(s.SendCommandInterval, 0);
    // The log name is the whole engine path with ".vqlog" appended; the ".exe" stays.
    EXPECT_EQ(s.LogFileName, "/x/faile.exe.vqlog");
}

TEST(EngineManager, ReadersOfTheDefaultFile) {
    vqtesting::TempFolder dir;
    TEngineManager manager(dir.Path());
    const std::string ini = manager.EnginesIniPath();
    // The rows cover three shapes of answer: mode 1 comes with a command and its units, mode 0
    // with an ini file and the text to look for in it, mode 2 with neither. They also vary how the
    // engine is written: a path with backslashes, a name in capitals and a name the file does not
    // have.
    struct Case {
        const char* engine;
        int mode;
        const char* iniFile;
        const char* iniString;
        const char* command;
        int units;
    } cases[] = {
        {"C:\\Engines\\wcrafty.exe", 1, "", "No string", "hash", 2},
        {"/engines/comet-wb.exe", 0, "comet.ics", "MAX_HASH [nr of megabytes]: ", "", 0},
        {"/engines/ANMON505.EXE", 0, "anmon.ini", "SIZE_HT       = ", "", 0},
        {"/engines/unknown", 2, "", "No string", "", 0},
    };
    for (const Case& c : cases) {
        const THashOptions o = ReadHashOptions(ini, c.engine);
        EXPECT_EQ(o.Mode, c.mode) << c.engine;
        EXPECT_EQ(o.IniFile, c.iniFile) << c.engine;
        // Two of the expected strings end in a blank, so a reader that trimmed its values would
        // fail here.
        EXPECT_EQ(o.IniString, c.iniString) << c.engine;
        EXPECT_EQ(o.Command, c.command) << c.engine;
        EXPECT_EQ(o.Units, c.units) << c.engine;
    }
    const TEngineSettings s = ReadWinboardSettings(ini, "Cilian", "/engines/cilian");
    EXPECT_EQ(s.Parameters, "-easy -xboard -mvnw");
    EXPECT_EQ(s.SendCommandInterval, 0);
    EXPECT_FALSE(s.LogToFile);
    EXPECT_EQ(s.LogFileName, "/engines/cilian.vqlog");
}

// Units 0, 1 and 2 give megabytes, kilobytes and bytes: 2 MB is 2, then 2 * 1024 = 2048, then 2048
// * 1024 = 2097152. Other units give an empty text. 4096 MB in bytes is 2^32, which does not fit
// in 32 bits, so the product has to be computed in a wider type.
TEST(EngineManager, HashSizeText) {
    struct Case {
        int megabytes, units;
        const char* text;
    } cases[] = {{2, 0, "2"}, {2, 1, "2048"}, {2, 2, "2097152"},
                 {2, 3, ""},  {2, -1, ""},    {4096, 2, "4294967296"}};
    for (const Case& c : cases)
        EXPECT_EQ(HashSizeText(c.megabytes, c.units), c.text) << c.megabytes << " MB, units " << c.units;
}

TEST(EngineDispatcher, EmptyEntriesAndARegisteredEngine) {
    const int lines = TLine::LiveCount();
    vqtesting::TempFolder dir;
    TEngineManager manager(dir.Path());
    // Starts below zero and includes kEntryCount itself. With nothing registered, the answer must
    // be false both for empty entries and for indexes outside the table.
    for (int i = -1; i <= TEngineDispatcher::kEntryCount; ++i) {
        EXPECT_FALSE(manager.SetBoardText(i, "8/8/8/8/8/8/8/K1k5 w - - 0 1")) << i;
        EXPECT_FALSE(manager.IsBusy(i)) << i;
        EXPECT_FALSE(manager.StopEngine(i)) << i;
        EXPECT_FALSE(manager.LoadGame(i, MakeLine({"e2e4"}))) << i;
    }
    // Each refused LoadGame was handed a line of its own; the count is back at its start only if
    // those lines were freed.
    EXPECT_EQ(TLine::LiveCount(), lines);
    EXPECT_FALSE(manager.Register(33, nullptr));

    auto e = StartFake();
    ASSERT_TRUE(manager.Register(5, e.get()));
    EXPECT_TRUE(manager.LoadGame(5, MakeLine({"d2d4"})));
    // The load is carried out on the engine's thread, so the count is read after that thread has
    // caught up.
    e->Sync();
    EXPECT_EQ(e->CountOf("LoadGame"), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.StopEngine(5));
    // Stopping may use the engine's own wait and then the dispatcher's bound, so the limit is
    // their sum.
    EXPECT_LT(std::chrono::steady_clock::now() - start, TEngine::kStopWait + TEngineDispatcher::kStopBound);
    EXPECT_FALSE(e->Running());
    EXPECT_EQ(e->CountOf("Quit"), 1);
    EXPECT_EQ(e->CountOf("CloseEngine"), 1);
    // The table holds a plain pointer while e owns the engine. As e is destroyed before the
    // manager, the entry is cleared first so that it does not outlive its engine.
    manager.Unregister(5);
    EXPECT_EQ(manager.EngineAt(5), nullptr);
}

// Manager and dispatcher are two views of one global object. The first check needs a process in
// which no earlier test left a manager running, and the reference is not used after
// EndEngineManager.
TEST(EngineManager, GlobalManagerAndClassTable) {
    vqtesting::TempFolder dir;
    EXPECT_EQ(EngineManager(), nullptr);
    TEngineManager& manager = StartEngineManager(dir.Path());
    EXPECT_EQ(EngineManager(), &manager);
    EXPECT_EQ(EngineDispatcher(), &manager);
    EndEngineManager();
    EXPECT_EQ(EngineManager(), nullptr);
    // Kinds 0 to 5 exist; -1 and 6 are the values just outside and must give a null pointer.
    for (int kind = -1; kind <= 6; ++kind) {
        auto engine = CreateEngineOfKind(kind, "/x", "x", 1);
        // The library, WinBoard and DDE kinds are built: a program or library
        // that does not exist fails to start.
        if (kind >= 0 && kind <= 4) {
            ASSERT_NE(engine, nullptr) << kind;
            EXPECT_FALSE(engine->WaitUntilRunning(std::chrono::seconds(5))) << kind;
        } else if (kind == 5) {
            // The tablebase engine does not start without tables, and says why.
            ASSERT_NE(engine, nullptr) << kind;
            EXPECT_FALSE(engine->WaitUntilRunning(std::chrono::seconds(5))) << kind;
            EXPECT_FALSE(engine->StartError().empty()) << kind;
        } else {
            EXPECT_EQ(engine, nullptr) << kind;
        }
    }
    EXPECT_EQ(kEngineClasses[3].ClassName, "TCrafty");
}
