// The brute-force position index of the index tests: every node's packed
// key with the node offsets in walk order, read straight from a ".td" tree
// stream, and what an index file holds for a key.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arbor.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb::test {

using TKey = std::vector<std::uint8_t>;
// The flag on the last offset of an index element's list.
inline constexpr std::uint32_t kLast = 0x80000000u;

// PackPosition's key of every node but those reached by a null move, the
// root included, with the node offsets in walk order.
inline std::map<TKey, std::vector<std::uint32_t>> BruteIndex(const std::string& data, std::int32_t games) {
    std::unique_ptr<TArrayFile> file = TDiskFile::OpenNamed(-1, data, kAccessRead, kShareRead);
    file->SetRecordSize(1);
    TTreeStream s;
    std::map<TKey, std::vector<std::uint32_t>> index;
    if (!s.Open(*file, games)) return index;
    TTreeGamer g;
    g.SetMode(0);
    auto add = [&] {
        ARBOR_Position p{};
        p.board = g.GetBoard();
        p.side = g.SideToMove();
        p.castling = g.GetCastling();
        p.ep = g.GetEnPassant();
        std::uint8_t key[64] = {};
        const int n = PackPosition(&p, key);
        index[TKey(key, key + n)].push_back(static_cast<std::uint32_t>(s.GetOffset()));
    };
    s.Rewind();
    add();
    std::uint8_t m[3];
    for (;;) {
        const std::int32_t flags = s.NextMove(m);
        for (int i = 0; i < s.Pops(); ++i) g.PopPosition();
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < s.Pushes(); ++i) g.PushPosition();
        g.ExecuteMove(m, 3);
        if (m[0] != kCodeNullMove) add();
    }
    return index;
}

// The offsets an index holds for the key, flags as stored.
inline std::vector<std::uint32_t> Listed(ARBOR_Tree* tree, const TKey& key) {
    std::int32_t bytes = 0;
    const std::uint8_t* data = Search(tree, key.data(), static_cast<std::int32_t>(key.size()), &bytes);
    std::vector<std::uint32_t> list(data ? static_cast<std::size_t>(bytes) / 4 : 0);
    if (data) std::memcpy(list.data(), data, list.size() * 4);
    return list;
}

// The offsets with the last one flagged.
inline std::vector<std::uint32_t> Flagged(std::vector<std::uint32_t> offsets) {
    offsets.back() |= kLast;
    return offsets;
}

}  // namespace vqdb::test
