// The fast reader of a native base, its library-reference rewriter and its
// tree reader.
#include "db/bases/TNativeRecordIO.h"

#include <algorithm>
#include <limits>

#include "db/bases/TNativeBase.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Stands in for a body of length zero: a non-null pointer, so that callers can tell an empty body
// from nullptr, which means that the group holds no data for the slot.
constexpr std::uint8_t kNoBody[1] = {0};
// Three bytes of 0xFF. The low three bytes of -1 are the same, so RemapLibRefs clears a reference
// by writing -1.
constexpr std::uint32_t kNoReference = 0xFFFFFF;

}  // namespace

TNativeRecordIO::~TNativeRecordIO() = default;

// EndWalk and EndLibRefRemap stop their scans through base_ and ownSlots_, so both must run before
// those are dropped; base_ goes last. Window sizes and modes return to their defaults here, which
// is why choices made before Plan are lost.
void TNativeRecordIO::Reset() {
    EndWalk();
    bodyCounts_ = false;
    bodyInLine_ = false;
    EndLibRefRemap();
    treeOn_ = false;
    treeLength_ = nullptr;
    on_ = false;
    data_.Clear();
    addresses_.Clear();
    data_.Map(false);
    addresses_.Map(false);
    data_.ReadStored(false);
    addresses_.ReadStored(false);
    data_.Detach(false);
    addresses_.Detach(false);
    ownSlots_.reset();
    ownRecords_ = 0;
    dataWindowSize_ = kDataWindow;
    addressWindowSize_ = kAddressWindow;
    data_.ResetStats();
    addresses_.ResetStats();
    touched_.clear();
    wanted_.clear();
    map_.clear();
    wantedOf_.clear();
    lengths_.clear();
    record_ = nullptr;
    recordFields_ = 0;
    base_ = nullptr;
}

// Drops cached file contents and the counts taken by BeginBodyWalk but keeps the plan, so reading
// can go on and WalkBodyPlain takes fresh counts. TNativeBase::Write calls this before it commits,
// because the windows do not see its writes.
void TNativeRecordIO::Forget() {
    bodyCounts_ = false;
    bodyInLine_ = false;
    data_.Forget();
    addresses_.Forget();
}

// Notes which groups hold at least one field the record asks for, without opening any window. Load
// does that later with the sizes then in force, so MapFiles, SmallWindows or Detach belong between
// the two calls.
bool TNativeRecordIO::Plan(TNativeBase& base, TDbRecord& record) {
    Reset();
    base_ = &base;
    const TIndexArray map = MapRecordFields(base.BuildPattern(), record);
    map_.assign(map.Data(), map.Data() + map.Count());
    // Indexed by the base's field number: -1 means not wanted, other values are positions in
    // wanted_, filled in by Load.
    wantedOf_.assign(map_.size(), -1);
    for (std::int32_t gi = 0; gi < base.GroupCount(); ++gi) {
        const TNativeGroup& g = base.groups_[static_cast<std::size_t>(gi)];
        bool touched = false;
        for (std::int32_t i = 0; i < g.fieldCount; ++i)
            touched |= map_[static_cast<std::size_t>(g.firstField + i)] >= 0;
        if (!touched) continue;
        TTouched t;
        t.group = gi;
        t.allFixed = g.allFixed;
        t.firstField = g.firstField;
        t.fieldCount = g.fieldCount;
        NoteFixedWidths(t);
        touched_.push_back(std::move(t));
    }
    return true;
}

void TNativeRecordIO::MapFiles() {
    data_.Map(true);
    addresses_.Map(true);
}

// Only the data window shrinks; the address window keeps its size. Load reads the size when it
// adds the windows, so a call after Load does not resize them.
void TNativeRecordIO::SmallWindows(bool stored) {
    data_.Map(false);
    addresses_.Map(false);
    data_.ReadStored(stored);
    addresses_.ReadStored(stored);
    dataWindowSize_ = kSmallDataWindow;
}

// Takes ownership of `slots`. With a subset of its own the reader walks that one and not the
// base's, up to the record count taken at Load; with null the walks stay on the base's slots.
// FastRead goes through the base's SlotOf either way.
void TNativeRecordIO::Detach(std::unique_ptr<TDbSubset> slots, bool mapped) {
    data_.Map(mapped);
    addresses_.Map(mapped);
    // A mapped window costs a check of the file's size at each move, not a
    // copy: it may be as large as the mapped reader's.
    dataWindowSize_ = mapped ? kDataWindow : kDetachedDataWindow;
    addressWindowSize_ = mapped ? kAddressWindow : kDetachedAddressWindow;
    data_.Detach(true);
    addresses_.Detach(true);
    ownSlots_ = std::move(slots);
}

