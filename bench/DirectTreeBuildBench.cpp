// Building a direct tree to ply 20 from a PGN file of 20,000 seeded random
// games through the tree library's exports, as the database library does
// (per position before each of the first 20 plies: AddPositionGam, then
// AddMoveStat with the game's result class), at budgets of 256 MB and 8 MB,
// and Debian's `polyglot make-book -max-ply 20 -min-game 1` over the same
// games beside it (made standard SAN by pgn-extract first). BM_DirectTreeBuild
// times the tree library's calls alone, on boards kept aside;
// BM_DirectTreePipeline the whole way from the PGN text, as a host goes: the
// games split off the text, each read by the game module (libVQ20_GM.so,
// loaded as a host loads it), its main line replayed from the module's
// elements on the host's board, and the tree built from that. Counters: wall
// and CPU seconds, games per second, positions, (position, move) pairs, and
// what the build held in memory above the sample (peak minus resident
// before it); the pipeline's "read s" is its time in GameReadPgn and
// GameFinish, its "close s" the time of CloseDirectTree (the join of a
// build that spilled).
// With VQ_DIRECT_PGN set the PGN file is also written there; VQ_DIRECT_GAMES
// sets another number of games; with VQ_DIRECT_OUT set the trees are written
// in that folder (direct256.*, direct8.*, pipeline256.*, pipeline8.*) and kept.
// With VQ_DIRECT_PGN_IN set the PGN text is read from that file instead of
// being made: BM_DirectTreeBuild gets its boards from the file's main lines,
// read by the game module and replayed as the pipeline does, before its
// timing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BenchTreeCount.h"
#include "arbor.h"
#include "chess/Pieces.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGames = 20000;

// The number of games: VQ_DIRECT_GAMES, else 20,000.
int GameCount() {
    const char* n = std::getenv("VQ_DIRECT_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : kGames;
}
constexpr int kPlies = 20;
constexpr int kGamePlies = 40;

// One ply of a game: the board before it and the move's squares and piece.
struct TPly {
    int8_t board[128];
    uint16_t side;
    uint8_t castling, ep, piece, from, to;
};

struct TGame {
    std::vector<TPly> plies;
    int resultClass;  // 1 draw, 2 White won, 3 Black won
};

struct TSample {
    std::vector<TGame> games;
    std::string pgn;
};

void FillPly(const vqchess::TGenerator& g, TPly& p) {
    std::memset(p.board, 0, sizeof p.board);
    for (int sq = 0; sq < 128; ++sq) {
        const int v = g.PieceAt(sq);
        if (!vqchess::IsPieceValue(v)) continue;
        int type = vqchess::KindType(v);
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        p.board[sq] = static_cast<int8_t>(vqchess::KindColour(v) ? -type : type);
    }
    p.side = g.SideToMove() == vqchess::Black ? 1 : 0;
    p.castling = static_cast<uint8_t>(g.BlackCastlingRights() * 4 + g.WhiteCastlingRights());
    p.ep = static_cast<uint8_t>(g.GetEnPassantSquare());
}

// Plays a uniformly drawn legal move (promotions to a queen) and keeps its
// squares and the piece after it; false when there is none.
bool PlayMove(vqchess::TGenerator& g, std::mt19937& random, TPly& p) {
    vqtesting::TPlayedMove m;
    if (!vqtesting::PlayRandomMove(g, random, m)) return false;
    p.from = static_cast<uint8_t>(m.from);
    p.to = static_cast<uint8_t>(m.to);
    p.piece = static_cast<uint8_t>(m.piece);
    return true;
}

// One game of a PGN text: its text from its first tag and its result class
// (the [Result] tag: 1 draw, 2 White won, 3 Black won, else 0).
struct TPgnGame {
    std::string_view text;
    int resultClass = 0;
};

int ResultClass(std::string_view value) {
    if (value.starts_with("1/2-1/2")) return 1;
    if (value.starts_with("1-0")) return 2;
    if (value.starts_with("0-1")) return 3;
    return 0;
}

// Splits a PGN text into its games: a game starts at a tag line that follows
// a line other than a tag line.
std::vector<TPgnGame> SplitGames(std::string_view pgn) {
    std::vector<TPgnGame> games;
    std::vector<std::size_t> starts;
    bool inTags = false;
    for (std::size_t start = 0, end; start < pgn.size(); start = end) {
        end = pgn.find('\n', start);
        end = end == std::string_view::npos ? pgn.size() : end + 1;
        const std::string_view line = pgn.substr(start, end - start);
        const bool tag = line.starts_with('[');
        if (tag && !inTags) {
            games.emplace_back();
            starts.push_back(start);
        }
        if (tag && line.starts_with("[Result \"")) games.back().resultClass = ResultClass(line.substr(9));
        inTags = tag;
    }
    for (std::size_t i = 0; i < games.size(); ++i)
        games[i].text =
            pgn.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : pgn.size()) - starts[i]);
    return games;
}

