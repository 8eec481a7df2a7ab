// The stand-in Genius library bin/engines/libgenius.so: eng_StartThread runs
// one loop per parameter block on the caller's thread, eng_ProcessMessage
// queues codes for it. Each block plays through its own UCI program
// (stockfish, or the program VQ_STANDIN_UCI names): the game record becomes
// a UCI position, the time-control and clock records its limits, and each
// "info" line an info record handed to the report callback. The initial
// data are not read.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "platform/uci/TUciChild.h"

#define GENIUS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vqchess::TLine;
using vqchess::TMoveCode;
using vqplatform::TUciChild;

constexpr const char* kDefaultProgram = "/usr/games/stockfish";
// A silent program is asked "isready" after kQuiet and counts as hung
// without an answer within kAnswer.
constexpr std::chrono::milliseconds kQuiet{1500};
constexpr std::chrono::milliseconds kAnswer{4500};
constexpr std::chrono::milliseconds kHandshake{20000};

// The block's layout on this build (address fields pointer-width).
struct TBlock {
    std::int32_t StartCode;
    std::int32_t State;
    void (*Debug)();
    void* Reserved;
    std::uint8_t* Info;
    struct TGame* Game;
    std::uint8_t* InitData;
    std::uint8_t* TimeControl;
    std::uint8_t* Clock;
    std::uint8_t* LegalMoves;
    void (*Report)(void*);
    std::int32_t HashKilobytes;
    void* Engine;
};
struct TGame {
    std::int32_t StartKind;
    std::uint8_t* StartBlock;
    std::uint8_t* CurrentBlock;
    std::uint8_t* PlyOffsets;
    std::uint8_t* Moves;
};

// The host refreshes the block's records while this thread reads them, and
// reads what it writes: every byte goes through an atomic access.
std::uint32_t Byte(const std::uint8_t* p, int i) {
    return std::atomic_ref<const std::uint8_t>(p[i]).load(std::memory_order_relaxed);
}
int Load16(const std::uint8_t* p) {
    return static_cast<int>(Byte(p, 0) | Byte(p, 1) << 8);
}
std::int32_t Load32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(Byte(p, 0) | Byte(p, 1) << 8 | Byte(p, 2) << 16 | Byte(p, 3) << 24);
}
void Store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        std::atomic_ref<std::uint8_t>(p[i]).store(static_cast<std::uint8_t>(v >> (8 * i)),
                                                  std::memory_order_relaxed);
}

std::string SquareName(int index) {
    return {static_cast<char>('a' + (index & 7)), static_cast<char>('8' - (index >> 3))};
}
int IndexOf(int sq) {
    return (7 - vqchess::SquareRank(sq)) * 8 + vqchess::SquareFile(sq);
}

// The FEN of a position block.
std::string BlockFen(const std::uint8_t* block) {
    static const char kLetters[] = " PKN BRQ pkn brq";
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = kLetters[block[row * 8 + file] & 15];
            if (c == ' ') {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row < 7) fen += '/';
    }
    const int ply = Load16(block + 68);
    const bool black = ply & 1;
    fen += black ? " b " : " w ";
    const int rights = block[72] >> 2;
    std::string castling;
    if (rights & 1) castling += 'K';
    if (rights & 2) castling += 'Q';
    if (rights & 4) castling += 'k';
    if (rights & 8) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    const int file = block[73];
    if (file >= 1 && file <= 8) {
        fen += ' ';
        fen += static_cast<char>('a' + file - 1);
        fen += black ? '3' : '6';
    } else {
        fen += " -";
    }
    return fen + " 0 " + std::to_string(ply / 2 + 1);
}

// The UCI text of a move code (castling codes name the king's squares).
std::string UciOfCode(const std::uint8_t* code) {
    std::string text = SquareName(code[0] & 63) + SquareName(code[1] & 63);
    static const char kPromotions[] = "???n?brq";
    if ((code[2] & 8) && (code[2] & 7) >= 3) text += kPromotions[code[2] & 7];
    return text;
}

// The code of a UCI move in the position; false when it is no legal move.
bool CodeOfUci(TLine& position, const std::string& uci, std::uint8_t* code) {
    TMoveCode move;
    if (!position.ParseSquarePair(uci, move)) return false;
    static const std::uint8_t kCodes[8] = {0, 1, 3, 5, 6, 7, 2, 6};
    const int from = vqchess::MoveFromSquare(move), to = vqchess::MoveToSquare(move);
    const int type = vqchess::KindType(position.PieceAt(from));
    int flags = vqchess::MoveIsCapture(move) ? 0x40 : 0;
    if (type == vqchess::ptKing && (to - from == 2 || from - to == 2)) {
        flags |= to > from ? 10 : 8;
    } else if (vqchess::MoveIsPromotion(move)) {
        flags |= 8 + kCodes[vqchess::MovePieceType(move)];
    } else if (type == vqchess::ptPawn && vqchess::SquareFile(from) != vqchess::SquareFile(to) &&
               position.PieceAt(to) == 0) {
        flags |= 9 | 0x40;
    } else {
        flags |= kCodes[type];
    }
    code[0] = static_cast<std::uint8_t>(IndexOf(from));
    code[1] = static_cast<std::uint8_t>(IndexOf(to));
    code[2] = static_cast<std::uint8_t>(flags);
    position.AddRebuiltMove(move);
    return true;
}

