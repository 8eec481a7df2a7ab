// The stand-in engine library: the entries of include/vqtiger.h played
// through a UCI program run as a child (TUciChild). One state per process
// under one mutex; a search holds the search mutex for its whole length and
// takes the state mutex only briefly, so settings may be given while it
// runs. The game is a start position and the moves in coordinates with a
// cursor; positions, legality and game ends come from the chess model.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "chess/TNotaMoveText.h"
#include "platform/uci/TUciChild.h"
#include "vqtiger.h"

namespace {

using vqchess::TLine;
using vqchess::TMoveCode;
using vqplatform::TUciChild;

constexpr const char* kDefaultProgram = "/usr/games/stockfish";
constexpr const char* kHashMagic = "VQ stand-in hash table 1";
// A silent program is asked "isready" after kQuiet and counts as hung
// without an answer within kAnswer; one that does not end its search within
// kStopGrace of "stop" is ended too.
constexpr std::chrono::milliseconds kQuiet{1500};
constexpr std::chrono::milliseconds kAnswer{4500};
constexpr std::chrono::milliseconds kStopGrace{3000};
// Passed to Start as its time allowance. The starting thread holds the search mutex for that long
// but not the state mutex, so settings and queries still get through.
constexpr std::chrono::milliseconds kHandshake{20000};

// The codes CT_Err hands back. Most entries set the error anew, kNoError on success, so the host
// has to read it straight after the call it asks about. Of these codes, kGeneral is the one for
// which CT_ErrMsg returns a text.
enum : int32_t {
    kNoError = 0,
    kGeneral = 1,
    kFileMissing = 3,
    kCorrupted = 4,
    kWriteError = 5,
    kIllegalIndex = 7,
    kUnknown = 10,
    kIllegalValue = 11,
    kIllegalMove = 12,
};

// When both mutexes are needed, the search mutex is taken first and the state mutex second. Taking
// them the other way round could deadlock with a search, which takes the state mutex several times
// while it holds the search mutex.
struct State {
    std::mutex mutex;  // everything below but the search
    std::recursive_mutex searchMutex;
    int32_t error = 0;
    std::string errorMessage;  // why the last search failed, for kGeneral
    // Backs the pointers returned to the host by CT_Get and CT_ErrMsg. The next text answer
    // overwrites it.
    std::string answer;
    std::string startFen;  // empty: the initial position
    std::vector<std::string> moves;
    // How many of the moves lead to the current position, from 0 to moves.size(). Moves past it
    // stay after CT_Goto steps back, until a newly played move cuts them off.
    std::size_t cursor = 0;
    // HTSize is in kilobytes: 16384 becomes 16 for the program's Hash option, which counts
    // megabytes. AvgTime is in hundredths of a second: 500 becomes a move time of 5000 ms.
    std::map<std::string, int32_t> numbers{
        {"HTSize", 16384}, {"TimeMode", 1}, {"AvgTime", 500}, {"Depth", 43}, {"PermanentBrain", 0}};
    std::map<std::string, std::string> texts;
    CT_CallBack callback = nullptr;
    void* user = nullptr;
    // The last search.
    std::string bestLine, best, reply, score = "0", iteration = "0";
    // The same two moves as best and reply, but in coordinates. replyUci is what a later ponder
    // search assumes the opponent will play.
    std::string bestUci, replyUci;
    int32_t thinkTime = 0, positions = 0;
    bool ponderReady = false;  // played a move and knows the expected reply
    // The UCI program (used by the search and under the search mutex).
    std::unique_ptr<TUciChild> uci;
    // The size last sent to the running child. 0 stands for nothing sent yet and forces a send,
    // since a search asks for at least 1.
    int hashSent = 0;
};

// Made on first use and freed by CT_Terminate, never by an exit-time
// destructor: a search thread of the host may still be inside the library
// while the process runs those.
std::atomic<State*> theState{nullptr};
std::mutex stateMaking;

// The first load is the fast path. Its acquire pairs with the release store below, so a thread
// that sees the pointer also sees the finished State. The second load, under the lock, keeps two
// threads that both found null from making two states.
State& S() {
    if (State* s = theState.load(std::memory_order_acquire)) return *s;
    std::lock_guard lock(stateMaking);
    State* s = theState.load(std::memory_order_relaxed);
    if (!s) {
        s = new State;
        theState.store(s, std::memory_order_release);
    }
    return *s;
}

// Reads two characters and ignores what follows, so it can be pointed into the middle of a move. A
// string that ends early gives NoSquare, because the terminator lies outside both ranges.
int Square(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return vqchess::NoSquare;
    return vqchess::MakeSquare(text[0] - 'a', text[1] - '1');
}

std::string SquareName(int sq) {
    return {static_cast<char>('a' + vqchess::SquareFile(sq)),
            static_cast<char>('1' + vqchess::SquareRank(sq))};
}

// "Ng1f3", "e4", "exd5", "e8=Q", "O-O": readable on the position, never ambiguous.
std::string WrittenMove(TLine& position, const std::string& uci) {
    // Nothing here tests legality. The text is a candidate for PlayUci to look up, and an empty
    // one means the squares are malformed or no piece stands on the first.
    if (uci.size() < 4) return {};
    const int from = Square(uci.c_str()), to = Square(uci.c_str() + 2);
    if (from == vqchess::NoSquare || to == vqchess::NoSquare) return {};
    const int type = vqchess::KindType(position.PieceAt(from));
    const int fileStep = vqchess::SquareFile(to) - vqchess::SquareFile(from);
    // A king stepping two files can only mean castling: e1g1 has a step of +2 and gives "O-O",
    // e1c1 a step of -2 and gives "O-O-O".
    if (type == vqchess::ptKing && (fileStep == 2 || fileStep == -2)) return fileStep > 0 ? "O-O" : "O-O-O";
    if (type == vqchess::ptPawn) {
        // A pawn that changes file is capturing, even when the target square is empty as in en
        // passant, so the board is not asked. e7d8q becomes "exd8" here and "exd8=Q" with the
        // promotion added.
        std::string text = fileStep ? std::string(1, uci[0]) + "x" + SquareName(to) : SquareName(to);
        if (uci.size() >= 5)
            text += std::string("=") + static_cast<char>(std::toupper(static_cast<unsigned char>(uci[4])));
        return text;
    }
    if (type == vqchess::ptNone) return {};
    return std::string(1, vqchess::PieceLetters[type]) + SquareName(from) + SquareName(to);
}

// Plays a coordinate move on the position; false when it is not legal there.
bool PlayUci(TLine& position, const std::string& uci, std::string* written = nullptr) {
    const std::string text = WrittenMove(position, uci);
    TMoveCode move;
    if (text.empty() || position.FindMoveByText(text, move) != vqchess::mtFound) return false;
    // The text can name another move than the one asked for. With white pawns on e2 and e3, "e2e4"
    // is written "e4", which is the move of the e3 pawn; comparing both squares rejects it.
    if (vqchess::MoveFromSquare(move) != Square(uci.c_str()) ||
        vqchess::MoveToSquare(move) != Square(uci.c_str() + 2))
        return false;
    if (written) *written = text;
    position.AddRebuiltMove(move);
    return true;
}

// When ok is false, the position and counts are those reached before the first move that could not
// be played.
struct TReplay {
    std::unique_ptr<TLine> position = std::make_unique<TLine>();
    bool ok = true;
    int halfmoves = 0;
    int repetitions = 1;  // of the current position
};

// Cuts the FEN at its fourth space, keeping placement, side to move, castling rights and en
// passant square. The two move counters are dropped because they would make repeated positions
// look different. "... w KQkq - 4 7" is kept up to the "-".
std::string PlacementKey(const TLine& position) {
    const std::string fen = position.GetFEN();
    std::size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = fen.find(' ', at + 1);
    return fen.substr(0, at);
}

// The game up to a ply, with the counts the game ends need. Called under the state mutex.
TReplay Replay(std::size_t plies) {
    TReplay r;
    if (!S().startFen.empty()) {
        r.position->SetFEN(S().startFen);
        std::istringstream fields(S().startFen);
        std::string skip;
        // The halfmove clock is the fifth FEN field, so four are skipped. A game that starts with
        // a clock of 30 reaches the 100-halfmove limit after 70 quiet halfmoves.
        for (int i = 0; i < 4; ++i) fields >> skip;
        fields >> r.halfmoves;
    }
    // The start position counts as its own first occurrence, so returning to it twice makes three.
    std::map<std::string, int> seen{{PlacementKey(*r.position), 1}};
    for (std::size_t i = 0; i < plies && i < S().moves.size(); ++i) {
        const std::string& uci = S().moves[i];
        const int from = Square(uci.c_str()), to = Square(uci.c_str() + 2);
        // Has to be worked out before PlayUci changes the board. A pawn move or a capture restarts
        // the clock; en passant is covered by the pawn test although its target square is empty.
        const bool reset =
            vqchess::KindType(r.position->PieceAt(from)) == vqchess::ptPawn || r.position->PieceAt(to) != 0;
        if (!PlayUci(*r.position, uci)) {
            r.ok = false;
            return r;
        }
        r.halfmoves = reset ? 0 : r.halfmoves + 1;
        r.repetitions = ++seen[PlacementKey(*r.position)];
    }
    return r;
}

std::string UciOfCode(uint32_t code) {
    // The low byte is the target square, the next the origin, the third the promotion piece. A
    // square byte has file + 1 in its high half and rank + 1 in its low half, so e2 is 0x52, e4 is
    // 0x54 and the code 0x5254 gives "e2e4".
    const int to = code & 0xFF, from = (code >> 8) & 0xFF, promotion = (code >> 16) & 0xFF;
    // An origin of 0xFF is no square but marks castling, and the low byte then says which: 0xFF04
    // gives "e8g8". Other values give an empty string.
    if (from == 0xFF) {
        switch (to) {
            case 1:
                return "e1g1";
            case 2:
                return "e1c1";
            case 4:
                return "e8g8";
            case 8:
                return "e8c8";
            default:
                return {};
        }
    }
    auto name = [](int c) -> std::string {
        const int file = (c >> 4) - 1, rank = (c & 15) - 1;
        if (file < 0 || file > 7 || rank < 0 || rank > 7) return {};
        return {static_cast<char>('a' + file), static_cast<char>('1' + rank)};
    };
    std::string uci = name(from) + name(to);
    // A bad square yields an empty name, so a length other than 4 catches an error in either half.
    if (uci.size() != 4) return {};
    // The promotion bits are the piece bits CT_SetPos reads from the board. With none of the four
    // set, the move stays four characters long.
    if (promotion & 0x08)
        uci += 'n';
    else if (promotion & 0x10)
        uci += 'b';
    else if (promotion & 0x20)
        uci += 'r';
    else if (promotion & 0x40)
        uci += 'q';
    return uci;
}

// Every legal move of the position in coordinates.
std::vector<std::string> LegalMoves(TLine& position) {
    std::vector<std::string> moves;
    const int side = position.SideToMove();
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int from = vqchess::MakeSquare(file, rank);
            const int piece = position.PieceAt(from);
            if (!vqchess::IsPieceValue(piece) ||
                (vqchess::KindColour(piece) != 0) != (side == vqchess::Black))
                continue;
            // The targets are kept inside the position and replaced by the next call, so they are
            // read out before moving to another square. They are numbered from 1.
            position.GenerateLegalTargets(from);
            for (int i = 1; i <= position.TargetCount(); ++i) {
                const int to = position.Target(i);
                const std::string uci = SquareName(from) + SquareName(to);
                const int lastRank = side == vqchess::White ? 7 : 0;
                if (vqchess::KindType(piece) == vqchess::ptPawn && vqchess::SquareRank(to) == lastRank) {
                    // Each promotion piece is a move of its own, so excluding e7e8q still leaves
                    // e7e8r, e7e8b and e7e8n to search.
                    for (const char p : {'q', 'r', 'b', 'n'}) moves.push_back(uci + p);
                } else {
                    moves.push_back(uci);
                }
            }
        }
    return moves;
}

