// Line building of the game-text writer: text gathers in a pending line that
// moves to the output buffer, with CR LF, once it is long enough; long texts
// are cut near column 80. With wrapping off the pending line is never broken.
#pragma once

#include <string>
#include <string_view>

namespace vqchess {

class TGameTextLines {
public:
    static constexpr std::size_t kInitialCapacity = 64512;
    static constexpr std::size_t kWholeLimit = 128;  // texts up to this length are never cut
    static constexpr std::size_t kCutColumn = 80;

    // Empties the buffer and the pending line.
    void Reset();
    void SetWrapping(bool on) { wrapping_ = on; }
    bool Wrapping() const { return wrapping_; }

    // Moves the pending line to the buffer (trailing blanks removed, CR LF
    // added) when wrapping is on and it is longer than limit characters.
    void FlushLine(std::size_t limit);
    // The same whatever the length and the wrapping.
    void FlushLineAlways();
    // With exact cuts a long text is cut only where reading it gives the
    // same text back: at a single blank or the last blank of a run, the
    // run's other blanks ending the line (not one inside a glyph name such
    // as "'king's side'"), past column 80 when there is none before it, or
    // nowhere. Otherwise it is also cut at a blank of a run, a
    // tab, after a punctuation mark or at column 80 (not inside a UTF-8
    // sequence), where reading it gives a blank more or less.
    void SetExactCuts(bool on) { exactCuts_ = on; }
    // Appends to the pending line, cutting texts longer than 128 characters.
    void AppendWrapped(std::string_view text);
    void Append(std::string_view text) { pending_ += text; }
    // Ends the text: the pending line goes to the buffer without trailing
    // blanks and without a line break.
    void Finish();

    const std::string& Buffer() const { return buffer_; }
    std::string& Buffer() { return buffer_; }
    const std::string& Pending() const { return pending_; }

private:
    // keepBlanks: the pending line's trailing blanks stay.
    void MovePending(bool lineBreak, bool keepBlanks = false);
    static std::size_t ExactCut(std::string_view text);

    std::string buffer_;
    std::string pending_;
    bool wrapping_ = true;
    bool exactCuts_ = false;
};

}  // namespace vqchess
