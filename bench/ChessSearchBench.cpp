// Position search over stored games: TPosMatch per move of 80-ply random
// games, and games per second of the direct replay of native bodies
// (UnpackAndTest) against decoding each body into a game and testing it
// with Find, over the opening file and random games repeated to 100,000
// bodies, for an exact position (early stop), a pattern and a material
// criterion.
#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/record/FieldFactory.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"

namespace {

using namespace vqdb;

// A move cut down to three bytes. The piece is a kind without colour; whoever replays the move
// adds the colour from the side to move.
struct TPlayed {
    std::uint8_t piece, from, to;
};

vqchess::TGenerator Initial() {
    vqchess::TGenerator g;
    g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    return g;
}

// Up to `plies` uniformly drawn legal moves (queen promotions).
std::vector<TPlayed> RandomGame(std::mt19937& random, int plies) {
    // The generator is taken by reference, so successive calls draw different games, while a fixed
    // seed in the caller gives the same set on each run. The game ends early when no move can be
    // played, so it may hold fewer than `plies` moves.
    vqchess::TGenerator g = Initial();
    std::vector<TPlayed> game;
    vqtesting::TPlayedMove m;
    for (int ply = 0; ply < plies && vqtesting::PlayRandomMove(g, random, m); ++ply)
        game.push_back({static_cast<std::uint8_t>(m.piece), static_cast<std::uint8_t>(m.from),
                        static_cast<std::uint8_t>(m.to)});
    return game;
}

TFieldDesc Desc(std::int32_t type) {
    TFieldDesc d;
    d.type = type;
    return d;
}

std::unique_ptr<TDbChessFieldCrit> Crit() {
    // CreateField picks the class from the type number, and kCritTypeBit asks for the criterion
    // instead of the field. The cast is unchecked, so type and class must agree; release() hands
    // the object over to the new pointer.
    return std::unique_ptr<TDbChessFieldCrit>(
        static_cast<TDbChessFieldCrit*>(CreateField(Desc(kChessField | kCritTypeBit)).release()));
}

std::unique_ptr<TDbChessField> Field() {
    return std::unique_ptr<TDbChessField>(
        static_cast<TDbChessField*>(CreateField(Desc(kChessField)).release()));
}

// The three criteria: the board after 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 exactly,
// a white knight on f3 with every other square free, and zone material.
std::unique_ptr<TDbChessFieldCrit> Criterion(int kind) {
    auto c = Crit();
    if (kind == 0) {
        vqchess::TGenerator g;
        g.SetFEN("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4");
        // The board has 128 entries, of which 64 are off the board; the loop fills them all. A
        // value that is no piece gives type 0, which stays 0 under either sign.
        for (int sq = 0; sq < 128; ++sq) {
            const int v = g.PieceAt(sq);
            int type = vqchess::IsPieceValue(v) ? vqchess::KindType(v) : 0;
            // The generator has a kind of its own for a rook that may still castle. It is folded
            // into the plain rook here, before the sign is set for the colour: positive for White,
            // negative for Black.
            if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
            c->NormalPos()[sq] = PieceCode(vqchess::KindColour(v) ? -type : type);
        }
        c->SetRestInfo(1, 0, 0, 0, 3, 0);
    } else if (kind == 1) {
        // The fill comes first, since it would otherwise wipe out the knight. In 0x25 the high
        // digit 2 is the third rank and the low digit 5 the f-file, which makes f3.
        for (int sq = 0; sq < 128; ++sq) c->NormalPos()[sq] = kCodeAny;
        c->NormalPos()[0x25] = WhiteCode(2);
        c->SetRestInfo(1, 0, 0, 0, 3, 0);
    } else {
        for (int sq = 0; sq < 128; ++sq) c->AdvancedPos()[sq] = OnBoard(sq) ? 1 : 0;
        // The first bound lies above the second, so these ranges contain no number. Each counter
        // of each zone starts this way, and ten counters of zone 0 are then overwritten below.
        for (int z = 0; z < kZones; ++z)
            for (int k = 0; k < kCounters; ++k) c->Material(z)[k] = TMaterialRange{INT_MAX, INT_MIN};
        const std::int32_t white[5] = {7, 2, 2, 2, 1}, black[5] = {8, 2, 2, 2, 1};
        for (int k = 0; k < 5; ++k) {
            // Equal bounds ask for an exact count. White's counters start at 0 and Black's at 7,
            // so k = 0..4 fills 0-4 and 7-11; the first pair asks for 7 against 8, and counters 5
            // and 6 keep the range set above.
            c->Material(0)[k] = TMaterialRange{white[k], white[k]};
            c->Material(0)[7 + k] = TMaterialRange{black[k], black[k]};
        }
        c->SetRestInfo(0, 1, 0, 0, 3, 0);
    }
    return c;
}

// Native bodies of the opening file's games and of random games.
const std::vector<std::vector<std::uint8_t>>& Bodies() {
    // Built on the first call and kept until the program ends, so later benchmarks share one list
    // and the returned reference stays valid.
    static const std::vector<std::vector<std::uint8_t>> bodies = [] {
        std::vector<std::vector<std::uint8_t>> out;
        auto f = Field();
        // Packs whatever game the shared field `f` holds at that moment. The bytes are copied out
        // because the buffer lives only until the lambda returns.
        auto pack = [&] {
            const TByteBuffer b = f->PackForBase(kNativeBase, TString::Copy(""));
            out.emplace_back(b.Data(), b.Data() + b.Length());
        };
        // Without the opening file the list holds just the 2,000 random games, so figures from
        // machines with and without it are not comparable.
        if (vqtesting::EcoReferenceInstalled())
            for (const std::string& text :
                 vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n")) {
                f->UnpackFromBase(kPgnBase, reinterpret_cast<const std::uint8_t*>(text.data()),
                                  static_cast<std::int32_t>(text.size()), TString::Copy(""));
                pack();
            }
        std::mt19937 random(3);
        for (int n = 0; n < 2000; ++n) {
            // The field is reused, so it still holds the game packed before; without the clear,
            // the new moves would be appended to that one.
            GameClear(f->GetGame());
            for (const TPlayed& m : RandomGame(random, 80)) {
                VQGM_Element e{};
                e.kind = VQGM_MOVE;
                e.piece = m.piece;
                e.from = m.from;
                e.to = m.to;
                GameAppendElement(f->GetGame(), &e);
            }
            // The game is finished after its last element and before pack() reads it.
            GameFinish(f->GetGame());
            pack();
        }
        return out;
    }();
    return bodies;
}

constexpr int kGames = 100000;

void PosMatchPerMove(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<std::vector<TPlayed>> games;
    // The games are drawn before the timed loop, from a fixed seed, so that move generation is not
    // measured and each criterion meets the same moves.
    for (int n = 0; n < 200; ++n) games.push_back(RandomGame(random, 80));
    auto c = Criterion(static_cast<int>(state.range(0)));
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const auto& game : games) {
            // A new matcher per game, so its construction and Reset are part of the measured time,
            // spread over up to 80 moves.
            TPosMatch pm(*c);
            pm.Reset();
            for (const TPlayed& m : game) {
                // Side() is 1 when White is to move and supplies the colour that TPlayed lacks.
                // The side must be flipped after each move, or the next piece would get the wrong
                // colour. The replay goes on after a match, so whole games are timed.
                pm.MovePiece(pm.Side() == 1 ? WhiteCode(m.piece) : BlackCode(m.piece), m.from, m.to);
                pm.FlipSide();
                benchmark::DoNotOptimize(pm.MatchesInGame());
            }
            moves += static_cast<std::int64_t>(game.size());
        }
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
// The argument is the `kind` of Criterion: 0 the exact position, 1 the knight pattern, 2 the
// material.
BENCHMARK(PosMatchPerMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Direct replay of the stored bodies (`direct`) or decoding each into the
// game and Find.
void SearchBodies(benchmark::State& state, bool direct) {
    // Fetched before the loop, so building the bodies is not timed.
    const auto& bodies = Bodies();
    auto c = Criterion(static_cast<int>(state.range(0)));
    auto f = Field();
    // UnpackAndTest takes no criterion, so it must be bound beforehand. `c` is declared before `f`
    // and therefore destroyed after it, which keeps the bound pointer valid for the field's whole
    // life.
    f->BindCriterion(c.get());
    std::int64_t found = 0;
    for (auto _ : state) {
        for (int n = 0; n < kGames; ++n) {
            // Wraps around the list: with 2,000 bodies, each is visited 50 times in a pass of
            // 100,000.
            const auto& body = bodies[static_cast<std::size_t>(n) % bodies.size()];
            const auto size = static_cast<std::int32_t>(body.size());
            if (direct) {
                f->UnpackAndTest(kNativeBase, body.data(), size, TString::Copy(""));
                found += f->Verdict1();
            } else {
                f->UnpackFromBase(kNativeBase, body.data(), size, TString::Copy(""));
                found += f->Find(*c) != 0;
            }
        }
    }
    state.counters["games/s"] = benchmark::Counter(
        static_cast<double>(kGames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Divided by the iterations to give the hits of one pass, so the count does not depend on how
    // long the benchmark ran and can be compared between the two ways of searching.
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(SearchBodies, Direct, true)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchBodies, DecodeAndFind, false)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
