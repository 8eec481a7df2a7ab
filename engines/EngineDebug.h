// Diagnostics of the engines: debug lines go to the program's debug sink
// (base/DebugSink.h), and ShowLastError hands the system's text of the last
// error to a replaceable hook (the program's message box).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/DebugSink.h"

namespace vqengines {

using vqbase::DebugEnabled;
using vqbase::DebugLine;
using vqbase::SetDebugSink;
using vqbase::TDebugSink;

using TShowErrorHook = std::function<void(std::string_view caption, std::string_view text)>;

// An empty function removes the hook.
void SetShowErrorHook(TShowErrorHook hook);
// The text of errno under the caption "GetLastError"; without a hook it
// becomes a debug line.
void ShowLastError();
// The same caption with a text of the caller's (where errno tells nothing).
void ShowLastError(std::string_view text);
// A message of an engine's own (an empty caption); without a hook it
// becomes a debug line.
void ShowEngineMessage(std::string_view text);

}  // namespace vqengines
