// The course configuration: every setting of the trainer, read from and
// written to the program's INI file, and the start-up work done before any
// window exists (program folder, INI file name, the board sizes the desktop
// allows, the animation speed calibration).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vqbase {
class TIniFile;
}

namespace vqschool {

inline constexpr int kCourseCount = 10;

// The pupil's name while none is chosen, in the settings and in the users
// file.
inline constexpr char kNoUserName[] = "USER_XXX";

// One window configuration: the pupil and where the pupil stands.
struct TCourseUserCfg {
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Height = 440;
    std::int32_t Width = 635;
    std::int32_t ContentsWidth = 165;
    std::uint8_t WindowState = 0;
    std::string CurrentUser = kNoUserName;
    std::int32_t CurrentBase = 1;
    std::uint8_t Mode = 2;  // mode kind code: 2 Study, 3 Practice, 4 typical positions, 5 Test
    std::array<std::int32_t, kCourseCount> nTheme{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<std::int32_t, kCourseCount> nSubTheme{};

    void Assign(const TCourseUserCfg& source) { *this = source; }
    bool operator==(const TCourseUserCfg&) const = default;
};

// One configured engine.
struct TEngineConfig {
    std::uint8_t Valid = 0;
    std::uint8_t Kind = 0;  // 0 "Tiger", 1 "MCS", 2 "Winboard", 3 "Crafty"
    std::string Path;
    std::string Name;
    std::uint8_t SearchMode = 0;  // 0 time, 1 depth
    std::int32_t Minutes = 0;
    std::int32_t Depth = 0;

    bool operator==(const TEngineConfig&) const = default;
};

// The engine kind of a type name (exact); -1 for an unknown name.
int EngineKindOfName(std::string_view name);
// The type name of an engine kind; empty outside 0..3.
std::string_view EngineKindName(int kind);

// The programs list that the configuration holds: empty, three settings.
struct TChessProgramsList {
    std::vector<TEngineConfig> Items;
    int Setting1 = 14;
    int Setting2 = 4;
    int Setting3 = 17;
};

// The Print page of the options: the printer and the layout of the printed
// page, kept in the section [Print] once the teacher has set them (margins
// and the gap in millimetres).
struct TPrintPageSettings {
    bool Stored = false;  // the file held them, or the teacher set them
    std::string PrinterName;
    std::int32_t MarginLeft = 20;
    std::int32_t MarginTop = 25;
    std::int32_t MarginRight = 20;
    std::int32_t MarginBottom = 25;
    std::int32_t Columns = 2;
    std::int32_t ColumnGap = 12;
    bool ColumnLines = false;
};

class TCourseCfg {
public:
    TCourseCfg();
    TCourseCfg(const TCourseCfg&) = delete;
    TCourseCfg& operator=(const TCourseCfg&) = delete;

    // Reads IniFileName (a missing file reads as all defaults).
    void Load();
    // Writes IniFileName through a new file and a rename; throws
    // vqbase::EIniFileError when it cannot.
    void Save();
    void Load(const vqbase::TIniFile& ini);
    void Save(vqbase::TIniFile& ini);

    // Removes and frees `config` unless it is the only window configuration
    // or no member.
    bool RemoveWindowConfig(const TCourseUserCfg* config);

    // The engine level that TEngThinkInt stands for: itself in 0..15, else 2.
    int EngineLevel() const;

