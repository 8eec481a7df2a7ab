// The WinBoard adapter's reading: the program's output cut into lines, each
// line classified and turned into reports, the claims and refusals checked,
// and thinking lines read into variations.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "base/Text.h"
#include "chess/TLine.h"
#include "engines/EngineDebug.h"
#include "engines/TWinboardEngine.h"

namespace vqengines {

namespace {

// A program that writes a line this long misbehaves and is ended.
constexpr std::size_t kMaxOutputLine = 64 * 1024;
// Bytes read from the program in one pass at most.
constexpr std::size_t kMaxOutputRead = 1024 * 1024;
// How often "?" is repeated while a forced answer is waited for.
constexpr std::chrono::milliseconds kForcedAskGap{500};

// The words of the commands the adapter sends.
bool IsSentCommandWord(std::string_view word) {
    static constexpr std::string_view kWords[] = {
        "xboard",   "protover", "new",      "force",  "go",       "white",    "black",   "edit",
        "setboard", "level",    "st",       "sd",     "time",     "otim",     "post",    "easy",
        "hard",     "ping",     "analyze",  "exit",   "undo",     "memory",   "egtb",    "?",
        "sd",       "nopost",   "accepted", "random", "computer", "rejected", "usermove"};
    for (std::string_view w : kWords)
        if (word == w) return true;
    return false;
}

std::string_view TrimBlanks(std::string_view s) {
    return vqbase::Trim(s, vqbase::Blanks::WhiteSpace);
}

}  // namespace

void TWinboardEngine::ReadFeatures(std::string_view line) {
    // feature name=value name="text" …
    std::size_t i = line.find(' ');
    while (i != std::string_view::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t eq = line.find('=', i);
        if (eq == std::string_view::npos) break;
        const std::string_view name = line.substr(i, eq - i);
        std::size_t end;
        std::string_view value;
        if (eq + 1 < line.size() && line[eq + 1] == '"') {
            end = line.find('"', eq + 2);
            value = line.substr(eq + 2, (end == std::string_view::npos ? line.size() : end) - eq - 2);
            end = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            end = line.find(' ', eq);
            if (end == std::string_view::npos) end = line.size();
            value = line.substr(eq + 1, end - eq - 1);
        }
        if (name.empty()) break;
        const bool accepted = FeatureAccepted(name, value);
        if (name == "setboard") {
            features_.Setboard = value == "1";
            features_.NoSetboard = value == "0";
        }
        if (name == "colors") features_.Colors = value != "0";
        if (name == "ping") features_.Ping = value == "1";
        if (name == "usermove") features_.Usermove = value == "1";
        if (name == "time") features_.Time = value != "0";
        if (name == "myname") features_.Name = value;
        if (name == "variants") features_.Variants = value;
        if (!accepted)
            DebugLine(DisplayName() + " announced " + std::string(name) + "=" + std::string(value) +
                      ", which this host does not honour");
        SendLine((accepted ? "accepted " : "rejected ") + std::string(name));
        i = end;
    }
}

bool FeatureAccepted(std::string_view name, std::string_view value) {
    // Announcements whose every value the adapter follows or does not need.
    static constexpr std::string_view kHonoured[] = {"ping", "setboard", "usermove", "time", "colors",
                                                     "draw", "analyze",  "myname",   "done"};
    for (std::string_view known : kHonoured)
        if (name == known) return true;
    if (name == "san") return value == "0";                          // moves go in coordinates
    if (name == "sigint" || name == "sigterm") return value == "0";  // no signals are sent
    if (name == "reuse") return value == "1";                        // a new game goes to the same program
    if (name == "variants") {
        for (std::size_t from = 0; from <= value.size();) {
            const std::size_t comma = std::min(value.find(',', from), value.size());
            if (TrimBlanks(value.substr(from, comma - from)) == "normal") return true;
            from = comma + 1;
        }
        return false;
    }
    return false;  // playother, name, pause, nps, debug, memory, smp, egt, option, …
}

bool TWinboardEngine::ClaimHolds(int code, std::string_view text) {
    vqchess::TLine& line = Line();
    const int side = line.SideToMove();
    const bool noMove = !line.HasLegalMove(side);
    switch (code) {
        case reResWhiteMate:
        case reResBlackMate:
            // A resignation or a flag is not checked, a mate is.
            if (text.find("mate") == std::string_view::npos) return true;
            return noMove && line.IsInCheck(side) &&
                   side == (code == reResWhiteMate ? vqchess::Black : vqchess::White);
        case reResStalemate:
            return noMove && !line.IsInCheck(side);
        case reResDrawRep: {
            // The position three times: board, side, castling, en passant.
            auto key = [&line] {
                std::istringstream fields(line.GetFEN());
                std::string board, side, castling, ep;
                fields >> board >> side >> castling >> ep;
                return board + side + castling + ep;
            };
            const int at = line.CurrentPly();
            const std::string now = key();
            int seen = 0;
            for (int p = line.FirstPly() - 1; p <= line.LastPly(); ++p) {
                line.GoToPly(p, true);
                seen += key() == now;
            }
            line.GoToPly(at, true);
            return seen >= 3;
        }
        default:
            return true;
    }
}

bool TWinboardEngine::RefusedCommand(std::string_view line) {
    // "Illegal move: sd 4", "Error (command not implemented): white",
    // "Illegal move (unknown command): level 40 5 0".
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view rest = TrimBlanks(line.substr(colon + 1));
    const std::string_view word = rest.substr(0, rest.find(' '));
    if (!IsSentCommandWord(word)) return false;
    DebugLine(DisplayName() + " refused the command \"" + std::string(rest) + "\"");
    if (word == "sd" && depth_ > 0) {
        // No fixed depth: a second a ply instead.
        buffer_.AddCommand("st " + std::to_string(std::min(depth_, 60)), ckOther);
    }
    if (word == "white" || word == "black") {
        // A program without the side commands (colors is old): none goes
        // again, and a restart that named a side to leave force mode
        // starts the search plainly; the program has taken the move.
        features_.Colors = false;
        if (restartBySide_ && Searching()) buffer_.AddCommand("go", ckOther);
        restartBySide_ = false;
    }
    if (word == "setboard" || word == "edit") {
        // The program searches some other board. Without setboard (a program
        // slow to start tells so late) the position goes again as an edit
        // block, and a search again after it; otherwise its moves are not
        // taken until the next position.
        if (word == "setboard") features_.NoSetboard = true;
        if (word == "setboard" && !positionRefused_ && ResendAsEditBlock()) return true;
        if (!positionRefused_)
            RefusePosition("The engine " + DisplayName() + " did not take the position (\"" +
                           std::string(rest) + "\" refused).");
    }
    return true;
}

bool TWinboardEngine::ResendAsEditBlock() {
    // Moves made before the ping's answer are stale: without ping the
    // program's answers to the two boards cannot be told apart.
    if (!features_.Ping) return false;
    vqchess::TLine& line = Line();
    const int at = line.CurrentPly();
    line.GoToStart();
    const TEditSetUp setUp = EditSetUp(line, features_.Usermove);
    line.GoToPly(at, true);
    if (!setUp.Problem.empty()) return false;
    DebugLine(DisplayName() + " takes no setboard: the position goes as an edit block");
    const bool searching = Searching();
    forceMode_ = false;
    SetForceMode();
    positionChanged_ = true;
    Synchronize();
    QueueEditSetUp(setUp);
    for (int k = 0; k < count_; ++k) {
        line.GoToPly(line.FirstPly() + k, true);
        buffer_.AddCommand(MoveLine(line.GetCurrentMove()), ckMove);
    }
    line.GoToPly(at, true);
    pendingThink_ = false;
    if (searching) Go();
    return true;
}

std::size_t TWinboardEngine::Available() const {
    if (!alive_ || outRead_ < 0) return 0;
    int n = 0;
    if (::ioctl(outRead_, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

void TWinboardEngine::ReadOutput() {
    if (!alive_) return;
    std::string data;
    char chunk[65536];
    bool eof = false;
    while (data.size() < kMaxOutputRead) {
        const ssize_t k = ::read(outRead_, chunk, sizeof chunk);
        if (k > 0) {
            data.append(chunk, static_cast<std::size_t>(k));
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k == 0)
            eof = true;
        else if (errno != EAGAIN) {
            DebugLine("Error reading pipe for " + DisplayName() + " engine. " + std::strerror(errno));
            eof = true;
        }
        break;
    }
    // Only the new bytes are looked at. No program of this protocol writes
    // a line of kMaxOutputLine bytes: one that does is ended, as reading on
    // would cost the host a processor for as long as it writes.
    std::size_t from = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (tail_.size() + (i - from) >= kMaxOutputLine) {
            tail_.clear();
            EndMisbehavingProgram("The engine " + DisplayName() + " wrote a line longer than " +
                                  std::to_string(kMaxOutputLine / 1024) + " KB and was stopped.");
            return;
        }
        if (i == data.size()) break;
        if (data[i] != '\r' && data[i] != '\n') continue;
        tail_.append(data, from, i - from);
        output_.push_back(std::move(tail_));
        WriteLog("<< ", output_.back());
        tail_.clear();
        // A CR LF pair ends one line; a CR at the very end may precede its LF
        // (the empty line it leaves is harmless).
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        from = i + 1;
    }
    if (from < data.size()) tail_.append(data, from, data.size() - from);
    // A CR at the very end may precede its LF: the empty line it leaves is harmless.
    if (eof) {
        if (!tail_.empty()) {
            output_.push_back(tail_);
            WriteLog("<< ", tail_);
            tail_.clear();
        }
        ProgramEnded();
    }
}

void TWinboardEngine::EndMisbehavingProgram(const std::string& why) {
    DebugLine(why);
    {
        std::lock_guard lock(writeMutex_);
        if (inWrite_ >= 0) ::close(inWrite_);
        inWrite_ = -1;
    }
    ReapChild(std::chrono::milliseconds(0));
    ProgramEnded();
    endReported_ = false;  // reported here, with the reason
    output_.clear();
    Report(reErrGeneral, why);
}

void TWinboardEngine::ProgramEnded() {
    if (!alive_) return;
    alive_ = false;
    SetWakeDescriptor(-1);
    SetStarted(false);
    SetSearching(false);
    analysing_ = false;
    DebugLine("Engine " + DisplayName() + " has ended");
    endReported_ = true;
}

void TWinboardEngine::IdlePoll() {
    if (!alive_) return;
    const std::uint32_t now = Clock().Now();
    bool more = true;
    while (more && (sendInterval_ <= 0 || static_cast<std::int64_t>(now - lastSend_) > sendInterval_)) {
        lastSend_ = now;
        // Without an interval every waiting line goes at once.
        more = sendInterval_ <= 0;
        int kind = 0;
        const std::string line = buffer_.ExecuteCommand(kind);
        if (line.empty()) break;
        if (kind == ckSearch && TimeControler().Mode() != tcFixed) {
            const int ply = Clock().PlyCount();
            const std::int32_t budget = TimeControler().Budget(ply);
            if (Line().SideToMove() == vqchess::White) {
                SendClock(budget * 100 - (Clock().WhiteUsed() + 9) / 10);
                Clock().StartWhite();
            } else {
                SendClock(budget * 100 - (Clock().BlackUsed() + 9) / 10);
                Clock().StartBlack();
            }
        }
        SendLine(line);
    }
    ParseOutput(0);
    if (!buffer_.Empty() && alive_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PostCommand(cmPing);
    }
}

bool TWinboardEngine::ReadMove(std::string_view text, vqchess::TMoveCode& move) {
    text = TrimBlanks(text);
    const std::size_t blank = text.find_first_of(" \t");
    if (blank != std::string_view::npos) text = text.substr(0, blank);
    if (text.empty()) return false;
    vqchess::TLine& line = Line();
    // Coordinates, with a promotion letter or a queen's without one.
    if (ReadCoordinateMove(line, text, move)) return true;
    const int matched = line.MatchMoveInput(text, move);
    if (matched == vqchess::mtFound || matched == vqchess::mtCapturesKing) return true;
    return line.FindMoveByText(text, move) == vqchess::mtFound;
}

void TWinboardEngine::HandleMoveText(std::string_view text) {
    if (positionRefused_) {
        DebugLine("move " + std::string(TrimBlanks(text)) + " of " + DisplayName() +
                  " is on a board it was not given; ignored");
        return;
    }
    if (pongAwaited_ != 0) {
        // Made on a position the program has since been told to leave.
        DebugLine("move " + std::string(TrimBlanks(text)) + " of " + DisplayName() + " is stale; ignored");
        return;
    }
    if (!Searching()) {
        DebugLine("move " + std::string(TrimBlanks(text)) + " of " + DisplayName() +
                  " was not asked for; ignored");
        return;
    }
    vqchess::TMoveCode move;
    if (ReadMove(text, move)) {
        Clock().Press();
        Line().AddRebuiltMove(move);
        Clock().SetPlyCount(Line().LastPly());
        ++count_;
        Report(reMove, move);
        Report(reTime);
        waiting_ = false;
    } else {
        // Not a legal move here: an engine error, never played.
        DebugLine("move " + std::string(TrimBlanks(text)) + " of " + DisplayName() + " is not legal here");
        Report(reErrGeneral);
    }
    SetSearching(false);
    pendingThink_ = false;
    restartBySide_ = false;
}

void TWinboardEngine::ParseOutput(int mode) {
    if (!alive_) return;
    waiting_ = mode == 1 || mode == 2;
    const auto until = std::chrono::steady_clock::now() + kForcedAnswerBound;
    auto nextAsk = std::chrono::steady_clock::now();
    for (;;) {
        ReadOutput();
        for (const std::string& line : output_) HandleOutputLine(line, mode);
        if (pendingThink_) {
            ReportThinking(pending_.Pv, pending_.Depth, pending_.Score, pending_.Time, pending_.Nodes);
            pendingThink_ = false;
        }
        output_.clear();
        if (endReported_) {
            endReported_ = false;
            Report(reErrGeneral,
                   "The engine " + DisplayName() +
                       " has ended: its program stopped. Start it again or choose another engine.");
            waiting_ = false;
        }
        if (mode == 0 || !waiting_ || !alive_ || QuitRequested()) break;
        if (!AwaitAnswer(until, nextAsk)) break;
    }
    waiting_ = false;
}

void TWinboardEngine::HandleOutputLine(const std::string& line, int mode) {
    if (DebugEnabled()) DebugLine("Output: " + line);
    if (pendingThink_ && IsThinkingContinuation(line, indent_)) {
        const std::string_view more = TrimBlanks(line);
        if (!more.empty()) pending_.Pv += " " + std::string(more);
        return;
    }
    if (pendingThink_ && mode == 0 && lastCode_ == reVariant) {
        ReportThinking(pending_.Pv, pending_.Depth, pending_.Score, pending_.Time, pending_.Nodes);
        pendingThink_ = false;
    }
    if (line.starts_with("feature ")) {
        ReadFeatures(line);  // a program slow to start announces them late
        return;
    }
    if (line.starts_with("pong ")) {
        // The number compared as far as it goes: a longer one is larger.
        const long long number = std::strtoll(line.c_str() + 5, nullptr, 10);
        if (pongAwaited_ != 0 && number >= pongAwaited_) pongAwaited_ = 0;
        return;
    }
    TEngineLineClass read = ClassifyEngineLine(line);
    switch (read.Kind) {
        case TEngineLineKind::Report:
            HandleReportLine(read, line);
            break;
        case TEngineLineKind::Move:
            HandleMoveText(read.MoveText);
            lastCode_ = reMove;
            break;
        case TEngineLineKind::Hint: {
            vqchess::TMoveCode move;
            if (ReadMove(read.MoveText, move)) {
                hintText_ = std::string(read.MoveText);
                hint_ = true;
                Report(reHintMove, move);
                lastCode_ = reHintMove;
            }
            pendingThink_ = false;
            break;
        }
        case TEngineLineKind::Thinking:
            pending_ = std::move(read.Thinking);
            pendingThink_ = true;
            lastCode_ = reVariant;
            if (DebugEnabled()) DebugLine("#" + pending_.Pv);
            break;
        case TEngineLineKind::Unknown:
            if (DebugEnabled()) DebugLine("variant seems to be invalid");
            pendingThink_ = false;
            break;
    }
}

void TWinboardEngine::HandleReportLine(const TEngineLineClass& read, const std::string& line) {
    if ((read.Code == reIllMove || read.Code == reErrGeneral || read.Code == reErrUnknown) &&
        RefusedCommand(line))
        return;
    if (!ClaimHolds(read.Code, line)) {
        DebugLine(DisplayName() + " claimed \"" + line + "\", which the game does not show");
        Report(reErrGeneral);
        return;
    }
    Report(read.Code);
    lastCode_ = read.Code;
    waiting_ = false;
    if (read.StopsSearch) SetSearching(false);
    pendingThink_ = false;
}

bool TWinboardEngine::AwaitAnswer(std::chrono::steady_clock::time_point until,
                                  std::chrono::steady_clock::time_point& nextAsk) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) {
        DebugLine(DisplayName() + " did not answer in time");
        Report(reErrGeneral);
        return false;
    }
    if (Available() == 0) {
        if (now >= nextAsk) {
            SendLine("?");
            nextAsk = now + kForcedAskGap;
        }
        pollfd p{outRead_, POLLIN, 0};
        ::poll(&p, 1, std::max(sendInterval_, 10));
    }
    return true;
}

void TWinboardEngine::ReportThinking(const std::string& pv, std::int32_t depth, std::int32_t score,
                                     std::int32_t time, std::int32_t nodes) {
    auto copy = std::make_unique<vqchess::TLine>();
    copy->AssignGame(Line());
    copy->GoToPly(copy->LastPly(), true);
    const int at = copy->CurrentPly();
    std::string text = hint_ ? hintText_ + " " + pv : pv;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // A move number or a mark standing alone is no move.
        if (CleanEngineMoveWord(word).empty()) continue;
        vqchess::TMoveCode move;
        if (!ReadEngineMoveWord(*copy, word, move)) return;
        copy->AddRebuiltMove(move);
    }
    copy->GoToPly(at, true);
    TThinkOutput out;
    out.Depth = depth;
    out.Score = score;
    out.Time = time;
    out.Nodes = nodes;
    out.Line = std::move(copy);
    Report(reVariant, std::move(out));
}

void TCrafty::ReportThinking(const std::string& pv, std::int32_t depth, std::int32_t score, std::int32_t time,
                             std::int32_t nodes) {
    if (analysing_ && Line().SideToMove() == vqchess::Black) score = -score;
    TWinboardEngine::ReportThinking(pv, depth, score, time, nodes);
}

}  // namespace vqengines
