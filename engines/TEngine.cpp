// TEngine: posting, the thread loop with its cancellation rules, the command
// and reply handler, reports, the flag check and the stop sequence.
#include "engines/TEngine.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "chess/TNota.h"
#include "engines/EngineDebug.h"

namespace vqengines {

using vqchess::TMoveCode;

namespace {

// The timeout for a wait on an empty queue; after it the loop comes round to IdlePoll and
// CheckFlag again.
constexpr std::chrono::milliseconds kIdleWait{500};

// The fifth field of a position text (the halfmove clock), 0 when it is
// missing or no number; at most 9999.
std::int32_t HalfmoveField(const std::string& fen) {
    // Skips four fields, each with the run of blanks behind it, so doubled blanks do no harm. In
    // "8/8/8/8/8/8/8/8 w - - 12 40" it stops at the 12.
    std::size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        at = fen.find(' ', at);
        if (at == std::string::npos) return 0;
        while (at < fen.size() && fen[at] == ' ') ++at;
    }
    std::int32_t value = 0;
    bool digits = false;
    for (; at < fen.size() && fen[at] >= '0' && fen[at] <= '9'; ++at) {
        // Limiting after each digit keeps a long run of digits from overflowing: 99999 goes 9999,
        // then 99999, and back to 9999.
        value = std::min(value * 10 + (fen[at] - '0'), 9999);
        digits = true;
    }
    return digits ? value : 0;
}

// Codes that leave pondering before their action.
constexpr bool LeavesPondering(int code) {
    switch (code) {
        case cmNew:
        case cmQuit:
        case cmGo:
        case cmAbort:
        case cmAnalyze:
        case cmIgnoreMoves:
        case cmEGTB:
        case cmLoadHT:
        case cmSaveHT:
            return true;
        default:
            // Takes in every code between the two, so the order of the cm codes matters: a code
            // inserted there leaves pondering too.
            return code >= cmSetBoard && code <= cmGoto;
    }
}

// The cm code a command message carries: its wParam when that code maps to
// the message, else the first code that does; -1 for none.
int CodeOf(const TEngineMessage& m) {
    const int w = m.WParam & 0x7F;
    // The wParam is checked against the table because a message posted through PostToThread may
    // carry something else in it.
    if (w < kCmCodeCount && kCmMessages[static_cast<std::size_t>(w)] == m.Msg) return w;
    for (int code = 0; code < kCmCodeCount; ++code)
        if (kCmMessages[static_cast<std::size_t>(code)] == m.Msg) return code;
    return -1;
}

// Despite the name it also limits milliseconds, in HandleClockTime.
std::int32_t ClampSeconds(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// Null when the payload holds another type; the callers then skip the action, so a message with
// the wrong payload does nothing.
template <class T>
T* Get(TPayload& p) {
    return std::get_if<T>(&p);
}

std::int32_t IntOf(TPayload& p) {
    const std::int32_t* v = Get<std::int32_t>(p);
    return v ? *v : 0;
}

// Error kinds of result codes 0-8.
constexpr std::uint8_t kErrorKinds[9] = {ekIllegalMove, ekIllegalMove,    ekIllegalMove, ekIllegalMove,
                                         ekNoMove,      ekUnknownCommand, ekIllegalNow,  ekTooManyParameters,
                                         ekGeneral};

}  // namespace

// The thread has to be joined before delete begins: it calls virtual methods, and the derived part
// must still be whole while it runs.
void TEngineDeleter::operator()(TEngine* engine) const {
    if (!engine) return;
    engine->Shutdown();
    delete engine;
}

TEngine::TEngine(std::string path, std::string name, int hash)
    : displayName_(std::move(name)),
      enginePath_(path),
      givenPath_(std::move(path)),
      hash_(hash),
      line_(std::make_unique<vqchess::TLine>(1)) {}

TEngine::~TEngine() {
    // The deleter has joined the thread; an engine destroyed otherwise must
    // not leave it running on a dead object.
    if (thread_.joinable()) {
        Terminate();
        if (thread_.get_id() != std::this_thread::get_id()) {
            // A thread cannot join itself, and destroying a joinable std::thread ends the program;
            // hence the detach when the engine is destroyed from its own thread.
            thread_.join();
        } else {
            thread_.detach();
        }
    }
}

void TEngine::Start() {
    thread_ = std::thread([this] { Execute(); });
}

// ---- posting

bool TEngine::PostCommand(int code, TPayload payload) {
    // The low seven bits are the code. They travel as wParam, from which CodeOf tells apart codes
    // that share one message.
    const int c = code & 0x7F;
    if (c >= kCmCodeCount) {
        DebugLine("Refused: no command " + std::to_string(code));
        return false;
    }
    const std::uint32_t msg = kCmMessages[static_cast<std::size_t>(c)];
    const bool posted = queue_.Post({msg, c, std::move(payload)});
    // Tested first so that the text is not built when debugging is off.
    if (DebugEnabled())
        DebugLine(std::string(posted ? "Posted: " : "Refused: ") + std::string(MessageName(msg)) + " " +
                  std::to_string(threadId_));
    return posted;
}

bool TEngine::PostLoad(std::unique_ptr<vqchess::TLine> line) {
    return PostCommand(cmLoad, std::move(line));
}

bool TEngine::PostSetBoard(std::string fen) {
    return PostCommand(cmSetBoard, std::move(fen));
}

bool TEngine::PostTimeControl(const TTimeControl& control) {
    return PostCommand(cmSetControl1, control);
}

bool TEngine::PostSetTime(std::int32_t minutes) {
    return PostCommand(cmSetTime, minutes);
}

bool TEngine::PostSetDepth(std::int32_t depth) {
    return PostCommand(cmSetDepth, depth);
}

bool TEngine::PostGo() {
    return PostCommand(cmGo);
}

bool TEngine::PostToThread(std::uint32_t msg, std::int32_t wParam, TPayload payload, bool retry) {
    (void)retry;  // the queue refuses only once closed, and then for ever
    return queue_.Post({msg, wParam, std::move(payload)});
}

// ---- life cycle

void TEngine::SetLoopState(bool running, bool failed, bool ended) {
    // running_ is set to the value given, while failed_ and loopEnded_ only ever go to true here:
    // a later call cannot take back a failure or an end.
    std::lock_guard lock(stateMutex_);
    running_ = running;
    if (failed) failed_ = true;
    if (ended) loopEnded_ = true;
    stateChanged_.notify_all();
}

bool TEngine::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(stateMutex_);
    // The condition is tested under the mutex before waiting, so a loop that ended earlier is
    // noticed at once. False means the time ran out.
    return stateChanged_.wait_for(lock, timeout, [this] { return loopEnded_; });
}

