// Writes of the search trace.
#include "db/legacy/TraceLines.h"

#include <cstdio>

#include "db/core/FileUtils.h"

namespace vqdb {

// Names the trace file and writes pieces of a trace line, turning numbers and bytes into text
// first. The writers add no line break of their own, so callers begin a line with WriteLine and
// continue it with these.
std::string SearchTraceFile() {
    try {
        return TempDirectory() + "/trace.out";
    } catch (...) {
        return std::string();
    }
}

void WriteText(TTraceFile& trace, std::string_view text) {
    trace.Write(text);
}

void WriteNumber(TTraceFile& trace, std::int64_t n) {
    trace.Write(std::to_string(n));
}

void WriteHex(TTraceFile& trace, const std::uint8_t* bytes, std::int32_t count) {
    std::string text;
    for (std::int32_t i = 0; bytes && i < count; ++i) {
        // A blank, two digits and the closing zero just fill the 4 characters; bytes 1 and 171
        // give "01 AB".
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? " %.2X" : "%.2X", bytes[i]);
        text += pair;
    }
    trace.Write(text);
}

}  // namespace vqdb
