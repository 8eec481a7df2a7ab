// The course configuration: reading and writing the INI file, start-up.
#include "school/core/TCourseCfg.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/TIniFile.h"
#include "base/Text.h"
#include "chess/CommonX.h"
#include "chess/NotationSettings.h"
#include "chess/TextStyles.h"
#include "school/core/CourseFiles.h"
#include "school/core/LangText.h"

namespace vqschool {

// Holds the trainer's settings and moves them between an INI file and memory. CourseStartup is the
// entry: it fixes the board limits, the animation speed and the file names, then makes CourseCfg
// and loads it, so the globals below must be filled before Load reads them. Load works section by
// section, replacing missing or unreadable values by defaults, and Save writes the same sections
// back. Notation, piece language and text styles are not kept here but pushed into the chess model
// on Load and fetched from it on Save. CourseShutdown frees the object without saving.
std::string ProgramFolder;
std::string IniFileName;
std::string HelpFileName;
std::int32_t AnimationSpeed = 1;
// The upper limit for BoardSize when LoadOptions clamps it, so SetBoardSizes has to run before the
// settings are loaded.
std::uint8_t BoardSizeMax = 8;
std::string BoardSizeList;
bool DebugMode = false;
// Null until CourseStartup has run and again after CourseShutdown.
std::unique_ptr<TCourseCfg> CourseCfg;

namespace {

// The position in this table is the kind code stored in TEngineConfig::Kind, and the texts are the
// values of the Type<n> keys. Reordering or respelling an entry changes how existing INI files are
// read.
constexpr std::string_view kEngineKinds[] = {"Tiger", "MCS", "Winboard", "Crafty"};
// Passed as the default when a notation or language number is read: getting it back means the key
// is absent, and the chess model then keeps what it has.
constexpr int kNoNotation = -1000;
constexpr std::size_t kFontNameMax = 40;

// A decimal integer, blanks around it allowed; `def` for anything else.
int ToInt(std::string_view text, int def) {
    text = std::string_view(text.data(), text.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12px" stops before the end and gives `def`, as do an
    // empty text and a number too large for int.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return def;
    return value;
}

// Every value but the last is the text before the first remaining comma
// (that text and the comma are removed); the last is what remains.
template <std::size_t N>
std::array<int, N> ReadValueList(std::string text, const std::array<int, N>& fallbacks) {
    // Takes the text by value because it is eaten up from the front. With too few commas the
    // middle values fall back and the last one still takes the rest: "10,20" read with the
    // fallbacks 135,100,445,570 gives 10,100,445,20.
    std::array<int, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        if (i + 1 == N) {
            values[i] = ToInt(text, fallbacks[i]);
            break;
        }
        // Without a comma an empty piece is converted, which selects the fallback, and the text
        // stays whole for the last value.
        const std::size_t comma = text.find(',');
        values[i] =
            ToInt(comma == std::string::npos ? std::string_view() : std::string_view(text).substr(0, comma),
                  fallbacks[i]);
        if (comma != std::string::npos) text.erase(0, comma + 1);
    }
    return values;
}

// The counterpart of ReadValueList and ReadCourseList: no blanks and no trailing comma. `count`
// may be less than N to write just the first values, but must not exceed it.
template <typename T, std::size_t N>
std::string JoinValues(const std::array<T, N>& values, std::size_t count = N) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

// Per-course numbers: split at every comma, each piece trimmed, not a
// number reads 0, a trailing empty piece dropped, at most ten.
void ReadCourseList(std::string_view text, std::array<std::int32_t, kCourseCount>& values) {
    // Entries the text does not reach keep the value the caller put there, so a short or empty
    // list leaves the rest at their defaults. "3,,x," stores 3, 0, 0 and stops at the empty piece
    // after the last comma.
    std::size_t course = 0;
    while (course < kCourseCount) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (comma == std::string_view::npos && vqchess::TrimBlanks(piece).empty()) break;
        values[course++] = ToInt(vqchess::TrimBlanks(piece), 0);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
}

// A font name cut to kFontNameMax characters, without the blanks the cut
// may leave at its end (the INI file drops a value's trailing blanks).
std::string FontName(std::string_view name) {
    return std::string(vqbase::TrimRight(name.substr(0, kFontNameMax), vqbase::Blanks::SpacesTabs));
}

// Flags are stored as integers; a value other than 0 counts as true, and a missing key gives
// `def`.
bool ReadFlag(const vqbase::TIniFile& ini, std::string_view section, std::string_view key, bool def) {
    return ini.ReadInteger(section, key, def ? 1 : 0) != 0;
}

// The length is tested first, so a text shorter than the prefix fails without being compared. Both
// sides are upper-cased in code page 1251, which covers Cyrillic letters too.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           vqchess::UpperCase1251(text.substr(0, prefix.size())) == vqchess::UpperCase1251(prefix);
}

// The remainder by 86,400,000, the milliseconds of a day, makes the clock fall back to 0 at
// midnight UTC. CalibrateAnimationSpeed allows for that jump.
long long SystemClockMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86'400'000;
}

}  // namespace

