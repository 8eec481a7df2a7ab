// The DDE engine: the program's process, the conversation with it, the
// pokes of its commands, and the advise data read back through the pipe.
#include "engines/TZarkov.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "base/ChildProcess.h"
#include "base/Text.h"
#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "engines/EngineDebug.h"

namespace vqengines {

using namespace vqplatform;

namespace {

// The one DDE engine of the process: the callback writes into its pipe.
std::atomic<TZarkov*> gCurrent{nullptr};
// Both limits are shared by the whole process and read at the start of the connecting loop, so a
// change counts from the next start on.
std::atomic<int> gConnectAttempts{TZarkov::kConnectAttempts};
std::atomic<long long> gConnectBoundMs{TZarkov::kConnectBound.count()};

// The pause between steps of the conversation and also the longest wait of one DispatchDde, so the
// bounds counted in rounds, such as the one in CloseEngine, grow with it.
constexpr std::chrono::milliseconds kStep{10};
// How long the start waits for "ply 0", and a forced answer for a move.
constexpr std::chrono::milliseconds kReadyWait{5000};
constexpr std::chrono::milliseconds kAnswerWait{3000};
// Advise texts waiting for room in the pipe, at most.
constexpr std::size_t kMaxUnwritten = 64u << 20;

void Sleep(std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
}

std::string ConnectState(UINT error) {
    switch (error) {
        case DMLERR_NO_ERROR:
            return "DDE Connect: DMLERR_NO_ERROR";
        case DMLERR_DLL_NOT_INITIALIZED:
            return "DMLERR_DLL_NOT_INITIALIZED";
        case DMLERR_INVALIDPARAMETER:
            return "DDE Connect: DMLERR_INVALIDPARAMETER";
        case DMLERR_NO_CONV_ESTABLISHED:
            return "DDE Connect: DMLERR_NO_CONV_ESTABLISHED";
        default:
            return std::string("DDE Connect: ") + DdeErrorText(error);
    }
}

}  // namespace

// Zero or fewer attempts brings back both defaults, and the given bound is then ignored.
void TZarkov::SetConnectLimits(int attempts, std::chrono::milliseconds bound) {
    gConnectAttempts = attempts > 0 ? attempts : kConnectAttempts;
    gConnectBoundMs = attempts > 0 ? bound.count() : kConnectBound.count();
}

// The first engine built claims gCurrent. A later one is still constructed, but with owner_ false,
// and its StartEngine throws.
TZarkov::TZarkov(std::string path, std::string name, int hash, std::string programFolder)
    : TWinboardEngine(std::move(path), std::move(name), hash, std::move(programFolder)) {
    TZarkov* none = nullptr;
    owner_ = gCurrent.compare_exchange_strong(none, this);
}

// gCurrent is given up last, since CloseDde may still dispatch callbacks and these find the engine
// through it. Only the owner clears it; otherwise the end of a second engine would cut the first
// off from its callbacks.
TZarkov::~TZarkov() {
    // The thread has ended here.
    CloseDde();
    EndProgram(kProgramWait);
    if (pipeWrite_ >= 0) ::close(pipeWrite_);
    if (owner_) gCurrent = nullptr;
}

// Gives -1 before the start and from the moment EndProgram has taken the child. The lock keeps the
// child from being moved away between the test and the call.
pid_t TZarkov::ProgramPid() const {
    std::lock_guard lock(childMutex_);
    return child_ ? child_->Pid() : -1;
}

// Undoes a start that got as far as the running program and never returns. It also serves when no
// instance exists, because CloseDde does nothing while inst_ is 0.
void TZarkov::FailStart(const std::string& why) {
    CloseDde();
    EndProgram(std::chrono::milliseconds(0));
    SetOutputOpen(false);
    throw EEngineAbort(why);
}

// The order is pipe, program, DDE instance, conversation. A failing step takes back the earlier
// ones that need it and leaves by EEngineAbort.
void TZarkov::StartEngine() {
    if (!owner_) {
        DebugLine("Engine " + DisplayName() + " not started: another DDE engine runs in this program");
        throw EEngineAbort("another DDE engine runs in this program");
    }
    // The write end stays in this process: the callback writes the advise texts into it and
    // ReadOutput takes them out as lines. Writing and reading happen on the same thread, so the
    // end is made non-blocking; a full pipe would otherwise stop the only reader.
    pipeWrite_ = TakeOutputWriteEnd();
    if (pipeWrite_ < 0) throw EEngineAbort("no pipe for its program " + EngineFile() + " could be made");
    ::fcntl(pipeWrite_, F_SETFL, ::fcntl(pipeWrite_, F_GETFL) | O_NONBLOCK);
    SetOutputOpen(true);

    std::vector<std::string> args = Arguments();
    if (args.empty()) args.push_back(EngineFile());
    vqbase::TSpawnOptions options{.Args = std::move(args),
                                  .WorkFolder = std::filesystem::path(EngineFile()).parent_path().string(),
                                  .OwnGroup = true};
    try {
        // The program is spawned before the lock is taken, so ProgramPid is held up only for the
        // handover.
        auto child = std::make_unique<vqbase::TChildProcess>(options);
        std::lock_guard lock(childMutex_);
        child_ = std::move(child);
    } catch (const vqbase::ESpawnError& e) {
        errno = e.Code();
        ShowLastError();
        const std::string why = ProgramStartProblem(EngineFile(), e.Code());
        SetOutputOpen(false);
        throw EEngineAbort(why);
    }
    Sleep(kStep);
    if (const UINT error = DdeInitialize(&inst_, &Callback, APPCMD_CLIENTONLY, 0); error != DMLERR_NO_ERROR) {
        DebugLine(DdeErrorText(error));
        // Zero marks that there is no instance, so that CloseDde, called by FailStart, does not
        // free handles that were never made.
        inst_ = 0;
        FailStart("the conversation with its program " + EngineFile() + " cannot be begun (" +
                  DdeErrorText(error) + ")");
    }
    // The one item serves both directions: AfterStart asks for advise on it and SendDde pokes the
    // commands into it. CloseDde frees all three handles.
    service_ = DdeCreateStringHandle(inst_, "ZARKOV4", CP_WINANSI);
    topic_ = DdeCreateStringHandle(inst_, "CHESS", CP_WINANSI);
    item_ = DdeCreateStringHandle(inst_, "ITEM_000", CP_WINANSI);
    Sleep(kStep);
    // The program offers the conversation once it is up; one that never
    // does is given up after the bound.
    const auto begin = std::chrono::steady_clock::now();
    const int attempts = gConnectAttempts;
    const std::chrono::milliseconds bound(gConnectBoundMs.load());
    // Each attempt costs at least one step, so 100 attempts take a second or more. The loop also
    // ends on a quit request, at the time bound, on success, or when the program has exited.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (QuitRequested() || std::chrono::steady_clock::now() - begin > bound) break;
        Sleep(kStep);
        conv_ = DdeConnect(inst_, service_, topic_, nullptr);
        const UINT error = DdeGetLastError(inst_);
        if (DebugEnabled()) DebugLine(ConnectState(error));
        if (conv_ != nullptr) break;
        std::lock_guard lock(childMutex_);
        if (child_->TryWait()) {
            DebugLine("Engine " + DisplayName() + " ended before it offered the conversation");
            break;
        }
    }
    if (conv_ == nullptr) {
        DebugLine("Engine " + DisplayName() + " did not offer the conversation");
        FailStart("its program " + EngineFile() + " did not offer the conversation");
    }
    // The loop wakes when the program writes.
    SetWakeDescriptor(DdeConversationDescriptor(conv_));
}