std::string LibraryFolder() {
    // Asks the dynamic linker which file holds CT_Init. The hash file thus lies beside the
    // library, whatever the working directory of the host is. Without a path the current folder is
    // used.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&CT_Init), &info) == 0 || !info.dli_fname) return ".";
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

std::string HashFile() {
    return LibraryFolder() + "/ht.dat";
}

// The C entries return a bare pointer, so the text has to outlive the call and is kept in the
// state. Call it with the state mutex held; the pointer holds until the next call.
const char* Answer(std::string text) {
    S().answer = std::move(text);
    return S().answer.c_str();
}

std::string ProgramName() {
    const char* named = std::getenv("VQ_STANDIN_UCI");
    // A variable that is set but empty counts as not set.
    return named && *named ? named : kDefaultProgram;
}

// Starts the UCI program when none runs. Under the search mutex.
bool EnsureProgram() {
    // A living child is kept from one search to the next. One that has died is replaced here, so
    // the host need not do anything after a failure but search again.
    if (S().uci && S().uci->Alive()) return true;
    S().uci = std::make_unique<TUciChild>();
    S().hashSent = 0;
    try {
        S().uci->Start({ProgramName()}, kHandshake);
    } catch (const vqplatform::EUciError& e) {
        S().uci.reset();
        // The state mutex is taken just for the message, after the slow start. The error code is
        // left to Search, which sets kGeneral when this returns false.
        std::lock_guard lock(S().mutex);
        S().errorMessage = "the chess program " + ProgramName() + " cannot be started (" + e.what() + ")";
        return false;
    }
    return true;
}

// Think plays its best move, Analyse leaves the game as it is, and Ponder plays the expected reply
// and its own move, but only after a hit.
enum class TKind { Think, Analyse, Ponder };

// What one search sends to the program and searches from.
struct TSearchSetup {
    std::string position;   // the "position" line
    TLine root;             // the board searched
    std::string ponderUci;  // the reply a ponder search expects
    vqplatform::TUciLimits limits;
    int hash = 0;
};

// Every legal move of the position but the excluded ones (a list ending in 0).
std::vector<std::string> MovesToSearch(TLine& position, const uint32_t* excluded) {
    std::vector<std::string> skip, moves;
    // A code that cannot be decoded becomes an empty string, which matches no legal move and so
    // excludes nothing.
    for (const uint32_t* e = excluded; *e; ++e) skip.push_back(UciOfCode(*e));
    for (const std::string& m : LegalMoves(position))
        if (std::find(skip.begin(), skip.end(), m) == skip.end()) moves.push_back(m);
    return moves;
}

// The limits of the search from the settings. Under the state mutex.
vqplatform::TUciLimits SearchLimits(TKind kind, int32_t time) {
    vqplatform::TUciLimits limits;
    const int mode = S().numbers["TimeMode"];
    // Analysis ignores TimeMode and runs until the callback returns a stop code or the program
    // ends it by itself.
    if (kind == TKind::Analyse) {
        limits.Infinite = true;
    } else if (mode == 0) {
        limits.Depth = std::max(1, S().numbers["Depth"]);
    } else if (mode == 1) {
        limits.MoveTimeMs = std::max<int64_t>(10, static_cast<int64_t>(S().numbers["AvgTime"]) * 10);
    } else {
        // The host gives one clock in hundredths of a second, and both sides get it: 6000 becomes
        // 60000 ms each. The floor of 10 ms keeps a zero or negative time from reaching the
        // program.
        limits.WTimeMs = limits.BTimeMs = std::max<int64_t>(10, static_cast<int64_t>(time) * 10);
        // Looking up a setting that was not given creates it as 0, which leaves MovesToGo unset.
        const int32_t perPeriod = S().numbers["ControlNb[0]"];
        // cursor / 2 is the number of full moves played. With 40 moves per period and the cursor
        // at 25, 12 are done and 28 remain; at 80 a new period starts with 40. The result is at
        // least 1.
        if (perPeriod > 0 && perPeriod < 1000)
            limits.MovesToGo =
                perPeriod - static_cast<int>((S().cursor / 2) % static_cast<std::size_t>(perPeriod));
    }
    // Set on top of the time limits, not in place of them, so that they are already known to the
    // program when the ponder hit turns the search into a normal one.
    limits.Ponder = kind == TKind::Ponder;
    return limits;
}

// The setup of a search from the game at the cursor; false, with the error
// set, when the game cannot be replayed or a ponder search has no reply.
bool PrepareSearch(TKind kind, const uint32_t* excluded, int32_t time, TSearchSetup& setup) {
    std::lock_guard lock(S().mutex);
    S().errorMessage.clear();
    TReplay replay = Replay(S().cursor);
    if (!replay.ok) {
        S().error = kGeneral;
        return false;
    }
    // Moves past the cursor belong to a line the host has stepped back from and must not reach the
    // program.
    std::vector<std::string> moves(S().moves.begin(), S().moves.begin() + static_cast<long>(S().cursor));
    if (kind == TKind::Ponder) {
        setup.ponderUci = S().replyUci;
        // The expected reply is tested on the board before it is added to the moves. Playing it
        // here also makes the root the position after the reply, where the program's moves belong.
        if (setup.ponderUci.empty() || !PlayUci(*replay.position, setup.ponderUci)) {
            S().error = kGeneral;
            return false;
        }
        moves.push_back(setup.ponderUci);
    }
    setup.root.AssignGame(*replay.position);
    setup.position = vqplatform::PositionCommand(S().startFen, moves);
    setup.limits = SearchLimits(kind, time);
    if (excluded && *excluded && kind != TKind::Ponder)
        setup.limits.SearchMoves = MovesToSearch(*replay.position, excluded);
    // Kilobytes to megabytes, at least 1: 16384 gives 16, while 500 would give 0 and is raised to
    // 1.
    setup.hash = std::max(1, S().numbers["HTSize"] / 1024);
    S().error = kNoError;
    // Starting a search uses up the offer to ponder. FinishSearch renews it if the new search
    // plays a move and brings a reply.
    S().ponderReady = false;
    return true;
}

// One search on the program: its output goes to the host's callback, whose
// answer can stop the search or turn a ponder search into a real one.
class TSearchRun {
public:
    TSearchRun(TUciChild& uci, TLine& root, bool pondering) : uci_(uci), root_(root), pondering_(pondering) {
        // Callback and user pointer are copied once as a pair. A CT_SetCallBack during the search
        // takes effect with the next one, so the old user pointer has to stay valid until this one
        // ends.
        std::lock_guard lock(S().mutex);
        callback_ = S().callback;
        user_ = S().user;
    }

    // Until the program's best move; false when the program died, hangs or
    // does not stop within its grace.
    bool Run(vqplatform::TUciBestMove& best) {
        // Sending "stop" does not leave the loop: the program still owes a best move, and reading
        // on until it comes keeps that line from being taken for the answer to the next search.
        for (;;) {
            if (uci_.Ended() || !uci_.Responsive(kQuiet, kAnswer) ||
                (stopSent_ && std::chrono::steady_clock::now() - stopAt_ > kStopGrace))
                return false;
            // The short wait bounds how long a silent program can delay the checks above and the
            // callback, about 50 ms a round.
            const std::optional<std::string> line = uci_.ReadLine(std::chrono::milliseconds(50));
            if (!line) {
                CallBack(0, 0, 0, "", 0, depth, 0,
                         "");  // lets a stop code through while the program is silent
                continue;
            }
            vqplatform::TUciInfo info;
            if (vqplatform::ParseUciInfo(*line, info)) {
                TakeInfo(info);
                continue;
            }
            // Lines that are neither info nor best move are dropped.
            if (vqplatform::ParseUciBestMove(*line, best)) return true;
        }
    }

    bool Hit() const { return hit_; }

    // The figures the program reported last.
    int depth = 0;
    std::string bestLine, score = "0";
    int32_t thinkTime = 0, positions = 0;

private:
    void CallBack(int32_t flags, int32_t rootValue, int32_t rootIndex, const std::string& rootText,
                  int32_t count, int32_t shownDepth, int32_t shownScore, const std::string& variation) {
        if (!callback_) return;
        // Called without the state mutex, so the callback may use entries such as CT_Get and
        // CT_SetNum. The flags go by address to a local copy, and what the host writes there is
        // not read back.
        const int32_t code =
            callback_(user_, 0, pondering_ ? 1 : 0, rootValue, rootIndex, rootText.c_str(), positions,
                      thinkTime, &flags, count, shownDepth, shownScore, variation.c_str(), 0);
        // Codes 1 and 3 stop the search. A host may return them on every call, but "stop" goes out
        // once, and stopAt_ keeps its first time; otherwise the grace period would begin again
        // with each callback.
        if ((code == 1 || code == 3) && !stopSent_) {
            uci_.Stop();
            stopSent_ = true;
            stopAt_ = std::chrono::steady_clock::now();
        } else if (code == 2 && pondering_) {
            // From here on the search counts as a normal one: the callback is told so, and a
            // further code 2 has no effect. hit_ later lets FinishSearch play the reply and the
            // answer to it.
            uci_.PonderHit();
            pondering_ = false;
            hit_ = true;
        }
    }

    void TakeInfo(const vqplatform::TUciInfo& info) {
        // An info line carries only some of the fields, so a missing one leaves the last known
        // figure standing.
        if (info.Depth) depth = *info.Depth;
        if (info.Nodes) positions = static_cast<int32_t>(std::min<int64_t>(*info.Nodes, INT32_MAX));
        // Milliseconds become hundredths of a second, the unit of the host's other times: 1234
        // gives 123. Large values are capped instead of wrapping round.
        if (info.TimeMs) thinkTime = static_cast<int32_t>(std::min<int64_t>(*info.TimeMs / 10, INT32_MAX));
        if (!info.CurrMove.empty()) {
            TLine at;
            // Moves are written on a copy taken to its last ply, so the shared root stays
            // unchanged for the next line.
            at.AssignGame(root_);
            at.GoToPly(at.LastPly(), true);
            const std::string text = WrittenMove(at, info.CurrMove);
            // The program numbers root moves from 1 and the callback from 0. A line without a
            // number is reported as index 0.
            CallBack(0, 0, info.CurrMoveNumber.value_or(1) - 1, text, depth, depth, 0, "");
        }
        if (!info.Pv.empty()) {
            int32_t value = 0;
            if (info.ScoreCp) value = *info.ScoreCp;
            // Mates map to the ends of the scale, nearer ones further out: mate in 3 gives 29997,
            // being mated in 3 gives -29997. A mate score takes precedence over centipawns.
            if (info.ScoreMate)
                value = *info.ScoreMate > 0 ? 30000 - *info.ScoreMate : -30000 - *info.ScoreMate;
            TLine at;
            at.AssignGame(root_);
            at.GoToPly(at.LastPly(), true);
            std::string text;
            for (const std::string& m : info.Pv) {
                std::string written;
                // A variation is cut at its first move that cannot be played, and the part before
                // it is still shown.
                if (!PlayUci(at, m, &written)) break;
                text += (text.empty() ? "" : " ") + written;
            }
            bestLine = text;
            score = std::to_string(value);
            CallBack(1, 0, 0, "", 0, depth, value, text);  // root moves come from currmove lines
        }
    }

    TUciChild& uci_;
    // Refers to the root in the search's setup, which therefore has to outlive this object.
    TLine& root_;
    CT_CallBack callback_ = nullptr;
    void* user_ = nullptr;
    bool pondering_;
    bool stopSent_ = false;
    bool hit_ = false;
    std::chrono::steady_clock::time_point stopAt_{};
};

// Stores the search's figures and its best move and expected reply; a
// search that plays adds its move to the game. Under the state mutex.
void FinishSearch(TKind kind, const TSearchSetup& setup, const TSearchRun& run,
                  const vqplatform::TUciBestMove& best) {
    S().bestLine = run.bestLine;
    S().score = run.score;
    S().iteration = std::to_string(run.depth);
    S().thinkTime = run.thinkTime;
    S().positions = run.positions;
    // A ponder search stopped without its reply plays nothing.
    const bool hit = run.Hit();
    const bool plays = kind == TKind::Think || (kind == TKind::Ponder && hit);
    // Replayed from the game as it stands now, because the state mutex was free during the search.
    // The best move is then checked against this board.
    TReplay replay = Replay(S().cursor);
    if (kind == TKind::Ponder && hit) {
        // The expected reply has really been played, so it replaces whatever followed the cursor.
        // With the cursor at 10, a hit leads to 11 here and to 12 once the program's own move is
        // added.
        S().moves.resize(S().cursor);
        S().moves.push_back(setup.ponderUci);
        S().cursor = S().moves.size();
        PlayUci(*replay.position, setup.ponderUci);
    }
    // Cleared before the early returns below, so a search without a usable move does not leave the
    // moves of the previous one to be read as its result.
    S().best.clear();
    S().reply.clear();
    S().bestUci.clear();
    S().replyUci.clear();
    if (kind == TKind::Ponder && !hit) return;  // its move answers a reply that did not come
    TLine after;
    after.AssignGame(*replay.position);
    after.GoToPly(after.LastPly(), true);
    if (best.Move.empty() || best.Move == "(none)" || best.Move == "0000") {
        // No move is an answer only where there is none to play.
        if (after.HasLegalMove(after.SideToMove())) S().error = kGeneral;
        return;
    }
    std::string written;
    if (!PlayUci(after, best.Move, &written)) {
        S().error = kIllegalMove;
        return;
    }
    S().best = written;
    S().bestUci = best.Move;
    // The reply is an extra: it is tried on a separate board, and one that cannot be played is
    // dropped without an error, which just leaves nothing to ponder on.
    if (!best.Ponder.empty()) {
        TLine reply;
        reply.AssignGame(after);
        reply.GoToPly(reply.LastPly(), true);
        std::string replyText;
        if (PlayUci(reply, best.Ponder, &replyText)) {
            S().reply = replyText;
            S().replyUci = best.Ponder;
        }
    }
    if (plays) {  // also when told to move at once
        S().moves.resize(S().cursor);
        S().moves.push_back(best.Move);
        S().cursor = S().moves.size();
        S().ponderReady = !S().replyUci.empty();
    }
}

// One search from the current position; the best move is played for a
// search that plays. Holds the search mutex.
void Search(TKind kind, const uint32_t* excluded, int32_t time) {
    // A second search from another thread waits here until the first has ended. The state mutex is
    // not held while the program thinks.
    std::lock_guard searchLock(S().searchMutex);
    TSearchSetup setup;
    if (!PrepareSearch(kind, excluded, time, setup)) return;
    if (!EnsureProgram()) {
        std::lock_guard lock(S().mutex);
        S().error = kGeneral;
        return;
    }
    TUciChild& uci = *S().uci;
    // The option is sent when the size differs from the last one, not before each search. A new
    // child starts with hashSent at 0 and so gets it at once.
    if (setup.hash != S().hashSent) {
        uci.SetOption("Hash", std::to_string(setup.hash));
        S().hashSent = setup.hash;
    }
    TSearchRun run(uci, setup.root, kind == TKind::Ponder);
    uci.Send(setup.position);
    uci.Go(setup.limits);
    vqplatform::TUciBestMove best;
    if (!run.Run(best)) {
        // A program that died, hangs or ignores "stop" ends the search with an error.
        const bool ended = !S().uci->Alive();
        S().uci->Close(std::chrono::milliseconds(0));
        // Dropping the child makes the next search start a new one. The moves and figures of the
        // last finished search are left as they were.
        S().uci.reset();
        std::lock_guard lock(S().mutex);
        S().error = kGeneral;
        S().errorMessage = "the chess program " + ProgramName() +
                           (ended ? " has ended during the search" : " stopped answering during the search");
        return;
    }
    std::lock_guard lock(S().mutex);
    FinishSearch(kind, setup, run, best);
}

// The names CT_SetNum accepts. ThinkTime and NbPos are missing because they are results, which
// CT_GetNum answers from the last search.
bool KnownNumber(const std::string& name) {
    static const char* kNames[] = {"HTSize",         "TimeMode",       "AvgTime",        "Depth",
                                   "PermanentBrain", "ControlTime[0]", "ControlTime[1]", "ControlTime[2]",
                                   "ControlNb[0]",   "ControlNb[1]",   "ControlNb[2]"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT int32_t CT_Init(void) {
    return 0;
}

STANDIN_EXPORT void CT_Terminate(void) {
    std::lock_guard lock(stateMaking);
    State* s = theState.exchange(nullptr);
    if (!s) return;
    {
        std::lock_guard searchLock(s->searchMutex);
        if (s->uci) s->uci->Close();
    }
    delete s;
}

STANDIN_EXPORT int32_t CT_Err(void) {
    std::lock_guard lock(S().mutex);
    return S().error;
}

STANDIN_EXPORT const char* CT_ErrMsg(void) {
    std::lock_guard lock(S().mutex);
    return Answer(S().error == kGeneral ? S().errorMessage : std::string());
}
STANDIN_EXPORT int32_t CT_FineTune(void) {
    return 0;
}
STANDIN_EXPORT void CT_FreeMem(void) {}
STANDIN_EXPORT int32_t CT_AllocMem(void) {
    return 0;
}
STANDIN_EXPORT void CT_Clear(void) {}
STANDIN_EXPORT void CT_SoftClear(void) {}

STANDIN_EXPORT void CT_Set(const char* name, const char* value) {
    std::lock_guard lock(S().mutex);
    // Any name is accepted, unlike in CT_SetNum. The text is stored for CT_Get to give back and
    // has no effect on a search.
    S().error = name && value ? kNoError : kIllegalValue;
    if (S().error == kNoError) S().texts[name] = value;
}

STANDIN_EXPORT const char* CT_Get(const char* name) {
    std::lock_guard lock(S().mutex);
    const std::string n = name ? name : "";
    S().error = kNoError;
    // Results come before stored texts, so a text set under one of these five names does not hide
    // the search's own answer.
    if (n == "BestLine[]") return Answer(S().bestLine);
    if (n == "BestLine[0]") return Answer(S().best);
    if (n == "BestLine[1]") return Answer(S().reply);
    if (n == "Score") return Answer(S().score);
    if (n == "Iteration") return Answer(S().iteration);
    const auto it = S().texts.find(n);
    if (it != S().texts.end()) return Answer(it->second);
    S().error = kUnknown;
    return Answer("");
}

STANDIN_EXPORT void CT_SetNum(const char* name, int32_t value) {
    std::lock_guard lock(S().mutex);
    if (!name || !KnownNumber(name)) {
        S().error = kUnknown;
        return;
    }
    S().error = kNoError;
    // The value is taken as it is; SearchLimits and PrepareSearch bring it into range when they
    // use it.
    S().numbers[name] = value;
}

STANDIN_EXPORT int32_t CT_GetNum(const char* name) {
    std::lock_guard lock(S().mutex);
    const std::string n = name ? name : "";
    S().error = kNoError;
    if (n == "ThinkTime") return S().thinkTime;
    if (n == "NbPos") return S().positions;
    const auto it = S().numbers.find(n);
    // A name CT_SetNum would accept but that has no value yet, such as ControlTime[1], ends below
    // as unknown.
    if (it != S().numbers.end()) return it->second;
    S().error = kUnknown;
    return 0;
}

STANDIN_EXPORT void CT_NewGame(void) {
    std::lock_guard lock(S().mutex);
    // Only the game is reset. Settings, the callback and the results of the last search remain.
    S().startFen.clear();
    S().moves.clear();
    S().cursor = 0;
    S().ponderReady = false;
    S().error = kNoError;
}

STANDIN_EXPORT void CT_GetPos(uint8_t* board) {
    if (!board) return;
    std::lock_guard lock(S().mutex);
    std::memset(board, 0, CT_BOARD_SIZE);
    TReplay replay = Replay(S().cursor);
    TLine& p = *replay.position;
    static constexpr uint8_t kBits[8] = {0, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x20};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int v = p.PieceAt(vqchess::MakeSquare(file, rank));
            // A square's index is (file + 1) * 16 + rank + 1, as in the move codes: e4 is 5 * 16 +
            // 4 = 84. The piece gives one high bit, the colour 1 for white or 2 for black; squares
            // left at 0 are empty.
            if (vqchess::IsPieceValue(v))
                board[(file + 1) * 16 + rank + 1] =
                    static_cast<uint8_t>(kBits[vqchess::KindType(v)] | (vqchess::KindColour(v) ? 2 : 1));
        }
    const bool black = p.SideToMove() == vqchess::Black;
    board[260] = black ? 2 : 1;
    // White's two castling rights go to bits 0 and 1, Black's to bits 2 and 3.
    board[261] = static_cast<uint8_t>((p.WhiteCastlingRights() & 3) | (p.BlackCastlingRights() & 3) << 2);
    const int ep = p.GetEnPassantSquare();
    if (ep) {
        // The host's board names the pawn that can be taken, while the position names the square
        // behind it. After e2e4 that square is e3 with Black to move, and one rank up gives the
        // pawn on e4, stored as 84.
        const int pawn = black ? ep + 16 : ep - 16;
        board[262] =
            static_cast<uint8_t>((vqchess::SquareFile(pawn) + 1) * 16 + vqchess::SquareRank(pawn) + 1);
    }
    board[264] = black ? 1 : 0;
    S().error = kNoError;
}

STANDIN_EXPORT void CT_SetPos(const uint8_t* board) {
    std::lock_guard lock(S().mutex);
    // Set in advance, so each early return below reports an illegal value. Success clears it at
    // the very end.
    S().error = kIllegalValue;
    if (!board || (board[260] != 1 && board[260] != 2)) return;
    std::string fen;
    int kings[2] = {0, 0};
    static constexpr char kLetters[] = "PNBRQK";
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = board[(file + 1) * 16 + rank + 1];
            if (!code) {
                ++empty;
                continue;
            }
            int type = 0;
            // Finds the lowest piece bit: bit 2 gives type 1, the pawn, and bit 7 gives type 6,
            // the king, matching the order of kLetters.
            for (int bit = 2; bit <= 7 && !type; ++bit)
                if (code & (1 << bit)) type = bit - 1;
            // A piece without a colour or a colour without a piece rejects the whole board.
            if (!type || !(code & 3)) return;
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const bool black = (code & 2) != 0;
            if (type == 6) ++kings[black ? 1 : 0];
            fen += black ? static_cast<char>(kLetters[type - 1] + 32) : kLetters[type - 1];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    if (kings[0] != 1 || kings[1] != 1) return;
    const bool black = board[260] == 2;
    fen += black ? " b " : " w ";
    std::string rights;
    if (board[261] & 1) rights += 'K';
    if (board[261] & 2) rights += 'Q';
    if (board[261] & 4) rights += 'k';
    if (board[261] & 8) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    const int pawn = board[262];
    const int file = (pawn >> 4) - 1, rank = (pawn & 15) - 1;
    if (pawn && file >= 0 && file < 8 && (rank == 4 || rank == 3)) {
        fen += ' ';
        fen += static_cast<char>('a' + file);
        // Turns the pawn back into the square behind it. With Black to move, a pawn on e4 has rank
        // 3 and gives e3; with White to move, one on e5 has rank 4 and gives e6.
        fen += static_cast<char>('1' + (black ? rank - 1 : rank + 1));
    } else {
        fen += " -";
    }
    fen += " 0 1";
    TLine check;
    // The FEN is tried on a separate board first, so a refused position leaves the current game as
    // it was.
    if (check.SetFEN(fen) != 1) return;
    S().startFen = fen;
    S().moves.clear();
    S().cursor = 0;
    S().ponderReady = false;
    S().error = kNoError;
}

STANDIN_EXPORT void CT_Goto(int32_t ply) {
    std::lock_guard lock(S().mutex);
    // A ply equal to the number of moves is allowed and means the end of the game.
    if (ply < 0 || static_cast<std::size_t>(ply) > S().moves.size()) {
        S().error = kIllegalIndex;
        return;
    }
    S().cursor = static_cast<std::size_t>(ply);
    S().ponderReady = false;
    S().error = kNoError;
}

STANDIN_EXPORT void CT_DoMove(uint32_t move) {
    std::lock_guard lock(S().mutex);
    const std::string uci = UciOfCode(move);
    TReplay replay = Replay(S().cursor);
    if (uci.empty() || !replay.ok || !PlayUci(*replay.position, uci)) {
        S().error = kIllegalMove;
        return;
    }
    // Playing from an earlier ply drops the old continuation: with six moves and the cursor at 4,
    // the new move becomes the fifth and the last two are gone.
    S().moves.resize(S().cursor);
    S().moves.push_back(uci);
    S().cursor = S().moves.size();
    S().ponderReady = false;
    S().error = kNoError;
}

STANDIN_EXPORT int32_t CT_IsDraw(void) {
    std::lock_guard lock(S().mutex);
    TReplay r = Replay(S().cursor);
    // 1 stands for repetition; 2 covers both the fifty-move rule, counted as 100 halfmoves, and
    // too little material.
    if (r.repetitions >= 3) return 1;
    if (r.halfmoves >= 100) return 2;
    int minors = 0, others = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!vqchess::IsSquare(sq)) continue;
        const int type = vqchess::KindType(r.position->PieceAt(sq));
        if (type == vqchess::ptKnight || type == vqchess::ptBishop)
            ++minors;
        else if (type != vqchess::ptNone && type != vqchess::ptKing)
            ++others;
    }
    // Bare kings, or kings with a single knight or bishop, count as drawn. Two minor pieces do
    // not, whichever side has them, and a pawn, rook or queen rules it out.
    return others == 0 && minors <= 1 ? 2 : 0;
}

