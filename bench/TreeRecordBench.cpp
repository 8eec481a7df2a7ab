// Tree records: packing and unpacking a record like those of a direct tree
// (the 20 moves of the initial position with result triples, a text per move,
// a 40-ply line with two variations) in the version-5 form, and the game line
// alone through the line coder; items are records or lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arbor/TChessRec5.h"
#include "chess/TLine.h"
#include "trees/GameLineCoder.h"

namespace {

using arbor::TChessRec5;

// The packed record and the one it is unpacked into are created with the same parts.
constexpr uint32_t kKind = vqtrees::kPartMoveList | vqtrees::kPartStats | vqtrees::kPartIndex |
                           vqtrees::kPartTexts | vqtrees::kPartLine;

constexpr const char* kLine =
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. O-O Nxe4) 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 "
    "8. c3 O-O 9. h3 Nb8 (9... Na5 10. Bc2 c5) 10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1 Bf8 "
    "14. Ng3 g6 15. a4 c5 16. d5 c4 17. Bg5 h6 18. Be3 Nc5 19. Qd2 h5 20. Bg5 Be7";

bool ReadLine(vqchess::TLine& line) {
    line.Clear();
    // The 40 plies are those of the main line, 20 moves by each side; the two variations in
    // brackets do not add to it.
    const bool read = line.ParseMovesText(kLine) == 0 && line.LastPly() == 40;
    // Parsing leaves the line at another place, so it is put back to the start for its users.
    line.GoToStart();
    return read;
}

bool Fill(TChessRec5& r) {
    vqchess::TLine moves;
    moves.GenerateMoves();
    for (int i = 0; i < moves.MoveCount(); ++i) {
        const int32_t m = r.AddMove(moves.Move(i));
        // Each move gets different numbers: the last one, i = 19, gets 57, 19 and 81.
        r.SetStats(m, {3 * i, i, 100 - i});
        r.Texts().AddText(m, 4, "move text " + std::to_string(i));
    }
    // Replaces the 0, 0 and 100 that the loop gave index 0 with larger numbers.
    r.SetStats(0, {1000, 500, 800});
    r.SetIndex(42);
    // The line is parsed straight into the record's own line, and only when all 20 moves were
    // added.
    return r.MoveCount() == 20 && ReadLine(r.NewLine());
}

void BM_TreeRecordPack(benchmark::State& state) {
    TChessRec5 r(kKind, true, 1000, 0xFFFFFFFF);
    if (!Fill(r)) return state.SkipWithError("record not built");
    int64_t bytes = 0;
    for (auto _ : state) {
        // The head is packed anew in each iteration, before the body, so the time covers the whole
        // record.
        r.PackHead();
        bytes = r.Pack();
        benchmark::DoNotOptimize(r.OutputBuffer());
    }
    if (bytes <= 0) state.SkipWithError("record not packed");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeRecordPack);

void BM_TreeRecordUnpack(benchmark::State& state) {
    TChessRec5 r(kKind, true, 1000, 0xFFFFFFFF);
    if (!Fill(r)) return state.SkipWithError("record not built");
    r.PackHead();
    const int32_t size = r.Pack();
    const auto* out = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    // A copy of the output, so unpacking does not read from the buffer of the record that packed
    // it.
    const std::vector<uint8_t> bytes(out, out + size);
    // One record is loaded again and again, so its construction is not timed.
    TChessRec5 back(kKind, true, 1000, 0xFFFFFFFF);
    for (auto _ : state) {
        if (!back.LoadFromBytes(bytes.data(), size)) return state.SkipWithError("record not unpacked");
        benchmark::DoNotOptimize(back.MoveCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeRecordUnpack);

struct LineBuffer {
    LineBuffer() { s.SetBuffer(buffer); }
    // Declared before the stream, so it is constructed first and outlives the stream that uses it.
    vqtrees::TWordBuffer buffer{4096};
    vqtrees::TBitStream s;
};

void BM_GameLinePack(benchmark::State& state) {
    vqchess::TLine line;
    if (!ReadLine(line)) return state.SkipWithError("line not read");
    LineBuffer b;
    for (auto _ : state) {
        // The stream gets its own buffer again before each pass, so each line is packed from the
        // same starting point.
        b.s.SetBuffer(b.s.Buffer());
        benchmark::DoNotOptimize(vqtrees::PackGameLine(b.s, line));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameLinePack);

void BM_GameLineUnpack(benchmark::State& state) {
    vqchess::TLine line;
    if (!ReadLine(line)) return state.SkipWithError("line not read");
    LineBuffer b;
    if (vqtrees::PackGameLine(b.s, line) <= 0) return state.SkipWithError("line not packed");
    vqchess::TLine back;
    for (auto _ : state) {
        // The target line is reused, so the moves of the pass before have to go first.
        back.Clear();
        b.s.SetBuffer(b.s.Buffer());
        if (vqtrees::UnpackGameLine(b.s, back) != 1) return state.SkipWithError("line not unpacked");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameLineUnpack);

}  // namespace