// Opens the windows and ties each wanted base field to its field in the record. A refusal resets
// everything, base_ included, so Plan has to be called again before another Load can succeed. A
// reader that is already on returns true without looking at `record`.
bool TNativeRecordIO::Load(TDbRecord& record) {
    if (on_) return true;
    if (!base_) return false;
    std::int32_t most = 0;
    for (TTouched& t : touched_) {
        TNativeGroup& g = base_->groups_[static_cast<std::size_t>(t.group)];
        t.dataWindow = data_.Add(*g.data, dataWindowSize_);
        if (t.allFixed) {
            t.width = g.width;
            for (std::int32_t i = 0; i < t.fieldCount; ++i)
                t.widths.push_back(static_cast<std::uint32_t>(
                    base_->fields_[static_cast<std::size_t>(t.firstField + i)].width));
        } else {
            t.addressWindow = addresses_.Add(*g.address, addressWindowSize_);
        }
        if (t.dataWindow < 0 || (!t.allFixed && t.addressWindow < 0)) {
            // A detached window over a file without a mapping.
            Reset();
            return false;
        }
        most = std::max(most, t.fieldCount);
        for (std::int32_t i = 0; i < t.fieldCount; ++i) {
            const std::int32_t fi = t.firstField + i;
            const std::int32_t target = map_[static_cast<std::size_t>(fi)];
            if (target < 0) continue;
            const TNativeFieldDesc& stored = base_->fields_[static_cast<std::size_t>(fi)];
            TDbField& field = record.GetField(target);
            // ReadSlot unpacks the stored bytes straight into the record's own field, with no
            // conversion step, so a field of another type cannot be served.
            if (field.Type() != stored.desc.type) {
                Reset();
                return false;
            }
            // The size before the push is the index the new entry will get.
            wantedOf_[static_cast<std::size_t>(fi)] = static_cast<std::int32_t>(wanted_.size());
            wanted_.push_back({&field, target, base_->FieldText(stored)});
        }
    }
    // One buffer serves all groups, sized for the one with the most fields, so DecodeLengths can
    // fill it without a bounds check. Each decoded group overwrites the lengths of the one before.
    lengths_.assign(static_cast<std::size_t>(most), 0);
    record_ = &record;
    recordFields_ = record.Count();
    // Fixed at this moment: a walk over the reader's own slots does not follow records added to
    // the base later.
    ownRecords_ = base_->RecordCount();
    on_ = true;
    return true;
}

// wanted_ holds plain pointers to the record's fields, so the same record object is not enough: a
// field that was replaced, or a changed field count, makes the plan unusable for it.
bool TNativeRecordIO::IsFor(const TDbRecord& record) const {
    if (!on_ || &record != record_ || record.Count() != recordFields_) return false;
    for (const TWanted& w : wanted_)
        if (&record.GetField(w.index) != w.field) return false;
    return true;
}

std::vector<std::int32_t> TNativeRecordIO::TouchedGroups() const {
    std::vector<std::int32_t> groups;
    for (const TTouched& t : touched_) groups.push_back(t.group);
    return groups;
}

// The callers use the value they have just checked right after this call, so they count on it not
// returning.
void TNativeRecordIO::BadAddress(std::int32_t shown) const {
    base_->BadAddress(shown);
}

// Direct lookup of one record, checked against the base's current count; WalkSlot is the
// counterpart for reading in sequence.
std::int32_t TNativeRecordIO::Slot(std::int32_t record) {
    if (record < 0 || record >= base_->RecordCount()) FatalError(Err::BaseInvalidRecordNumber);
    return base_->SlotOf(record);
}

