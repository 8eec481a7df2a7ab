// A fake engine library for the adapter's tests. It records every call with
// its arguments, answers from a script (texts of CT_Get, numbers of
// CT_GetNum, game-end codes, CT_Err by call name), calls the callback with
// scripted argument rows from inside a search and, when asked, keeps the
// search going (calling back every few milliseconds) until the callback
// returns a stop code. The test reaches the script through the Fake_ entries
// of the same loaded library. Built without CT_Init or CT_FineTune when
// FAKE_WITHOUT_INIT or FAKE_WITHOUT_FINETUNE is defined.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vqtiger.h"

// C linkage keeps the names unmangled, so an entry can be looked up by its plain name, and default
// visibility exports it even from a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One scripted callback. It owns its texts, so the pointers passed to Fake_AddRow need not outlive
// that call. Fake_AddRow fills it by position, so the order of the fields must match the list
// there.
struct Row {
    int32_t pondering, rootValue, rootIndex;
    std::string rootText;
    int32_t positions, time, flags, count, depth, score;
    std::string variation;
};

// Shared between the thread that runs a search and the test's thread, so the fields are read and
// written under the mutex. The condition variable is notified after a recorded call and when a
// search starts or ends.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::map<std::string, std::string> texts;
    std::map<std::string, int32_t> numbers;  // CT_GetNum, and "IsOver", "IsDraw", "CanStartPB"
    std::map<std::string, int32_t> errors;   // by call name
    std::vector<Row> rows;
    int block = 0;  // 1: until a stop code, 2: until the test sets 0
    // The key CT_Err looks up: a bare call name without arguments, or "callback" after a recorded
    // callback.
    std::string lastCall;
    // Holds the text behind the pointers that Fake_Calls and CT_Get return. The next call of
    // either overwrites it, so a caller must copy the text first.
    std::string answer;
    std::array<uint8_t, CT_BOARD_SIZE> board{};
    CT_CallBack callback = nullptr;
    void* user = nullptr;
    bool searching = false;
};

// A function-local static is built on first use, and the language guards that against two threads
// arriving together.
State& S() {
    static State state;
    return state;
}

// Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it. The
// notification wakes Fake_WaitCall.
void Record(const std::string& call, const std::string& name) {
    std::lock_guard lock(S().mutex);
    S().calls.push_back(call);
    S().lastCall = name;
    S().changed.notify_all();
}

// Pads to eight digits, so 0x1C gives "0000001C".
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

int32_t Number(const char* name, int32_t fallback = 0) {
    std::lock_guard lock(S().mutex);
    const auto it = S().numbers.find(name);
    return it == S().numbers.end() ? fallback : it->second;
}

// The rows, then (blocking) callbacks until a stop code.
void Search(const std::string& call) {
    // The callback is run from local copies with the mutex free, because it may call entries that
    // lock, and the test must be able to change the script meanwhile.
    std::vector<Row> rows;
    CT_CallBack callback;
    void* user;
    {
        std::lock_guard lock(S().mutex);
        // The swap empties the script, so rows left over after an early stop are dropped and do
        // not reach the next search.
        rows.swap(S().rows);
        callback = S().callback;
        user = S().user;
        S().searching = true;
        S().changed.notify_all();
    }
    auto call1 = [&](const Row& r) {
        // The callback gets a pointer to this copy and may change it. The value recorded below is
        // the one it left behind.
        int32_t flags = r.flags;
        const int32_t code =
            callback(user, 0, r.pondering, r.rootValue, r.rootIndex, r.rootText.c_str(), r.positions, r.time,
                     &flags, r.count, r.depth, r.score, r.variation.c_str(), 0);
        Record(call + " callback " + std::to_string(code) + " flags " + std::to_string(flags), "callback");
        return code;
    };
    // The last answer of the callback, shared by the rows and the blocking loop: a stop code given
    // to a row also keeps block 1 from starting.
    int32_t code = 0;
    if (callback) {
        for (const Row& r : rows)
            if ((code = call1(r)) == 1 || code == 3) break;
        // Reads the block again on each round, so Fake_SetBlock from another thread ends the loop.
        // Under block 2 a stop code does not end it.
        auto blocked = [&] {
            std::lock_guard lock(S().mutex);
            return S().block == 2 || (S().block == 1 && code != 1 && code != 3);
        };
        while (blocked()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int32_t flags = 0;
            const int32_t now = callback(user, 0, 0, 0, 0, "", 0, 0, &flags, 0, 0, 0, "", 0);
            // Only a nonzero answer that differs from the one before is recorded, which keeps the
            // polling from flooding the list. Answers 0, 0, 2, 2, 1 under block 1 add two lines,
            // for 2 and for 1.
            if (now && now != code) Record(call + " callback " + std::to_string(now), "callback");
            code = now;
        }
    }
    // Reached at once when no callback is set, whatever the block says.
    std::lock_guard lock(S().mutex);
    S().searching = false;
    S().changed.notify_all();
}

}  // namespace

// ---- the script

