// Writing records of the native base: placing a record (in key order in
// keyed bases), packing its storage groups, writing them through to the
// files and committing the new addresses and slot.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TCachedFile.h"
#include "db/core/TUndoJournal.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

std::int32_t TNativeBase::Write(std::int32_t request, TDbRecord& from) {
    CheckWritable();
    TidyForWrite();
    const std::int32_t count = recordCount_;
    const bool keyed = keyIndex_ != nullptr;
    std::int32_t number = count;
    std::int32_t target = count;
    bool found = false;
    if (keyed) LoadKeyOrder();
    if (request == kWriteInKeyOrder && keyed && count > 0) {
        const int c = CompareWithKeyAt(from.GetField(KeyFieldOf(from)), count - 1);
        if (c == 0) return count - 1;
        if (c < 0) {
            target = FindKeyPosition(from, found);
            if (found) return target;
        }
    } else if (request == kWriteAppend && keyed) {
        target = FindKeyPosition(from, found);
        if (found) return target;
    } else if (request != kWriteInKeyOrder && request != kWriteAppend) {
        if (request < 0 || request > count) FatalError(Err::BaseInvalidRecordNumber);
        number = request;
        if (keyed) target = FindKeyPosition(from, found);
    }
    const bool isNew = number == count;
    std::int32_t current = count;
    if (keyed && !isNew) current = KeyIndexOf(number);
    // An equal key of another record: nothing is written.
    if (keyed && found && target != current) return target;

    std::int32_t slot = 0;
    if (isNew) {
        slot = count;
        for (const TNativeGroup& g : groups_) slot = std::max(slot, AddressCount(g));
    } else {
        slot = SlotOf(number);
    }
    // Everything is packed before anything is written, so that a refused
    // value leaves the base as it was.
    TKeyBytes key;
    const std::vector<TPlan>& plans = PackGroups(from, number, slot, isNew, key);

    // The fast reader's windows do not see what is written now.
    fast_->Forget();
    std::int32_t result = number;
    // A write that fails part of the way leaves the other records as they
    // were; a rewritten record may keep some of its groups old. The bodies
    // go first, so that a new record whose bodies fail is not counted (its
    // bytes lie past the records that are). The memory copies of the key
    // bytes are not to be trusted then.
    const std::int64_t journaled = journal_ ? journal_->Entries() : 0;
    try {
        CommitPlans(plans, slot, isNew);
        // The record's bytes reach the files now, so that a write the disk
        // does not take fails here and not at a later update.
        WriteThrough(plans);
        if (keyed) {
            if (isNew) {
                // The file grows by the entry now; the order of the entries
                // from `target` on is written back at update.
                keyIndex_->File().WriteInt32At(count, number);
                keyOrder_.Insert(target, number);
            } else {
                if (target > current) --target;
                MoveKeyEntry(current, target);
            }
            result = target;
        }
        if (isNew) {
            ++recordCount_;
            if (slots_->MaxLength() <= slot) slots_->Expand(slot + 1 - slots_->MaxLength());
            slots_->IncludeRange(slot, 1);
            deleted_->Expand(1);
        }
    } catch (...) {
        // A rewrite, or a write that changed bytes of other records, may
        // have left a record part old and part new: nothing more is
        // committed, and the next open rolls the base back.
        if (!isNew || (journal_ && journal_->Entries() != journaled)) poisoned_ = true;
        // A new record that is not counted leaves the order too.
        if (keyed && isNew && keyOrder_.Size() > recordCount_) {
            const std::int32_t at = keyOrder_.PositionOf(number);
            if (at >= 0) keyOrder_.Erase(at);
        }
        ForgetKeyCopies();
        throw;
    }
    // The record is stored: a key copy that cannot be kept is dropped, the
    // write stands.
    if (key.group >= 0) {
        try {
            SetStoredKey(number, plans[static_cast<std::size_t>(key.group)].bytes.data() + key.at,
                         key.length);
        } catch (...) {
            ForgetKeyCopies();
        }
    }
    return result;
}