// Turns a slot into the offset of its group data, or -1 for none. An entry of zero or more is the
// offset itself; a negative one, -m, sends the reader to entry m, as CommitPlans writes it when a
// body has to move. If entry 5 holds -12 and entry 12 holds 3400, slot 5 gives 3400. Only one such
// step is allowed: a second negative entry is damage.
std::int64_t TNativeRecordIO::GroupOffset(const TTouched& t, std::int32_t slot, std::int32_t shown) {
    const std::int64_t count = addresses_.FileCount(t.addressWindow);
    // A slot past the end: the address file was cut short.
    if (slot >= count) BadAddress(shown);
    std::int64_t offset = addresses_.Entry(t.addressWindow, slot);
    if (offset < 0) {
        // Tested before the overflow case, since this marker is negative too and would otherwise
        // be taken for an entry number and reported as damage.
        if (offset == kNoGroupData) return -1;
        // An overflow entry past the file names nothing: damage.
        if (-offset >= count) BadAddress(shown);
        offset = addresses_.Entry(t.addressWindow, -offset);
        if (offset < 0) BadAddress(shown);
    }
    // An offset equal to the file's size passes here; Lengths refuses it once a length byte has to
    // be read.
    if (offset > data_.FileCount(t.dataWindow)) BadAddress(shown);
    return offset;
}

// Needs base_ and the group's field range to be set. A width of -1 tells DecodeLengths that the
// field's length stands in the group's header.
void TNativeRecordIO::NoteFixedWidths(TTouched& t) const {
    t.fixedWidths.clear();
    for (std::int32_t i = 0; i < t.fieldCount; ++i) {
        const TNativeFieldDesc& f = base_->fields_[static_cast<std::size_t>(t.firstField + i)];
        t.fixedWidths.push_back(f.kind == kStorageFixed ? f.width : -1);
    }
}

// Fills lengths_ from the header at `bytes`, leaving its size in `pos` and the sum of all body
// lengths in `total`. The bytes 0x85 0x02 give 5 + (2 << 7) = 261. Returns false when the header
// needs more than `n` bytes; the outputs are then only partly filled and the caller must decode
// again from the start.
bool TNativeRecordIO::DecodeLengths(const TTouched& t, const std::uint8_t* bytes, std::int64_t n,
                                    std::int64_t& pos, std::int64_t& total) {
    pos = 0;
    total = 0;
    std::uint32_t* lengths = lengths_.data();
    const std::int32_t* fixed = t.fixedWidths.data();
    for (std::int32_t i = 0; i < t.fieldCount; ++i) {
        std::uint32_t length = 0;
        // Fixed fields take no header byte, but their width still counts toward the total.
        if (fixed[i] >= 0) {
            length = static_cast<std::uint32_t>(fixed[i]);
        } else {
            // Seven bits a byte, low first; the top bit says another follows.
            for (int k = 0; k < kNativeLengthBytes; ++k) {
                if (pos >= n) return false;
                const std::uint8_t b = bytes[pos++];
                length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
                if ((b & 0x80) == 0) break;
            }
        }
        lengths[i] = length;
        total += length;
    }
    return true;
}

// Returns where the first body starts and leaves the field lengths in lengths_ until the next
// decode. With a header of two bytes at offset 100 the result is 102. The header is first read
// from what the window already holds, and fetched as a whole only if that falls short.
std::int64_t TNativeRecordIO::Lengths(const TTouched& t, std::int64_t offset, std::int32_t shown) {
    const std::int64_t size = data_.FileCount(t.dataWindow);
    // The longest the header can be, cut at the end of the file, so that the fetch below does not
    // ask for bytes past it.
    const std::int64_t most =
        std::min<std::int64_t>(std::int64_t{t.fieldCount} * kNativeLengthBytes, size - offset);
    std::int64_t pos = 0, total = 0, available = 0;
    const std::uint8_t* head = data_.Available(t.dataWindow, offset, available);
    if (!head || !DecodeLengths(t, head, std::min(available, most), pos, total)) {
        // The header crosses the window's end (or lies outside it).
        if (most <= 0) BadAddress(shown);
        head = data_.Bytes(t.dataWindow, offset, most);
        if (!DecodeLengths(t, head, most, pos, total)) BadAddress(shown);
    }
    const std::int64_t start = offset + pos;
    // Checked once for the whole group, so callers can step from body to body without testing each
    // against the file's size.
    if (start + total > size) BadAddress(shown);
    return start;
}

// Reads one record in any order. A running walk is ended first, so the next WalkRead positions its
// scan anew.
void TNativeRecordIO::FastRead(std::int32_t record) {
    if (!on_) return;
    EndWalk();
    ReadSlot(record, Slot(record));
}

