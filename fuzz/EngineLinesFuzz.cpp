// Output of a chess program from outside: the input split into lines as the
// adapter splits what it reads from the program (LF, CR LF or CR), each line
// classified as the adapter classifies it, and tested as the continuation of
// a thinking line. Promises: nothing faults (no number of any length
// overflows); a thinking line read gives a depth, time and node count of
// zero or more and a score within the 32-bit range on either side.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "engines/EngineLineClassifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const vqengines::TEngineLineClass read = vqengines::ClassifyEngineLine(line);
        if (read.Kind == vqengines::TEngineLineKind::Thinking) {
            const vqengines::TThinkingLine& t = read.Thinking;
            if (t.Depth < 0 || t.Time < 0 || t.Nodes < 0)
                vqfuzz::Broken("a thinking line read a negative count");
            if (t.Score < -INT32_MAX) vqfuzz::Broken("a score below the range");
        }
        vqengines::IsThinkingContinuation(line, static_cast<int>(size % 8));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return 0;
}
