// TTigerEngine and its worker TTigerThread: binding, settings, positions and
// moves sent to the library, the search on the worker, the callback, and
// the close that unloads the library only once nothing runs inside it.
#include "engines/TTigerEngine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "base/Files.h"
#include "base/ParseInt.h"
#include "base/TIniFile.h"
#include "chess/CommonX.h"
#include "chess/TNota.h"
#include "engines/EngineDebug.h"
#include "engines/EngineMoveText.h"
#include "engines/EnginesIni.h"
#include "engines/TigerCodes.h"

namespace vqengines {

using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// The library keeps one state per process: one engine at a time holds it.
std::atomic<bool> libraryInUse{false};

// The library is freed before the flag is cleared, so an engine that then claims the flag cannot
// load it while this one is still unloading.
void ReleaseLibrary(TigerFunctionTable& table) {
    FreeTigerLibrary(table);
    libraryInUse = false;
}

std::string SafeText(const char* text) {
    return text ? std::string(text) : std::string();
}

// Text that does not parse as a number counts as 0.
std::int32_t NumberOf(const std::string& text) {
    return vqbase::ParseInt32(text, vqbase::int_rules::kIniValue).value_or(0);
}

// The reply code of an error number, -1 for none.
int ErrorReplyCode(int error) {
    // 1 gives reErrUnknown, 2 to 11 give reErrGeneral, 12 gives reIllMove. Other numbers, such as
    // 0 or 13, give -1, and the callers then log the error without posting a reply.
    if (error == 1) return reErrUnknown;
    if (error >= 2 && error <= 11) return reErrGeneral;
    if (error == 12) return reIllMove;
    return -1;
}

// Reads the words of a text as moves from the line's current ply on; false
// when one cannot be read.
bool AppendMovesText(TLine& line, const std::string& text) {
    // Each word is read in the position reached by the words before it. When one fails, the moves
    // already added stay in the line, so the caller has to discard it.
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        TMoveCode move;
        if (!ReadEngineMoveWord(line, word, move)) return false;
        line.AddRebuiltMove(move);
    }
    return true;
}

// A game that starts at the line's current position.
std::unique_ptr<TLine> CopyAtCurrent(TLine& line) {
    // The copy ends up on its last ply, so moves added to it continue from there.
    auto copy = std::make_unique<TLine>();
    copy->AssignGame(line);
    copy->GoToPly(copy->LastPly(), true);
    return copy;
}

// Keeps only the low 32 bits of the address, padded to eight digits: 0x7F00000ABCDE gives
// 000ABCDE. Two objects can therefore show the same text, which is good enough for the log.
std::string Hex8(const void* p) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFu));
    return text;
}

}  // namespace

// Replaces the file name of the resolved library path with ht.dat. A path without a slash gives
// plain ht.dat, relative to the working directory.
std::string HashFilePath(const std::string& libraryPath) {
    const std::string file = vqplatform::ResolveLibraryPath(libraryPath);
    const std::size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "ht.dat";
}

// Rounds the size in kilobytes down to a power of two, capped at 262144. 100 megabytes are 102400
// KB and give 65536; 255 give 131072; 256 and more give 262144; 0 or less gives 0. The product is
// taken in long long because megabytes * 1024 could overflow an int.
std::int32_t TigerHashSize(int megabytes) {
    if (megabytes <= 0) return 0;
    const long long kb = static_cast<long long>(megabytes) * 1024;
    if (kb > 262143) return 262144;
    std::int32_t size = 1;
    while (size * 2LL <= kb) size *= 2;
    return size;
}

// ---- reply sink

bool TTigerReplySink::Post(std::uint32_t msg, std::int32_t wParam, TPayload payload) {
    // The lock is held during the post, so Detach cannot return while a worker is still using the
    // engine. After Detach a post returns false and its payload is dropped.
    std::lock_guard lock(mutex_);
    return engine_ && engine_->PostToThread(msg, wParam, std::move(payload), true);
}

void TTigerReplySink::Detach() {
    std::lock_guard lock(mutex_);
    engine_ = nullptr;
}

// ---- worker

TTigerThread::TTigerThread(std::shared_ptr<TTigerReplySink> sink, std::string iniFolder)
    : sink_(std::move(sink)), iniFolder_(std::move(iniFolder)) {}

// A joinable std::thread must not be destroyed, so a running worker is told to quit and joined
// here. An orphaned worker detaches its thread before deleting itself and so skips this.
TTigerThread::~TTigerThread() {
    if (thread_.joinable()) {
        RequestQuit();
        thread_.join();
    }
}

