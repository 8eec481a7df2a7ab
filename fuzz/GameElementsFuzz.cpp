// Elements appended one by one, as the database library builds games:
// refused where out of place, and a finished game reads back.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "vq20gm.h"

// Turns the input into at most 4000 elements, offers each to one game, then finishes, rewinds and
// walks it. Append results are ignored, so elements after a refused one still arrive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    VQGM_Game* game = GameCreate();
    // Keeps each annotation's bytes to the end of the run; growth of the outer vector moves the
    // inner buffers, so earlier e.data pointers stay valid.
    std::vector<std::vector<std::uint8_t>> keep;
    std::int8_t board[128];
    for (int n = 0; !in.Empty() && n < 4000; ++n) {
        VQGM_Element e{};
        e.kind = in.Take<std::uint8_t>() % 7;
        e.piece = in.Take<std::uint8_t>();
        e.from = in.Take<std::uint8_t>();
        e.to = in.Take<std::uint8_t>();
        if (e.kind == VQGM_ANNOTATION) {
            keep.push_back(in.Bytes(in.Take<std::uint8_t>()));
            e.length = static_cast<std::uint32_t>(keep.back().size());
            e.data = keep.back().data();
        } else if (e.kind == VQGM_POSITION) {
            const auto cells = in.Bytes(128);
            // Sets all 128 cells even on short input: with 100 bytes left, cells 100 to 127 become
            // 0.
            for (int i = 0; i < 128; ++i)
                board[i] = i < static_cast<int>(cells.size()) ? static_cast<std::int8_t>(cells[i]) : 0;
            e.board = board;
            e.side = in.Take<std::uint16_t>();
            e.castling = in.Take<std::uint8_t>();
            e.ep = in.Take<std::uint8_t>();
        }
        GameAppendElement(game, &e);
    }
    GameFinish(game);
    GameRewind(game);
    VQGM_Element out{};
    for (int n = 0; GameNextElement(game, &out) && n < 1000000; ++n) {}
    GameDestroy(game);
    return 0;
}
