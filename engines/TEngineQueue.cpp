// TEngineQueue: posting, taking, counts, the pause gate and the waits.
#include "engines/TEngineQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vqengines {

// Passes messages from any thread to the one that takes them, with one mutex over the list, the
// counts and the state flags. Each change goes through Adjust, so the counts match the list, and
// then through Signal where a waiter may need to wake. Waiters sleep on the condition variable, or
// in poll when an outside descriptor must wake them too. If the event descriptor cannot be made,
// the waits use the condition variable alone.
TEngineQueue::TEngineQueue() : eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TEngineQueue::~TEngineQueue() {
    if (eventFd_ >= 0) ::close(eventFd_);
}

// Commands fill the first kCommandCount slots and replies follow: kFirstCommand + 3 gives 3,
// kFirstReply gives kCommandCount. Other numbers give -1; they are queued but not counted.
int TEngineQueue::Slot(std::uint32_t msg) {
    if (IsCommandMessage(msg)) return static_cast<int>(msg - kFirstCommand);
    if (IsReplyMessage(msg)) return kCommandCount + static_cast<int>(msg - kFirstReply);
    return -1;
}

void TEngineQueue::Adjust(std::uint32_t msg, int delta) {
    const int slot = Slot(msg);
    if (slot >= 0) counts_[static_cast<std::size_t>(slot)] += delta;
    if (IsCommandMessage(msg)) commands_ += delta;
}

// Called with the lock held.
void TEngineQueue::Signal() {
    changed_.notify_all();
    // Written only while a waiter is in poll, since the condition variable cannot wake that one.
    if (fdWaiting_ && eventFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(eventFd_, &one, sizeof one);
    }
}

bool TEngineQueue::Post(TEngineMessage message) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    Adjust(message.Msg, +1);
    messages_.push_back(std::move(message));
    Signal();
    return true;
}

TEngineQueue::TTake TEngineQueue::Take(TEngineMessage& out) {
    std::lock_guard lock(mutex_);
    // The gate comes before the empty check, so a paused queue answers Paused even with nothing in
    // it. Termination overrides the gate, so that the remaining messages can still be taken.
    if (paused_ && !terminating_) return TTake::Paused;
    if (messages_.empty()) return TTake::Empty;
    out = std::move(messages_.front());
    messages_.pop_front();
    Adjust(out.Msg, -1);
    return TTake::Message;
}

int TEngineQueue::RemoveAll(std::uint32_t msg) {
    std::lock_guard lock(mutex_);
    int removed = 0;
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->Msg == msg) {
            Adjust(msg, -1);
            it = messages_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void TEngineQueue::WaitForMessage(std::chrono::milliseconds timeout, int wakeFd) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return !messages_.empty() || paused_ || terminating_ || closed_; };
    if (wakeFd < 0 || eventFd_ < 0) {
        changed_.wait_for(lock, timeout, ready);
        return;
    }
    // The mutex is held from this check until fdWaiting_ is set. A post therefore either shows up
    // in ready() or finds the flag and writes the event descriptor, which makes poll return even
    // if it begins later.
    if (ready()) return;
    fdWaiting_ = true;
    lock.unlock();
    pollfd fds[2] = {{eventFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (::poll(fds, 2, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {}
    lock.lock();
    fdWaiting_ = false;
    std::uint64_t drained = 0;
    // Drained so that an old signal does not end the next wait at once. The descriptor does not
    // block, so the read also returns when poll ended for another reason. wakeFd is left unread
    // for the caller.
    [[maybe_unused]] const ssize_t n = ::read(eventFd_, &drained, sizeof drained);
}

void TEngineQueue::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !paused_ || terminating_; });
}

void TEngineQueue::SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    Signal();
}

bool TEngineQueue::Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void TEngineQueue::Terminate() {
    std::lock_guard lock(mutex_);
    terminating_ = true;
    Signal();
}

bool TEngineQueue::Terminating() const {
    std::lock_guard lock(mutex_);
    return terminating_;
}

std::deque<TEngineMessage> TEngineQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The counts are zeroed with the list, so a cancellation check after the close finds nothing
    // pending.
    counts_ = {};
    commands_ = 0;
    Signal();
    return std::exchange(messages_, {});
}

bool TEngineQueue::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

int TEngineQueue::Count(std::uint32_t msg) const {
    std::lock_guard lock(mutex_);
    const int slot = Slot(msg);
    return slot >= 0 ? counts_[static_cast<std::size_t>(slot)] : 0;
}

int TEngineQueue::CountRange(std::uint32_t first, std::uint32_t last) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // Both ends of the range are included.
    for (std::uint32_t msg = first; msg <= last; ++msg) {
        const int slot = Slot(msg);
        if (slot >= 0) n += counts_[static_cast<std::size_t>(slot)];
    }
    return n;
}

int TEngineQueue::CommandCount() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::size_t TEngineQueue::Size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

}  // namespace vqengines
