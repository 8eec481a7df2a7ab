// TGeniusEngine: loading and the library's thread, the records filled from
// the engine's game, the message codes, and the report callback.
#include "engines/TGeniusEngine.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "base/ByteOrder.h"
#include "chess/CommonX.h"
#include "engines/EngineDebug.h"
#include "engines/EnginesIni.h"
#include "engines/GeniusInitData.h"

namespace vqengines {

using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// Drives a chess library that runs its own loop on its own thread. Handlers on the engine thread
// write the game, clock and limits into records and send a code with Send; the library answers
// through GeniusReportCallback, which turns flags in the info record into reply messages for the
// engine. Both sides meet in TGeniusShared, which the library thread co-owns, so it outlives an
// engine that is freed first. Its Engine pointer, cleared under Mutex on closing, tells late
// reports that nobody listens. Start-up must load the library, start the thread and wait for it to
// enter, in that order.
TGeniusShared* SharedOf(void* block) {
    if (!block) return nullptr;
    return static_cast<TGeniusShared*>(static_cast<TGeniusBlock*>(block)->Engine);
}

std::uint32_t LoadFlags(const std::uint8_t* info) {
    // The flag word stands at the start of the record and must be aligned for 32-bit atomic
    // access. The const is cast away only because atomic_ref wants a mutable object; nothing is
    // written.
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(info)))
        .load();
}
void ClearFlags(std::uint8_t* info, std::uint32_t bits) {
    // Only the given bits go, so a flag raised in the meantime is kept.
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(info)).fetch_and(~bits);
}

// The position of the game record's current block.
bool CurrentPosition(TGeniusShared& s, TLine& line) {
    // Keeps WriteGame from replacing the record while it is being decoded.
    std::lock_guard lock(s.Mutex);
    return GeniusBlockToLine(s.Game.Record().CurrentBlock, line);
}

}  // namespace

// Answers 0 without a loaded library and 1 once its loop has returned; otherwise the answer is the
// library's own.
std::int32_t TGeniusShared::Send(int code) {
    if (!ProcessMessage) return 0;
    {
        std::lock_guard lock(Mutex);
        if (Ended) return 1;
    }
    // Called with Mutex released, so that reports, which lock it, can go on while the library
    // handles the code.
    return ProcessMessage(code, &Block);
}

void TGeniusShared::Suspend(bool on) {
    std::lock_guard lock(Mutex);
    Suspended = on;
    Changed.notify_all();
}

bool TGeniusShared::PauseGate() {
    std::unique_lock lock(Mutex);
    // Only the library's own thread is held. A report arriving on another thread, such as one
    // inside Send, passes, since holding the engine thread here could keep it from ever calling
    // Resume.
    if (std::this_thread::get_id() == LibraryThread && Suspended && Engine) {
        Holding = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return !Suspended || !Engine; });
        Holding = false;
    }
    // The engine may have gone during the wait; false tells the caller to touch nothing more.
    return Engine != nullptr;
}

TEngThread::TEngThread(std::shared_ptr<TGeniusShared> shared) : shared_(std::move(shared)) {
    // The thread gets its own copy of the pointer, so the state and the loaded library stay alive
    // even after a detach.
    thread_ = std::thread([shared = shared_] {
        TGeniusShared& t = *shared;
        t.Block.StartCode = 4;
        {
            std::lock_guard lock(t.Mutex);
            // Must be set before the library runs, because PauseGate compares against it on the
            // first report.
            t.LibraryThread = std::this_thread::get_id();
            t.Entered = true;
            t.Changed.notify_all();
        }
        // This call is the library's whole loop; it returns only when the loop ends, and Ended is
        // set after that.
        t.StartThread(static_cast<std::int32_t>(::syscall(SYS_gettid)), &t.Block);
        DebugLine("Quitting genius engine thread");
        std::lock_guard lock(t.Mutex);
        t.Ended = true;
        t.Changed.notify_all();
    });
}

