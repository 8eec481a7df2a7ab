// PGN text of the game module.
#include "gamemodule/PgnText.h"

#include "base/PgnScan.h"

namespace vqgm {

namespace {

bool IsFenName(std::string_view name) {
    return name.size() == 3 && (name[0] & ~0x20) == 'F' && (name[1] & ~0x20) == 'E' &&
           (name[2] & ~0x20) == 'N';
}

// Whether the structure scan may find a second game in the text: it holds
// a "[" (a tag), or a line whose text (or its text before a ";") ends with
// a result has more text behind it. Without either it finds one at most.
bool MayHoldTwoGames(std::string_view text) {
    if (text.find('[') != std::string_view::npos) return true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Lines ended by LF or CR LF (the first CR stands before an LF) and no
    // ";": from line end to line end by memchr.
    if (text.find(';') == std::string_view::npos && text.find("\r\n") == text.find('\r')) {
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
             start = end + 1)
            if (vqbytes::EndsWithResult(bytes + start, bytes + end))
                for (std::size_t k = end; k < text.size(); ++k)
                    if (bytes[k] > 32) return true;
        return false;
    }
    std::size_t start = 0, semi = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[i] == ';' && semi == std::string_view::npos) semi = i;
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        if (vqbytes::EndsWithResult(bytes + start, bytes + i) ||
            (semi != std::string_view::npos && vqbytes::EndsWithResult(bytes + start, bytes + semi)))
            for (std::size_t k = i; k < text.size(); ++k)
                if (bytes[k] > 32) return true;
        start = i + 1;
        semi = std::string_view::npos;
    }
    return false;
}

template <bool kRuns>
std::string_view PgnMovesTextOf(std::string_view pgn, std::string& out) {
    out.clear();
    // The text up to its second game, as the PGN base finds games in a
    // file; a byte-order mark at its start is none of its text.
    // (Scanned only where the second game could change what is read.)
    vqbytes::TFirstGames games;
    if (MayHoldTwoGames(pgn))
        games = kRuns ? vqbytes::ScanPgnGames<vqbytes::TFirstGames>(pgn, 2)
                      : vqbytes::ScanPgnGamesPlain<vqbytes::TFirstGames>(pgn, 2);
    const std::size_t start = pgn.starts_with(vqbytes::kUtf8Mark) ? vqbytes::kUtf8Mark.size() : 0;
    pgn = pgn.substr(start, (games.size() > 1 ? games.at[1] : pgn.size()) - start);
    // Its tags, read as the base reads them: a FEN's value, its escapes
    // undone, goes before the moves as the base gives it.
    vqbytes::TPgnBytes bytes(pgn);
    vqbytes::TPgnScan<vqbytes::TPgnBytes> scan(bytes);
    std::size_t pos = 0;
    std::string name, value;
    for (;;) {
        int c = -3;
        for (;;) {
            // Escape lines between tag lines are passed over, as the base
            // passes them.
            const bool lineStart = c == -1;
            if (lineStart || bytes.Position() == 0) scan.PassMark();
            c = bytes.ReadTextChar();
            if (c == '%' && lineStart && pos > 0) {
                do c = bytes.ReadTextChar();
                while (c >= 0);
                if (c == -2) break;
                continue;
            }
            if (c != -1 && (c < 0 || c > 32)) break;
        }
        if (c != '[') break;
        name.clear();
        value.clear();
        scan.template ReadTag<kRuns>(bytes.Position() - 1, name, &value);
        if (IsFenName(name)) {
            vqbytes::AppendFenLine(out, value);
        }
        pos = static_cast<std::size_t>(bytes.Position());
    }
    // A byte-order mark that opens a line of the moves is none of their text
    // (files joined keep their own), as in the moves text the base gives.
    std::string_view moves = pgn.substr(pos);
    std::string unmarked;
    const bool marked = moves.find(vqbytes::kUtf8Mark) != std::string_view::npos;
    if (marked) {
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const bool lineStart = i == 0 ? pos == 0 || pgn[pos - 1] == '\n' || pgn[pos - 1] == '\r'
                                          : moves[i - 1] == '\n' || moves[i - 1] == '\r';
            if (lineStart && moves.substr(i).starts_with(vqbytes::kUtf8Mark)) i += vqbytes::kUtf8Mark.size();
            if (i < moves.size()) unmarked += moves[i];
        }
    }
    // A "%" right behind a tag opens no escape line: a blank goes before it.
    const bool behindTag =
        pos > 0 && pos < pgn.size() && pgn[pos] == '%' && pgn[pos - 1] != '\n' && pgn[pos - 1] != '\r';
    // Without a set-up tag the text read is a part of the game's own.
    if (out.empty() && !behindTag && !marked) return moves;
    if (behindTag) out += ' ';
    out += marked ? std::string_view(unmarked) : moves;
    return out;
}

}  // namespace

std::string_view PgnMovesText(std::string_view pgn, std::string& out) {
    return PgnMovesTextOf<true>(pgn, out);
}

std::string_view PgnMovesTextPlain(std::string_view pgn, std::string& out) {
    return PgnMovesTextOf<false>(pgn, out);
}

}  // namespace vqgm
