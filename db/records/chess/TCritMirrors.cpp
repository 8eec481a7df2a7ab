// The mirrored variants.
#include "db/records/chess/TCritMirrors.h"

#include <utility>

#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TMatDiff.h"

namespace vqdb {
namespace {

// -v, INT32_MIN taken as INT32_MAX.
std::int32_t Negated(std::int32_t v) {
    // Signed negation of INT32_MIN would overflow, since +2147483648 does not fit; clamping gives
    // the nearest bound that does.
    return v == INT32_MIN ? INT32_MAX : -v;
}

// Squares are indexed 16 * rank + file, so file f trades places with file 7 - f in the same rank:
// index 3 with 4, index 16 with 23. Only files 0 to 3 are walked; going to 7 would swap each pair
// back again.
template <class T>
void SwapFiles(T& values) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 4; ++f)
            std::swap(values[static_cast<std::size_t>(16 * r + f)],
                      values[static_cast<std::size_t>(16 * r + 7 - f)]);
}

// Rank r trades places with rank 7 - r on the same file, for example index 16 (a2) with 96 (a7).
// Four ranks are enough, as a full walk would undo every swap.
template <class T>
void SwapRanks(T& values) {
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 8; ++f)
            std::swap(values[static_cast<std::size_t>(16 * r + f)],
                      values[static_cast<std::size_t>(16 * (7 - r) + f)]);
}

}  // namespace

void FlipFiles(TDbChessFieldCrit& c) {
    // Masks and zone bits are flipped under their own switches, and nothing derived from them is
    // refreshed here, so Prepare has to follow.
    if (c.NormalOn()) SwapFiles(c.masks_);
    if (c.AdvancedOn()) SwapFiles(c.zoneBits_);
}

void FlipRanks(TDbChessFieldCrit& c) {
    if (c.NormalOn()) SwapRanks(c.masks_);
    if (c.AdvancedOn()) SwapRanks(c.zoneBits_);
}

void SwapZoneColours(TDbChessFieldCrit& c) {
    if (c.AdvancedOn())
        for (TZoneRanges& zone : c.ranges_)
            for (std::size_t k = 0; k < 7; ++k) std::swap(zone[k], zone[k + 7]);
    if (c.MatDiffOn() && c.MatDiff()) {
        // d refers to the criterion's own difference, which SetMatDiff then overwrites. The new
        // bounds are therefore gathered in local arrays first.
        const TMatDiff& d = *c.MatDiff();
        std::int32_t minimum[TMatDiff::kKinds], maximum[TMatDiff::kKinds];
        for (std::size_t k = 0; k < TMatDiff::kKinds; ++k) {
            // kNoCondition in the minimum marks a kind without a condition. It is carried over
            // unchanged, because negating it would turn the marker into an ordinary bound. A real
            // range {1, 3} becomes {-3, -1}.
            const bool none = d.Minimum()[k] == TMatDiff::kNoCondition;
            minimum[k] = none ? TMatDiff::kNoCondition : Negated(d.Maximum()[k]);
            maximum[k] = none ? d.Maximum()[k] : Negated(d.Minimum()[k]);
        }
        c.SetMatDiff(minimum, maximum);
    }
}

void CopyCriterionShallow(TDbChessFieldCrit& destination, const TDbChessFieldCrit& source) {
    destination.Assign(source);
}

void TCritMirrors::Clear() {
    variants_.clear();
    flipFiles_ = flipRanks_ = 0;
    criterion_ = nullptr;
}

void TCritMirrors::Build(const TDbChessFieldCrit& criterion) {
    Clear();
    // Only the address is kept; the variants are separate copies, so a later change to the
    // criterion reaches them only through another Build or a setter that passes it on.
    criterion_ = &criterion;
    if (!criterion.MirrorsOn()) return;
    flipFiles_ = criterion.MirrorMode() & 1;
    flipRanks_ = (criterion.MirrorMode() >> 1) & 1;
    // Both flips give 2 * 2 - 1 = 3 variants, one flip gives 2 * 1 - 1 = 1, and none gives 0; the
    // one taken off is the unmirrored criterion.
    const int count = (flipFiles_ + 1) * (flipRanks_ + 1) - 1;
    for (int i = 0; i < count; ++i) {
        auto v = std::make_unique<TDbChessFieldCrit>(criterion.Desc());
        CopyCriterionShallow(*v, criterion);
        // The copy takes over the source's mirror mode. It must be zero before Prepare, which
        // would otherwise build variants of the variant without end.
        v->SetMirrorMode(0);
        MakeVariant(*v, i);
        // Runs after the flips, because the pawn target and the start counts are derived from the
        // masks, zones and ranges as they now stand.
        v->Prepare();
        variants_.push_back(std::move(v));
    }
}

void TCritMirrors::MakeVariant(TDbChessFieldCrit& variant, int index) const {
    // The enabled combinations in order: flanks (1), ranks (2), both (3).
    int kinds[3], n = 0;
    // The index counts enabled combinations, not kinds: with only the rank flip on, kinds[0] is 2,
    // so index 0 gives the rank mirror. An index outside the list leaves the variant unmirrored.
    if (flipFiles_) kinds[n++] = 1;
    if (flipRanks_) kinds[n++] = 2;
    if (flipFiles_ && flipRanks_) kinds[n++] = 3;
    if (index < 0 || index >= n) return;
    const int kind = kinds[index];
    if (kind & 1) FlipFiles(variant);
    if (kind & 2) {
        FlipRanks(variant);
        SwapZoneColours(variant);
    }
}

std::int32_t TCritMirrors::AnyMatches(TDbChessField& field) const {
    for (const auto& v : variants_)
        if (field.Find(*v)) return 1;
    return 0;
}

bool TCritMirrors::UnpackAndTestAny(TDbChessField& field, TBaseType baseType, const std::uint8_t* body,
                                    std::int32_t size) const {
    for (const auto& v : variants_)
        if (field.TestBody(*v, baseType, body, size)) return true;
    return false;
}

}  // namespace vqdb
