// The debug sink and the error hook.
#include "engines/EngineDebug.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vqengines {

namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
TDebugSink& Sink() {
    static TDebugSink sink;
    return sink;
}
TShowErrorHook& Hook() {
    static TShowErrorHook hook;
    return hook;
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

void SetShowErrorHook(TShowErrorHook hook) {
    std::lock_guard lock(SinkMutex());
    Hook() = std::move(hook);
}

void ShowLastError() {
    const std::string text = std::strerror(errno);
    TShowErrorHook hook;
    {
        std::lock_guard lock(SinkMutex());
        hook = Hook();
    }
    if (hook) {
        hook("GetLastError", text);
    } else {
        DebugLine("GetLastError: " + text);
    }
}

}  // namespace vqengines
