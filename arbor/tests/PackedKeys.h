// Keys of the tree tests and benchmarks: positions of seeded random games,
// packed into the compact position code, and the pattern in which the
// database library adds node numbers to a U or full tree.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/TFullDllData.h"
#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"

namespace arbor::test {

using Bytes = std::vector<uint8_t>;

// At least n distinct packed positions of random games from the initial
// position (games of up to 60 plies).
inline std::vector<Bytes> RandomGameKeys(uint32_t seed, size_t n) {
    std::mt19937 random(seed);
    TCPSPackingPosition packer(1, GetPackTableFileName(1));
    std::set<Bytes> seen;
    std::vector<Bytes> keys;
    while (keys.size() < n) {
        vqchess::TGenerator g;
        g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 0; ply < 60 && keys.size() < n; ++ply) {
            const int length = packer.Pack(g);
            if (length > 0) {
                Bytes key(packer.Bytes(), packer.Bytes() + length);
                if (seen.insert(key).second) keys.push_back(std::move(key));
            }
            if (!vqtesting::PlayRandomMove(g, random)) break;
        }
    }
    return keys;
}

// Adds number n to the key's list as the database library does: a new key
// gets a list of one; a known key's list is read, extended and written back.
inline void AddNumber(TFullDllData& data, const Bytes& key, uint32_t n) {
    const int added = data.LocateKey(key.data(), static_cast<int>(key.size()));
    static thread_local std::vector<uint8_t> list;
    list.clear();
    if (added == 0) {
        if (!data.SeekKey(key.data(), static_cast<int>(key.size()))) return;
        const uint8_t* p = data.Path5().Data();
        const int32_t length = data.Path5().DataLength();
        int32_t i = 0;
        while (i + 4 <= length && (LoadLE32(p + i) & TFullDllData::kLastNumber) == 0) i += 4;
        if (i + 4 > length) return;
        list.assign(p, p + i + 4);
        list[list.size() - 1] &= 0x7F;
    } else if (added != 1) {
        return;
    }
    list.resize(list.size() + 4);
    StoreLE32(list.data() + list.size() - 4, n | TFullDllData::kLastNumber);
    data.Path5().ReplaceElementData(list.data(), static_cast<int32_t>(list.size()));
}

// The numbers of the element the handle stands on.
inline std::vector<uint32_t> NumbersOf(TFullDllData& data) {
    data.KeyToPosition();
    data.LoadRecord();
    return {data.Numbers(), data.Numbers() + data.NumberCount()};
}

}  // namespace arbor::test