bool TEngine::WaitUntilRunning(std::chrono::milliseconds timeout) {
    std::unique_lock lock(stateMutex_);
    // Failure and end wake the caller as well, so that a start that goes wrong does not cost the
    // full timeout. False therefore covers failure, end and timeout; StartError tells the first
    // apart.
    stateChanged_.wait_for(lock, timeout, [this] { return running_ || failed_ || loopEnded_; });
    return running_;
}

std::string TEngine::StartError() const {
    std::lock_guard lock(stateMutex_);
    return startError_;
}

void TEngine::Terminate() {
    // Execute tests this flag once per turn; the queue is told too because the thread may be
    // waiting inside it.
    terminated_ = true;
    queue_.Terminate();
}

void TEngine::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TEngine::Stop() {
    // The engine thread cannot wait for its own end, so here the quit is just queued and the loop
    // leaves when it reaches it.
    if (thread_.get_id() == std::this_thread::get_id()) {
        PostCommand(cmQuit);
        return;
    }
    // The first caller does the closing. A later one returns at once, possibly before the engine
    // is closed.
    if (closed_.exchange(true)) return;
    // A paused loop takes no messages, so the quit below would stay in the queue until the wait
    // ran out.
    Resume();
    PostCommand(cmQuit);
    if (!WaitFor(kStopWait)) DebugLine(DisplayName() + ": engine thread still busy, closing the engine");
    // Runs in the caller's thread, after the loop has ended or kStopWait has passed. Catching the
    // exception matters: Terminate and Join have to follow even when closing fails.
    try {
        BeforeClose();
        CloseEngine();
    } catch (const std::exception& e) {
        DebugLine(DisplayName() + ": closing failed: " + e.what());
    }
    Terminate();
    Join();
}

void TEngine::Shutdown() {
    if (!thread_.joinable()) return;
    DebugLine("Engine destroing");
    // started_ is set once StartEngine has returned. Without that there is nothing to close, so
    // BeforeClose and CloseEngine are left out and the thread is just ended.
    if (started_) {
        Stop();
    } else {
        Terminate();
        Join();
    }
    DebugLine("Engine destroyed");
}

void TEngine::AttachMonitor(TESearchMonitor* monitor) {
    std::lock_guard lock(lock_);
    monitor_ = monitor;
}

void TEngine::DetachMonitor() {
    // Report calls Notify with this lock held, so when this returns no other thread is still
    // inside the monitor and its owner may free it.
    std::lock_guard lock(lock_);
    monitor_ = nullptr;
}

void TEngine::Pause() {
    std::lock_guard lock(pauseMutex_);
    if (paused_) return;
    // The tick is taken here, in the asking thread, because the loop may be busy and get to
    // FollowPause much later.
    pausedAt_ = clock_.Now();
    // The count lets FollowPause notice a pause that was already over before the loop looked;
    // paused_ alone would show nothing.
    ++pauseSeq_;
    paused_ = true;
    queue_.SetPaused(true);
}

