// Line building of the game-text writer.
#include "chess/TNotaLines.h"

namespace vqchess {

namespace {

constexpr std::string_view kCutAfter = "!&)*,./?\\";
constexpr std::size_t kLastCutColumn = 5;

}  // namespace

void TGameTextLines::Reset() {
    if (buffer_.capacity() < kInitialCapacity) buffer_.reserve(kInitialCapacity);
    buffer_.clear();
    pending_.clear();
}

void TGameTextLines::MovePending(bool lineBreak) {
    std::size_t end = pending_.size();
    while (end > 0 && pending_[end - 1] == ' ') --end;
    buffer_.append(pending_, 0, end);
    if (lineBreak) buffer_ += "\r\n";
    pending_.clear();
}

void TGameTextLines::FlushLine(std::size_t limit) {
    if (!wrapping_ || pending_.size() <= limit) return;
    MovePending(true);
}

void TGameTextLines::FlushLineAlways() {
    MovePending(true);
}

void TGameTextLines::Finish() {
    MovePending(false);
}

void TGameTextLines::AppendWrapped(std::string_view text) {
    if (!wrapping_) {
        pending_ += text;
        return;
    }
    while (text.size() > kWholeLimit) {
        FlushLine(10);
        std::size_t piece = kCutColumn;
        std::size_t skip = 0;
        const std::size_t blank = text.find_last_of(" \t", kCutColumn);
        if (blank != std::string_view::npos && blank > 0) {
            piece = blank;
            skip = 1;
        } else {
            for (std::size_t i = kCutColumn; i >= kLastCutColumn; --i) {
                if (kCutAfter.find(text[i]) != std::string_view::npos) {
                    piece = i + 1;
                    break;
                }
            }
        }
        pending_ += text.substr(0, piece);
        FlushLine(0);
        text.remove_prefix(piece + skip);
    }
    pending_ += text;
}

}  // namespace vqchess
