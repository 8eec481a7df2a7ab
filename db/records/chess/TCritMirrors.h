// Mirrored variants of a chess criterion: copies mirrored between the flanks
// (files), between the ranks with the colours of the material swapped, or
// both, each prepared, tried when the criterion itself does not match.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/fields/TBaseType.h"

namespace vqdb {

class TDbChessField;
class TDbChessFieldCrit;

class TCritMirrors {
public:
    // Clears, binds the criterion and makes its variants (none when its
    // mirrors are off): flanks, ranks, both, as the mode enables them.
    void Build(const TDbChessFieldCrit& criterion);
    void Clear();
    // Index 0..2 of the enabled combinations in the order flanks, ranks,
    // both.
    void MakeVariant(TDbChessFieldCrit& variant, int index) const;

    int Count() const { return static_cast<int>(variants_.size()); }
    TDbChessFieldCrit& Variant(int i) const { return *variants_[static_cast<std::size_t>(i)]; }

    // 1 at the first variant for which the field's game test finds a match.
    std::int32_t AnyMatches(TDbChessField& field) const;
    // The field's body test with each variant in turn until one matches.
    bool UnpackAndTestAny(TDbChessField& field, TBaseType baseType, const std::uint8_t* body,
                          std::int32_t size) const;

private:
    const TDbChessFieldCrit* criterion_ = nullptr;
    std::vector<std::unique_ptr<TDbChessFieldCrit>> variants_;
    std::uint8_t flipFiles_ = 0;
    std::uint8_t flipRanks_ = 0;
};

// Both on the masks (normal position on) and the zone bits (advanced on).
void FlipFiles(TDbChessFieldCrit& c);
void FlipRanks(TDbChessFieldCrit& c);
// In every zone White's seven ranges and Black's seven change places; the
// material difference changes sign ({min, max} becomes {-max, -min}).
void SwapZoneColours(TDbChessFieldCrit& c);
// Every setting of the source; own copies of its list, event list and
// material difference.
void CopyCriterionShallow(TDbChessFieldCrit& destination, const TDbChessFieldCrit& source);

}  // namespace vqdb