void TEngine::Resume() {
    std::lock_guard lock(pauseMutex_);
    if (!paused_) return;
    resumedAt_ = clock_.Now();
    paused_ = false;
    queue_.SetPaused(false);
}

// The clock stops at the tick of a Pause and runs again from the tick of its
// Resume, even when the loop met neither at the gate.
void TEngine::FollowPause() {
    std::lock_guard lock(pauseMutex_);
    // Example: White runs from tick 1000, Pause comes at 5000, Resume at 8000, and the loop gets
    // here at 9000. PauseAt charges 4000 and ResumeAt starts a new interval at 8000, so the 3000
    // paused milliseconds are charged to nobody.
    if (pauseSeq_ != seenPause_) {
        seenPause_ = pauseSeq_;
        // A clock that is already paused must not be paused again: PauseAt would save kStopped as
        // the side to resume.
        if (!clockPaused_) clock_.PauseAt(pausedAt_);
        clockPaused_ = true;
    }
    if (clockPaused_ && !paused_) {
        clock_.ResumeAt(resumedAt_);
        clockPaused_ = false;
    }
}

void TEngine::SetDisplayName(std::string name) {
    std::lock_guard lock(lock_);
    displayName_ = std::move(name);
    settingsPending_ = true;
}

std::string TEngine::DisplayName() const {
    std::lock_guard lock(lock_);
    return displayName_;
}

void TEngine::EchoText(std::string_view text) {
    DebugLine("<<[" + DisplayName() + "]" + std::string(text));
}

// ---- the thread loop

void TEngine::Execute() {
    threadId_ = static_cast<long>(::syscall(SYS_gettid));
    if (!started_) {
        try {
            StartEngine();
            // Set before AfterStart, so that an exception from there still leaves an engine that
            // Shutdown closes through Stop.
            started_ = true;
            AfterStart();
        } catch (const std::exception& e) {
            DebugLine(DisplayName() + ": engine did not start: " + e.what());
            {
                // Stored before SetLoopState wakes the waiting threads, so they find the reason.
                // The block ends the lock early because StartError, called for the report below,
                // takes the same mutex.
                std::lock_guard lock(stateMutex_);
                startError_ = e.what();
                if (startError_.empty()) startError_ = "the engine did not start";
            }
            // To a monitor attached meanwhile, with the reason.
            Report(reErrGeneral, "The engine " + DisplayName() + " cannot be started: " + StartError() + ".");
            // Closed before the end is announced: from here on posts are refused instead of piling
            // up for a loop that will not run.
            queue_.Close();
            SetLoopState(false, true, true);
            return;
        }
    }
    clock_.Reset();
    SetPriority(1);
    SetLoopState(true, false, false);
    while (!terminated_) {
        // Comes before CheckFlag, so that the time of a pause is not counted against the flag
        // limit.
        FollowPause();
        try {
            IdlePoll();
            CheckFlag();
        } catch (const std::exception& e) {
            // An exception costs this turn's checks, not the thread: the loop goes on to the
            // messages.
            DebugLine(DisplayName() + ": " + e.what());
        }
        TEngineMessage message;
        const TEngineQueue::TTake take = queue_.Take(message);
        if (take == TEngineQueue::TTake::Paused) {
            // Stops the clock before the wait. After the wait the call at the top of the loop
            // starts it again from the tick of the Resume.
            FollowPause();
            queue_.WaitWhilePaused();
            continue;
        }
        if (take == TEngineQueue::TTake::Empty) {
            queue_.WaitForMessage(kIdleWait, wakeFd_);
            continue;
        }
        if (DebugEnabled()) {
            const std::string_view name = MessageName(message.Msg);
            if (!name.empty()) {
                DebugLine("1!" + std::string(name) + " " + std::to_string(threadId_));
            } else {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08X", message.Msg);
                DebugLine(std::string("!other message:") + hex + " " + std::to_string(threadId_));
            }
        }
        bool quit = false;
        try {
            quit = Dispatch(message);
        } catch (const std::exception& e) {
            // quit is still false after an exception, so a command that fails is logged and the
            // loop takes the next message.
            DebugLine(DisplayName() + ": " + e.what());
        }
        if (quit) break;
    }
    // Replies left behind (and any other message) are freed with the queue's contents.
    queue_.Close();
    // Announced last, after the queue is closed: a caller released from WaitFor can no longer post
    // into a loop that has ended.
    SetLoopState(false, false, true);
}