TEngThread::~TEngThread() {
    DebugLine("EngThread destroing");
    if (Ended()) {
        // The loop has returned, so the join waits only for the thread's last steps.
        thread_.join();
    } else {
        // It owns its share of the state, the library with it, until it returns.
        thread_.detach();
    }
    DebugLine("EngThread destroyed");
}

bool TEngThread::WaitStarted(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->Mutex);
    // Entered is never taken back, so this also succeeds when the loop has already ended.
    return shared_->Changed.wait_for(lock, bound, [this] { return shared_->Entered; });
}

bool TEngThread::WaitEnded(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->Mutex);
    return shared_->Changed.wait_for(lock, bound, [this] { return shared_->Ended; });
}

bool TEngThread::Started() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->Entered && !shared_->Ended;
}

bool TEngThread::Ended() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->Ended;
}

extern "C" void GeniusDebugCallback() {
    DebugLine("Genius Callback");
}

// Runs on whichever thread the library reports from. Each flag is handled on its own, so one call
// can post several replies. The handled variation, move and state flags are cleared only after the
// record has been read for them.
extern "C" void GeniusReportCallback(void* block) {
    TGeniusShared* s = SharedOf(block);
    if (!s || !s->Block.Info) return;
    if (!s->PauseGate()) return;
    std::uint8_t* r = s->Block.Info;
    const std::uint32_t flags = LoadFlags(r);
    auto post = [s](std::uint32_t msg, std::int32_t wParam, TPayload payload = {}) {
        std::lock_guard lock(s->Mutex);
        // Engine is tested again at each post, since closing can clear it while the reply is being
        // built; the payload is then just freed.
        if (s->Engine) s->Engine->PostReply(msg, wParam, std::move(payload));
    };
    // Root moves are passed on from depth 5 upwards; the shallower ones are skipped.
    if ((flags & ifRootMove) && r[kInfoDepth] >= 5) {
        TLine position;
        if (CurrentPosition(*s, position)) {
            TRootMoveInfo info;
            info.Move = MoveFromGenius(position, r + kInfoRootMove);
            info.Ordinal = r[kInfoRootOrdinal];
            info.First = r[kInfoRootValue];
            post(WM_ENGINE_RESP_ROOTMOVE, 0, std::move(info));
        }
    }
    if (flags & (ifVariation | ifVariation2)) {
        auto line = std::make_unique<TLine>();
        if (CurrentPosition(*s, *line)) {
            int score = GeniusScore(r);
            // While this state lasts, the line starts with the reply kept from the last move, if
            // it is legal here, and the library's moves follow it. The score changes sign, so 35
            // is posted as -35, even when no reply could be added.
            if (r[kInfoPonder] == 2) {
                TMoveCode expected;
                {
                    std::lock_guard lock(s->Mutex);
                    expected = s->ExpectedReply;
                }
                if (!vqchess::MoveIsNull(expected)) {
                    expected = line->RebuildMoveRecord(expected);
                    if (line->IsLegalMove(vqchess::MoveFromSquare(expected), vqchess::MoveToSquare(expected)))
                        line->AddRebuiltMove(expected);
                }
                score = -score;
            }
            for (int i = 0; i < kGeniusVariationMoves; ++i) {
                // Each move code takes three bytes, so the third move starts at kInfoVariation +
                // 6. A code is read against the position after the moves before it; one that is
                // null or illegal therefore ends the line, as nothing after it could be placed.
                const std::uint8_t* code = r + kInfoVariation + 3 * i;
                if (GeniusIsNoMove(code)) break;
                const TMoveCode move = MoveFromGenius(*line, code);
                if (vqchess::MoveIsNull(move) ||
                    !line->IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
                    break;
                line->AddRebuiltMove(move);
            }
            // Goes back to the start, so the receiver gets the line standing before its first
            // move.
            line->GoToPly(0, true);
            TThinkOutput out;
            out.Depth = r[kInfoDepth];
            out.Score = score;
            out.Time = static_cast<std::int32_t>(vqbytes::LoadLE32(r + kInfoTime));
            out.Nodes = static_cast<std::int32_t>(vqbytes::LoadLE32(r + kInfoNodes));
            out.Line = std::move(line);
            if (DebugEnabled()) DebugLine("Line Posted");
            post(WM_ENGINE_RESP_VARIANT, 0, std::move(out));
        }
        ClearFlags(r, ifVariation);
    }
    if (flags & ifMove) {
        bool expect = false;
        {
            std::lock_guard lock(s->Mutex);
            // Read and cleared under one lock, so each request yields at most one answer. A move
            // reported without a request, as at the end of pondering, is dropped, though its flag
            // is still cleared below.
            expect = s->ExpectMove;
            s->ExpectMove = false;
        }
        if (expect) {
            TLine position;
            const std::uint8_t* best = r + kInfoVariation;
            TMoveCode move = vqchess::NullMove;
            // The best move is the first of the variation. It stays null when the position cannot
            // be read, which then counts as an illegal move below and not as a missing one.
            if (!GeniusIsNoMove(best) && CurrentPosition(*s, position)) move = MoveFromGenius(position, best);
            if (GeniusIsNoMove(best)) {
                post(WM_ENGINE_RESP_ERROR, reNoMove);
            } else if (vqchess::MoveIsNull(move) ||
                       !position.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move))) {
                post(WM_ENGINE_RESP_ERROR, reIllMove);
            } else {
                // Played first, because the expected reply is a move in the position after it.
                position.AddRebuiltMove(move);
                const std::uint8_t* reply = r + kInfoExpected;
                // Without a reply of its own, the record's second variation move, three bytes on,
                // is taken.
                if (GeniusIsNoMove(reply)) reply = r + kInfoVariation + 3;
                TMoveCode expected =
                    GeniusIsNoMove(reply) ? vqchess::NullMove : MoveFromGenius(position, reply);
                {
                    std::lock_guard lock(s->Mutex);
                    // Stored before the move is posted: handling the move may start pondering,
                    // whose reports use this reply.
                    s->ExpectedReply = expected;
                }
                post(WM_ENGINE_RESP_MOVE, GeniusScore(r), move);
            }
        }
        ClearFlags(r, ifMove);
    }
    if (flags & ifStateChange) {
        // The state is the one at this moment. Idle and thinking have a reply each; other states
        // post nothing.
        const int state = s->State();
        if (state == gsIdle) post(WM_ENGINE_RESP_ABORT, 0);
        if (state == gsThinking) post(WM_ENGINE_RESP_THINK, 0);
        ClearFlags(r, ifStateChange);
    }
    int sleep = -1;
    {
        std::lock_guard lock(s->Mutex);
        sleep = s->CallbackSleep;
    }
    // Slept with the mutex released, so the engine thread is not held up. -1 means no sleep, and
    // the library thread is slowed by the other values.
    if (sleep >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
}