// Asks for the program's output first, so that its answers to the two init commands already arrive
// as advise data. A program that never says it is ready is only noted in the debug output; the
// start is not undone.
void TZarkov::AfterStart() {
    Sleep(kStep);
    // This transaction waits for its answer, up to kAdviseTimeout. Once it is granted, new data of
    // the item reaches Callback as XTYP_ADVDATA.
    if (DdeClientTransaction(nullptr, 0, conv_, item_, CF_TEXT, XTYP_ADVSTART,
                             static_cast<DWORD>(kAdviseTimeout.count()), nullptr) == nullptr) {
        DebugLine("Error = 0(DdeClientTransaction)");
        DebugLine(DdeErrorText(DdeGetLastError(inst_)));
        return;
    }
    Sleep(kStep);
    SendDde("init Zclient");
    SendDde("init");
    // The program says it is ready with "ply 0".
    output_.clear();
    const auto until = std::chrono::steady_clock::now() + kReadyWait;
    bool ready = false;
    while (!ready && conv_ != nullptr && !QuitRequested() && std::chrono::steady_clock::now() < until) {
        // Dispatching runs the callback, which fills the pipe; ReadPipe then cuts the bytes into
        // output_. Lines other than "ply 0" are dropped here.
        DispatchDde();
        ReadPipe();
        for (const std::string& line : output_)
            if (vqbase::Trim(line, vqbase::Blanks::WhiteSpace) == "ply 0") ready = true;
        output_.clear();
    }
    if (!ready) DebugLine("Engine " + DisplayName() + " did not say it is ready");
}