// The inverse of EngineKindName, with case significant. The bound 4 here and there is the length
// of kEngineKinds and has to grow with it.
int EngineKindOfName(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (kEngineKinds[i] == name) return i;
    return -1;
}

std::string_view EngineKindName(int kind) {
    return kind >= 0 && kind < 4 ? kEngineKinds[kind] : std::string_view();
}

TCourseCfg::TCourseCfg() = default;

// TEngThinkInt can also hold values that are no level: the default 4500 set by LoadLook lies
// outside 0..15 and therefore yields 2.
int TCourseCfg::EngineLevel() const {
    return TEngThinkInt >= 0 && TEngThinkInt <= 15 ? TEngThinkInt : 2;
}

// The search compares addresses, not contents, so a copy of a configuration is not found. On
// success the object is destroyed and the caller's pointer must not be used again. An empty list
// returns false like an unknown pointer.
bool TCourseCfg::RemoveWindowConfig(const TCourseUserCfg* config) {
    if (WindowConfigs.size() == 1) return false;
    for (auto it = WindowConfigs.begin(); it != WindowConfigs.end(); ++it)
        if (it->get() == config) {
            WindowConfigs.erase(it);
            return true;
        }
    return false;
}

void TCourseCfg::Load() {
    vqbase::TIniFile ini(IniFileName);
    Load(ini);
}

void TCourseCfg::Save() {
    // The existing file is opened first and changed in memory, so keys that Save does not write,
    // such as the [Courses] list and the users file name, survive. UpdateFile then puts the result
    // on disk.
    vqbase::TIniFile ini(IniFileName);
    Save(ini);
    ini.UpdateFile();
}

void TCourseCfg::Load(const vqbase::TIniFile& ini) {
    // A count read from the file runs no further than the file has lines.
    const int lineLimit = ini.LineCount();

    Title.clear();
    // Set before LoadWindowConfigs, which checks CurrentBase against the number of bases, here
    // 1..2. Save also uses this number to decide how many theme values it writes for a window.
    CourseBases = {ProgramFolder + "BASESZ/plover.rvx", ProgramFolder + "BASESZ/etalon.rvx"};
    SetInterfaceTexts(false);

    LoadLook(ini);
    // FocusUser is read here and compared in LoadWindowConfigs, so this step has to stay ahead of
    // that one.
    LoadFiles(ini);
    LoadWindows(ini);
    LoadOptions(ini);
    LoadPrintPage(ini);
    LoadStatistics(ini);
    LoadTest(ini);
    LoadFonts(ini);
    LoadNotation(ini);
    LoadEngines(ini, lineLimit);
    LoadWindowConfigs(ini, lineLimit);
}

// [Glb]: the skin, the pieces and the markers' animation; the engine's
// thinking time.
void TCourseCfg::LoadLook(const vqbase::TIniFile& ini) {
    // An unknown skin name falls back to 0, Simple. The pieces work the other way round: a name
    // other than "Standart" gives 1. The spellings are file values and must match those written by
    // Save.
    const std::string interfaceType = ini.ReadString("Glb", "InterfaceType", "Simple");
    InterfaceType = interfaceType == "Marble" ? 2 : interfaceType == "Wooden" ? 1 : 0;
    PiecesType = ini.ReadString("Glb", "PiecesType", "Standart") == "Standart" ? 0 : 1;
    AnimationStopped = ini.ReadString("Glb", "AnimationStopped", "False") == "True";
    TEngThinkInt = ini.ReadInteger("TEngThinkInt", "TEngThinkInt", 4500);
}