// First drops messages that something still waiting in the queue has overtaken, then hands the
// rest to HandleMessage. True ends the loop.
bool TEngine::Dispatch(TEngineMessage& m) {
    if (IsCommandMessage(m.Msg)) {
        // One range per command, indexed by the distance from kFirstCommand; a First of 0 marks a
        // command that is not skipped this way.
        const TCancelRange range = kCancelRanges[m.Msg - kFirstCommand];
        if (range.First != 0 && queue_.CountRange(range.First, range.Last) > 0) {
            if (DebugEnabled()) {
                const int code = CodeOf(m);
                const std::string_view name =
                    code >= 0 ? kCmNames[static_cast<std::size_t>(code)] : MessageName(m.Msg);
                DebugLine("command " + std::string(name) + " skipped due to pending cancelling command");
            }
            return false;
        }
    } else if (m.Msg == WM_ENGINE_RESP_ROOTMOVE) {
        // Any waiting command is reason enough to drop a root move, which is mere progress news; a
        // waiting engine move makes it stale too.
        if (queue_.CommandCount() > 0) {
            DebugLine("rootmove skipped due to pending cancelling command");
            return false;
        }
        if (queue_.Count(WM_ENGINE_RESP_MOVE) > 0) {
            DebugLine("rootmove skipped due to pending move");
            return false;
        }
    } else if (m.Msg == WM_ENGINE_RESP_VARIANT) {
        // Lines posted with wParam 1 are exempt and get through even when commands wait, as those
        // of TEGTBEngine do.
        if (m.WParam != 1 && queue_.CommandCount() > 0) {
            DebugLine("variant skipped due to pending cancelling command");
            return false;
        }
    } else if (m.Msg == WM_ENGINE_RESP_MOVE) {
        // Narrower than the tests above: a waiting command outside this range leaves the engine's
        // move to be handled.
        if (queue_.CountRange(WM_ENGINE_QUIT, WM_ENGINE_BOARD) > 0) {
            DebugLine("move skipped due to pending cancelling command");
            return false;
        }
    }
    // Cleared for every message; HandleCommand sets it after Quit(), and that is how the loop
    // learns that it should end.
    quitHandled_ = false;
    bool handled = false;
    HandleMessage(m, handled);
    return quitHandled_;
}

// handled stays false for a message that is neither a command nor a reply.
void TEngine::HandleMessage(TEngineMessage& m, bool& handled) {
    if (IsCommandMessage(m.Msg)) {
        handled = true;
        HandleCommand(m);
    } else if (IsReplyMessage(m.Msg)) {
        handled = true;
        HandleReply(m);
    }
}

bool TEngine::AcceptMove(TMoveCode move, std::string_view what) {
    // A null move passes without any test of the board, so callers must be ready for it after a
    // true result.
    if (vqchess::MoveIsNull(move)) return true;
    const int from = vqchess::MoveFromSquare(move);
    const int piece = line_->PieceAt(from);
    const int side = piece & vqchess::BlackBit ? vqchess::Black : vqchess::White;
    // The piece must exist and belong to the side to move before its move is tested for legality.
    // Nothing is changed here in either case.
    if (vqchess::IsPieceValue(piece) && side == line_->SideToMove() &&
        line_->IsLegalMove(from, vqchess::MoveToSquare(move)))
        return true;
    DebugLine(DisplayName() + ": " + std::string(what) + " " + vqchess::MoveToText(move) +
              " is no legal move here; ignored");
    return false;
}

// Three outcomes: true with added set, when the move is on the line; true without it, when there
// was no move or a null move; false when the move was illegal, which has then been reported.
bool TEngine::TakeEngineMove(const TEngineMessage& m, bool& added) {
    added = false;
    // Pressed ahead of every check, so the engine's time stops with its answer even when the move
    // is then dropped.
    clock_.Press();
    const TMoveCode* move = std::get_if<TMoveCode>(&m.Payload);
    if (!move || vqchess::MoveIsNull(*move)) return true;
    // The cursor may stand on an earlier ply; the move has to be tested and added at the end of
    // the game.
    line_->GoToPly(line_->LastPly(), true);
    if (!line_->IsLegalMove(vqchess::MoveFromSquare(*move), vqchess::MoveToSquare(*move))) {
        DebugLine(DisplayName() + ": engine move " + vqchess::MoveToText(*move) +
                  " is no legal move here; dropped");
        SetSearching(false);
        Report(reIllMove);
        return false;
    }
    line_->AddRebuiltMove(*move);
    clock_.SetPlyCount(line_->LastPly());
    added = true;
    return true;
}

// A side without a legal move is mated when in check and stalemated otherwise. The result is
// posted, not reported directly, so it passes through the queue and HandleReply like an engine's
// own.
bool TEngine::PostGameEnd() {
    const int side = line_->SideToMove();
    if (line_->HasLegalMove(side)) return false;
    SetSearching(false);
    PostToThread(line_->IsInCheck(side) ? WM_ENGINE_RESP_MATE : WM_ENGINE_RESP_STALEMATE, 0,
                 vqchess::NullMove, false);
    return true;
}