// The host's board of a main line replayed from the game module's move
// elements, in the tree library's position form: signed piece types, Black
// to move in bit 0 of side, castling rights (Black's * 4 + White's, +1
// h-side, +2 a-side), and the en-passant square only when a pawn can take.
struct THostBoard {
    int8_t board[128];
    uint16_t side = 0;
    uint8_t castling = 15;
    uint8_t ep = 0;

    void SetInitial() {
        static constexpr int8_t kBack[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        std::memset(board, 0, sizeof board);
        for (int f = 0; f < 8; ++f) {
            board[f] = kBack[f];
            board[0x10 + f] = 1;
            board[0x60 + f] = -1;
            board[0x70 + f] = static_cast<int8_t>(-kBack[f]);
        }
        side = 0;
        castling = 15;
        ep = 0;
    }
    void SetPosition(const VQGM_Element& e) {
        std::memcpy(board, e.board, sizeof board);
        side = e.side & 1;
        castling = e.castling & 15;
        ep = e.ep;
    }
    // The castling rights lost by a move from or to the square.
    static uint8_t RightsLost(int square) {
        switch (square) {
            case 0x00:
                return 2;
            case 0x04:
                return 3;
            case 0x07:
                return 1;
            case 0x70:
                return 8;
            case 0x74:
                return 12;
            case 0x77:
                return 4;
            default:
                return 0;
        }
    }
    void Play(const VQGM_Element& e) {
        side ^= 1;
        ep = 0;
        if (e.from == 0xFF || e.piece == 0) return;  // null move
        const int from = e.from, to = e.to;
        const int mover = board[from];
        const int sign = mover < 0 ? -1 : 1;
        const int type = mover * sign;
        if (type == 1 && (to & 7) != (from & 7) && board[to] == 0) board[(from & 0x70) | (to & 7)] = 0;
        if (type == 6 && (to - from == 2 || from - to == 2)) {
            const int row = from & 0x70;
            const int rookFrom = to > from ? row + 7 : row, rookTo = to > from ? row + 5 : row + 3;
            board[rookTo] = board[rookFrom];
            board[rookFrom] = 0;
        }
        const bool promotes = type == 1 && ((to & 0x70) == 0 || (to & 0x70) == 0x70);
        board[from] = 0;
        board[to] = static_cast<int8_t>(promotes ? sign * e.piece : mover);
        castling &= static_cast<uint8_t>(~(RightsLost(from) | RightsLost(to)));
        if (type == 1 && (to - from == 32 || from - to == 32)) {
            const int8_t taker = static_cast<int8_t>(-sign);
            if ((((to - 1) & 0x88) == 0 && board[to - 1] == taker) ||
                (((to + 1) & 0x88) == 0 && board[to + 1] == taker))
                ep = static_cast<uint8_t>((from + to) / 2);
        }
    }
};

// The games of a PGN text, their main lines to ply 20 replayed on the
// host's board from the game module's elements, as the pipeline does.
std::vector<TGame> GamesOfText(std::string_view pgn) {
    std::vector<TGame> games;
    VQGM_Game* game = GameCreate();
    THostBoard host;
    for (const TPgnGame& text : SplitGames(pgn)) {
        GameReadPgn(game, text.text.data(), static_cast<uint32_t>(text.text.size()));
        GameFinish(game);
        TGame record;
        record.resultClass = text.resultClass;
        host.SetInitial();
        const bool setUp = GameRewind(game) != 0;
        VQGM_Element e;
        int depth = 0;
        while (record.plies.size() < kPlies && GameNextElement(game, &e)) {
            if (e.kind == VQGM_VARIATION_START) ++depth;
            if (e.kind == VQGM_VARIATION_END) --depth;
            if (setUp && e.kind == VQGM_POSITION) host.SetPosition(e);
            if (depth != 0 || e.kind != VQGM_MOVE) continue;
            TPly p;
            std::memcpy(p.board, host.board, sizeof p.board);
            p.side = host.side;
            p.castling = host.castling;
            p.ep = host.ep;
            p.piece = e.piece;
            p.from = e.from;
            p.to = e.to;
            record.plies.push_back(p);
            host.Play(e);
        }
        games.push_back(std::move(record));
    }
    GameDestroy(game);
    return games;
}

// The seeded games, and their PGN text written by the game module.
const TSample& Sample() {
    static const TSample sample = [] {
        TSample s;
        if (const char* in = std::getenv("VQ_DIRECT_PGN_IN"); in && *in) {
            std::ifstream file(in, std::ios::binary);
            s.pgn.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            s.games = GamesOfText(s.pgn);
            return s;
        }
        std::mt19937 random(20);
        VQGM_Game* game = GameCreate();
        const char* results[4] = {"*", "1/2-1/2", "1-0", "0-1"};
        for (int i = 0, games = GameCount(); i < games; ++i) {
            TGame gameRecord;
            gameRecord.resultClass = 1 + static_cast<int>(random() % 3);
            vqchess::TGenerator g;
            g.BoardBlock() = vqchess::InitialBoardBlock();
            GameClear(game);
            for (int ply = 0; ply < kGamePlies; ++ply) {
                TPly p;
                FillPly(g, p);
                if (!PlayMove(g, random, p)) break;
                gameRecord.plies.push_back(p);
                VQGM_Element e{};
                e.kind = VQGM_MOVE;
                e.piece = p.piece;
                e.from = p.from;
                e.to = p.to;
                if (!GameAppendElement(game, &e)) break;
            }
            GameFinish(game);
            const char* text = nullptr;
            uint32_t length = 0;
            GameWritePgn(game, &text, &length);
            s.pgn += "[Event \"Random " + std::to_string(i + 1) + "\"]\r\n[Result \"" +
                     results[gameRecord.resultClass] + "\"]\r\n\r\n";
            s.pgn.append(text ? text : "", length);
            s.pgn += std::string(" ") + results[gameRecord.resultClass] + "\r\n\r\n";
            s.games.push_back(std::move(gameRecord));
        }
        GameDestroy(game);
        if (const char* out = std::getenv("VQ_DIRECT_PGN")) std::ofstream(out, std::ios::binary) << s.pgn;
        return s;
    }();
    return sample;
}

struct TArbor : vqbench::TBoundModule {
    decltype(&::CreateDirectTree) create = nullptr;
    decltype(&::CloseDirectTree) close = nullptr;
    decltype(&::AddPositionGam) position = nullptr;
    decltype(&::AddMoveStat) stat = nullptr;
    decltype(&::PackPosition) pack = nullptr;

