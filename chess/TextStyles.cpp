// The style table, style descriptions and the byte routines of styled text.
#include "chess/TextStyles.h"

#include "base/ParseInt.h"
#include "chess/EChessInvalid.h"

namespace vqchess {

// Keeps the table of text styles and converts styles and styled texts to and from their stored
// forms. A styled text is a style byte followed by runs, each opened by byte 1 and a switch byte.
// MakeStyledText builds a text with one run, TStyledPieceWalk reads the runs in order, and
// CompactStyledText joins neighbouring runs with equal switches. Style numbers start at 1, and
// ResetTextStyles fills the table during static initialisation.
std::array<THtextStyle, kTextStyleCount + 1> StyledTextStyles;
std::int32_t StyleBaseSize = 10;
std::int32_t StyleBaseSize2 = 10;
std::int32_t StyleLineHeight = 20;
std::int32_t StyleLineAscent = 20;
bool StyleFontsBuilt = false;

namespace {

struct TInitialStyle {
    const char* Name;
    std::uint8_t Flags;
    std::uint32_t Color;
};

// Row 0 describes style 1. Size and background are equal for all styles and are set in
// ResetTextStyles.
constexpr TInitialStyle kInitial[kTextStyleCount] = {
    {"VQ Chess", fsBold, 0x000000},
    {"VQ Chess", 0, 0x00FFFF},
    {"VQ Chess", 0, 0xFF0000},
    {"VQ Chess", 0, 0xFF0000},
    {"VQ Chess", fsBold, 0xFF0000},
    {"VQ Chess", fsUnderline, 0x008000},
    {"VQ Chess", fsBold | fsItalic, 0x000000},
    {"KVDiagram", 0, 0x000000},
    {"VQ Chess", fsBold | fsItalic, 0x000000},
    {"VQ Chess", fsItalic, 0x000000},
    {"VQ Chess", 0, 0x000000},
};

// Runs the reset before main. Initialisers in one file run from top to bottom, so this must stay
// below the style table and the base values it writes.
const bool kInitialised = (ResetTextStyles(), true);

// The text before the first "/", removed with the "/"; empty and nothing
// removed when there is no "/".
std::string_view TakeField(std::string_view& s) {
    std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view field = s.substr(0, slash);
    s.remove_prefix(slash + 1);
    return field;
}

}  // namespace

THtextStyle& TextStyle(int n) {
    // An invalid number yields style 1 itself, so writing through the returned reference then
    // changes style 1.
    return StyledTextStyles[(n >= 1 && n <= kTextStyleCount) ? n : 1];
}

void ResetTextStyles() {
    (void)kInitialised;
    for (int n = 1; n <= kTextStyleCount; ++n) {
        THtextStyle& s = StyledTextStyles[n];
        s.FontName = kInitial[n - 1].Name;
        s.Size = 10;
        s.Flags = kInitial[n - 1].Flags;
        s.Color = kInitial[n - 1].Color;
        s.BackColor = 0xFFFFFF;
        // Metrics belong to the font set before, so they are dropped with it.
        s.Metrics.reset();
    }
    StyleBaseSize = 10;
    StyleBaseSize2 = 10;
    StyleLineHeight = 20;
    StyleLineAscent = 20;
    StyleFontsBuilt = false;
}

std::uint8_t ParseStyleFlags(std::string_view letters) {
    std::uint8_t flags = 0;
    for (char c : letters) {
        // Letters are case-sensitive, unknown ones are ignored, and order does not matter: "UB"
        // sets the same bits as "BU".
        if (c == 'B') flags |= fsBold;
        if (c == 'I') flags |= fsItalic;
        if (c == 'U') flags |= fsUnderline;
        if (c == 'S') flags |= fsStrikeOut;
    }
    return flags;
}

std::string StyleFlagsText(std::uint8_t flags) {
    std::string s;
    if (flags & fsBold) s += 'B';
    if (flags & fsItalic) s += 'I';
    if (flags & fsUnderline) s += 'U';
    if (flags & fsStrikeOut) s += 'S';
    return s;
}

TStyleDescription ParseStyleDescription(std::string_view text, std::int32_t baseSize) {
    TStyleDescription d;
    // Each TakeField call shortens text, so the fields must be read in the order font, size,
    // flags, colour. The colour has no slash behind it and is whatever remains.
    d.FontName = std::string(TakeField(text));
    d.Size = vqbase::ParseInt32(TakeField(text), vqbase::int_rules::kStyleNumber).value_or(baseSize);
    d.Flags = ParseStyleFlags(TakeField(text));
    d.Color =
        static_cast<std::uint32_t>(vqbase::ParseInt32(text, vqbase::int_rules::kStyleNumber).value_or(0));
    return d;
}

std::string FormatStyleDescription(const TStyleDescription& d) {
    // The colour is written as a signed number, matching the signed parse: 0xFFFFFFFF becomes -1.
    return d.FontName + '/' + std::to_string(d.Size) + '/' + StyleFlagsText(d.Flags) + '/' +
           std::to_string(static_cast<std::int32_t>(d.Color));
}

void ParseTextStyle(int n, std::string_view description) {
    // Unlike TextStyle, a number out of range is ignored here and does not fall back to style 1.
    if (n < 1 || n > kTextStyleCount) return;
    TStyleDescription d = ParseStyleDescription(description, StyleBaseSize);
    THtextStyle& s = StyledTextStyles[n];
    s.FontName = std::move(d.FontName);
    s.Size = d.Size;
    s.Flags = d.Flags;
    s.Color = d.Color;
}

std::string FormatTextStyle(int n) {
    if (n < 1 || n > kTextStyleCount) return {};
    const THtextStyle& s = StyledTextStyles[n];
    return FormatStyleDescription({s.FontName, s.Size, s.Flags, s.Color});
}

TStyledPieceWalk::TStyledPieceWalk(std::string_view text) {
    text = text.substr(0, kStyledTextLimit);
    if (text.empty()) return;
    style_ = StyledTextStyle(text);
    // The first byte is the style and never part of a piece. An empty text leaves nothing to walk,
    // so Next returns false at once.
    rest_ = text.substr(1);
}

bool TStyledPieceWalk::Next(TStyledPiece& piece) {
    if (rest_.empty()) return false;
    // Characters standing before the first byte 1 get switch 1.
    piece.Switch = 1;
    if (rest_.front() == kStyledSwitch) {
        if (rest_.size() < 2) {  // a lone byte 1 ends the text
            rest_ = {};
            return false;
        }
        piece.Switch = static_cast<std::uint8_t>(rest_[1]);
        if (piece.Switch == kInvalidSwitch) {
            // The rest is cleared before the throw, so a caller that catches the exception and
            // calls again gets false.
            rest_ = {};
            throw EChessInvalid("Incorrect chess switch");
        }
        rest_.remove_prefix(2);
    }
    // The switch byte is already removed, so a switch of value 1 is not mistaken for the start of
    // the next run. Two runs in a row without characters between them give an empty piece.
    std::size_t end = rest_.find(kStyledSwitch);
    if (end == std::string_view::npos) end = rest_.size();
    // The piece is a view into the text given to the constructor, which must outlive it.
    piece.Text = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return true;
}

std::uint8_t StyledTextStyle(std::string_view text) {
    if (text.empty()) return 1;
    auto b = static_cast<std::uint8_t>(text.front());
    return (b >= 1 && b <= kTextStyleCount) ? b : 1;
}

std::string CompactStyledText(std::string_view text) {
    text = text.substr(0, kStyledTextLimit);
    // The shortest text with content has four bytes: style, byte 1, switch and one character.
    if (text.size() < 4 || text[1] != kStyledSwitch) return {};
    std::string result(1, text[0]);
    // No byte equals -1, so the first run with characters writes its switch.
    int lastSwitch = -1;
    std::string_view rest = text.substr(1);
    // Each turn starts at a byte 1.
    while (rest.size() >= 2) {
        char sw = rest[1];
        rest.remove_prefix(2);
        std::size_t end = rest.find(kStyledSwitch);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view chars = rest.substr(0, end);
        rest.remove_prefix(end);
        // Empty runs are skipped before lastSwitch is touched. Runs "A" with switch 2, "" with 3
        // and "B" with 2 thus become one run "AB" with switch 2.
        if (chars.empty()) continue;
        if (static_cast<unsigned char>(sw) != lastSwitch) {
            result += kStyledSwitch;
            result += sw;
            lastSwitch = static_cast<unsigned char>(sw);
        }
        result += chars;
    }
    // One kept run makes at least four bytes, so a shorter result holds only the style byte and
    // counts as empty.
    if (result.size() <= 3) return {};
    return result;
}

std::string MakeStyledText(std::uint8_t style, std::uint8_t switchByte, std::string_view chars) {
    std::string s;
    // The three extra bytes are the style, byte 1 and the switch.
    s.reserve(chars.size() + 3);
    s += static_cast<char>(style);
    s += kStyledSwitch;
    s += static_cast<char>(switchByte);
    s += chars;
    return s;
}

}  // namespace vqchess
