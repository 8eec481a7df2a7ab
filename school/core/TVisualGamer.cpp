// The visual game walker.
#include "school/core/TVisualGamer.h"

#include <cstdint>

#include "chess/TMoveCode.h"

namespace vqschool {

namespace {

constexpr const char* kInitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

}  // namespace

TVisualGamer::TVisualGamer()
    : Line(std::make_unique<vqchess::TLine>()), Game(std::make_unique<vqchess::VVQGamer>()) {
    Line->SetFEN(kInitialFen);
}

void TVisualGamer::StepForward() {
    // The game moves by its own ply count, independent of the line's.
    Game->GoToPly(Game->CurrentPly() + 1, true);
    if (Line->CurrentPly() < Line->FirstPly())
        Line->SelectPly(Line->FirstPly());
    else
        Line->GoToPly(Line->CurrentPly() + 1, true);
}

void TVisualGamer::TransferCurrentMove() {
    const int ply = Line->CurrentPly();
    // Covers a line standing before its first move, where there is nothing to copy.
    if (ply < 1 || ply < Line->FirstPly() || ply > Line->LastPly()) return;
    // The same move has different indexes in line and game, so texts are read at entry and
    // appended at target, which is taken after AddMove.
    const int entry = Line->CurrentIndex();
    Game->AddMove(Line->GetCurrentMove(), true);
    const int target = Game->CurrentIndex();
    std::uint32_t count = 0, kinds = 0;
    Line->GetAnnotationInfo(entry, count, kinds);
    // Annotation records are counted from 1.
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint32_t kind = Line->GetTextKind(entry, i);
        // With the default ScriptKind, kinds 16 and 17 are skipped.
        if (kind == static_cast<std::uint32_t>(ScriptKind) ||
            kind == static_cast<std::uint32_t>(ScriptKind + 1))
            continue;
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        Line->GetTextData(entry, i, length, data);
        Game->AppendTextData(target, static_cast<std::uint8_t>(kind), length, data);
    }
}

void TVisualGamer::EnterVariation(int n) {
    Line->EnterVariation(n);
    // The new variation is an alternative to the move just played, hence one ply back.
    Game->BeginVariationAtPreviousPly();
}

void TVisualGamer::LeaveVariation() {
    Line->StepOutOfVariation();
    Game->LeaveVariation();
}

bool IsFirstMoveFlagged(vqchess::ObjPos& game) {
    // A last index of 2 passes and 3 does not. The early return leaves the game's cursor alone;
    // otherwise it ends on entry 1.
    if (game.LastIndex() > 2) return false;
    game.GoToIndex(1, true);
    return vqchess::MoveIsNull(game.GetCurrentMove());
}

}  // namespace vqschool