    TArbor() : TBoundModule("libarbor.so") {
        Bind(create, "CreateDirectTree");
        Bind(close, "CloseDirectTree");
        Bind(position, "AddPositionGam");
        Bind(stat, "AddMoveStat");
        Bind(pack, "PackPosition");
    }
};

// Resident and peak resident memory of this process in MB (VmRSS, VmHWM).
double StatusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    return 0;
}

// Starts a new peak of the resident memory (Linux: clear_refs 5).
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU seconds (user and system) of this process, or of its ended children.
double CpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_DirectTreeBuild(benchmark::State& state) {
    const auto budget = static_cast<int32_t>(state.range(0) << 20);
    const TSample& sample = Sample();
    TArbor arbor;
    if (!arbor.create) {
        state.SkipWithError("libarbor.so not loaded");
        return;
    }
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqdirect");
        const char* keep = std::getenv("VQ_DIRECT_OUT");
        const std::string name = keep ? std::string(keep) + "/direct" + std::to_string(state.range(0))
                                      : std::string(dir / "direct");
        ResetPeakMemory();
        const double resident = StatusMB("VmRSS:");
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_SELF);
        ARBOR_Tree* tree = arbor.create(name.c_str(), budget, 0);
        uint8_t key[32];
        for (const TGame& game : sample.games) {
            for (size_t i = 0; i < game.plies.size() && i < kPlies; ++i) {
                const TPly& p = game.plies[i];
                ARBOR_Position record{};
                record.board = p.board;
                record.side = p.side;
                record.castling = p.castling;
                record.ep = p.ep;
                const int32_t n = arbor.pack(&record, key);
                if (n <= 0) continue;
                arbor.position(tree, key, n, p.board);
                ARBOR_MoveStat s{};
                s.kind = 1;
                s.piece = p.piece;
                s.from = p.from;
                s.to = p.to;
                s.counters[game.resultClass] = 1;
                arbor.stat(tree, &s);
            }
        }
        const int32_t written = arbor.close(tree);
        state.counters["s"] = Seconds(start);
        state.counters["cpu s"] = CpuSeconds(RUSAGE_SELF) - cpu;
        state.counters["written"] = written;
        state.counters["games/s"] = sample.games.size() / Seconds(start);
        // What the build held above the games kept for it.
        state.counters["build MB"] = StatusMB("VmHWM:") - resident;
        vqbench::CountTree(name, state);
    }
}
BENCHMARK(BM_DirectTreeBuild)->ArgName("budgetMB")->Arg(256)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