    std::string Title = "Chess course";
    std::string CourseTitle;
    std::vector<std::string> CourseBases;
    std::vector<std::string> ContentsFiles;
    std::string UsersFile;
    std::string FocusUser;
    TCourseUserCfg CurrentConfig;
    std::vector<std::unique_ptr<TCourseUserCfg>> WindowConfigs;
    std::int32_t PageIndex = 0;
    bool ColoredBoard = false;
    bool InvertBoard = false;
    bool InvertBlack = false;
    bool PromptOnErrors = false;
    bool FullContents = false;
    bool AnimationStopped = false;   // true: board markers animate
    std::int32_t InterfaceType = 0;  // 0 Simple, 1 Wooden, 2 Marble
    std::int32_t PiecesType = 0;     // 0 Standart, 1 Modern
    std::int32_t TEngThinkInt = 0;
    std::uint16_t MoveTime = 10;
    std::uint16_t MoveDelay = 10;
    std::uint8_t BoardSize = 3;
    std::array<std::int32_t, 4> Variant{};
    // Top, left, height, width, contents pane width, time-control index.
    std::array<std::int32_t, 6> TypicalPositions{0, 0, 0, 0, 165, 2};
    std::uint8_t TypicalPositionsState = 0;
    bool GamerActivated = false;
    std::array<std::int32_t, 5> PracticeWindow{};
    std::array<std::int32_t, 4> TestWindow{};
    std::array<std::int32_t, 4> ELOWindow{};
    std::array<std::int32_t, 4> UsersWindow{};
    std::int32_t seGameCount = 0;
    std::int32_t ELOfrom = 0;
    std::int32_t ELOto = 0;
    std::int32_t NGames = 0;
    bool CurTheme = false;
    bool NewGames = false;
    bool ErrorGames = false;
    std::int32_t Current = 0;
    TChessProgramsList Programs;
    std::int32_t Number = 0;
    std::vector<TEngineConfig> Engines;
    std::int32_t BookLineWidth = 85;
    bool MoveEvalSimbol = true;
    TPrintPageSettings PrintPage;
    // [Fonts]: the figurine and diagram font names (40 characters at most,
    // read and written without trailing blanks) and the styles' base size.
    std::string DefaultChessFont = "VQ Chess";
    std::string DefaultDiagramFont = "KVDiagram";
    std::int32_t DefaultSize = 10;
    // Set by Load when a ChessStyle<n> key changed a style: the styles'
    // fonts are then rebuilt with DefaultSize as base size.
    bool StylesLoaded = false;

private:
    // The steps of Load, section by section; a count read from the file
    // runs no further than `lineLimit`, the file's line count.
    void LoadLook(const vqbase::TIniFile& ini);
    void LoadFiles(const vqbase::TIniFile& ini);
    void LoadWindows(const vqbase::TIniFile& ini);
    void LoadOptions(const vqbase::TIniFile& ini);
    void LoadPrintPage(const vqbase::TIniFile& ini);
    void LoadStatistics(const vqbase::TIniFile& ini);
    void LoadTest(const vqbase::TIniFile& ini);
    void LoadFonts(const vqbase::TIniFile& ini);
    void LoadNotation(const vqbase::TIniFile& ini);
    void LoadEngines(const vqbase::TIniFile& ini, int lineLimit);
    void LoadWindowConfigs(const vqbase::TIniFile& ini, int lineLimit);
};

// Text style n (1..11) of the styled-text views as the value of the key
// ChessStyle<n>: "name/size/letters/colour", letters in the order B, I, U, S.
std::string FormatStyleValue(int n);
// Stores the value into text style n; a size that is not a number gives
// baseSize, a colour that is not a number 0, missing parts read as empty.
void ParseStyleValue(int n, std::string_view text, std::int32_t baseSize);

// What start-up needs from the outside.
struct TCourseStartup {
    std::string ProgramFile;             // the program's own file name
    std::vector<std::string> Arguments;  // without the program name
    int DesktopWidth = 0;
    // Milliseconds since midnight; the system clock when empty.
    std::function<long long()> ClockMs;
};

// Globals of the configuration unit.
extern std::string ProgramFolder;  // ends in "/"
extern std::string IniFileName;
extern std::string HelpFileName;
extern std::int32_t AnimationSpeed;
extern std::uint8_t BoardSizeMax;
extern std::string BoardSizeList;  // square sizes separated by CR
extern bool DebugMode;
extern std::unique_ptr<TCourseCfg> CourseCfg;

// Board sizes from the desktop width (below 640 as 640).
void SetBoardSizes(int desktopWidth);
// Runs the calibration loop between two clock readings; AnimationSpeed =
// 2,000,000 div the milliseconds (minutes, seconds and milliseconds of the
// difference; 0 counts as 1), at least 1.
void CalibrateAnimationSpeed(const std::function<long long()>& clockMs);
// The pause loops per pixel of a board with squares of `squarePixels`.
int AnimationLoopsPerPixel(int squarePixels);
// Start-up of the configuration unit, then CourseCfg made and loaded.
void CourseStartup(const TCourseStartup& startup);
// Frees CourseCfg.
void CourseShutdown();

}  // namespace vqschool
