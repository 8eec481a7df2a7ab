// The fast reader of a native base: for a record whose fields are wanted
// again and again, it plans once which storage groups and stored fields the
// record needs, keeps a window over each needed data file (250,000 bytes)
// and address file (8,000 entries), and reads record after record from the
// windows. Every TNativeBase owns one (EnableFastAccess, DisableFastAccess).
//
// Beside it: the in-place rewriter of library references (a record made
// only of library-reference fields of the fixed group; used by library
// compression and merging) and the two-field reader of the base tree
// builder (a game and a one-byte result).
//
// Offsets and lengths found in the address windows and the length headers
// are checked against the file sizes as the plain reader checks them: a
// damaged base reports Error 945 and nothing is read outside a window or a
// file. A body longer than its window is read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"
#include "db/core/TWindowSet.h"
#include "db/records/trees/TTreeBodySource.h"

namespace vqdb {

class TDbField;
class TDbRecord;
class TDbSubset;
class TNativeBase;

class TNativeRecordIO final : public TTreeBodySource {
public:
    static constexpr std::int32_t kDataWindow = 250000;
    static constexpr std::int32_t kAddressWindow = 8000;
    // The data windows of a reader told to copy in small windows: one
    // transfer each.
    static constexpr std::int32_t kSmallDataWindow = TDataWindowSet::kPieceBytes;
    // The windows of a detached reader, which walks short runs of records.
    static constexpr std::int32_t kDetachedDataWindow = 32768;
    static constexpr std::int32_t kDetachedAddressWindow = 2048;
    // The first byte of a game body that starts from a set-up position.
    static constexpr std::uint8_t kSetUpGame = 230;

    TNativeRecordIO() = default;
    ~TNativeRecordIO();
    TNativeRecordIO(const TNativeRecordIO&) = delete;
    TNativeRecordIO& operator=(const TNativeRecordIO&) = delete;

    // Resets, then works out the touched groups and the wanted fields of the
    // record in the base (the mapping of Read). True.
    bool Plan(TNativeBase& base, TDbRecord& record);
    // After Plan, for a reader through which nothing is written: Load places
    // the windows in read-only mappings of the files where it can
    // (TWindowSet::Map) instead of copying them in.
    void MapFiles();
    // After Plan: Load makes data windows of kSmallDataWindow bytes, filled
    // by copying (fewer fresh pages of memory for a pass that copies); with
    // `stored`, for a reader through which nothing is written, copied by
    // reads of the files' mapping handles (TWindowSet::ReadStored: one
    // transfer per piece, not the files' own buffers refilled beside it).
    void SmallWindows(bool stored = false);
    // After Plan, for a reader that another thread walks while nothing
    // writes the base: windows detached from the files (TWindowSet::Detach;
    // Load fails where a file offers no mapping), and the walk takes slots
    // from this copy of the slot map and the record count as it is at the
    // Load. With `mapped` the windows lie in the files' mappings where the
    // files still hold them, else they are small copies. Only WalkRead,
    // WalkBody and EndWalk may follow.
    void Detach(std::unique_ptr<TDbSubset> slots, bool mapped);
    // Opens the windows and takes the wanted fields; false (after a reset)
    // when a stored type differs from its record field's type.
    bool Load(TDbRecord& record);
    // Fills the wanted fields of the record given to Load from record n.
    void FastRead(std::int32_t record);
    // FastRead for records taken in ascending order (a search pass): the
    // slots come from a sequential scan of the slot map. EndWalk closes the
    // scan; a FastRead or a lower record between starts it again.
    void WalkRead(std::int32_t record);
    void EndWalk();
    // Whether the reader reads one field, and that from a variable group
    // (the stored game of a plain position search): WalkBody may then
    // stand in for WalkRead.
    bool BodyWalkable() const;
    // WalkRead without the field: the stored bytes of the one wanted field
    // of record n and their count, with the same checks; null with 0 when
    // the group holds no data at the record's slot. Valid until the next
    // call. The slot map's and the files' counts are taken at the first
    // call after Load or Forget (nothing is written meanwhile).
    const std::uint8_t* WalkBody(std::int32_t record, std::int32_t& length) {
        // In line: a record that is its own slot, its address and its
        // group's one length (of one or two bytes) and bytes inside the
        // windows as they lie; WalkBodyPlain for anything else.
        if (bodyInLine_ && record >= 0 && record < bodySlots_ && record < bodyAddresses_) {
            const std::int64_t offset = addresses_.Entry(bodyAddressWindow_, record);
            std::int64_t available = 0;
            const std::uint8_t* head = offset >= 0 && offset < bodyData_
                                           ? data_.Available(bodyDataWindow_, offset, available)
                                           : nullptr;
            if (head) {
                std::int64_t pos = 0;
                std::uint32_t value = head[0];
                if (value < 0x80) {
                    pos = 1;
                } else if (available > 1 && offset + 1 < bodyData_ && head[1] < 0x80) {
                    value = (value & 0x7F) | std::uint32_t{head[1]} << 7;
                    pos = 2;
                }
                if (pos > 0 && value > 0 && offset + pos + value <= bodyData_ && value <= available - pos) {
                    length = static_cast<std::int32_t>(value);
                    return head + pos;
                }
            }
        }
        return WalkBodyPlain(record, length);
    }
    // WalkBody's plain twin: every record through the windows' calls.
    const std::uint8_t* WalkBodyPlain(std::int32_t record, std::int32_t& length);
    void Off() { on_ = false; }
    // Off, and everything freed (windows, plan, rewriter and tree reader).
    void Reset();
    bool IsOn() const { return on_; }
    // Whether the reader is on for this record object: the same object with
    // the same field objects (a record made anew at the address of a
    // destroyed one is not taken for it).
    bool IsFor(const TDbRecord& record) const;
    // After writes to the base: the windows are filled again on their next
    // use.
    void Forget();