STANDIN_EXPORT int32_t CT_IsOver(void) {
    std::lock_guard lock(S().mutex);
    TReplay r = Replay(S().cursor);
    const int side = r.position->SideToMove();
    if (r.position->HasLegalMove(side)) return 0;
    // With no legal move left, check makes it mate (3) and no check makes it stalemate (4). Draws
    // by rule are left to CT_IsDraw.
    return r.position->IsInCheck(side) ? 3 : 4;
}

STANDIN_EXPORT int32_t CT_MateIn(void) {
    return 0;
}

STANDIN_EXPORT void CT_SetCallBack(CT_CallBack callback, void* user) {
    std::lock_guard lock(S().mutex);
    S().callback = callback;
    S().user = user;
}

STANDIN_EXPORT void CT_ThinkAndPlay(const uint32_t* excluded, int32_t time) {
    // Returns when the search has ended, with the outcome in CT_Err. The time counts only when
    // TimeMode is neither 0 nor 1.
    Search(TKind::Think, excluded, time);
}

STANDIN_EXPORT void CT_Analyse(const uint32_t* excluded) {
    Search(TKind::Analyse, excluded, 0);
}

STANDIN_EXPORT int32_t CT_CanStartPB(void) {
    std::lock_guard lock(S().mutex);
    // Needs both the host's setting and a known reply to the move just played. Stepping through
    // the game, playing a move or setting a position withdraws the offer.
    return S().numbers["PermanentBrain"] != 0 && S().ponderReady ? 1 : 0;
}

