// TEngine: one chess engine run by a thread of its own. Other threads post
// commands (2024-2056) and replies (3034-3044) to its queue; the thread works
// them off one by one under the cancellation rules, calls the adapter's
// virtual operation for each command, and turns replies into reports that it
// hands to the attached search monitor under the engine's lock.
//
// Adapters derive from TEngine and override the virtual operations; they are
// made through Create, which builds the whole object first and then starts
// its thread, and destroyed through TEnginePtr, whose deleter stops and joins
// the thread before any member of the adapter dies.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "engines/EngineMessages.h"
#include "engines/TChessClock.h"
#include "engines/TESearchInformation.h"
#include "engines/TEngineQueue.h"
#include "engines/TTimeControler.h"

namespace vqengines {

class TEngine;

struct TEngineDeleter {
    void operator()(TEngine* engine) const;
};
template <class T = TEngine>
using TEnginePtr = std::unique_ptr<T, TEngineDeleter>;

// The abort a handler raises to refuse a command; the loop writes it to the
// debug sink and goes on.
class EEngineAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a report carries besides its code.
using TReportData =
    std::variant<std::monostate, vqchess::TMoveCode, TMoveInfo, TRootMoveInfo, TThinkOutput, std::string>;

class TEngine {
public:
    static constexpr std::chrono::milliseconds kStopWait{1000};

    template <class T, class... Args>
    static TEnginePtr<T> Create(std::string path, std::string name, int hash, Args&&... args) {
        TEnginePtr<T> engine(new T(std::move(path), std::move(name), hash, std::forward<Args>(args)...));
        engine->Start();
        return engine;
    }

    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;
    virtual ~TEngine();

    // Called from other threads.

    // Posts the message of code & 0x7F with wParam = that code. False when
    // the code names no message or the loop has ended (the payload is freed).
    bool PostCommand(int code, TPayload payload = {});
    bool PostLoad(std::unique_ptr<vqchess::TLine> line);
    bool PostSetBoard(std::string fen);
    bool PostTimeControl(const TTimeControl& control);
    bool PostSetTime(std::int32_t minutes);
    bool PostSetDepth(std::int32_t depth);
    bool PostGo();
    // Any message. A queue whose loop has ended refuses at once, with or
    // without retry, and frees the payload.
    bool PostToThread(std::uint32_t msg, std::int32_t wParam, TPayload payload, bool retry);

    // Posts cmQuit, waits at most kStopWait for the loop to end, then calls
    // BeforeClose and CloseEngine (which unblock an adapter still waiting on
    // its engine) and joins the thread, once. From the engine thread it only
    // posts.
    void Stop();
    // Stops a started engine, otherwise ends the loop; joins the thread.
    void Shutdown();
    // Marks the thread terminated: the loop ends after the message or
    // adapter operation now running.
    void Terminate();
    // True when the loop has ended within the time.
    bool WaitFor(std::chrono::milliseconds timeout);
    // True once the loop runs; false when StartEngine failed or the time
    // passed first.
    bool WaitUntilRunning(std::chrono::milliseconds timeout);
    // Why the engine did not start (empty while it did or has not tried).
    std::string StartError() const;

    void AttachMonitor(TESearchMonitor* monitor);
    void DetachMonitor();
    // Runs f under the engine's lock, the lock the monitor is notified under:
    // a monitor's readers take consistent copies of what Notify writes.
    template <class F>
    auto UnderLock(F&& f) const {
        std::lock_guard lock(lock_);
        return f();
    }

    // Messages wait in the queue while paused, and the clock stops.
    virtual void Pause();
    virtual void Resume();
    virtual void SetPriority(int level) { priority_ = static_cast<std::uint8_t>(level); }
    virtual void SetDisplayName(std::string name);
    virtual bool IsBusy() { return false; }

    std::string DisplayName() const;
    const std::string& EnginePath() const { return enginePath_; }
    int HashSize() const { return hash_; }
    bool Started() const { return started_; }
    bool Running() const { return running_; }
    bool Failed() const { return failed_; }
    bool Paused() const { return paused_; }
    bool SettingsPending() const { return settingsPending_; }
    void ClearSettingsPending() { settingsPending_ = false; }
    std::uint8_t Priority() const { return priority_; }
    // The engine thread's system id, 0 before it runs.
    long ThreadId() const { return threadId_; }

    // Called inside the engine thread (by the handler and by adapters).

    void Report(int code, TReportData data = {});
    // Mode 0: the budget at that ply minus the engine side's used seconds
    // (the time left); other modes: the used seconds.
    std::int32_t GetTimeInfo(int ply) const;
    void SetFlagLimit(std::int32_t seconds);
    // Before the last ply: to the next ply and the moves from there deleted.
    void CutLineAtCursor();

    vqchess::TLine& Line() { return *line_; }
    TChessClock& Clock() { return clock_; }
    TTimeControler& TimeControler() { return timeControler_; }
    int EngineSide() const { return engineSide_; }
    bool Pondering() const { return pondering_; }
    bool Searching() const { return searching_; }
    void SetSearching(bool on) { searching_ = on; }
    std::int32_t FlagLimit() const { return flagLimit_; }
    // The halfmove clock of the set-up position the line starts from (the
    // position text's fifth field; 0 for other starts).
    std::int32_t StartHalfmoves() const { return startHalfmoves_; }

protected:
    TEngine(std::string path, std::string name, int hash);