    // Prepares the rewriter with the table (not owned; `count` entries):
    // false unless fast access is on for a record of 3-byte library
    // references, all in one all-fixed group.
    bool BeginLibRefRemap(const std::int32_t* table, std::int32_t count);
    // Rewrites record n's references: a stored number v below 0xFFFFFF
    // becomes table[v] (no reference when v is at or beyond the table's
    // count); 0xFFFFFF stays. Records taken 0, 1, 2 ... walk the slot map.
    void RemapLibRefs(std::int32_t record);
    void EndLibRefRemap();

    // Prepares the tree reader: fast access on for exactly two wanted fields
    // in two groups, one all fixed and one variable; the body length goes to
    // `length`.
    bool BeginTreeRead(std::int32_t* length) override;
    // The wanted variable field's body of record n, valid until the next
    // call, or null: no data in the group, or a game from a set-up position.
    const std::uint8_t* ReadTreeGameBody(std::int32_t record) override;
    // The first byte of the wanted fixed field of record n.
    std::uint8_t ReadTreeFixedByte(std::int32_t record) override;

    // Raw reading of whole stored groups (the stored-byte append path and
    // the in-place rewriter of library references): every group of the base
    // is planned and windowed, no record field is involved. True.
    bool PlanRaw(TNativeBase& base);
    // The stored bytes of planned group g (its index among the groups) at
    // slot s: the slot of an all-fixed group, the length header and bodies
    // of a variable group; null with length 0 when the group holds no data
    // there. Valid until the next call; `shown` names the record in errors.
    const std::uint8_t* RawGroup(std::int32_t g, std::int32_t slot, std::int32_t shown, std::int64_t& length);
    // After RawGroup of group g: the lengths of the group's fields and the
    // length of the header before their bodies (0 for an all-fixed group).
    const std::uint32_t* RawLengths(std::int32_t g) const;
    std::int64_t RawHeader() const { return rawHeader_; }
    // Writes the slot of all-fixed group g back in place, keeping its window
    // in step.
    void WriteRawSlot(std::int32_t g, std::int32_t slot, const std::uint8_t* bytes);

    const TDataWindowSet& DataWindows() const { return data_; }
    const TAddressWindowSet& AddressWindows() const { return addresses_; }
    // The touched groups' numbers, in group order.
    std::vector<std::int32_t> TouchedGroups() const;

private:
    struct TTouched {
        std::int32_t group = 0;
        bool allFixed = false;
        std::int32_t firstField = 0;
        std::int32_t fieldCount = 0;
        // All-fixed groups: the record width and the fields' widths.
        std::int32_t width = 0;
        std::vector<std::uint32_t> widths;
        // Per field: its width when fixed (no length in the header), else -1.
        std::vector<std::int32_t> fixedWidths;
        std::int32_t dataWindow = -1;
        std::int32_t addressWindow = -1;
    };
    struct TWanted {
        TDbField* field = nullptr;
        std::int32_t index = 0;
        TString text;
    };