// [Courses] and [Users]: the contents files, the users file and the pupil
// in focus.
void TCourseCfg::LoadFiles(const vqbase::TIniFile& ini) {
    ContentsFiles.clear();
    // The numbering must have no gap: with Contents1, Contents2 and Contents4 in the file, reading
    // stops at the missing third and the fourth is not seen. At most 100 names are taken.
    for (int i = 1; i <= 100; ++i) {
        const std::string name = ini.ReadString("Courses", "Contents" + std::to_string(i), "");
        if (name.empty()) break;
        ContentsFiles.push_back(StoredPath(ProgramFolder, name));
    }
    UsersFile = FindFileNoCase(StoredPath(ProgramFolder, ini.ReadString("Users", "UsersFile", "USERS.DAT")));
    FocusUser = ini.ReadString("Users", "FocusUser", "");
}

// [Windows] and [TypicalPositions]: the variation and typical positions
// windows.
void TCourseCfg::LoadWindows(const vqbase::TIniFile& ini) {
    const auto variant =
        ReadValueList<4>(ini.ReadString("Windows", "Variant", "135,100,445,570"), {135, 100, 445, 570});
    std::copy(variant.begin(), variant.end(), Variant.begin());
    // A missing key takes its values from the default text, while an unreadable part takes the
    // matching array entry. The sixth value is thus 1 without a key, but 2 when its text is no
    // number.
    const auto typical =
        ReadValueList<7>(ini.ReadString("Windows", "TypicalPositions", "135,100,445,570,177,1,0"),
                         {135, 100, 445, 570, 177, 2, 0});
    // Seven numbers share one key: the first six go to the array and the seventh to
    // TypicalPositionsState. Save joins them again in that order.
    std::copy(typical.begin(), typical.begin() + 6, TypicalPositions.begin());
    if (TypicalPositions[5] > 12) TypicalPositions[5] = 2;
    TypicalPositionsState = static_cast<std::uint8_t>(typical[6]);
    GamerActivated = ReadFlag(ini, "TypicalPositions", "GamerActivated", true);
}

// [Options].
void TCourseCfg::LoadOptions(const vqbase::TIniFile& ini) {
    PageIndex = ini.ReadInteger("Options", "PageIndex", 0);
    DebugMode = ReadFlag(ini, "Options", "DEBUG", false);
    // The test for 0 follows the narrowing to 16 bits, so it also catches a number that becomes 0
    // by it: 65536 in the file ends up as 1.
    MoveTime = static_cast<std::uint16_t>(ini.ReadInteger("Options", "MoveTime", 10));
    if (MoveTime == 0) MoveTime = 1;
    MoveDelay = static_cast<std::uint16_t>(ini.ReadInteger("Options", "MoveDelay", 10));
    if (MoveDelay == 0) MoveDelay = 1;
    ColoredBoard = ReadFlag(ini, "Options", "ColoredBoard", true);
    InvertBoard = ReadFlag(ini, "Options", "InvertBoard", false);
    InvertBlack = ReadFlag(ini, "Options", "InvertBlack", false);
    PromptOnErrors = ReadFlag(ini, "Options", "PromptOnErrors", true);
    FullContents = ReadFlag(ini, "Options", "FullContents", false);
    // The clamp is done on int before the narrowing to a byte, so 300 becomes BoardSizeMax and not
    // 44. std::clamp needs its lower bound no greater than the upper one; SetBoardSizes gives at
    // least 4, above the 3 used here.
    BoardSize = static_cast<std::uint8_t>(
        std::clamp(ini.ReadInteger("Options", "BoardSize", 4), 3, static_cast<int>(BoardSizeMax)));
}

