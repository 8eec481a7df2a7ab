// A base's tree data from outside (the line bound and the coded stream
// behind the header), scanned for a few positions: the scan ends, its runs
// stay inside the game list and its lines inside the bound, and a damaged
// tree is refused with Error 1020 (or 812 for a code the stream must not
// hold, 808 for a branch end without a branch) before anything is read
// outside the file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/TArray.h"
#include "db/core/TMemoryFile.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/trees/TTreeScan.h"

namespace {

using namespace vqdb;

// The initial position with the listed moves (from, to) played on it.
std::unique_ptr<TDbChessFieldCrit> Criterion(int which) {
    static const int lines[][4][2] = {
        {{0, 0}},
        {{0x14, 0x34}},
        {{0x14, 0x34}, {0x64, 0x44}, {0x06, 0x25}, {0x71, 0x52}},
    };
    std::int8_t board[128] = {};
    const std::int8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        board[f] = back[f];
        board[0x10 + f] = 1;
        board[0x60 + f] = -1;
        board[0x70 + f] = static_cast<std::int8_t>(-back[f]);
    }
    const int n = which == 0 ? 0 : which == 1 ? 1 : 4;
    for (int i = 0; i < n; ++i) {
        const int from = lines[which][i][0], to = lines[which][i][1];
        board[to] = board[from];
        board[from] = 0;
    }
    TFieldDesc d;
    d.type = kChessField | kCritTypeBit;
    auto crit = std::unique_ptr<TDbChessFieldCrit>(static_cast<TDbChessFieldCrit*>(CreateField(d).release()));
    BoardToCodes(board, crit->NormalPos());
    crit->SetRestInfo(1, 0, 0, 0, n % 2 ? 2 : 1, 1);
    crit->Prepare();
    return crit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BuildMoveByteInverse();
    vqfuzz::TInput in(data, size);
    const int which = in.Take<std::uint8_t>() % 3;
    const std::int32_t total = in.Take<std::uint16_t>();
    const std::vector<std::uint8_t> rest = in.Rest();
    std::vector<std::uint8_t> file(TTreeScan::kHeaderBytes, 0);
    file.insert(file.end(), rest.begin(), rest.end());
    const auto crit = Criterion(which);
    try {
        TArray tree(TMemoryFile::Create(static_cast<std::int32_t>(file.size())), 1);
        if (!file.empty()) tree.File().WriteAt(0, file.data(), static_cast<std::uint32_t>(file.size()));
        tree.Seek(TTreeScan::kHeaderBytes);
        TTreeScan scan(*crit, tree, total, 1, 7);
        std::int32_t first = 0, count = 0, handed = 0;
        while (scan.FindNext(first, count)) {
            if (first < 0 || count < 1 || first > total - count)
                vqfuzz::Broken("a run outside the game list");
            if (scan.ContinuationLength() < 0 ||
                scan.ContinuationLength() > static_cast<std::int32_t>(rest.size()))
                vqfuzz::Broken("a line beyond the data");
            handed += count;
        }
        if (handed != scan.Hits()) vqfuzz::Broken("hits counted apart from the runs");
    } catch (const fException& e) {
        const std::uint32_t code = e.GetCode();
        if (code != 1020 && code != 812 && code != 808)
            vqfuzz::Broken("tree data refused with another error");
    }
    return 0;
}