void TEngine::AppendMove(TMoveCode move) {
    line_->AddRebuiltMove(move);
}

// The base class brings its own line and clock up to date first and then calls the virtual step,
// which can rely on Line() showing the new state. Loading a game is the exception, see
// HandleLoadGame.
void TEngine::HandleCommand(TEngineMessage& m) {
    const int code = CodeOf(m);
    // The null move ends pondering before the command acts, so the command meets an engine that is
    // no longer thinking on the opponent's time.
    if (pondering_ && code >= 0 && LeavesPondering(code)) PonderMove(vqchess::NullMove);
    switch (m.Msg) {
        case WM_ENGINE_QUIT:
            Quit();
            quitHandled_ = true;
            break;
        case WM_ENGINE_NEW:
            startHalfmoves_ = 0;
            line_->Clear();
            clock_.Reset();
            NewGame();
            break;
        case WM_ENGINE_BOARD:
            // Several codes may share this message; the one for a position text is acted on here.
            if (code == cmSetBoard) HandleSetBoard(Get<std::string>(m.Payload));
            break;
        case WM_ENGINE_LOAD:
            HandleLoadGame(m);
            break;
        case WM_ENGINE_UNDO:
            line_->DeleteMovesFromCurrent();
            clock_.SetPlyCount(line_->LastPly());
            Undo();
            break;
        case WM_ENGINE_FMOVE:
        case WM_ENGINE_FORCE_MOVE:
            if (const TMoveCode* move = Get<TMoveCode>(m.Payload))
                HandleForcedMove(*move, m.Msg == WM_ENGINE_FORCE_MOVE);
            break;
        case WM_ENGINE_ABORT:
            Abort();
            AfterAbort();
            break;
        case WM_ENGINE_FORCE:
            MoveNow();
            AfterForce();
            break;
        case WM_ENGINE_MGOTO: {
            const std::int32_t ply = IntOf(m.Payload);
            line_->GoToPly(ply, true);
            // Takes the cursor's ply, not the last one: the moves behind the cursor stay on the
            // line until CutLineAtCursor removes them.
            clock_.SetPlyCount(line_->CurrentPly());
            GoToPly(ply);
            break;
        }
        case WM_ENGINE_MBACK:
            line_->DeleteMovesFromCurrent();
            Back();
            break;
        case WM_ENGINE_STIME: {
            const std::int32_t minutes = IntOf(m.Payload);
            timeControler_.InitMinutes(minutes);
            SetTime(minutes);
            break;
        }
        case WM_ENGINE_SDEPTH:
            SetDepth(IntOf(m.Payload));
            break;
        case WM_ENGINE_SCONTROL1:
            if (const TTimeControl* control = Get<TTimeControl>(m.Payload)) ApplyTimeControl(*control);
            break;
        case WM_ENGINE_IGNORE:
            if (const TMoveList* moves = Get<TMoveList>(m.Payload)) IgnoreMoves(*moves);
            break;
        case WM_ENGINE_TIME_WHITE:
        case WM_ENGINE_TIME_BLACK:
            HandleClockTime(m.Msg == WM_ENGINE_TIME_WHITE, IntOf(m.Payload));
            break;
        case WM_ENGINE_MOVE:
            if (const TMoveCode* move = Get<TMoveCode>(m.Payload)) HandleOpponentMove(*move);
            break;
        case WM_ENGINE_GO:
            // The engine plays whichever side is to move. Reports, GetTimeInfo and CheckFlag read
            // the clock by this value from now on.
            engineSide_ = line_->SideToMove();
            CutLineAtCursor();
            Go();
            break;
        case WM_ENGINE_ANALYZE:
            Analyze();
            break;
        case WM_ENGINE_EGTB:
            UseTablebases();
            break;
        case WM_ENGINE_PONDER:
            pondering_ = IntOf(m.Payload) != 0;
            SetPonder(pondering_);
            break;
        case WM_ENGINE_LOAD_HT:
        case WM_ENGINE_SAVE_HT:
            HandleHashTable(m.Msg == WM_ENGINE_LOAD_HT, Get<std::string>(m.Payload));
            break;
        case WM_ENGINE_USER:
            throw EEngineAbort("!NoUserCommandsPossible!");
        default:
            break;  // forward, white, black, control 2, time request, ping, ready, link
    }
}

