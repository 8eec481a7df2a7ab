// The older build's search trace: the file it goes to and the writes it
// makes besides whole lines (text, decimal numbers, bytes in hexadecimal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/core/TTraceFile.h"

namespace vqdb {

// "trace.out" in the library's private temporary folder; empty when that
// folder cannot be made (the writer then loses the trace).
std::string SearchTraceFile();
void WriteText(TTraceFile& trace, std::string_view text);
void WriteNumber(TTraceFile& trace, std::int64_t n);
// Each byte as two upper-case hexadecimal digits, separated by blanks:
// 3 * count - 1 characters.
void WriteHex(TTraceFile& trace, const std::uint8_t* bytes, std::int32_t count);

}  // namespace vqdb
