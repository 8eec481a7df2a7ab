// Fixed move geometry of the 0x88 board: the direction list, the direction
// range and sliding flag of each piece type, and the attack table that tells,
// from the difference of two squares alone, which kinds can reach one from
// the other and along which step.
#pragma once

#include "chess/Pieces.h"

#include <array>
#include <cstdint>

namespace vqchess {

// Index 1..16; pawns use 1..2 (negated for Black).
inline constexpr int Directions[17] = {0,   17, 15,  -17, -15, 16, -16, 1, -1,
                                       -14, 14, -18, 18,  -31, 31, -33, 33};

struct TDirectionRange {
    int First;
    int Last;
};

// Indexed by piece type 0..7 (7 = rook).
inline constexpr TDirectionRange DirectionRange[8] = {{1, 0}, {1, 2}, {9, 16}, {1, 4},
                                                      {5, 8}, {1, 8}, {1, 8},  {5, 8}};
inline constexpr bool IsSliding[8] = {false, false, false, true, true, true, false, true};

struct TAttackEntry {
    std::uint32_t Kinds;  // bit k: a piece of kind k can reach the target
    std::int8_t Step;     // step from origin toward target
};

using TAttackTable = std::array<TAttackEntry, 256>;

constexpr std::uint32_t KindBits(int type) {
    return (1u << type) | (1u << (type + BlackBit));
}

// Indexed by (target - origin) & 255.
constexpr TAttackTable BuildAttackTable() {
    TAttackTable t{};
    for (int type : {ptBishop, ptRook, ptQueen}) {
        for (int i = DirectionRange[type].First; i <= DirectionRange[type].Last; ++i) {
            const int d = Directions[i];
            for (int n = 1; n <= 7; ++n) {
                TAttackEntry& e = t[(d * n) & 255];
                e.Kinds |= KindBits(type);
                e.Step = static_cast<std::int8_t>(d);
            }
        }
    }
    for (int i = DirectionRange[ptKnight].First; i <= DirectionRange[ptKnight].Last; ++i) {
        TAttackEntry& e = t[Directions[i] & 255];
        e.Kinds |= KindBits(ptKnight);
        e.Step = static_cast<std::int8_t>(Directions[i]);
    }
    for (int i = DirectionRange[ptKing].First; i <= DirectionRange[ptKing].Last; ++i)
        t[Directions[i] & 255].Kinds |= KindBits(ptKing);
    t[15].Kinds |= 1u << ptPawn;
    t[17].Kinds |= 1u << ptPawn;
    t[-15 & 255].Kinds |= 1u << (ptPawn + BlackBit);
    t[-17 & 255].Kinds |= 1u << (ptPawn + BlackBit);
    return t;
}

inline constexpr TAttackTable AttackTable = BuildAttackTable();

constexpr const TAttackEntry& AttackEntry(int origin, int target) {
    return AttackTable[(target - origin) & 255];
}

}  // namespace vqchess
