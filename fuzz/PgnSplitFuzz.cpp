// The print program's PGN splitter and its printable texts: the games are
// pieces of the input in its order, each starting on the line it names;
// titles and comments made printable hold no byte that prints as a chess
// sign and no control byte but line ends, and keep the game's moves.
#include <cstdint>
#include <string>
#include <string_view>

#include "print/PgnGameText.h"

namespace {

bool PrintsAsLetters(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n' || u == '\r') continue;
        if (u < 32 || u == 127 || (u >= 128 && u < 192 && u != 168 && u != 184)) return false;
    }
    return true;
}

// The text outside comments ("{…}" and ";…" to the line end), the tags
// and "%" lines kept.
std::string OutsideComments(std::string_view text) {
    std::string out;
    bool lineStart = true, inMoves = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n' || static_cast<unsigned char>(c) <= 32) {
            lineStart = lineStart || c == '\n';
            out += c;
            ++i;
            continue;
        }
        const bool first = lineStart;
        lineStart = false;
        if ((c == '%' && first) || (c == '[' && !inMoves)) {
            const std::size_t from = i;
            while (i < text.size() && text[i] != '\n' && !(c == '[' && text[i] == ']')) ++i;
            if (i < text.size() && text[i] == ']') ++i;
            out.append(text.substr(from, i - from));
            continue;
        }
        if (c == '{' || c == ';') {
            const std::size_t end = text.find(c == '{' ? '}' : '\n', i + 1);
            i = end == std::string_view::npos ? text.size() : end;
            continue;
        }
        inMoves = true;
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    int line = 1;
    for (const vqprint::TPgnGameText& game : vqprint::SplitPgnGames(text)) {
        // The same bytes may stand earlier in text left out between games:
        // the game is the first copy on the line it names.
        if (game.Text.empty()) __builtin_trap();
        std::size_t at = from;
        for (;;) {
            const std::size_t next = text.find(game.Text, at);
            if (next == std::string_view::npos) __builtin_trap();
            for (std::size_t i = at; i < next; ++i) line += text[i] == '\n';
            at = next;
            if (line == game.FirstLine) break;
            if (line > game.FirstLine) __builtin_trap();
            line += text[at++] == '\n';
        }
        for (char c : game.Text) line += c == '\n';
        from = at + game.Text.size();
        if (!PrintsAsLetters(vqprint::GameTitleLine(game))) __builtin_trap();
        const std::string printable = vqprint::PrintableComments(game.Text);
        if (OutsideComments(printable) != OutsideComments(game.Text)) __builtin_trap();
        for (const auto& [name, value] : game.Tags)
            if (!PrintsAsLetters(vqprint::PrintableText(value))) __builtin_trap();
    }
    return 0;
}
