// TTigerEngine: the engine kind 0, played by an engine library loaded at run
// time (include/vqtiger.h). The library's search calls block, so they run
// on a worker thread of the adapter's own, TTigerThread; the library calls
// TigerCallback during a search, which posts the engine's thinking to the
// engine thread as replies. Everything else the engine thread asks of the
// library directly.
//
// The two threads share only the worker's flags (atomics) and a few texts
// under the worker's mutex: each search works on its own copy of the
// engine's line, and the clock stays with the engine thread. A stop code
// set by Abort, MoveNow, Quit or a ponder answer is what the callback hands
// back to the library. The library keeps one state per process, so one
// Tiger engine at a time may be started; it is unloaded only once its
// worker has ended.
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

#include "engines/TEngine.h"
#include "engines/TigerFunctionTable.h"

namespace vqengines {

// The folder of the library path followed by "ht.dat".
std::string HashFilePath(const std::string& libraryPath);
// The "HTSize" value of a hash size in megabytes: the largest power of two
// not above its kilobytes, 0 for 0, 262144 above 262143 kilobytes.
std::int32_t TigerHashSize(int megabytes);

// Where the worker's replies go; detached when the engine closes, so that a
// worker still inside the library never posts to an engine that is gone.
class TTigerReplySink {
public:
    explicit TTigerReplySink(TEngine* engine) : engine_(engine) {}
    bool Post(std::uint32_t msg, std::int32_t wParam, TPayload payload = {});
    void Detach();

private:
    std::mutex mutex_;
    TEngine* engine_;
};

class TTigerThread {
public:
    enum : int { kIdle = 0, kThink = 1, kAnalyse = 2 };

    TTigerThread(std::shared_ptr<TTigerReplySink> sink, std::string iniFolder);
    ~TTigerThread();
    TTigerThread(const TTigerThread&) = delete;
    TTigerThread& operator=(const TTigerThread&) = delete;

    TigerFunctionTable Table;

    void Run();
    // Starts a search on a copy of the game; excluded ends with 0.
    void Begin(int mode, std::unique_ptr<vqchess::TLine> game, std::vector<std::uint32_t> excluded,
               bool playWhenDone, std::int32_t timeLeft);
    // The quit flag, a stop when busy, the gate opened.
    void RequestQuit();
    // True once the thread has ended (joined) within the bound.
    bool WaitEnded(std::chrono::milliseconds bound);
    bool Ended() const { return ended_; }
    // For an engine that goes while the thread still runs inside the
    // library: the object then owns itself and, once the thread has ended,
    // unloads the library and deletes itself.
    void Orphan();

    int Mode() const { return mode_; }
    bool Busy() const { return busy_; }
    void SetStopCode(int code);
    int StopCode() const { return stopCode_; }
    void SetPlayWhenDone(bool on) { playWhenDone_ = on; }
    bool PlayWhenDone() const { return playWhenDone_; }
    void SetSleep(int ms) { sleepMs_ = ms; }
    void SetPaused(bool paused);
    void SetSettingsSection(std::string name);
    std::string ExpectedReply() const;
    void ClearExpectedReply();
    // Waits for the mode to change or the bound to pass.
    void WaitForIdle(std::chrono::milliseconds bound);
    // Whether a search failed since the last call (the engine then ends).
    bool TakeSearchFailure() { return searchFailed_.exchange(false); }

    int Callback(std::int32_t pondering, std::int32_t rootValue, std::int32_t rootIndex, const char* rootText,
                 std::int32_t positions, std::int32_t time, std::int32_t* flags, std::int32_t count,
                 std::int32_t depth, std::int32_t score, const char* variation);

private:
    void Think();
    void Analyse();
    void ApplySettings();
    // An error of the library; search: the error ended a search.
    void ReportError(int error, bool search);
    void PostVariation(const std::string& text, std::int32_t depth, std::int32_t score, std::int32_t time,
                       std::int32_t positions, bool final);
    void SetMode(int mode);
    void PauseGate();

