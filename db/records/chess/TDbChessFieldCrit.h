// Criterion type 0x10004, the search criterion on the chess game field: a
// position given as allowed contents per square, material in up to four
// zones, a material difference, an event list, mirrored variants, and
// game-level conditions (length ranges, variations, annotations, a set-up
// start). Filled through the exports, stored in a packed form, prepared
// (derived tables) after changes, then matched by TPosMatch while games are
// replayed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/chess/SquareCodes.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TPairList.h"

namespace vqdb {

class TEventTracker;
class TMatDiff;
class TCritMirrors;

class TDbChessFieldCrit : public TDbFieldCrit {
public:
    // Everything off, the target signature that of the initial position.
    explicit TDbChessFieldCrit(const TFieldDesc& desc);
    ~TDbChessFieldCrit() override;

    // Copies every setting with own copies of the range list, the event
    // list and the material difference; Error 803 for another type. The
    // derived members follow at the next Prepare.
    TDbField& Assign(const TDbField& other) override;
    TDbField& SetEmpty() override { return *this; }
    // The packed form for base type 0; Error 805 and an empty buffer for
    // another type, 901 beyond the types.
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    // Base type 0: the packed form checked whole (Error 12 and the criterion
    // unchanged when a count or length does not fit the bytes), then Prepare.
    // Other base types change nothing.
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    void UnpackAndTest(TBaseType, const std::uint8_t*, std::int32_t, const TString&) override {}

    // Derives the start values, the extra-conditions flag, the tracker and
    // the mirrored variants from the settings.
    void Prepare();

    std::int32_t* NormalPos() {
        Touch();
        return masks_.data();
    }
    std::uint32_t* AdvancedPos() {
        Touch();
        return zoneBits_.data();
    }
    // Error 12 outside zones 0-3.
    TMaterialRange* Material(std::int32_t zone);
    void SetRestInfo(std::int32_t normal, std::int32_t advancedA, std::int32_t alternative,
                     std::int32_t advancedB, std::int32_t sides, std::int32_t variations);
    void GetRestInfo(std::int32_t& normal, std::int32_t& advanced, std::int32_t& alternative,
                     std::int32_t& sides, std::int32_t& variations) const;
    TPairList& Lengths() { return lengths_; }
    const TPairList& Lengths() const { return lengths_; }
    std::int32_t NVariations() const { return nVariations_; }
    void SetNVariations(std::int32_t n) { nVariations_ = n; }
    bool StartPos() const { return startPos_ != 0; }
    void SetStartPos(bool on) { startPos_ = on; }
    bool AnyCom() const { return anyCom_ != 0; }
    void SetAnyCom(bool on) { anyCom_ = on; }
    bool Comments() const { return comments_ != 0; }
    void SetComments(bool on) { comments_ = on; }
    bool SearchInVariations() const { return searchInVariations_ != 0; }
    // Also in the mirrored variants.
    void SetSearchInVariations(bool on);
    std::uint32_t SideMask() const { return sideMask_; }

    // A copy of the block (its first word is its length in bytes); Error 12
    // and nothing changed when the block does not hold together.
    void SetEventList(const std::uint8_t* block, bool dependsOnPosition);
    void ClearEventList();
    // The stored block, null when the event list is off.
    const std::uint8_t* EventList() const { return eventListOn_ ? eventList_.data() : nullptr; }
    bool EventsDependOnPosition() const { return eventsDepend_ != 0; }
    // Minimum and maximum arrays of five int32 (pawn, knight, bishop, rook,
    // queen).
    void SetMatDiff(const std::int32_t* minimum, const std::int32_t* maximum);
    void ClearMatDiff();
    // 0 clears the mirrors; bit 0 flanks, bit 1 ranks and colours.
    void SetMirrorMode(std::uint32_t mode);
    std::uint32_t MirrorMode() const { return mirrorMode_; }

    bool NormalOn() const { return normalOn_ != 0; }
    bool AdvancedOn() const { return advancedOn_ != 0; }
    bool EventListOn() const { return eventListOn_ != 0; }
    bool MatDiffOn() const { return matDiffOn_ != 0; }
    bool MirrorsOn() const { return mirrorsOn_ != 0; }
    bool ExtraGameConditions() const { return extraGameConditions_ != 0; }
    // Anything beyond the game-level conditions.
    bool HasPositionPart() const { return NormalOn() || AdvancedOn() || EventListOn() || MatDiffOn(); }
    TEventTracker* Tracker() const { return tracker_.get(); }
    TMatDiff* MatDiff() const { return matDiff_.get(); }
    TCritMirrors* Mirrors() const { return mirrors_.get(); }

    // Error 12 unless the bytes are an event list block that holds together
    // (length word 8 or more and within `available`, step counts of at
    // least 1, steps, terms and their event numbers inside, step squares on
    // the board).
    static void CheckEventList(const std::uint8_t* block, std::size_t available);

    // A number taken anew at every change through this interface and at
    // Prepare: what was learnt about games under one number holds while it
    // stays.
    std::uint64_t Stamp() const { return stamp_; }

private:
    friend class TPosMatch;
    friend class TCritMirrors;
    friend void FlipFiles(TDbChessFieldCrit& c);
    friend void FlipRanks(TDbChessFieldCrit& c);
    friend void SwapZoneColours(TDbChessFieldCrit& c);

    // startUnreachable_ from target_.
    void NoteStartReach();

    // Everything but the owned objects and the derived members.
    void CopySettings(const TDbChessFieldCrit& other);
    void Touch();

    std::uint64_t stamp_ = 0;
    std::uint32_t sideMask_ = 0;
    std::uint32_t searchInVariations_ = 0;
    std::uint32_t normalOn_ = 0;
    std::array<std::int32_t, 128> masks_{};
    std::uint32_t advancedOn_ = 0;
    std::uint32_t alternativeZone_ = 0;
    std::array<std::uint32_t, 128> zoneBits_{};
    std::array<TZoneRanges, kZones> ranges_{};
    std::uint32_t extraGameConditions_ = 0;
    TPairList lengths_;
    std::int32_t nVariations_ = 0;
    std::uint32_t startPos_ = 0;
    std::uint32_t comments_ = 0;
    std::uint32_t anyCom_ = 0;
    // Derived by Prepare.
    std::int32_t startHits_ = 0;
    std::int32_t wantedHits_ = 0;
    PawnConeSignature target_;
    // Whether target_ is out of reach from the initial pawns (set with it).
    std::int32_t startUnreachable_ = 0;
    std::array<std::int32_t, kZones> startZoneSatisfied_{};
    std::array<std::int32_t, kZones> startInRangeCounts_{};
    std::array<TZoneCounts, kZones> startZoneCounts_{};
    std::array<TZoneCounts, kZones> startInRangeFlags_{};
    std::uint8_t eventListOn_ = 0;
    std::uint32_t eventsDepend_ = 0;
    std::vector<std::uint8_t> eventList_;
    std::unique_ptr<TEventTracker> tracker_;
    std::uint8_t matDiffOn_ = 0;
    std::unique_ptr<TMatDiff> matDiff_;
    std::uint8_t mirrorsOn_ = 0;
    std::uint32_t mirrorMode_ = 0;
    std::unique_ptr<TCritMirrors> mirrors_;
};

// Packed sizes of the parts.
inline constexpr std::int32_t kCritHeaderBytes = 52;
inline constexpr std::int32_t kCritMasksBytes = 512;
inline constexpr std::int32_t kCritAdvancedBytes = 512 + 448;
inline constexpr std::int32_t kCritMatDiffBytes = 40;

}  // namespace vqdb
