// Game text read by the game module: no input crashes the reader; a game
// that was read is walked element by element, written, and its text reads
// back to a game with the same moves and variations that writes the same
// text again.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "GameMoves.h"
#include "vq20gm.h"

namespace {

// Whether a text the module wrote must read back to the same moves and
// variations and write the same text again.
constexpr bool kCheckRoundTrip = true;

std::string Write(VQGM_Game* game) {
    const char* text = nullptr;
    std::uint32_t length = 0;
    if (!GameWritePgn(game, &text, &length) || !text) return {};
    return {text, length};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    SetPGNMarkups(data[0] & 1);
    VQGM_Game* game = GameCreate();
    const bool read = GameReadPgn(game, reinterpret_cast<const char*>(data + 1), size - 1) != 0;
    GameFinish(game);
    // Moves and variations alone: annotations may move when read back (a
    // comment of the game written after the moves comes back on the last move).
    const std::string moves = vqfuzz::GameMoves(game);
    const std::string first = Write(game);
    if (kCheckRoundTrip && read && !first.empty()) {
        VQGM_Game* again = GameCreate();
        if (!GameReadPgn(again, first.data(), static_cast<std::uint32_t>(first.size())))
            vqfuzz::Broken("the module's own text does not read back");
        GameFinish(again);
        if (vqfuzz::GameMoves(again) != moves)
            vqfuzz::Broken("the text read back has other moves or variations");
        if (Write(again) != first) vqfuzz::Broken("the text read back writes another text");
        GameDestroy(again);
    }
    GameDestroy(game);
    return 0;
}
