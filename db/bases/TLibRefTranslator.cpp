// The stored-byte copier and in-place reference rewriter of native bases.
#include "db/bases/TLibRefTranslator.h"

#include <algorithm>
#include <limits>

#include "db/bases/TLibraryGroup.h"
#include "db/bases/TNativeBase.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/core/TArray.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Copies records between two native bases of the same layout as stored bytes, changing just the
// library references inside them. MapLibrary comes first and sets up the source, the destination,
// the subset and the output channels; CheckDuplicates can then take records out of the subset,
// BuildEffectiveSubsets marks the library records in use and maps them, and AppendRecords writes.
// PrepareInPlace and RewriteInPlace are a second way, which changes the references of one base
// where they stand. Both ways share the group buffers, which hold the record being worked on.
constexpr std::int32_t kByteChannelMinimum = 65535;
constexpr std::int32_t kAddressChannel = 16383;
constexpr std::int32_t kEffectiveStep = 10000;
constexpr std::int32_t kAppendStep = 10000;
constexpr std::int32_t kOrderedAppendStep = 300;
// Marks a source record whose key the destination already has; the low bits are the destination
// record, so 0x80000005 means record 5. Record numbers are signed 32-bit values and leave this bit
// free.
constexpr std::uint32_t kExisting = 0x80000000u;
// Padding is written in pieces of this many entries or bytes.
constexpr std::int32_t kPadPiece = 16383;

std::int32_t progressStepOverride = 0;

// The bytes are copied without being decoded, so whatever decides their place and meaning must
// agree: type, flags, names, kind, width, group and slot.
bool SameLayout(const TNativeFieldDesc& a, const TNativeFieldDesc& b) {
    return a.desc.type == b.desc.type && a.desc.flags == b.desc.flags &&
           NameEquals(a.desc.name, b.desc.name) && NameEquals(a.desc.subtype, b.desc.subtype) &&
           a.kind == b.kind && a.width == b.width && a.group == b.group && a.slot == b.slot;
}

// A progress run that is ended on every way out when it was started.
class TOptionalProgress {
public:
    TOptionalProgress(bool on, const char* text, std::int32_t step) : on_(on) {
        if (on_) ProgressStart(text, step);
    }
    ~TOptionalProgress() {
        if (on_) RunInDestructor([] { ProgressEnd(); });
    }
    // A copy would end the same progress run a second time.
    TOptionalProgress(const TOptionalProgress&) = delete;
    TOptionalProgress& operator=(const TOptionalProgress&) = delete;
    // True when the host asks to cancel.
    bool Step(std::int32_t position, std::int32_t total) const {
        // With progress off the answer is false and the host is not asked, so such a run cannot be
        // cancelled here.
        return on_ && ProgressStep(position, total) != 0;
    }

private:
    bool on_;
};

}  // namespace

TLibRefTranslator::TLibRefTranslator() = default;

TLibRefTranslator::~TLibRefTranslator() {
    RunInDestructor([this] { plan_.Reset(); });
    RunInDestructor([this] { bytes_.Close(); });
    RunInDestructor([this] { addresses_.Close(); });
    groups_.reset();
}

void TLibRefTranslator::OverrideProgressStep(std::int32_t step) {
    // A negative step becomes 0, which makes Step fall back to the normal value. The setting is
    // shared by the translators of the whole process.
    progressStepOverride = std::max(step, 0);
}

std::int32_t TLibRefTranslator::Step(std::int32_t normal) const {
    return progressStepOverride > 0 ? progressStepOverride : normal;
}

// The offset is the sum of the widths of the group's earlier fields: after fields of 3 and 3 bytes
// the next one starts at 6. This holds for groups of fixed fields alone, as a variable field would
// move the later ones from record to record.
bool TLibRefTranslator::LocateField(std::int32_t field, std::int32_t& group, std::int32_t& offset) const {
    const std::vector<TNativeFieldDesc>& fields = source_->fields_;
    if (field < 0 || field >= static_cast<std::int32_t>(fields.size())) return false;
    const TNativeFieldDesc& f = fields[static_cast<std::size_t>(field)];
    const TNativeGroup& g = source_->groups_[static_cast<std::size_t>(f.group)];
    if (!g.allFixed) return false;
    group = f.group;
    offset = 0;
    for (std::int32_t i = g.firstField; i < field; ++i) offset += fields[static_cast<std::size_t>(i)].width;
    return true;
}

