// Reading records of the native base: the address and data files of the
// storage groups, where a record's group lies, its stored lengths and
// bodies, the plain read path, and switching the fast reader on and off.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TCachedFile.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Bytes moved per transfer of a body.
constexpr std::int64_t kBodyPiece = 1 << 20;
// The bytes of an empty value.
constexpr std::uint8_t kEmptyValueByte = 0;

}  // namespace

// Group data is filed by slot, not by record number: PlaceOf and ReadGroup locate everything by
// the slot returned here and use the record number only to report damage.
std::int32_t TNativeBase::SlotOf(std::int32_t record) {
    return slots_->BaseNum(record);
}

// A group without an address file counts as having no entries, so PlaceOf rejects every slot of
// such a group unless the group is all fixed.
std::int32_t TNativeBase::AddressCount(const TNativeGroup& group) const {
    return group.address ? group.address->Count() : 0;
}

// Makes no range check of its own; PlaceOf compares the entry with AddressCount before each call.
std::int32_t TNativeBase::Address(TNativeGroup& group, std::int32_t entry) {
    return group.address->File().ReadInt32At(entry);
}

// An entry beyond the end is reached by filling the gap with kNoGroupData, so the skipped slots
// read as having no data. With 3 entries in the file and entry 5 to set, entries 3 and 4 are
// filled first, then 5 is written.
void TNativeBase::SetAddress(TNativeGroup& group, std::int32_t entry, std::int32_t value) {
    // Counted before the writes, so a write that fails part-way has still been counted.
    ++storeChanges_;
    for (std::int32_t e = AddressCount(group); e < entry; ++e)
        group.address->File().WriteInt32At(e, kNoGroupData);
    group.address->File().WriteInt32At(entry, value);
}

// Moves the bytes in pieces of at most 1 MiB: 2.5 MiB takes two full pieces and a half one. A
// count of zero reads nothing. The file call takes a 32-bit offset, so each piece must start
// within that range.
void TNativeBase::ReadData(TNativeGroup& group, std::int64_t offset, void* buffer, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t n = std::min(count, kBodyPiece);
        group.data->Read(static_cast<std::int32_t>(offset), out, static_cast<std::uint32_t>(n));
        offset += n;
        out += n;
        count -= n;
    }
}

void TNativeBase::WriteData(TNativeGroup& group, std::int64_t offset, const void* buffer,
                            std::int64_t count) {
    // Goes up once per call, however many pieces follow.
    ++storeChanges_;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t n = std::min(count, kBodyPiece);
        group.data->File().WriteAt(static_cast<std::int32_t>(offset), in, static_cast<std::uint32_t>(n));
        offset += n;
        in += n;
        count -= n;
    }
}

// Finds where a group's data starts. An all-fixed group needs no address: width 20 and slot 3 give
// offset 60. Otherwise the slot's entry is the offset itself, the no-data mark, or the negated
// number of an overflow entry: -7 sends the lookup to entry 7. The entry that held the offset is
// returned as well, and ReadGroup takes a negative offset to mean no data.
TNativeBase::TGroupPlace TNativeBase::PlaceOf(std::int32_t group, std::int32_t slot, std::int32_t record) {
    TNativeGroup& g = groups_[static_cast<std::size_t>(group)];
    TGroupPlace place;
    if (g.allFixed) {
        place.offset = static_cast<std::int64_t>(g.width) * slot;
        return place;
    }
    const std::int32_t count = AddressCount(g);
    // Every record's slot has its entry (a writer pads the file up to it):
    // a slot past the end is a file cut short, not a record without data.
    if (slot >= count) BadAddress(record);
    const std::int32_t a = Address(g, slot);
    if (a >= 0) {
        place.offset = a;
        place.entry = slot;
    } else if (a != kNoGroupData) {
        // An overflow entry is written before the slot names it: one past
        // the file is damage, as is one that holds no offset.
        if (-a >= count) BadAddress(record);
        const std::int32_t b = Address(g, -a);
        if (b < 0) BadAddress(record);
        place.offset = b;
        place.entry = -a;
    }
    // An offset exactly at the end passes here; whether the bodies fit is checked in ReadGroup
    // once their lengths are known.
    if (place.offset > g.data->Count()) BadAddress(record);
    return place;
}

