// A game record of counts and arrays, as another program hands it over:
// refused or taken, never read outside its arrays; a taken record gives a
// game whose own record rebuilds the same game.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "vq20gm.h"

// Reads a game record field by field and offers it to the game module; when it is taken, a second
// game is rebuilt from the first one's own record and both must write the same text. A refused
// record ends the run without a report. GameSeeds writes its record seeds in this field order, so
// the two must change together.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::int32_t lastIndex = in.Take<std::uint8_t>();
    const std::int32_t annotationLength = in.Take<std::uint8_t>();
    VQGM_GameData record{};
    std::vector<std::uint32_t> moves(static_cast<std::size_t>(lastIndex) + 1);
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(lastIndex) + 1);
    for (auto& m : moves) m = in.Take<std::uint32_t>();
    // One byte gives 0 to 255 whatever annotationLength is: with length 3, an offset of 200
    // exceeds the four bytes of notes.
    for (auto& o : offsets) o = in.Take<std::uint8_t>();
    std::vector<std::uint8_t> notes = in.Bytes(static_cast<std::size_t>(annotationLength) + 1);
    // Bytes returns fewer when the input runs out; zeros fill up to annotationLength + 1.
    notes.resize(static_cast<std::size_t>(annotationLength) + 1);
    std::vector<std::uint8_t> start = in.Bytes(72);
    const bool withStart = in.Take<std::uint8_t>() & 1;
    start.resize(72);
    record.lastIndex = lastIndex;
    record.annotationLength = annotationLength;
    record.moves = moves.data();
    record.offsets = offsets.data();
    record.annotations = notes.data();
    record.startBlock = withStart ? start.data() : nullptr;
    record.extraByte = in.Take<std::uint8_t>();
    record.flagsValid = in.Take<std::uint8_t>() & 1;

    VQGM_Game* game = GameCreate();
    if (GameRebuild(game, &record)) {
        VQGM_GameData own{};
        if (!GameGetPointers(game, &own)) vqfuzz::Broken("a rebuilt game gives no record");
        VQGM_Game* copy = GameCreate();
        if (!GameRebuild(copy, &own)) vqfuzz::Broken("a game's own record is refused");
        const char* a = nullptr;
        const char* b = nullptr;
        std::uint32_t la = 0, lb = 0;
        GameWritePgn(game, &a, &la);
        GameWritePgn(copy, &b, &lb);
        // Testing la first keeps memcmp away from pointers that may still be null when both texts
        // are empty.
        if (la != lb || (la && __builtin_memcmp(a, b, la) != 0)) vqfuzz::Broken("a copy writes another text");
        GameDestroy(copy);
    }
    GameDestroy(game);
    return 0;
}