// Fills the block with pointers into the shared state but does not load the library. A description
// that cannot be read is only noted in loadFailed_, and StartEngine reports it.
TGeniusEngine::TGeniusEngine(std::string path, std::string name, int hash, std::string programFolder)
    : TEngine(path, std::move(name), hash),
      shared_(std::make_shared<TGeniusShared>()),
      folder_(programFolder.empty() ? vqchess::GetProgramFolder() : std::move(programFolder)) {
    TGeniusShared& s = *shared_;
    if (auto loaded = LoadInitData(path, kGeniusNoIniSection, EnginesIniPath(folder_))) {
        libraryPath_ = loaded->Library;
        s.InitData = std::move(loaded->Data);
    } else {
        loadFailed_ = true;
    }
    GeniusInitialTimeControl(s.TimeControl);
    TGeniusBlock& b = s.Block;
    b.Debug = &GeniusDebugCallback;
    b.Game = &s.Game.Record();
    // Points into the vector's buffer, so whoever replaces InitData must set this again, as
    // ApplySettings does.
    b.InitData = s.InitData.data();
    b.TimeControl = s.TimeControl.data();
    b.Clock = s.Clock.data();
    b.Report = &GeniusReportCallback;
    // The hash size is given in megabytes: 2 becomes 2048.
    b.HashKilobytes = hash * 1024;
    // The way back for SharedOf: the callback gets only the block and finds the shared state
    // through it.
    b.Engine = &s;
    s.Engine = this;
}