// Needs source_ to be set, since LocateField reads it, and a pattern in the order of the source's
// fields, since i indexes both. A reference in a group that is not all fixed makes it return
// false.
bool TLibRefTranslator::MakeGroups(TNativeBase& source, TNativeBase& destination,
                                   const TDbRecordPattern& pattern) {
    const std::size_t groups = static_cast<std::size_t>(source.GroupCount());
    groupHasReferences_.assign(groups, false);
    groupBytes_.assign(groups, {});
    groupLengths_.assign(groups, -1);
    groupPointers_.assign(groups, nullptr);
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldDesc& d = pattern.Item(i);
        if (d.type != kLibRefField) continue;
        std::int32_t group = 0;
        std::int32_t offset = 0;
        if (!LocateField(i, group, offset)) return false;
        TLibraryGroup::AddLocation(groups_, source, destination, d, group, offset);
        groupHasReferences_[static_cast<std::size_t>(group)] = true;
    }
    return true;
}

// False means that this pair cannot be copied as bytes, and the destination has not been written
// to by then. A subset longer than the source is an error instead.
bool TLibRefTranslator::MapLibrary(TNativeBase& destination, TNativeBase& source, TDbSubset& subset,
                                   std::int32_t zero, std::int32_t flags) {
    if (zero != 0 || &destination == &source) return false;
    if (source.fields_.size() != destination.fields_.size() ||
        source.GroupCount() != destination.GroupCount())
        return false;
    for (std::size_t i = 0; i < source.fields_.size(); ++i)
        if (!SameLayout(source.fields_[i], destination.fields_[i])) return false;
    if (subset.MaxLength() > source.RecordCount()) FatalError(Err::BaseInvalidRecordNumber);

    source_ = &source;
    destination_ = &destination;
    pattern_ = std::make_unique<TDbRecordPattern>();
    for (const TNativeFieldDesc& f : destination.fields_) pattern_->Add(f.desc);

    // The row count, and the refusal of a destination whose fixed files run
    // past it, before anything is opened or written.
    rowCount_ = std::max(destination.RecordCount(), destination.slots_->MaxLength());
    for (const TNativeGroup& g : destination.groups_)
        if (g.address) rowCount_ = std::max(rowCount_, g.address->Count());
    // A group without addresses finds its data by row times width. At width 8 and 105 rows the
    // file may hold up to 840 bytes; with more, appended data would not start at its row.
    for (const TNativeGroup& g : destination.groups_)
        if (g.allFixed && g.data->Count() > std::int64_t{g.width} * rowCount_) return false;

    plan_.PlanRaw(source);
    if (!MakeGroups(source, destination, *pattern_)) return false;

    // A copy of its own, because CheckDuplicates removes records from it. It is extended to the
    // source's record count, the length of the set it is intersected with there.
    subset_ = TDbSubset::CreateTmpCopy(subset);
    if (subset_->MaxLength() < source.RecordCount())
        subset_->Expand(source.RecordCount() - subset_->MaxLength());
    toProcess_ = subset_->CurLength();

    const std::int32_t groups = destination.GroupCount();
    bytes_.Init(groups);
    addresses_.Init(groups);
    dataChannel_.assign(static_cast<std::size_t>(groups), -1);
    addressChannel_.assign(static_cast<std::size_t>(groups), -1);
    for (std::int32_t gi = 0; gi < groups; ++gi) {
        TNativeGroup& g = destination.groups_[static_cast<std::size_t>(gi)];
        // The size asked for grows with the file: 2,000,000 bytes of data give 200,000, while
        // 100,000 give the minimum of 65,535.
        dataChannel_[static_cast<std::size_t>(gi)] =
            bytes_.AddChannel(*g.data, std::max(g.data->Count() / 10, kByteChannelMinimum));
        // Groups without an address file keep -1 here, and AppendRecords tells them apart by that.
        if (g.address)
            addressChannel_[static_cast<std::size_t>(gi)] =
                addresses_.AddChannel(*g.address, kAddressChannel);
    }
    PadDestination();
    wholeLibraries_ = (flags & 1) != 0;
    everyRecord_ = false;
    return true;
}