void TEngine::HandleSetBoard(const std::string* fen) {
    line_->Clear();
    // Engines cannot take a board without both kings.
    if (!fen || line_->SetFEN(*fen) != 1 || line_->KingSquare(vqchess::White) == vqchess::NoSquare ||
        line_->KingSquare(vqchess::Black) == vqchess::NoSquare) {
        // Clears again because SetFEN may have filled the board before it was refused. The line
        // stays empty, and SetBoard is not called.
        line_->Clear();
        DebugLine(DisplayName() + ": unreadable position text \"" + (fen ? *fen : std::string()) +
                  "\"; board not set");
        return;
    }
    startHalfmoves_ = HalfmoveField(*fen);
    SetBoard(*line_);
}

void TEngine::HandleLoadGame(TEngineMessage& m) {
    auto* game = Get<std::unique_ptr<vqchess::TLine>>(m.Payload);
    if (!game || !*game) return;
    startHalfmoves_ = 0;
    // Called before the copy, so during this step line_ still holds the former game and the new
    // one has to be read from the argument.
    LoadGame(**game);
    vqchess::CopyGameWithCursor(**game, *line_);
    // The copy brings the sender's cursor with it; this class works from the end of the game.
    line_->GoToPly(line_->LastPly(), true);
    // Frees the loaded game now that both users are done with it, instead of when the message goes
    // away.
    m.Payload = {};
    clock_.SetPlyCount(line_->LastPly());
}

void TEngine::HandleForcedMove(TMoveCode move, bool report) {
    // The cut comes first because the move is judged at the cursor and must become the last one.
    // It stays cut even when the move is then refused.
    CutLineAtCursor();
    if (!AcceptMove(move, "added move")) return;
    AppendMove(move);
    clock_.SetPlyCount(line_->LastPly());
    AddMove(move);
    if (report) Report(reMove, move);
}

void TEngine::HandleClockTime(bool white, std::int32_t seconds) {
    // Budget depends on the ply, so the count has to be right before the next statement uses it.
    clock_.SetPlyCount(line_->LastPly());
    const long long used =
        (static_cast<long long>(timeControler_.Budget(clock_.PlyCount())) - seconds) * 1000;
    if (white) {
        clock_.SetWhiteUsed(ClampSeconds(used));
        SetTimeWhite(seconds);
    } else {
        clock_.SetBlackUsed(ClampSeconds(used));
        SetTimeBlack(seconds);
    }
}

void TEngine::HandleOpponentMove(TMoveCode move) {
    CutLineAtCursor();
    if (!AcceptMove(move, "move")) return;
    AppendMove(move);
    // Read after the move was added: the side now to move is the engine's.
    engineSide_ = line_->SideToMove();
    if (pondering_) {
        PonderMove(move);
    } else {
        PlayMove(move);
    }
}

void TEngine::HandleHashTable(bool load, const std::string* file) {
    // A missing payload becomes an empty name; the choice of a file is then left to the called
    // method.
    const std::string name = file ? *file : std::string();
    if (load) {
        LoadHashTable(name);
    } else {
        SaveHashTable(name);
    }
}

void TEngine::HandleReply(TEngineMessage& m) {
    switch (m.Msg) {
        case WM_ENGINE_RESP_ROOTMOVE:
            if (TRootMoveInfo* info = Get<TRootMoveInfo>(m.Payload)) Report(reRootMove, *info);
            break;
        case WM_ENGINE_RESP_VARIANT: {
            TThinkOutput* think = Get<TThinkOutput>(m.Payload);
            if (!think) break;
            // The line was queued while the board could still change. One that starts from another
            // position would be shown against the wrong board, so it is dropped.
            if (!think->Line || !think->Line->SamePosition(*line_)) {
                DebugLine("Response discarded (different start position)");
                break;
            }
            Report(reVariant, std::move(*think));
            break;
        }
        case WM_ENGINE_RESP_MOVE: {
            const TMoveCode* move = Get<TMoveCode>(m.Payload);
            // For a move reply wParam carries the score. A missing payload is reported as a null
            // move.
            Report(reMoveAndScore, TMoveInfo{move ? *move : vqchess::NullMove, m.WParam});
            Report(reTime);
            AfterMove();
            break;
        }
        case WM_ENGINE_RESP_DRAW:
        case WM_ENGINE_RESP_DRAW_REP:
        case WM_ENGINE_RESP_MATE:
        case WM_ENGINE_RESP_STALEMATE: {
            const TMoveCode* move = Get<TMoveCode>(m.Payload);
            const TMoveCode data = move ? *move : vqchess::NullMove;
            int code = reResStalemate;
            if (m.Msg == WM_ENGINE_RESP_DRAW) code = reResDraw;
            if (m.Msg == WM_ENGINE_RESP_DRAW_REP) code = reResDrawRep;
            // The side to move is the one that is mated: White to move means that Black wins.
            if (m.Msg == WM_ENGINE_RESP_MATE)
                code = line_->SideToMove() == vqchess::White ? reResBlackMate : reResWhiteMate;
            Report(code, data);
            break;
        }
        case WM_ENGINE_RESP_TIME:
            Report(reGameTime);
            break;
        case WM_ENGINE_RESP_ERROR:
            // A reply may carry what failed in words.
            if (const std::string* text = std::get_if<std::string>(&m.Payload))
                Report(m.WParam, *text);
            else
                Report(m.WParam);
            break;
        default:
            break;  // abort, think
    }
}