TGeniusEngine::~TGeniusEngine() {
    DebugLine("GeniusEng destroing");
    {
        std::lock_guard lock(shared_->Mutex);
        // Cleared before the thread is let go, so a thread held at the gate wakes, sees no engine
        // and leaves the callback without using this object.
        shared_->Engine = nullptr;
    }
    shared_->Changed.notify_all();
    engThread_.reset();
    DebugLine("GeniusEng destroyed");
}

bool TGeniusEngine::PostReply(std::uint32_t msg, std::int32_t wParam, TPayload payload) {
    return PostToThread(msg, wParam, std::move(payload), true);
}

void TGeniusEngine::StartEngine() {
    DebugLine("loading genius engine dll");
    TGeniusShared& s = *shared_;
    if (loadFailed_)
        throw EEngineAbort("Load failed: the engine description " + EnginePath() +
                           " is missing, unreadable or damaged");
    // A path with a colon, as in a drive letter, is refused without trying to load it. The library
    // then has no error text, unless an earlier one is left, and the message says "not found".
    if (libraryPath_.find(':') != std::string::npos || !s.Library.Load(libraryPath_)) {
        DebugLine(libraryPath_ + ": " + s.Library.Error());
        const std::string why = "the engine library " + libraryPath_ + " cannot be loaded (" +
                                (s.Library.Error().empty() ? "not found" : s.Library.Error()) + ")";
        ShowLastError(why);
        throw EEngineAbort("Load failed: " + why);
    }
    s.StartThread = reinterpret_cast<TGeniusStartThread>(s.Library.Find("eng_StartThread"));
    s.ProcessMessage = reinterpret_cast<TGeniusProcessMessage>(s.Library.Find("eng_ProcessMessage"));
    if (!s.StartThread || !s.ProcessMessage) {
        // Send and IdlePoll take a null ProcessMessage as "no library", so both pointers are
        // cleared before the code is unloaded.
        s.StartThread = nullptr;
        s.ProcessMessage = nullptr;
        s.Library.Free();
        const std::string why = "the engine library " + libraryPath_ + " is no engine library of this kind";
        ShowLastError(why);
        throw EEngineAbort("Load failed: " + why);
    }
    // Started last, since the new thread calls StartThread right away.
    engThread_ = std::make_unique<TEngThread>(shared_);
}

void TGeniusEngine::AfterStart() {
    // This waits only until the thread is about to enter the library's loop, not for any answer
    // from the library.
    if (!engThread_->WaitStarted(kStartWait))
        throw EEngineAbort("Load failed: the engine library " + libraryPath_ + " did not start its engine");
}

void TGeniusEngine::BeforeClose() {
    // Only waits, without asking the loop to end; that takes a gmQuit sent earlier. CloseEngine
    // copes with a thread that is still running.
    if (engThread_ && !engThread_->WaitEnded(kEndWait)) DebugLine("genius engine thread did not end");
}

void TGeniusEngine::CloseEngine() {
    TGeniusShared& s = *shared_;
    {
        std::lock_guard lock(s.Mutex);
        // Cleared before the check for the end, so a thread left running can no longer post to
        // this engine.
        s.Engine = nullptr;
        s.Changed.notify_all();  // a held library thread goes on
    }
    if (engThread_ && !engThread_->Ended()) {
        // Unloading code a thread still runs would crash the program: the
        // thread keeps the library until it returns.
        engThread_.reset();
        DebugLine("genius engine thread still running; the library stays loaded until it ends");
        return;
    }
    if (engThread_) {
        // Joins the ended thread, so no library code is running when Free unloads it.
        engThread_.reset();
        DebugLine("genius engine thread terminated");
    }
    s.Library.Free();
    DebugLine("genius engine dll unloaded");
    s.StartThread = nullptr;
    s.ProcessMessage = nullptr;
}