// Decodes the lengths stored ahead of the bodies and returns the offset of the first body. If the
// lengths of a group at offset 200 take 3 bytes, the result is 203.
std::int64_t TNativeBase::ReadPackedAddresses(std::int32_t group, std::int64_t offset,
                                              std::vector<std::uint32_t>& lengths, std::int32_t record) {
    TNativeGroup& g = groups_[static_cast<std::size_t>(group)];
    lengths.assign(static_cast<std::size_t>(g.fieldCount), 0);
    const std::int64_t size = g.data->Count();
    // Reads up to 4 bytes per field, cut at the end of the file: three fields ask for 12 bytes,
    // but get 5 if only 5 remain. The buffer may run on into the bodies, which is harmless because
    // only pos decides where they start.
    const std::int64_t want =
        std::min<std::int64_t>(static_cast<std::int64_t>(g.fieldCount) * 4, size - offset);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::max<std::int64_t>(want, 0)));
    if (!head.empty()) ReadData(g, offset, head.data(), want);
    std::size_t pos = 0;
    for (std::int32_t i = 0; i < g.fieldCount; ++i) {
        const TNativeFieldDesc& f = fields_[static_cast<std::size_t>(g.firstField + i)];
        if (f.kind == kStorageFixed) {
            // A fixed field has no stored length, so pos stays where it is.
            lengths[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(f.width);
        } else if (f.kind == kStorageVariable) {
            if (!DecodeBodyLength(head.data(), head.size(), &pos, &lengths[static_cast<std::size_t>(i)]))
                BadAddress(record);
        } else {
            FatalError(Err::BaseUnsupportedStorageType);
        }
    }
    return offset + static_cast<std::int64_t>(pos);
}

// Bodies come back joined in field order, so a field starts at the sum of the lengths before it:
// lengths 4, 0 and 6 start at 0, 4 and 4. An empty lengths list means the record has no data in
// this group, which callers must tell apart from fields of length zero.
void TNativeBase::ReadGroup(std::int32_t group, std::int32_t slot, std::int32_t record,
                            std::vector<std::uint32_t>& lengths, std::vector<std::uint8_t>& bodies,
                            TGroupPlace& place) {
    TNativeGroup& g = groups_[static_cast<std::size_t>(group)];
    lengths.clear();
    bodies.clear();
    place = PlaceOf(group, slot, record);
    if (place.offset < 0) return;
    std::int64_t start = place.offset;
    if (g.allFixed) {
        lengths.reserve(static_cast<std::size_t>(g.fieldCount));
        for (std::int32_t i = 0; i < g.fieldCount; ++i)
            lengths.push_back(
                static_cast<std::uint32_t>(fields_[static_cast<std::size_t>(g.firstField + i)].width));
    } else {
        start = ReadPackedAddresses(group, place.offset, lengths, record);
    }
    // Summed in 64 bits so that large lengths cannot wrap, and checked against the file before the
    // buffer is sized, so a damaged length is reported instead of allocated.
    std::int64_t total = 0;
    for (std::uint32_t n : lengths) total += n;
    if (start + total > g.data->Count()) BadAddress(record);
    bodies.resize(static_cast<std::size_t>(total));
    if (total > 0) ReadData(g, start, bodies.data(), total);
}

// Both Plan and Load must succeed for the reader to stay on. If either declines, the reader is
// reset and the caller gets no sign of it; an exception also resets it before passing on.
void TNativeBase::EnableFastAccess(TDbRecord* record) {
    if (!record) {
        fast_->Reset();
        return;
    }
    try {
        if (fast_->Plan(*this, *record) && fast_->Load(*record)) return;
    } catch (...) {
        fast_->Reset();
        throw;
    }
    fast_->Reset();
}

