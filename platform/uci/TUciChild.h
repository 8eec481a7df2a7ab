// TUciChild: one UCI chess program run as a child process, in a process
// group of its own with a private working folder, over two close-on-exec
// pipes. It does the "uci"/"isready" handshake within deadlines and sends
// options, positions, searches with limits or search moves, "stop" and
// "ponderhit"; the parsers read "info" and "bestmove" lines. Closing sends
// "quit", then kills the group and reaps the child within a bound. Writes
// never raise SIGPIPE in the host, and lines are cut at kMaxLine bytes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vqbase {
class TChildProcess;
}

namespace vqplatform {

class EUciError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an "info" line tells; fields the line does not give stay unset.
struct TUciInfo {
    std::optional<int> Depth;
    std::optional<int> ScoreCp;
    std::optional<int> ScoreMate;  // moves, negative when the side to move is mated
    std::optional<std::int64_t> Nodes;
    std::optional<std::int64_t> TimeMs;
    std::vector<std::string> Pv;
    std::string CurrMove;
    std::optional<int> CurrMoveNumber;
};
// False for a line that is not "info …".
bool ParseUciInfo(std::string_view line, TUciInfo& info);

struct TUciBestMove {
    std::string Move;  // "0000" or "(none)" when the program has none
    std::string Ponder;
};
// False for a line that is not "bestmove …".
bool ParseUciBestMove(std::string_view line, TUciBestMove& best);

// A search: nothing set is "go infinite".
struct TUciLimits {
    int Depth = 0;
    std::int64_t MoveTimeMs = 0;
    std::int64_t WTimeMs = -1, BTimeMs = -1, WIncMs = 0, BIncMs = 0;
    int MovesToGo = 0;
    bool Infinite = false;
    bool Ponder = false;
    std::vector<std::string> SearchMoves;
};
std::string GoCommand(const TUciLimits& limits);
// "position startpos|fen F [moves …]"; an empty FEN is the start position.
std::string PositionCommand(const std::string& fen, const std::vector<std::string>& moves);

class TUciChild {
public:
    static constexpr std::size_t kMaxLine = 1 << 16;
    // The handshake's deadline, and the close's wait for the child to end,
    // when none is given.
    static constexpr std::chrono::milliseconds kStartDeadline{10000};
    static constexpr std::chrono::milliseconds kCloseWait{500};

    TUciChild();
    ~TUciChild();
    TUciChild(const TUciChild&) = delete;
    TUciChild& operator=(const TUciChild&) = delete;

    // Starts args[0] with its arguments (never through a shell) and waits
    // for "uciok" and "readyok", both within the deadline. Throws EUciError
    // (the child closed) when the program cannot start or does not answer.
    void Start(const std::vector<std::string>& args, std::chrono::milliseconds deadline = kStartDeadline);
    bool Started() const { return child_ != nullptr; }
    // The child still runs (reaps it when it has ended).
    bool Alive();
    pid_t Pid() const;
    const std::string& WorkFolder() const { return folder_; }
    // "id name" of the handshake.
    const std::string& ProgramName() const { return name_; }
    // Options the program announced.
    const std::vector<std::string>& OptionNames() const { return options_; }

    // False when the program is gone.
    bool Send(const std::string& line);
    bool SetOption(const std::string& name, const std::string& value);
    // "isready", then lines up to "readyok"; false on a timeout or the end.
    bool IsReady(std::chrono::milliseconds deadline);
    bool Position(const std::string& fen, const std::vector<std::string>& moves) {
        return Send(PositionCommand(fen, moves));
    }
    // Sends the search; the liveness watch starts from here.
    bool Go(const TUciLimits& limits);
    bool Stop() { return Send("stop"); }
    bool PonderHit() { return Send("ponderhit"); }

    // The next line within the wait (without its line end, CR dropped);
    // nothing on a timeout or at the end of the output (Ended()).
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
    bool Ended() const { return ended_; }
    // For a running search: false once the program is hung. A program that
    // gave no line for `quiet` is sent "isready" (which it must answer at
    // any time); no line within `answer` after that and it counts as hung.
    // A line that never ends is no line, and one longer than kMaxLine ends
    // the watch at once.
    bool Responsive(std::chrono::milliseconds quiet, std::chrono::milliseconds answer);

    // "quit", up to `bound` for the child to end, then the group killed and
    // reaped; the private folder removed. Safe to call twice.
    void Close(std::chrono::milliseconds bound = kCloseWait);

private:
    std::unique_ptr<vqbase::TChildProcess> child_;
    std::string folder_;
    std::string name_;
    std::vector<std::string> options_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool dropping_ = false;  // inside a line longer than kMaxLine
    bool ended_ = false;
    std::chrono::steady_clock::time_point lastLine_{};
    std::chrono::steady_clock::time_point askedAt_{};
    bool asked_ = false;  // "isready" sent, no line since
};

}  // namespace vqplatform
