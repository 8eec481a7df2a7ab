// The name lists of a DOS-format base as read-only library bases.
#include "db/bases/TDosLibraryBase.h"

#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TContainerMemberFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Serves one name list as a base with a single text field, reading from three members of a
// container that it shares with its creator. The constructor opens the members and takes the
// record count from ".#00"; later record checks rest on that count. A text is found in two steps:
// four bytes in ".#00" give an offset into ".#01", where a header byte tells the length and
// whether the text is packed. Sorted access takes a separate way through ".#02", which is loaded
// at the first request for a position.
constexpr TDosListKind kLists[] = {
    {"Players", "PNE", 3},
    {"Places", "PLE", 12},
    {"Events", "TCE", 16},
    {"Remarks", "COE", 19},
};

std::unique_ptr<TArray> Member(TArrayFile& container, const TDosListKind& kind, const char* suffix,
                               std::uint16_t recordSize) {
    // The name in the container is the prefix and the suffix joined, as in "PNE.#00" for the
    // players.
    auto file = std::make_unique<TContainerMemberFile>(container, std::string(kind.prefix) + suffix);
    return std::make_unique<TArray>(std::move(file), recordSize);
}

}  // namespace

const TDosListKind* DosListKind(std::int32_t index) {
    return index >= 0 && index < 4 ? &kLists[index] : nullptr;
}

const TDosListKind* DosListKindNamed(std::string_view name) {
    for (const TDosListKind& kind : kLists)
        if (name == kind.name) return &kind;
    return nullptr;
}

void MakeDosListPattern(const TDosListKind& kind, TDbRecordPattern& pattern) {
    // Clearing first leaves the list's field at index 0, the index that Read maps and unpacks,
    // whatever the caller's pattern held.
    pattern.Clear();
    auto desc = std::make_unique<TFieldDesc>();
    desc->type = kStringField;
    desc->name = PackMeaningName(kind.meaning, TString());
    desc->flags = kFlagKey;
    pattern.Add(std::move(desc));
}

std::int32_t DosListCount(TArrayFile& container, const TDosListKind& kind) {
    const std::unique_ptr<TArray> head = Member(container, kind, ".#00", 1);
    // The member is opened with 1-byte records, so Count is in bytes and the two bytes of the
    // count must lie inside it.
    if (head->Count() < kDosListCountOffset + 2) FatalError(Err::ArrayBoundsViolation, kind.prefix);
    std::uint8_t bytes[2];
    head->Read(kDosListCountOffset, bytes, 2);
    return vqbytes::LoadLE16(bytes);
}

// The kind is kept by reference and must outlive this object, as the entries of kLists do. The
// container is declared before the three members, so it is released after them.
TDosLibraryBase::TDosLibraryBase(std::shared_ptr<TArray> container, const TDosListKind& kind,
                                 const TString& baseName, std::uint8_t flagByte)
    : container_(std::move(container)),
      kind_(kind),
      baseName_(baseName),
      displayName_(baseName.ConcatChar(',').Concat(TString::TStringFromText(kind.name))),
      flagByte_(flagByte) {
    baseType_ = kDosBase;
    offsets_ = Member(container_->File(), kind_, ".#00", 1);
    texts_ = Member(container_->File(), kind_, ".#01", 1);
    // The ranges are opened with 2-byte records, so counts and positions in ".#02" are in words,
    // while the other two members count bytes.
    ranges_ = Member(container_->File(), kind_, ".#02", 2);
    if (offsets_->Count() < kDosListCountOffset + 2) Bounds(".#00", 0);
    std::uint8_t bytes[2];
    offsets_->Read(kDosListCountOffset, bytes, 2);
    recordCount_ = vqbytes::LoadLE16(bytes);
    deleted_ = TDbSubset::CreateTmp(recordCount_);
    MakeDosListPattern(kind_, pattern_);
    opened_ = 1;
}

TDosLibraryBase::~TDosLibraryBase() = default;

