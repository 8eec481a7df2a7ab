// dde_engine: a stand-in chess program that serves the service "ZARKOV4",
// topic "CHESS", over the conversation layer. Commands come as pokes of
// text; answers leave as advise data on the item "ITEM_000": "ply 0" after
// "init", "move <from><to>[piece]" when a search ends. It plays through a
// UCI program (stockfish, or the one VQ_STANDIN_UCI names).
//
//   dde_engine [--log FILE] [--accept-after N] [--silent] [--reply FILE]
//
// --log appends every poke received as one line (the text up to its
// terminating zero; a poke that does not end in exactly one zero is written
// after "unterminated: "), and each conversation offered as "# offer N
// accepted" or "# offer N refused", and "# last conversation ended" when
// the program ends with it. --accept-after refuses the first N conversations.
// --silent never registers the service. --reply names a file of rules
// "prefix<TAB>answer[<TAB>count]": a command starting with the prefix is
// answered by the rules' lines alone, each repeated count times with "{n}"
// replaced by 1 .. count. The program ends when its last conversation ends
// or its parent does.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/Squares.h"
#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "platform/dde/Ddeml.h"
#include "platform/uci/TUciChild.h"

using namespace vqplatform;

namespace {

constexpr const char* kDefaultProgram = "/usr/games/stockfish";
constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// With --silent no service is registered, so no conversation can begin and none can end the loop
// in main; this span bounds the program's life in its place.
constexpr std::chrono::seconds kSilentLife{120};
// A silent UCI program is asked "isready" after kQuiet and counts as hung
// without an answer within kAnswer; one must end its search within
// kStopGrace of "stop". A program that fails ends this one: the host sees
// the conversation end.
constexpr std::chrono::milliseconds kQuiet{1500};
constexpr std::chrono::milliseconds kAnswer{4500};
constexpr std::chrono::milliseconds kStopGrace{3000};
constexpr std::chrono::milliseconds kHandshake{20000};
// Bounds one call of ReadProgram, so that a program printing search lines without pause cannot
// keep the main loop from dispatching pokes such as "abort_search".
constexpr int kLinesPerPass = 256;

// One line of the --reply file. "go<TAB>line {n}<TAB>3" becomes Prefix "go", Answer "line {n}",
// Count 3, and ReadRules keeps Count at 1 or more.
struct TRule {
    std::string Prefix, Answer;
    int Count = 1;
};

// Everything the callback and the main loop share. Both run in the one thread, the callback from
// inside DdeDispatch, so there is no locking. A poke changes the game or starts a search here,
// ReadProgram later turns the search's result into a line, and the next advise request takes that
// line away.
struct TState {
    DWORD Inst = 0;
    HSZ Service = nullptr, Topic = nullptr, Item = nullptr;
    std::string LogFile;
    // Offers are counted before the test, so with AcceptAfter 2 the first and second are refused
    // and the third is accepted.
    int AcceptAfter = 0;
    int Offers = 0;
    int Conversations = 0;
    // Conversations is 0 both before the first host and after the last one. This flag tells the
    // two apart, so that main does not end while still waiting for a host.
    bool EverConnected = false;
    bool Linked = false;
    std::vector<TRule> Rules;
    std::deque<std::string> Lines;  // answers waiting for their advise request

    std::string StartFen;  // empty: the initial position
    // Moves in coordinates, each legal after the ones before it. The current position is StartFen
    // after the first Ply of them, so Ply must never exceed History.size(). Moves past Ply stay
    // until Play or "back" cuts them off.
    std::vector<std::string> History;
    std::size_t Ply = 0;
    // 0 means the search is limited by Seconds; above 0 the depth wins and Seconds is ignored.
    int Depth = 0;
    int Seconds = 1;
    std::unique_ptr<TUciChild> Uci;
    // True from "go" until the best move is read or the program fails. A stop alone does not clear
    // it, because the program still owes its "bestmove" line.
    bool Searching = false;
    // The result of the running search is to be dropped when it comes.
    bool Aborted = false;
    bool Stopping = false;
    std::chrono::steady_clock::time_point StopAt{};
    bool Failed = false;  // the UCI program cannot start, died or hangs
};

// The state is built on first use and reached through a function because the callback is a plain
// function pointer with nothing to carry a context.
TState& S() {
    static TState s;
    return s;
}

// Queues one line and posts one advise. The callback takes one line from the front per request, so
// answers leave in the order they were said. Without an advise link nothing would ever fetch the
// line, so it goes to stderr instead of the queue.
void Say(const std::string& line) {
    if (!S().Linked) {
        std::fprintf(stderr, "dde_engine: no advise link for \"%s\"\n", line.c_str());
        return;
    }
    S().Lines.push_back(line);
    DdePostAdvise(S().Inst, S().Topic, S().Item);
}

// Writes from-square, to-square and, for a promotion, the piece letter, as in "e7e8q". The letter
// is picked by piece type from the string, where index 5 is 'q'; the remainder by 7 keeps the
// index inside its seven characters.
std::string Coordinates(vqchess::TMoveCode move) {
    std::string text =
        vqchess::SquareName(vqchess::MoveFromSquare(move)) + vqchess::SquareName(vqchess::MoveToSquare(move));
    if (vqchess::MoveIsPromotion(move)) text.push_back(" pnbrqk"[vqchess::MovePieceType(move) % 7]);
    return text;
}

// Reads a move in coordinates or in written form on the line's position.
bool ReadMove(vqchess::TLine& line, std::string text, vqchess::TMoveCode& move) {
    while (!text.empty() && std::strchr("+#!?", text.back()) != nullptr) text.pop_back();
    // Nothing may be left once the check and comment signs are stripped, as with "!?" alone.
    if (text.empty()) return false;
    // Four characters may be a bare pair of squares. If the pair is a promotion the piece is
    // missing, so "e7e8" goes on as "e7e8q" and is matched again below; a pair that does not parse
    // may still be a written move.
    if (text.size() == 4 && line.ParseSquarePair(text, move)) {
        if (!vqchess::MoveIsPromotion(move)) return true;
        text += "q";
    }
    if (line.MatchMoveInput(text, move) == vqchess::mtFound) return true;
    return line.FindMoveByText(text, move) == vqchess::mtFound;
}

// The position after `count` moves of the history on `line`; false when a
// move does not read.
bool Replay(vqchess::TLine& line, const std::vector<std::string>& moves, std::size_t count) {
    // The line is set up afresh, so what it held before does not matter. SetFEN must answer 1,
    // here and wherever else its result is tested.
    if (line.SetFEN(S().StartFen.empty() ? kStartFen : S().StartFen) != 1) return false;
    for (std::size_t i = 0; i < count && i < moves.size(); ++i) {
        vqchess::TMoveCode move;
        // A move's text has meaning only on the position it is played from, so reading and adding
        // have to alternate.
        if (!ReadMove(line, moves[i], move)) return false;
        line.AddRebuiltMove(move);
    }
    return true;
}

// The move read on the current position in coordinates; empty when illegal.
std::string Legal(const std::string& text) {
    // The position is rebuilt from the start for each question. History and Ply are thus the one
    // record of the game, and no board has to be kept in step with them.
    vqchess::TLine line;
    if (!Replay(line, S().History, S().Ply)) return {};
    vqchess::TMoveCode move;
    return ReadMove(line, text, move) ? Coordinates(move) : std::string();
}

// Appends a move at the current ply and drops whatever followed it. With five moves and Ply 3,
// moves four and five go, the new one becomes the fourth, and Ply is 4. The argument must come
// from Legal, since nothing is checked here.
void Play(const std::string& coordinates) {
    S().History.resize(S().Ply);
    S().History.push_back(coordinates);
    S().Ply = S().History.size();
}

// Keeps a living program across searches and starts another otherwise. On failure Uci is left
// empty, so later code can test the pointer alone.
bool EnsureProgram() {
    if (S().Uci && S().Uci->Alive()) return true;
    S().Uci = std::make_unique<TUciChild>();
    const char* named = std::getenv("VQ_STANDIN_UCI");
    try {
        // A variable that is set but empty counts as unset and gives the default program.
        S().Uci->Start({named && *named ? named : kDefaultProgram}, kHandshake);
    } catch (const EUciError& e) {
        std::fprintf(stderr, "dde_engine: %s\n", e.what());
        S().Uci.reset();
        return false;
    }
    return true;
}

// Drops the program and marks the state as failed; main leaves its loop on that mark after the
// current pass. It is also called when the start failed, when Uci is already empty, hence the test
// before Close.
void Fail(const char* why) {
    std::fprintf(stderr, "dde_engine: the UCI program %s\n", why);
    if (S().Uci) S().Uci->Close(std::chrono::milliseconds(0));
    S().Uci.reset();
    S().Searching = false;
    S().Failed = true;
}

// Sends the position and "go" and returns at once; the result is picked up by ReadProgram in later
// passes of the main loop.
void StartThink() {
    // One search at a time: a start is ignored while the "bestmove" of the previous search,
    // stopped or not, has not been read.
    if (S().Searching) return;
    if (!EnsureProgram()) {
        Fail("cannot be started");
        return;
    }
    TUciLimits limits;
    if (S().Depth > 0)
        limits.Depth = S().Depth;
    else
        limits.MoveTimeMs = std::int64_t{S().Seconds} * 1000;
    // Moves past the current ply are left out, so after "set_ply 2" in a longer game the search
    // sees two moves.
    std::vector<std::string> moves(S().History.begin(),
                                   S().History.begin() + static_cast<std::ptrdiff_t>(S().Ply));
    S().Uci->Position(S().StartFen, moves);
    S().Uci->Go(limits);
    S().Searching = true;
    S().Aborted = false;
    S().Stopping = false;
}

// Asks for an early end without waiting for it. With abort false the best move found so far is
// still played and sent; with abort true it is discarded on arrival.
void StopThink(bool abort) {
    if (!S().Searching) return;
    // Once aborted, a search stays aborted: an "end_search" after an "abort_search" must not bring
    // its result back.
    S().Aborted = S().Aborted || abort;
    S().Uci->Stop();
    // The grace period runs from the first stop, so a host repeating the command cannot put off
    // the moment when the program counts as stuck.
    if (!S().Stopping) S().StopAt = std::chrono::steady_clock::now();
    S().Stopping = true;
}

// Takes what the program has printed without waiting. Other lines are skipped until the "bestmove"
// line, which ends the search, is played on the current position and is sent to the host. The
// health checks below are reached when this pass brought no such line.
void ReadProgram() {
    if (!S().Searching || !S().Uci) return;
    for (int n = 0; n < kLinesPerPass; ++n) {
        const std::optional<std::string> line = S().Uci->ReadLine(std::chrono::milliseconds(0));
        if (!line) break;
        TUciBestMove best;
        if (!ParseUciBestMove(*line, best)) continue;
        // Cleared before the abort test, since a discarded result ends the search too and must let
        // the next one start.
        S().Searching = false;
        if (S().Aborted) return;
        // The program's move goes through the same reader as the host's, so History holds one
        // notation.
        const std::string move = Legal(best.Move);
        if (move.empty()) {
            // Handed on as the program gave it, for the host to refuse.
            std::fprintf(stderr, "dde_engine: no legal move (%s)\n", line->c_str());
            Say("move " + best.Move);
            return;
        }
        Play(move);
        Say("move " + move);
        return;
    }
    if (S().Uci->Ended()) {
        Fail("ended");
    } else if (!S().Uci->Responsive(kQuiet, kAnswer)) {
        Fail("hangs");
    } else if (S().Stopping && std::chrono::steady_clock::now() - S().StopAt > kStopGrace) {
        Fail("does not stop");
    }
}

// Applies the matching rules in file order and tells Command whether there was one. An empty
// prefix matches any command. Since Command then stops, a command answered by rules changes
// neither the game nor the search.
bool Answered(const std::string& command) {
    bool any = false;
    for (const TRule& rule : S().Rules) {
        if (command.compare(0, rule.Prefix.size(), rule.Prefix) != 0) continue;
        any = true;
        for (int n = 1; n <= rule.Count; ++n) {
            std::string line = rule.Answer;
            // Replaces each "{n}" in the answer. The loop ends because the digits put in cannot
            // form another "{n}". With Count 3, "ply {n}" gives "ply 1", "ply 2" and "ply 3".
            for (std::size_t at; (at = line.find("{n}")) != std::string::npos;)
                line.replace(at, 3, std::to_string(n));
            Say(line);
        }
    }
    return any;
}

// Splits at spaces, and a run of them counts as one. A tab is an ordinary character here.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Carries out one poked command, the --reply rules first. A command that fails is reported on
// stderr and not to the host, whose poke is acknowledged all the same.
void Command(const std::string& text) {
    if (Answered(text)) return;
    const std::vector<std::string> words = Words(text);
    if (words.empty()) return;
    const std::string& word = words[0];
    const std::string rest = text.size() > word.size() ? text.substr(word.size() + 1) : std::string();
    if (word == "init") {
        // "init" with further words, such as "init Zclient", is accepted but neither answered nor
        // acted on.
        if (words.size() == 1) {
            S().StartFen.clear();
            S().History.clear();
            S().Ply = 0;
            Say("ply 0");
        }
    } else if (word == "new_game") {
        StopThink(true);
        S().StartFen.clear();
        S().History.clear();
        S().Ply = 0;
    } else if (word == "set_position") {
        // The position is tried on a line of its own first, so a bad one leaves the game and a
        // running search as they were.
        vqchess::TLine line;
        if (line.SetFEN(rest) != 1) {
            std::fprintf(stderr, "dde_engine: bad position \"%s\"\n", rest.c_str());
            return;
        }
        StopThink(true);
        S().StartFen = rest;
        S().History.clear();
        S().Ply = 0;
    } else if (word == "set_history") {
        std::vector<std::string> moves(words.begin() + 1, words.end());
        vqchess::TLine line;
        // The whole list must read before anything is stored; one bad move leaves the old history
        // in place.
        if (!Replay(line, moves, moves.size())) {
            std::fprintf(stderr, "dde_engine: bad history \"%s\"\n", rest.c_str());
            return;
        }
        // Kept in coordinates.
        std::vector<std::string> coordinates;
        // A second pass from the start, as the line now stands at the end of the game. The results
        // of SetFEN and ReadMove need no test because the same texts have just passed in Replay.
        line.SetFEN(S().StartFen.empty() ? kStartFen : S().StartFen);
        for (const std::string& m : moves) {
            vqchess::TMoveCode move;
            ReadMove(line, m, move);
            coordinates.push_back(Coordinates(move));
            line.AddRebuiltMove(move);
        }
        S().History = std::move(coordinates);
        S().Ply = S().History.size();
    } else if (word == "set_ply" && words.size() == 2) {
        const long ply = std::strtol(words[1].c_str(), nullptr, 10);
        // History is kept whole, so the host can go back and forward again. With six moves, 9
        // becomes 6, and a negative or unreadable number becomes 0.
        S().Ply = static_cast<std::size_t>(std::clamp<long>(ply, 0, static_cast<long>(S().History.size())));
    } else if (word == "make_move" && words.size() == 2) {
        const std::string move = Legal(words[1]);
        if (move.empty()) {
            std::fprintf(stderr, "dde_engine: illegal move \"%s\"\n", words[1].c_str());
            return;
        }
        Play(move);
    } else if (word == "back") {
        if (S().Ply > 0) --S().Ply;
        // Unlike "set_ply" this gives up the moves after the new ply: with five moves and Ply 3,
        // two are left.
        S().History.resize(S().Ply);
    } else if (word == "start_think") {
        StartThink();
    } else if (word == "end_search") {
        StopThink(false);
    } else if (word == "abort_search") {
        StopThink(true);
    } else if (word == "set_options" && words.size() == 3) {
        const int value = static_cast<int>(std::strtol(words[2].c_str(), nullptr, 10));
        if (words[1] == "analysis_time") {
            S().Seconds = std::max(value, 1);
            // The two options exclude each other, and the one set last holds. Clearing Depth is
            // what makes StartThink use the time again.
            S().Depth = 0;
        } else if (words[1] == "fixed_depth") {
            S().Depth = std::max(value, 1);
        }
    } else {
        std::fprintf(stderr, "dde_engine: unknown command \"%s\"\n", text.c_str());
    }
}

void LogLine(const std::string& line) {
    if (S().LogFile.empty()) return;
    // Opened and closed for each line, so a line is in the file when the call returns and a test
    // can read the log while the program runs.
    std::ofstream log(S().LogFile, std::ios::app | std::ios::binary);
    log << line << "\n";
}

void LogPoke(const std::string& bytes) {
    const std::size_t zero = bytes.find('\0');
    // The first zero must also be the last byte. "init" with one zero passes; with none or two it
    // is logged as unterminated.
    const bool terminated = zero != std::string::npos && zero + 1 == bytes.size();
    LogLine((terminated ? "" : "unterminated: ") + bytes.substr(0, zero));
}

// Entered from DdeDispatch. Connect and advise start are answered with a flag for yes and null for
// no, an advise request with a data handle, and a poke with an acknowledgement.
HDDEDATA Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    (void)conv;
    switch (type) {
        case XTYP_CONNECT: {
            // For a connect hsz1 is the topic and hsz2 the service. An offer with other names is
            // not counted, so it does not use up the refusals of --accept-after.
            if (DdeCmpStringHandles(hsz1, S().Topic) != 0 || DdeCmpStringHandles(hsz2, S().Service) != 0)
                return nullptr;
            const bool accepted = ++S().Offers > S().AcceptAfter;
            LogLine("# offer " + std::to_string(S().Offers) + (accepted ? " accepted" : " refused"));
            if (!accepted) return nullptr;
            ++S().Conversations;
            S().EverConnected = true;
            return DdeFlags(1);
        }
        case XTYP_ADVSTART:
            if (DdeCmpStringHandles(hsz2, S().Item) != 0 || fmt != CF_TEXT) return nullptr;
            S().Linked = true;
            return DdeFlags(1);
        case XTYP_ADVREQ: {
            // Null says there is nothing to send, which is how a request that finds the queue
            // empty ends.
            if (S().Lines.empty()) return nullptr;
            const std::string line = S().Lines.front();
            S().Lines.pop_front();
            // The size includes the terminating zero, which the host receives as part of the text.
            return DdeCreateDataHandle(S().Inst, reinterpret_cast<const unsigned char*>(line.c_str()),
                                       static_cast<DWORD>(line.size() + 1), 0, S().Item, CF_TEXT, 0);
        }
        case XTYP_POKE: {
            if (fmt != CF_TEXT) return DdeFlags(DDE_FNOTPROCESSED);
            // The first call, with no buffer, gives the size and the second copies that many
            // bytes.
            std::string bytes(DdeGetData(data, nullptr, 0, 0), '\0');
            DdeGetData(data, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                       0);
            // Logged before it is carried out, and with all its bytes, so that the log shows a
            // missing or extra zero that the cut on the next line hides.
            LogPoke(bytes);
            Command(bytes.substr(0, bytes.find('\0')));
            return DdeFlags(DDE_FACK);
        }
        case XTYP_DISCONNECT:
            // Balances the count made at the accepted connect; main ends the program when it is
            // back at 0.
            --S().Conversations;
            return nullptr;
        default:
            return nullptr;
    }
}

