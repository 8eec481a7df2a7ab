// Stored game bodies: packing games of the game module into the one-byte
// move code, unpacking bodies into games, and decoding bodies on a piece
// list alone; over the games of pgn-extract's eco.pgn and the chess model's
// random-game fixture, repeated to about a million games per run.
//
// With VQBENCH_GAMES_PGN set, the same games are written there as one PGN
// file first, for the outside peers (bench/peers/game_body_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/core/GameHandle.h"
#include "db/core/MoveCode.h"
#include "db/core/TCodePosition.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/record/FieldFactory.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/GmMoveElement.h"

namespace {

using namespace vqdb;

struct TBenchGames {
    std::vector<TGameHandle> games;
    std::vector<std::vector<std::uint8_t>> bodies;
    std::int64_t plies = 0;
};

// The fixture's games, built move by move (UCI moves, types from the FEN
// before each move).
void AddFixtureGames(TBenchGames& set) {
    std::istringstream in(vqtesting::ReadText(vqtesting::SourcePath("chess/tests/data/random_games.txt")));
    TGameHandle game;
    std::string before;
    for (std::string line; std::getline(in, line);) {
        if (line == "game" || line == "end") {
            if (game) {
                GameFinish(game.get());
                set.games.push_back(std::move(game));
            }
            if (line == "game") game = NewGame();
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("start ", 0) == 0) {
            before = line.substr(6);
            continue;
        }
        const std::string uci = line.substr(0, line.find(' '));
        const VQGM_Element e = vqtesting::GmMoveElement(uci, before);
        GameAppendElement(game.get(), &e);
        before = line.substr(line.find(' ') + 1);
    }
    if (game) {
        GameFinish(game.get());
        set.games.push_back(std::move(game));
    }
}

const TBenchGames& Games() {
    static const TBenchGames set = [] {
        TBenchGames s;
        for (const std::string& text :
             vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n")) {
            s.games.push_back(NewGame());
            GameReadPgn(s.games.back().get(), text.data(), static_cast<std::uint32_t>(text.size()));
            GameFinish(s.games.back().get());
        }
        AddFixtureGames(s);
        TMoveEncoder encoder;
        for (const TGameHandle& g : s.games) {
            EncodeGame(g.get(), encoder);
            s.bodies.emplace_back(encoder.Bytes().Data(), encoder.Bytes().Data() + encoder.Bytes().Count());
            for (std::uint8_t c : s.bodies.back()) s.plies += IsMoveCode(c) ? 1 : 0;
        }
        if (const char* path = std::getenv("VQBENCH_GAMES_PGN")) {
            std::ofstream out(path, std::ios::binary);
            int n = 0;
            for (const TGameHandle& g : s.games) {
                const char* text = nullptr;
                std::uint32_t length = 0;
                GameWritePgn(g.get(), &text, &length);
                out << "[Event \"Bench\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" << ++n
                    << "\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n";
                out << std::string(text, length) << " *\n\n";
            }
        }
        return s;
    }();
    return set;
}

// Rounds over the game set (2,014 games of eco.pgn and 40 of the fixture)
// that make about a million games; a constant, so that registering the
// benchmarks loads nothing.
constexpr std::int64_t kRounds = 487;

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Games().plies);
    state.counters["games"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<std::int64_t>(Games().games.size())));
}

void BM_GameBodyPack(benchmark::State& state) {
    const TBenchGames& set = Games();
    TMoveEncoder encoder;
    for (auto _ : state)
        for (const TGameHandle& g : set.games) {
            EncodeGame(g.get(), encoder);
            benchmark::DoNotOptimize(encoder.Bytes().Count());
        }
    Report(state);
}
BENCHMARK(BM_GameBodyPack)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_GameBodyUnpack(benchmark::State& state) {
    const TBenchGames& set = Games();
    TFieldDesc desc;
    desc.type = kChessField;
    auto field = CreateField(desc);
    const TString none = TString::TStringFromText("");
    for (auto _ : state)
        for (const std::vector<std::uint8_t>& body : set.bodies)
            field->UnpackFromBase(kNativeBase, body.data(), static_cast<std::int32_t>(body.size()), none);
    Report(state);
}
BENCHMARK(BM_GameBodyUnpack)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// Decoding alone: every move element on a piece list, no game built.
void BM_GameBodyDecode(benchmark::State& state) {
    const TBenchGames& set = Games();
    TCodePosition position;
    TTwoByteMove move;
    for (auto _ : state)
        for (const std::vector<std::uint8_t>& body : set.bodies) {
            position.SetPosition(InitialPieceList(), 0);
            for (std::size_t i = 0; i < body.size(); i += ElementSize(body.data(), body.size(), i))
                if (IsMoveCode(body[i])) position.ApplyMove(&body[i], body.size() - i, move);
            benchmark::DoNotOptimize(move);
        }
    Report(state);
}
BENCHMARK(BM_GameBodyDecode)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace
