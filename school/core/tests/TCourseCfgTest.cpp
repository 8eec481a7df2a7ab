// The course configuration: reading the INI file's edge cases, the bytes
// Save writes, round trips, outside INI readers and writers, start-up.
#include "school/core/TCourseCfg.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/TIniFile.h"
#include "chess/NotationSettings.h"
#include "chess/TextStyles.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

using namespace vqschool;
using vqbase::TIniFile;

namespace {

// Each test gets its own temporary folder, but ProgramFolder, IniFileName, the board size limits,
// the notation settings and the text styles are globals shared by the whole test program. The
// fixture sets them before each test and resets the notation and styles again afterwards, so a
// test that loads a [Fonts] or [NotationAndLanguage] section does not affect the next one.
struct CfgFixture : ::testing::Test {
    vqtesting::TempFolder folder{"vq-cfg"};
    void SetUp() override {
        // The trailing slash matters: the expected paths are formed by plain concatenation, as in
        // ProgramFolder + "USERS.DAT".
        ProgramFolder = folder.Path() + "/";
        IniFileName = folder / "school.INI";
        // A desktop 1024 wide allows board sizes up to 8, the upper limit that the "clamps" case
        // relies on.
        SetBoardSizes(1024);
        vqchess::ResetNotationSettings();
        vqchess::ResetTextStyles();
    }
    void TearDown() override {
        vqchess::ResetNotationSettings();
        vqchess::ResetTextStyles();
    }
    // A configuration loaded from the text.
    std::unique_ptr<TCourseCfg> LoadText(std::string_view text) {
        // The name only satisfies the constructor; the content comes from LoadFromText. The reader
        // is gone once this returns, so the checks see just what Load put into the configuration
        // and the global notation and style settings.
        TIniFile ini(folder / "none.ini");
        ini.LoadFromText(text);
        auto cfg = std::make_unique<TCourseCfg>();
        cfg->Load(ini);
        return cfg;
    }
};

}  // namespace