void TGeniusEngine::SetPriority(int level) {
    TEngine::SetPriority(level);
    std::lock_guard lock(shared_->Mutex);
    // Levels 0, 1 and 2 give sleeps of -1, 0 and 1 ms, where -1 is none. Level 3 gives none as
    // well, and any other level leaves the sleep as it was.
    if (level >= 0 && level <= 2) shared_->CallbackSleep = level - 1;
    if (level == 3) shared_->CallbackSleep = -1;
}

void TGeniusEngine::Pause() {
    TEngine::Pause();
    // The base pauses the engine's own messages; this holds the library thread at its next report.
    // Until it reports, the library goes on calculating.
    shared_->Suspend(true);
}

void TGeniusEngine::Resume() {
    TEngine::Resume();
    shared_->Suspend(false);
}

void TGeniusEngine::HandleMessage(TEngineMessage& m, bool& handled) {
    if (m.Msg == WM_ENGINE_RESP_MOVE) {
        // The engine's own move joins the game here, on the engine thread.
        bool added = false;
        if (!TakeEngineMove(m, added)) {
            // A move that is not taken ends here, and the base class never sees it.
            handled = true;
            return;
        }
        // The records still show the game without this move, so the next Go has to write them
        // again.
        if (added) positionState_ = psUnknown;
    }
    TEngine::HandleMessage(m, handled);
}

// Writes the game and its legal moves under one lock, so a report never decodes a half-written
// record. The result goes into positionState_ and tells Go whether there are moves, mate or
// stalemate.
int TGeniusEngine::WriteGame(TLine& game) {
    TGeniusShared& s = *shared_;
    std::lock_guard lock(s.Mutex);
    GameToGeniusRecord(game, s.Game);
    const int state = GeniusLegalMoves(game, s.LegalMoves);
    s.Block.LegalMoves = s.LegalMoves.data();
    return state;
}

void TGeniusEngine::ClearCurrentSeconds() {
    for (std::size_t half : {std::size_t{0}, kGeniusClockHalf})
        vqbytes::StoreLE32(shared_->Clock.data() + half + kClkCurrent, 0);
}

void TGeniusEngine::NewGame() {
    for (std::size_t half : {std::size_t{0}, kGeniusClockHalf}) {
        vqbytes::StoreLE32(shared_->Clock.data() + half + kClkUsed, 0);
        vqbytes::StoreLE32(shared_->Clock.data() + half + kClkCurrent, 0);
    }
}

void TGeniusEngine::SetTime(std::int32_t minutes) {
    GeniusSetTime(shared_->TimeControl, shared_->Clock, minutes);
}

void TGeniusEngine::SetDepth(std::int32_t depth) {
    GeniusSetDepth(shared_->TimeControl, depth);
}

void TGeniusEngine::SetControl1(const TTimePeriod& p) {
    GeniusSetControl1(shared_->TimeControl, shared_->Clock, p.Seconds, p.Moves, p.Increment);
}

void TGeniusEngine::SetControl2(const TTimePeriod& p) {
    // The second period changes the limits only: the clock is not touched and the period's
    // increment is not used.
    GeniusSetControl2(shared_->TimeControl, p.Seconds, p.Moves);
}

int TGeniusEngine::SetBoard(TLine& position) {
    positionState_ = psUnknown;  // the records follow the new board at Go
    return TEngine::SetBoard(position);
}

void TGeniusEngine::LoadGame(TLine& game) {
    // Keeping the state lets a Go that follows directly skip a second write.
    positionState_ = WriteGame(game);
}

void TGeniusEngine::ApplySettings() {
    if (!SettingsPending()) return;
    ClearSettingsPending();
    auto data = ReadInitOverride(EnginesIniPath(folder_), DisplayName());
    if (!data) return;
    if (IsBusy()) {
        DebugLine("Genius settings not applied while the engine searches");
        return;
    }
    // The library reads as many bytes as the description gave: the new
    // buffer keeps that size, the override over its start.
    TGeniusShared& s = *shared_;
    std::lock_guard lock(s.Mutex);
    std::vector<std::uint8_t> next = s.InitData;
    // With a buffer of 100 bytes, an override of 40 replaces the first 40, and of one of 120 only
    // the first 100 are used.
    std::copy_n(data->begin(), std::min(data->size(), next.size()), next.begin());
    // The old buffer is kept because the library may still hold its address; moving the vector
    // does not move its bytes.
    s.OldInitData.push_back(std::move(s.InitData));
    s.InitData = std::move(next);
    s.Block.InitData = s.InitData.data();
}

