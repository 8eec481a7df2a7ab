// The UCI child: start, handshake, commands, line reading and closing, and
// the parsers of the program's lines.
#include "platform/uci/TUciChild.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "base/ChildProcess.h"
#include "base/Files.h"

namespace vqplatform {

namespace {

using Clock = std::chrono::steady_clock;

// Runs a UCI program as a child process and talks to it in lines over pipes. Start makes a private
// folder, spawns the program and completes the handshake under one deadline; after that Send
// writes commands and ReadLine hands out the answers one by one. ReadLine also keeps the times
// from which Responsive judges whether the program still reacts. The free functions hold no state:
// they build the command texts and split answer lines into blank-separated words, here as views
// into the caller's line, which must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word has to be a number that fits T: "12x", an empty word and an overflowing value all
// give nullopt.
template <class T>
std::optional<T> Number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A "pv" has no end mark, so its move list runs until one of these words.
bool IsInfoKeyword(std::string_view w) {
    static constexpr std::string_view kKeys[] = {
        "depth",    "seldepth",       "time",     "nodes",      "pv",         "multipv", "score",
        "currmove", "currmovenumber", "hashfull", "nps",        "tbhits",     "sbhits",  "cpuload",
        "string",   "refutation",     "currline", "lowerbound", "upperbound", "cp",      "mate"};
    for (std::string_view k : kKeys)
        if (w == k) return true;
    return false;
}

// Writes all bytes; SIGPIPE of a closed pipe is blocked for this thread and
// taken back, so the host never sees it.
bool WriteAll(int fd, const std::string& data) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already waiting belongs to someone else, so it is noted before the write
    // and left in place afterwards.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t k = ::write(fd, data.data() + done, data.size() - done);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
            break;
        }
    }
    // A write to a closed pipe leaves SIGPIPE pending. It must be consumed while still blocked, or
    // restoring the old mask would deliver it. The zero timeout keeps this from waiting if the
    // write failed for another reason.
    if (!ok && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

}  // namespace

// Walks the words with one index, each known key taking its value by ++i; unknown words are
// skipped. "info depth 12 score cp 35 pv e2e4 e7e5 nodes 900" sets Depth 12, ScoreCp 35, two Pv
// moves and Nodes 900. A value that is no number leaves its field empty.
bool ParseUciInfo(std::string_view line, TUciInfo& info) {
    const std::vector<std::string_view> w = Words(line);
    if (w.empty() || w[0] != "info") return false;
    // Cleared only once the line is known to be an info line, so other lines leave the caller's
    // record untouched.
    info = TUciInfo{};
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::string_view key = w[i];
        const bool hasNext = i + 1 < w.size();
        if (key == "depth" && hasNext) {
            info.Depth = Number<int>(w[++i]);
        } else if (key == "nodes" && hasNext) {
            info.Nodes = Number<std::int64_t>(w[++i]);
        } else if (key == "time" && hasNext) {
            info.TimeMs = Number<std::int64_t>(w[++i]);
        } else if (key == "currmove" && hasNext) {
            info.CurrMove = std::string(w[++i]);
        } else if (key == "currmovenumber" && hasNext) {
            info.CurrMoveNumber = Number<int>(w[++i]);
        } else if (key == "score" && hasNext) {
            const std::string_view kind = w[++i];
            if (i + 1 < w.size()) {
                if (kind == "cp") {
                    info.ScoreCp = Number<int>(w[++i]);
                } else if (kind == "mate") {
                    info.ScoreMate = Number<int>(w[++i]);
                }
            }
        } else if (key == "pv") {
            while (i + 1 < w.size() && !IsInfoKeyword(w[i + 1])) info.Pv.emplace_back(w[++i]);
        } else if (key == "string") {
            break;  // free text to the end
        }
    }
    return true;
}

bool ParseUciBestMove(std::string_view line, TUciBestMove& best) {
    const std::vector<std::string_view> w = Words(line);
    if (w.empty() || w[0] != "bestmove") return false;
    best = TUciBestMove{};
    if (w.size() >= 2) best.Move = std::string(w[1]);
    if (w.size() >= 4 && w[2] == "ponder") best.Ponder = std::string(w[3]);
    return true;
}