TEST_F(CfgFixture, EdgeCasesOfReading) {
    // A table of INI texts, each with its own check. A new reading rule needs one more row; the
    // loop below gives each row a freshly loaded configuration.
    struct Case {
        const char* what;
        const char* text;
        std::function<void(const TCourseCfg&)> check;
    } cases[] = {
        {"defaults", "",
         [](const TCourseCfg& c) {
             EXPECT_EQ(c.Variant, (std::array<int, 4>{135, 100, 445, 570}));
             // Six numbers are held here and the window state apart from them, although the INI
             // line carries all seven: 135,100,445,570,177,1 and then 0.
             EXPECT_EQ(c.TypicalPositions, (std::array<int, 6>{135, 100, 445, 570, 177, 1}));
             EXPECT_EQ(c.TypicalPositionsState, 0);
             EXPECT_EQ(c.PracticeWindow, (std::array<int, 5>{135, 100, 445, 570, 177}));
             EXPECT_EQ(c.UsersWindow, (std::array<int, 4>{0, 0, 356, 342}));
             EXPECT_TRUE(c.WindowConfigs.empty());
             EXPECT_EQ(c.CurrentConfig, TCourseUserCfg{});
             EXPECT_EQ(c.TEngThinkInt, 4500);
             EXPECT_EQ(c.EngineLevel(), 2);
             EXPECT_EQ(c.BoardSize, 4);
             EXPECT_EQ(c.MoveTime, 10);
             EXPECT_TRUE(c.ColoredBoard && c.PromptOnErrors && c.GamerActivated && c.MoveEvalSimbol);
             EXPECT_TRUE(c.CurTheme && c.NewGames && !c.ErrorGames && !c.AnimationStopped);
             EXPECT_EQ(c.ELOfrom, 2000);
             EXPECT_EQ(c.seGameCount, 30);
             EXPECT_EQ(c.BookLineWidth, 85);
             // One engine is present although the file names none. Number stays 0 because it
             // counts the engines from the file, not this built-in one.
             EXPECT_EQ(c.Engines.size(), 1u);
             EXPECT_EQ(c.Engines[0].Name, "Crafty");
             EXPECT_EQ(c.Engines[0].Kind, 3);
             EXPECT_EQ(c.Engines[0].Path, ProgramFolder + "WCrafty/WCrafty.exe");
             EXPECT_EQ(c.Number, 0);
             EXPECT_EQ(c.UsersFile, ProgramFolder + "USERS.DAT");
             EXPECT_EQ(c.CourseBases, (std::vector<std::string>{ProgramFolder + "BASESZ/plover.rvx",
                                                                ProgramFolder + "BASESZ/etalon.rvx"}));
             EXPECT_EQ(c.Title, "");
         }},
        {"Variant 10,20", "[Windows]\nVariant=10,20\n",
         [](const TCourseCfg& c) {
             // With two numbers given, the first lands in slot 0 and the second in the last slot;
             // the two between keep their defaults, 100 and 445.
             EXPECT_EQ(c.Variant, (std::array<int, 4>{10, 100, 445, 20}));
         }},
        {"time-control index 13", "[Windows]\nTypicalPositions=1,2,3,4,5,13,2\n",
         [](const TCourseCfg& c) {
             // The 13 is not kept: the sixth slot reads 2 rather than the default 1, and the
             // seventh number still becomes the state. An index of 12 is accepted, as the save and
             // load test further down shows.
             EXPECT_EQ(c.TypicalPositions, (std::array<int, 6>{1, 2, 3, 4, 5, 2}));
             EXPECT_EQ(c.TypicalPositionsState, 2);
         }},
        {"window without Size, modes, lists",
         "[Windows]\nNumWindows=4\n[Window1]\nMode=t\nnTheme=3, x ,5,\nnSubTheme=\n"
         "[Window2]\nMode=T\nCurrentBase=3\n[Window3]\nMode=\nnTheme=\n[Window4]\nMode=P\nCurrentBase=2\n"
         "nTheme=1,2,3,4,5,6,7,8,9,10,11,12\n",
         [](const TCourseCfg& c) {
             // ASSERT rather than EXPECT, because the lines below index up to window 3. It leaves
             // only this lambda, so the remaining cases still run.
             ASSERT_EQ(c.WindowConfigs.size(), 4u);
             const TCourseUserCfg& w1 = *c.WindowConfigs[0];
             EXPECT_EQ(w1.WindowState, 0);
             EXPECT_EQ(w1.Height, 440);
             EXPECT_EQ(w1.ContentsWidth, 165);
             // Mode letters are case sensitive: "T" gives 4 and "P" gives 3, while "t" and an
             // empty value both give 2, the mode written as "S".
             EXPECT_EQ(w1.Mode, 2) << "t reads as Study";
             // The list "3, x ,5," splits into 3, x, 5 and an empty tail. The x is no number and
             // reads as 0, whereas the dropped tail leaves slot 3 at its default of 1.
             EXPECT_EQ(w1.nTheme[0], 3);
             EXPECT_EQ(w1.nTheme[1], 0);
             EXPECT_EQ(w1.nTheme[2], 5);
             EXPECT_EQ(w1.nTheme[3], 1) << "trailing empty piece dropped";
             EXPECT_EQ(w1.nSubTheme[0], 0);
             EXPECT_EQ(c.WindowConfigs[2]->nTheme[0], 1) << "no value keeps the default";
             EXPECT_EQ(c.WindowConfigs[1]->Mode, 4);
             // No [Courses] section is given, so the two default course bases are in force. Course
             // 3 is out of range and falls back to 1, while course 2 in Window4 is accepted.
             EXPECT_EQ(c.WindowConfigs[1]->CurrentBase, 1) << "course 3 of 2";
             EXPECT_EQ(c.WindowConfigs[2]->Mode, 2) << "empty mode";
             EXPECT_EQ(c.WindowConfigs[3]->Mode, 3);
             EXPECT_EQ(c.WindowConfigs[3]->CurrentBase, 2);
             EXPECT_EQ(c.WindowConfigs[3]->nTheme[9], 10);
             // Without a FocusUser key the first window becomes the current one.
             EXPECT_EQ(c.CurrentConfig, w1);
         }},
        {"FocusUser picks the last matching window",
         "[Users]\nFocusUser=Eve\n[Windows]\nNumWindows=3\n[Window1]\nCurrentUser=Ann\n"
         "[Window2]\nCurrentUser=Eve\nSize=1,1,1,1,1,1\n[Window3]\nCurrentUser=Eve\nSize=2,2,2,2,2,2\n",
         [](const TCourseCfg& c) {
             EXPECT_EQ(c.CurrentConfig.CurrentUser, "Eve");
             // Windows 2 and 3 both belong to Eve and differ only in Size; a Top of 2 shows that
             // the later one was taken.
             EXPECT_EQ(c.CurrentConfig.Top, 2);
         }},
        {"engines",
         "[Programs]\nNumber=3\nName1=X\nType1=Gnu\nPath1=/x\nName2=W\nType2=Winboard\nPath2=/w\n"
         "Name3=E\nType3=MCS\nPath3=\n",
         [](const TCourseCfg& c) {
             // Of the three listed engines only W is kept: neither the Gnu entry nor the one with
             // an empty Path gets in. The size is 2 because the built-in engine stays at index 0,
             // and Number is 1 because it leaves that one out.
             ASSERT_EQ(c.Engines.size(), 2u);
             EXPECT_EQ(c.Number, 1);
             EXPECT_EQ(c.Engines[1].Name, "W");
             EXPECT_EQ(c.Engines[1].Kind, 2);
             EXPECT_EQ(c.Engines[1].Path, "/w");
         }},
        {"Glb texts", "[Glb]\nInterfaceType=wooden\nPiecesType=standart\nAnimationStopped=true\n",
         [](const TCourseCfg& c) {
             // These texts are compared with their exact case. "wooden" falls back to 0,
             // "standart" is not "Standart" and so gives 1, and "true" is not "True" and so reads
             // as false.
             EXPECT_EQ(c.InterfaceType, 0);
             EXPECT_EQ(c.PiecesType, 1);
             EXPECT_FALSE(c.AnimationStopped);
         }},
        {"Glb exact", "[Glb]\nInterfaceType=Marble\nPiecesType=Standart\nAnimationStopped=True\n",
         [](const TCourseCfg& c) {
             EXPECT_EQ(c.InterfaceType, 2);
             EXPECT_EQ(c.PiecesType, 0);
             EXPECT_TRUE(c.AnimationStopped);
         }},
        {"courses and users file",
         "[Courses]\nContents1=a\\b.CS\nContents3=c.CS\n[Users]\nUsersFile=/elsewhere/U.DAT\n",
         [](const TCourseCfg& c) {
             // Contents2 is missing, so reading stops there and Contents3 is not reached. The
             // backslash becomes a slash and the program folder is put in front, whereas the
             // absolute UsersFile is left as it stands.
             EXPECT_EQ(c.ContentsFiles, (std::vector<std::string>{ProgramFolder + "a/b.CS"}));
             EXPECT_EQ(c.UsersFile, "/elsewhere/U.DAT");
         }},
        {"clamps",
         "[Options]\nMoveTime=0\nMoveDelay=0\nBoardSize=99\n[Windows]\nNumWindows=2000000000\n"
         "[Programs]\nNumber=2000000000\n",
         [](const TCourseCfg& c) {
             EXPECT_EQ(c.MoveTime, 1);
             EXPECT_EQ(c.MoveDelay, 1);
             EXPECT_EQ(c.BoardSize, 8);
             // The text of this case has eight lines, counting the section headers, so the two
             // billion windows asked for become 8. The bound keeps a damaged count from exhausting
             // memory.
             EXPECT_EQ(c.WindowConfigs.size(), 8u) << "no further than the file has lines";
             // However large the count, no engine is added without its own entry, and the stored
             // Number is corrected to what was really read.
             EXPECT_EQ(c.Number, 0);
         }},
        {"board size below 3", "[Options]\nBoardSize=1\n",
         [](const TCourseCfg& c) { EXPECT_EQ(c.BoardSize, 3); }},
        {"unreadable numbers", "[Options]\nPageIndex=x\n[Test]\nNGames=\n[TEngThinkInt]\nTEngThinkInt=7\n",
         [](const TCourseCfg& c) {
             // Text that is no number and an empty value both leave a usable setting: 0 for
             // PageIndex and 5 for NGames.
             EXPECT_EQ(c.PageIndex, 0);
             EXPECT_EQ(c.NGames, 5);
             // The value 7 is taken as the level itself, while the default of 4500 yields level 2.
             EXPECT_EQ(c.EngineLevel(), 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary configuration lives until the end of this statement, so the reference
        // handed to the check stays valid throughout it.
        c.check(*LoadText(c.text));
    }
    // Lowering the limit has to wait until after the loop, since the "clamps" case needs the limit
    // of 8. At 800 wide a stored size of 8 comes back as 6.
    SetBoardSizes(800);
    EXPECT_EQ(LoadText("[Options]\nBoardSize=8\n")->BoardSize, 6);
}

TEST_F(CfgFixture, UsersFileFoundIgnoringCase) {
    // An empty file is enough, since only its name matters: the path must take the spelling found
    // on disk instead of the default USERS.DAT.
    ASSERT_TRUE(vqtesting::WriteText(folder / "users.dat", ""));
    EXPECT_EQ(LoadText("")->UsersFile, ProgramFolder + "users.dat");
}

TEST_F(CfgFixture, NotationKeys) {
    // The notation settings live in vqchess and not in TCourseCfg, which is why the loaded
    // configurations are discarded here and the globals are examined instead.
    const std::uint8_t style = vqchess::GetNotationStyle();
    const std::uint8_t language = vqchess::GetPieceLanguage();
    // Numbers out of range must leave the current style and language alone, not reset or clamp
    // them.
    LoadText("[NotationAndLanguage]\nCurrentNotation=-1000\nCurrentLanguage=-1000\n");
    EXPECT_EQ(vqchess::GetNotationStyle(), style);
    EXPECT_EQ(vqchess::GetPieceLanguage(), language);
    // SpecialChars is split at the slashes: the first part becomes the check sign and the third
    // the capture sign.
    LoadText("[NotationAndLanguage]\nCurrentNotation=2\nCurrentLanguage=3\nSpecialChars=++/#/:\n");
    EXPECT_EQ(vqchess::GetNotationStyle(), 2);
    EXPECT_EQ(vqchess::GetPieceLanguage(), 3);
    EXPECT_EQ(vqchess::CheckSign(), "++");
    EXPECT_EQ(vqchess::CaptureSign(), ":");
}

// ChessStyle<n>: letters in any order are read, written as B, I, U, S; a
// size that is no number takes DefaultSize, missing parts read as empty.
TEST_F(CfgFixture, TextStyleValues) {
    // Taken before loading, because the text below has no ChessStyle2 key and the style must come
    // through unchanged.
    const std::string style2 = FormatStyleValue(2);
    auto cfg = LoadText(
        "[Fonts]\nDefaultSize=13\nChessStyle3=Arial/12/IB/255\nChessStyle4=Times/x/qSu/y\n"
        "ChessStyle5=Mono\nChessStyle6=Sans/9/B/-2147483634\n");
    EXPECT_TRUE(cfg->StylesLoaded);
    // Each row gives the style number, the four values expected after reading, and the text that
    // FormatStyleValue must produce from them. Style 4 shows every fallback at once: size x
    // becomes 13, only the S of "qSu" counts, and colour y becomes 0.
    const struct {
        int n;
        const char* font;
        int size, flags;
        std::uint32_t color;
        const char* written;
    } cases[] = {
        {3, "Arial", 12, vqchess::fsBold | vqchess::fsItalic, 255, "Arial/12/BI/255"},
        {4, "Times", 13, vqchess::fsStrikeOut, 0, "Times/13/S/0"},  // lower-case letters are other characters
        {5, "", 13, 0, 0, "/13//0"},                                // no "/": the whole text is the colour
        {6, "Sans", 9, vqchess::fsBold, 0x8000000Eu, "Sans/9/B/-2147483634"},
    };
    for (const auto& c : cases) {
        const vqchess::THtextStyle& s = vqchess::TextStyle(c.n);
        EXPECT_EQ(s.FontName, c.font) << c.n;
        EXPECT_EQ(s.Size, c.size) << c.n;
        EXPECT_EQ(s.Flags, c.flags) << c.n;
        // Colours are held unsigned but written signed: 0x8000000E is 2147483662, and subtracting
        // 4294967296 gives the -2147483634 in the file.
        EXPECT_EQ(s.Color, c.color) << c.n;
        EXPECT_EQ(FormatStyleValue(c.n), c.written) << c.n;
    }
    EXPECT_EQ(FormatStyleValue(2), style2) << "a style without its key is unchanged";
    // Styles run up to 11, the last one Save writes, so 0 and 12 lie just outside at either end
    // and give an empty text instead of an error.
    EXPECT_EQ(FormatStyleValue(0), "");
    EXPECT_EQ(FormatStyleValue(12), "");

    TIniFile ini(folder / "none.ini");
    cfg->Save(ini);
    const std::string text = ini.Text();
    EXPECT_NE(text.find("\r\nChessStyle3=Arial/12/BI/255\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nChessStyle11="), std::string::npos) << text;
    // StylesLoaded tells whether the file held any styles, so an empty file leaves it false.
    EXPECT_FALSE(LoadText("")->StylesLoaded);
}

TEST_F(CfgFixture, FirstSaveOrderAndFormat) {
    auto cfg = LoadText("");
    // One window is added by hand so that a [Window1] section appears; loading an empty text
    // creates none.
    cfg->WindowConfigs.push_back(std::make_unique<TCourseUserCfg>());
    cfg->CurrentConfig.CurrentUser = "Ann";
    TIniFile ini(folder / "none.ini");
    cfg->Save(ini);
    const std::string text = ini.Text();
    std::vector<std::string> headers;
    // Collects the section names in file order. The match is three characters long, CR, LF and the
    // bracket, so the name starts at p + 3 and the search resumes there. [Users] has no line break
    // before it and is therefore missing from the list; the next check covers it.
    for (std::size_t p = 0; (p = text.find("\r\n[", p)) != std::string::npos; p += 3)
        headers.push_back(text.substr(p + 3, text.find(']', p) - p - 3));
    // Nine characters: seven for the header and two for the line break.
    EXPECT_EQ(text.substr(0, 9), "[Users]\r\n");
    EXPECT_EQ(headers, (std::vector<std::string>{"Windows", "TypicalPositions", "Options", "Statistics",
                                                 "seGameCount", "Test", "Fonts", "NotationAndLanguage",
                                                 "Programs", "Glb", "TEngThinkInt", "Window1"}));
    // The line breaks around each text make it match a whole line, so a longer value or a key with
    // a prefix would not pass. The booleans have two forms: most are 1 or 0, but AnimationStopped
    // is written as a word. The last entry pins the blank line between sections.
    for (const char* line :
         {"\r\nFocusUser=Ann\r\n", "\r\nVariant=135,100,445,570\r\n",
          "\r\nTypicalPositions=135,100,445,570,177,1,0\r\n", "\r\nColoredBoard=1\r\n",
          "\r\nInvertBoard=0\r\n", "\r\nAnimationStopped=False\r\n", "\r\nInterfaceType=Simple\r\n",
          "\r\nPiecesType=Standart\r\n", "\r\nNumWindows=1\r\n", "\r\nSize=0,0,440,635,165,0\r\n",
          "\r\nnTheme=1,1\r\n", "\r\nnSubTheme=0,0\r\n", "\r\nMode=S\r\n", "\r\nNumber=0\r\n",
          "\r\nTEngThinkInt=4500\r\n", "\r\n\r\n[Windows]\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Values that merely repeat built-in defaults, such as the Crafty engine, the users file and
    // the courses, must not enter the file. The "\n\n" catches line feeds written without a
    // carriage return.
    for (const char* absent : {"DEBUG", "UsersFile", "Courses", "Name", "Crafty", "\n\n"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST_F(CfgFixture, SaveKeepsWhatItDoesNotWriteAndSettles) {
    // Mixes what Save must leave alone (comments, unknown keys, a foreign section with a line that
    // is no key) with what it owns and replaces: the engine list and the window sections. The
    // lower-case [window2] and the [Window7] beyond NumWindows test the latter.
    const std::string original =
        "; the trainer's settings\r\n[Options]\r\nDEBUG=1\r\n; a note\r\nMoveTime=5\r\n\r\n[Users]\r\n"
        "UsersFile=PUPILS.DAT\r\n\r\n[Courses]\r\nContents1=c1.CS\r\n\r\n[Mine]\r\nanything "
        "goes\r\nk=v\r\n\r\n"
        "[Programs]\r\nNumber=1\r\nName1=W\r\nType1=Winboard\r\nPath1=/w\r\nOld=1\r\n\r\n"
        "[Windows]\r\nNumWindows=2\r\n\r\n[Window1]\r\nCurrentUser=A\r\n\r\n[window2]\r\nCurrentUser=B\r\n"
        "\r\n[Window7]\r\nstale=1\r\n";
    ASSERT_TRUE(vqtesting::WriteText(IniFileName, original));
    TCourseCfg cfg;
    cfg.Load();
    cfg.Save();
    const std::string first = vqtesting::ReadText(IniFileName);
    // FocusUser is added at the end of the existing [Users] section. It is A because the file
    // names no focus and the first window is then current.
    for (const char* kept : {"; the trainer's settings\r\n[Options]\r\nDEBUG=1\r\n; a note\r\nMoveTime=5\r\n",
                             "[Users]\r\nUsersFile=PUPILS.DAT\r\nFocusUser=A\r\n",
                             "[Courses]\r\nContents1=c1.CS\r\n\r\n[Mine]\r\nanything goes\r\nk=v\r\n"})
        EXPECT_NE(first.find(kept), std::string::npos) << kept;
    EXPECT_EQ(first.find("Old=1"), std::string::npos) << "[Programs] is rewritten";
    EXPECT_EQ(first.find("stale"), std::string::npos) << "old window sections go";
    EXPECT_NE(first.find("Name1=W\r\nType1=Winboard\r\nPath1=/w\r\n"), std::string::npos);
    // The section returns under its regular capitalised name with Size as its first key, so it was
    // written anew and not edited in place.
    EXPECT_NE(first.find("[Window2]\r\nSize="), std::string::npos);
    // The first save may still rearrange a file edited by hand, so it is not compared. From the
    // second save on the text must stay the same, byte for byte.
    cfg.Save();
    const std::string second = vqtesting::ReadText(IniFileName);
    cfg.Save();
    EXPECT_EQ(vqtesting::ReadText(IniFileName), second);
    TCourseCfg again;
    again.Load();
    again.Save();
    EXPECT_EQ(vqtesting::ReadText(IniFileName), second) << "a new load of it writes it again";
    EXPECT_EQ(again.DefaultSize, 10);
}

// Settings loaded, written, loaded again and written again give the same
// text: a font name cut to 40 characters loses the blanks the cut leaves at
// its end, as reading the INI file would drop them.
TEST_F(CfgFixture, WrittenSettingsReadBackTheSame) {
    // With 39 letters the blank is character 40, so the cut at 40 falls right behind it and leaves
    // a trailing blank to be removed.
    const std::string cut(39, 'F');  // the 40th character of the name is the blank
    const struct {
        const char* what;
        std::string text;
        std::string written;
    } cases[] = {
        {"chess font", "[Fonts]\nDefaultChessFont=" + cut + " tail\n",
         "\r\nDefaultChessFont=" + cut + "\r\n"},
        {"diagram font", "[Fonts]\nDefaultDiagramFont=" + cut + "\t tail\n",
         "\r\nDefaultDiagramFont=" + cut + "\r\n"},
        {"blanks inside kept", "[Fonts]\nDefaultChessFont=VQ  Chess\n", "\r\nDefaultChessFont=VQ  Chess\r\n"},
        {"king's letter cut at a blank", "[NotationAndLanguage]\nUserDefineNotation=B/N/R/Q/P/K w - 0 1\n",
         "\r\nUserDefineNotation=B/N/R/Q/P/K\r\n"},
        {"blank letters inside kept", "[NotationAndLanguage]\nUserDefineNotation=B /N/R/Q/P/K\n",
         "\r\nUserDefineNotation=B /N/R/Q/P/K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cfg = LoadText(c.text);
        // Both are used in memory only, so sharing a name does no harm.
        TIniFile first(folder / "none.ini"), second(folder / "none.ini");
        cfg->Save(first);
        TCourseCfg again;
        again.Load(first);
        again.Save(second);
        // If Save wrote a trailing blank, the reader would drop it and the second text would
        // differ from the first.
        EXPECT_EQ(first.Text(), second.Text());
        EXPECT_NE(first.Text().find(c.written), std::string::npos) << first.Text();
    }
    EXPECT_EQ(LoadText("[Fonts]\nDefaultChessFont=" + cut + " tail\n")->DefaultChessFont, cut);
    EXPECT_EQ(LoadText("[Fonts]\nDefaultDiagramFont=" + cut + "\t tail\n")->DefaultDiagramFont, cut);
    auto cfg = LoadText("");
    // A name set by the program has not passed through the reader, so Save has to strip the
    // trailing blank and tab itself.
    cfg->DefaultChessFont = "Arial \t";
    TIniFile ini(folder / "none.ini");
    cfg->Save(ini);
    EXPECT_NE(ini.Text().find("\r\nDefaultChessFont=Arial\r\n"), std::string::npos) << ini.Text();
}

namespace {

// Every field set away from its default.
void FillAll(TCourseCfg& c) {
    // The values must lie inside the limits Load applies, or the round trip would fail for the
    // wrong reason: BoardSize 7 is below 8, and 12 is an accepted time-control index. A field
    // added to the configuration needs a value here and a comparison in the "same" lambda below.
    c.PageIndex = 3;
    c.ColoredBoard = false;
    c.InvertBoard = true;
    c.InvertBlack = true;
    c.PromptOnErrors = false;
    c.FullContents = true;
    c.AnimationStopped = true;
    c.InterfaceType = 1;
    c.PiecesType = 1;
    c.TEngThinkInt = 11;
    c.MoveTime = 33;
    c.MoveDelay = 44;
    c.BoardSize = 7;
    c.Variant = {1, 2, 3, 4};
    c.TypicalPositions = {5, 6, 7, 8, 9, 12};
    c.TypicalPositionsState = 2;
    c.GamerActivated = false;
    c.PracticeWindow = {10, 11, 12, 13, 14};
    c.TestWindow = {15, 16, 17, 18};
    c.ELOWindow = {19, 20, 21, 22};
    c.UsersWindow = {23, 24, 25, 26};
    c.seGameCount = 77;
    c.ELOfrom = 1111;
    c.ELOto = 2222;
    c.NGames = 9;
    c.CurTheme = false;
    c.NewGames = false;
    c.ErrorGames = true;
    c.Current = 2;
    c.BookLineWidth = 50;
    c.MoveEvalSimbol = false;
    c.DefaultChessFont = "Chess Font";
    c.DefaultDiagramFont = "Diagram Font";
    c.DefaultSize = 13;
    // These follow the built-in engine, which is there only after Load, so callers load first.
    // Number is then 2 while Engines holds 3.
    c.Engines.push_back({1, 2, "/opt/w", "Winboard one"});
    c.Engines.push_back({1, 0, "/opt/t", "Tiger"});
    c.Number = 2;
    for (int n = 0; n < 2; ++n) {
        auto w = std::make_unique<TCourseUserCfg>();
        w->Top = 100 + n;
        w->Left = 200;
        w->Height = 300;
        w->Width = 400;
        w->ContentsWidth = 250;
        w->WindowState = 2;
        // A name with bytes above 0x7F, which the Python test reads as cp1251; the plain "Bob" in
        // the second window keeps the two users distinct, so FocusUser finds just one.
        w->CurrentUser = n == 0 ? "\xc8\xe2\xe0\xed \xcf\xe5\xf2\xf0\xee\xe2" : "Bob";
        w->CurrentBase = 2;
        // Gives modes 3 and 4, so both letters "P" and "T" are exercised.
        w->Mode = static_cast<std::uint8_t>(3 + n);
        w->nTheme[0] = 4;
        w->nTheme[1] = 5;
        w->nSubTheme[0] = 6;
        w->nSubTheme[1] = 7;
        c.WindowConfigs.push_back(std::move(w));
    }
    // The current settings must equal those of the window they belong to, because Load derives
    // them from that window again.
    c.CurrentConfig.Assign(*c.WindowConfigs[0]);
}

}  // namespace

TEST_F(CfgFixture, LoadAfterSaveRestoresEveryField) {
    TCourseCfg cfg;
    cfg.Load();
    FillAll(cfg);
    // A line break inside a value would end the line and let the rest be read as another key. Save
    // replaces CR and LF with a blank each, hence the two blanks expected below.
    cfg.CurrentConfig.CurrentUser = "Line\r\nBreak";
    cfg.WindowConfigs[0]->CurrentUser = cfg.CurrentConfig.CurrentUser;
    // Save takes the notation from the globals, so these must be set before it and after the Load
    // above, which may change them.
    vqchess::SetNotationStyle(2);
    vqchess::SetPieceLanguage(4);
    vqchess::ApplyPieceLanguage();
    vqchess::SetNotationSignsText("++/#/x");
    vqchess::SetUserPieceLettersText("a/b/c/d/e/f");
    cfg.Save();
    const std::string text = vqtesting::ReadText(IniFileName);
    EXPECT_NE(text.find("CurrentUser=Line  Break\r\n"), std::string::npos) << "no key added by a line break";
    // Only CurrentConfig gets the new name, yet the comparison below covers the window entries
    // too. It therefore depends on Save carrying the current settings over into their entry in
    // WindowConfigs.
    cfg.CurrentConfig.CurrentUser = "\xc8\xe2\xe0\xed";
    cfg.Save();

    // Without this reset the notation checks at the end would pass on the values left in memory,
    // even if nothing had been written.
    vqchess::ResetNotationSettings();
    TCourseCfg back;
    back.Load();
    const auto same = [](const TCourseCfg& a, const TCourseCfg& b) {
        EXPECT_EQ(a.PageIndex, b.PageIndex);
        EXPECT_EQ(a.ColoredBoard, b.ColoredBoard);
        EXPECT_EQ(a.InvertBoard, b.InvertBoard);
        EXPECT_EQ(a.InvertBlack, b.InvertBlack);
        EXPECT_EQ(a.PromptOnErrors, b.PromptOnErrors);
        EXPECT_EQ(a.FullContents, b.FullContents);
        EXPECT_EQ(a.AnimationStopped, b.AnimationStopped);
        EXPECT_EQ(a.InterfaceType, b.InterfaceType);
        EXPECT_EQ(a.PiecesType, b.PiecesType);
        EXPECT_EQ(a.TEngThinkInt, b.TEngThinkInt);
        EXPECT_EQ(a.MoveTime, b.MoveTime);
        EXPECT_EQ(a.MoveDelay, b.MoveDelay);
        EXPECT_EQ(a.BoardSize, b.BoardSize);
        EXPECT_EQ(a.Variant, b.Variant);
        EXPECT_EQ(a.TypicalPositions, b.TypicalPositions);
        EXPECT_EQ(a.TypicalPositionsState, b.TypicalPositionsState);
        EXPECT_EQ(a.GamerActivated, b.GamerActivated);
        EXPECT_EQ(a.PracticeWindow, b.PracticeWindow);
        EXPECT_EQ(a.TestWindow, b.TestWindow);
        EXPECT_EQ(a.ELOWindow, b.ELOWindow);
        EXPECT_EQ(a.UsersWindow, b.UsersWindow);
        EXPECT_EQ(a.seGameCount, b.seGameCount);
        EXPECT_EQ(a.ELOfrom, b.ELOfrom);
        EXPECT_EQ(a.ELOto, b.ELOto);
        EXPECT_EQ(a.NGames, b.NGames);
        EXPECT_EQ(a.CurTheme, b.CurTheme);
        EXPECT_EQ(a.NewGames, b.NewGames);
        EXPECT_EQ(a.ErrorGames, b.ErrorGames);
        EXPECT_EQ(a.Current, b.Current);
        EXPECT_EQ(a.BookLineWidth, b.BookLineWidth);
        EXPECT_EQ(a.MoveEvalSimbol, b.MoveEvalSimbol);
        EXPECT_EQ(a.DefaultChessFont, b.DefaultChessFont);
        EXPECT_EQ(a.DefaultDiagramFont, b.DefaultDiagramFont);
        EXPECT_EQ(a.DefaultSize, b.DefaultSize);
        EXPECT_EQ(a.Number, b.Number);
        EXPECT_EQ(a.Engines, b.Engines);
        // The loop indexes both lists, so a difference in length has to stop the lambda here.
        ASSERT_EQ(a.WindowConfigs.size(), b.WindowConfigs.size());
        for (std::size_t i = 0; i < a.WindowConfigs.size(); ++i)
            EXPECT_EQ(*a.WindowConfigs[i], *b.WindowConfigs[i]) << "window " << i + 1;
        EXPECT_EQ(a.CurrentConfig, b.CurrentConfig);
    };
    same(cfg, back);
    EXPECT_EQ(vqchess::GetNotationStyle(), 2);
    EXPECT_EQ(vqchess::GetPieceLanguage(), 4);
    EXPECT_EQ(vqchess::CaptureSign(), "x");
    EXPECT_EQ(vqchess::GetUserPieceLettersText(), "a/b/c/d/e/f");
}

TEST_F(CfgFixture, RemoveWindowConfig) {
    TCourseCfg cfg;
    cfg.WindowConfigs.push_back(std::make_unique<TCourseUserCfg>());
    // The last remaining window is refused, so a configuration that has a window is never emptied
    // this way.
    EXPECT_FALSE(cfg.RemoveWindowConfig(cfg.WindowConfigs[0].get())) << "the only one";
    cfg.WindowConfigs.push_back(std::make_unique<TCourseUserCfg>());
    TCourseUserCfg stranger;
    // The stranger holds the same default values as the entries, so refusing it shows that windows
    // are matched by address and not by content.
    EXPECT_FALSE(cfg.RemoveWindowConfig(&stranger));
    EXPECT_TRUE(cfg.RemoveWindowConfig(cfg.WindowConfigs[1].get()));
    EXPECT_EQ(cfg.WindowConfigs.size(), 1u);
}

TEST_F(CfgFixture, PythonConfigParserReadsOurFile) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    TCourseCfg cfg;
    cfg.Load();
    FillAll(cfg);
    cfg.Save();
    TIniFile ours(IniFileName);
    // Every section, key and value as Python's strict parser sees them.
    const std::string script = R"(
import configparser, sys
p = configparser.RawConfigParser(strict=True, interpolation=None)
p.optionxform = str
with open(sys.argv[1], encoding='cp1251', newline='') as f:
    p.read_file(f)
for s in p.sections():
    for k, v in p.items(s):
        sys.stdout.buffer.write(('%s|%s|%s\n' % (s, k, v)).encode('cp1251'))
)";
    int code = -1;
    const std::string out = vqtesting::Capture({"/usr/bin/python3", "-c", script, IniFileName}, &code);
    ASSERT_EQ(code, 0);
    std::string expected;
    // Built in the order of the file and in the script's output format, so the comparison covers
    // order as well as content.
    for (const std::string& section : ours.ReadSections())
        for (const auto& [key, value] : ours.ReadSectionValues(section))
            expected += section + "|" + key + "|" + value + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_NE(out.find("Window1|CurrentUser|\xc8\xe2\xe0\xed \xcf\xe5\xf2\xf0\xee\xe2\n"), std::string::npos);
}

TEST_F(CfgFixture, CrudiniEditsAreRead) {
    if (!vqtesting::RequireTool("/usr/bin/crudini")) return;
    TCourseCfg cfg;
    cfg.Load();
    FillAll(cfg);
    // Both copies of the name are replaced; a remaining non-ASCII one would make the file
    // unreadable for crudini.
    cfg.WindowConfigs[0]->CurrentUser = "Ann";
    cfg.CurrentConfig.CurrentUser = "Ann";
    vqchess::SetUserPieceLettersText("p/n/b/r/q/k");  // crudini reads UTF-8 only: an ASCII file
    cfg.Save();
    // Deleted and set again, the key comes back in crudini's own form.
    ASSERT_EQ(
        vqtesting::RunTool({"/usr/bin/crudini", "--del", IniFileName, "Options", "MoveDelay"}, "/dev/null"),
        0);
    ASSERT_EQ(vqtesting::RunTool({"/usr/bin/crudini", "--set", IniFileName, "Options", "MoveDelay", "7"},
                                 "/dev/null"),
              0);
    // The count has to be raised along with adding the section, because Load reads only as many
    // windows as NumWindows says.
    ASSERT_EQ(vqtesting::RunTool({"/usr/bin/crudini", "--set", IniFileName, "Windows", "NumWindows", "3"},
                                 "/dev/null"),
              0);
    ASSERT_EQ(vqtesting::RunTool({"/usr/bin/crudini", "--set", IniFileName, "Window3", "CurrentUser", "Zed"},
                                 "/dev/null"),
              0);
    const std::string text = vqtesting::ReadText(IniFileName);
    // Confirms that the file really contains blanks around the equals sign; otherwise the Load
    // below would not test that form.
    EXPECT_NE(text.find("MoveDelay = 7"), std::string::npos) << text;
    TCourseCfg back;
    back.Load();
    EXPECT_EQ(back.MoveDelay, 7);
    ASSERT_EQ(back.WindowConfigs.size(), 3u);
    EXPECT_EQ(back.WindowConfigs[2]->CurrentUser, "Zed");
    EXPECT_EQ(back.WindowConfigs[1]->CurrentUser, "Bob");
    EXPECT_EQ(back.Variant, cfg.Variant);
}

TEST_F(CfgFixture, StartUp) {
    const std::string program = folder / "school";
    // A clock that stands still: the calibration measures no time at all and must not divide by
    // zero. The speed then comes out at its highest, 2,000,000.
    long long now = 5'000;
    const auto frozen = [&] { return now; };
    CourseStartup({program, {}, 1024, frozen});
    EXPECT_EQ(ProgramFolder, folder.Path() + "/");
    EXPECT_EQ(IniFileName, program + ".INI");
    EXPECT_EQ(HelpFileName, program + ".HLP");
    EXPECT_EQ(BoardSizeMax, 8);
    // Sizes count from 3, so the six entries stand for sizes 3 to 8. The 640 row has two, which
    // gives a maximum of 4.
    EXPECT_EQ(BoardSizeList, "32\r40\r48\r56\r68\r80");
    EXPECT_EQ(AnimationSpeed, 2'000'000);
    ASSERT_NE(CourseCfg, nullptr);
    EXPECT_EQ(CourseCfg->UsersFile, ProgramFolder + "USERS.DAT");
    CourseShutdown();
    EXPECT_EQ(CourseCfg, nullptr);

    ASSERT_TRUE(vqtesting::WriteText(folder / "school.ini", "[Options]\r\nMoveDelay=3\r\n"));
    int calls = 0;
    // Each call is 20 ms after the one before, so the speed is 2,000,000 / 20 = 100,000, and a
    // field of 40 pixels gets 100,000 / 40 = 2,500 loops per pixel.
    const auto ticking = [&] { return (calls++) * 20LL; };
    CourseStartup({program, {}, 800, ticking});
    EXPECT_EQ(IniFileName, folder / "school.ini") << "found ignoring case";
    EXPECT_EQ(CourseCfg->MoveDelay, 3);
    EXPECT_EQ(AnimationSpeed, 100'000);
    EXPECT_EQ(AnimationLoopsPerPixel(40), 2'500);
    EXPECT_EQ(BoardSizeMax, 6);
    // Starts again without a shutdown in between. Only the first argument counts; it names the INI
    // file, and its backslash is converted.
    CourseStartup({program, {"sub\\other.ini", "ignored"}, 640, frozen});
    EXPECT_EQ(IniFileName, ProgramFolder + "sub/other.ini");
    EXPECT_EQ(BoardSizeMax, 4);
    EXPECT_EQ(BoardSizeList, "32\r40");
    CourseStartup({program, {"/abs/x.ini"}, 320, frozen});
    EXPECT_EQ(IniFileName, ProgramFolder + "/abs/x.ini") << "always below the program folder";
    EXPECT_EQ(BoardSizeMax, 4) << "a narrow desktop takes the 640 row";
    CourseShutdown();

    // The hours of the difference do not count.
    std::vector<long long> times = {3'599'990, 3'600'000 + 10};
    std::size_t t = 0;
    CalibrateAnimationSpeed([&] { return times[t++]; });
    EXPECT_EQ(AnimationSpeed, 100'000);
    // Of 5,000,000 ms, 1,400,000 remain once the full hour is dropped, and 2,000,000 divided by
    // that truncates to 1.
    times = {0, 5'000'000};
    t = 0;
    CalibrateAnimationSpeed([&] { return times[t++]; });
    EXPECT_EQ(AnimationSpeed, 1) << "at least 1";
    // 1 / 80 is 0 in whole numbers; the result is held at 1 so that the animation still has a
    // delay loop.
    EXPECT_EQ(AnimationLoopsPerPixel(80), 1);
}

// The Print page's settings: absent until the teacher sets them (a first
// save writes no [Print]); once set, written and read back whole; values
// outside the page's ranges are brought into them.
TEST_F(CfgFixture, PrintPageKeptOverARestart) {
    auto fresh = LoadText("");
    EXPECT_FALSE(fresh->PrintPage.Stored);
    TIniFile none(folder / "none.ini");
    fresh->Save(none);
    EXPECT_EQ(none.Text().find("[Print]"), std::string::npos);

    TCourseCfg cfg;
    // The values are given by position: Stored, the printer name, the left, top, right and bottom
    // margins, columns, gap and lines. All four margins differ, so two swapped keys would be
    // noticed.
    cfg.PrintPage = {true, "PDF file", 15, 18, 12, 20, 2, 7, true};
    cfg.Save();
    TCourseCfg again;
    again.Load();
    const TPrintPageSettings& p = again.PrintPage;
    EXPECT_TRUE(p.Stored);
    EXPECT_EQ(p.PrinterName, "PDF file");
    EXPECT_EQ(
        (std::vector<int>{p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom, p.Columns, p.ColumnGap}),
        (std::vector<int>{15, 18, 12, 20, 2, 7}));
    EXPECT_TRUE(p.ColumnLines);

    // Columns are held to 1 through 6 and a negative margin becomes 0, but a margin that is no
    // number takes the default of 20. The last row shows that the bare section header is enough to
    // count as stored, with 2 columns by default.
    const struct {
        const char* Text;
        int Columns;
        int Left;
    } cases[] = {{"[Print]\r\nColumns=9\r\nMarginLeft=-4\r\n", 6, 0},
                 {"[Print]\r\nColumns=0\r\nMarginLeft=x\r\n", 1, 20},
                 {"[Print]\r\n", 2, 20}};
    for (const auto& c : cases) {
        auto read = LoadText(c.Text);
        EXPECT_TRUE(read->PrintPage.Stored) << c.Text;
        EXPECT_EQ(read->PrintPage.Columns, c.Columns) << c.Text;
        EXPECT_EQ(read->PrintPage.MarginLeft, c.Left) << c.Text;
    }
}