void TNativeBase::DisableFastAccess() {
    // Off comes before Reset here, whereas EnableFastAccess with a null record only resets.
    fast_->Off();
    fast_->Reset();
}

void* TNativeBase::GetFastAccess() {
    // The pointer is borrowed: fast_ keeps ownership, and the same object is handed out whether or
    // not fast reading is on.
    return fast_.get();
}

TTreeBodySource* TNativeBase::GetTreeBodySource() {
    return fast_.get();
}

void TNativeBase::Read(std::int32_t record, TDbRecord& into) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    // The fast reader fills the record it was switched on for; any other
    // record takes the plain path.
    if (fast_->IsFor(into)) {
        fast_->FastRead(record);
        return;
    }
    const std::int32_t slot = SlotOf(record);
    const TDbRecordPattern& pattern = BuildPattern();
    // Maps each stored field to a field of the target record, negative where it has none. Target
    // fields that no stored field maps to are left untouched.
    const TIndexArray map = MapRecordFields(pattern, into);
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> bodies;
    for (std::int32_t gi = 0; gi < GroupCount(); ++gi) {
        const TNativeGroup& g = groups_[static_cast<std::size_t>(gi)];
        // A group with no wanted field is skipped before any of its address or data is read.
        bool wanted = false;
        for (std::int32_t i = 0; i < g.fieldCount; ++i) wanted |= map.At(g.firstField + i) >= 0;
        if (!wanted) continue;
        TGroupPlace place;
        ReadGroup(gi, slot, record, lengths, bodies, place);
        std::size_t at = 0;
        for (std::int32_t i = 0; i < g.fieldCount; ++i) {
            const std::int32_t fi = g.firstField + i;
            const std::int32_t target = map.At(fi);
            const std::uint32_t length = lengths.empty() ? 0 : lengths[static_cast<std::size_t>(i)];
            const std::uint8_t* bytes = bodies.data() + at;
            // Unwanted fields must be stepped over too, or the next wanted one would start at the
            // wrong byte.
            at += length;
            if (target >= 0) UnpackStored(into.GetField(target), fi, bytes, length, !lengths.empty());
        }
    }
}

// Fills a field from stored bytes, directly when the types match and through a temporary field of
// the stored type when they differ. Without data the bytes are not looked at and may be null, as
// CompareWithKeyAt passes them.
void TNativeBase::UnpackStored(TDbField& field, std::int32_t fieldIndex, const std::uint8_t* bytes,
                               std::uint32_t length, bool hasData, const TString* text) {
    const TNativeFieldDesc& stored = fields_[static_cast<std::size_t>(fieldIndex)];
    // A tested field judges its empty value.
    if (!hasData && (field.UnpackOp() != TUnpackOp::AndTest || field.Type() != stored.desc.type)) {
        field.SetEmpty();
        return;
    }
    // Without a text the stored field's own is made and the call repeated once; CompareWithKeyAt
    // passes keyText_ and so avoids making it for each comparison.
    if (!text) {
        const TString made = FieldText(stored);
        UnpackStored(field, fieldIndex, bytes, length, hasData, &made);
        return;
    }
    if (!hasData) {
        // Reached only by a tested field of the stored type; it gets a valid pointer with length
        // 0, since the caller's may be null.
        field.Unpack(kNativeBase, &kEmptyValueByte, 0, *text);
    } else if (field.Type() == stored.desc.type) {
        field.Unpack(kNativeBase, bytes, static_cast<std::int32_t>(length), *text);
    } else {
        // The temporary is built from the base's own pattern, so the bytes are read as the type
        // they were stored in before Assign carries the value over.
        std::unique_ptr<TDbField> temporary = CreateField(BuildPattern().Item(fieldIndex));
        temporary->UnpackFromBase(kNativeBase, bytes, static_cast<std::int32_t>(length), *text);
        field.Assign(*temporary);
    }
}

}  // namespace vqdb