// A negative clock means not given, while 0 is sent. An increment goes out only with its own
// clock: WTimeMs 60000, WIncMs 1000 and no other limit give "go wtime 60000 winc 1000".
std::string GoCommand(const TUciLimits& l) {
    std::string go = "go";
    if (l.Ponder) go += " ponder";
    if (l.WTimeMs >= 0) go += " wtime " + std::to_string(l.WTimeMs);
    if (l.BTimeMs >= 0) go += " btime " + std::to_string(l.BTimeMs);
    if (l.WTimeMs >= 0 && l.WIncMs > 0) go += " winc " + std::to_string(l.WIncMs);
    if (l.BTimeMs >= 0 && l.BIncMs > 0) go += " binc " + std::to_string(l.BIncMs);
    if (l.MovesToGo > 0) go += " movestogo " + std::to_string(l.MovesToGo);
    if (l.Depth > 0) go += " depth " + std::to_string(l.Depth);
    if (l.MoveTimeMs > 0) go += " movetime " + std::to_string(l.MoveTimeMs);
    // MovesToGo does not count as a limit, so alone it still gets "infinite". Pondering without
    // limits stays a bare "go ponder".
    const bool limited = l.WTimeMs >= 0 || l.BTimeMs >= 0 || l.Depth > 0 || l.MoveTimeMs > 0;
    if (l.Infinite || (!limited && !l.Ponder)) go += " infinite";
    // The move list has no end mark, so it comes last.
    if (!l.SearchMoves.empty()) {
        go += " searchmoves";
        for (const std::string& m : l.SearchMoves) go += " " + m;
    }
    return go;
}

std::string PositionCommand(const std::string& fen, const std::vector<std::string>& moves) {
    std::string text = fen.empty() ? "position startpos" : "position fen " + fen;
    if (!moves.empty()) {
        text += " moves";
        for (const std::string& m : moves) text += " " + m;
    }
    return text;
}

TUciChild::TUciChild() = default;

TUciChild::~TUciChild() {
    Close(std::chrono::milliseconds(200));
}

pid_t TUciChild::Pid() const {
    return child_ ? child_->Pid() : -1;
}

void TUciChild::Start(const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
    // Ends an earlier child and removes its folder, so Start can be called again on the same
    // object.
    Close(std::chrono::milliseconds(0));
    if (args.empty() || args[0].empty()) throw EUciError("no UCI program named");
    folder_ = vqbase::MakePrivateTempFolder("vq-uci-");
    if (folder_.empty()) throw EUciError("no private folder for the UCI program");
    vqbase::TSpawnOptions options;
    options.Args = args;
    options.WorkFolder = folder_;
    options.PipeStdin = true;
    options.PipeStdout = true;
    options.NullStderr = true;
    options.OwnGroup = true;
    try {
        child_ = std::make_unique<vqbase::TChildProcess>(options);
    } catch (const vqbase::ESpawnError& e) {
        Close(std::chrono::milliseconds(0));
        throw EUciError(args[0] + " cannot be started: " + e.what());
    }
    buffer_.clear();
    scanned_ = 0;
    dropping_ = false;
    ended_ = false;
    name_.clear();
    options_.clear();
    // Cleans up before throwing and does not return; the code after each call relies on that.
    auto fail = [&](const std::string& what) {
        Close(std::chrono::milliseconds(0));
        throw EUciError(args[0] + ": " + what);
    };
    if (!Send("uci")) fail("does not take input");
    // One deadline for the whole handshake.
    const auto until = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) fail("no \"uciok\" in time");
        const std::optional<std::string> line = ReadLine(left);
        // No line and not ended means the wait ran out, so the loop goes round to the deadline
        // check.
        if (!line) {
            if (ended_) fail("ended before \"uciok\"");
            continue;
        }
        if (*line == "uciok") break;
        if (line->rfind("id name ", 0) == 0) name_ = line->substr(8);
        if (line->rfind("option name ", 0) == 0) {
            // Option names may hold blanks, so the name runs up to " type ". In "option name Hash
            // type spin" that is found at 16, and 16 - 12 = 4 characters give "Hash".
            const std::size_t type = line->find(" type ");
            options_.push_back(line->substr(12, type == std::string::npos ? std::string::npos : type - 12));
        }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0 || !IsReady(left)) fail("no \"readyok\" in time");
}