// Checks the control, passes it to the engine's own settings and starts a new flag limit. A
// refused control returns early, so the former control and limit remain in force.
void TEngine::ApplyTimeControl(const TTimeControl& control) {
    switch (control.Mode) {
        case tcPeriods:
            if (!timeControler_.Assign(control)) {
                DebugLine(DisplayName() + ": time control refused (periods " + std::to_string(control.Count) +
                          ")");
                return;
            }
            if (control.Count >= 1) SetControl1(control.Periods[0]);
            if (control.Count >= 2) SetControl2(control.Periods[1]);
            break;
        case tcMinutes:
            if (!TTimeControler::IsValid(control)) {
                DebugLine(DisplayName() + ": time control refused (periods " + std::to_string(control.Count) +
                          ")");
                return;
            }
            // In this mode the field named Seconds holds minutes, and it goes unchanged to
            // InitMinutes and SetTime.
            timeControler_.InitMinutes(control.Periods[0].Seconds);
            SetTime(control.Periods[0].Seconds);
            break;
        case tcFixed:
            timeControler_.SetFixed(control.Periods[0].Seconds);
            // In this mode the same field is passed on as the search depth.
            SetDepth(control.Periods[0].Seconds);
            break;
        default:
            break;
    }
    SetFlagLimit(timeControler_.Budget(clock_.PlyCount()));
}

void TEngine::CutLineAtCursor() {
    if (line_->CurrentPly() < line_->LastPly()) {
        // Steps on by one first because DeleteMovesFromCurrent takes the current move too. With
        // the cursor at 10 of 14, it goes to 11 and removes 11 to 14, so move 10 becomes the last.
        line_->GoToPly(line_->CurrentPly() + 1, false);
        line_->DeleteMovesFromCurrent();
    }
}

// ---- time

std::int32_t TEngine::SideUsed(int side) const {
    return side == vqchess::White ? clock_.WhiteUsed() : clock_.BlackUsed();
}

// With periods the result is the time left, negative once the budget is overdrawn; in the other
// modes it is the time used. Milliseconds are cut to whole seconds, so 1900 counts as 1.
std::int32_t TEngine::GetTimeInfo(int ply) const {
    const std::int32_t usedSeconds = SideUsed(engineSide_) / 1000;
    if (timeControler_.Mode() == tcPeriods)
        return ClampSeconds(static_cast<long long>(timeControler_.Budget(ply)) - usedSeconds);
    return usedSeconds;
}

void TEngine::SetFlagLimit(std::int32_t seconds) {
    flagLimit_ = seconds;
    // The times used so far become the zero point, so the limit counts from this call on. 1 -
    // engineSide_ gives the other side as long as the side values are 0 and 1.
    flagBase_ = SideUsed(1 - engineSide_);
    ownFlagBase_ = SideUsed(engineSide_);
    flagReported_ = false;
}

void TEngine::CheckFlag() {
    // Either side past the limit: the opponent's time, and the engine's own
    // while it searches (a program that never answers). Reported once.
    if (flagLimit_ <= 0 || flagReported_) return;
    const long long opponent = static_cast<long long>(SideUsed(1 - engineSide_)) - flagBase_;
    // Widened before subtracting, so that used times that have wrapped or were set from outside
    // cannot overflow. While the engine is not searching its own time counts as 0.
    const long long own = searching_ ? static_cast<long long>(SideUsed(engineSide_)) - ownFlagBase_ : 0;
    // Compares whole seconds: with a limit of 60, 59999 milliseconds give 59 and nothing happens,
    // 60000 report the flag.
    if (opponent / 1000 >= flagLimit_ || own / 1000 >= flagLimit_) {
        // Stays set until SetFlagLimit clears it; without it every turn of the loop would report
        // the flag again.
        flagReported_ = true;
        Report(reFlag);
    }
}

// ---- reports