// [Print]: the page settings, stored only when the section is there.
void TCourseCfg::LoadPrintPage(const vqbase::TIniFile& ini) {
    // Back to the built-in values first, so that loading a file without the section also clears
    // settings left from an earlier load.
    PrintPage = {};
    if (ini.SectionExists("Print")) {
        PrintPage.Stored = true;
        PrintPage.PrinterName = ini.ReadString("Print", "PrinterName", "");
        // The fallback passed in is the field's own default, set just above: a missing MarginLeft
        // stays 20, while 500 is cut to 200.
        const auto margin = [&](const char* key, std::int32_t fallback) {
            return std::clamp(ini.ReadInteger("Print", key, fallback), 0, 200);
        };
        PrintPage.MarginLeft = margin("MarginLeft", PrintPage.MarginLeft);
        PrintPage.MarginTop = margin("MarginTop", PrintPage.MarginTop);
        PrintPage.MarginRight = margin("MarginRight", PrintPage.MarginRight);
        PrintPage.MarginBottom = margin("MarginBottom", PrintPage.MarginBottom);
        PrintPage.Columns = std::clamp(ini.ReadInteger("Print", "Columns", PrintPage.Columns), 1, 6);
        PrintPage.ColumnGap = std::clamp(ini.ReadInteger("Print", "ColumnGap", PrintPage.ColumnGap), 0, 200);
        PrintPage.ColumnLines = ReadFlag(ini, "Print", "ColumnLines", false);
    }
}

// [Statistics]: the statistics windows; the game count of the graph.
void TCourseCfg::LoadStatistics(const vqbase::TIniFile& ini) {
    const auto practice = ReadValueList<5>(
        ini.ReadString("Statistics", "PracticeWindow", "135,100,445,570,177"), {135, 100, 445, 570, 177});
    std::copy(practice.begin(), practice.end(), PracticeWindow.begin());
    const auto test =
        ReadValueList<4>(ini.ReadString("Statistics", "TestWindow", "0,0,264,400"), {0, 0, 264, 400});
    std::copy(test.begin(), test.end(), TestWindow.begin());
    const auto elo =
        ReadValueList<4>(ini.ReadString("Statistics", "ELOWindow", "0,0,300,437"), {0, 0, 300, 437});
    std::copy(elo.begin(), elo.end(), ELOWindow.begin());
    // This number has a section of its own, named like the key, and not [Statistics]; Save uses
    // the same place.
    seGameCount = ini.ReadInteger("seGameCount", "seGameCount", 30);
    const auto users =
        ReadValueList<4>(ini.ReadString("Statistics", "UsersWindow", "0,0,356,342"), {0, 0, 356, 342});
    std::copy(users.begin(), users.end(), UsersWindow.begin());
}

// [Test]: the last test's choices.
void TCourseCfg::LoadTest(const vqbase::TIniFile& ini) {
    ELOfrom = ini.ReadInteger("Test", "ELOfrom", 2000);
    ELOto = ini.ReadInteger("Test", "ELOto", 2300);
    NGames = ini.ReadInteger("Test", "NGames", 5);
    CurTheme = ReadFlag(ini, "Test", "CurTheme", true);
    NewGames = ReadFlag(ini, "Test", "NewGames", true);
    ErrorGames = ReadFlag(ini, "Test", "ErrorGames", false);
}

// [Fonts]: the font names, the base size and the text styles.
void TCourseCfg::LoadFonts(const vqbase::TIniFile& ini) {
    DefaultChessFont = FontName(ini.ReadString("Fonts", "DefaultChessFont", "VQ Chess"));
    DefaultDiagramFont = FontName(ini.ReadString("Fonts", "DefaultDiagramFont", "KVDiagram"));
    // Read before the styles, because ParseStyleValue uses it for a style whose size is no number.
    // Without the key the present size is kept.
    DefaultSize = ini.ReadInteger("Fonts", "DefaultSize", DefaultSize);
    StylesLoaded = false;
    for (int n = 1; n <= vqchess::kTextStyleCount; ++n) {
        const std::string value = ini.ReadString("Fonts", "ChessStyle" + std::to_string(n), "");
        // A missing or empty key leaves that style as it stands and does not set StylesLoaded.
        if (value.empty()) continue;
        ParseStyleValue(n, value, DefaultSize);
        StylesLoaded = true;
    }
}

