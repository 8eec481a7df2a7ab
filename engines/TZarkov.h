// TZarkov: a chess program started as a process and then driven as a
// server of the conversation layer (platform/dde): commands are pokes of
// text on the service "ZARKOV4", topic "CHESS", item "ITEM_000"; the
// program's answers arrive as advise data, which the callback writes into
// the output pipe inherited from TWinboardEngine, read there as lines.
//
// The engine thread owns the process, the instance and the conversation:
// they are made in StartEngine and given up after kConnectAttempts or
// kConnectBound. One TZarkov lives at a time in a process; a second one
// does not start.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engines/TWinboardEngine.h"
#include "platform/dde/Ddeml.h"

namespace vqbase {
class TChildProcess;
}

namespace vqengines {

class TZarkov : public TWinboardEngine {
public:
    static constexpr int kConnectAttempts = 1000;
    static constexpr std::chrono::milliseconds kConnectBound{10000};
    // For tests: other limits of the connect loop (the defaults above when
    // attempts is 0).
    static void SetConnectLimits(int attempts, std::chrono::milliseconds bound);
    static constexpr std::chrono::milliseconds kAdviseTimeout{3000};
    static constexpr int kCloseRounds = 100;
    static constexpr std::chrono::milliseconds kProgramWait{1000};
    // Bytes of one advise text kept at most.
    static constexpr std::size_t kMaxAdvise = 2048;

    TZarkov(std::string path, std::string name, int hash, std::string programFolder = {});
    ~TZarkov() override;

    // Engine thread: one poke of the text with its terminating zero, then
    // dispatches until the pokes sent are answered.
    void SendDde(const std::string& text);
    // The program's process id, -1 when none runs.
    pid_t ProgramPid() const;

protected:
    void StartEngine() override;
    void CloseEngine() override;
    void AfterStart() override;
    void AfterForce() override;
    void Quit() override { CloseDde(); }
    void IdlePoll() override;
    void NewGame() override;
    void SetTime(std::int32_t minutes) override;
    void SetDepth(std::int32_t depth) override;
    int SetBoard(vqchess::TLine& position) override;
    void LoadGame(vqchess::TLine& line) override;
    void Go() override;
    void MoveNow() override { SendDde("end_search"); }
    void PlayMove(vqchess::TMoveCode move) override;
    void GoToPly(std::int32_t ply) override;
    void Undo() override { SendDde("back"); }
    void AddMove(vqchess::TMoveCode move) override;
    void Abort() override;
    // The WinBoard lines these would queue have no reader here.
    void Analyze() override {}
    void SetControl1(const TTimePeriod&) override {}
    void SetTimeWhite(std::int32_t) override {}
    void SetTimeBlack(std::int32_t) override {}
    void SetPonder(bool) override {}

    // Mode 0 reads what is there; modes 1 and 2 wait for a move (1 takes it
    // without reporting it).
    void ParseOutput(int mode);

private:
    static vqplatform::HDDEDATA Callback(unsigned type, unsigned fmt, vqplatform::HCONV conv,
                                         vqplatform::HSZ hsz1, vqplatform::HSZ hsz2,
                                         vqplatform::HDDEDATA data, std::uintptr_t data1,
                                         std::uintptr_t data2);
    // Waits up to 10 ms for the conversation, then runs its callbacks.
    void DispatchDde();
    // Writes what fits into the pipe without blocking; the rest waits in
    // memory for the next read.
    void WritePipe(std::string_view text);
    void FlushPipe();
    void ReadPipe();
    void HandleMove(std::string_view text, int mode, bool& waiting);
    // Pending pokes answered (at most kCloseRounds rounds), handles freed,
    // the instance ended. Engine thread, or any once the thread has ended.
    void CloseDde();
    void EndProgram(std::chrono::milliseconds wait);
    [[noreturn]] void FailStart(const std::string& why);

    bool owner_ = false;  // this is the process's DDE engine
    vqplatform::DWORD inst_ = 0;
    vqplatform::HSZ service_ = nullptr, topic_ = nullptr, item_ = nullptr;
    vqplatform::HCONV conv_ = nullptr;
    int pending_ = 0;
    long callbacks_ = 0;
    int pipeWrite_ = -1;
    std::string unwritten_;
    bool ended_ = false;  // the program ended the conversation; reported once
    mutable std::mutex childMutex_;
    std::unique_ptr<vqbase::TChildProcess> child_;
};

}  // namespace vqengines
