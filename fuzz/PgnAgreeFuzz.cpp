// The PGN base and the game module agree on a file's games. The input is the
// text of a .pgn file; the base's index finds its games (the same on runs
// and byte by byte). Promises: for every game found whose tags are of the
// plain shape ([Name "value"], a name of letters, digits and "_", no
// backslash) and whose moves text holds no "[" and no byte-order mark, the
// game module reads the game's bytes in the file and the moves text that
// the base gives of it alike: both read whole or both not, to the same
// moves and variations. (Tags of other shapes are read by the base and the
// module each in its own way.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "base/PgnLayout.h"
#include "db/bases/PgnSlots.h"
#include "db/bases/TPgnText.h"
#include "vq20gm.h"

namespace {

// Whether the module read the text whole, and its moves and variation marks
// in order (annotations left out: the base's moves text starts each line at
// its first byte above 32, inside comments too).
std::string ModuleMoves(std::string_view text) {
    VQGM_Game* game = GameCreate();
    std::string moves(1, GameReadPgn(game, text.data(), static_cast<std::uint32_t>(text.size())) ? '1' : '0');
    GameFinish(game);
    GameRewind(game);
    VQGM_Element element{};
    for (int n = 0; GameNextElement(game, &element) && n < 1000000; ++n) {
        if (element.kind == VQGM_MOVE)
            moves += {'m', static_cast<char>(element.piece), static_cast<char>(element.from),
                      static_cast<char>(element.to)};
        else if (element.kind == VQGM_VARIATION_START)
            moves += '(';
        else if (element.kind == VQGM_VARIATION_END)
            moves += ')';
    }
    GameDestroy(game);
    return moves;
}

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the tag (from its "[" to its end) is [Name "value"] with blanks
// between, the value without line ends and escapes (the base resolves
// them in a FEN, the game module reads the FEN as it stands).
bool PlainTag(std::string_view tag) {
    if (tag.find('\\') != std::string_view::npos) return false;
    std::size_t p = 1;
    while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t')) ++p;
    const std::size_t name = p;
    while (p < tag.size() && IsNameByte(tag[p])) ++p;
    if (p == name) return false;
    while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t')) ++p;
    if (p >= tag.size() || tag[p] != '"') return false;
    std::size_t close = tag.size() - 1;
    if (tag.back() != ']') return false;
    while (close > p && (tag[close - 1] == ' ' || tag[close - 1] == '\t')) --close;
    return close > p + 1 && tag[close - 1] == '"';
}

// Whether the game's text (a byte-order mark passed over) has tags of the
// plain shape only, as the game module finds them, and no "[" behind them,
// and no byte-order mark further on (the module passes one over at the
// start of what it reads, which the base's moves text may start with).
bool PlainGame(std::string_view game) {
    if (game.starts_with(vqbytes::kUtf8Mark)) game.remove_prefix(vqbytes::kUtf8Mark.size());
    if (game.find(vqbytes::kUtf8Mark) != std::string_view::npos) return false;
    std::size_t pos = 0;
    for (;;) {
        while (pos < game.size() && static_cast<unsigned char>(game[pos]) <= 32) ++pos;
        if (pos >= game.size() || game[pos] != '[') break;
        const std::size_t end = vqbytes::TagEnd(game, pos);
        if (!PlainTag(game.substr(pos, end - pos))) return false;
        pos = end;
    }
    return game.find('[', pos) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqdb::TPgnText text(data, size);
    std::vector<std::uint32_t> offsets, plain;
    text.IndexGames(offsets);
    text.IndexGamesPlain(plain);
    if (offsets != plain) vqfuzz::Broken("the index on runs differs from the index byte by byte");
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    for (std::size_t g = 0; g < offsets.size(); ++g) {
        const std::size_t end = g + 1 < offsets.size() ? offsets[g + 1] : size;
        const std::string_view game = all.substr(offsets[g], end - offsets[g]);
        if (!PlainGame(game)) continue;
        text.SetEnd(static_cast<std::int64_t>(end));
        const std::vector<vqdb::TPgnSlot> slots = vqdb::PgnSlotsOf(text, offsets[g], 0);
        text.SetEnd(text.Size());
        if (ModuleMoves(game) != ModuleMoves(slots.back().value))
            vqfuzz::Broken("the game module reads a game's text otherwise than the base's moves text");
    }
    return 0;
}
