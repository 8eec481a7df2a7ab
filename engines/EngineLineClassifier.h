// Reading one line of a WinBoard program's output: what the line is (a
// report with its result code, a move, a hint, a thinking line, or nothing
// known), found by a table of rows tried in order. Pure functions of the
// text; the adapter applies the answer to its state (TWinboardEngine).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqengines {

// A thinking line: depth, score, time (centiseconds), nodes, variation.
struct TThinkingLine {
    std::int32_t Depth = 0;
    std::int32_t Score = 0;
    std::int32_t Time = 0;
    std::int32_t Nodes = 0;
    std::string Pv;

    friend bool operator==(const TThinkingLine&, const TThinkingLine&) = default;
};
// "depth score time nodes pv", words before the depth skipped; a character
// right after the depth ("9." instead of "9") gives the time in seconds.
bool ParseThinkingLine(std::string_view line, TThinkingLine& out);

enum class TEngineLineKind : std::uint8_t {
    Unknown,   // nothing this reader knows
    Report,    // a result or error: Code is reported as it stands
    Move,      // the program's move: MoveText
    Hint,      // a move suggested to the user: MoveText
    Thinking,  // a search line: Thinking
};

struct TEngineLineClass {
    TEngineLineKind Kind = TEngineLineKind::Unknown;
    // The result code (re…) of a report, reMove, reHintMove or reVariant; -1
    // for an unknown line.
    int Code = -1;
    // The program's search is over once the line is read (reports other
    // than a draw offer, and moves).
    bool StopsSearch = false;
    // A move or hint line: the text of the move, blanks trimmed; a view into
    // the line given.
    std::string_view MoveText;
    TThinkingLine Thinking;
};

// One output line, read without its line end (a final CR or LF is ignored).
TEngineLineClass ClassifyEngineLine(std::string_view line);

// A line that carries on the variation of the thinking line before it: at
// least indent characters, the first indent of them blanks.
bool IsThinkingContinuation(std::string_view line, int indent);

}  // namespace vqengines
