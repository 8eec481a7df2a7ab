// TGeniusEngine: the engine kind 1, played by a library with the entries
// eng_StartThread and eng_ProcessMessage. The engine's path names a
// description file (engines/GeniusInitData.h) naming the library and its
// initial data. The library runs its own loop on a thread the adapter
// starts (TEngThread) and reads the shared parameter block; the adapter
// sends message codes and the library answers through GeniusReportCallback,
// which posts replies to the engine thread.
//
// The block, its records and the library live in one shared state that the
// library's thread owns too: the library is unloaded only after that
// thread has returned from eng_StartThread, even when the engine is gone
// first. The report callback converts moves on a position of its own (the
// game record's current block) and never touches the engine's line; the
// engine's own move joins the line on the engine thread. A thread cannot be
// suspended safely from outside: a paused engine holds the library's thread
// when it next calls the report callback, until the engine resumes or
// closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/GeniusCodes.h"
#include "engines/TEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"

namespace vqengines {

extern "C" {
using TGeniusStartThread = void (*)(std::int32_t threadId, void* block);
using TGeniusProcessMessage = std::int32_t (*)(std::int32_t code, void* block);
// The callbacks the block hands the library.
void GeniusReportCallback(void* block);
void GeniusDebugCallback();
}

class TGeniusEngine;

// What the engine and the library's thread share.
struct TGeniusShared {
    TGeniusBlock Block{};
    TGeniusGame Game;
    TGeniusTimeControl TimeControl{};
    TGeniusClock Clock{};
    std::vector<std::uint8_t> LegalMoves;
    std::vector<std::uint8_t> InitData;
    // Replaced initial data, kept until the engine goes.
    std::vector<std::vector<std::uint8_t>> OldInitData;
    vqplatform::TDynamicLibrary Library;
    TGeniusStartThread StartThread = nullptr;
    TGeniusProcessMessage ProcessMessage = nullptr;

    // The callback's state, under Mutex.
    std::mutex Mutex;
    std::condition_variable Changed;
    TGeniusEngine* Engine = nullptr;  // 0 once the engine closes
    bool ExpectMove = false;
    vqchess::TMoveCode ExpectedReply = vqchess::NullMove;
    int CallbackSleep = -1;
    bool Entered = false;  // the thread is inside eng_StartThread
    bool Ended = false;    // and has returned
    std::thread::id LibraryThread;
    bool Suspended = false;  // the library's thread waits in the report callback
    bool Holding = false;    // and is waiting there now

    // 1 (refused) once the library's thread has returned.
    std::int32_t Send(int code);
    int State() const { return std::atomic_ref<const std::int32_t>(Block.State).load(); }
    // From any thread: the library's thread waits at its next report, or
    // goes on.
    void Suspend(bool on);
    // Holds the calling thread while it is the suspended library's thread
    // and the engine is there; false once the engine has closed.
    bool PauseGate();
};

// TEngThread: the thread the library's loop runs on. It sets the start
// code, calls eng_StartThread with its system id and the block, and keeps
// its share of the state (block, records, library) until the library
// returns. Destroyed before that, it leaves the thread to end on its own.
class TEngThread {
public:
    explicit TEngThread(std::shared_ptr<TGeniusShared> shared);
    ~TEngThread();
    TEngThread(const TEngThread&) = delete;
    TEngThread& operator=(const TEngThread&) = delete;

    // True once the thread is inside the library, or false after the bound.
    bool WaitStarted(std::chrono::milliseconds bound);
    // True once the library has returned, or false after the bound.
    bool WaitEnded(std::chrono::milliseconds bound);
    // Inside the library.
    bool Started() const;
    bool Ended() const;

private:
    std::shared_ptr<TGeniusShared> shared_;
    std::thread thread_;
};

class TGeniusEngine : public TEngine {
public:
    static constexpr std::chrono::seconds kStartWait{5};
    static constexpr std::chrono::milliseconds kEndWait{2000};

    // programFolder holds Engines.ini (default: the program's folder).
    TGeniusEngine(std::string path, std::string name, int hash, std::string programFolder = {});
    ~TGeniusEngine() override;

    bool IsBusy() override { return shared_->State() != gsIdle; }
    void SetPriority(int level) override;
    void Pause() override;
    void Resume() override;

    const std::string& LibraryPath() const { return libraryPath_; }
    // For tests: the block and records the library sees.
    TGeniusShared& Shared() { return *shared_; }

    // Posts a reply from the library's thread; false once the engine closed.
    bool PostReply(std::uint32_t msg, std::int32_t wParam, TPayload payload = {});

protected:
    void HandleMessage(TEngineMessage& message, bool& handled) override;
    void StartEngine() override;
    void CloseEngine() override;
    void AfterStart() override;
    void AfterAbort() override;
    void AfterForce() override;
    void BeforeClose() override;
    void IdlePoll() override;
    void NewGame() override;
    void SetTime(std::int32_t minutes) override;
    void SetDepth(std::int32_t depth) override;
    void SetControl1(const TTimePeriod& period) override;
    void SetControl2(const TTimePeriod& period) override;
    int SetBoard(vqchess::TLine& position) override;
    void LoadGame(vqchess::TLine& game) override;
    void Go() override;
    void Analyze() override;
    void MoveNow() override;
    void PlayMove(vqchess::TMoveCode move) override;
    void AddMove(vqchess::TMoveCode move) override;
    void GoToPly(std::int32_t ply) override;
    void Back() override { GoToPly(Line().CurrentPly()); }
    void Forward() override { GoToPly(Line().CurrentPly()); }
    void Undo() override { GoToPly(Line().CurrentPly()); }
    void IgnoreMoves(const TMoveList& moves) override;
    void SetTimeWhite(std::int32_t seconds) override;
    void SetTimeBlack(std::int32_t seconds) override;
    void Abort() override;
    void Quit() override;
    void SetPonder(bool on) override { ponder_ = on; }
    void AfterMove() override;
    void PonderMove(vqchess::TMoveCode move) override;

private:
    // Game record and legal moves from the game; the position state.
    int WriteGame(vqchess::TLine& game);
    // Replaces the initial data from Engines.ini while the library is idle.
    void ApplySettings();
    void WaitWhileBusy();
    void ClearCurrentSeconds();
    void SetUsed(int side, std::int32_t usedMs);

    std::shared_ptr<TGeniusShared> shared_;
    std::string folder_;
    std::string libraryPath_;
    bool loadFailed_ = false;
    std::unique_ptr<TEngThread> engThread_;
    bool ponder_ = false;
    int positionState_ = psUnknown;
};

}  // namespace vqengines
