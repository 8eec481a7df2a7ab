// The web-export navigation pages, read back by Python's HTML parser and
// libxml2's, their scripts run by node against a fake frameset.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/EInOutError.h"
#include "platform/AnsiText.h"
#include "print/THtmlContents.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

using vqprint::THtmlContents;

const std::string kPython = "/usr/bin/python3";
const std::string kNode = "/usr/bin/node";
const std::string kXmllint = "/usr/bin/xmllint";
// VQ_SOURCE_DIR has to be a string literal from the build, since it is joined to the path at
// compile time.
const std::string kData = VQ_SOURCE_DIR "/print/tests/data/";

// A newline at the end of the text gives no extra empty line, and an empty text gives an empty
// list, so results compare directly with the expected lists.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Keeps the order of the page, so callers can check the order of options and frames as well as
// their presence.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Read in binary so that the CR LF line ends and Windows-1251 bytes arrive unchanged. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The facts html_facts.py finds in a page.
std::vector<std::string> Facts(const std::string& page) {
    // Starts at -1 so that a run which never sets the code is not taken for success.
    int code = -1;
    const std::string out = vqtesting::Capture({kPython, kData + "html_facts.py", page}, &code);
    EXPECT_EQ(code, 0) << page;
    return Lines(out);
}

struct Written {
    // The folder is declared before the path built from it, because members are initialised in
    // that order.
    vqtesting::TempFolder folder{"vq-html"};
    // The closing slash matters: callers append bare file names to this string, and the writer
    // takes its subfolder name from it.
    std::string games = folder / "games/";
};

void WriteThree(THtmlContents& contents, const Written& w) {
    ::mkdir(w.games.c_str(), 0700);
    // The order of these calls is the order of the options, and it gives the games the indices 0,
    // 1 and 2 that the scripts use.
    contents.AddGame("game1.htm", "First");
    contents.AddGame("game2.htm", "Second");
    contents.AddGame("game3.htm", "Third");
    contents.WriteContents(w.games);
}

TEST(HtmlContents, ContentsPageReadsBackThroughAnHtmlParser) {
    if (!vqtesting::RequireTool(kPython)) return;
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed board" : "board sizes");
        THtmlContents contents;
        // Set before the pages are written, since it decides whether the page gets the board size
        // form and its script function.
        contents.FixedBoard = fixed;
        const Written w;
        WriteThree(contents, w);
        const auto facts = Facts(w.games + "gamestoc.htm");
        EXPECT_TRUE(Has(facts, "title\tgames"));
        // The fields after "option" are the form, the select, the value and the shown text,
        // separated by tabs.
        EXPECT_EQ(Starting(facts, "option\tcontents\tgamepos\t"),
                  (std::vector<std::string>{"option\tcontents\tgamepos\tgame1.htm\tFirst",
                                            "option\tcontents\tgamepos\tgame2.htm\tSecond",
                                            "option\tcontents\tgamepos\tgame3.htm\tThird"}));
        const auto sizes = Starting(facts, "option\tboardsize\t");
        if (fixed) {
            EXPECT_TRUE(sizes.empty());
            EXPECT_TRUE(Starting(facts, "form\tboardsize").empty());
        } else {
            // An ASSERT, because front() and back() below need a list that is not empty.
            ASSERT_EQ(sizes.size(), 9u);
            EXPECT_EQ(sizes.front(), "option\tboardsize\tsize\t../board14.htm\t14");
            EXPECT_EQ(sizes.back(), "option\tboardsize\tsize\t../board80.htm\t80");
        }
        const auto links = Starting(facts, "link\t");
        ASSERT_EQ(links.size(), 3u);
        // The fields are the target, the image, its alternative text and the mouse-over script.
        // The page shows the "off" picture and swaps in the "on" one under the mouse.
        EXPECT_EQ(links[0],
                  "link\tjavascript:GoPrevGame()\t../images/prev_off.gif\tprevious game\t"
                  "document.prev.src='../images/prev_on.gif'");
        EXPECT_EQ(links[1],
                  "link\tjavascript:GoNextGame()\t../images/next_off.gif\tnext game\t"
                  "document.next.src='../images/next_on.gif'");
        // The home link has neither alternative text nor a mouse-over script, so its line ends in
        // two empty fields.
        EXPECT_EQ(links[2], "link\t../index.htm\t../images/home.gif\t\t");
        const auto body = Starting(facts, "body\t");
        ASSERT_EQ(body.size(), 1u);
        EXPECT_NE(body[0].find("background=../images/title.gif"), std::string::npos);
        EXPECT_NE(body[0].find("link=#dee0be"), std::string::npos);
        EXPECT_NE(body[0].find("onload=SetGame(ngame)"), std::string::npos);
        // The script is read from the file that html_facts.py leaves beside the page, so Facts
        // must have run first.
        const std::string script = ReadFile(w.games + "gamestoc.htm.script0.js");
        EXPECT_EQ(script.find("SetBoardSize") != std::string::npos, !fixed);
        // Only the last folder of the output path goes into the script: ".../games/" becomes
        // "games/".
        EXPECT_NE(script.find("var subdir = \"games/\";"), std::string::npos);
        // Three games: three cases in each of the two game switches.
        std::size_t cases = 0;
        // The search starts again one character after each hit, so the loop ends when no further
        // hit is found. Three games in the next and previous switches give 2 × 3 = 6.
        for (std::size_t at = script.find("; ngame = "); at != std::string::npos;
             at = script.find("; ngame = ", at + 1))
            ++cases;
        EXPECT_EQ(cases, 6u);
        // One <html> only, and the code page declared.
        const std::string page = ReadFile(w.games + "gamestoc.htm");
        // The first and the last find meet at one place only if the tag is not repeated.
        EXPECT_EQ(page.find("<html>"), page.rfind("<html>"));
        EXPECT_NE(page.find("charset=windows-1251"), std::string::npos);
        EXPECT_NE(page.find("</html>\r\n"), std::string::npos);
    }
}

