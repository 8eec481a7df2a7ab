// FEN text and the moves of the position it gives: a refused text changes
// nothing; an accepted one writes a FEN that reads back to the same board,
// and its moves replay and take back cleanly.
#include <cstdint>
#include <string>

#include "chess/TRules.h"
#include "testing/Perft.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vqchess::TRules position;
    position.ResetStart();
    position.RestoreStart();
    const std::string before = position.GetFEN();
    if (!position.SetFEN(text)) {
        if (position.GetFEN() != before) __builtin_trap();
        return 0;
    }
    const std::string written = position.GetFEN();
    vqchess::TRules again;
    if (!again.SetFEN(written) || again.GetFEN() != written) __builtin_trap();
    vqchess::testing::Perft(position, 2);
    if (position.GetFEN() != written) __builtin_trap();
    return 0;
}
