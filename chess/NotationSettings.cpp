// Current notation settings and their defaults.
#include "chess/NotationSettings.h"

#include "chess/CommonX.h"

namespace vqchess {

namespace {

using Row = std::array<std::string, 6>;

// Keeps the notation settings in one static object and passes changes of style, language, user
// letters and signs on to the object that NotationAndLang returns. The letter table has a row per
// language, and the current letters are a separate copy of one row. A language change therefore
// reaches them only when ApplyPieceLanguage is called after SetPieceLanguage. Signs and user
// letters are cut to their greatest length before they are stored here.
constexpr std::string_view kLanguageNames[kPieceLanguageCount] = {
    "Chess",   "Chess",   "English", "German",       "French",
    "Italian", "Spanish", "Turkish", "English alt.", "User-defined",
};
constexpr std::string_view kStyleNames[kNotationStyleCount] = {"Short", "USCF", "Long", "Simple"};
constexpr std::string_view kStyleExamples[kNotationStyleCount] = {"ef", "exf5", "e4xf5", "e2-e4"};

struct Settings {
    std::uint8_t Style = 0;
    std::uint8_t Language = 1;
    // These start as the letters of row 2, although Language starts at 1; ApplyPieceLanguage
    // replaces them with the row of the language then set.
    Row Current{"", "N", "B", "R", "Q", "K"};
    std::array<Row, kPieceLanguageCount> Letters{{
        {"\xA7", "\xA4", "\xA5", "\xA6", "\xA3", "\xA2"},
        {"", "\xA4", "\xA5", "\xA6", "\xA3", "\xA2"},
        {"", "N", "B", "R", "Q", "K"},
        {"", "S", "L", "T", "D", "K"},
        {"", "C", "F", "T", "D", "R"},
        {"", "C", "A", "T", "D", "R"},
        {"P", "C", "A", "T", "D", "R"},
        {"", "P", "L", "T", "D", "K"},
        {"P", "KT", "B", "R", "Q", "K"},
        {"", "\xA4", "\xA5", "\xA6", "\xA3", "\xA2"},
    }};
    std::string Check;
    std::string Mate = "#";
    std::string Capture;
};

Settings& Current() {
    // Built at the first call, so other static objects may use the settings while they are being
    // set up.
    static Settings settings;
    return settings;
}

std::string CutLetter(std::string_view s) {
    return std::string(s.substr(0, kPieceLetterLength));
}

// A sign read from text never ends in a blank, so the text written back reads the same.
std::string SignFromText(std::string_view part) {
    // The second trim is for a blank that the cut lays bare: "+ x" is cut to "+ " and stored as
    // "+".
    return TrimBlanks(CutLetter(TrimBlanks(part)));
}

void StoreSigns(std::string check, std::string mate, std::string capture) {
    auto& obj = NotationAndLang();
    // The object gets copies before the strings are moved out below; in the other order it would
    // get moved-from strings.
    obj.CheckSign = check;
    obj.MateSign = mate;
    obj.CaptureSign = capture;
    auto& s = Current();
    s.Check = std::move(check);
    s.Mate = std::move(mate);
    s.Capture = std::move(capture);
}

}  // namespace

std::uint8_t GetNotationStyle() {
    return Current().Style;
}

bool SetNotationStyle(std::uint8_t style) {
    if (style >= kNotationStyleCount) return false;
    Current().Style = style;
    NotationAndLang().Style = style;
    return true;
}

std::uint8_t GetPieceLanguage() {
    return Current().Language;
}

bool SetPieceLanguage(std::uint8_t language) {
    if (language >= kPieceLanguageCount) return false;
    Current().Language = language;
    NotationAndLang().Language = language;
    return true;
}

std::uint8_t ApplyPieceLanguage() {
    auto& s = Current();
    s.Current = s.Letters[s.Language];
    return s.Language;
}

const std::array<std::string, 6>& CurrentPieceLetters() {
    return Current().Current;
}

std::string GetPieceLetter(int language, int piece) {
    const int type = piece < 0 ? -piece : piece;
    if (language < 0 || language >= kPieceLanguageCount || type < 1 || type > 6) return {};
    // Columns count from 0, piece types from 1: language 3 with piece -2 reads row 3, column 1,
    // and gives S.
    return Current().Letters[language][type - 1];
}

void SetUserPieceLetter(int pieceType, std::string_view letter) {
    if (pieceType < 1 || pieceType > 6) return;
    // Only the table row changes; if language 9 is current, the current letters follow at the next
    // ApplyPieceLanguage.
    Current().Letters[kUserLanguage][pieceType - 1] = CutLetter(letter);
    NotationAndLang().SetUserLetter(pieceType, letter);
}

std::string GetUserPieceLettersText() {
    const Row& row = Current().Letters[kUserLanguage];
    std::string text = row[0];
    // Five slashes are written even around empty letters, so each letter keeps its position; an
    // empty pawn letter gives a text that begins with a slash.
    for (int i = 1; i < 6; ++i) text += '/' + row[i];
    return text;
}

void SetUserPieceLettersText(std::string_view text) {
    std::string rest(text);
    for (int piece = 1; piece <= 6; ++piece) {
        if (piece < 6) {
            auto [part, tail] = SplitAtChar(rest, '/');
            SetUserPieceLetter(piece, part);
            rest = std::move(tail);
        } else {
            SetUserPieceLetter(piece, rest);
        }
    }
}

const std::string& CheckSign() {
    return Current().Check;
}
const std::string& MateSign() {
    return Current().Mate;
}
const std::string& CaptureSign() {
    return Current().Capture;
}

std::string GetNotationSignsText() {
    const auto& s = Current();
    // The start values give two blanks, slash, blank, #, slash, two blanks; SetNotationSignsText
    // trims the padding away again.
    return PadLeftBlanks(s.Check, 2) + '/' + PadLeftBlanks(s.Mate, 2) + '/' + PadLeftBlanks(s.Capture, 2);
}

void SetNotationSignsText(std::string_view text) {
    auto [check, rest] = SplitAtChar(text, '/');
    auto [mate, capture] = SplitAtChar(rest, '/');
    StoreSigns(SignFromText(check), SignFromText(mate), SignFromText(capture));
}

void SetNotationSigns(std::string_view check, std::string_view mate, std::string_view capture) {
    StoreSigns(CutLetter(check), CutLetter(mate), CutLetter(capture));
}

std::span<const std::string_view> PieceLanguageNames() {
    return kLanguageNames;
}
std::span<const std::string_view> NotationStyleNames() {
    return kStyleNames;
}
std::span<const std::string_view> NotationStyleExamples() {
    return kStyleExamples;
}

void ResetNotationSettings() {
    // Assigned in place, so references handed out earlier stay valid and now read the start
    // values.
    Current() = Settings{};
    NotationAndLang() = TNotationAndLang{};
}

}  // namespace vqchess