void TTigerThread::Run() {
    thread_ = std::thread([this] {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // The wait also ends after 500 ms without any change; the pass then finds no mode
                // set and waits again.
                changed_.wait_for(lock, std::chrono::milliseconds(500),
                                  [this] { return mode_ != kIdle || quit_; });
            }
            // Quit is looked at before the mode, so a search that was set up but not yet begun
            // does not start. CT_Terminate runs here on the worker, when no search call is active
            // on it.
            if (quit_) {
                if (Table.CT_Terminate) Table.CT_Terminate();
                break;
            }
            try {
                // Think may leave the mode at kThink, and then the next pass enters it again to
                // ponder. An exception ends just the current search: the mode goes back to idle so
                // that threads waiting for that are released.
                if (mode_ == kThink) Think();
                if (mode_ == kAnalyse) Analyse();
            } catch (const std::exception& e) {
                DebugLine(std::string("Tiger worker: ") + e.what());
                busy_ = false;
                SetMode(kIdle);
            }
        }
        busy_ = false;
        SetMode(kIdle);
        bool orphaned = false;
        {
            // ended_ is set and orphaned_ read under one lock, the same one Orphan takes. Either
            // Orphan sees the end and cleans up itself, or this thread sees the orphan mark and
            // does it, so the worker is deleted exactly once.
            std::lock_guard lock(mutex_);
            ended_ = true;
            orphaned = orphaned_;
            changed_.notify_all();
        }
        if (orphaned) {
            ReleaseLibrary(Table);
            DebugLine("tiger engine thread ended; library unloaded");
            // Without the detach the destructor would try to join the thread it runs on. Nothing
            // after the delete may touch a member.
            thread_.detach();
            delete this;
        }
    });
}

// Gives up ownership: the caller must have released its pointer, because the object deletes itself
// now or when its thread ends. It also frees the library, so it is meant for a worker whose engine
// still holds it.
void TTigerThread::Orphan() {
    {
        std::lock_guard lock(mutex_);
        if (!ended_ && thread_.joinable()) {
            orphaned_ = true;
            quit_ = true;
            // Stop code 1 ends a running search at its next callback, and the notification wakes a
            // paused one.
            stopCode_ = 1;
            changed_.notify_all();
            return;
        }
    }
    // The thread has ended or was never started, so the join is short and the cleanup can be done
    // on the calling thread.
    if (thread_.joinable()) thread_.join();
    ReleaseLibrary(Table);
    delete this;
}

// The notification serves both sides: the worker waiting for a mode and the threads waiting for
// idle.
void TTigerThread::SetMode(int mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    changed_.notify_all();
}

void TTigerThread::Begin(int mode, std::unique_ptr<TLine> game, std::vector<std::uint32_t> excluded,
                         bool playWhenDone, std::int32_t timeLeft) {
    // The whole job is set under one lock, and the mode last, so a worker woken by it finds the
    // job complete. Clearing the stop code keeps a stop meant for the previous search from ending
    // this one.
    std::lock_guard lock(mutex_);
    game_ = std::move(game);
    excluded_ = std::move(excluded);
    // The library gets this list as a bare pointer without a count, so it must end in 0: {5, 9}
    // becomes {5, 9, 0}, an empty list becomes {0}, and {5, 0} stays as it is.
    if (excluded_.empty() || excluded_.back() != 0) excluded_.push_back(0);
    timeLeft_ = timeLeft;
    expectedReply_.clear();
    playWhenDone_ = playWhenDone;
    stopCode_ = 0;
    mode_ = mode;
    changed_.notify_all();
}

void TTigerThread::RequestQuit() {
    std::lock_guard lock(mutex_);
    // A running search is stopped and its move withheld. An idle worker needs no stop code, since
    // quit_ alone ends its wait.
    if (mode_ != kIdle) {
        playWhenDone_ = false;
        stopCode_ = 1;
    }
    quit_ = true;
    changed_.notify_all();
}

