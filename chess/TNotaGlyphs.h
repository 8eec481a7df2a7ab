// Glyphs of the figurine font in game text: the table of glyphs and their
// texts, the NAG glyph table, and the escaping that turns comment bytes into
// text that the game-text reader turns back into the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqchess {

struct TGlyphRow {
    unsigned char Glyph;
    std::string_view Text;  // at most 31 characters
};

// Where two neighbouring rows share a glyph, the first is White's form and
// the second Black's.
inline constexpr std::array<TGlyphRow, 54> kGlyphTable = {{
    {167, "P"},
    {164, "N"},
    {165, "B"},
    {166, "R"},
    {163, "Q"},
    {162, "K"},
    {178, "$14"},
    {179, "$15"},
    {177, "$16"},
    {181, "$17"},
    {157, "$18"},
    {176, "$19"},
    {155, "$13"},
    {169, "$44"},
    {169, "$45"},
    {137, "$30"},
    {137, "$31"},
    {134, "'greater board room'"},
    {130, "$40"},
    {130, "$41"},
    {131, "$36"},
    {131, "$37"},
    {132, "$130"},
    {132, "$131"},
    {135, "$22"},
    {135, "$23"},
    {149, "$4"},
    {150, "$5"},
    {151, "$6"},
    {133, "'with the idea'"},
    {153, "$7"},
    {153, "$8"},
    {185, "'better is'"},
    {145, "'file'"},
    {146, "'diagonals'"},
    {148, "'centre'"},
    {187, "'king's side'"},
    {171, "'queen's side'"},
    {172, "'ending'"},
    {173, "'pair of bishops'"},
    {174, "'bishops of opposite color'"},
    {175, "'bishops of the same color'"},
    {111, "'united pawns'"},
    {58, "'separated pawns'"},
    {48, "'double pawns'"},
    {158, "'passed pawn'"},
    {147, "'time'"},
    {170, "'with'"},
    {186, "'without'"},
    {173, "'etc'"},
    {61, "$10"},
    {33, "$1"},
    {63, "$2"},
    {120, "'weak point'"},
}};

// Highest NAG number with a place in the NAG glyph table.
inline constexpr int kMaxNag = 255;

// The glyph whose text is "$n", or a blank (32) when none; n outside
// 0…255 also gives a blank.
unsigned char NagGlyph(int n);
// Nothing to do: the table is built at compile time. Kept for start-up code.
void InitNagGlyphs();

// True for "$" followed by one or more digits.
bool IsNagText(std::string_view text);

// The glyph of the first row whose text equals the text; a blank when none
// or when the text is 256 characters or longer.
unsigned char TextToGlyph(std::string_view text);
// The text of the first row with the glyph (the next row, when it shares the
// glyph and the Black flag is set); none for an unknown glyph.
std::optional<std::string_view> GlyphToText(unsigned char glyph, bool black);

// Length of the quoted glyph text ("'centre'", "'king's side'") that starts
// at i, 0 when none does.
std::size_t GlyphNameAt(std::string_view text, std::size_t i);

// One comment character as game text: 32…124 stay, "}" becomes "^125", a
// glyph becomes its text (isText cleared for a NAG text), other control
// characters become "^" and three digits, the rest stay.
std::string CharToEscape(bool black, char c, bool& isText);
// A comment as game text: 32…124 stay, "}" becomes "^125", CR "^013", LF
// "^010" followed by CR LF, glyphs their texts, all others stay.
std::string EscapeComment(bool black, std::string_view text);

// Length of the valid UTF-8 sequence of two to four bytes at i, 0 when none
// starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);
// True for UTF-8 text read from another program: every byte from C0 up
// starts a valid UTF-8 sequence, and there is at least one. The system's own
// comments are Windows-1251 bytes, where letters (C0-FF) are almost never
// followed by bytes 80-BF. Bytes 80-BF standing alone are glyph codes, which
// the reader makes of NAG texts in a UTF-8 comment.
bool IsUtf8Text(std::string_view text);

// What the reader keeps of the NAG text "$n": "!!", "??", "!?", "?!" for
// 3…6, the NAG's glyph, or the text itself for a NAG without one; empty for
// n < 1.
std::string NagSignText(std::string_view nag);

// A comment as game text that the reader turns back into the same bytes:
// "}" and line ends are escaped as in EscapeComment, and a "^" that the
// reader would take for an escape is doubled; with exact set, a "$" or "'"
// that the reader would take for a NAG or a glyph name is escaped too
// (without it the text stands as it was read). UTF-8 text keeps its sequences as they are. Otherwise a glyph
// becomes its text; one whose text reads back otherwise (the piece letters,
// $4-$6) becomes "^ddd" when exact is set, else its reading ("N", "??").
std::string CommentText(bool black, std::string_view text, bool exact);

// A comment body of game text back as bytes: a line end becomes a blank
// (counted in lineBreaks), except the one the writer puts after "^010";
// "^^" gives "^", "^n" CR LF, "^ddd" (up to 255) that byte; "$n" gives
// "!!", "??", "!?", "?!" for 3…6, else the NAG glyph, and stays text for
// numbers without one; a quoted glyph text gives its glyph. Anything else
// stays as it is. keepSidedNags: a NAG whose glyph has a White and a Black
// form ("$40", "$41") stays text.
std::string UnescapeComment(std::string_view body, int& lineBreaks, bool keepSidedNags = false);
// The same, item by item without copying runs of plain bytes at once: the
// plain twin the tests hold UnescapeComment to.
std::string UnescapeCommentPlain(std::string_view body, int& lineBreaks, bool keepSidedNags = false);

}  // namespace vqchess