// [NotationAndLanguage]: set in the chess model at once.
void TCourseCfg::LoadNotation(const vqbase::TIniFile& ini) {
    const int notation = ini.ReadInteger("NotationAndLanguage", "CurrentNotation", kNoNotation);
    if (notation != kNoNotation) vqchess::SetNotationStyle(static_cast<std::uint8_t>(notation));
    const int language = ini.ReadInteger("NotationAndLanguage", "CurrentLanguage", kNoNotation);
    // ApplyPieceLanguage runs only when the key is present and SetPieceLanguage returned true.
    if (language != kNoNotation && vqchess::SetPieceLanguage(static_cast<std::uint8_t>(language)))
        vqchess::ApplyPieceLanguage();
    const std::string letters = ini.ReadString("NotationAndLanguage", "UserDefineNotation", "");
    if (!letters.empty()) vqchess::SetUserPieceLettersText(letters);
    const std::string signs = ini.ReadString("NotationAndLanguage", "SpecialChars", "");
    if (!signs.empty()) vqchess::SetNotationSignsText(signs);
}

// [Programs]: the engines, the built-in one first; entries without a
// known kind or a path are left out.
void TCourseCfg::LoadEngines(const vqbase::TIniFile& ini, int lineLimit) {
    Current = ini.ReadInteger("Programs", "Current", 0);
    Number = ini.ReadInteger("Programs", "Number", 0);
    BookLineWidth = ini.ReadInteger("Programs", "BookLineWidth", 85);
    MoveEvalSimbol = ReadFlag(ini, "Programs", "MoveEvalSimbol", true);
    Engines.clear();
    // Entry 0 is the built-in engine: valid, kind 3 in kEngineKinds. The engines from the file
    // follow it, so their indexes start at 1, as their key numbers do.
    Engines.push_back({1, 3, ProgramFolder + "WCrafty/WCrafty.exe", "Crafty"});
    // Limiting by the line count keeps a damaged Number, say 2,000,000,000, from running the loop
    // that often.
    for (int i = 1; i <= std::min(Number, lineLimit); ++i) {
        const std::string n = std::to_string(i);
        TEngineConfig engine;
        engine.Name = ini.ReadString("Programs", "Name" + n, "");
        const int kind = EngineKindOfName(ini.ReadString("Programs", "Type" + n, ""));
        if (kind < 0) continue;
        engine.Kind = static_cast<std::uint8_t>(kind);
        engine.Path = ini.ReadString("Programs", "Path" + n, "");
        if (engine.Path.empty()) continue;
        engine.Valid = 1;
        Engines.push_back(std::move(engine));
    }
    // Number becomes the count of engines accepted, without the built-in one. If the file names
    // three and the second has an unknown type, Number is 2 and the third moves up to index 2,
    // which is also its key number on the next Save.
    Number = static_cast<std::int32_t>(Engines.size()) - 1;
}

// The window configurations [Window<n>]; the first, or the focus pupil's,
// is the current one.
void TCourseCfg::LoadWindowConfigs(const vqbase::TIniFile& ini, int lineLimit) {
    // CurrentConfig is a separate copy, not a pointer into this list, so later changes to one do
    // not show in the other. With no window in the file it keeps its former contents.
    WindowConfigs.clear();
    const int windows = std::min(ini.ReadInteger("Windows", "NumWindows", 0), lineLimit);
    for (int n = 1; n <= windows; ++n) {
        const std::string section = "Window" + std::to_string(n);
        auto config = std::make_unique<TCourseUserCfg>();
        // The default text has seven parts for six values. The last value takes the whole rest,
        // "1,2", which is no number, so a missing key gives WindowState the fallback 0.
        const auto size = ReadValueList<6>(ini.ReadString(section, "Size", "0,0,440,635,165,1,2"),
                                           {0, 0, 440, 635, 165, 0});
        config->Top = size[0];
        config->Left = size[1];
        config->Height = size[2];
        config->Width = size[3];
        config->ContentsWidth = size[4];
        config->WindowState = static_cast<std::uint8_t>(size[5]);
        config->CurrentUser = ini.ReadString(section, "CurrentUser", kNoUserName);
        config->CurrentBase = ini.ReadInteger(section, "CurrentBase", 1);
        if (config->CurrentBase < 1 || config->CurrentBase > static_cast<int>(CourseBases.size()))
            config->CurrentBase = 1;
        ReadCourseList(ini.ReadString(section, "nTheme", "1"), config->nTheme);
        ReadCourseList(ini.ReadString(section, "nSubTheme", "0"), config->nSubTheme);
        const std::string mode = ini.ReadString(section, "Mode", "S");
        config->Mode = mode.empty() ? 2 : LetterToKind(mode.front());
        // A window saved in mode 5, Test, opens in mode 2, Study.
        if (config->Mode == 5) config->Mode = 2;
        // The first window is taken in any case, and a later one replaces it when its pupil is
        // FocusUser. If several match, the last of them stays.
        if (n == 1 || config->CurrentUser == FocusUser) CurrentConfig.Assign(*config);
        WindowConfigs.push_back(std::move(config));
    }
}