// Sends one command as a poke and dispatches until the outstanding pokes are completed, the
// conversation ends, a quit is asked for or the time is up. Advise texts arriving meanwhile stay
// in the pipe for the next ReadPipe.
void TZarkov::SendDde(const std::string& text) {
    if (conv_ == nullptr)
        DebugLine("Engine " + DisplayName() + " has not been started\r\nCannot send \"" + text + "\"");
    if (DebugEnabled()) DebugLine(">>[" + DisplayName() + "] \"" + text + "\"");
    ++pending_;
    DWORD id = 0;
    // The length includes the closing null that CF_TEXT requires. With TIMEOUT_ASYNC the call
    // returns at once, and the completion comes later to Callback, which lowers pending_.
    if (DdeClientTransaction(reinterpret_cast<const unsigned char*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1), conv_, item_, CF_TEXT, XTYP_POKE,
                             TIMEOUT_ASYNC, &id) == nullptr) {
        // No completion follows a poke that was not sent.
        --pending_;
        DebugLine("Engine " + DisplayName() + " has rejected transaction\r\n\"" + text + "\" was not sent");
        DebugLine(DdeErrorText(DdeGetLastError(inst_)));
    }
    Sleep(kStep);
    const auto until = std::chrono::steady_clock::now() + kAdviseTimeout;
    // The count covers earlier pokes too: one that timed out stays counted, so the next command
    // waits for its completion as well.
    while (pending_ > 0 && conv_ != nullptr && !QuitRequested()) {
        if (std::chrono::steady_clock::now() > until) {
            DebugLine("Engine " + DisplayName() + " has not answered \"" + text + "\"");
            break;
        }
        DispatchDde();
    }
}

// Without an instance it still sleeps a step, so that a loop calling it does not spin.
void TZarkov::DispatchDde() {
    if (inst_ == 0) {
        Sleep(kStep);
        return;
    }
    DdeWait(inst_, kStep);
    DdeDispatch(inst_);
}

// Runs inside DdeDispatch and is static, so the engine is found through gCurrent.
HDDEDATA TZarkov::Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR data1, ULONG_PTR data2) {
    (void)fmt, (void)conv, (void)hsz1, (void)hsz2, (void)data1, (void)data2;
    TZarkov* self = gCurrent.load();
    if (self == nullptr) return DdeFlags(DDE_FACK);
    ++self->callbacks_;
    switch (type) {
        case XTYP_ADVDATA: {
            unsigned char buffer[kMaxAdvise];
            // Data beyond kMaxAdvise bytes is cut off. The text ends at its first null, or at n if
            // there is none, and gets a line end so that ReadOutput sees a whole line: "ply 0"
            // with its null goes in as "ply 0\r\n".
            const DWORD n = DdeGetData(data, buffer, sizeof buffer, 0);
            std::string_view text(reinterpret_cast<const char*>(buffer), n);
            text = text.substr(0, text.find('\0'));
            self->WritePipe(std::string(text) + "\r\n");
            break;
        }
        case XTYP_XACT_COMPLETE:
            // The test keeps a late completion from taking the count below zero after a disconnect
            // has reset it.
            if (self->pending_ > 0) --self->pending_;
            break;
        case XTYP_DISCONNECT:
            DebugLine("Engine " + self->DisplayName() + " has ended the conversation");
            // A null conv_ and a zero count end the waiting loops. The error itself is not
            // reported from here: ended_ leaves that to IdlePoll.
            self->conv_ = nullptr;
            self->pending_ = 0;
            self->ended_ = true;
            self->SetWakeDescriptor(-1);
            break;
        default:
            break;
    }
    return DdeFlags(DDE_FACK);
}

// Text goes behind what still waits, so the order of the lines is kept. A text that would pass the
// limit is dropped whole, and what waited before it stays.
void TZarkov::WritePipe(std::string_view text) {
    if (pipeWrite_ < 0) return;
    if (unwritten_.size() + text.size() > kMaxUnwritten) {
        DebugLine("Error writing pipe");
        return;
    }
    unwritten_ += text;
    FlushPipe();
}