// Fills the rows between the record count and rowCount_, so that an appended record gets the same
// row number in each group. Address files are filled with the mark for no data, fixed data files
// with zero bytes up to width times rows.
void TLibRefTranslator::PadDestination() {
    TNativeBase& d = *destination_;
    paddingRows_ = rowCount_ - d.RecordCount();
    if (paddingRows_ <= 0) return;
    std::vector<std::int32_t> none(static_cast<std::size_t>(kPadPiece), kNoGroupData);
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kPadPiece), 0);
    for (TNativeGroup& g : d.groups_) {
        if (g.address) {
            // The loop ends because each write goes to the current end and makes Count grow, by
            // 16,383 entries at most.
            while (g.address->Count() < rowCount_) {
                const std::int32_t n = std::min(kPadPiece, rowCount_ - g.address->Count());
                g.address->File().WriteAt(g.address->Count(), none.data(), static_cast<std::uint32_t>(n));
            }
        } else {
            // Computed in 64 bits, since 40 bytes times 60,000,000 rows is 2,400,000,000 and past
            // what a 32-bit position can hold.
            const std::int64_t want = std::int64_t{g.width} * rowCount_;
            if (want > std::numeric_limits<std::int32_t>::max())
                FatalError(Err::RamRequestSizeExceedsMaxAlloc);
            while (g.data->Count() < want) {
                const auto n =
                    static_cast<std::int32_t>(std::min<std::int64_t>(kPadPiece, want - g.data->Count()));
                g.data->File().WriteAt(g.data->Count(), zeros.data(), static_cast<std::uint32_t>(n));
            }
        }
    }
    // The files were written directly, so what the base remembers of their earlier state must be
    // dropped.
    d.fast_->Forget();
    d.ForgetKeys();
}

// Merges the two bases by key, both read in sorted order. The buffer is indexed by source record
// and is written for duplicates alone. With destination keys A, C and source keys B, C, merged_
// becomes 0, 2, 1: B is new and gets 2 + 0, while C stays destination record 1 and buffer[1]
// becomes 0x80000001.
void TLibRefTranslator::CheckDuplicates(bool progress, std::uint32_t* buffer) {
    TNativeBase& s = *source_;
    TNativeBase& d = *destination_;
    // Without a key on both sides there is nothing to compare, and the subset stays as it was.
    if (!s.keyPattern_ || !d.keyPattern_) return;
    const std::int32_t sourceCount = s.RecordCount();
    const std::int32_t destinationCount = d.RecordCount();
    temporary_ = TDbSubset::CreateTmp(sourceCount);
    // Starts with the whole source included; duplicates are taken out as they are found.
    if (sourceCount > 0) temporary_->IncludeRange(0, -1);
    merged_.clear();
    const std::int32_t length = toProcess_ + destinationCount;
    merged_.reserve(static_cast<std::size_t>(std::max(length, 0)));

    TDbRecord sourceKey(*s.keyPattern_);
    TDbRecord destinationKey(*d.keyPattern_);
    const std::string text(MessageText(Number(Err::CheckingLibrariesForDuplicates)));
    const TOptionalProgress run(progress, text.c_str(), 1);
    std::int32_t i = 0;
    std::int32_t j = 0;
    // A step may advance one side only. The index of the last key read spares reading the other
    // side's key again.
    std::int32_t readI = -1;
    std::int32_t readJ = -1;
    while (i < sourceCount && j < destinationCount) {
        // The answer is not used: a merge stopped halfway would leave records out of merged_.
        run.Step(static_cast<std::int32_t>(merged_.size()), length);
        const std::int32_t si = s.UnsortedFromSorted(i);
        const std::int32_t dj = d.UnsortedFromSorted(j);
        if (readI != i) s.Read(si, sourceKey), readI = i;
        if (readJ != j) d.Read(dj, destinationKey), readJ = j;
        const int c = destinationKey.GetField(0).Compare(sourceKey.GetField(0));
        if (c < 0) {
            merged_.push_back(dj);
            ++j;
        } else if (c == 0) {
            merged_.push_back(dj);
            buffer[si] = kExisting | static_cast<std::uint32_t>(dj);
            temporary_->ExcludeRange(si, 1);
            ++i;
            ++j;
        } else {
            // The number comes from the source record itself, not from its place in the subset.
            merged_.push_back(destinationCount + si);
            ++i;
        }
    }
    // One of the two sides is used up by now, so at most one of these loops runs. What is left
    // sorts after the keys already merged.
    for (; i < sourceCount; ++i) merged_.push_back(destinationCount + s.UnsortedFromSorted(i));
    for (; j < destinationCount; ++j) merged_.push_back(d.UnsortedFromSorted(j));
    // Duplicates leave the subset here and are not appended later, so the number to process is
    // taken again.
    subset_->Intersect(*temporary_);
    toProcess_ = subset_->CurLength();
}