// The game module's exports a host reads PGN games with, bound by name from
// libVQ20_GM.so beside the program.
struct TGameModule : vqbench::TBoundModule {
    decltype(&::GameCreate) create = nullptr;
    decltype(&::GameDestroy) destroy = nullptr;
    decltype(&::GameReadPgn) read = nullptr;
    decltype(&::GameFinish) finish = nullptr;
    decltype(&::GameRewind) rewind = nullptr;
    decltype(&::GameNextElement) next = nullptr;

    TGameModule() : TBoundModule("libVQ20_GM.so") {
        Bind(create, "GameCreate");
        Bind(destroy, "GameDestroy");
        Bind(read, "GameReadPgn");
        Bind(finish, "GameFinish");
        Bind(rewind, "GameRewind");
        Bind(next, "GameNextElement");
    }
    bool Loaded() const { return create && destroy && read && finish && rewind && next; }
};

void BM_DirectTreePipeline(benchmark::State& state) {
    const auto budget = static_cast<int32_t>(state.range(0) << 20);
    const TSample& sample = Sample();
    TArbor arbor;
    TGameModule module;
    if (!arbor.create || !module.Loaded()) {
        state.SkipWithError("libarbor.so or libVQ20_GM.so not loaded");
        return;
    }
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqpipeline");
        const char* keep = std::getenv("VQ_DIRECT_OUT");
        const std::string name = keep ? std::string(keep) + "/pipeline" + std::to_string(state.range(0))
                                      : std::string(dir / "pipeline");
        ResetPeakMemory();
        const double resident = StatusMB("VmRSS:");
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_SELF);
        Clock::duration reading{};
        int64_t unread = 0;
        ARBOR_Tree* tree = arbor.create(name.c_str(), budget, 0);
        VQGM_Game* game = module.create();
        const std::vector<TPgnGame> games = SplitGames(sample.pgn);
        THostBoard host;
        uint8_t key[32];
        for (const TPgnGame& pgn : games) {
            const auto readStart = Clock::now();
            if (!module.read(game, pgn.text.data(), static_cast<uint32_t>(pgn.text.size()))) ++unread;
            module.finish(game);
            reading += Clock::now() - readStart;
            host.SetInitial();
            const bool setUp = module.rewind(game) != 0;
            VQGM_Element e;
            int depth = 0, plies = 0;
            while (plies < kPlies && module.next(game, &e)) {
                if (e.kind == VQGM_VARIATION_START) ++depth;
                if (e.kind == VQGM_VARIATION_END) --depth;
                if (setUp && e.kind == VQGM_POSITION) host.SetPosition(e);
                if (depth != 0 || e.kind != VQGM_MOVE) continue;
                ++plies;
                ARBOR_Position record{};
                record.board = host.board;
                record.side = host.side;
                record.castling = host.castling;
                record.ep = host.ep;
                const int32_t n = arbor.pack(&record, key);
                if (n > 0) {
                    arbor.position(tree, key, n, host.board);
                    ARBOR_MoveStat s{};
                    s.kind = 1;
                    s.piece = e.piece;
                    s.from = e.from;
                    s.to = e.to;
                    s.counters[pgn.resultClass] = 1;
                    arbor.stat(tree, &s);
                }
                host.Play(e);
            }
        }
        module.destroy(game);
        const auto closeStart = Clock::now();
        const int32_t written = arbor.close(tree);
        state.counters["close s"] = Seconds(closeStart);
        state.counters["s"] = Seconds(start);
        state.counters["cpu s"] = CpuSeconds(RUSAGE_SELF) - cpu;
        state.counters["read s"] = std::chrono::duration<double>(reading).count();
        state.counters["written"] = written;
        state.counters["unread"] = static_cast<double>(unread);
        state.counters["games/s"] = games.size() / Seconds(start);
        state.counters["build MB"] = StatusMB("VmHWM:") - resident;
        vqbench::CountTree(name, state);
    }
}
BENCHMARK(BM_DirectTreePipeline)
    ->ArgName("budgetMB")
    ->Arg(256)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_PolyglotMakeBook(benchmark::State& state) {
    const std::string polyglot = "/usr/games/polyglot";
    const std::string pgnExtract = "/usr/games/pgn-extract";
    if (!vqtesting::ToolExists(polyglot) || !vqtesting::ToolExists(pgnExtract)) {
        state.SkipWithError("polyglot or pgn-extract not installed");
        return;
    }
    const TSample& sample = Sample();
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqpolyglot");
        const std::string raw = dir / "games.pgn";
        std::ofstream(raw, std::ios::binary) << sample.pgn;
        // The game module writes the family's move texts (castling "0-0",
        // captures without "x"); pgn-extract rewrites them in standard SAN
        // for polyglot, outside the timing.
        const std::string pgn = dir / "standard.pgn";
        vqtesting::RunTool({pgnExtract, "-s", "-o", pgn, raw}, dir / "extract.log");
        const std::string bin = dir / "book.bin";
        const auto start = Clock::now();
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        const int code = vqtesting::RunTool(
            {polyglot, "make-book", "-pgn", pgn, "-bin", bin, "-max-ply", "20", "-min-game", "1"},
            dir / "log");
        state.counters["s"] = Seconds(start);
        state.counters["cpu s"] = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        state.counters["exit"] = code;
        state.counters["games/s"] = sample.games.size() / Seconds(start);
        std::ifstream in(bin, std::ios::binary);
        std::set<uint64_t> keys;
        int64_t pairs = 0;
        uint8_t entry[16];
        while (in.read(reinterpret_cast<char*>(entry), 16)) {
            uint64_t k = 0;
            for (int i = 0; i < 8; ++i) k = k << 8 | entry[i];
            keys.insert(k);
            ++pairs;
        }
        state.counters["positions"] = static_cast<double>(keys.size());
        state.counters["pairs"] = static_cast<double>(pairs);
    }
}
BENCHMARK(BM_PolyglotMakeBook)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
