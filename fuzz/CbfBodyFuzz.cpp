// The .cbf record's name texts split into fields and its move body read by
// the game module: byte 0 and 1 give the lengths of the two texts, the rest
// is the body. Nothing may read outside its bytes, and a body that reads
// must read back.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "db/core/CbfNames.h"
#include "vq20gm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::size_t a = in.Take<std::uint8_t>() & 63, b = in.Take<std::uint8_t>() & 63;
    const std::string first = in.Text(a), second = in.Text(b);
    vqdb::CbfGameNames(first, second, (a & 1) != 0);
    const std::vector<std::uint8_t> body = in.Rest();
    VQGM_Game* game = GameCreate();
    if (GameReadCbf(game, body.data(), static_cast<std::uint32_t>(body.size()))) {
        GameFinish(game);
        GameRewind(game);
        VQGM_Element e{};
        for (int n = 0; GameNextElement(game, &e) && n < 1000000; ++n) {}
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(game, &text, &length);
    }
    GameDestroy(game);
    return 0;
}