    // Where a variable group's record of slot s starts, or -1 for no data;
    // a damaged address reports 945 with message 946 for `shown`.
    std::int64_t GroupOffset(const TTouched& t, std::int32_t slot, std::int32_t shown);
    // Decodes the length header at the offset into lengths_ and gives the
    // offset of the first body; checks the bodies against the file.
    std::int64_t Lengths(const TTouched& t, std::int64_t offset, std::int32_t shown);
    [[noreturn]] void BadAddress(std::int32_t shown) const;
    // The fields' lengths from the header bytes (at most `n`) into lengths_,
    // their sum into `total` and the header's length into `pos`; false when
    // the header runs past the bytes.
    bool DecodeLengths(const TTouched& t, const std::uint8_t* bytes, std::int64_t n, std::int64_t& pos,
                       std::int64_t& total);
    void NoteFixedWidths(TTouched& t) const;
    std::int32_t Slot(std::int32_t record);
    TDbSubset& WalkSlots();
    std::int32_t WalkRecords() const;
    // The slot of record n, taken on by the sequential walk of the slots.
    std::int32_t WalkSlot(std::int32_t record);
    // WalkBody's counts.
    void BeginBodyWalk();
    void ReadSlot(std::int32_t record, std::int32_t slot);

    TNativeBase* base_ = nullptr;
    TDbRecord* record_ = nullptr;
    std::int32_t recordFields_ = 0;
    // Per stored field: the index of its record field, -1 for none.
    std::vector<std::int32_t> map_;
    // Per stored field: its place in wanted_, -1 when not wanted.
    std::vector<std::int32_t> wantedOf_;
    std::vector<TTouched> touched_;
    std::vector<TWanted> wanted_;
    std::vector<std::uint32_t> lengths_;
    TDataWindowSet data_;
    TAddressWindowSet addresses_;
    std::int32_t dataWindowSize_ = kDataWindow;
    std::int32_t addressWindowSize_ = kAddressWindow;
    bool on_ = false;
    std::int64_t rawHeader_ = 0;

    // A detached reader's slot map and record count.
    std::unique_ptr<TDbSubset> ownSlots_;
    std::int32_t ownRecords_ = 0;

    // WalkBody's counts, taken when bodyCounts_ is off: the slot map's
    // members (every slot a member: record n is slot n), the address
    // entries and the data bytes of the group, and the wanted field's place
    // in it.
    bool bodyCounts_ = false;
    bool bodySlotsAll_ = false;
    // Records below this many are their own slots when bodySlotsAll_.
    std::int32_t bodySlots_ = 0;
    std::int64_t bodyAddresses_ = 0;
    std::int64_t bodyData_ = 0;
    std::int32_t bodyField_ = 0;
    // The group holds the wanted field alone, and that of variable length.
    bool bodyAlone_ = false;
    // The counts are taken, every slot is a member and the group's field
    // is alone: WalkBody reads in line through these windows.
    bool bodyInLine_ = false;
    std::int32_t bodyAddressWindow_ = -1;
    std::int32_t bodyDataWindow_ = -1;

    bool walking_ = false;
    std::int32_t walkRecord_ = -1;
    std::int32_t walkSlot_ = -1;

    bool remapOn_ = false;
    std::int32_t remapWidth_ = 0;
    std::vector<std::int32_t> remapOffsets_;
    const std::int32_t* remapTable_ = nullptr;
    std::int32_t remapCount_ = 0;
    std::int32_t remapLast_ = -1;
    bool remapWalking_ = false;

    bool treeOn_ = false;
    std::int32_t treeFixed_ = 0;
    std::int32_t treeVariable_ = 0;
    std::int32_t treeOffset_ = 0;
    std::int32_t treeWidth_ = 0;
    std::int32_t treeField_ = 0;
    std::int32_t* treeLength_ = nullptr;
};

}  // namespace vqdb