// Starts a search for a move. The records are written only if the state is unknown, so that
// PlayMove does not write twice and the list marked by IgnoreMoves survives.
void TGeniusEngine::Go() {
    ApplySettings();
    if (positionState_ == psUnknown) positionState_ = WriteGame(Line());
    switch (positionState_) {
        case psMoves: {
            std::lock_guard lock(shared_->Mutex);
            // Set before gmThink goes out, because the library may report its move before Send
            // returns.
            shared_->ExpectMove = true;
        }
            if (Line().SideToMove() == vqchess::White) {
                Clock().StartWhite();
            } else {
                Clock().StartBlack();
            }
            shared_->Send(gmThink);
            break;
        case psMate:
            // With no move to search for, the result is posted as a reply and the library is not
            // asked at all.
            PostToThread(WM_ENGINE_RESP_MATE, 0, vqchess::NullMove, false);
            break;
        case psStalemate:
            PostToThread(WM_ENGINE_RESP_STALEMATE, 0, vqchess::NullMove, false);
            break;
        default:
            break;
    }
    // A prepared state serves one Go. This also limits the moves left out by IgnoreMoves to a
    // single search, as the next one writes the full list again.
    positionState_ = psUnknown;
}

void TGeniusEngine::Analyze() {
    ApplySettings();
    // Written every time, unlike in Go. No clock is started and no move is asked for here.
    positionState_ = WriteGame(Line());
    shared_->Send(gmAnalyse);
}

void TGeniusEngine::MoveNow() {
    {
        std::lock_guard lock(shared_->Mutex);
        // Makes the move that the library reports on stopping count as the answer. Without it, the
        // callback would drop that move.
        shared_->ExpectMove = true;
    }
    Abort();
}

void TGeniusEngine::PlayMove(TMoveCode move) {
    // The move itself is only logged: the records come from Line(), so it must already be part of
    // the game.
    DebugLine("move " + vqchess::MoveToText(move));
    ClearCurrentSeconds();
    positionState_ = WriteGame(Line());
    Go();
}

void TGeniusEngine::AddMove(TMoveCode move) {
    (void)move;
    // Like PlayMove, this relies on the move being in Line() already, but it starts no search.
    positionState_ = WriteGame(Line());
    ClearCurrentSeconds();
}

void TGeniusEngine::GoToPly(std::int32_t ply) {
    (void)ply;
    positionState_ = WriteGame(Line());
}

void TGeniusEngine::IgnoreMoves(const TMoveList& moves) {
    TGeniusShared& s = *shared_;
    std::lock_guard lock(s.Mutex);
    GeniusLegalMovesMarked(Line(), moves, s.LegalMoves);
    s.Block.LegalMoves = s.LegalMoves.data();
    // Says there are moves, whatever the old state was, so that Go does not call WriteGame and
    // overwrite the marked list. The game record stays as last written.
    positionState_ = psMoves;
}

// The time given is the time left; the clock's used time (set from it by the
// base) is what the library's clock half holds.
void TGeniusEngine::SetTimeWhite(std::int32_t seconds) {
    (void)seconds;
    SetUsed(0, Clock().WhiteUsed());
}

void TGeniusEngine::SetTimeBlack(std::int32_t seconds) {
    (void)seconds;
    SetUsed(1, Clock().BlackUsed());
}

void TGeniusEngine::SetUsed(int side, std::int32_t usedMs) {
    std::uint8_t* h = shared_->Clock.data() + (side ? kGeniusClockHalf : 0);
    // Rounded up to whole seconds: 1 ms counts as 1, 1500 ms as 2 and 2000 ms as 2. Side 0 is
    // White's half of the clock, side 1 Black's.
    vqbytes::StoreLE32(h + kClkUsed, static_cast<std::uint32_t>((usedMs + 999) / 1000));
    vqbytes::StoreLE32(h + kClkCurrent, 0);
}

