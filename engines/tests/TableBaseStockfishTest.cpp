// The tablebase values against Debian's stockfish on 30 positions of KQK,
// KRK and KPK (both colours, both sides to move) that are won or lost within
// 11 plies. Asked for a mate in at most (d + 1) / 2 moves, stockfish finds
// one of exactly that length in a position won in d plies (a wrong distance
// either finds none or a shorter one); a position lost in d plies is checked
// through the position after the tables' best defence, where the winner
// mates in d / 2. (The first mate stockfish reports in a plain search is
// often longer than the shortest.)
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "engines/TTableBases.h"
#include "engines/tests/TbFixture.h"
#include "testing/RequireTool.h"
#include "testing/ThreePieceFen.h"

namespace {

using namespace vqengines;

constexpr const char* kStockfish = "/usr/games/stockfish";

class UciPeer {
public:
    UciPeer() : child_(Options()) {}
    ~UciPeer() {
        Send("quit");
        child_.CloseStdin();
        if (!child_.WaitFor(std::chrono::milliseconds(2000))) child_.KillAndWait();
    }

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(child_.StdinPipe(), text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // The next line, or false after 20 s without one.
    bool ReadLine(std::string& line) {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd p{child_.StdoutPipe(), POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(child_.StdoutPipe(), chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    bool WaitFor(const std::string& prefix) {
        for (std::string line; ReadLine(line);)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    static vqbase::TSpawnOptions Options() {
        vqbase::TSpawnOptions o;
        o.Args = {kStockfish};
        o.PipeStdin = true;
        o.PipeStdout = true;
        o.NullStderr = true;
        return o;
    }
    vqbase::TChildProcess child_;
    std::string buffer_;
};

// The mate stockfish reports when it searches for a mate in at most `moves`
// moves (at most 60 s: it ends as soon as it has one, which a loaded machine
// can take many seconds to prove the shortest of); 0 when it reports none.
int MateFound(UciPeer& peer, const std::string& fen, int moves) {
    peer.Send("ucinewgame");
    peer.Send("position fen " + fen);
    peer.Send("isready");
    if (!peer.WaitFor("readyok")) return 0;
    peer.Send("go mate " + std::to_string(moves) + " movetime 60000");
    int mate = 0;
    for (std::string line; peer.ReadLine(line);) {
        if (line.rfind("bestmove", 0) == 0) return mate;
        const std::size_t at = line.find(" score mate ");
        if (at != std::string::npos && line.find(" upperbound") == std::string::npos &&
            line.find(" lowerbound") == std::string::npos)
            mate = std::stoi(line.substr(at + 12));
    }
    return mate;
}

TEST(TableBaseStockfishTest, MateDistancesAgreeWithStockfish) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    if (!vqtesting::RequireInstalled({tbtest::kTableFolder + "kqk.gtb.cp4"}, false)) return;
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    ASSERT_EQ(tables.State(), TTableBases::tsOk);
    UciPeer peer;
    peer.Send("uci");
    ASSERT_TRUE(peer.WaitFor("uciok"));
    peer.Send("setoption name Threads value 1");
    peer.Send("setoption name Hash value 16");

    std::mt19937 random(90);
    int tested = 0;
    const char letters[] = {'Q', 'R', 'P'};
    // 12 kinds (piece, colours, side to move), visited in turn until 30
    // positions were tested.
    for (int kind = 0; tested < 30; kind = (kind + 1) % 12) {
        const char letter = letters[kind / 4];
        const bool whiteStrong = (kind & 1) == 0;
        const bool whiteToMove = (kind & 2) == 0;
        for (int attempt = 0; attempt < 10000; ++attempt) {
            const int strongKing = static_cast<int>(random() % 64);
            int piece = static_cast<int>(random() % 64);
            const int weakKing = static_cast<int>(random() % 64);
            if (letter == 'P') piece = 8 + static_cast<int>(random() % 48);
            if (strongKing == piece || strongKing == weakKing || piece == weakKing) continue;
            const std::string fen =
                vqtesting::ThreePieceFen(strongKing, piece, weakKing, letter, whiteStrong, whiteToMove);
            vqchess::TLine line;
            if (line.SetFEN(fen) == 0) continue;
            int score = 0;
            if (!tables.ProbePosition(line, score) || score == 0) continue;
            const int d = 32000 - (score > 0 ? score : -score);
            if (d < 1 || d > 11) continue;
            if (score > 0) {
                EXPECT_EQ(MateFound(peer, fen, (d + 1) / 2), (d + 1) / 2) << fen << " d " << d;
            } else {
                // Lost: after the tables' best defence the winner mates in d / 2.
                vqchess::TMoveCode defence;
                int count = 0;
                int own = 0;
                ASSERT_TRUE(tables.BestMove(line, defence, count, own)) << fen;
                line.AddRebuiltMove(defence);
                const std::string after = line.GetFEN();
                EXPECT_EQ(MateFound(peer, after, d / 2), d / 2) << fen << " then " << after << " d " << d;
            }
            ++tested;
            break;
        }
    }
}

}  // namespace
