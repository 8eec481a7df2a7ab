// The beep hook.
#include "platform/Beep.h"

#include <QApplication>
#include <utility>

namespace vqplatform {

namespace {

// Keeps one process-wide hook in a local static, built on first use; Beep reads it and SetBeepHook
// swaps it.
TBeepHook& Hook() {
    static TBeepHook hook;
    return hook;
}

}  // namespace

void Beep() {
    if (Hook())
        Hook()();
    else
        QApplication::beep();
}

TBeepHook SetBeepHook(TBeepHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

}  // namespace vqplatform