TEST(HtmlContents, FramesetPageReadsBackThroughAnHtmlParser) {
    if (!vqtesting::RequireTool(kPython)) return;
    THtmlContents contents;
    const Written w;
    WriteThree(contents, w);
    const auto facts = Facts(w.games + "chess.htm");
    EXPECT_TRUE(Has(facts, "title\tChess page"));
    // The outer frameset has a strip of 45 pixels for the contents above the rest, and the inner
    // one splits that rest into a 400 pixel board and the game text.
    EXPECT_EQ(Starting(facts, "frameset\t"),
              (std::vector<std::string>{"frameset\trows=45,*\tframeborder=0\tborder=0\tframespacing=0",
                                        "frameset\tcols=400,*"}));
    // In page order these are frames 0, 1 and 2, the numbers used in the script results. The first
    // game is loaded at the start.
    EXPECT_EQ(Starting(facts, "frame\t"),
              (std::vector<std::string>{"frame\tname=toc\tsrc=gamestoc.htm\tscrolling=no",
                                        "frame\tname=board\tsrc=../board24.htm\tscrolling=yes",
                                        "frame\tname=gamebody\tsrc=game1.htm\tscrolling=yes"}));
    EXPECT_TRUE(Has(facts, "body\tbgcolor=#DEE0BE"));
}

TEST(HtmlContents, LibxmlFindsNothingToReport) {
    if (!vqtesting::RequireTool(kXmllint)) return;
    THtmlContents contents;
    const Written w;
    WriteThree(contents, w);
    for (const char* name : {"gamestoc.htm", "chess.htm"}) {
        const std::string report = w.folder / "report.txt";
        // xmllint reports on the error stream, so the shell joins it to the output that goes into
        // the report. The word "sh" fills $0 and the page path arrives as $1, so it needs no
        // quoting inside the command. With --noout the page itself is not printed, and an empty
        // report means no messages.
        const int code = vqtesting::RunTool(
            {"/bin/sh", "-c", "exec " + kXmllint + " --html --noout \"$1\" 2>&1", "sh", w.games + name},
            report);
        EXPECT_EQ(code, 0) << name;
        EXPECT_EQ(ReadFile(report), "") << name;
    }
}

// What node says the page's scripts do in one scenario.
std::vector<std::string> RunScripts(const std::string& games, const std::string& scenario) {
    int code = -1;
    const std::string out =
        vqtesting::Capture({kNode, kData + "run_contents_scripts.js", games + "gamestoc.htm.script0.js",
                            games + "gamestoc.htm.script1.js", "3", scenario},
                           &code);
    // The scenario is named on failure, as a script error in node shows here as a non-zero exit
    // code.
    EXPECT_EQ(code, 0) << scenario;
    return Lines(out);
}

