// The PGN base and the game module agree on a file's games. The input is the
// text of a .pgn file; the base's index finds its games, the same on runs
// and byte by byte, and the same as the structure scan over the bytes in
// memory finds them (fast and plain). Promises: for every game found, the
// game module reads the game's bytes in the file, the file from the game's
// start to its end (the module takes the first game of what it is given),
// and the moves text that the base gives of the game alike: all read whole
// or all not, to the same moves and variations. Left out: a game whose
// moves text holds a "[" (see below).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "GameMoves.h"
#include "base/PgnScan.h"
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
    moves += vqfuzz::GameMoves(game);
    GameDestroy(game);
    return moves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqdb::TPgnText text(data, size);
    std::vector<std::uint32_t> offsets, plain;
    text.IndexGames(offsets);
    text.IndexGamesPlain(plain);
    if (offsets != plain) vqfuzz::Broken("the index on runs differs from the index byte by byte");
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::vector<std::size_t> scanned = vqbytes::ScanPgnGames(all);
    if (scanned != vqbytes::ScanPgnGamesPlain(all))
        vqfuzz::Broken("the structure scan's fast form differs from its plain twin");
    if (!std::equal(scanned.begin(), scanned.end(), offsets.begin(), offsets.end()))
        vqfuzz::Broken("the structure scan in memory differs from the PGN base's index");
    for (std::size_t g = 0; g < offsets.size(); ++g) {
        const std::size_t end = g + 1 < offsets.size() ? offsets[g + 1] : size;
        const std::string_view game = all.substr(offsets[g], end - offsets[g]);
        text.SetEnd(static_cast<std::int64_t>(end));
        const std::vector<vqdb::TPgnSlot> slots = vqdb::PgnSlotsOf(text, offsets[g], 0);
        text.SetEnd(text.Size());
        // A "[" in the moves (behind the tags and the FEN the base puts
        // first): a tag there starts a game when the moves text is read
        // alone, but not behind the header on its line in the file.
        std::string_view movesText = slots.back().value;
        if (movesText.starts_with("[FEN \"")) movesText.remove_prefix(movesText.find("\"]\r\n") + 4);
        if (movesText.find('[') != std::string_view::npos) continue;
        const std::string moves = ModuleMoves(game);
        if (moves != ModuleMoves(slots.back().value))
            vqfuzz::Broken("the game module reads a game's text otherwise than the base's moves text");
        if (moves != ModuleMoves(all.substr(offsets[g])))
            vqfuzz::Broken("the game module reads a game otherwise with the file's later games behind it");
    }
    return 0;
}