TDbSubset& TNativeRecordIO::WalkSlots() {
    return ownSlots_ ? *ownSlots_ : *base_->slots_;
}

// Must choose by the same test as WalkSlots, so that the count and the slots belong together.
std::int32_t TNativeRecordIO::WalkRecords() const {
    return ownSlots_ ? ownRecords_ : base_->RecordCount();
}

// Finds the slot by stepping the scan forward when the record lies a little ahead: from 10 to 13
// takes three SeqNext calls. Going back, asking for the same record again or jumping more than
// kLongestStep ahead restarts the scan at the record's slot.
std::int32_t TNativeRecordIO::WalkSlot(std::int32_t record) {
    if (record < 0 || record >= WalkRecords()) FatalError(Err::BaseInvalidRecordNumber);
    // Beyond this many records a jump is cheaper than the scan.
    constexpr std::int32_t kLongestStep = 256;
    TDbSubset& slots = WalkSlots();
    std::int32_t slot = -1;
    if (walking_ && record > walkRecord_ && record - walkRecord_ <= kLongestStep) {
        slot = walkSlot_;
        for (std::int32_t r = walkRecord_; r < record && slot >= 0; ++r) slot = slots.SeqNext(false);
    } else {
        EndWalk();
        slot = slots.SeqInitBase(slots.BaseNum(record));
        walking_ = true;
    }
    // The walk is closed before the error is raised, so that a later call does not continue a scan
    // that has run out.
    if (slot < 0) {
        EndWalk();
        BadAddress(record);
    }
    walkRecord_ = record;
    walkSlot_ = slot;
    return slot;
}

void TNativeRecordIO::WalkRead(std::int32_t record) {
    if (!on_) return;
    ReadSlot(record, WalkSlot(record));
}

// The condition for WalkBodyPlain, which does not test it again: exactly one touched group, with
// stored lengths, and exactly one wanted field.
bool TNativeRecordIO::BodyWalkable() const {
    return on_ && touched_.size() == 1 && !touched_[0].allFixed && wanted_.size() == 1;
}

// Takes the counts once, so that WalkBodyPlain need not ask for them at each record. They hold
// until Forget or Reset clears bodyCounts_.
void TNativeRecordIO::BeginBodyWalk() {
    const TTouched& t = touched_[0];
    TDbSubset& slots = WalkSlots();
    // With all slots taken, record and slot numbers agree: record 7 is in slot 7, and no scan is
    // needed.
    bodySlotsAll_ = slots.CurLength() == slots.MaxLength();
    bodySlots_ = std::min(slots.CurLength(), WalkRecords());
    bodyAddresses_ = addresses_.FileCount(t.addressWindow);
    bodyData_ = data_.FileCount(t.dataWindow);
    // The search has no bound of its own; it ends because BodyWalkable requires a wanted field in
    // this group.
    bodyField_ = 0;
    while (wantedOf_[static_cast<std::size_t>(t.firstField + bodyField_)] < 0) ++bodyField_;
    bodyAlone_ = t.fieldCount == 1 && t.fixedWidths[0] < 0;
    bodyAddressWindow_ = t.addressWindow;
    bodyDataWindow_ = t.dataWindow;
    bodyInLine_ = bodySlotsAll_ && bodyAlone_;
    bodyCounts_ = true;
}

