// MOVE: one ply of a compiled exercise. As a script block it carries only its
// points; the exercise compiler fills the rest: the move's squares and kind,
// what the runner waits for at this ply, and the variations that branch here,
// each compiled into a list of its own.
#pragma once

#include <array>
#include <cstdint>

#include "chess/CommonX.h"
#include "school/core/TCourseGameComponent.h"

namespace vqschool {

class TCourseGameMove : public TCourseGameComponent {
public:
    // Room for the variations of one ply; further ones are not compiled.
    static constexpr int kMaxVariations = 10;

    TCourseGameMove() : TCourseGameComponent("MOVE") {}

    // The first word of line 1 is Points.
    void Read(const TScriptLines& body) override;
    // {#MOVE points "??" MOVE#}
    void Write(TScriptLines& out) const override;

    vqchess::TPoint From;  // (file, rank), 0..7 each
    vqchess::TPoint To;
    vqchess::TPoint EpVictim;  // the pawn taken en passant
    vqchess::TPoint RookFrom;  // the rook of a castling move
    vqchess::TPoint RookTo;
    std::uint8_t WhiteToMove = 0;
    std::uint8_t AwaitPupil = 0;
    std::uint8_t EqualAlternative = 0;
    std::uint8_t VariationTasks = 0;
    std::uint8_t HasAnimationTime = 1;
    std::uint8_t IsEnPassant = 0;
    std::uint8_t IsCastling = 0;
    std::uint8_t IsNull = 0;
    std::int16_t Promotion = 0;  // piece code of the promoted piece
    std::int16_t Points = 0;
    std::int16_t AnimationTime = 10;
    std::int16_t VariationCount = 0;

    // Per variation, index v - 1 for variation v = 1..VariationCount.
    std::array<std::uint8_t, kMaxVariations> VarHasTasks{};
    std::array<std::uint8_t, kMaxVariations> VarMarkedGood{};
    std::array<std::uint8_t, kMaxVariations> VarUnmarked{};
    std::array<std::uint8_t, kMaxVariations> VarEqualAlternative{};
    std::array<vqchess::TPoint, kMaxVariations> VarFrom{};  // the variation's first move
    std::array<vqchess::TPoint, kMaxVariations> VarTo{};
    std::array<std::int16_t, kMaxVariations> VarPromotion{};
    std::array<TComponentList, kMaxVariations> VarList;  // the variation, compiled
};

}  // namespace vqschool