void TEngine::Report(int code, TReportData data) {
    {
        // An early way out when nobody listens. The lock is released again while the record is
        // built, since DisplayName below takes it too.
        std::lock_guard lock(lock_);
        if (!monitor_) return;  // data and what it owns are freed on return
    }
    // Besides refusing unknown codes this protects the table lookup by code in the default case.
    if (code < 0 || code >= kResultCodeCount) {
        DebugLine(DisplayName() + ": no result code " + std::to_string(code));
        return;
    }
    TESearchInformation info;
    const TMoveCode* move = std::get_if<TMoveCode>(&data);
    const std::string name = DisplayName();
    const int ply = clock_.PlyCount();
    switch (code) {
        case reMove:
            // 0x182 is sfMove, sfTimeInfo and sfClockTime: 0x2 + 0x80 + 0x100.
            info.Flags = 0x182;
            info.Move = move ? *move : vqchess::NullMove;
            // The move is already in the ply count, so the budget is looked up for the ply before
            // it.
            info.TimeInfo = GetTimeInfo(ply - 1);
            info.ClockTime = SideUsed(engineSide_);
            if (DebugEnabled()) DebugLine("reMove " + vqchess::MoveToText(info.Move));
            break;
        case reHintMove:
            break;
        case reRootMove:
            info.Flags = 0x40;
            if (const TRootMoveInfo* root = std::get_if<TRootMoveInfo>(&data)) {
                info.RootFirst = root->First;
                info.RootOrdinal = root->Ordinal;
                info.RootMove = root->Move;
            }
            break;
        case reMoveAndScore:
            // The flags of reMove plus sfScore, 0x4.
            info.Flags = 0x186;
            if (const TMoveInfo* mi = std::get_if<TMoveInfo>(&data)) {
                info.Move = mi->Move;
                info.Score = mi->Score;
            }
            info.TimeInfo = GetTimeInfo(ply - 1);
            info.ClockTime = SideUsed(engineSide_);
            if (DebugEnabled())
                DebugLine("reMove " + vqchess::MoveToText(info.Move) + " " + std::to_string(info.Score));
            break;
        case reTime:
            info.Flags = 0x80;
            info.TimeInfo = GetTimeInfo(ply);
            // No report without a positive time, for example when the budget is used up.
            if (info.TimeInfo <= 0) return;
            DebugLine(name + ": reTime " + std::to_string(info.TimeInfo));
            break;
        case reGameTime:
            info.Flags = 0x100;
            info.ClockTime = SideUsed(engineSide_);
            break;
        case reFlag:
            info.Flags = 0x200;
            info.ResultKind = rkFlagFell;
            DebugLine(name + ": reFlag");
            break;
        case reResBlackMate:
        case reResWhiteMate:
        case reResDraw:
        case reResDrawRep:
        case reResStalemate: {
            // Indexed by the distance from reResBlackMate, so the order here must follow the order
            // of the result codes.
            static constexpr std::uint8_t kResults[] = {rkBlackMates, rkWhiteMates, rkDraw, rkDrawRepetition,
                                                        rkStalemate};
            info.ResultKind = kResults[code - reResBlackMate];
            info.Flags = 0x200;
            if (move && !vqchess::MoveIsNull(*move)) {
                // The move is marked valid only when a real one came with the result; the flags
                // are then 0x202.
                info.Flags |= 0x2;
                info.Move = *move;
            }
            break;
        }
        case reResResign:
            info.Flags = 0x200;
            info.ResultKind = rkResignation;
            break;
        case reResOfferDraw:
            info.Flags = 0x200;
            info.ResultKind = rkDrawOffer;
            break;
        case reVariant:
            // Line, score, nodes, time and depth: 0x1 + 0x4 + 0x8 + 0x10 + 0x20 = 0x3D.
            info.Flags = 0x3D;
            if (TThinkOutput* think = std::get_if<TThinkOutput>(&data)) {
                info.Score = think->Score;
                info.Nodes = think->Nodes;
                info.SearchTime = think->Time;
                info.Depth = think->Depth;
                // The text has to be made before the next statement moves the line away.
                if (think->Line) info.VariationText = vqchess::LineMovesToText(*think->Line);
                info.Line = std::move(think->Line);
            }
            if (DebugEnabled())
                DebugLine("reVariant " + std::to_string(info.Depth) + " " + std::to_string(info.Score) + " " +
                          info.VariationText);
            break;
        case reUnParsed:
            info.Flags = 0x800;
            if (const std::string* text = std::get_if<std::string>(&data)) info.UnparsedText = *text;
            break;
        default:  // 0-8
            info.Flags = 0x400;
            info.ErrorKind = kErrorKinds[code];
            if (const std::string* text = std::get_if<std::string>(&data)) info.ErrorText = *text;
            break;
    }
    std::lock_guard lock(lock_);
    // Asked again because the monitor may have been detached while the record was being built.
    if (!monitor_) return;
    // The lock stays held during the call, so DetachMonitor in another thread waits until Notify
    // has returned. A slow monitor therefore holds up whoever asks for DisplayName.
    monitor_->Notify(info);
    if (DebugEnabled()) DebugLine(displayName_ + ": CurrentTime " + std::to_string(SideUsed(engineSide_)));
}

}  // namespace vqengines