// Returns the body of the one wanted field without unpacking it: nullptr if the slot has no group
// data, kNoBody if the body is empty. It repeats the checks of GroupOffset and Lengths against the
// counts kept by BeginBodyWalk.
const std::uint8_t* TNativeRecordIO::WalkBodyPlain(std::int32_t record, std::int32_t& length) {
    length = 0;
    if (!bodyCounts_) BeginBodyWalk();
    std::int32_t slot = record;
    // A record outside the counted range also goes to WalkSlot, whose range check refuses a bad
    // number.
    if (!bodySlotsAll_ || record < 0 || record >= bodySlots_) slot = WalkSlot(record);
    const TTouched& t = touched_[0];
    // GroupOffset.
    if (slot >= bodyAddresses_) BadAddress(record);
    std::int64_t offset = addresses_.Entry(t.addressWindow, slot);
    if (offset < 0) {
        if (offset == kNoGroupData) return nullptr;
        if (-offset >= bodyAddresses_) BadAddress(record);
        offset = addresses_.Entry(t.addressWindow, -offset);
        if (offset < 0) BadAddress(record);
    }
    if (offset > bodyData_) BadAddress(record);
    // Lengths, for the header inside the window; else through Lengths.
    const std::int64_t most =
        std::min<std::int64_t>(std::int64_t{t.fieldCount} * kNativeLengthBytes, bodyData_ - offset);
    std::int64_t available = 0;
    const std::uint8_t* head = data_.Available(t.dataWindow, offset, available);
    // For header bytes 0x81 0x01 at offset 40 the value is 1 + (1 << 7) = 129 and `pos` ends at 2,
    // so the body is the 129 bytes from 42 on.
    if (bodyAlone_ && head) {
        // The group's one field, of variable length: DecodeLengths of its one
        // length, read in place.
        const std::int64_t n = std::min(available, most);
        std::uint32_t value = 0;
        std::int64_t pos = 0;
        // Ended by a byte without the top bit, or after the most bytes a
        // length takes; not when the header runs past the bytes in hand.
        bool whole = false;
        for (int k = 0; k < kNativeLengthBytes && pos < n; ++k) {
            const std::uint8_t b = head[pos++];
            value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
            whole = (b & 0x80) == 0 || k == kNativeLengthBytes - 1;
            if ((b & 0x80) == 0) break;
        }
        // A length cut off by the window's end falls through to the general path, where Lengths
        // fetches the full header.
        if (whole) {
            const std::int64_t at = offset + pos;
            if (at + value > bodyData_) BadAddress(record);
            length = static_cast<std::int32_t>(value);
            return length == 0 ? kNoBody : data_.Bytes(t.dataWindow, at, length);
        }
    }
    std::int64_t at = 0, total = 0;
    // DecodeLengths counts from the start of the header, so the offset is added here; Lengths in
    // the other branch already returns a position in the file.
    if (head && DecodeLengths(t, head, std::min(available, most), at, total)) {
        at += offset;
        if (at + total > bodyData_) BadAddress(record);
    } else {
        at = Lengths(t, offset, record);
    }
    const std::uint32_t* lengths = lengths_.data();
    for (std::int32_t i = 0; i < bodyField_; ++i) at += lengths[i];
    length = static_cast<std::int32_t>(lengths[bodyField_]);
    return length == 0 ? kNoBody : data_.Bytes(t.dataWindow, at, length);
}

// Can be called with no walk running. The subset is tested because the scan can be stopped only
// while one is at hand.
void TNativeRecordIO::EndWalk() {
    if (walking_ && base_ && (ownSlots_ || base_->slots_)) WalkSlots().SeqStop();
    walking_ = false;
}

// Unpacks the wanted fields of one slot, group by group, into the record that Load was given.
// FastRead and WalkRead differ only in how they find the slot.
void TNativeRecordIO::ReadSlot(std::int32_t record, std::int32_t slot) {
    for (const TTouched& t : touched_) {
        std::int64_t at = 0;
        const std::uint32_t* lengths = nullptr;
        if (t.allFixed) {
            // Fixed groups have no address entries: the place follows from the slot number, so
            // with a width of 12 slot 5 starts at byte 60.
            at = std::int64_t{t.width} * slot;
            if (at + t.width > data_.FileCount(t.dataWindow)) BadAddress(record);
            lengths = t.widths.data();
        } else {
            const std::int64_t offset = GroupOffset(t, slot, record);
            // No data is a valid state, not damage: the wanted fields become empty, so that they
            // do not keep the values of the record read before.
            if (offset < 0) {
                for (std::int32_t i = 0; i < t.fieldCount; ++i) {
                    const std::int32_t w = wantedOf_[static_cast<std::size_t>(t.firstField + i)];
                    if (w < 0) continue;
                    // A tested field judges its empty value.
                    TWanted& wanted = wanted_[static_cast<std::size_t>(w)];
                    if (wanted.field->UnpackOp() == TUnpackOp::AndTest)
                        wanted.field->Unpack(kNativeBase, kNoBody, 0, wanted.text);
                    else
                        wanted.field->SetEmpty();
                }
                continue;
            }
            at = Lengths(t, offset, record);
            lengths = lengths_.data();
        }
        // `at` moves past unwanted bodies as well. With lengths 3, 10 and 4 and only the third
        // wanted, its bytes start 13 after the first body.
        for (std::int32_t i = 0; i < t.fieldCount; ++i) {
            const std::uint32_t length = lengths[i];
            const std::int32_t w = wantedOf_[static_cast<std::size_t>(t.firstField + i)];
            if (w >= 0) {
                TWanted& wanted = wanted_[static_cast<std::size_t>(w)];
                const std::uint8_t* bytes = length == 0 ? kNoBody : data_.Bytes(t.dataWindow, at, length);
                wanted.field->Unpack(kNativeBase, bytes, static_cast<std::int32_t>(length), wanted.text);
            }
            at += length;
        }
    }
}