void TCourseCfg::Save(vqbase::TIniFile& ini) {
    // The old Window<n> sections go first, so that a configuration removed since the last Save
    // leaves nothing behind. After an erasure the section list is read afresh, and the loop ends
    // with a pass that finds none. [Windows] begins with the same letters but holds other settings
    // and is spared.
    for (bool erased = true; erased;) {
        erased = false;
        for (const std::string& section : ini.ReadSections())
            if (StartsWithNoCase(section, "Window") && !StartsWithNoCase(section, "Windows")) {
                ini.EraseSection(section);
                erased = true;
                break;
            }
    }
    // The pupil is taken from CurrentConfig, not from the member FocusUser, which keeps the name
    // that was loaded.
    ini.WriteString("Users", "FocusUser", CurrentConfig.CurrentUser);

    ini.WriteString("Windows", "Variant", JoinValues(Variant));
    std::array<std::int32_t, 7> typical{};
    std::copy(TypicalPositions.begin(), TypicalPositions.end(), typical.begin());
    typical[6] = TypicalPositionsState;
    ini.WriteString("Windows", "TypicalPositions", JoinValues(typical));
    ini.WriteBool("TypicalPositions", "GamerActivated", GamerActivated);

    ini.WriteInteger("Options", "PageIndex", PageIndex);
    ini.WriteInteger("Options", "MoveTime", MoveTime);
    ini.WriteInteger("Options", "MoveDelay", MoveDelay);
    ini.WriteBool("Options", "ColoredBoard", ColoredBoard);
    ini.WriteBool("Options", "InvertBoard", InvertBoard);
    ini.WriteBool("Options", "InvertBlack", InvertBlack);
    ini.WriteBool("Options", "PromptOnErrors", PromptOnErrors);
    ini.WriteBool("Options", "FullContents", FullContents);
    ini.WriteInteger("Options", "BoardSize", BoardSize);

    ini.WriteString("Statistics", "PracticeWindow", JoinValues(PracticeWindow));
    ini.WriteString("Statistics", "TestWindow", JoinValues(TestWindow));
    ini.WriteString("Statistics", "ELOWindow", JoinValues(ELOWindow));
    ini.WriteInteger("seGameCount", "seGameCount", seGameCount);
    ini.WriteString("Statistics", "UsersWindow", JoinValues(UsersWindow));

    // Until the page has been set or loaded, no [Print] keys are written, so the next Load still
    // finds the section missing and uses the defaults.
    if (PrintPage.Stored) {
        ini.WriteString("Print", "PrinterName", PrintPage.PrinterName);
        ini.WriteInteger("Print", "MarginLeft", PrintPage.MarginLeft);
        ini.WriteInteger("Print", "MarginTop", PrintPage.MarginTop);
        ini.WriteInteger("Print", "MarginRight", PrintPage.MarginRight);
        ini.WriteInteger("Print", "MarginBottom", PrintPage.MarginBottom);
        ini.WriteInteger("Print", "Columns", PrintPage.Columns);
        ini.WriteInteger("Print", "ColumnGap", PrintPage.ColumnGap);
        ini.WriteBool("Print", "ColumnLines", PrintPage.ColumnLines);
    }

    ini.WriteInteger("Test", "ELOfrom", ELOfrom);
    ini.WriteInteger("Test", "ELOto", ELOto);
    ini.WriteInteger("Test", "NGames", NGames);
    ini.WriteBool("Test", "CurTheme", CurTheme);
    ini.WriteBool("Test", "NewGames", NewGames);
    ini.WriteBool("Test", "ErrorGames", ErrorGames);

    ini.WriteString("Fonts", "DefaultChessFont", FontName(DefaultChessFont));
    ini.WriteString("Fonts", "DefaultDiagramFont", FontName(DefaultDiagramFont));
    ini.WriteInteger("Fonts", "DefaultSize", DefaultSize);
    for (int n = 1; n <= vqchess::kTextStyleCount; ++n)
        ini.WriteString("Fonts", "ChessStyle" + std::to_string(n), FormatStyleValue(n));

    // Just the low seven bits are stored, here and for the language: 0x83 is written as 3. The
    // result lies in 0..127 and cannot be mistaken for kNoNotation when read back.
    ini.WriteInteger("NotationAndLanguage", "CurrentNotation", vqchess::GetNotationStyle() & 0x7F);
    ini.WriteInteger("NotationAndLanguage", "CurrentLanguage", vqchess::GetPieceLanguage() & 0x7F);
    // The file drops a value's trailing blanks: a last letter cut to "K "
    // is written as it reads back.
    ini.WriteString(
        "NotationAndLanguage", "UserDefineNotation",
        std::string(vqbase::TrimRight(vqchess::GetUserPieceLettersText(), vqbase::Blanks::SpacesTabs)));
    ini.WriteString("NotationAndLanguage", "SpecialChars", vqchess::GetNotationSignsText());

    // The whole section is rebuilt, otherwise the Name, Type and Path keys of engines no longer in
    // the list would remain.
    ini.EraseSection("Programs");
    ini.WriteInteger("Programs", "Current", Current);
    ini.WriteInteger("Programs", "Number", Number);
    ini.WriteInteger("Programs", "BookLineWidth", BookLineWidth);
    ini.WriteBool("Programs", "MoveEvalSimbol", MoveEvalSimbol);
    // Starts at 1 because entry 0, the built-in engine, is added by LoadEngines itself. The second
    // condition guards against a Number greater than the list.
    for (int i = 1; i <= Number && i < static_cast<int>(Engines.size()); ++i) {
        const std::string n = std::to_string(i);
        const TEngineConfig& engine = Engines[static_cast<std::size_t>(i)];
        ini.WriteString("Programs", "Name" + n, engine.Name);
        ini.WriteString("Programs", "Type" + n, EngineKindName(engine.Kind));
        ini.WriteString("Programs", "Path" + n, engine.Path);
    }

    // An index outside 0..2 is corrected in the object as well, not just in the text written.
    if (InterfaceType < 0 || InterfaceType > 2) InterfaceType = 0;
    ini.WriteString("Glb", "InterfaceType",
                    InterfaceType == 2   ? "Marble"
                    : InterfaceType == 1 ? "Wooden"
                                         : "Simple");
    ini.WriteString("Glb", "PiecesType", PiecesType != 0 ? "Modern" : "Standart");
    ini.WriteString("Glb", "AnimationStopped", AnimationStopped ? "True" : "False");
    ini.WriteInteger("TEngThinkInt", "TEngThinkInt", TEngThinkInt);

    ini.WriteInteger("Windows", "NumWindows", static_cast<int>(WindowConfigs.size()));
    // Changes made in CurrentConfig reach the file through this copy into the first configuration,
    // so it has to come before the loop. It replaces what that entry held.
    if (!WindowConfigs.empty()) WindowConfigs.front()->Assign(CurrentConfig);
    for (std::size_t n = 0; n < WindowConfigs.size(); ++n) {
        const TCourseUserCfg& c = *WindowConfigs[n];
        const std::string section = "Window" + std::to_string(n + 1);
        const std::array<int, 6> size{c.Top, c.Left, c.Height, c.Width, c.ContentsWidth, c.WindowState};
        ini.WriteString(section, "Size", JoinValues(size));
        ini.WriteString(section, "CurrentUser", c.CurrentUser);
        ini.WriteInteger(section, "CurrentBase", c.CurrentBase);
        // With two bases just two values are written, for example "3,1". The other entries of the
        // arrays are not stored and come back as their defaults, 1 for nTheme and 0 for nSubTheme.
        const std::size_t courses = std::min<std::size_t>(CourseBases.size(), kCourseCount);
        ini.WriteString(section, "nTheme", JoinValues(c.nTheme, courses));
        ini.WriteString(section, "nSubTheme", JoinValues(c.nSubTheme, courses));
        ini.WriteString(section, "Mode", std::string(1, KindToLetter(c.Mode)));
    }
}