    std::shared_ptr<TTigerReplySink> sink_;
    const std::string iniFolder_;
    std::thread thread_;

    std::atomic<int> mode_{kIdle};
    std::atomic<bool> busy_{false};
    std::atomic<bool> playWhenDone_{false};
    std::atomic<int> stopCode_{0};
    std::atomic<bool> stoppedByRequest_{false};
    std::atomic<bool> quit_{false};
    std::atomic<bool> settingsPending_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int> sleepMs_{-1};
    std::atomic<bool> ended_{false};
    std::atomic<bool> searchFailed_{false};
    bool orphaned_ = false;  // under mutex_

    mutable std::mutex mutex_;  // the fields below and the waits
    std::condition_variable changed_;
    std::string section_;
    std::string expectedReply_;
    std::vector<std::uint32_t> excluded_{0};
    std::unique_ptr<vqchess::TLine> game_;  // the worker's copy while it searches
    std::int32_t timeLeft_ = 0;

    // Worker thread only.
    std::unique_ptr<vqchess::TLine> work_;  // the game of the search
    int lastRootIndex_ = -1;
    std::string lastVariation_;
};

class TTigerEngine : public TEngine {
public:
    static constexpr std::chrono::milliseconds kWorkerWait{2000};

    // programFolder holds Engines.ini (default: the program's folder).
    TTigerEngine(std::string path, std::string name, int hash, std::string programFolder = {});
    ~TTigerEngine() override;

    void SetPriority(int level) override;
    bool IsBusy() override { return worker_ && worker_->Mode() != TTigerThread::kIdle; }
    void Pause() override;
    void Resume() override;
    void SetDisplayName(std::string name) override;

    const std::string& LibraryPath() const { return libraryPath_; }
    // The centiseconds left to the engine's side: its budget at the clock's
    // ply less the milliseconds it used, rounded up; never below 0.
    std::int32_t TimeLeft() const;

protected:
    void HandleMessage(TEngineMessage& message, bool& handled) override;
    void StartEngine() override;
    void CloseEngine() override;
    void BeforeClose() override;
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
    void Abort() override;
    void PlayMove(vqchess::TMoveCode move) override;
    void AddMove(vqchess::TMoveCode move) override;
    void GoToPly(std::int32_t ply) override;
    void Back() override { GoToPly(Line().CurrentPly()); }
    void Forward() override { GoToPly(Line().CurrentPly()); }
    void Undo() override { GoToPly(Line().CurrentPly()); }
    void IgnoreMoves(const TMoveList& moves) override;
    void SetPonder(bool on) override;
    void PonderMove(vqchess::TMoveCode move) override;
    void LoadHashTable(const std::string& file) override;
    void SaveHashTable(const std::string& file) override;
    void AfterAbort() override;
    void AfterForce() override { excluded_.assign(1, 0); }
    void Quit() override;

private:
    // CT_Err after a call; a failure is reported. True when there was none.
    bool CheckError();
    void SetNum(const char* name, std::int32_t value);
    void StartSearch(int mode, bool playWhenDone);

    std::string libraryPath_;
    std::string folder_;
    std::shared_ptr<TTigerReplySink> sink_;
    std::unique_ptr<TTigerThread> worker_;
    std::vector<std::uint32_t> excluded_{0};
    bool holdsLibrary_ = false;  // this engine owns the process's library state
    bool programEnded_ = false;  // engine thread: a search could not run, the engine ended
};

// The callback the library calls during a search; user is the worker.
extern "C" std::int32_t TigerCallback(void* user, std::int32_t unused2, std::int32_t pondering,
                                      std::int32_t rootValue, std::int32_t rootIndex, const char* rootText,
                                      std::int32_t positions, std::int32_t time, std::int32_t* flags,
                                      std::int32_t count, std::int32_t depth, std::int32_t score,
                                      const char* variation, std::int32_t unused14);

}  // namespace vqengines