// Prepares whole groups for RawGroup and WriteRawSlot, with no record involved. Each group is
// entered, in order, so an index into touched_ is also the group number. on_ stays false, so
// FastRead and WalkRead do nothing in this mode.
bool TNativeRecordIO::PlanRaw(TNativeBase& base) {
    Reset();
    base_ = &base;
    for (std::int32_t gi = 0; gi < base.GroupCount(); ++gi) {
        TNativeGroup& g = base.groups_[static_cast<std::size_t>(gi)];
        TTouched t;
        t.group = gi;
        t.allFixed = g.allFixed;
        t.firstField = g.firstField;
        t.fieldCount = g.fieldCount;
        NoteFixedWidths(t);
        t.dataWindow = data_.Add(*g.data, kDataWindow);
        if (t.allFixed) {
            t.width = g.width;
            for (std::int32_t i = 0; i < t.fieldCount; ++i)
                t.widths.push_back(static_cast<std::uint32_t>(
                    base.fields_[static_cast<std::size_t>(t.firstField + i)].width));
        } else {
            t.addressWindow = addresses_.Add(*g.address, kAddressWindow);
        }
        touched_.push_back(std::move(t));
    }
    std::int32_t most = 0;
    for (const TTouched& t : touched_) most = std::max(most, t.fieldCount);
    lengths_.assign(static_cast<std::size_t>(most), 0);
    return true;
}

// Returns the group's stored bytes as one piece, header included, with the header's size left in
// rawHeader_. A header of 2 bytes and bodies of 5 and 7 give a length of 14. Fixed groups have no
// header; nullptr means that the slot has no data.
const std::uint8_t* TNativeRecordIO::RawGroup(std::int32_t g, std::int32_t slot, std::int32_t shown,
                                              std::int64_t& length) {
    length = 0;
    rawHeader_ = 0;
    if (g < 0 || g >= static_cast<std::int32_t>(touched_.size())) FatalError(Err::ArrayBoundsViolation);
    const TTouched& t = touched_[static_cast<std::size_t>(g)];
    if (t.allFixed) {
        const std::int64_t at = std::int64_t{t.width} * slot;
        if (at + t.width > data_.FileCount(t.dataWindow)) BadAddress(shown);
        length = t.width;
        return t.width == 0 ? kNoBody : data_.Bytes(t.dataWindow, at, t.width);
    }
    const std::int64_t offset = GroupOffset(t, slot, shown);
    if (offset < 0) return nullptr;
    const std::int64_t start = Lengths(t, offset, shown);
    rawHeader_ = start - offset;
    std::int64_t total = rawHeader_;
    for (std::int32_t i = 0; i < t.fieldCount; ++i) total += lengths_[static_cast<std::size_t>(i)];
    length = total;
    return total == 0 ? kNoBody : data_.Bytes(t.dataWindow, offset, total);
}

// For a group with stored lengths this shows the last decode, whichever group that was, so it must
// follow the RawGroup call for the same group before another one is made.
const std::uint32_t* TNativeRecordIO::RawLengths(std::int32_t g) const {
    const TTouched& t = touched_[static_cast<std::size_t>(g)];
    return t.allFixed ? t.widths.data() : lengths_.data();
}

// Overwrites a slot in place, which works only for fixed groups, where the size cannot change. The
// slot must already lie within the file; `bytes` must hold the full group width.
void TNativeRecordIO::WriteRawSlot(std::int32_t g, std::int32_t slot, const std::uint8_t* bytes) {
    if (g < 0 || g >= static_cast<std::int32_t>(touched_.size())) FatalError(Err::ArrayBoundsViolation);
    const TTouched& t = touched_[static_cast<std::size_t>(g)];
    if (!t.allFixed) FatalError(Err::BaseUnsupportedStorageType);
    const std::int64_t at = std::int64_t{t.width} * slot;
    if (at + t.width > data_.FileCount(t.dataWindow)) FatalError(Err::ArrayBoundsViolation);
    if (t.width == 0) return;
    TNativeGroup& group = base_->groups_[static_cast<std::size_t>(t.group)];
    group.data->File().WriteAt(static_cast<std::int32_t>(at), bytes, static_cast<std::uint32_t>(t.width));
    // The window may hold the old bytes, so it gets the same change as the file.
    data_.Patch(t.dataWindow, at, bytes, t.width);
}