FAKE_EXPORT void Fake_Reset(void) {
    // The board, the callback and its user pointer survive a reset. Clearing the block also lets a
    // search that is still blocked run out.
    std::lock_guard lock(S().mutex);
    S().calls.clear();
    S().texts.clear();
    S().numbers.clear();
    S().errors.clear();
    S().rows.clear();
    S().block = 0;
    S().lastCall.clear();
}
// Every call so far, one per line.
FAKE_EXPORT const char* Fake_Calls(void) {
    std::lock_guard lock(S().mutex);
    S().answer.clear();
    for (const std::string& c : S().calls) S().answer += c + "\n";
    return S().answer.c_str();
}
FAKE_EXPORT void Fake_SetText(const char* name, const char* text) {
    std::lock_guard lock(S().mutex);
    S().texts[name] = text;
}
FAKE_EXPORT void Fake_SetNumber(const char* name, int32_t value) {
    std::lock_guard lock(S().mutex);
    // The keys for game ends have no prefix: CT_IsOver reads "IsOver", not "CT_IsOver".
    S().numbers[name] = value;
}
// CT_Err answers the error after the named call ("CT_ThinkAndPlay").
FAKE_EXPORT void Fake_SetError(const char* call, int32_t error) {
    std::lock_guard lock(S().mutex);
    S().errors[call] = error;
}
FAKE_EXPORT void Fake_AddRow(int32_t pondering, int32_t rootValue, int32_t rootIndex, const char* rootText,
                             int32_t positions, int32_t time, int32_t flags, int32_t count, int32_t depth,
                             int32_t score, const char* variation) {
    std::lock_guard lock(S().mutex);
    S().rows.push_back(
        {pondering, rootValue, rootIndex, rootText, positions, time, flags, count, depth, score, variation});
}
// Rows are for the next search only. Block 1 keeps a search calling back
// until the callback returns 1 or 3, block 2 until the test sets 0.
FAKE_EXPORT void Fake_SetBlock(int32_t block) {
    std::lock_guard lock(S().mutex);
    S().block = block;
}
// Waits until a search runs (on) or none runs; false after the bound.
FAKE_EXPORT int32_t Fake_WaitSearching(int32_t on, int32_t ms) {
    std::unique_lock lock(S().mutex);
    // Looks at the present state, not at past events: a search that began and ended before this
    // wait does not satisfy a wait for a running one.
    return S().changed.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return S().searching == (on != 0); });
}
// Waits until a recorded call begins with the text; false after the bound.
FAKE_EXPORT int32_t Fake_WaitCall(const char* prefix, int32_t ms) {
    std::unique_lock lock(S().mutex);
    // Calls recorded before the wait count too. The match is on the beginning only, so
    // "CT_Analyse" is also met by "CT_Analyse callback 1 flags 0".
    return S().changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const std::string& c : S().calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    });
}
// Unlike CT_GetPos this leaves no trace in the calls. The buffer must hold CT_BOARD_SIZE bytes.
FAKE_EXPORT void Fake_Board(uint8_t* out) {
    std::lock_guard lock(S().mutex);
    std::memcpy(out, S().board.data(), CT_BOARD_SIZE);
}

// ---- the library's entries