bool TUciChild::Alive() {
    if (!child_) return false;
    return !child_->Reaped() && !child_->TryWait().has_value();
}

// The newline is added here, so the line must not hold one, or the program would read two
// commands.
bool TUciChild::Send(const std::string& line) {
    if (!child_ || child_->StdinPipe() < 0) return false;
    return WriteAll(child_->StdinPipe(), line + "\n");
}

bool TUciChild::SetOption(const std::string& name, const std::string& value) {
    return Send("setoption name " + name + " value " + value);
}

// Lines that arrive before "readyok" are read and thrown away, so a search result still on its way
// would be lost here.
bool TUciChild::IsReady(std::chrono::milliseconds deadline) {
    if (!Send("isready")) return false;
    const auto until = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        const std::optional<std::string> line = ReadLine(left);
        if (line && *line == "readyok") return true;
        if (!line && ended_) return false;
    }
}

// Returns one line without its line end, or nullopt at the deadline, on a poll failure or at the
// end of output. Only the last sets ended_, which is how callers tell them apart. Lines already
// buffered are handed out before the end is reported; an unfinished last one is not.
std::optional<std::string> TUciChild::ReadLine(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    bool read = false;
    for (;;) {
        // Starts where the last search stopped, so a long line arriving in pieces is not searched
        // from its beginning each time.
        const std::size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            scanned_ = 0;
            // The newline ends the dropping as well, so the next line is delivered again. Dropped
            // text does not count as a sign of life.
            const bool dropped = dropping_;
            dropping_ = false;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!dropped) {
                lastLine_ = Clock::now();
                asked_ = false;
                return line;
            }
            continue;  // the tail of a line that was too long
        }
        scanned_ = buffer_.size();
        // Bounds the memory for a line that does not end: what has come so far is thrown away, and
        // the rest up to its newline follows.
        if (buffer_.size() > kMaxLine) {
            buffer_.clear();
            scanned_ = 0;
            dropping_ = true;
        }
        if (!child_ || ended_ || child_->StdoutPipe() < 0) {
            ended_ = true;
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // Output that never ends a line still returns at the deadline.
        if (read && left.count() <= 0) return std::nullopt;
        pollfd p{child_->StdoutPipe(), POLLIN, 0};
        // A negative timeout would make poll wait without limit, so it is held at 0. With a wait
        // of 0 this still picks up output that is already there.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(child_->StdoutPipe(), chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended_ = true;
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        read = true;
    }
}

bool TUciChild::Go(const TUciLimits& limits) {
    // Restarts the silence count, so idle time before the search is not held against the program.
    lastLine_ = Clock::now();
    asked_ = false;
    return Send(GoCommand(limits));
}

// After quiet without a line it sends "isready" once, then allows answer for a reply. With 5000
// and 3000 ms, a probe sent at 5000 fails from 8000 on. Any delivered line clears the probe, so
// the caller has to keep calling ReadLine between checks, and will see the "readyok" there.
bool TUciChild::Responsive(std::chrono::milliseconds quiet, std::chrono::milliseconds answer) {
    if (!child_ || ended_) return false;
    if (dropping_) return false;  // a line past kMaxLine: no UCI program writes one
    const auto now = Clock::now();
    if (asked_) return now - askedAt_ < answer;
    if (now - lastLine_ >= quiet) {
        asked_ = true;
        askedAt_ = now;
        return Send("isready");
    }
    return true;
}

// Asks first, then forces: "quit" and a closed input give the program up to bound to leave, and
// the kill follows in any case. Without a child or folder it does nothing but empty the buffer, so
// repeated calls do no harm.
void TUciChild::Close(std::chrono::milliseconds bound) {
    if (child_) {
        if (!child_->Reaped()) {
            Send("quit");
            child_->CloseStdin();
            child_->WaitFor(bound);
        }
        child_->Kill(SIGKILL);  // the program, or what is left of its group
        child_->Wait();
        child_.reset();
    }
    // Removed only after the child has been waited for, since the folder was its working
    // directory. The error code form keeps a failed removal from throwing, which matters because
    // the destructor comes through here.
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
    buffer_.clear();
    scanned_ = 0;
}

}  // namespace vqplatform