// Reads the rules in file order, skipping lines without a tab. A file that cannot be opened gives
// no rules.
std::vector<TRule> ReadRules(const std::string& file) {
    std::vector<TRule> rules;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        TRule rule;
        rule.Prefix = line.substr(0, tab);
        rule.Answer = line.substr(tab + 1);
        const std::size_t second = rule.Answer.find('\t');
        if (second != std::string::npos) {
            // Read before the resize below cuts the count off. A missing, unreadable or
            // non-positive count becomes 1.
            rule.Count = std::max(1, std::atoi(rule.Answer.c_str() + second + 1));
            rule.Answer.resize(second);
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace

// Sets up the instance and the service, then repeats one pass: wait, dispatch the host's commands,
// read the UCI program. An option that lacks its value ends up at the usage text.
int main(int argc, char** argv) {
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--silent") {
            silent = true;
        } else if (arg == "--log" && i + 1 < argc) {
            S().LogFile = argv[++i];
        } else if (arg == "--accept-after" && i + 1 < argc) {
            S().AcceptAfter = std::atoi(argv[++i]);
        } else if (arg == "--reply" && i + 1 < argc) {
            S().Rules = ReadRules(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: dde_engine [--log FILE] [--accept-after N] [--silent] [--reply FILE]\n");
            return 2;
        }
    }
    // Taken before the loop as the value to compare with: when the parent dies the system gives
    // this process another one, and getppid changes.
    const pid_t parent = ::getppid();
    const auto begun = std::chrono::steady_clock::now();
    if (DdeInitialize(&S().Inst, &Callback, 0, 0) != DMLERR_NO_ERROR) return 1;
    S().Service = DdeCreateStringHandle(S().Inst, "ZARKOV4", CP_WINANSI);
    S().Topic = DdeCreateStringHandle(S().Inst, "CHESS", CP_WINANSI);
    S().Item = DdeCreateStringHandle(S().Inst, "ITEM_000", CP_WINANSI);
    if (!silent && DdeNameService(S().Inst, S().Service, nullptr, DNS_REGISTER) == nullptr) {
        std::fprintf(stderr, "dde_engine: cannot register: %s\n", DdeErrorText(DdeGetLastError(S().Inst)));
        return 1;
    }
    for (;;) {
        // The wait watches the conversations and not the UCI program's output. It is short during
        // a search so that the best move is noticed within about 5 ms, and longer when idle to
        // save wakeups.
        DdeWait(S().Inst, std::chrono::milliseconds(S().Searching ? 5 : 50));
        DdeDispatch(S().Inst);
        ReadProgram();
        if (S().EverConnected && S().Conversations <= 0) {
            LogLine("# last conversation ended");
            break;
        }
        // Leaving the loop leads to DdeUninitialize, which ends the conversation; that is how the
        // host learns of the failure.
        if (S().Failed) break;
        if (::getppid() != parent) break;
        if (silent && std::chrono::steady_clock::now() - begun > kSilentLife) break;
    }
    if (S().Uci) S().Uci->Close();
    DdeUninitialize(S().Inst);
    return 0;
}
