// Position statistics: the distinct move lines of the games that a position
// search found, each with its number of games per result class (0 no
// result, 1 draw, 2 White won, 3 Black won). Drivers feed it game by game,
// either with games of the game module or with stored move bytes that are
// turned into games at the end (MakeGames); the caller reads the game
// entries through the PosStat_ exports and frees the statistics.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/records/fields/TBaseType.h"
#include "vq20gm.h"
#include "vq41db.h"

namespace vqdb {

class TPosStat {
public:
    TPosStat() = default;
    // Destroys every entry's game.
    ~TPosStat();
    TPosStat(const TPosStat&) = delete;
    TPosStat& operator=(const TPosStat&) = delete;

    // Counts the game's first n main-line steps (a game shorter than n
    // continues with null moves) under the result class (outside 0..3: 0).
    void AddGameContinuation(VQGM_Game* game, std::int32_t n, std::int32_t resultClass);
    // Counts a line of stored move bytes; the end flag (kept as first
    // given) asks MakeGames to close the line with a null move.
    void AddCodedContinuation(const std::uint8_t* bytes, std::int32_t length, std::int32_t endFlag,
                              std::int32_t resultClass);
    void MergeCodedContinuation(const std::uint8_t* bytes, std::int32_t length, std::int32_t endFlag,
                                const std::uint32_t* counts);
    // Turns every coded line, in order, into a game entry (the bytes
    // unpacked as a game body of the base type).
    void MakeGames(TBaseType baseType);

    std::int32_t GetPrevCount() const { return static_cast<std::int32_t>(games_.size()); }
    // Error 12 unless n is below the count.
    TPosStatEntry* GetPrevItem(std::int32_t n);
    std::int32_t CodedCount() const { return static_cast<std::int32_t>(coded_.size()); }

private:
    struct TCodedEntry {
        std::string bytes;
        std::int32_t endFlag = 0;
        std::array<std::uint32_t, 4> counts{};
    };
    TCodedEntry& CodedEntry(const std::uint8_t* bytes, std::int32_t length, std::int32_t endFlag);

    std::vector<TCodedEntry> coded_;
    std::unordered_map<std::string, std::size_t> codedIndex_;
    std::vector<TPosStatEntry> games_;
    // Game entries by the key of their main-line steps, and the step
    // counts of the lines.
    std::unordered_map<std::string, std::size_t> gameIndex_;
    std::set<std::int32_t> lengths_;
};

// The main-line step: the next move or position outside variations; the
// null move once the game has none left.
VQGM_Element MainLineStep(VQGM_Game* game);
// Equal first n main-line steps.
bool ContinuationsEqual(VQGM_Game* a, VQGM_Game* b, std::int32_t n);
// The target cleared, then the source's first n main-line steps, finished;
// gives what finishing the target gave.
int CopyContinuation(VQGM_Game* target, VQGM_Game* source, std::int32_t n);

}  // namespace vqdb