bool TTigerThread::WaitEnded(std::chrono::milliseconds bound) {
    {
        std::unique_lock lock(mutex_);
        // A worker that was never started or has already been joined counts as ended, so the call
        // can be repeated. A bound of 0 merely asks.
        if (!changed_.wait_for(lock, bound, [this] { return ended_ || !thread_.joinable(); })) return false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

void TTigerThread::WaitForIdle(std::chrono::milliseconds bound) {
    // This may return with the search still running when the bound runs out, so callers check
    // Mode() again in a loop.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [this] { return mode_ == kIdle; });
}

void TTigerThread::SetStopCode(int code) {
    std::lock_guard lock(mutex_);
    stopCode_ = code;
    changed_.notify_all();  // a paused callback lets the library stop
}

void TTigerThread::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    changed_.notify_all();
}

void TTigerThread::SetSettingsSection(std::string name) {
    std::lock_guard lock(mutex_);
    // Nothing is sent to the library here. The worker reads the section at the start of its next
    // search, so a search in progress keeps its settings.
    section_ = std::move(name);
    settingsPending_ = true;
}

std::string TTigerThread::ExpectedReply() const {
    std::lock_guard lock(mutex_);
    return expectedReply_;
}

void TTigerThread::ClearExpectedReply() {
    std::lock_guard lock(mutex_);
    expectedReply_.clear();
}

void TTigerThread::PauseGate() {
    std::unique_lock lock(mutex_);
    // Called from within the library's callback, so waiting here holds up the search itself. A
    // stop code or a quit also opens the gate; otherwise a paused search could not be ended.
    changed_.wait(lock, [this] { return !paused_ || stopCode_ != 0 || quit_; });
}

void TTigerThread::ApplySettings() {
    // The mark is cleared before the name is read. A name set in between raises it again and is
    // applied at the next search instead of being lost.
    if (!settingsPending_.exchange(false)) return;
    std::string section;
    {
        std::lock_guard lock(mutex_);
        section = section_;
    }
    const std::string path = EnginesIniPath(iniFolder_);
    std::lock_guard iniLock(EnginesIniLock());
    if (!vqbase::FileExists(path)) return;
    vqbase::TIniFile ini(path);
    if (!ini.SectionExists(section)) return;
    // The engine's section only names two others, one with the values and one with their types.
    // With Depth=12 in the first and Depth=0 in the second, CT_SetNum gets 12; type 1 sends the
    // value as text, and other types are ignored. Without a types section every value is a number.
    const std::string values = ini.ReadString(section, "Values", "");
    const std::string types = ini.ReadString(section, "Types", "");
    if (values.empty()) return;
    for (const auto& [key, value] : ini.ReadSectionValues(values)) {
        const int type = types.empty() ? 0 : ini.ReadInteger(types, key, 0);
        if (type == 0) {
            const std::optional<std::int32_t> number =
                vqbase::ParseInt32(value, vqbase::int_rules::kIniValue);
            if (!number) {
                DebugLine("Tiger setting " + key + "=" + value + " is no number; skipped");
                continue;
            }
            Table.CT_SetNum(key.c_str(), *number);
        } else if (type == 1) {
            Table.CT_Set(key.c_str(), value.c_str());
        }
    }
}

void TTigerThread::ReportError(int error, bool search) {
    const std::string message = SafeText(Table.CT_ErrMsg ? Table.CT_ErrMsg() : nullptr);
    DebugLine("Chess Tiger error: " + std::string(TigerErrorText(error)) + (message.empty() ? "" : ": ") +
              message);
    const int code = ErrorReplyCode(error);
    if (code < 0) return;
    // A search that fails without detail could not run (the library's
    // program ended or hangs): the engine ends.
    if (search && error == 1) searchFailed_ = true;
    // searchFailed_ is set before the post, so HandleMessage finds it when the error arrives on
    // the engine's side.
    sink_->Post(WM_ENGINE_RESP_ERROR, code, message.empty() ? std::string(TigerErrorText(error)) : message);
}

// One pass either searches for a move or ponders, depending on CT_CanStartPB. Both library calls
// return only when the search is over, and playWhenDone_ then decides whether a move is posted.
void TTigerThread::Think() {
    lastRootIndex_ = -1;
    lastVariation_.clear();
    busy_ = true;
    ApplySettings();
    std::int32_t time = 0;
    std::vector<std::uint32_t> excluded;
    {
        std::lock_guard lock(mutex_);
        // A pondering pass has no new game and keeps work_, which already contains the move the
        // engine just played.
        if (game_) work_ = std::move(game_);
        time = timeLeft_;
        excluded = excluded_;
    }
    if (Table.CT_CanStartPB()) {
        playWhenDone_ = false;  // until the expected reply comes
        // The second move of the best line is the reply the library expects. It is stored before
        // pondering starts so that PonderMove can compare it with the move really played.
        const std::string expected = SafeText(Table.CT_Get("BestLine[1]"));
        {
            std::lock_guard lock(mutex_);
            expectedReply_ = expected;
        }
        Table.CT_PermanentBrain(time);
    } else {
        Table.CT_ThinkAndPlay(excluded.data(), time);
    }
    const int error = Table.CT_Err();
    if (error) {
        ReportError(error, true);
    } else {
        Table.CT_SoftClear();
    }
    // The flag is read after the search because other threads change it meanwhile: Abort clears
    // it, while MoveNow and a correctly guessed reply set it. A pondering search that was not hit
    // ends here without a move.
    if (error || !playWhenDone_) {
        busy_ = false;
        SetMode(kIdle);
        return;
    }
    // A draw is asked for only when the game is not over by other means. The codes 1 to 4 choose
    // the reply in the switch below; -1 and -2 are added here for a move that cannot be used.
    int end = Table.CT_IsOver();
    if (end == 0) end = Table.CT_IsDraw();
    const std::string best = SafeText(Table.CT_Get("BestLine[0]"));
    TMoveCode move = vqchess::NullMove;
    if (work_ && ReadEngineMoveWord(*work_, best, move)) {
        // The worker's game follows the library's, so the variations of a pondering pass are read
        // from the position after this move.
        work_->AddRebuiltMove(move);
    } else if (best.find_first_not_of(" \t") == std::string::npos) {
        move = vqchess::NullMove;
        // No move where the game goes on: the library failed to give one.
        if (end == 0) {
            DebugLine("Chess Tiger error: no move");
            end = -2;
        }
    } else {
        DebugLine("Chess Tiger error: Illegal move");
        // An unreadable move overrides a game-end code, whereas a blank one above counts as an
        // error only if the game goes on.
        end = -1;
    }
    const std::int32_t score = NumberOf(SafeText(Table.CT_Get("Score")));
    if (end == 0 && Table.CT_CanStartPB()) {
        // The mode stays kThink, so Run calls Think again. A stop code left over from MoveNow
        // would end the pondering at its first callback.
        stopCode_ = 0;  // ponders on the next pass
    } else {
        // The worker turns idle before the reply is posted, so whoever handles the move can begin
        // the next search without waiting for this one.
        busy_ = false;
        SetMode(kIdle);
    }
    switch (end) {
        case -1:
            sink_->Post(WM_ENGINE_RESP_ERROR, reIllMove);
            break;
        case -2:
            sink_->Post(WM_ENGINE_RESP_ERROR, reNoMove);
            break;
        case 0:
            // Here the move has been read and is a real one; the game-end replies below may carry
            // a null move.
            sink_->Post(WM_ENGINE_RESP_MOVE, score, move);
            break;
        case 1:
            sink_->Post(WM_ENGINE_RESP_DRAW_REP, 0, move);
            break;
        case 2:
            sink_->Post(WM_ENGINE_RESP_DRAW, 0, move);
            break;
        case 3:
            sink_->Post(WM_ENGINE_RESP_MATE, 0, move);
            break;
        case 4:
            sink_->Post(WM_ENGINE_RESP_STALEMATE, 0, move);
            break;
        default:
            DebugLine("Chess Tiger: game-end code " + std::to_string(end));
            break;
    }
}

void TTigerThread::Analyse() {
    lastRootIndex_ = -1;
    lastVariation_.clear();
    busy_ = true;
    ApplySettings();
    // Callback sets this again during the search. After a stop with code 1 the final variation is
    // not posted, as the analysis is no longer wanted.
    stoppedByRequest_ = false;
    std::vector<std::uint32_t> excluded;
    {
        std::lock_guard lock(mutex_);
        if (game_) work_ = std::move(game_);
        excluded = excluded_;
    }
    if (DebugEnabled()) {
        // Logs the worker's position and the library's side by side, so that a mismatch between
        // the two can be seen.
        DebugLine("Tiger analyze started " + (work_ ? work_->GetFEN() : std::string()));
        TTigerBoard board{};
        Table.CT_GetPos(board.data());
        DebugLine("Tiger position " + FenFromTiger(board.data()));
    }
    Table.CT_Analyse(excluded.data());
    DebugLine("Tiger analyze finished");
    const int error = Table.CT_Err();
    if (error) ReportError(error, true);
    if (!stoppedByRequest_) {
        const std::string line = SafeText(Table.CT_Get("BestLine[]"));
        const std::int32_t score = NumberOf(SafeText(Table.CT_Get("Score")));
        const std::int32_t depth = NumberOf(SafeText(Table.CT_Get("Iteration")));
        const std::int32_t time = Table.CT_GetNum("ThinkTime");
        const std::int32_t positions = Table.CT_GetNum("NbPos");
        PostVariation(line, depth, score, time, positions, true);
    }
    busy_ = false;
    SetMode(kIdle);
}

void TTigerThread::PostVariation(const std::string& text, std::int32_t depth, std::int32_t score,
                                 std::int32_t time, std::int32_t positions, bool final) {
    // Each variation travels in its own copy of the game, which goes to the receiver with the
    // message while work_ stays with the worker.
    if (!work_) return;
    auto copy = CopyAtCurrent(*work_);
    if (DebugEnabled()) DebugLine("Line Create: " + Hex8(copy.get()) + " " + std::to_string(::gettid()));
    const int at = copy->CurrentPly();
    if (!AppendMovesText(*copy, text)) return;
    // Back to the ply where the variation starts, so the receiver gets the line at the searched
    // position with the new moves ahead of it.
    copy->GoToPly(at, true);
    if (DebugEnabled()) DebugLine("Line Posted: " + Hex8(copy.get()) + " " + std::to_string(::gettid()));
    TThinkOutput out;
    out.Depth = depth;
    out.Score = score;
    out.Time = time;
    out.Nodes = positions;
    out.Line = std::move(copy);
    sink_->Post(WM_ENGINE_RESP_VARIANT, final ? 1 : 0, std::move(out));
}

int TTigerThread::Callback(std::int32_t pondering, std::int32_t rootValue, std::int32_t rootIndex,
                           const char* rootText, std::int32_t positions, std::int32_t time,
                           std::int32_t* flags, std::int32_t count, std::int32_t depth, std::int32_t score,
                           const char* variation) {
    PauseGate();
    // Either of the two low bits announces a variation. Both are cleared once it is dealt with and
    // the other bits are left alone, so 7 becomes 4.
    if (flags && (*flags & 3)) {
        std::string text = SafeText(variation);
        std::int32_t shown = score;
        if (pondering) {
            // While pondering, the search starts after the expected reply but work_ stands before
            // it. The reply is put in front so the words can be read from work_, and the score is
            // turned to the other side: 35 is shown as -35.
            text = ExpectedReply() + " " + text;
            shown = -score;
        }
        // A variation with the same moves is not posted again, even if its depth or score has
        // changed.
        if (text != lastVariation_) {
            PostVariation(text, depth, shown, time, positions, false);
            lastVariation_ = text;
        }
        *flags &= ~3;
    }
    // Each root move is reported once, when its index changes, and only with a count above 4.
    // Indexes start at 0 and are shown from 1.
    if (count > 4 && rootIndex != lastRootIndex_) {
        TMoveCode move;
        if (work_ && ReadEngineMoveWord(*work_, SafeText(rootText), move))
            sink_->Post(WM_ENGINE_RESP_ROOTMOVE, 0, TRootMoveInfo{rootValue, rootIndex + 1, move});
        lastRootIndex_ = rootIndex;
    }
    int code = stopCode_;
    stoppedByRequest_ = code == 1;
    if (const int ms = sleepMs_; ms >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The code was read before the sleep. If another stop arrived meanwhile, the exchange fails,
    // code takes the newer value and that is returned. If it succeeds, the library is told 2 just
    // once and later callbacks return 0.
    if (code == 2 && stopCode_.compare_exchange_strong(code, 0)) {
        // The pondered reply came: the search goes on after it.
        std::string expected;
        {
            std::lock_guard lock(mutex_);
            // The reply is taken out so it serves once; added to work_, it makes later variations
            // start from the position after it.
            expected.swap(expectedReply_);
        }
        TMoveCode reply;
        if (work_ && ReadEngineMoveWord(*work_, expected, reply)) work_->AddRebuiltMove(reply);
        code = 2;
    }
    return code;
}

extern "C" std::int32_t TigerCallback(void* user, std::int32_t, std::int32_t pondering,
                                      std::int32_t rootValue, std::int32_t rootIndex, const char* rootText,
                                      std::int32_t positions, std::int32_t time, std::int32_t* flags,
                                      std::int32_t count, std::int32_t depth, std::int32_t score,
                                      const char* variation, std::int32_t) {
    // Exceptions must not pass through the library's own frames, so they end here. A missing
    // worker or an exception returns 1, the code for stopping the search.
    if (!user) return 1;
    try {
        return static_cast<TTigerThread*>(user)->Callback(pondering, rootValue, rootIndex, rootText,
                                                          positions, time, flags, count, depth, score,
                                                          variation);
    } catch (const std::exception& e) {
        DebugLine(std::string("Tiger callback: ") + e.what());
        return 1;
    }
}

// ---- engine

TTigerEngine::TTigerEngine(std::string path, std::string name, int hash, std::string programFolder)
    : TEngine(path, std::move(name), hash),
      libraryPath_(std::move(path)),
      folder_(programFolder.empty() ? vqchess::GetProgramFolder() : std::move(programFolder)),
      sink_(std::make_shared<TTigerReplySink>(this)),
      worker_(std::make_unique<TTigerThread>(sink_, folder_)) {}

TTigerEngine::~TTigerEngine() {
    // Detaching first keeps the worker from posting to an engine that is being destroyed. If the
    // library is still held, the worker outlives the engine and frees both the library and itself;
    // otherwise worker_ deletes it as usual.
    sink_->Detach();
    if (holdsLibrary_) worker_.release()->Orphan();
}

void TTigerEngine::StartEngine() {
    // The exchange tests and claims the library in one step, so two engines starting together
    // cannot both get it. A failed load gives the claim back.
    if (libraryInUse.exchange(true)) {
        DebugLine(DisplayName() + ": a Tiger engine is already started in this process");
        throw std::runtime_error("Tiger library already in use");
    }
    std::string message;
    if (!LoadTigerLibrary(libraryPath_, worker_->Table, message)) {
        libraryInUse = false;
        DebugLine(message);
        throw std::runtime_error(message);
    }
    holdsLibrary_ = true;
    // Hash size, callback and settings section are set before Run, while no worker thread can be
    // calling the library.
    worker_->Table.CT_SetNum("HTSize", TigerHashSize(HashSize()));
    worker_->Table.CT_SetCallBack(&TigerCallback, worker_.get());
    worker_->SetSettingsSection(DisplayName());
    worker_->Run();
}

void TTigerEngine::BeforeClose() {
    if (!holdsLibrary_) return;
    worker_->RequestQuit();
    // The wait is bounded, so a library that does not return cannot block the close; CloseEngine
    // deals with a worker that is still running.
    if (!worker_->WaitEnded(kWorkerWait)) DebugLine("tiger engine thread did not end");
}

void TTigerEngine::CloseEngine() {
    sink_->Detach();
    if (!holdsLibrary_) return;
    // Unloading code that a thread still runs would crash the program.
    if (worker_->WaitEnded(std::chrono::milliseconds(0)) && WaitFor(std::chrono::milliseconds(0))) {
        ReleaseLibrary(worker_->Table);
        holdsLibrary_ = false;
        DebugLine("tiger engine thread terminated");
    } else {
        // holdsLibrary_ stays true, which makes the destructor hand the worker over to Orphan.
        DebugLine("tiger engine thread still running; the library stays loaded until it ends");
    }
}

void TTigerEngine::SetPriority(int level) {
    TEngine::SetPriority(level);
    // Level 0 gives -1, no sleep; level 1 gives 0 ms and level 2 gives 1 ms at every callback;
    // level 3 again gives none. Other levels leave the sleep unchanged.
    if (level >= 0 && level <= 2) worker_->SetSleep(level - 1);
    if (level == 3) worker_->SetSleep(-1);
}

void TTigerEngine::Pause() {
    TEngine::Pause();
    // The search does not halt at once but at its next callback, in PauseGate.
    worker_->SetPaused(true);
}

void TTigerEngine::Resume() {
    worker_->SetPaused(false);
    TEngine::Resume();
}

void TTigerEngine::SetDisplayName(std::string name) {
    // The worker gets its copy before the name is moved away in the next line.
    worker_->SetSettingsSection(name);
    TEngine::SetDisplayName(std::move(name));
}

std::int32_t TTigerEngine::TimeLeft() const {
    auto& self = const_cast<TTigerEngine&>(*this);
    const long long budget = self.TimeControler().Budget(self.Clock().PlyCount());
    const long long used =
        EngineSide() == vqchess::White ? self.Clock().WhiteUsed() : self.Clock().BlackUsed();
    // Counts in hundredths of a second, with the used milliseconds rounded up: a budget of 60 s
    // and 12345 ms used give 6000 - 1235 = 4765. An overdrawn clock gives 0, not a negative time.
    const long long left = budget * 100 - (used + 9) / 10;
    return static_cast<std::int32_t>(std::clamp<long long>(left, 0, INT32_MAX));
}

// For library calls made on the engine's side; the worker uses ReportError. It returns false for
// any error, including one without a reply code, which is only logged.
bool TTigerEngine::CheckError() {
    const int error = worker_->Table.CT_Err();
    if (error == 0) return true;
    DebugLine("Chess Tiger error: " + std::string(TigerErrorText(error)));
    const int code = ErrorReplyCode(error);
    if (code >= 0) PostToThread(WM_ENGINE_RESP_ERROR, code, {}, false);
    return false;
}

void TTigerEngine::SetNum(const char* name, std::int32_t value) {
    worker_->Table.CT_SetNum(name, value);
}

void TTigerEngine::HandleMessage(TEngineMessage& m, bool& handled) {
    // An ended engine answers nothing and calls nothing of the library (whose
    // next search would start a new program) until the host starts it again.
    if (programEnded_ && m.Msg != WM_ENGINE_QUIT) {
        DebugLine(DisplayName() + " has ended: message " + std::to_string(m.Msg) + " not handled");
        handled = true;
        return;
    }
    if (m.Msg == WM_ENGINE_RESP_ERROR) {
        // The error names the engine and what failed; a search that could
        // not run ends the engine, as a WinBoard program's end does.
        const std::string* why = std::get_if<std::string>(&m.Payload);
        const std::string text = why ? *why : std::string();
        if (worker_->TakeSearchFailure()) {
            m.WParam = reErrGeneral;
            m.Payload = "The engine " + DisplayName() + " has ended: " + text +
                        ". Start it again or choose another engine.";
            programEnded_ = true;
            SetStarted(false);
            SetSearching(false);
        } else {
            m.Payload = "The engine " + DisplayName() + " reports an error: " + text + ".";
        }
    }
    // The test relies on the move and game-end messages having consecutive numbers, from RESP_MOVE
    // to RESP_STALEMATE.
    if (m.Msg >= WM_ENGINE_RESP_MOVE && m.Msg <= WM_ENGINE_RESP_STALEMATE) {
        // The engine's own move joins the game here, on the engine thread.
        bool added = false;
        if (!TakeEngineMove(m, added)) {
            handled = true;
            return;
        }
    }
    TEngine::HandleMessage(m, handled);
}

void TTigerEngine::NewGame() {
    worker_->Table.CT_NewGame();
}

void TTigerEngine::SetTime(std::int32_t minutes) {
    SetNum("TimeMode", 1);
    SetNum("AvgTime", minutes * 100);
}

void TTigerEngine::SetDepth(std::int32_t depth) {
    SetNum("TimeMode", 0);
    SetNum("Depth", depth == 0 ? 43 : depth);
}

// The first period fills all three controls, so it repeats unless SetControl2 replaces the later
// ones; call this one first. 40 moves in 7200 seconds send a time of 720000 and a count of 40. A
// period without a move count sets just the first control, with 1000 moves.
void TTigerEngine::SetControl1(const TTimePeriod& period) {
    SetNum("TimeMode", 2);
    if (period.Moves != 0) {
        for (const char* name : {"ControlTime[0]", "ControlTime[1]", "ControlTime[2]"})
            SetNum(name, period.Seconds * 100);
        for (const char* name : {"ControlNb[0]", "ControlNb[1]", "ControlNb[2]"}) SetNum(name, period.Moves);
    } else {
        SetNum("ControlTime[0]", period.Seconds * 100);
        SetNum("ControlNb[0]", 1000);
    }
}

// Leaves control 0 and the time mode as SetControl1 set them.
void TTigerEngine::SetControl2(const TTimePeriod& period) {
    if (period.Moves != 0) {
        for (const char* name : {"ControlTime[1]", "ControlTime[2]"}) SetNum(name, period.Seconds * 100);
        for (const char* name : {"ControlNb[1]", "ControlNb[2]"}) SetNum(name, period.Moves);
    } else {
        SetNum("ControlTime[1]", period.Seconds * 100);
        SetNum("ControlNb[1]", 1000);
    }
}

// Returns 1 when the library accepted the position and 0 when it reported an error.
int TTigerEngine::SetBoard(TLine& position) {
    const TTigerBoard board = BoardToTiger(position);
    worker_->Table.CT_SetPos(board.data());
    return CheckError() ? 1 : 0;
}

// Sends the library only what differs. If the engine's line and the game share two plies and
// differ at the third, the library goes back to ply 2 and gets the moves from ply 3 on. The game
// is left at its last ply.
void TTigerEngine::LoadGame(TLine& game) {
    TLine& line = Line();
    game.GoToPly(0, true);
    line.GoToPly(0, true);
    int first = 1;
    if (game.SamePosition(line)) {
        first = 0;
        for (int ply = 1; ply <= game.LastPly() && first == 0; ++ply) {
            if (ply > line.LastPly()) {
                first = ply;
                break;
            }
            game.GoToPly(ply, true);
            line.GoToPly(ply, true);
            if (!vqchess::SameMove(game.GetCurrentMove(), line.GetCurrentMove())) first = ply;
        }
        // No difference was found, as when the game equals the line or is a shorter beginning of
        // it; the library then goes to ply 0 and all moves are sent again.
        if (first == 0) first = 1;
        GoToPly(first - 1);
    } else {
        // The two start from different positions, so nothing can be kept: the library gets a new
        // game or the other starting board, and then every move.
        if (!game.IsInitialPosition()) {
            SetBoard(game);
        } else {
            NewGame();
        }
        first = 1;
    }
    for (int ply = first; ply <= game.LastPly(); ++ply) {
        game.GoToPly(ply, true);
        const TMoveCode move = game.GetCurrentMove();
        // MoveToTiger needs the position before the move, so the game steps back one ply for it.
        game.GoToPly(ply - 1, true);
        worker_->Table.CT_DoMove(MoveToTiger(game, move));
        // After a refused move the rest would be played in the wrong position, so sending stops.
        if (!CheckError()) break;
    }
    game.GoToPly(game.LastPly(), true);
}

void TTigerEngine::StartSearch(int mode, bool playWhenDone) {
    if (worker_->Mode() != TTigerThread::kIdle) {
        worker_->SetPlayWhenDone(false);
        worker_->SetStopCode(1);
        // The library cannot take a second search while one runs. Waiting in steps of 20 ms lets a
        // quit request break the loop.
        while (worker_->Mode() != TTigerThread::kIdle && !QuitRequested())
            worker_->WaitForIdle(std::chrono::milliseconds(20));
    }
    TLine& line = Line();
    if (mode == TTigerThread::kThink) {
        // Only a search for a move runs the clock, and it is started before TimeLeft is worked out
        // below. Analysis passes a time of 0.
        if (line.SideToMove() == vqchess::White) {
            Clock().StartWhite();
        } else {
            Clock().StartBlack();
        }
    }
    worker_->Begin(mode, CopyAtCurrent(line), excluded_, playWhenDone,
                   mode == TTigerThread::kThink ? TimeLeft() : 0);
    DebugLine("Status: 0");
}

void TTigerEngine::Go() {
    StartSearch(TTigerThread::kThink, true);
}

void TTigerEngine::Analyze() {
    StartSearch(TTigerThread::kAnalyse, false);
}

void TTigerEngine::MoveNow() {
    if (worker_->Mode() != TTigerThread::kThink) return;
    // The flag is set before the stop code; in the other order the search could end first and
    // withhold its move.
    worker_->SetPlayWhenDone(true);
    worker_->SetStopCode(1);
}

// Returns without waiting for the search to end; AfterAbort does the waiting.
void TTigerEngine::Abort() {
    worker_->SetPlayWhenDone(false);
    worker_->SetStopCode(1);
}

void TTigerEngine::PlayMove(TMoveCode move) {
    AddMove(move);
    Go();
}

// Expects the move to be the last one of the line already. With 7 plies in the line, the library
// goes to ply 6, the move is encoded in the position of ply 6, and the library then plays it as
// the seventh.
void TTigerEngine::AddMove(TMoveCode move) {
    TLine& line = Line();
    const int last = line.LastPly();
    worker_->Table.CT_Goto(last - 1);
    if (!CheckError()) return;
    line.GoToPly(last - 1, true);
    const std::uint32_t code = MoveToTiger(line, move);
    line.GoToPly(last, true);
    worker_->Table.CT_DoMove(code);
    CheckError();
}

void TTigerEngine::GoToPly(std::int32_t ply) {
    worker_->Table.CT_Goto(ply);
    CheckError();
}

void TTigerEngine::IgnoreMoves(const TMoveList& moves) {
    // The codes are made for the line's current position. They hold for every search until
    // AfterAbort resets the list to its closing 0.
    excluded_.clear();
    for (TMoveCode m : moves) excluded_.push_back(MoveToTiger(Line(), m));
    excluded_.push_back(0);
}

void TTigerEngine::SetPonder(bool on) {
    SetNum("PermanentBrain", on ? 0x7F : 0);
}

void TTigerEngine::PonderMove(TMoveCode move) {
    // A null move just ends the pondering. When the worker is not busy, there is nothing to
    // compare with and the move is played normally.
    if (vqchess::MoveIsNull(move)) {
        Abort();
        AfterAbort();
        return;
    }
    if (!worker_->Busy()) {
        PlayMove(move);
        return;
    }
    bool hit = false;
    const std::string expected = worker_->ExpectedReply();
    if (!expected.empty()) {
        TLine& line = Line();
        const int last = line.LastPly();
        // The opponent's move is already last in the line, so the expected reply has to be read
        // one ply earlier. The line is then put back.
        line.GoToPly(last - 1, true);
        TMoveCode reply;
        hit = ReadEngineMoveWord(line, expected, reply) && vqchess::SameMove(reply, move);
        line.GoToPly(last, true);
    }
    if (hit) {
        // Think cleared this flag when pondering began, so it must be set again before code 2 lets
        // the search go on; otherwise the search could end without posting its move.
        worker_->SetPlayWhenDone(true);
        Clock().Press();
        worker_->SetStopCode(2);
    } else {
        // A wrong guess: the pondering ends without a move, and only when the worker is idle is
        // the real move sent and a new search begun.
        worker_->SetPlayWhenDone(false);
        worker_->SetStopCode(3);
        AfterAbort();
        PlayMove(move);
    }
    DebugLine("Status: " + std::to_string(hit ? 2 : 3));
}

void TTigerEngine::LoadHashTable(const std::string& file) {
    std::error_code ec;
    // CT_LoadHT takes no file name, so the chosen file is first copied to ht.dat beside the
    // library.
    std::filesystem::copy_file(file, HashFilePath(libraryPath_),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) DebugLine("Tiger hash table " + file + " not copied: " + ec.message());
    worker_->Table.CT_LoadHT();
    CheckError();
}

void TTigerEngine::SaveHashTable(const std::string& file) {
    // The order is the reverse of loading: the library writes its table first, and only if that
    // succeeded is the file copied to the chosen place.
    worker_->Table.CT_SaveHT();
    if (!CheckError()) return;
    std::error_code ec;
    std::filesystem::copy_file(HashFilePath(libraryPath_), file,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) DebugLine("Tiger hash table not saved to " + file + ": " + ec.message());
}

void TTigerEngine::AfterAbort() {
    DebugLine("Tiger aborting");
    while (worker_->Mode() != TTigerThread::kIdle) {
        if (QuitRequested()) return;
        worker_->WaitForIdle(std::chrono::milliseconds(20));
    }
    // A search that finished by itself shortly before the abort may have queued its move already;
    // it is removed so that it does not join the game.
    RemoveQueued(WM_ENGINE_RESP_MOVE);
    DebugLine("Tiger aborted");
    excluded_.assign(1, 0);
}

void TTigerEngine::Quit() {
    // Only asks the search and the worker to end and returns at once; BeforeClose waits for the
    // thread.
    if (IsBusy()) Abort();
    worker_->RequestQuit();
}

}  // namespace vqengines