// Writes as much as the pipe takes and keeps the rest for the next call: of 100 KB with room for
// 64 KB, the last 36 KB wait. An error other than a full pipe or an interrupted call discards
// everything waiting.
void TZarkov::FlushPipe() {
    while (!unwritten_.empty() && pipeWrite_ >= 0) {
        const ssize_t k = ::write(pipeWrite_, unwritten_.data(), unwritten_.size());
        if (k > 0) {
            unwritten_.erase(0, static_cast<std::size_t>(k));
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN) {
            DebugLine("Error writing pipe");
            unwritten_.clear();
        }
        return;
    }
}

void TZarkov::ReadPipe() {
    // What waited in memory goes in as the pipe empties.
    do {
        FlushPipe();
        // ReadOutput adds to output_ without clearing it, so the callers clear it after handling
        // the lines.
        ReadOutput();
    } while (!unwritten_.empty() && OutputOpen());
}

// The output is parsed before the end is looked at, so a move sent just before the disconnect is
// still taken. Started() is cleared with the report, which keeps it from being repeated at each
// poll.
void TZarkov::IdlePoll() {
    DispatchDde();
    ParseOutput(0);
    if (ended_ && Started()) {
        // Like a WinBoard program that ended: one general error.
        SetStarted(false);
        SetSearching(false);
        Report(reErrGeneral, "The engine " + DisplayName() +
                                 " has ended: its program stopped. Start it again or choose another engine.");
    }
}

// In mode 1 a legal move only ends the wait and is thrown away; in modes 0 and 2 it is played and
// reported. An unreadable move in mode 1 is noted and the wait goes on.
void TZarkov::HandleMove(std::string_view text, int mode, bool& waiting) {
    vqchess::TMoveCode move;
    if (!ReadMove(text, move)) {
        DebugLine("move " + std::string(text) + " seems to be invalid");
        if (mode != 1 && Searching()) {
            // The search ended on a move that cannot be played: an engine error.
            const std::string_view word = vqbase::Trim(text, vqbase::Blanks::WhiteSpace);
            waiting = false;
            SetSearching(false);
            // No text, "(none)" and "0000" mean that the program has no move; other unreadable
            // text counts as an illegal one.
            Report(word.empty() || word == "(none)" || word == "0000" ? reNoMove : reIllMove);
        }
        return;
    }
    waiting = false;
    if (mode == 1) return;
    Clock().Press();
    Line().AddRebuiltMove(move);
    // Taken after the move is added, so that the count includes it.
    Clock().SetPlyCount(Line().LastPly());
    SetSearching(false);
    Report(reMove, move);
    Report(reTime);
}

// Mode 0 makes one pass over what has arrived. Modes 1 and 2 go on until a move ends the wait, at
// most kAnswerWait; running out of time is only noted, so the caller must settle the search state
// itself.
void TZarkov::ParseOutput(int mode) {
    if (!OutputOpen()) return;
    bool waiting = mode == 1 || mode == 2;
    const auto until = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
        ReadPipe();
        for (const std::string& line : output_) {
            if (DebugEnabled()) DebugLine("Output: " + line);
            if (line.compare(0, 4, "move") == 0) {
                // Five characters skip "move" and its blank, so "move e2e4" gives "e2e4". A bare
                // "move" gives empty text, which ends a running search as having no move.
                HandleMove(line.size() > 5 ? std::string_view(line).substr(5) : std::string_view(), mode,
                           waiting);
                continue;
            }
            // "12... e7e5": the dots within the first six characters, no blank before them.
            const std::string_view trimmed = vqbase::Trim(line, vqbase::Blanks::WhiteSpace);
            // In "12... e7e5" the dots stand at 2, and the move begins four further on, at 6.
            const std::size_t dots = trimmed.find("...");
            if (dots != std::string_view::npos && dots < 6 &&
                trimmed.substr(0, dots).find_first_of(" \t") == std::string_view::npos)
                HandleMove(trimmed.size() > dots + 4 ? trimmed.substr(dots + 4) : std::string_view(), mode,
                           waiting);
        }
        output_.clear();
        if (mode == 0 || !waiting || conv_ == nullptr || QuitRequested()) break;
        if (std::chrono::steady_clock::now() > until) {
            DebugLine(DisplayName() + " did not answer in time");
            break;
        }
        DispatchDde();
    }
}

// A forced answer is played if it comes in time; the search counts as over either way.
void TZarkov::AfterForce() {
    if (!Searching()) return;
    ParseOutput(2);
    SetSearching(false);
}

