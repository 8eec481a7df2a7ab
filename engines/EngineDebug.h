// Diagnostics of the engines: debug lines go to a replaceable sink (nothing
// is written while none is set), and ShowLastError hands the system's text
// of the last error to a replaceable hook (the program's message box).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vqengines {

using TDebugSink = std::function<void(std::string_view line)>;
using TShowErrorHook = std::function<void(std::string_view caption, std::string_view text)>;

// The sink is called from any thread, one line at a time, and never after
// the setter that replaced it returned. An empty function removes the sink
// or the hook.
void SetDebugSink(TDebugSink sink);
bool DebugEnabled();
void DebugLine(std::string_view line);

void SetShowErrorHook(TShowErrorHook hook);
// The text of errno under the caption "GetLastError"; without a hook it
// becomes a debug line.
void ShowLastError();

}  // namespace vqengines