// The detail joins the display name, member and number, such as "X,Players PNE.#00, record 5" for
// a base X. For ".#02" the number is a position or a word count.
void TDosLibraryBase::Bounds(std::string_view member, std::int32_t record) const {
    const std::string detail = displayName_.ToStdString() + " " + std::string(kind_.prefix) +
                               std::string(member) + ", record " + std::to_string(record);
    FatalError(Err::ArrayBoundsViolation, detail.c_str());
}

TBaseInfo TDosLibraryBase::GetBaseInfo() {
    return FileBaseInfo(displayName_, kDosBase, flagByte_ == 1);
}

void TDosLibraryBase::LoadOrder() {
    const std::int32_t records = ranges_->Count();
    // Without this check the subtraction below could go negative and turn into a huge vector size.
    if (records < kDosListRangesFrom) Bounds(".#02", records);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(records - kDosListRangesFrom) * 2);
    if (!bytes.empty())
        ranges_->Read(kDosListRangesFrom, bytes.data(), static_cast<std::uint32_t>(bytes.size() / 2));
    std::vector<TDosSortedOrder::TRange> list;
    // A range is two words, and an incomplete one at the end is ignored: 10 bytes give the ranges
    // at 0 and 4, and 8 + 4 is past the end.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        list.emplace_back(vqbytes::LoadLE16(&bytes[i]), vqbytes::LoadLE16(&bytes[i + 2]));
    if (!order_.Assign(list, recordCount_)) Bounds(".#02", kDosListRangesFrom);
    // Set after the ranges are accepted, so a load that failed is not taken for a loaded order.
    orderLoaded_ = true;
}

std::int32_t TDosLibraryBase::UnsortedFromSorted(std::int32_t position) {
    if (!orderLoaded_) LoadOrder();
    const std::int32_t record = order_.UnsortedFromSorted(position);
    if (record < 0) Bounds(".#02", position);
    return record;
}

std::string TDosLibraryBase::ReadText(std::int32_t record) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const std::int64_t at = kDosListOffsets + std::int64_t{record} * 4;
    if (at + 4 > offsets_->Count()) Bounds(".#00", record);
    std::uint8_t bytes[4];
    offsets_->Read(static_cast<std::int32_t>(at), bytes, 4);
    const std::uint32_t offset = vqbytes::LoadLE32(bytes);
    // The offset is widened before the addition: 0xFFFFFFFF would wrap to 0 in 32 bits and pass.
    // An offset that passes also fits the cast below.
    if (std::int64_t{offset} + 1 > texts_->Count()) Bounds(".#01", record);
    std::uint8_t header = 0;
    texts_->Read(static_cast<std::int32_t>(offset), &header, 1);
    // The mask limits n to the size of the buffer below, whatever the header byte holds.
    const std::uint32_t n = header & kDosListLengthMask;
    if (std::int64_t{offset} + 1 + n > texts_->Count()) Bounds(".#01", record);
    std::uint8_t stored[kDosListLengthMask];
    if (n > 0) texts_->Read(static_cast<std::int32_t>(offset + 1), stored, n);
    if (header & kDosListPackedMask) return UnpackListText(stored, n);
    return std::string(reinterpret_cast<const char*>(stored), n);
}

void TDosLibraryBase::Read(std::int32_t record, TDbRecord& into) {
    // Checked before the mapping, so a wrong number is reported even when the caller does not want
    // the text field.
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const TIndexArray map = MapRecordFields(pattern_, into);
    const std::int32_t target = map.At(0);
    if (target < 0) return;
    const std::string text = ReadText(record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    TDbField& field = into.GetField(target);
    const TFieldDesc& desc = pattern_.Item(0);
    if (field.Type() == desc.type) {
        field.Unpack(kDosBase, bytes, length, desc.subtype);
        return;
    }
    // A target field of another type cannot take the stored bytes directly, so they are unpacked
    // into a field of the list's own type and converted by Assign.
    const std::unique_ptr<TDbField> temporary = CreateField(desc);
    temporary->Unpack(kDosBase, bytes, length, desc.subtype);
    field.Assign(*temporary);
}

TDbRecordPattern& TDosLibraryBase::GetRecordPattern(TDbRecordPattern& pattern) {
    MakeDosListPattern(kind_, pattern);
    return pattern;
}

}  // namespace vqdb
