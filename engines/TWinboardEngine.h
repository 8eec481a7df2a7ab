// TWinboardEngine: a chess program speaking the WinBoard text protocol, run
// as a child process over two pipes. The engine thread turns commands into
// protocol lines paced through a TCommandBuffer, reads the program's output
// on every pass of its loop and turns output lines into reports. TCrafty
// differs in board set-up, search start, tablebase command and score sign.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/EngineLineClassifier.h"
#include "engines/EngineMoveText.h"
#include "engines/EnginesIni.h"
#include "engines/TCommandBuffer.h"
#include "engines/TEngine.h"

namespace vqbase {
class TChildProcess;
}

namespace vqengines {

// The program's argument vector: the engine file, then the parameters split
// at blanks with a double-quoted part kept whole.
std::vector<std::string> SplitParameters(const std::string& file, std::string_view parameters);

// Why the program file could not be started, from the start's errno value:
// "its program FILE is not found", "… cannot be run (CAUSE)".
std::string ProgramStartProblem(const std::string& file, int code);
// The coordinate text of a move ("e2e4", "e7e8q").
std::string CoordinateMoveText(vqchess::TMoveCode move);
// The edit block of the position on the line's board.
std::string EditBlock(vqchess::TLine& position);
// How a program without position text is given the line's position: the
// lines to queue with their kinds ("force", the edit block; for Black to
// move first "new", "force" and a quiet White move; for an en passant
// square the position before the double step, then that step), or why it
// cannot be given (castling rights the pieces' places do not imply, an en
// passant square that no legal position leads to) with advice that fits.
struct TEditSetUp {
    std::vector<std::pair<std::string, int>> Lines;
    bool Renewed = false;  // "new" goes first: a depth limit is given again
    std::string Problem;   // empty when the position can be given
    std::string Advice;
};
TEditSetUp EditSetUp(vqchess::TLine& position, bool usermove);
// Whether the adapter honours what a "feature" announcement asks for (it
// answers "accepted NAME"), or not ("rejected NAME"): moves in coordinates
// only (no san=1), no signals (sigint and sigterm only when 0), the program
// kept from game to game (no reuse=0), standard chess among the variants.
bool FeatureAccepted(std::string_view name, std::string_view value);
// The position text of the line's current position with its halfmove clock
// (counted on from `startHalfmoves` at the line's start) and move number.
std::string FenWithCounts(vqchess::TLine& line, std::int32_t startHalfmoves);

class TWinboardEngine : public TEngine {
public:
    // How long a forced answer is waited for before it is an error.
    static constexpr std::chrono::milliseconds kForcedAnswerBound{3000};

    // programFolder holds Engines.ini and the engines named without a folder.
    TWinboardEngine(std::string path, std::string name, int hash, std::string programFolder = {});
    ~TWinboardEngine() override;

    void SetPriority(int level) override;
    bool IsBusy() override { return Searching() || analysing_; }
    void Pause() override;
    void Resume() override;

    const std::string& EngineFile() const { return engineFile_; }
    const std::vector<std::string>& Arguments() const { return argv_; }
    int SendInterval() const { return sendInterval_; }
    const std::string& LogFileName() const { return logFile_; }
    pid_t ChildPid() const { return pid_; }
    const std::string& WorkFolder() const { return workFolder_; }

    // Writes the line and "\n" to the program at once.
    void SendLine(const std::string& text);
    void SendValues();
    // The program's clock; nothing for a program that said "time=0".
    void SendClock(std::int32_t centiseconds) {
        if (features_.Time) buffer_.AddCommand("time " + std::to_string(centiseconds), ckOther);
    }

protected:
    void StartEngine() override;
    void CloseEngine() override;
    void AfterStart() override;
    void AfterAbort() override { SetSearching(false); }
    void AfterForce() override;
    void IdlePoll() override;
    void NewGame() override;
    void SetTime(std::int32_t minutes) override;
    void SetDepth(std::int32_t depth) override;
    void SetControl1(const TTimePeriod& period) override;
    int SetBoard(vqchess::TLine& position) override;
    // Queues the set-up's lines (force mode after them).
    void QueueEditSetUp(const TEditSetUp& setUp);
    void LoadGame(vqchess::TLine& line) override;
    void Go() override;
    void Analyze() override;
    void MoveNow() override { buffer_.AddCommand("?", ckSearch); }
    void PlayMove(vqchess::TMoveCode move) override;
    void GoToPly(std::int32_t ply) override;
    void Undo() override;
    void AddMove(vqchess::TMoveCode move) override;
    void SetTimeWhite(std::int32_t seconds) override;
    void SetTimeBlack(std::int32_t seconds) override;
    void Abort() override;
    void SetPonder(bool on) override { buffer_.AddCommand(on ? "hard" : "easy", ckOther); }
    void PonderMove(vqchess::TMoveCode move) override;