STANDIN_EXPORT void CT_PermanentBrain(int32_t time) {
    Search(TKind::Ponder, nullptr, time);
}

STANDIN_EXPORT const char* CT_Move2SAN(uint32_t) {
    return "";
}
STANDIN_EXPORT uint32_t CT_FromTo2Move(const char*) {
    return 0;
}
STANDIN_EXPORT const char* CT_Move2FromTo(uint32_t) {
    return "";
}
STANDIN_EXPORT int32_t CT_Text2Square(const char*) {
    return 0;
}
STANDIN_EXPORT const char* CT_Square2Text(int32_t) {
    return "";
}
STANDIN_EXPORT int32_t CT_Piece2Number(int32_t) {
    return 0;
}
STANDIN_EXPORT int32_t CT_IsLegal(uint32_t) {
    return 0;
}

STANDIN_EXPORT void CT_SaveHT(void) {
    std::lock_guard lock(S().mutex);
    const std::string file = HashFile();
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The file holds a marker line and the table size; the table's contents stay in the
        // program and are not saved.
        out << kHashMagic << "\n" << S().numbers["HTSize"] << "\n";
        // Flushing inside the block brings a full disk to light before the rename, so an earlier
        // file is not replaced by a cut one. The block's end then closes the stream.
        if (!out.flush()) {
            S().error = kWriteError;
            return;
        }
    }
    // The new file is written beside the old one, so the rename stays on one file system and
    // replaces it in a single step.
    S().error = std::rename(temp.c_str(), file.c_str()) == 0 ? kNoError : kWriteError;
}

STANDIN_EXPORT void CT_LoadHT(void) {
    std::lock_guard lock(S().mutex);
    std::ifstream in(HashFile(), std::ios::binary);
    if (!in) {
        S().error = kFileMissing;
        return;
    }
    std::string magic;
    int32_t size = -1;
    std::getline(in, magic);
    // The marker must match the whole first line, and a size has to follow that is a number and
    // not negative. Otherwise HTSize keeps its value.
    if (magic != kHashMagic || !(in >> size) || size < 0) {
        S().error = kCorrupted;
        return;
    }
    // The size reaches the program with the next search, which compares it with the one last sent.
    S().numbers["HTSize"] = size;
    S().error = kNoError;
}

STANDIN_EXPORT int32_t CT_CheckHT(void) {
    return 0;
}
STANDIN_EXPORT int32_t CT_Corrupted(void) {
    return 0;
}
STANDIN_EXPORT int32_t CT_LoadGame(const char*) {
    return 0;
}