// Accepts only a plan with one fixed group whose wanted fields are all library references of three
// bytes. The table is not copied and must stay valid until EndLibRefRemap. If a remap is already
// on, the call returns true and keeps the earlier table.
bool TNativeRecordIO::BeginLibRefRemap(const std::int32_t* table, std::int32_t count) {
    if (!on_) return false;
    if (remapOn_) return true;
    if (touched_.size() != 1 || !touched_[0].allFixed) return false;
    const TTouched& t = touched_[0];
    // Collected locally, so that a refusal part of the way leaves the remap state untouched.
    std::vector<std::int32_t> offsets;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < t.fieldCount; ++i) {
        const std::int32_t fi = t.firstField + i;
        const std::int32_t width = static_cast<std::int32_t>(t.widths[static_cast<std::size_t>(i)]);
        if (wantedOf_[static_cast<std::size_t>(fi)] >= 0) {
            // Only library references are renumbered.
            if (width != 3 || base_->fields_[static_cast<std::size_t>(fi)].desc.type != kLibRefField)
                return false;
            offsets.push_back(offset);
        }
        offset += width;
    }
    if (offsets.empty()) return false;
    remapWidth_ = t.width;
    remapOffsets_ = std::move(offsets);
    remapTable_ = table;
    // A null table counts as empty, so RemapLibRefs then clears each reference it meets.
    remapCount_ = table ? std::max(count, 0) : 0;
    remapLast_ = -1;
    remapWalking_ = false;
    remapOn_ = true;
    return true;
}

// Rewrites one record's references directly in the file. Records taken as 0, 1, 2 and so on follow
// a scan of the slots; any other order stops the scan, and lookups are then made one by one until
// record 0 starts a new one.
void TNativeRecordIO::RemapLibRefs(std::int32_t record) {
    if (!remapOn_) return;
    if (record < 0 || record >= base_->RecordCount()) FatalError(Err::BaseInvalidRecordNumber);
    TDbSubset& slots = *base_->slots_;
    std::int32_t slot = -1;
    if (record == 0) {
        if (remapWalking_) slots.SeqStop();
        slot = slots.SeqInitBase(0);
        remapWalking_ = true;
    } else if (remapWalking_ && record == remapLast_ + 1) {
        slot = slots.SeqNext(false);
    } else {
        if (remapWalking_) slots.SeqStop();
        remapWalking_ = false;
        slot = slots.BaseNum(record);
    }
    if (slot < 0) BadAddress(record);
    remapLast_ = record;
    const TTouched& t = touched_[0];
    TNativeGroup& g = base_->groups_[static_cast<std::size_t>(t.group)];
    const std::int64_t size = data_.FileCount(t.dataWindow);
    for (const std::int32_t o : remapOffsets_) {
        const std::int64_t at = std::int64_t{remapWidth_} * slot + o;
        if (at + 3 > size) BadAddress(record);
        const std::uint8_t* bytes = data_.Bytes(t.dataWindow, at, 3);
        const std::uint32_t value = bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16;
        if (value == kNoReference) continue;
        // A number outside the table becomes -1, stored as 0xFFFFFF. If the table maps 5 to 300,
        // the bytes 05 00 00 become 2C 01 00.
        const std::int32_t mapped = value < static_cast<std::uint32_t>(remapCount_) ? remapTable_[value] : -1;
        const std::uint8_t out[3] = {static_cast<std::uint8_t>(mapped),
                                     static_cast<std::uint8_t>(mapped >> 8),
                                     static_cast<std::uint8_t>(mapped >> 16)};
        // An unchanged reference costs no write.
        if (out[0] == bytes[0] && out[1] == bytes[1] && out[2] == bytes[2]) continue;
        g.data->File().WriteAt(static_cast<std::int32_t>(at), out, 3);
        data_.Patch(t.dataWindow, at, out, 3);
    }
}

