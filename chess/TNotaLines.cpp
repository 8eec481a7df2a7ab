// Line building of the game-text writer.
#include "chess/TNotaLines.h"

#include <algorithm>
#include <vector>

#include "chess/TNotaGlyphs.h"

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

void TGameTextLines::MovePending(bool lineBreak, bool keepBlanks) {
    std::size_t end = pending_.size();
    while (!keepBlanks && end > 0 && pending_[end - 1] == ' ') --end;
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

// A cut that reading gives back: at the last blank of a run of blanks that
// follows a character other than a blank or tab, and that no tab follows;
// the line end reads as that one blank, and the run's other blanks end the
// line, since readers drop the blanks and tabs that start one. The last
// such blank at or before the cut column, else the first one after it;
// npos when none. A blank inside a glyph text ("'king's side'") is no cut:
// broken there the text would no longer read as its glyph.
std::size_t TGameTextLines::ExactCut(std::string_view text) {
    std::vector<bool> inGlyph(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = GlyphNameAt(text, i);
        std::fill_n(inGlyph.begin() + static_cast<std::ptrdiff_t>(i), n, true);
        i += n > 0 ? n : 1;
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto fits = [&](std::size_t i) {
        if (text[i] != ' ' || inGlyph[i] || (i + 1 < text.size() && isBlank(text[i + 1]))) return false;
        std::size_t first = i;
        while (first > 0 && text[first - 1] == ' ' && !inGlyph[first - 1]) --first;
        return first > 0 && !isBlank(text[first - 1]);
    };
    for (std::size_t i = std::min(kCutColumn, text.size() - 1); i > 0; --i)
        if (fits(i)) return i;
    for (std::size_t i = kCutColumn + 1; i < text.size(); ++i)
        if (fits(i)) return i;
    return std::string_view::npos;
}

void TGameTextLines::AppendWrapped(std::string_view text) {
    if (!wrapping_) {
        pending_ += text;
        return;
    }
    while (text.size() > kWholeLimit) {
        std::size_t piece = kCutColumn;
        std::size_t skip = 0;
        if (exactCuts_) {
            const std::size_t blank = ExactCut(text);
            if (blank == std::string_view::npos) break;
            FlushLine(10);
            pending_ += text.substr(0, blank);
            MovePending(true, true);
            text.remove_prefix(blank + 1);
            continue;
        }
        FlushLine(10);
        const std::size_t blank = text.find_last_of(" \t", kCutColumn);
        if (blank != std::string_view::npos && blank > 0) {
            piece = blank;
            skip = 1;
        } else {
            bool found = false;
            for (std::size_t i = kCutColumn; i >= kLastCutColumn; --i) {
                if (kCutAfter.find(text[i]) != std::string_view::npos) {
                    piece = i + 1;
                    found = true;
                    break;
                }
            }
            // Not inside a UTF-8 sequence.
            while (!found && piece > kLastCutColumn &&
                   (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80)
                --piece;
        }
        pending_ += text.substr(0, piece);
        FlushLine(0);
        text.remove_prefix(piece + skip);
    }
    pending_ += text;
}

}  // namespace vqchess