class TLoop {
public:
    explicit TLoop(TBlock* block) : block_(block) { std::memset(info_, 0, sizeof info_); }

    void Post(int code) {
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
        changed_.notify_all();
    }

    void Run() {
        block_->Info = info_;
        for (;;) {
            int code = -1;
            {
                std::unique_lock lock(mutex_);
                if (mode_ == 0) changed_.wait(lock, [this] { return !codes_.empty(); });
                if (!codes_.empty()) {
                    code = codes_.front();
                    codes_.pop_front();
                }
            }
            if (code == 4) {
                StopSearch(false);
                if (uci_) uci_->Close();
                return;
            }
            if (code == 0) StopSearch(mode_ == 1);
            if (code == 1 || code == 2 || code == 3) {
                StopSearch(false);
                Begin(code);
            }
            if (mode_ != 0) ReadUci(std::chrono::milliseconds(20));
            // A program that cannot start, died or hangs ends the loop: the
            // host sees the library's thread return.
            if (failed_) return;
        }
    }

private:
    bool EnsureProgram() {
        if (uci_ && uci_->Alive()) return true;
        uci_ = std::make_unique<TUciChild>();
        const char* named = std::getenv("VQ_STANDIN_UCI");
        try {
            uci_->Start({named && *named ? named : kDefaultProgram}, kHandshake);
        } catch (const vqplatform::EUciError&) {
            uci_.reset();
            return false;
        }
        return true;
    }

    // The game of the record up to its current block, as FEN and moves.
    void Game(std::string& fen, std::vector<std::string>& moves) {
        const TGame& g = *block_->Game;
        fen = BlockFen(g.StartBlock);
        const int plies = Load16(g.CurrentBlock + 68) - Load16(g.StartBlock + 68);
        moves.clear();
        for (int i = 0; i < plies; ++i) moves.push_back(UciOfCode(g.Moves + 3 * i));
    }

    void Fail() {
        if (uci_) uci_->Close(std::chrono::milliseconds(0));
        uci_.reset();
        failed_ = true;
        Idle();
    }

    void Begin(int code) {
        if (!EnsureProgram()) {
            Fail();
            return;
        }
        std::string fen;
        std::vector<std::string> moves;
        Game(fen, moves);
        root_ = std::make_unique<TLine>();
        if (root_->SetFEN(fen) != 1) return;
        for (const std::string& m : moves) {
            std::uint8_t c[3];
            if (!CodeOfUci(*root_, m, c)) return;
        }
        vqplatform::TUciLimits limits;
        pondering_ = code == 2;
        if (pondering_) {
            std::uint8_t c[3];
            if (reply_.empty() || !CodeOfUci(*root_, reply_, c)) return;
            moves.push_back(reply_);
            limits.Infinite = true;
        } else if (code == 3) {
            limits.Infinite = true;
        } else {
            const std::uint8_t* tc = block_->TimeControl;
            const bool black = root_->SideToMove() == vqchess::Black;
            const std::uint8_t* clock = block_->Clock + (black ? 16 : 0);
            const int mode = Load16(tc);
            if (mode == 7) {
                limits.Depth = std::max(1, Load16(tc + 20));
            } else if (mode == 6) {
                limits.Infinite = true;
            } else {
                const std::int64_t left = std::max<std::int64_t>(1, Load32(clock + 8) - Load32(clock)) * 1000;
                limits.WTimeMs = limits.BTimeMs = left;
                limits.WIncMs = limits.BIncMs = Load16(tc + 24) * 1000;
                limits.MovesToGo = Load16(clock + 12);
            }
        }
        uci_->Position(fen, moves);
        uci_->Go(limits);
        mode_ = code == 1 ? 1 : 2;
        std::atomic_ref<std::int32_t>(block_->State).store(pondering_ ? 2 : 1);
        Report(4);
    }

    // Stops the search; reports its move when it was a search for one.
    void StopSearch(bool playMove) {
        if (mode_ == 0) return;
        if (!playMove) mode_ = 3;  // the bestmove ends it without a move
        uci_->Stop();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (mode_ != 0 && std::chrono::steady_clock::now() < end) ReadUci(std::chrono::milliseconds(50));
        if (mode_ != 0) {  // slow or deaf to "stop": the next search starts a new program
            uci_->Close(std::chrono::milliseconds(0));
            uci_.reset();
            Idle();
        }
    }

    void Idle() {
        mode_ = 0;
        std::atomic_ref<std::int32_t>(block_->State).store(0);
        Report(4);
    }

    void Report(std::uint32_t bits) {
        Store32(info_, static_cast<std::uint32_t>(Load32(info_)) | bits);
        block_->Report(block_);
    }

