// The play window's levels, variation text, score text and clock text.
#include "school/core/PlayRules.h"

#include <algorithm>
#include <cstdio>

#include "chess/TNotaEval.h"
#include "school/core/PlayEngine.h"

namespace vqschool {

// Turns the play window's choices and the engine's output into what the other side expects: a
// level index becomes time control records, a principal variation becomes numbered moves, a score
// becomes a sign or a number, and a clock becomes text. The three tables run in parallel over the
// level index, so a level has to be added or moved in all of them, with kPlayLevelCount to match.
// Only PlayServices holds state that outlasts a call.
const std::array<std::string_view, kPlayLevelCount> PlayLevelItems = {
    "Amateur level", "Intermediate level ", "Master's level", "40/3 min",  "60/5 min",  "40/10 min",
    "60/10 min",     "40/25 min",           "60/25 min",      "40/1 hour", "60/1 hour", "40/90 min",
    "60/90 min",     "40/2 hour",           "60/2 hour",      "40/150 min"};

namespace {

// Minutes and moves by index; index 2 borrows entry 6, 0 and 1 are depths.
constexpr std::array<std::int32_t, kPlayLevelCount> kMinutes = {0,  0,  10, 3,  5,  10,  10,  25,
                                                                25, 60, 60, 90, 90, 120, 120, 150};
constexpr std::array<std::int32_t, kPlayLevelCount> kMoves = {0,  0,  60, 40, 60, 40, 60, 40,
                                                              60, 40, 60, 40, 60, 40, 60, 40};

TEngineTimeControl Fixed(std::int32_t value) {
    TEngineTimeControl r;
    r.Mode = 2;
    r.Seconds = value;
    return r;
}

}  // namespace

std::vector<TEngineTimeControl> PlayLevelRecords(int index) {
    if (index < 0 || index >= kPlayLevelCount) return {};
    if (index < 2) return {Fixed(index + 1)};
    TEngineTimeControl timed;
    timed.Mode = 0;
    // Index 3, "40/3 min", gives 3 * 60 = 180 seconds for 40 moves.
    timed.Seconds = kMinutes[static_cast<std::size_t>(index)] * 60;
    timed.Moves = kMoves[static_cast<std::size_t>(index)];
    return {Fixed(100), timed};
}

std::string FormatVariation(std::string_view moves, int moveNumber, bool whiteToMove) {
    std::vector<std::string_view> list;
    for (std::size_t at = 0; at < moves.size();) {
        // find gives npos at the last word, and min turns that into the end of the text. A doubled
        // blank makes end equal to at, so no empty move is stored.
        const std::size_t end = std::min(moves.find(' ', at), moves.size());
        if (end > at) list.push_back(moves.substr(at, end - at));
        at = end + 1;
    }
    std::string out = std::to_string(moveNumber) + ". ";
    std::size_t i = 0;
    if (whiteToMove) {
        if (i < list.size()) out.append(list[i++]).append(" ");
    } else {
        out += "... ";
    }
    if (i < list.size()) out.append(list[i++]).append(" ");
    // "e4 e5 Nf3" from move 1 gives "1. e4 e5  2. Nf3 " with White to move, and "1. ... e4  2. e5
    // Nf3 " with Black to move.
    for (int n = moveNumber + 1; i < list.size(); ++n) {
        out += " " + std::to_string(n) + ". ";
        out.append(list[i++]).append(" ");
        if (i < list.size()) out.append(list[i++]).append(" ");
    }
    return out;
}

std::string PlayScoreText(int score, bool blackToMove, bool signs) {
    if (!signs) return vqchess::FormatCentipawns(std::to_string(score));
    if (blackToMove) score = -score;
    int percent = vqchess::EvaluationToPercent(score);
    if (percent < 0) percent = vqchess::kTopPercent;
    return vqchess::SignClassToText(vqchess::PercentToSignClass(percent));
}

TPlayServices& PlayServices() {
    // Made at the first call and shared by all callers. Both makers start as empty functions, and
    // calling an empty one throws, so test them first.
    static TPlayServices services;
    return services;
}

std::string ClockText(int hours, int minutes, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, seconds);
    return text;
}

}  // namespace vqschool
