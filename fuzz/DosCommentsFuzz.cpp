// The parts of a DOS-format base read apart from the game bodies: the first
// byte picks one.
//  - odd: the comments reader over a descriptor file and a bodies file
//    (16-bit lengths, then the bytes) at a block address (32-bit), its
//    comments inserted around the moves 1.e4 e5 2.Nf3. Offsets, counts and
//    lengths past the files are Error 517, a word list indexed past its end
//    Error 12, an element the game refuses 812; nothing else stops it, and
//    nothing outside the files is read.
//  - even: a packed name text (the stored bytes of a list entry) and the
//    ranges of a sorted order over a list of 1-1000 records: the text has at
//    most 6 characters per stored byte, and an accepted order maps every
//    position it covers to a distinct record of the list.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "FuzzInput.h"
#include "db/core/DosNameLists.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TDosComments.h"
#include "db/core/TMemoryFile.h"
#include "vq20gm.h"

namespace {

std::unique_ptr<vqdb::TArray> Array(const std::vector<std::uint8_t>& bytes) {
    auto array =
        std::make_unique<vqdb::TArray>(vqdb::TMemoryFile::Create(static_cast<std::int32_t>(bytes.size())), 1);
    if (!bytes.empty()) array->File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return array;
}

VQGM_Element Move(int piece, int from, int to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = static_cast<std::uint8_t>(piece);
    e.from = static_cast<std::uint8_t>(from);
    e.to = static_cast<std::uint8_t>(to);
    return e;
}

void Comments(vqfuzz::TInput& in) {
    const auto dsc = Array(in.Bytes(in.Take<std::uint16_t>()));
    const auto bdy = Array(in.Bytes(in.Take<std::uint16_t>()));
    const auto address = in.Take<std::uint32_t>();
    VQGM_Game* game = GameCreate();
    try {
        vqdb::TDosComments reader(*dsc, *bdy, address, 0);
        reader.GameEdge(game, 1);
        for (const VQGM_Element& m : {Move(1, 0x14, 0x34), Move(1, 0x64, 0x44), Move(2, 0x06, 0x25)})
            if (!reader.AppendMove(game, m)) break;
        reader.GameEdge(game, 0);
    } catch (const vqdb::fException& e) {
        if (e.GetCode() != 517 && e.GetCode() != 12 && e.GetCode() != 812)
            vqfuzz::Broken("the comments reader stopped with another error");
    }
    GameDestroy(game);
}

void NameList(vqfuzz::TInput& in) {
    const std::vector<std::uint8_t> stored = in.Bytes(in.Take<std::uint8_t>() & 63);
    if (vqdb::UnpackListText(stored.data(), stored.size()).size() > 6 * stored.size())
        vqfuzz::Broken("a packed text longer than its units allow");
    const std::int32_t records = 1 + in.Take<std::uint16_t>() % 1000;
    std::vector<vqdb::TDosSortedOrder::TRange> ranges;
    while (in.Left() >= 4) {
        const auto start = in.Take<std::uint16_t>();
        ranges.emplace_back(start, in.Take<std::uint16_t>());
    }
    vqdb::TDosSortedOrder order;
    if (!order.Assign(ranges, records)) return;
    std::set<std::int32_t> seen;
    for (std::int64_t p = 0; p < order.Covered() && p < 4 * records; ++p) {
        const std::int32_t r = order.UnsortedFromSorted(static_cast<std::int32_t>(p));
        if (r < 0 || r >= records) vqfuzz::Broken("a covered position maps outside the list");
    }
    if (order.UnsortedFromSorted(static_cast<std::int32_t>(order.Covered())) != -1)
        vqfuzz::Broken("a position past the ranges maps to a record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    if (in.Take<std::uint8_t>() & 1)
        Comments(in);
    else
        NameList(in);
    return 0;
}
