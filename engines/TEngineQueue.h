// TEngineQueue: the engine thread's message queue. Messages carry their
// payload as owned values, so a message that is dropped, refused or left in
// the queue frees what it carries. The queue keeps a count per message number
// for the cancellation checks, a pause gate checked before every take, and a
// wait that ends on a post, on a pause change, on termination, after a
// timeout, or when an outside descriptor turns readable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "engines/EngineMessages.h"
#include "engines/TESearchInformation.h"
#include "engines/TTimeControler.h"

namespace vqengines {

// Moves of cmIgnoreMoves (no terminating null move).
using TMoveList = std::vector<vqchess::TMoveCode>;

using TPayload =
    std::variant<std::monostate, std::int32_t, std::string, std::unique_ptr<vqchess::TLine>,
                 vqchess::TMoveCode, TMoveList, TTimeControl, TThinkOutput, TMoveInfo, TRootMoveInfo>;

struct TEngineMessage {
    std::uint32_t Msg = 0;
    std::int32_t WParam = 0;
    TPayload Payload;
};

class TEngineQueue {
public:
    enum class TTake { Message, Empty, Paused };

    TEngineQueue();
    ~TEngineQueue();
    TEngineQueue(const TEngineQueue&) = delete;
    TEngineQueue& operator=(const TEngineQueue&) = delete;

    // False when the queue is closed; the message (and its payload) is then
    // freed at once.
    bool Post(TEngineMessage message);
    // Removes the first message unless the gate is shut or the queue empty.
    TTake Take(TEngineMessage& out);
    // Returns when a message may be taken, the pause state or termination
    // asks for attention, the timeout passes, or wakeFd (when not negative)
    // is readable.
    void WaitForMessage(std::chrono::milliseconds timeout, int wakeFd);
    // Returns when the gate opens or on termination.
    void WaitWhilePaused();

    void SetPaused(bool paused);
    bool Paused() const;
    // Ends every wait now and from now on.
    void Terminate();
    bool Terminating() const;
    // Removes every queued message of the number; how many there were.
    int RemoveAll(std::uint32_t msg);
    // Refuses further posts and hands back what was left.
    std::deque<TEngineMessage> Close();
    bool Closed() const;

    // Messages of one number, of a range of numbers, or commands 2024-2056
    // now in the queue.
    int Count(std::uint32_t msg) const;
    int CountRange(std::uint32_t first, std::uint32_t last) const;
    int CommandCount() const;
    std::size_t Size() const;

private:
    static int Slot(std::uint32_t msg);
    void Adjust(std::uint32_t msg, int delta);
    void Signal();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TEngineMessage> messages_;
    std::array<int, kCommandCount + kReplyCount> counts_{};
    int commands_ = 0;
    bool paused_ = false;
    bool closed_ = false;
    bool terminating_ = false;
    bool fdWaiting_ = false;
    int eventFd_ = -1;
};

}  // namespace vqengines