void TGeniusEngine::Abort() {
    // Being idle is only logged; the stop is sent all the same.
    if (shared_->State() == gsIdle) DebugLine("+inactive");
    if (shared_->Send(gmStop) != 0) DebugLine("-+inactive succeeded- " + std::to_string(ThreadId()));
}

void TGeniusEngine::Quit() {
    shared_->Send(gmQuit);
}

void TGeniusEngine::WaitWhileBusy() {
    // Waits at most half a second, checking every 5 ms, and less when the engine is to quit. It
    // can return with the library still busy.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (IsBusy() && !QuitRequested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TGeniusEngine::AfterAbort() {
    // The wait comes first, so that the last reports of the stopped search are already queued when
    // they are removed.
    WaitWhileBusy();
    RemoveQueued(WM_ENGINE_RESP_VARIANT);
    RemoveQueued(WM_ENGINE_RESP_MOVE);
}

void TGeniusEngine::AfterForce() {
    WaitWhileBusy();
    // Unlike after an abort, the queued move stays: it is the one that was forced.
    RemoveQueued(WM_ENGINE_RESP_VARIANT);
}

void TGeniusEngine::AfterMove() {
    if (!ponder_) return;
    positionState_ = WriteGame(Line());
    {
        std::lock_guard lock(shared_->Mutex);
        // Pondering is no request for a move, so what the library finds here must not be posted as
        // one.
        shared_->ExpectMove = false;
    }
    shared_->Send(gmPonder);
}

void TGeniusEngine::PonderMove(TMoveCode move) {
    if (ponder_ && shared_->State() == gsPondering) {
        {
            std::lock_guard lock(shared_->Mutex);
            shared_->ExpectMove = false;
        }
        // Stops the pondering with its move unwanted and clears its late replies, so that they are
        // not taken for results of the search PlayMove starts. A null move ends the pondering
        // without a new search.
        shared_->Send(gmStop);
        AfterAbort();
    }
    if (!vqchess::MoveIsNull(move)) PlayMove(move);
}

void TGeniusEngine::IdlePoll() {
    if (!shared_->ProcessMessage) return;
    if (Started() && engThread_ && engThread_->Ended()) {
        // The library's loop returned unasked (its engine failed): one error.
        DebugLine("Engine " + DisplayName() + " has ended");
        // Clears the condition that led here, so the next poll does not report the same end again.
        SetStarted(false);
        SetSearching(false);
        Report(reErrGeneral, "The engine " + DisplayName() +
                                 " has ended: its chess program stopped or failed. Start it again or choose "
                                 "another engine.");
        return;
    }
    if (!Started()) return;
    const int side = Line().SideToMove() == vqchess::White ? 0 : 1;
    const std::int32_t usedMs = side == 0 ? Clock().WhiteUsed() : Clock().BlackUsed();
    const std::int32_t used = (usedMs + 999) / 1000;
    std::uint8_t* h = shared_->Clock.data() + (side ? kGeniusClockHalf : 0);
    // Sends the clock only when a new second has begun. With 3 stored, 3200 ms rounds up to 4 and
    // is sent; at 3900 ms it is still 4 and nothing goes out.
    if (used <= static_cast<std::int32_t>(vqbytes::LoadLE32(h + kClkUsed))) return;
    const int ply = Clock().PlyCount();
    const std::int32_t end = TimeControler().PeriodEndMove(ply);
    // The last value is the number of moves left in the period. If it ends at move 40, ply 20
    // means 10 full moves played and 30 left; without a period end it is 0.
    GeniusSetClockHalf(shared_->Clock, side, used, (Clock().SinceSwitch() + 999) / 1000,
                       TimeControler().Budget(ply), end > 0 ? end - ply / 2 : 0);
    shared_->Send(gmClock);
}

}  // namespace vqengines