// BoardSizeMax and the list change together: LoadOptions allows sizes 3..BoardSizeMax, and the
// list holds BoardSizeMax - 2 entries, so 8 goes with six, 6 with four and 4 with two.
void SetBoardSizes(int desktopWidth) {
    if (desktopWidth >= 1000) {
        BoardSizeMax = 8;
        BoardSizeList = "32\r40\r48\r56\r68\r80";
    } else if (desktopWidth >= 800) {
        BoardSizeMax = 6;
        BoardSizeList = "32\r40\r48\r56";
    } else {
        BoardSizeMax = 4;
        BoardSizeList = "32\r40";
    }
}

void CalibrateAnimationSpeed(const std::function<long long()>& clockMs) {
    constexpr long long kHour = 3'600'000;
    const long long start = clockMs();
    // volatile forces each of the ten million increments to be carried out; without it the
    // compiler could drop the loop and the time measured would mean nothing.
    volatile unsigned count = 0;
    for (int i = 0; i < 10'000; ++i)
        for (int j = 0; j < 1'000; ++j) count = count + 1;
    // Reducing the difference to 0..3,599,999 copes with a clock that passes midnight: from
    // 86,399,900 to 50 it is -86,399,850, the remainder is -3,599,850, and adding an hour gives
    // 150 ms. The speed is then 2,000,000 / 150 = 13,333. A run of an hour or more would be
    // counted without its full hours.
    long long ms = ((clockMs() - start) % kHour + kHour) % kHour;
    if (ms == 0) ms = 1;
    AnimationSpeed = static_cast<std::int32_t>(std::max<long long>(1, 2'000'000 / ms));
}

// The speed is shared out over the pixels of a square: 13,333 with 40-pixel squares gives 333
// loops. At least one loop remains on slow machines or large squares, and a size of 0 or less
// avoids the division.
int AnimationLoopsPerPixel(int squarePixels) {
    return squarePixels > 0 ? std::max(1, AnimationSpeed / squarePixels) : std::max(1, AnimationSpeed);
}

void CourseStartup(const TCourseStartup& startup) {
    SetBoardSizes(startup.DesktopWidth);
    // Just a starting value: Load below sets it again from the DEBUG key.
    DebugMode = false;
    CalibrateAnimationSpeed(startup.ClockMs ? startup.ClockMs : std::function<long long()>(SystemClockMs));
    const std::size_t slash = startup.ProgramFile.rfind('/');
    // The slash is kept, since file names are appended directly: "/opt/school/trainer" gives
    // "/opt/school/". A name without a slash gives an empty folder, and the files are then looked
    // for relative to the working directory.
    ProgramFolder = slash == std::string::npos ? std::string() : startup.ProgramFile.substr(0, slash + 1);
    HelpFileName = ChangeFileExt(startup.ProgramFile, ".HLP");
    std::string argument = startup.Arguments.empty() ? std::string() : startup.Arguments.front();
    std::replace(argument.begin(), argument.end(), '\\', '/');
    // A first argument names the INI file relative to the program folder, with backslashes already
    // turned into slashes; further arguments are not used. Without one, the program's own name
    // with the extension .INI is looked up regardless of case.
    IniFileName = startup.Arguments.empty() ? FindFileNoCase(ChangeFileExt(startup.ProgramFile, ".INI"))
                                            : ProgramFolder + argument;
    CourseCfg = std::make_unique<TCourseCfg>();
    CourseCfg->Load();
}

// Changes that have not been passed to Save are lost here.
void CourseShutdown() {
    CourseCfg.reset();
}

std::string FormatStyleValue(int n) {
    return vqchess::FormatTextStyle(n);
}

void ParseStyleValue(int n, std::string_view text, std::int32_t baseSize) {
    // StyledTextStyles is indexed by n directly, from 1, so a number outside the range is ignored
    // before it can reach the array.
    if (n < 1 || n > vqchess::kTextStyleCount) return;
    const vqchess::TStyleDescription d = vqchess::ParseStyleDescription(text, baseSize);
    // Name, size, flags and colour are replaced together, so a part missing from the text does not
    // keep its former value.
    vqchess::THtextStyle& s = vqchess::StyledTextStyles[n];
    s.FontName = d.FontName;
    s.Size = d.Size;
    s.Flags = d.Flags;
    s.Color = d.Color;
}

}  // namespace vqschool