    void ReadUci(std::chrono::milliseconds wait) {
        if (!uci_) return;
        const std::optional<std::string> line = uci_->ReadLine(wait);
        if (!line) {
            if (uci_->Ended() || !uci_->Responsive(kQuiet, kAnswer)) Fail();
            return;
        }
        vqplatform::TUciBestMove best;
        if (vqplatform::ParseUciBestMove(*line, best)) {
            const bool play = mode_ == 1;
            reply_ = best.Ponder;
            if (play) {
                TLine position;
                position.AssignGame(*root_);
                std::uint8_t* var = info_ + 20;
                std::memset(var, 0, 6);
                std::memset(info_ + 14, 0, 3);
                if (CodeOfUci(position, best.Move, var)) {
                    if (!best.Ponder.empty()) CodeOfUci(position, best.Ponder, info_ + 14);
                } else {
                    RawCode(best.Move, var);  // handed on for the host to refuse
                }
                mode_ = 0;
                std::atomic_ref<std::int32_t>(block_->State).store(0);
                Report(16 | 4);
            } else {
                Idle();
            }
            return;
        }
        vqplatform::TUciInfo info;
        if (!vqplatform::ParseUciInfo(*line, info)) return;
        std::uint32_t bits = 0;
        if (!info.CurrMove.empty()) {
            TLine position;
            position.AssignGame(*root_);
            if (CodeOfUci(position, info.CurrMove, info_ + 17)) {
                info_[8] = static_cast<std::uint8_t>(info.CurrMoveNumber.value_or(0));
                bits |= 1;
            }
        }
        if (info.Depth) info_[9] = static_cast<std::uint8_t>(std::min(*info.Depth, 255));
        if (!info.Pv.empty() && (info.ScoreCp || info.ScoreMate)) {
            int cp = info.ScoreCp ? *info.ScoreCp : (*info.ScoreMate > 0 ? 12700 : -12700);
            cp = std::clamp(cp, -12799, 12799);
            const int a = std::abs(cp);
            info_[5] = static_cast<std::uint8_t>((a / 100) | (cp < 0 ? 0x80 : 0));
            info_[6] = static_cast<std::uint8_t>(a % 100);
            info_[4] = pondering_ ? 2 : 0;
            TLine position;
            position.AssignGame(*root_);
            std::uint8_t* var = info_ + 20;
            int n = 0;
            for (const std::string& m : info.Pv) {
                if (n == 31 || !CodeOfUci(position, m, var + 3 * n)) break;
                ++n;
            }
            std::memset(var + 3 * n, 0, 3);
            Store32(info_ + 116, static_cast<std::uint32_t>(info.TimeMs.value_or(0)));
            Store32(info_ + 124, static_cast<std::uint32_t>(info.Nodes.value_or(0)));
            bits |= 2;
        }
        if (bits) Report(bits);
    }

    // The squares of a move text that is no legal move, as a pawn's move;
    // nothing for a text that names no squares.
    static void RawCode(const std::string& uci, std::uint8_t* code) {
        if (uci.size() < 4) return;
        for (int i = 0; i < 4; i += 2)
            if (uci[i] < 'a' || uci[i] > 'h' || uci[i + 1] < '1' || uci[i + 1] > '8') return;
        code[0] = static_cast<std::uint8_t>(('8' - uci[1]) * 8 + (uci[0] - 'a'));
        code[1] = static_cast<std::uint8_t>(('8' - uci[3]) * 8 + (uci[2] - 'a'));
        code[2] = 1;
        if (code[0] == code[1]) code[2] = 0;
    }

    TBlock* block_;
    std::uint8_t info_[128];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> codes_;
    std::unique_ptr<TUciChild> uci_;
    std::unique_ptr<TLine> root_;  // the position searched (after the reply when pondering)
    std::string reply_;            // the expected reply of the last move
    bool pondering_ = false;
    int mode_ = 0;  // 0 idle, 1 searching for a move, 2 pondering or analysing, 3 stopping
    bool failed_ = false;
};

std::mutex loopsMutex;
std::map<void*, TLoop*> loops;
std::set<void*> endedLoops;  // blocks whose loop has returned
std::condition_variable loopsChanged;

}  // namespace

GENIUS_EXPORT void eng_StartThread(std::int32_t, void* block) {
    if (!block) return;
    TLoop loop(static_cast<TBlock*>(block));
    {
        std::lock_guard lock(loopsMutex);
        loops[block] = &loop;
        endedLoops.erase(block);
        loopsChanged.notify_all();
    }
    loop.Run();
    std::lock_guard lock(loopsMutex);
    loops.erase(block);
    endedLoops.insert(block);
    loopsChanged.notify_all();
}

GENIUS_EXPORT std::int32_t eng_ProcessMessage(std::int32_t code, void* block) {
    std::unique_lock lock(loopsMutex);
    // A code sent right after the start waits until the loop is there.
    loopsChanged.wait_for(lock, std::chrono::seconds(5),
                          [block] { return loops.count(block) != 0 || endedLoops.count(block) != 0; });
    const auto it = loops.find(block);
    if (it == loops.end() || code < 0 || code > 5) return 1;
    it->second->Post(code);
    return 0;
}