    // An adapter's constructor may replace the tick source and name a
    // descriptor whose readability ends the loop's wait (a pipe's output).
    void UseTickSource(TTickSource ticks) { clock_ = TChessClock(std::move(ticks)); }
    void SetWakeDescriptor(int fd) { wakeFd_ = fd; }
    // For adapters that wait inside an operation: a cmQuit waits in the
    // queue or the thread was told to end.
    bool QuitRequested() const {
        return terminated_ || queue_.Terminating() || queue_.Count(WM_ENGINE_QUIT) > 0;
    }
    // Drops the queued messages of one number (replies of a search given up).
    int RemoveQueued(std::uint32_t msg) { return queue_.RemoveAll(msg); }
    // An adapter whose program ended marks the engine as no longer started.
    void SetStarted(bool on) { started_ = on; }
    // For adapters whose engine answers with move replies: presses the
    // clock, and the reply's move (when it carries one) joins the line at
    // its end. A move that is no legal move there is refused with one
    // reIllMove report. False when refused; added tells whether a move joined.
    bool TakeEngineMove(const TEngineMessage& message, bool& added);
    // For adapters whose program cannot be asked to move where there is no
    // move: when the side to move at the line's current position has none,
    // posts the mate or stalemate reply instead of a search; true then.
    bool PostGameEnd();

    // The command and reply handler; sets handled for the protocol's
    // messages and leaves other numbers unhandled.
    virtual void HandleMessage(TEngineMessage& message, bool& handled);
    virtual void EchoText(std::string_view text);

    virtual void StartEngine() {}
    virtual void CloseEngine() {}
    virtual void AfterStart() {}
    virtual void AfterAbort() {}
    virtual void AfterForce() {}
    virtual void BeforeClose() {}
    virtual void IdlePoll() {}
    virtual void NewGame() {}
    virtual void SetTime(std::int32_t minutes) { (void)minutes; }
    virtual void SetDepth(std::int32_t depth) { (void)depth; }
    virtual void SetControl1(const TTimePeriod& period) { (void)period; }
    virtual void SetControl2(const TTimePeriod& period) { (void)period; }
    virtual int SetBoard(vqchess::TLine& position) {
        (void)position;
        return 0;
    }
    virtual void LoadGame(vqchess::TLine& line) { (void)line; }
    virtual void Go() {}
    virtual void Analyze() {}
    virtual void UseTablebases() {}
    virtual void MoveNow() {}
    virtual void PlayMove(vqchess::TMoveCode move) { (void)move; }
    virtual void Back() {}
    virtual void Forward() {}
    virtual void GoToPly(std::int32_t ply) { (void)ply; }
    virtual void Undo() {}
    virtual void AddMove(vqchess::TMoveCode move) { (void)move; }
    virtual void IgnoreMoves(const TMoveList& moves) { (void)moves; }
    virtual void SetTimeWhite(std::int32_t seconds) { (void)seconds; }
    virtual void SetTimeBlack(std::int32_t seconds) { (void)seconds; }
    virtual void Abort() {}
    virtual void Quit() {}
    virtual void SetPonder(bool on) { (void)on; }
    virtual void AfterMove() {}
    virtual void PonderMove(vqchess::TMoveCode move) { (void)move; }
    virtual void LoadHashTable(const std::string& file) { (void)file; }
    virtual void SaveHashTable(const std::string& file) { (void)file; }

private:
    void Start();
    void Execute();
    // Applies the cancellation rules, then the handler; true after a
    // handled cmQuit.
    bool Dispatch(TEngineMessage& message);
    void HandleCommand(TEngineMessage& message);
    // The parts of HandleCommand for the commands that carry data.
    void HandleSetBoard(const std::string* fen);
    void HandleLoadGame(TEngineMessage& message);
    void HandleForcedMove(vqchess::TMoveCode move, bool report);
    void HandleClockTime(bool white, std::int32_t seconds);
    void HandleOpponentMove(vqchess::TMoveCode move);
    void HandleHashTable(bool load, const std::string* file);
    void HandleReply(TEngineMessage& message);
    void ApplyTimeControl(const TTimeControl& control);
    // The move can be added to the line at its board (a null move always).
    bool AcceptMove(vqchess::TMoveCode move, std::string_view what);
    void AppendMove(vqchess::TMoveCode move);
    void CheckFlag();
    void FollowPause();
    std::int32_t SideUsed(int side) const;
    void Join();
    void SetLoopState(bool running, bool failed, bool ended);

    // Lock order: lock_ before the queue's and the state mutex.
    mutable std::mutex lock_;  // the engine's lock: monitor and display name
    TESearchMonitor* monitor_ = nullptr;
    std::string displayName_;

    std::string enginePath_;
    std::string givenPath_;
    int hash_ = 0;
    std::unique_ptr<vqchess::TLine> line_;
    TChessClock clock_;
    TTimeControler timeControler_;
    TEngineQueue queue_;
    std::thread thread_;
    int wakeFd_ = -1;

    int engineSide_ = 0;
    bool pondering_ = false;
    bool quitHandled_ = false;
    std::int32_t flagLimit_ = 0;
    std::int32_t flagBase_ = 0;
    std::int32_t ownFlagBase_ = 0;
    bool flagReported_ = false;
    std::int32_t startHalfmoves_ = 0;
    std::atomic<bool> searching_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> settingsPending_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> closed_{false};  // the stop sequence ran
    std::atomic<std::uint8_t> priority_{0};
    // Pause and Resume come from other threads; the engine thread follows
    // them on its clock as of the ticks they were asked at.
    std::mutex pauseMutex_;
    std::uint32_t pausedAt_ = 0;
    std::uint32_t resumedAt_ = 0;
    std::uint64_t pauseSeq_ = 0;
    std::uint64_t seenPause_ = 0;  // engine thread
    bool clockPaused_ = false;     // engine thread
    std::atomic<long> threadId_{0};

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool loopEnded_ = false;
    std::string startError_;
};

}  // namespace vqengines
