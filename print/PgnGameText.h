// The games of a PGN file as texts for the game reader: the file split
// into games where the PGN base splits it (base/PgnScan.h: a game starts
// at its tags, or at a line of moves after a result, with a comment line
// before tagless moves; comments "{…}", ";…" and "%" lines kept whole
// inside their game); the tag values unescaped; and names made printable
// in the system's Windows-1251 code page.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vqprint {

struct TPgnGameText {
    // Tag name → value, the value's escapes (a backslash before a byte) undone.
    std::map<std::string, std::string> Tags;
    // The game's whole text, tags and moves, as the file has it.
    std::string Text;
    // The file's line where the game starts, from 1.
    int FirstLine = 1;
    // The file ended inside a comment or tag of this game.
    bool Unterminated = false;

    // The value of a tag; empty when it is missing or unknown ("?").
    std::string Tag(const std::string& name) const;
};

std::vector<TPgnGameText> SplitPgnGames(std::string_view text);

// The title line of a game: "White - Black, Event, Site, Date, Round  Result"
// without the parts that are missing or unknown; names printable.
std::string GameTitleLine(const TPgnGameText& game);

// The code page of text from outside: UTF-8 when its bytes form it, else
// Windows-1251 when its letters above 127 stand mostly beside each other
// (Cyrillic words) rather than beside plain letters, else Latin-1 (with the
// Windows signs in 128-159); plain ASCII without bytes above 127.
enum class TCodePage { Ascii, Utf8, Windows1251, Latin1 };
TCodePage CodePageOf(std::string_view bytes);

// Text from outside as Windows-1251 that prints as its letters: a letter
// the code page lacks loses its accent, a compound character (a fraction, a
// ligature) is written by its parts, quotes, dashes and the like whose
// bytes print as chess symbols become their plain forms, a tab a blank,
// anything else the code page lacks "?". Line ends stay.
std::string PrintableText(std::string_view bytes, TCodePage page);
// The same in the code page of the text itself.
std::string PrintableText(std::string_view bytes);

// A game's text with its comments ("{…}" and ";…" outside tags) made
// printable in the code page that all its comments together have; the
// tags and moves stay as they are.
std::string PrintableComments(std::string_view gameText);

}  // namespace vqprint
