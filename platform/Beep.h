// The system beep, through a hook that tests replace to count the beeps.
#pragma once

#include <functional>

namespace vqplatform {

using TBeepHook = std::function<void()>;

// Sounds the beep: the hook when one is set, else the application's beep.
void Beep();
// Sets the hook (an empty one restores the application's beep) and returns
// the previous one.
TBeepHook SetBeepHook(TBeepHook hook);

}  // namespace vqplatform
