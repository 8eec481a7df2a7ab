// What a WinBoard program's output line is read as: every row of the reader's
// table, the order the rows are tried in, look-alike lines that must not be
// taken, blank lines and line ends; and the continuation of thinking lines.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engines/EngineLineClassifier.h"
#include "engines/EngineMessages.h"

using namespace vqengines;

namespace {

// Tables of single lines are run through ClassifyEngineLine and IsThinkingContinuation, and every
// field of the answer is compared with the row. The first table covers reports, moves, hints and
// lines that are none of these; the second covers the numbers read from thinking lines, with their
// limits; the third covers the indent that marks a continuation. Each line is read on its own with
// nothing carried over, so the order of rows within a table does not matter. A failing row prints
// its line and the remaining rows still run.
constexpr TEngineLineKind kUnknown = TEngineLineKind::Unknown;
constexpr TEngineLineKind kReport = TEngineLineKind::Report;
constexpr TEngineLineKind kMove = TEngineLineKind::Move;
constexpr TEngineLineKind kHint = TEngineLineKind::Hint;
constexpr TEngineLineKind kThinking = TEngineLineKind::Thinking;

TEST(EngineLineClassifier, ReadsEachKindOfLine) {
    struct Case {
        const char* line;
        TEngineLineKind kind;
        // Lines of no known kind must give -1, so a row for an unknown line also proves that no
        // code was set by a partial match.
        int code;
        // True for moves and for every report except a draw offer; hints and unknown lines leave
        // the search running.
        bool stops;
        // Filled for moves and hints only, with the blanks around it removed. An illegal-move
        // report leaves it empty although the line names a move, and a bare "move" is still a
        // move, with no text.
        const char* moveText;
    };
    // Many rows differ from a neighbour in one detail. "illegal move" and "HINT:" match in either
    // case, but the reason "Ambiguous move" with a capital falls back to the general error. For
    // 1-0 and 0-1 the score decides and the comment is ignored, while for 1/2-1/2 the comment
    // picks the code. "12..." introduces a move but "1234567..." does not, and "9 -31 1520" is one
    // number short of a thinking line.
    const Case cases[] = {
        // Illegal moves, refined by the reason in parentheses.
        {"Illegal move: e2e5", kReport, reIllMove, true, ""},
        {"Illegal move (in check): Nf3", kReport, reIllMoveInCheck, true, ""},
        {"Illegal move (moving into check): e1e2", kReport, reIllMoveToCheck, true, ""},
        {"illegal move (no such piece): Qh5", kReport, reIllMove, true, ""},
        {"Illegal move: in check", kReport, reIllMoveInCheck, true, ""},  // no parentheses: the whole line
        // Errors, refined by the exact reason.
        {"Error (ambiguous move): Nd2", kReport, reErrAmbig, true, ""},
        {"Error (unknown command): frobnicate", kReport, reErrUnknown, true, ""},
        {"Error (command not legal now): go", kReport, reErrIllNow, true, ""},
        {"Error (too many parameters): level 1 2 3 4", kReport, reErrTooManyParams, true, ""},
        {"Error (no book): book", kReport, reErrGeneral, true, ""},
        {"Error (Ambiguous move): Nd2", kReport, reErrGeneral, true, ""},
        {"Error (ambiguous move, try again): Nd2", kReport, reErrGeneral, true, ""},
        // Results; a draw refined by its comment.
        {"0-1 {White resigns}", kReport, reResBlackMate, true, ""},
        {"1-0 {Black mates}", kReport, reResWhiteMate, true, ""},
        {"1-0 {Black resigns}", kReport, reResWhiteMate, true, ""},
        {"1/2-1/2 {Draw by repetition}", kReport, reResDrawRep, true, ""},
        {"1/2-1/2 {Stalemate}", kReport, reResStalemate, true, ""},
        {"1/2-1/2 {White resigns}", kReport, reResResign, true, ""},
        {"1/2-1/2 {Insufficient material}", kReport, reResDraw, true, ""},
        {"1/2-1/2 {Stalemate by agreement}", kReport, reResDraw, true, ""},
        {"1/2-1/2", kReport, reResDraw, true, ""},
        {"resign", kReport, reResResign, true, ""},
        {"tellics I resign", kReport, reResResign, true, ""},
        // A draw offer leaves the search running.
        {"offer draw", kReport, reResOfferDraw, false, ""},
        // Moves.
        {"move e2e4", kMove, reMove, true, "e2e4"},
        {"move   e7e8q  ", kMove, reMove, true, "e7e8q"},
        {"move", kMove, reMove, true, ""},
        {"1. ... e2e4", kMove, reMove, true, "e2e4"},
        {"12... g1f3", kMove, reMove, true, "g1f3"},
        {"1...", kMove, reMove, true, ""},
        // Hints, the prefix in any case.
        {"Hint: e2e4", kHint, reHintMove, false, "e2e4"},
        {"HINT:Nf3", kHint, reHintMove, false, "Nf3"},
        {"hint:", kHint, reHintMove, false, ""},
        // Earlier rows win: a result that names a resignation, an illegal
        // move whose text resigns, a move line with a hint in it.
        {"Illegal move (in check): resign", kReport, reIllMoveInCheck, true, ""},
        {"0-1 {Black offer draw}", kReport, reResBlackMate, true, ""},
        {"move hint: e2e4", kMove, reMove, true, "hint: e2e4"},
        // Look-alikes that are none of them.
        {"Error: unknown command", kUnknown, -1, false, ""},
        {"Illegal position", kUnknown, -1, false, ""},
        {" 1-0", kUnknown, -1, false, ""},
        {"1-", kUnknown, -1, false, ""},
        {"1/2 {Stalemate}", kUnknown, -1, false, ""},
        {"offer", kUnknown, -1, false, ""},
        {"My move is: e2e4", kUnknown, -1, false, ""},
        {"Hint e2e4", kUnknown, -1, false, ""},
        {"a b... e4", kUnknown, -1, false, ""},
        {"1234567... e4", kUnknown, -1, false, ""},
        {"pong 1", kUnknown, -1, false, ""},
        {"feature done=1", kUnknown, -1, false, ""},
        {"9 -31 1520", kUnknown, -1, false, ""},
        // Blank lines.
        {"", kUnknown, -1, false, ""},
        {"   ", kUnknown, -1, false, ""},
        {"\t", kUnknown, -1, false, ""},
        {"\r", kUnknown, -1, false, ""},
        {"\r\n", kUnknown, -1, false, ""},
        // Line ends read as none.
        {"move e2e4\r", kMove, reMove, true, "e2e4"},
        {"1/2-1/2 {Stalemate}\r\n", kReport, reResStalemate, true, ""},
        {"Error (unknown command): x\r", kReport, reErrUnknown, true, ""},
        {"Hint: e2e4\r", kHint, reHintMove, false, "e2e4"},
        {"offer draw\r", kReport, reResOfferDraw, false, ""},
    };
    for (const Case& c : cases) {
        const TEngineLineClass read = ClassifyEngineLine(c.line);
        EXPECT_EQ(read.Kind, c.kind) << '"' << c.line << '"';
        EXPECT_EQ(read.Code, c.code) << '"' << c.line << '"';
        EXPECT_EQ(read.StopsSearch, c.stops) << '"' << c.line << '"';
        EXPECT_EQ(read.MoveText, c.moveText) << '"' << c.line << '"';
    }
}

TEST(EngineLineClassifier, ReadsThinkingLines) {
    struct Case {
        const char* line;
        // Holds the line's four numbers in their order, then the rest as text. Times are kept in
        // hundredths of a second: the dot in "9. -31 15 123456" marks whole seconds, so 15 becomes
        // 1500, while without the dot 1520 stays as it is.
        TThinkingLine want;
    };
    // Numbers too large for 32 bits are clamped instead of wrapping: 99999999999999 becomes
    // 2147483647. The lower limit is -INT32_MAX and not INT32_MIN, so a clamped value can be
    // negated without overflow. The 20-digit rows are there because such a number does not fit a
    // signed 64-bit integer either.
    const Case cases[] = {
        {"9 -31 1520 123456 e2e4 e7e5", {9, -31, 1520, 123456, "e2e4 e7e5"}},
        {"14 +12 1197 22197398 Nf3 Nf6", {14, 12, 1197, 22197398, "Nf3 Nf6"}},
        {"9. -31 15 123456 e2e4", {9, -31, 1500, 123456, "e2e4"}},  // time in seconds
        {"ply 7 0 3 100 d2d4", {7, 0, 3, 100, "d2d4"}},             // words before the depth
        {"5\t10\t3\t100", {5, 10, 3, 100, ""}},
        {"5 10 3 100 e2e4  \r", {5, 10, 3, 100, "e2e4"}},
        {"5 99999999999999 3 100", {5, INT32_MAX, 3, 100, ""}},
        {"5 -99999999999999 3 100", {5, -INT32_MAX, 3, 100, ""}},
        {"99999999999999999999 5 3 100", {INT32_MAX, 5, 3, 100, ""}},  // 20 digits of depth
        {"5 3 99999999999999999999 100", {5, 3, INT32_MAX, 100, ""}},
    };
    for (const Case& c : cases) {
        const TEngineLineClass read = ClassifyEngineLine(c.line);
        EXPECT_EQ(read.Kind, kThinking) << c.line;
        // All thinking lines share this one code, whatever their numbers, and none of them may end
        // the search.
        EXPECT_EQ(read.Code, reVariant) << c.line;
        EXPECT_FALSE(read.StopsSearch) << c.line;
        // Compares the whole structure at once, so one wrong number or a trailing blank left in
        // the moves fails the row.
        EXPECT_EQ(read.Thinking, c.want) << c.line;
    }
}

// A continuation is known by its leading spaces alone; what follows them is not examined.
TEST(EngineLineClassifier, ThinkingContinuations) {
    struct Case {
        const char* line;
        // The least number of leading spaces required. More are accepted: eight pass for an indent
        // of 4, three do not.
        int indent;
        bool carriesOn;
    };
    // The same text can change its answer with the indent: four spaces before "Nf3 Nc6" are too
    // few for 5. A line of nothing but four spaces carries on at 4, an empty line does not, and a
    // leading tab does not count as spaces even with four spaces after it.
    const Case cases[] = {
        {"    e7e5 g1f3", 4, true},      {"        e7e5", 4, true}, {"    ", 4, true},
        {"   e7e5", 4, false},           {"\t    e7e5", 4, false},  {"", 4, false},
        {"     Nf3 Nc6", 5, true},       {"    Nf3 Nc6", 5, false}, {"    ", 5, false},
        {"9 -31 1520 123456", 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsThinkingContinuation(c.line, c.indent), c.carriesOn)
            << '"' << c.line << "\" " << c.indent;
}

}  // namespace
