// A fake Genius library for the adapter's tests: eng_StartThread runs a loop
// that works off queued codes and test requests; eng_ProcessMessage records
// each code with a copy of the block's records at that moment. Fake_ entries
// let the test read the records and fire the report callback with info
// records it gives.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The block as the adapter lays it out on this build.
struct Block {
    std::int32_t StartCode;
    std::int32_t State;
    void (*Debug)();
    void* Reserved;
    std::uint8_t* Info;
    std::uint8_t** Game;  // start kind word, then four addresses
    std::uint8_t* InitData;
    std::uint8_t* TimeControl;
    std::uint8_t* Clock;
    std::uint8_t* LegalMoves;
    void (*Report)(void*);
    std::int32_t HashKilobytes;
    void* Engine;
};
struct GameRecord {
    std::int32_t StartKind;
    std::uint8_t* StartBlock;
    std::uint8_t* CurrentBlock;
    std::uint8_t* PlyOffsets;
    std::uint8_t* Moves;
};

// What a code saw: 0 time control, 1 clock, 2 legal moves with the
// terminator, 3 the first 4 bytes of the initial data, 4 the current
// position block, 5 the moves up to the current block's ply count.
struct Call {
    int Code = 0;
    std::vector<std::uint8_t> Parts[6];
};

std::mutex mutex;
std::condition_variable changed;
std::deque<int> queue;  // codes, and -1 for a report
std::vector<std::vector<std::uint8_t>> reports;
std::vector<Call> calls;
Block* current = nullptr;
bool inLoop = false;
int pending = 0;
std::uint8_t info[128];
int stateOnThink = 1;
bool held = false;  // the loop leaves its queue alone

std::vector<std::uint8_t> Copy(const std::uint8_t* p, std::size_t n) {
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

}  // namespace

FAKE_EXPORT void eng_StartThread(std::int32_t, void* blockAddress) {
    auto* block = static_cast<Block*>(blockAddress);
    {
        std::lock_guard lock(mutex);
        current = block;
        inLoop = true;
        changed.notify_all();
    }
    for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [] { return !queue.empty() && !held; });
        const int code = queue.front();
        queue.pop_front();
        if (code == -1) {
            const std::vector<std::uint8_t> r = reports.front();
            reports.erase(reports.begin());
            std::memcpy(info, r.data(), std::min(r.size(), sizeof info));
            block->Info = info;
            lock.unlock();
            block->Report(block);
            lock.lock();
        } else if (code == 4) {
            inLoop = false;
            current = nullptr;
            --pending;
            changed.notify_all();
            return;
        } else {
            // The engine reads the state word from its own thread.
            std::atomic_ref<std::int32_t> state(block->State);
            state.store(code == 0 || code == 5 ? (code == 0 ? 0 : state.load())
                                               : (code == 2 ? 2 : stateOnThink));
        }
        --pending;
        changed.notify_all();
    }
}

FAKE_EXPORT std::int32_t eng_ProcessMessage(std::int32_t code, void* blockAddress) {
    auto* block = static_cast<Block*>(blockAddress);
    Call call;
    call.Code = code;
    call.Parts[0] = Copy(block->TimeControl, 56);
    call.Parts[1] = Copy(block->Clock, 32);
    if (block->LegalMoves) {
        std::size_t n = 0;
        while (block->LegalMoves[n] != 0 || block->LegalMoves[n + 1] != 0) n += 3;
        call.Parts[2] = Copy(block->LegalMoves, n + 3);
    }
    call.Parts[3] = Copy(block->InitData, 4);
    auto* game = reinterpret_cast<GameRecord*>(block->Game);
    call.Parts[4] = Copy(game->CurrentBlock, 80);
    const int ply = game->CurrentBlock[68] | game->CurrentBlock[69] << 8;
    const int start = game->StartBlock[68] | game->StartBlock[69] << 8;
    call.Parts[5] = Copy(game->Moves, static_cast<std::size_t>(ply - start) * 3);
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    queue.push_back(code);
    ++pending;
    changed.notify_all();
    return 0;
}

FAKE_EXPORT void Fake_Reset() {
    std::lock_guard lock(mutex);
    calls.clear();
    stateOnThink = 1;
    held = false;
}

// The state the loop sets for codes 1 and 3.
FAKE_EXPORT void Fake_SetThinkState(std::int32_t state) {
    std::lock_guard lock(mutex);
    stateOnThink = state;
}

FAKE_EXPORT void Fake_Hold(std::int32_t on) {
    std::lock_guard lock(mutex);
    held = on != 0;
    changed.notify_all();
}

FAKE_EXPORT void Fake_SetState(std::int32_t state) {
    std::lock_guard lock(mutex);
    if (current) std::atomic_ref<std::int32_t>(current->State).store(state);
}

// Runs the report callback on the library's thread with the info record.
FAKE_EXPORT void Fake_Report(const std::uint8_t* record) {
    std::lock_guard lock(mutex);
    reports.emplace_back(record, record + 128);
    queue.push_back(-1);
    ++pending;
    changed.notify_all();
}

// Nonzero once the loop has worked off everything queued.
FAKE_EXPORT std::int32_t Fake_WaitIdle(std::int32_t ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return pending == 0; }) ? 1 : 0;
}

// Nonzero once eng_StartThread runs its loop, within ms.
FAKE_EXPORT std::int32_t Fake_InLoop(std::int32_t ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return inLoop; }) ? 1 : 0;
}

FAKE_EXPORT void* Fake_Block() {
    std::lock_guard lock(mutex);
    return current;
}

FAKE_EXPORT std::int32_t Fake_CallCount() {
    std::lock_guard lock(mutex);
    return static_cast<std::int32_t>(calls.size());
}

FAKE_EXPORT std::int32_t Fake_CallCode(std::int32_t i) {
    std::lock_guard lock(mutex);
    return i >= 0 && i < static_cast<int>(calls.size()) ? calls[static_cast<std::size_t>(i)].Code : -1;
}

// Copies part `part` of call i; its size.
FAKE_EXPORT std::int32_t Fake_CallPart(std::int32_t i, std::int32_t part, std::uint8_t* out,
                                       std::int32_t size) {
    std::lock_guard lock(mutex);
    if (i < 0 || i >= static_cast<int>(calls.size()) || part < 0 || part > 5) return -1;
    const auto& p = calls[static_cast<std::size_t>(i)].Parts[part];
    std::memcpy(out, p.data(), std::min(p.size(), static_cast<std::size_t>(size)));
    return static_cast<std::int32_t>(p.size());
}
