// The settings key tree from outside: a text read into the tree, written out
// again, and the written text read back. A malformed text may be refused
// with an exception of its own; it must never read outside the text.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "client/TRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vqclient::TRegistry tree;
    try {
        tree.LoadFromText(text);
    } catch (const std::exception&) {
        return 0;
    }
    const std::string written = tree.SaveToText();
    vqclient::TRegistry again;
    try {
        again.LoadFromText(written);
        again.SaveToText();
    } catch (const std::exception&) {}
    return 0;
}