// Needs base_ to stop a running scan, so Reset calls it before dropping the base. The table itself
// is left to the caller.
void TNativeRecordIO::EndLibRefRemap() {
    if (remapWalking_ && base_ && base_->slots_) base_->slots_->SeqStop();
    remapWalking_ = false;
    remapOffsets_.clear();
    remapTable_ = nullptr;
    remapCount_ = 0;
    remapLast_ = -1;
    remapOn_ = false;
}

// Needs two touched groups, one fixed and one with stored lengths, and two wanted fields, hence
// one in each. `length` may be null; otherwise it is kept and written by each ReadTreeGameBody
// call that gets past the slot lookup, so it must outlive the reading.
bool TNativeRecordIO::BeginTreeRead(std::int32_t* length) {
    if (!on_ || touched_.size() != 2 || wanted_.size() != 2) return false;
    const std::int32_t fixed = touched_[0].allFixed ? 0 : touched_[1].allFixed ? 1 : -1;
    if (fixed < 0) return false;
    const std::int32_t variable = 1 - fixed;
    const TTouched& f = touched_[static_cast<std::size_t>(fixed)];
    const TTouched& v = touched_[static_cast<std::size_t>(variable)];
    if (v.allFixed) return false;
    std::int32_t offset = 0;
    for (std::int32_t i = 0; i < f.fieldCount; ++i) {
        if (wantedOf_[static_cast<std::size_t>(f.firstField + i)] >= 0) break;
        offset += static_cast<std::int32_t>(f.widths[static_cast<std::size_t>(i)]);
    }
    // The sum reaches the full width when no wanted field stopped the loop, or when that field is
    // empty and stands last: there is no byte to read.
    if (offset == f.width) return false;
    std::int32_t field = -1;
    for (std::int32_t i = 0; i < v.fieldCount && field < 0; ++i)
        if (wantedOf_[static_cast<std::size_t>(v.firstField + i)] >= 0) field = i;
    if (field < 0) return false;
    treeFixed_ = fixed;
    treeVariable_ = variable;
    treeOffset_ = offset;
    treeWidth_ = f.width;
    treeField_ = field;
    treeLength_ = length;
    treeOn_ = true;
    return true;
}

// Returns nullptr in two cases that the reported length tells apart: without group data it is 0,
// while for a body that starts with kSetUpGame it is the body's real length. An empty body gives
// kNoBody.
const std::uint8_t* TNativeRecordIO::ReadTreeGameBody(std::int32_t record) {
    if (!treeOn_) return nullptr;
    const std::int32_t slot = Slot(record);
    const TTouched& t = touched_[static_cast<std::size_t>(treeVariable_)];
    if (treeLength_) *treeLength_ = 0;
    // Errors name the record counted from one here, whereas ReadSlot passes its number on
    // unchanged.
    const std::int64_t offset = GroupOffset(t, slot, record + 1);
    if (offset < 0) return nullptr;
    std::int64_t at = Lengths(t, offset, record + 1);
    for (std::int32_t i = 0; i < treeField_; ++i) at += lengths_[static_cast<std::size_t>(i)];
    const std::uint32_t length = lengths_[static_cast<std::size_t>(treeField_)];
    if (treeLength_) *treeLength_ = static_cast<std::int32_t>(length);
    if (length == 0) return kNoBody;
    // One byte to spare after the body, for readers that look one past it.
    const std::uint8_t* body = data_.Bytes(t.dataWindow, at, length, 1);
    if (body[0] == kSetUpGame) return nullptr;
    return body;
}

// Reads the first byte of the wanted fixed field without touching the record. With a group width
// of 8 and a field offset of 3, slot 10 gives byte 83. The 0 returned when tree reading is off
// looks the same as a stored 0.
std::uint8_t TNativeRecordIO::ReadTreeFixedByte(std::int32_t record) {
    if (!treeOn_) return 0;
    const std::int32_t slot = Slot(record);
    const TTouched& t = touched_[static_cast<std::size_t>(treeFixed_)];
    const std::int64_t at = std::int64_t{treeWidth_} * slot + treeOffset_;
    if (at + 1 > data_.FileCount(t.dataWindow)) BadAddress(record + 1);
    return *data_.Bytes(t.dataWindow, at, 1);
}

}  // namespace vqdb
