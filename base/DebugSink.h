// The program's debug lines: they go to one replaceable sink (nothing is
// written while none is set). Any module may report to it.
#pragma once

#include <functional>
#include <string_view>

namespace vqbase {

using TDebugSink = std::function<void(std::string_view line)>;

// The sink is called from any thread, one line at a time, and never after
// the setter that replaced it returned. An empty function removes the sink.
void SetDebugSink(TDebugSink sink);
bool DebugEnabled();
void DebugLine(std::string_view line);

}  // namespace vqbase