const std::vector<TNativeBase::TPlan>& TNativeBase::PackGroups(TDbRecord& from, std::int32_t number,
                                                               std::int32_t slot, bool isNew,
                                                               TKeyBytes& key) {
    const TDbRecordPattern& pattern = BuildPattern();
    const TIndexArray& map = from.KeptMap(pattern, patternStamp_).Map();
    // The base's name, for the texts of library fields, taken once.
    TString fullName;
    bool named = false;
    const auto textOf = [&](std::int32_t fi) -> const TString& {
        const TNativeFieldDesc& stored = fields_[static_cast<std::size_t>(fi)];
        if (stored.desc.type != kLibRefField) return stored.desc.subtype;
        if (!named) {
            fullName = FullName();
            named = true;
        }
        return LibraryText(fi, fullName);
    };
    // The plans and the buffers of the last write, their storage reused.
    std::vector<TPlan>& plans = plans_;
    plans.resize(groups_.size());
    for (TPlan& plan : plans) {
        plan.touched = false;
        plan.bytes.clear();
        plan.place = TGroupPlace{};
    }
    std::vector<std::uint8_t>& head = packHead_;
    std::vector<std::uint8_t>& bodies = packBodies_;
    std::vector<std::uint32_t> oldLengths;
    std::vector<std::uint8_t> oldBodies;
    for (std::int32_t gi = 0; gi < GroupCount(); ++gi) {
        TNativeGroup& g = groups_[static_cast<std::size_t>(gi)];
        TPlan& plan = plans[static_cast<std::size_t>(gi)];
        bool matched = false;
        for (std::int32_t i = 0; i < g.fieldCount; ++i) matched |= map.At(g.firstField + i) >= 0;
        plan.touched = isNew || matched;
        if (!plan.touched) continue;
        if (isNew && !g.allFixed && slot == 0 && g.data->Count() > 0)
            FatalError(Err::BaseWritePositiveToZeroAddress, "New Record");
        oldLengths.clear();
        oldBodies.clear();
        if (!isNew) ReadGroup(gi, slot, number, oldLengths, oldBodies, plan.place);
        head.clear();
        bodies.clear();
        std::size_t oldAt = 0;
        for (std::int32_t i = 0; i < g.fieldCount; ++i) {
            const std::int32_t fi = g.firstField + i;
            const TNativeFieldDesc& stored = fields_[static_cast<std::size_t>(fi)];
            const std::int32_t target = map.At(fi);
            const std::uint32_t oldLength = oldLengths.empty() ? 0 : oldLengths[static_cast<std::size_t>(i)];
            const std::uint8_t* old = oldBodies.data() + oldAt;
            oldAt += oldLength;
            TByteBuffer packed(1);
            if (target < 0 && !oldLengths.empty()) {
                packed = MakeByteBuffer(old, static_cast<std::int32_t>(oldLength));
            } else if (target < 0) {
                packed = CreateField(pattern.Item(fi))->PackForBase(kNativeBase, textOf(fi));
            } else {
                TDbField& field = from.GetField(target);
                if (field.Type() == stored.desc.type) {
                    packed = field.PackForBase(kNativeBase, textOf(fi));
                } else {
                    std::unique_ptr<TDbField> temporary = CreateField(pattern.Item(fi));
                    temporary->Assign(field);
                    packed = temporary->PackForBase(kNativeBase, textOf(fi));
                }
            }
            const auto length = static_cast<std::uint32_t>(packed.Length());
            if (stored.kind == kStorageFixed) {
                if (length != static_cast<std::uint32_t>(stored.width))
                    FatalError(Err::BasePackedBodySizeDiffers);
            } else if (stored.kind == kStorageVariable) {
                if (length > kNativeMaxBodyLength) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
                AppendBodyLength(head, length);
            } else {
                FatalError(Err::BaseUnsupportedStorageType);
            }
            if (fi == keyField_) {
                key.group = gi;
                key.at = bodies.size();
                key.length = length;
            }
            bodies.insert(bodies.end(), packed.Data(), packed.Data() + length);
        }
        if (key.group == gi) key.at += head.size();
        plan.bytes.assign(head.begin(), head.end());
        plan.bytes.insert(plan.bytes.end(), bodies.begin(), bodies.end());
        // Offsets are 31-bit: a body that could end past them is refused here.
        const std::int64_t end =
            g.allFixed ? static_cast<std::int64_t>(g.width) * (slot + 1)
                       : std::int64_t{g.data->Count()} + static_cast<std::int64_t>(plan.bytes.size());
        if (end > std::numeric_limits<std::int32_t>::max()) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    }

    return plans;
}

void TNativeBase::WriteThrough(const std::vector<TPlan>& plans) {
    if (parent_) return;
    for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
        if (!plans[gi].touched) continue;
        TNativeGroup& g = groups_[gi];
        if (auto* buffered = dynamic_cast<TBufArray*>(&g.data->File())) buffered->WriteBack();
        if (g.address)
            if (auto* buffered = dynamic_cast<TBufArray*>(&g.address->File())) buffered->WriteBack();
    }
}

void TNativeBase::CommitPlans(const std::vector<TPlan>& plans, std::int32_t slot, bool isNew) {
    for (std::int32_t gi = 0; gi < GroupCount(); ++gi) {
        TNativeGroup& g = groups_[static_cast<std::size_t>(gi)];
        const TPlan& plan = plans[static_cast<std::size_t>(gi)];
        if (!plan.touched) continue;
        const auto size = static_cast<std::int64_t>(plan.bytes.size());
        if (g.allFixed) {
            if (size > 0) WriteData(g, static_cast<std::int64_t>(g.width) * slot, plan.bytes.data(), size);
            continue;
        }
        std::int64_t position = g.data->Count();
        if (isNew || slot >= AddressCount(g)) {
            SetAddress(g, slot, static_cast<std::int32_t>(position));
        } else if (plan.place.offset < 0) {
            // No old data (0x80000000): the body goes through a new
            // overflow entry.
            const std::int32_t m = AddressCount(g);
            SetAddress(g, slot, -m);
            SetAddress(g, m, static_cast<std::int32_t>(position));
        } else {
            // The next body after the one being rewritten starts at the first
            // non-negative entry after the entry that holds the position:
            // bodies are only ever appended, so those entries ascend.
            position = plan.place.offset;
            std::int64_t next = std::numeric_limits<std::int32_t>::max();
            const std::int32_t entries = AddressCount(g);
            for (std::int32_t e = plan.place.entry + 1; e < entries; ++e) {
                const std::int32_t a = Address(g, e);
                if (a >= 0) {
                    next = a;
                    break;
                }
            }
            if (size > next - position) {
                if (plan.place.entry != slot) SetAddress(g, plan.place.entry, kNoGroupData);
                const std::int32_t m = AddressCount(g);
                position = g.data->Count();
                SetAddress(g, slot, -m);
                SetAddress(g, m, static_cast<std::int32_t>(position));
            }
        }
        if (position + size > std::numeric_limits<std::int32_t>::max())
            FatalError(Err::RamRequestSizeExceedsMaxAlloc);
        WriteData(g, position, plan.bytes.data(), size);
    }
}
}  // namespace vqdb
