// The error hook.
#include "engines/EngineDebug.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vqengines {

namespace {

// Passes error texts and engine messages to a replaceable hook, or to a debug line when none is
// set. One mutex guards the hook. Callers copy it under the lock and call the copy after releasing
// it, so a hook may report again or replace itself without deadlock.
std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}
TShowErrorHook& Hook() {
    static TShowErrorHook hook;
    return hook;
}

}  // namespace

void SetShowErrorHook(TShowErrorHook hook) {
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

void ShowLastError() {
    // Uses errno as it stands now, so a library call made after the failure may already have
    // changed it.
    ShowLastError(std::strerror(errno));
}

void ShowLastError(std::string_view text) {
    TShowErrorHook hook;
    {
        std::lock_guard lock(HookMutex());
        hook = Hook();
    }
    if (hook) {
        hook("GetLastError", text);
    } else {
        DebugLine("GetLastError: " + std::string(text));
    }
}

void ShowEngineMessage(std::string_view text) {
    TShowErrorHook hook;
    {
        std::lock_guard lock(HookMutex());
        hook = Hook();
    }
    if (hook) {
        hook("", text);
    } else {
        DebugLine(std::string(text));
    }
}

}  // namespace vqengines
