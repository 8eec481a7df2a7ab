// The debug sink: one function behind a mutex, and a flag read without it.
#include "base/DebugSink.h"

#include <atomic>
#include <mutex>

namespace vqbase {

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
TDebugSink& Sink() {
    static TDebugSink sink;
    return sink;
}
std::atomic<bool> gEnabled{false};

}  // namespace

void SetDebugSink(TDebugSink sink) {
    std::lock_guard lock(SinkMutex());
    gEnabled = static_cast<bool>(sink);
    Sink() = std::move(sink);
}

bool DebugEnabled() {
    return gEnabled.load(std::memory_order_relaxed);
}

void DebugLine(std::string_view line) {
    if (!DebugEnabled()) return;
    std::lock_guard lock(SinkMutex());
    if (Sink()) Sink()(line);
}

}  // namespace vqbase