// With the subset 4, 7, 9 and the order 2, 0, 1, step 0 gives record 9; without an order it gives
// 4. In-place work has no subset and takes the step as the record number.
std::int32_t TLibRefTranslator::RecordAt(std::int32_t i) {
    if (everyRecord_) return i;
    if (order_) return subset_->BaseNum(order_[i]);
    return subset_->BaseNum(i);
}

// Fills the shared group buffers for one record. A group that is skipped or has no data is left
// with a null pointer and length -1, so nothing of the previous record shows through.
void TLibRefTranslator::ReadRawRecord(std::int32_t record, bool referencesOnly) {
    const std::int32_t slot = source_->SlotOf(record);
    for (std::size_t g = 0; g < groupBytes_.size(); ++g) {
        groupPointers_[g] = nullptr;
        groupLengths_[g] = -1;
        if (referencesOnly && !groupHasReferences_[g]) continue;
        std::int64_t length = 0;
        const std::uint8_t* bytes = plan_.RawGroup(static_cast<std::int32_t>(g), slot, record, length);
        if (!bytes) continue;
        std::vector<std::uint8_t>& copy = groupBytes_[g];
        // The references are rewritten in place later, which must not touch the bytes that the
        // plan handed out.
        copy.assign(bytes, bytes + length);
        groupLengths_[g] = length;
        groupPointers_[g] = copy.data();
    }
}