#ifndef FAKE_WITHOUT_INIT
FAKE_EXPORT int32_t CT_Init(void) {
    Record("CT_Init", "CT_Init");
    return 0;
}
#endif
FAKE_EXPORT void CT_Terminate(void) {
    Record("CT_Terminate", "CT_Terminate");
}
FAKE_EXPORT int32_t CT_Err(void) {
    // Does not record itself, so asking leaves lastCall alone and a repeated question gets the
    // same answer.
    std::lock_guard lock(S().mutex);
    const auto it = S().errors.find(S().lastCall);
    return it == S().errors.end() ? 0 : it->second;
}
FAKE_EXPORT const char* CT_ErrMsg(void) {
    return "";
}
#ifndef FAKE_WITHOUT_FINETUNE
FAKE_EXPORT int32_t CT_FineTune(void) {
    return 0;
}
#endif
FAKE_EXPORT void CT_FreeMem(void) {}
FAKE_EXPORT int32_t CT_AllocMem(void) {
    return 0;
}
FAKE_EXPORT void CT_Clear(void) {
    Record("CT_Clear", "CT_Clear");
}
FAKE_EXPORT void CT_SoftClear(void) {
    Record("CT_SoftClear", "CT_SoftClear");
}
FAKE_EXPORT void CT_Set(const char* name, const char* value) {
    Record(std::string("CT_Set ") + name + " " + value, "CT_Set");
}
FAKE_EXPORT const char* CT_Get(const char* name) {
    // Must come before the lock below, since Record locks the same mutex.
    Record(std::string("CT_Get ") + name, "CT_Get");
    std::lock_guard lock(S().mutex);
    const auto it = S().texts.find(name);
    S().answer = it == S().texts.end() ? std::string() : it->second;
    return S().answer.c_str();
}
FAKE_EXPORT void CT_SetNum(const char* name, int32_t value) {
    Record(std::string("CT_SetNum ") + name + " " + std::to_string(value), "CT_SetNum");
}
FAKE_EXPORT int32_t CT_GetNum(const char* name) {
    Record(std::string("CT_GetNum ") + name, "CT_GetNum");
    return Number(name);
}
FAKE_EXPORT void CT_NewGame(void) {
    Record("CT_NewGame", "CT_NewGame");
}
FAKE_EXPORT void CT_GetPos(uint8_t* board) {
    Record("CT_GetPos", "CT_GetPos");
    std::lock_guard lock(S().mutex);
    std::memcpy(board, S().board.data(), CT_BOARD_SIZE);
}
FAKE_EXPORT void CT_SetPos(const uint8_t* board) {
    {
        // The board is stored before the call is recorded, so a test woken by Fake_WaitCall
        // already sees the new bytes through Fake_Board.
        std::lock_guard lock(S().mutex);
        std::memcpy(S().board.data(), board, CT_BOARD_SIZE);
    }
    Record("CT_SetPos", "CT_SetPos");
}
FAKE_EXPORT void CT_Goto(int32_t ply) {
    Record("CT_Goto " + std::to_string(ply), "CT_Goto");
}
FAKE_EXPORT void CT_DoMove(uint32_t move) {
    Record("CT_DoMove " + Hex(move), "CT_DoMove");
}
FAKE_EXPORT int32_t CT_IsDraw(void) {
    Record("CT_IsDraw", "CT_IsDraw");
    return Number("IsDraw");
}
FAKE_EXPORT int32_t CT_MateIn(void) {
    return 0;
}
FAKE_EXPORT void CT_SetCallBack(CT_CallBack callback, void* user) {
    {
        // A running search keeps the pair it copied at its start; a change here takes effect with
        // the next one.
        std::lock_guard lock(S().mutex);
        S().callback = callback;
        S().user = user;
    }
    Record(std::string("CT_SetCallBack ") + (callback ? "set" : "null"), "CT_SetCallBack");
}
FAKE_EXPORT void CT_ThinkAndPlay(const uint32_t* excluded, int32_t time) {
    std::string list;
    // The list ends at a zero move, and null means no exclusions. Time 5000 with the single move
    // 0x1C is recorded as "CT_ThinkAndPlay 5000 0000001C".
    for (; excluded && *excluded; ++excluded) list += " " + Hex(*excluded);
    Record("CT_ThinkAndPlay " + std::to_string(time) + list, "CT_ThinkAndPlay");
    Search("CT_ThinkAndPlay");
    std::lock_guard lock(S().mutex);
    // Callbacks recorded during the search have set lastCall to "callback". Restoring it lets
    // CT_Err find the error scripted for this call.
    S().lastCall = "CT_ThinkAndPlay";
}
FAKE_EXPORT void CT_Analyse(const uint32_t* excluded) {
    std::string list;
    for (; excluded && *excluded; ++excluded) list += " " + Hex(*excluded);
    Record("CT_Analyse" + list, "CT_Analyse");
    Search("CT_Analyse");
    std::lock_guard lock(S().mutex);
    // Restored for CT_Err, as in CT_ThinkAndPlay.
    S().lastCall = "CT_Analyse";
}
FAKE_EXPORT int32_t CT_CanStartPB(void) {
    Record("CT_CanStartPB", "CT_CanStartPB");
    return Number("CanStartPB");
}
FAKE_EXPORT const char* CT_Move2SAN(uint32_t) {
    return "";
}
FAKE_EXPORT uint32_t CT_FromTo2Move(const char*) {
    return 0;
}
FAKE_EXPORT const char* CT_Move2FromTo(uint32_t) {
    return "";
}
FAKE_EXPORT int32_t CT_Text2Square(const char*) {
    return 0;
}
FAKE_EXPORT const char* CT_Square2Text(int32_t) {
    return "";
}
FAKE_EXPORT int32_t CT_Piece2Number(int32_t) {
    return 0;
}
FAKE_EXPORT int32_t CT_IsLegal(uint32_t) {
    return 0;
}
FAKE_EXPORT void CT_PermanentBrain(int32_t time) {
    Record("CT_PermanentBrain " + std::to_string(time), "CT_PermanentBrain");
    Search("CT_PermanentBrain");
    std::lock_guard lock(S().mutex);
    // Needed here too, since this search records its callbacks the same way.
    S().lastCall = "CT_PermanentBrain";
}
FAKE_EXPORT void CT_SaveHT(void) {
    Record("CT_SaveHT", "CT_SaveHT");
}
FAKE_EXPORT void CT_LoadHT(void) {
    Record("CT_LoadHT", "CT_LoadHT");
}
FAKE_EXPORT int32_t CT_CheckHT(void) {
    return 0;
}
FAKE_EXPORT int32_t CT_IsOver(void) {
    Record("CT_IsOver", "CT_IsOver");
    return Number("IsOver");
}
FAKE_EXPORT int32_t CT_Corrupted(void) {
    return 0;
}
FAKE_EXPORT int32_t CT_LoadGame(const char*) {
    return 0;
}