// Can be called again at no cost, as FailStart, CloseEngine and the destructor may each do: a
// closed instance is 0. The handles are freed before DdeUninitialize because freeing them needs
// the instance.
void TZarkov::CloseDde() {
    if (inst_ == 0) return;
    // Each round waits at most one step for the program's answer.
    for (int round = 0; pending_ > 0 && conv_ != nullptr && round < kCloseRounds; ++round) DispatchDde();
    if (pending_ > 0)
        DebugLine(std::to_string(pending_) + " transactions of " + DisplayName() + " unanswered");
    DdeFreeStringHandle(inst_, service_);
    DdeFreeStringHandle(inst_, topic_);
    DdeFreeStringHandle(inst_, item_);
    DdeEnableCallback(inst_, nullptr, EC_DISABLE);
    DdeUninitialize(inst_);
    inst_ = 0;
    conv_ = nullptr;
    pending_ = 0;
    service_ = topic_ = item_ = nullptr;
}

// The child is moved out under the lock and waited for outside it, so ProgramPid does not block
// meanwhile. A second call finds no child and returns.
void TZarkov::EndProgram(std::chrono::milliseconds wait) {
    std::unique_ptr<vqbase::TChildProcess> child;
    {
        std::lock_guard lock(childMutex_);
        child = std::move(child_);
    }
    if (!child) return;
    if (!child->WaitFor(wait)) DebugLine("Engine " + DisplayName() + " still runs; it is ended");
    child->KillAndWait();
}

// If the thread still runs after the wait, the instance and the output are left to it and the
// destructor closes the instance later. The program is ended in both cases.
void TZarkov::CloseEngine() {
    // The instance belongs to the engine thread: its loop, which may still
    // be answering pokes, is given the rounds of its close to end first.
    if (Running()) WaitFor(kCloseRounds * kStep + std::chrono::milliseconds(500));
    if (!Running()) {
        CloseDde();
        SetOutputOpen(false);
    }
    EndProgram(kProgramWait);
    SetStarted(false);
}

void TZarkov::NewGame() {
    SendDde("new_game");
}

void TZarkov::SetTime(std::int32_t minutes) {
    SendDde("set_options analysis_time " + std::to_string(minutes));
}

void TZarkov::SetDepth(std::int32_t depth) {
    // Zero is sent as 20, so the program gets a depth in each case.
    SendDde("set_options fixed_depth " + std::to_string(depth == 0 ? 20 : depth));
}

int TZarkov::SetBoard(vqchess::TLine& position) {
    SendDde("set_position " + FenWithCounts(position, StartHalfmoves()));
    return 1;
}

// The start position goes first, then all moves in one command, then the ply to stand on. The line
// is left at its last ply.
void TZarkov::LoadGame(vqchess::TLine& line) {
    line.GoToStart();
    if (line.StartBlock().SetUp)
        SetBoard(line);
    else
        NewGame();
    // Counted from the start position, not by the line's own numbers: plies 3 to 6 give 4, and
    // "set_ply 4" is sent. A game without moves gives 0 and sends no history.
    const int plies = line.LastPly() - line.FirstPly() + 1;
    if (plies > 0) {
        std::string text = "set_history ";
        for (int p = line.FirstPly(); p <= line.LastPly(); ++p) {
            line.GoToPly(p, true);
            text += vqchess::MoveToText(line.GetCurrentMove()) + " ";
        }
        SendDde(text);
        GoToPly(plies);
    }
    ParseOutput(0);
}

// Searching is set after the command without losing a quick answer, since SendDde only collects
// output and leaves the parsing to a later ParseOutput.
void TZarkov::Go() {
    if (PostGameEnd()) return;
    SendDde("start_think");
    SetSearching(true);
}

void TZarkov::PlayMove(vqchess::TMoveCode move) {
    SendDde("make_move " + CoordinateMoveText(move));
}

void TZarkov::GoToPly(std::int32_t ply) {
    SendDde("set_ply " + std::to_string(ply));
}

// The same command as PlayMove sends, but with the move written by MoveToText, as in the history,
// instead of CoordinateMoveText.
void TZarkov::AddMove(vqchess::TMoveCode move) {
    SendDde("make_move " + vqchess::MoveToText(move));
}

void TZarkov::Abort() {
    SendDde("abort_search");
    SetSearching(false);
}

}  // namespace vqengines