// False means that the host cancelled or the mapping did not complete. For whole libraries no
// record is read, as it does not matter which entries are in use.
bool TLibRefTranslator::BuildEffectiveSubsets(bool progress) {
    if (!groups_) return true;
    if (wholeLibraries_) return groups_->MapAllReset(progress);
    std::vector<std::uint32_t> values;
    {
        // The block ends this progress run before MapAll, which is given the same progress flag.
        const std::string text(MessageText(Number(Err::CreatingEffectiveSubsetsForLibraries)));
        const TOptionalProgress run(progress, text.c_str(), Step(kEffectiveStep));
        for (std::int32_t i = 0; i < toProcess_; ++i) {
            if (run.Step(i, toProcess_)) return false;
            ReadRawRecord(RecordAt(i), true);
            for (TLibraryGroup* g = groups_.get(); g; g = g->Next()) {
                values.clear();
                for (const TLibraryGroup::TLocation& l : g->Locations()) {
                    const std::uint8_t* p = groupPointers_[static_cast<std::size_t>(l.group)] + l.offset;
                    // References are three bytes, lowest first: 2C 01 00 is 44 + 256 = 300. The
                    // values are collected in the order of the group's locations.
                    values.push_back(p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
                }
                g->MarkUsed(values.data());
            }
        }
    }
    return groups_->MapAll(progress);
}

// Returns the number of records appended, which is below toProcess_ after a cancel. An order must
// hold toProcess_ entries, and their range is checked before anything is written.
std::int32_t TLibRefTranslator::AppendRecords(bool progress, bool baseText, const std::int32_t* order) {
    TNativeBase& d = *destination_;
    if (order)
        for (std::int32_t i = 0; i < toProcess_; ++i)
            if (order[i] < 0 || order[i] >= toProcess_) FatalError(Err::SubsetSubNumOutOfRange);
    order_ = order;
    const std::int32_t startRow = rowCount_;
    std::int32_t appended = 0;
    const auto commit = [&] {
        // The channels are closed before the counts grow, so that the base does not count records
        // whose bytes are still waiting to be written.
        bytes_.Close();
        addresses_.Close();
        d.recordCount_ += appended;
        const std::int32_t rows = startRow + appended;
        if (d.slots_->MaxLength() < rows) d.slots_->Expand(rows - d.slots_->MaxLength());
        // Marks just the new rows as used: from row 105 with 3 records appended, rows 105 to 107
        // are included and the total becomes 108. Padding rows are not marked here.
        if (appended > 0) d.slots_->IncludeRange(startRow, appended);
        d.deleted_->Expand(appended);
        rowCount_ = rows;
        d.fast_->Forget();
        d.ForgetKeys();
        d.Update();
    };
    try {
        const std::string text(MessageText(Number(baseText ? Err::AppendingBase : Err::AppendingLibrary)));
        const TOptionalProgress run(progress, text.c_str(), Step(order ? kOrderedAppendStep : kAppendStep));
        for (std::int32_t i = 0; i < toProcess_; ++i) {
            // A cancel leaves the loop but not the method, so the records appended so far are
            // still committed.
            if (run.Step(i, toProcess_)) break;
            ReadRawRecord(RecordAt(i), false);
            // The references must be renumbered before the bytes go to the channels.
            if (groups_) groups_->RemapRecord(groupPointers_.data());
            for (std::size_t g = 0; g < groupBytes_.size(); ++g) {
                const std::int32_t data = dataChannel_[g];
                const std::int32_t address = addressChannel_[g];
                const std::int64_t length = groupLengths_[g];
                // A fixed group has no address file: the place of its bytes follows from the row.
                if (address < 0) {
                    bytes_.Append(data, groupPointers_[g], static_cast<std::int32_t>(length));
                    continue;
                }
                if (length < 0) {
                    // No data in this group: no address either, so that the
                    // next record's block is not taken for this one's.
                    addresses_.Append(address, kNoGroupData);
                    continue;
                }
                // Taken before the bytes are appended, because afterwards it would be the end of
                // this block and not its start.
                const std::int64_t position = bytes_.Position(data);
                if (position + length > std::numeric_limits<std::int32_t>::max())
                    FatalError(Err::RamRequestSizeExceedsMaxAlloc);
                addresses_.Append(address, static_cast<std::int32_t>(position));
                bytes_.Append(data, groupPointers_[g], static_cast<std::int32_t>(length));
            }
            // Counted once its last group is handed over, so a record that fails halfway is not in
            // the count that commit uses.
            ++appended;
        }
    } catch (...) {
        // The records appended before the failure stay, with the destination
        // consistent with them.
        RunInDestructor(commit);
        throw;
    }
    commit();
    return appended;
}

// Prepares to renumber the references of base, with temporary as the side they are mapped to. It
// returns false unless the reference fields share one group of fixed fields, because
// RewriteInPlace handles a single slot per record.
bool TLibRefTranslator::PrepareInPlace(TNativeBase& temporary, TNativeBase& base) {
    source_ = &base;
    destination_ = &temporary;
    pattern_ = std::make_unique<TDbRecordPattern>();
    for (const TNativeFieldDesc& f : base.fields_) pattern_->Add(f.desc);
    std::int32_t group = -1;
    for (const TNativeFieldDesc& f : base.fields_) {
        if (f.desc.type != kLibRefField) continue;
        if (group >= 0 && f.group != group) return false;
        group = f.group;
    }
    if (group < 0 || !base.groups_[static_cast<std::size_t>(group)].allFixed) return false;
    plan_.PlanRaw(base);
    if (!MakeGroups(base, temporary, *pattern_)) return false;
    // Runs over the record count of the base without a subset, so deleted records are not skipped.
    toProcess_ = base.RecordCount();
    wholeLibraries_ = false;
    everyRecord_ = true;
    return true;
}

// Returns the number of records gone through, not the number changed, and 0 when there are no
// references. The libraries must be mapped beforehand, as RemapRecord is applied to the first
// record at once.
std::int32_t TLibRefTranslator::RewriteInPlace(bool progress) {
    TNativeBase& b = *source_;
    // PrepareInPlace lets through a single group with references, so the last one found is the
    // one.
    std::int32_t group = -1;
    for (std::size_t g = 0; g < groupHasReferences_.size(); ++g)
        if (groupHasReferences_[g]) group = static_cast<std::int32_t>(g);
    if (group < 0 || !groups_) return 0;
    const auto gi = static_cast<std::size_t>(group);
    std::vector<std::uint8_t> before;
    const std::string text(MessageText(Number(Err::ModifyingBase)));
    const TOptionalProgress run(progress, text.c_str(), Step(1));
    for (std::int32_t r = 0; r < toProcess_; ++r) {
        // A rewrite half done would leave references of both numberings: a
        // cancel is not taken here.
        run.Step(r, toProcess_);
        const std::int32_t slot = b.SlotOf(r);
        std::int64_t length = 0;
        const std::uint8_t* bytes = plan_.RawGroup(group, slot, r, length);
        before.assign(bytes, bytes + length);
        groupBytes_[gi] = before;
        groupPointers_[gi] = groupBytes_[gi].data();
        groups_->RemapRecord(groupPointers_.data());
        // Slots whose references keep their numbers are not written. The group is fixed, so
        // changed bytes have the same length and go back to the same slot.
        if (groupBytes_[gi] != before) plan_.WriteRawSlot(group, slot, groupBytes_[gi].data());
    }
    // Keys and remembered data may come from the old references and are dropped after the last
    // slot.
    b.fast_->Forget();
    b.ForgetKeys();
    return toProcess_;
}

}  // namespace vqdb
