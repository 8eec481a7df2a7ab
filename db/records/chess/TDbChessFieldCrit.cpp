// The chess criterion: settings, Prepare, the packed form.
//
// Packed form (little-endian; the parts after the header only when their
// flag is set):
//   0  side mask          24  number of variations   48  mirrors on
//   4  search in var.     28  start position         52  512 masks (normal)
//   8  normal position    32  comments               then 512 zone bits + 448 ranges (advanced)
//  12  advanced position  36  any comment            then n, n × {lo, hi} (extra game conditions)
//  16  alternative zone   40  event list on          then depends, block of L bytes (event list)
//  20  extra conditions   44  difference on          then 5 minimum + 5 maximum (difference)
//                                                    then mirror mode (mirrors)
#include "db/records/chess/TDbChessFieldCrit.h"

#include <atomic>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TEventTracker.h"
#include "db/records/chess/TMatDiff.h"

namespace vqdb {
namespace {

[[noreturn]] void Bounds() {
    FatalError(Err::RamArrayBoundsViolation);
}

// Reads the packed form in order; Error 12 when a part runs past the end.
class TReader {
public:
    TReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}
    std::uint32_t U32() {
        const std::uint8_t* p = Take(4);
        return vqbytes::LoadLE32(p);
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    const std::uint8_t* Take(std::size_t n) {
        // Compares with what is left rather than adding n to the position, where a large n could
        // wrap round. The subtraction cannot go below zero, because the position moves only after
        // this check.
        if (n > length_ - position_) Bounds();
        const std::uint8_t* p = bytes_ + position_;
        position_ += n;
        return p;
    }
    std::size_t Left() const { return length_ - position_; }

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t position_ = 0;
};

}  // namespace

// The target is the start position's own pawn signature until Prepare derives one from the masks.
TDbChessFieldCrit::TDbChessFieldCrit(const TFieldDesc& desc) : TDbFieldCrit(desc) {
    PawnSigSetStart(target_);
    NoteStartReach();
}

// Caches whether the target pawn structure is out of reach from the start position. It has to be
// called again whenever target_ changes, as the constructor and Prepare do.
void TDbChessFieldCrit::NoteStartReach() {
    PawnConeSignature start;
    PawnSigSetStart(start);
    startUnreachable_ = PawnSigUnreachable(start, target_) != 0;
}

TDbChessFieldCrit::~TDbChessFieldCrit() = default;

// One atomic counter serves all criteria, so every call gives a fresh stamp, even across threads.
// State kept under an older stamp can thus be told from the criterion's present settings; any
// method that changes a setting has to call this.
void TDbChessFieldCrit::Touch() {
    static std::atomic<std::uint64_t> stamps{0};
    stamp_ = ++stamps;
}

// The caller gets a writable pointer, so the stamp is renewed at the call and not at the later
// writes. Prepare must run after those writes, since the start-position flags are computed from
// these ranges.
TMaterialRange* TDbChessFieldCrit::Material(std::int32_t zone) {
    if (zone < 0 || zone >= kZones) Bounds();
    Touch();
    return ranges_[static_cast<std::size_t>(zone)].data();
}

void TDbChessFieldCrit::SetRestInfo(std::int32_t normal, std::int32_t advancedA, std::int32_t alternative,
                                    std::int32_t advancedB, std::int32_t sides, std::int32_t variations) {
    normalOn_ = normal != 0;
    // The two advanced arguments are merged into one switch, so GetRestInfo gives back 1 if either
    // was set and cannot tell which.
    advancedOn_ = advancedA != 0 || advancedB != 0;
    alternativeZone_ = static_cast<std::uint32_t>(alternative);
    sideMask_ = static_cast<std::uint32_t>(sides);
    searchInVariations_ = static_cast<std::uint32_t>(variations);
    Prepare();
}

void TDbChessFieldCrit::SetSearchInVariations(bool on) {
    Touch();
    searchInVariations_ = on;
    // The variants are copies with their own switch, so the change is passed on to them instead of
    // rebuilding everything through Prepare. They are built with mirrors off, which ends the
    // recursion after one level.
    if (mirrors_)
        for (int i = 0; i < mirrors_->Count(); ++i) mirrors_->Variant(i).SetSearchInVariations(on);
}

void TDbChessFieldCrit::GetRestInfo(std::int32_t& normal, std::int32_t& advanced, std::int32_t& alternative,
                                    std::int32_t& sides, std::int32_t& variations) const {
    normal = static_cast<std::int32_t>(normalOn_);
    advanced = static_cast<std::int32_t>(advancedOn_);
    alternative = static_cast<std::int32_t>(alternativeZone_);
    sides = static_cast<std::int32_t>(sideMask_);
    variations = static_cast<std::int32_t>(searchInVariations_);
}

// Walks the whole block and refuses it if a count or index would lead outside, so that later users
// can follow them. available is the number of readable bytes; the length stated in the first word
// may be smaller but not larger, and at least 8 so that the event count can be read.
void TDbChessFieldCrit::CheckEventList(const std::uint8_t* block, std::size_t available) {
    if (!block || available < 8) Bounds();
    const std::uint32_t length = vqbytes::LoadLE32(block);
    // A length that reads as negative is refused before it is used as a size.
    if (length < 8 || length > available || length > static_cast<std::uint32_t>(INT32_MAX)) Bounds();
    // Word i counted from word 1.
    const std::size_t words = length / 4 - 1;
    // Every read past the length word goes through this check. A length of 20 gives 20 / 4 - 1 = 4
    // words, so indexes 0 to 3 are valid.
    auto word = [&](std::size_t i) -> std::uint32_t {
        if (i >= words) Bounds();
        return vqbytes::LoadLE32(block + 4 + 4 * i);
    };
    const std::uint32_t n = word(0);
    if (n > words) Bounds();
    // start is the word after an event's count. With two events of k = 1, the first has its count
    // in word 1 and its entry in word 2, the second its count in word 3 and its entry in word 4,
    // and start ends at 6.
    std::size_t start = 2;
    for (std::uint32_t e = 0; e < n; ++e) {
        const std::uint32_t k = word(start - 1);
        // Bounding k by the number of words also keeps the sum below from overflowing.
        if (k < 1 || k > words) Bounds();
        const std::size_t end = start + 2 * std::size_t{k};
        if (end > words) Bounds();
        for (std::size_t s = start; s < end; s += 2)
            if (word(s) & 0x88000000u) Bounds();
        start = end;
    }
    // Several events are followed by a section that links them: w, which must be below n, and then
    // w pairs whose first word must be an event index below n. In the example above w is word 6,
    // and a single pair takes words 7 and 8.
    if (n > 1) {
        const std::uint32_t w = word(start);
        if (w >= n || w > words) Bounds();
        for (std::size_t t = 0; t < w; ++t) {
            if (word(start + 1 + 2 * t) >= n) Bounds();
            // Read only for its bounds check, so that the pair's second word is known to lie
            // inside the block.
            word(start + 2 + 2 * t);
        }
    }
}

void TDbChessFieldCrit::SetEventList(const std::uint8_t* block, bool dependsOnPosition) {
    if (!block) Bounds();
    const std::uint32_t length = vqbytes::LoadLE32(block);
    // The block's own stated length is passed as the available size, so the caller must really
    // provide that many bytes. The check precedes any change, so a refused block leaves the
    // criterion as it was. The tracker is not made until Prepare.
    CheckEventList(block, length);
    Touch();
    eventList_.assign(block, block + length);
    eventListOn_ = 1;
    eventsDepend_ = dependsOnPosition;
}

void TDbChessFieldCrit::ClearEventList() {
    Touch();
    eventListOn_ = 0;
    eventList_.clear();
    // The tracker was initialised from the list's storage, so it goes together with the list.
    tracker_.reset();
}

void TDbChessFieldCrit::SetMatDiff(const std::int32_t* minimum, const std::int32_t* maximum) {
    Touch();
    matDiffOn_ = 1;
    if (!matDiff_) matDiff_ = std::make_unique<TMatDiff>();
    matDiff_->SetRanges(minimum, maximum);
}

void TDbChessFieldCrit::ClearMatDiff() {
    Touch();
    matDiffOn_ = 0;
    matDiff_.reset();
}

// A nonzero mode only records the wish; Prepare builds the variants. Zero drops existing ones at
// once, and TCritMirrors relies on it to stop a variant from making its own.
void TDbChessFieldCrit::SetMirrorMode(std::uint32_t mode) {
    Touch();
    mirrorsOn_ = mode != 0;
    mirrorMode_ = mode;
    if (!mode) mirrors_.reset();
}

// Copies the plain settings only. The event list, its dependence flag and the material difference
// are left to the callers, Assign and UnpackFromBase. Derived values such as the pawn target and
// start counts are not copied either, so Prepare must run before the copy is used for matching.
void TDbChessFieldCrit::CopySettings(const TDbChessFieldCrit& o) {
    sideMask_ = o.sideMask_;
    searchInVariations_ = o.searchInVariations_;
    normalOn_ = o.normalOn_;
    masks_ = o.masks_;
    advancedOn_ = o.advancedOn_;
    alternativeZone_ = o.alternativeZone_;
    zoneBits_ = o.zoneBits_;
    ranges_ = o.ranges_;
    lengths_.SetLength(o.lengths_.GetLength());
    lengths_.Pairs() = o.lengths_.Pairs();
    nVariations_ = o.nVariations_;
    startPos_ = o.startPos_;
    comments_ = o.comments_;
    anyCom_ = o.anyCom_;
    mirrorsOn_ = o.mirrorsOn_;
    mirrorMode_ = o.mirrorMode_;
}

TDbField& TDbChessFieldCrit::Assign(const TDbField& other) {
    CheckSameType(other);
    const auto* o = dynamic_cast<const TDbChessFieldCrit*>(&other);
    if (!o) FatalError(Err::RecordCannotConvertFieldToType);
    if (o == this) return *this;
    Touch();
    CopySettings(*o);
    if (o->eventListOn_) {
        eventList_ = o->eventList_;
        eventListOn_ = 1;
        eventsDepend_ = o->eventsDepend_;
    } else {
        ClearEventList();
        // ClearEventList leaves the dependence flag alone, so it is copied in this branch too.
        eventsDepend_ = o->eventsDepend_;
    }
    if (o->matDiffOn_ && o->matDiff_) {
        if (!matDiff_) matDiff_ = std::make_unique<TMatDiff>();
        // Copies into this criterion's own object, so later changes to either difference do not
        // reach the other.
        matDiff_->CopyFrom(*o->matDiff_);
        matDiffOn_ = 1;
    } else {
        ClearMatDiff();
    }
    if (!mirrorsOn_) mirrors_.reset();
    return *this;
}

// Rebuilds everything derived from the settings, and has to run after they change and before
// matching. The order matters: the pawn target comes before its reach test, the extra-conditions
// flag before the tracker that receives it, and the mirrors last, since they copy the finished
// settings.
void TDbChessFieldCrit::Prepare() {
    Touch();
    const std::array<std::int32_t, 128>& initial = InitialPositionCodes();
    startHits_ = 0;
    if (normalOn_) {
        for (int square = 0; square < 128; ++square) {
            auto& mask = masks_[static_cast<std::size_t>(square)];
            // The 128 entries include 64 that are off the board, such as index 8. Clearing their
            // masks keeps them out of the hit count, which can then be at most 64.
            if (!OnBoard(square)) mask = 0;
            // Counts the squares whose starting piece code shares a bit with the mask. The start
            // position itself satisfies the masks when this reaches the wanted 64.
            startHits_ += (mask & initial[static_cast<std::size_t>(square)]) != 0;
        }
        wantedHits_ = 64;
        PawnSigFromMasks(target_, masks_.data());
    } else {
        // With no masks both the wanted and the start hits are zero, so the normal position asks
        // for nothing.
        wantedHits_ = 0;
        PawnSigClear(target_);
    }
    NoteStartReach();
    if (advancedOn_) {
        ZoneCounts(initial.data(), startZoneCounts_, zoneBits_.data());
        for (std::size_t z = 0; z < kZones; ++z) {
            std::int32_t count = 0;
            for (std::size_t c = 0; c < kCounters; ++c) {
                const std::int32_t flag = InRange(startZoneCounts_[z][c], ranges_[z][c]);
                // The flags are summed per zone, and a zone is satisfied only when all kCounters
                // counts lie in their ranges; a single one outside leaves it unsatisfied.
                startInRangeFlags_[z][c] = flag;
                count += flag;
            }
            startInRangeCounts_[z] = count;
            startZoneSatisfied_[z] = count >= kCounters;
        }
        // The loop judges all zones alike, so the last one is cleared afterwards when the
        // alternative is off; otherwise wide ranges there could count as a match.
        if (!alternativeZone_) startZoneSatisfied_[3] = 0;
    }
    extraGameConditions_ = lengths_.GetLength() > 0 || nVariations_ > 0 || comments_ || anyCom_;
    if (eventListOn_) {
        if (!tracker_) tracker_ = std::make_unique<TEventTracker>();
        // The tracker is given a pointer into eventList_, so it must be initialised again whenever
        // the list is replaced.
        tracker_->Init(eventList_.data(), extraGameConditions_ != 0);
    } else {
        tracker_.reset();
    }
    if (mirrorsOn_) {
        if (!mirrors_) mirrors_ = std::make_unique<TCritMirrors>();
        // Each variant runs its own Prepare with mirrors off, so this goes one level deep.
        mirrors_->Build(*this);
    } else {
        mirrors_.reset();
    }
}

TByteBuffer TDbChessFieldCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
    // Worked out from the settings again rather than taken from extraGameConditions_, which is
    // current only after Prepare.
    const bool extra = lengths_.GetLength() > 0 || nVariations_ > 0 || comments_ || anyCom_;
    // The size must agree exactly with the writes below, because put does not check the end of the
    // buffer. Two length pairs, for instance, add 4 + 8 * 2 = 20 bytes. The sum is kept in 64 bits
    // so that it cannot wrap before the limit test.
    std::uint64_t size = kCritHeaderBytes;
    if (normalOn_) size += kCritMasksBytes;
    if (advancedOn_) size += kCritAdvancedBytes;
    if (extra) size += 4 + 8 * std::uint64_t(lengths_.GetLength());
    if (eventListOn_) size += 4 + eventList_.size();
    if (matDiffOn_) size += kCritMatDiffBytes;
    if (mirrorsOn_) size += 4;
    // Resize takes a signed 32-bit count, so 0x7FFFFFFF is the largest size that survives the
    // cast.
    if (size >= 0x80000000u) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    TByteBuffer buffer(1);
    buffer.Resize(static_cast<std::int32_t>(size));
    std::uint8_t* out = buffer.Data();
    auto put = [&](std::uint32_t v) {
        WriteInt32(out, static_cast<std::int32_t>(v));
        out += 4;
    };
    // These thirteen words make up the 52-byte header. UnpackFromBase reads them in the same
    // order, so a change here needs the same change there.
    for (std::uint32_t v :
         {sideMask_, searchInVariations_, normalOn_, advancedOn_, alternativeZone_, std::uint32_t{extra},
          static_cast<std::uint32_t>(nVariations_), startPos_, comments_, anyCom_,
          std::uint32_t{eventListOn_}, std::uint32_t{matDiffOn_}, std::uint32_t{mirrorsOn_}})
        put(v);
    if (normalOn_)
        for (std::int32_t m : masks_) put(static_cast<std::uint32_t>(m));
    if (advancedOn_) {
        for (std::uint32_t z : zoneBits_) put(z);
        for (const TZoneRanges& zone : ranges_)
            for (const TMaterialRange& r : zone) {
                // The maximum goes first here, unlike the length pairs and the material
                // difference, which start with the lower bound. The reader follows the same order.
                put(static_cast<std::uint32_t>(r.max));
                put(static_cast<std::uint32_t>(r.min));
            }
    }
    if (extra) {
        // The count is written even when it is 0, as when only a comment condition is set, because
        // the reader expects it whenever the flag is on.
        put(static_cast<std::uint32_t>(lengths_.GetLength()));
        for (const TPairList::TPair& p : lengths_.Pairs()) {
            put(static_cast<std::uint32_t>(p.lower));
            put(static_cast<std::uint32_t>(p.upper));
        }
    }
    if (eventListOn_) {
        put(eventsDepend_);
        // No separate size is written: the list's first word holds its length, and the reader
        // takes it from there.
        std::memcpy(out, eventList_.data(), eventList_.size());
        out += eventList_.size();
    }
    if (matDiffOn_) {
        for (std::int32_t v : matDiff_->Minimum()) put(static_cast<std::uint32_t>(v));
        for (std::int32_t v : matDiff_->Maximum()) put(static_cast<std::uint32_t>(v));
    }
    if (mirrorsOn_) put(mirrorMode_);
    return buffer;
}

void TDbChessFieldCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                       const TString&) {
    CheckBaseType(baseType);
    // Other base types leave the criterion unchanged without an error, whereas PackForBase refuses
    // them.
    if (baseType != kNativeBase) return;
    if (length < 0 || (!bytes && length > 0)) Bounds();
    // Everything is read into a fresh criterion first, so that a failure
    // leaves this one as it was.
    TDbChessFieldCrit c(Desc());
    TReader in(bytes, static_cast<std::size_t>(length));
    c.sideMask_ = in.U32();
    c.searchInVariations_ = in.U32();
    c.normalOn_ = in.U32();
    c.advancedOn_ = in.U32();
    c.alternativeZone_ = in.U32();
    const bool extra = in.U32() != 0;
    c.nVariations_ = in.I32();
    c.startPos_ = in.U32();
    c.comments_ = in.U32();
    c.anyCom_ = in.U32();
    const bool events = in.U32() != 0;
    const bool difference = in.U32() != 0;
    const bool mirrors = in.U32() != 0;
    if (c.normalOn_)
        for (std::int32_t& m : c.masks_) m = in.I32();
    if (c.advancedOn_) {
        for (std::uint32_t& z : c.zoneBits_) z = in.U32();
        for (TZoneRanges& zone : c.ranges_)
            for (TMaterialRange& r : zone) {
                r.max = in.I32();
                r.min = in.I32();
            }
    }
    if (extra) {
        const std::int32_t n = in.I32();
        // Each pair takes 8 bytes, so with 20 bytes left at most 2 pairs are accepted. Dividing
        // avoids an overflowing product, and the test comes before SetLength so that a damaged
        // count cannot ask for a huge list.
        if (n < 0 || std::size_t(n) > in.Left() / 8) Bounds();
        c.lengths_.SetLength(n);
        for (TPairList::TPair& p : c.lengths_.Pairs()) {
            p.lower = in.I32();
            p.upper = in.I32();
        }
    }
    if (events) {
        c.eventsDepend_ = in.U32();
        const std::size_t left = in.Left();
        // Taking 0 bytes gives the current position without moving on. The list is checked against
        // all that is left, and only then is its own length used to copy and skip it.
        const std::uint8_t* block = in.Take(0);
        CheckEventList(block, left);
        const std::uint32_t size = vqbytes::LoadLE32(block);
        c.eventList_.assign(block, block + size);
        c.eventListOn_ = 1;
        in.Take(size);
    }
    // Held in local arrays until the whole input has been read, then handed to SetMatDiff on this
    // criterion.
    std::int32_t minimum[TMatDiff::kKinds], maximum[TMatDiff::kKinds];
    if (difference) {
        for (std::int32_t& v : minimum) v = in.I32();
        for (std::int32_t& v : maximum) v = in.I32();
    }
    if (mirrors) c.mirrorMode_ = in.U32();

    // All reads that can run past the end are done, so this criterion changes only from here on.
    // The mirror switch is set after the copy, because c.mirrorsOn_ was not filled from the input
    // and would overwrite it.
    CopySettings(c);
    mirrorsOn_ = mirrors;
    if (!mirrors) mirrorMode_ = 0;
    if (c.eventListOn_) {
        eventList_ = std::move(c.eventList_);
        eventListOn_ = 1;
    } else {
        ClearEventList();
    }
    // Set after both branches, since ClearEventList does not touch it.
    eventsDepend_ = c.eventsDepend_;
    if (difference)
        SetMatDiff(minimum, maximum);
    else
        ClearMatDiff();
    // Comes last, as the start counts, tracker and mirrored variants are built from the settings
    // just taken over and are not part of the packed form.
    Prepare();
}

}  // namespace vqdb