TEST(HtmlContents, ScriptsMoveThroughTheGamesAndBoards) {
    if (!vqtesting::RequireTool(kPython) || !vqtesting::RequireTool(kNode)) return;
    THtmlContents contents;
    const Written w;
    WriteThree(contents, w);
    // The facts are not used here; the call is made for the script files that RunScripts reads.
    Facts(w.games + "gamestoc.htm");
    // With three games the highest index is 2, so a third "next" stays there, and "prev" at game 0
    // loads nothing. Board sizes are indices into the nine sizes: 4 is board40.htm. The "closing"
    // lines show the index falling with the width, from 4 at 1200 to 3 at 900 and 2 at 640.
    struct Case {
        const char* scenario;
        std::vector<std::string> expected;
    } const cases[] = {
        {"setgame", {"SetGame(1) frame0=- frame1=- frame2=game2.htm ngame=1"}},
        {"next", {"GoNextGame ngame=1 index=1", "GoNextGame ngame=2 index=2", "GoNextGame ngame=2 index=2"}},
        {"prev", {"GoPrevGame frame0=- frame1=- frame2=- ngame=0"}},
        {"board", {"SetBoardSize(4) frame1=../board40.htm"}},
        {"closing", {"width 1200 game=0 board=4", "width 900 game=0 board=3", "width 640 game=0 board=2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunScripts(w.games, c.scenario), c.expected) << c.scenario;

    THtmlContents fixed;
    // Without a separate board frame in use, the chosen game is loaded into frame 1 instead of
    // frame 2.
    fixed.FixedBoard = true;
    // A second folder keeps the pages and script files of the two writers apart.
    const Written f;
    WriteThree(fixed, f);
    Facts(f.games + "gamestoc.htm");
    EXPECT_EQ(RunScripts(f.games, "setgame"),
              (std::vector<std::string>{"SetGame(1) frame0=- frame1=game2.htm frame2=- ngame=1"}));
}

TEST(HtmlContents, TitlesThatNeedEscapingReadBackAndScriptsStillRun) {
    if (!vqtesting::RequireTool(kPython) || !vqtesting::RequireTool(kNode)) return;
    // The pages are written in Windows-1251, so the title is handed over in that encoding, not as
    // UTF-8.
    const std::string cyrillic = vqplatform::ToAnsi(QString::fromUtf8("Ботвинник – Таль"));
    // Each pair aims at a different layer: "</script>" would end the script element early, "&amp;"
    // must come back as typed and not as "&", and quotes and backslashes would break a script
    // string or an attribute.
    const std::vector<std::pair<std::string, std::string>> games = {
        {"a</script>b.htm", "Kasp < Karp &amp; &lt; co"},
        {"q\"uote.htm", "say \"hi\" it's"},
        {"back\\slash.htm", "C:\\games\\</script>"},
        {"ru.htm", cyrillic},
    };
    THtmlContents contents;
    vqtesting::TempFolder folder("vq-html");
    for (const auto& [file, title] : games) contents.AddGame(file, title);
    contents.WriteContents(folder.Path() + "/");
    const auto options = Starting(Facts(folder / "gamestoc.htm"), "option\tcontents\t");
    ASSERT_EQ(options.size(), games.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        // The parser's facts are UTF-8, so the title is converted back before it is compared.
        const std::string title = vqplatform::FromAnsi(games[i].second).toStdString();
        EXPECT_EQ(options[i], "option\tcontents\tgamepos\t" + games[i].first + "\t" + title);
    }
    // The Cyrillic title is written as its Windows-1251 bytes.
    EXPECT_NE(ReadFile(folder / "gamestoc.htm").find(cyrillic), std::string::npos);
    int code = -1;
    const std::string out =
        vqtesting::Capture({kNode, kData + "run_contents_scripts.js", folder / "gamestoc.htm.script0.js",
                            folder / "gamestoc.htm.script1.js", "4", "setgame"},
                           &code);
    EXPECT_EQ(code, 0);
    // Game 1 is the name with the quote in it. That it loads shows that node could parse the
    // script with all four names inside, the one with "</script>" included.
    EXPECT_EQ(out, "SetGame(1) frame0=- frame1=- frame2=q\"uote.htm ngame=1\n");
}

TEST(HtmlContents, WritesOnlyWithGamesAndAFolderThenForgetsTheGames) {
    vqtesting::TempFolder folder("vq-html");
    const std::string dir = folder.Path() + "/";
    THtmlContents contents;
    // With no games added nothing is written, not even an empty contents page.
    contents.WriteContents(dir);
    EXPECT_FALSE(Exists(dir + "gamestoc.htm") || Exists(dir + "chess.htm"));
    contents.AddGame("g.htm", "G");
    // An empty folder name writes nothing either, yet the list of games is still cleared.
    contents.WriteContents("");
    EXPECT_TRUE(contents.Files().empty() && contents.Titles().empty());
    EXPECT_FALSE(Exists(dir + "gamestoc.htm"));
    contents.AddGame("g.htm", "G");
    contents.Enabled = false;
    contents.WriteContents(dir);
    EXPECT_FALSE(Exists(dir + "gamestoc.htm"));
    contents.Enabled = true;
    // Added again so that the last write has a game whether or not the disabled call dropped the
    // earlier one.
    contents.AddGame("g.htm", "G");
    contents.WriteContents(dir);
    EXPECT_TRUE(Exists(dir + "gamestoc.htm"));
    EXPECT_TRUE(Exists(dir + "chess.htm"));
    EXPECT_TRUE(contents.Files().empty() && contents.Titles().empty());
}

TEST(HtmlContents, TheProcessWideWriterWritesOnceWhenEnded) {
    vqtesting::TempFolder folder("vq-html");
    vqprint::CreateHtmlContents("Russian");
    ASSERT_NE(vqprint::HtmlContents(), nullptr);
    // The captions are held in the Windows code page like the titles, hence the conversion before
    // comparing.
    EXPECT_EQ(vqplatform::FromAnsi(vqprint::HtmlContents()->MoveCaptions[3]),
              QString::fromUtf8("последний ход"));
    // EndHtmlContents takes no folder, so the one to write into must be set on the object before
    // it is called.
    vqprint::HtmlContents()->OutputFolder = folder.Path() + "/";
    vqprint::HtmlContents()->AddGame("g.htm", "G");
    vqprint::EndHtmlContents();
    EXPECT_EQ(vqprint::HtmlContents(), nullptr);
    EXPECT_TRUE(Exists(folder / "chess.htm"));
    ::unlink((folder / "chess.htm").c_str());
    // The page was deleted just before, so a second write would show up as a new chess.htm. With
    // the writer gone, ending again does nothing.
    vqprint::EndHtmlContents();
    EXPECT_FALSE(Exists(folder / "chess.htm"));
    // A writer made directly has its own language and does not touch the process-wide one.
    EXPECT_EQ(THtmlContents("English").MoveCaptions[0], "start move");
}

TEST(HtmlContents, AFailedWriteNamesTheFileAndLeavesNoPart) {
    // A folder in the way of "chess.htm": its new file cannot be renamed.
    vqtesting::TempFolder folder("vq-html");
    ::mkdir((folder / "chess.htm").c_str(), 0700);
    ::mkdir((folder / "chess.htm/keep").c_str(), 0700);
    THtmlContents contents;
    // gamestoc.htm is written before chess.htm, so the failure comes at the second page, with the
    // first already in place.
    contents.AddGame("g.htm", "G");
    try {
        contents.WriteContents(folder.Path() + "/");
        ADD_FAILURE() << "no error";
    } catch (const vqbase::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("chess.htm"), std::string::npos) << e.what();
    }
    // The folder in the way and its content must survive the failed rename.
    EXPECT_TRUE(Exists(folder / "chess.htm/keep"));
    std::size_t files = 0;
    // Looks at the top level only and skips the chess.htm folder, which is not a regular file, so
    // a temporary file left behind would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // gamestoc.htm, and no half-written file
    // Gives the last folder with its slash; a path that is only one folder comes back unchanged.
    EXPECT_EQ(vqprint::SubFolderText("/x/export/games/"), "games/");
    EXPECT_EQ(vqprint::SubFolderText("games/"), "games/");
}

}  // namespace