    virtual void ReportThinking(const std::string& pv, std::int32_t depth, std::int32_t score,
                                std::int32_t time, std::int32_t nodes);
    // Mode 0 reads what is there; modes 1 and 2 wait for an answer.
    void ParseOutput(int mode);
    std::size_t Available() const;
    void ReadOutput();
    void SetForceMode();
    // The move text read on the engine's line; false when it is none.
    bool ReadMove(std::string_view text, vqchess::TMoveCode& move);
    void HandleMoveText(std::string_view text);
    // The program ended: one reErrGeneral, no longer started.
    void ProgramEnded();
    // The program misbehaves (an endless line): it is ended, and one error
    // with the reason is reported.
    void EndMisbehavingProgram(const std::string& why);
    // Whether a result the program announces holds on the game: a mate,
    // stalemate or repetition it claims is checked.
    bool ClaimHolds(int code, std::string_view line);
    // Reads the "feature" line's announcements and answers each with
    // "accepted NAME" or "rejected NAME" (FeatureAccepted).
    void ReadFeatures(std::string_view line);
    // The move as the program takes it: "usermove e2e4" when it asked so.
    std::string MoveLine(vqchess::TMoveCode move) const;
    // After a change of position: a ping whose pong ends the wait for moves
    // of the old position.
    void Synchronize();
    // An error line that names a command sent (the program does not know
    // it): noted, not reported; a refused fixed depth falls back to a time.
    bool RefusedCommand(std::string_view line);
    // After a refused setboard: the position again as an edit block (and
    // the search again); false when the program has no ping or the edit
    // block cannot be made to give the position.
    bool ResendAsEditBlock();
    // The position cannot be given: no search and no relayed move until the
    // next position; one error with the reason.
    void RefusePosition(const std::string& why);
    // True (and no search) while the position is refused.
    bool SearchRefused();
    // What the program announced (protocol 2).
    struct TFeatures {
        bool Setboard = false;
        bool NoSetboard = false;  // "setboard=0" said outright
        bool Colors = true;
        bool Ping = false;
        bool Usermove = false;  // moves go as "usermove MOVE"
        bool Time = true;       // "time" and "otim" lines wanted
        std::string Name;       // "myname"
        std::string Variants;   // "variants": empty when not named
    };
    TFeatures features_;
    // For an adapter whose output reaches the pipe another way: takes the
    // pipe's write end (-1 once taken) and opens or closes the reading.
    int TakeOutputWriteEnd();
    void SetOutputOpen(bool open);
    bool OutputOpen() const { return alive_; }
    bool positionChanged_ = false;
    // A search restarted by naming a side and giving the last move, with no
    // "go": a program that refuses the side's name gets "go" instead.
    bool restartBySide_ = false;
    // The program refused the last position: its moves are on another board.
    bool positionRefused_ = false;
    // The game's start went as a position text: the program's history
    // begins there and cannot be undone past it.
    bool boardSent_ = false;
    int pingNumber_ = 1000;
    int pongAwaited_ = 0;  // moves are stale until this pong; 0 none
    std::int32_t depth_ = 0;

    TCommandBuffer buffer_;
    std::vector<std::string> output_;
    bool analysing_ = false;
    bool forceMode_ = false;
    int indent_ = 4;
    int count_ = 0;
    std::string hintText_;
    bool hint_ = false;

private:
    // One output line read: a report, move, hint, thinking line or pong.
    void HandleOutputLine(const std::string& line, int mode);
    void HandleReportLine(const TEngineLineClass& read, const std::string& line);
    // Waits a little for a forced answer, asking again with "?"; false once
    // its time is up (reported as an error).
    bool AwaitAnswer(std::chrono::steady_clock::time_point until,
                     std::chrono::steady_clock::time_point& nextAsk);
    void WriteLog(std::string_view prefix, std::string_view text);
    void ApplyHashMode0(const std::string& folder, const THashOptions& options);
    void ReapChild(std::chrono::milliseconds wait);

    std::string folder_;
    std::string engineFile_;
    std::vector<std::string> argv_;
    std::string logFile_;
    bool logToFile_ = false;
    int sendInterval_ = 0;
    std::string iniPath_;
    THashOptions hashOptions_;
    std::uint32_t lastSend_ = 0;

    std::mutex writeMutex_;  // guards inWrite_ against CloseEngine
    int inWrite_ = -1;       // the program's input, our end
    int outRead_ = -1;       // the program's output, our end; closed last
    int inReadChild_ = -1;   // the child's ends until it is spawned
    int outWriteChild_ = -1;
    bool waiting_ = false;
    bool endReported_ = false;  // the end waits to be reported once
    std::unique_ptr<vqbase::TChildProcess> child_;
    std::atomic<pid_t> pid_{
        -1};              // the child's, read by priority changes on the caller's thread; -1 once reaped
    bool alive_ = false;  // engine thread: the program's output is open
    // The cores given back to the program once it has started (StartEngine
    // starts it on one core; see there).
    cpu_set_t startCores_{};
    bool startPinned_ = false;
    std::string tail_;  // an unfinished last output line
    std::string workFolder_;
    bool pendingThink_ = false;
    TThinkingLine pending_;
    int lastCode_ = -1;
};

class TCrafty : public TWinboardEngine {
public:
    TCrafty(std::string path, std::string name, int hash, std::string programFolder = {});

protected:
    int SetBoard(vqchess::TLine& position) override;
    void Go() override;
    void UseTablebases() override { buffer_.AddCommand("egtb !", ckSearch); }
    void ReportThinking(const std::string& pv, std::int32_t depth, std::int32_t score, std::int32_t time,
                        std::int32_t nodes) override;
};

}  // namespace vqengines
