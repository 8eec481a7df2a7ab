// The name lists of a .cbh base as library bases.
#include "db/bases/TCbhLibraryBase.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/fields/TIndexArray.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Presents one name list, held as bytes by the caller, as a read-only base of records. The
// constructor bounds the record count by the bytes present, walks the list's tree to get the
// sorted order, and collects the records the walk did not show. From then on three numberings are
// in play: physical (place in the list), visible (physical with the hidden ones closed up) and
// sorted (place in the walk). Callers pass visible numbers to Read, which turns them into physical
// ones before it touches the bytes.
constexpr std::int64_t kHeaderBase = 28;
constexpr std::int32_t kNode = 9;

// These values index the record sizes and choose the case in each switch below, so their order
// must match the sizes in RecordSize.
enum : std::int32_t { kPlayers = 0, kEvents = 1, kAnnotators = 2, kSources = 3 };

// The standard meaning of dates (the others are in FieldCatalogue.h).
constexpr std::int32_t kMeaningDate = 15;

// Offsets in a record, node bytes included.
constexpr std::int32_t kLastName = kNode, kLastNameWidth = 30, kFirstName = 39, kFirstNameWidth = 20;
// Widths and offsets must stay within the record size of the list: the event date ends at byte 83
// of 99. The text helpers do not check this themselves.
constexpr std::int32_t kTitle = kNode, kTitleWidth = 40, kPlace = 49, kPlaceWidth = 30, kEventDate = 79;
constexpr std::int32_t kAnnotator = kNode, kAnnotatorWidth = 45;
constexpr std::int32_t kSourceTitle = kNode, kSourceTitleWidth = 25, kPublisher = 34, kPublisherWidth = 16;
// The source's own date (the publication date is at 50).
constexpr std::int32_t kSourceDate = 54;
constexpr std::int32_t kDateWidth = 4;

// Every field of a list pattern is added as a key field; only type, name and subtype differ.
void AddField(TDbRecordPattern& pattern, std::int32_t type, const TString& name, const char* subtype) {
    TFieldDesc desc;
    desc.type = type;
    desc.name = name;
    desc.subtype = TString::Copy(subtype);
    desc.flags = kFlagKey;
    pattern.Add(desc);
}

// Wraps a meaning number as a field name without extra text, the form Read later takes apart with
// UnpackFieldMeaning.
TString Meaning(std::int32_t meaning) {
    return PackMeaningName(meaning, TString());
}

}  // namespace

const char* TCbhLibraryBase::ListName(std::int32_t listIndex) {
    switch (listIndex) {
        case kPlayers:
            return "Players";
        case kEvents:
            return "Events";
        case kAnnotators:
            return "Annotators";
        case kSources:
            return "Source";
        default:
            return "";
    }
}

// An unknown list gives 0, which the constructor turns into an empty base and RecordOffset into
// offset 0, so no division by zero can occur.
std::int32_t TCbhLibraryBase::RecordSize(std::int32_t listIndex) {
    static constexpr std::int32_t kSizes[kLists] = {67, 99, 62, 68};
    return listIndex >= 0 && listIndex < kLists ? kSizes[listIndex] : 0;
}

// The order of the fields here is the order of the pattern items that Read walks through. Players
// and annotators share one shape, a single name, although a player's name is stored in two parts.
TDbRecordPattern TCbhLibraryBase::ListPattern(std::int32_t listIndex) {
    TDbRecordPattern pattern;
    switch (listIndex) {
        case kPlayers:
        case kAnnotators:
            AddField(pattern, kStringField, Meaning(kMeaningName), "");
            break;
        case kEvents:
            AddField(pattern, kStringField, Meaning(kMeaningEvent), "");
            AddField(pattern, kStringField, Meaning(kMeaningSite), "");
            AddField(pattern, kDateField, Meaning(kMeaningDate), "F");
            break;
        case kSources:
            AddField(pattern, kStringField, Meaning(kMeaningSource), "");
            // This name is plain text and not a packed meaning, which is why Read finds the
            // publisher under kMeaningOther.
            AddField(pattern, kStringField, TString::Copy("Publisher"), "");
            AddField(pattern, kDateField, Meaning(kMeaningDate), "F");
            break;
        default:
            break;
    }
    return pattern;
}

TCbhLibraryBase::TCbhLibraryBase(const std::uint8_t* list, std::size_t size, std::int32_t listIndex,
                                 const TString& baseName, const TString& listName)
    : list_(list),
      size_(size),
      listIndex_(listIndex),
      name_(baseName.ConcatChar(',').Concat(listName)),
      pattern_(ListPattern(listIndex)) {
    baseType_ = kCbhBase;
    opened_ = 1;
    // Only 1 to 4 extra header bytes are accepted; any other value counts as none. With 4 the
    // records start at byte 32, with 0 at byte 28.
    const std::int32_t extra = ReadLong(24);
    headerSize_ = kHeaderBase + (extra > 0 && extra <= 4 ? extra : 0);
    const std::int32_t recordSize = RecordSize(listIndex_);
    // The count is bounded by the records the file holds.
    std::int64_t count = std::max(ReadLong(0), 0);
    if (recordSize == 0 || static_cast<std::int64_t>(size_) < headerSize_)
        count = 0;
    else
        count = std::min<std::int64_t>(count, (static_cast<std::int64_t>(size_) - headerSize_) / recordSize);
    physicalCount_ = static_cast<std::int32_t>(count);
    recordCount_ = physicalCount_;
    sorted_.reserve(static_cast<std::size_t>(physicalCount_));
    // The walk tests links against physicalCount_, so that must be set first. The final record
    // count is known only after it, since blank and unreached records drop out.
    WalkTree(ReadLong(4));
    // When every record is shown, hidden_ stays empty and visible and physical numbers are the
    // same.
    if (static_cast<std::int32_t>(sorted_.size()) < physicalCount_) BuildHiddenList();
    recordCount_ = static_cast<std::int32_t>(sorted_.size());
}

TCbhLibraryBase::~TCbhLibraryBase() = default;

// The result is signed, so a link stored as FF FF FF FF reads as -1, which the walk takes as no
// child.
std::int32_t TCbhLibraryBase::ReadLong(std::int64_t offset) const {
    if (offset < 0 || offset + 4 > static_cast<std::int64_t>(size_)) return 0;
    return static_cast<std::int32_t>(vqbytes::LoadLE32(list_ + offset));
}

// The product is formed in 64 bits, so a large record number cannot overflow it.
std::int64_t TCbhLibraryBase::RecordOffset(std::int32_t n) const {
    const std::int32_t recordSize = RecordSize(listIndex_);
    return recordSize == 0 ? 0 : headerSize_ + static_cast<std::int64_t>(n) * recordSize;
}

// In-order walk with an explicit stack. The inner loop goes down the left children and stacks each
// node; then the top node is taken off, listed, and its right child becomes the next start. With
// root 1, left child 0 and right child 2, the stack grows to 1, 0 and the output is 0, 1, 2.
void TCbhLibraryBase::WalkTree(std::int32_t root) {
    const auto valid = [this](std::int32_t node) { return node >= 0 && node < physicalCount_; };
    std::vector<bool> met(static_cast<std::size_t>(physicalCount_), false);
    std::vector<std::int32_t> path;
    std::int32_t node = root;
    for (;;) {
        while (valid(node) && !met[static_cast<std::size_t>(node)]) {
            // Marked when stacked, not when listed, so a link back to a node still on the stack
            // also ends its branch.
            met[static_cast<std::size_t>(node)] = true;
            path.push_back(node);
            node = ReadLong(RecordOffset(node));
        }
        if (path.empty()) break;
        node = path.back();
        path.pop_back();
        // A blank record is left out of the sorted order, but its right branch is still followed.
        if (!IsEmptyRecord(node)) sorted_.push_back(node);
        node = ReadLong(RecordOffset(node) + 4);
    }
}

// Must run after the walk, as it takes the complement of sorted_. Counting upwards leaves hidden_
// ascending, which both number translations need for their binary searches.
void TCbhLibraryBase::BuildHiddenList() {
    std::vector<bool> shown(static_cast<std::size_t>(physicalCount_), false);
    for (const std::int32_t n : sorted_) shown[static_cast<std::size_t>(n)] = true;
    hidden_.clear();
    for (std::int32_t n = 0; n < physicalCount_; ++n)
        if (!shown[static_cast<std::size_t>(n)]) hidden_.push_back(n);
}

// Spaces that fill the whole width without a closing zero byte do not count as blank.
bool TCbhLibraryBase::IsBlank(std::int32_t n, std::int32_t offset, std::int32_t width) const {
    const std::int64_t at = RecordOffset(n) + offset;
    for (std::int32_t i = 0; i < width; ++i) {
        const std::uint8_t b = list_[at + i];
        if (b == 0) return true;
        if (b != ' ') return false;
    }
    return false;
}

bool TCbhLibraryBase::ZeroBytes(std::int32_t n, std::int32_t offset, std::int32_t width) const {
    const std::uint8_t* at = list_ + RecordOffset(n) + offset;
    return std::all_of(at, at + width, [](std::uint8_t b) { return b == 0; });
}

// A record is empty only if all its parts tested here are; an event with no title and place but
// with a date is still shown. The node bytes play no part.
bool TCbhLibraryBase::IsEmptyRecord(std::int32_t n) const {
    switch (listIndex_) {
        case kPlayers:
            return IsBlank(n, kLastName, kLastNameWidth) && IsBlank(n, kFirstName, kFirstNameWidth);
        case kEvents:
            return IsBlank(n, kTitle, kTitleWidth) && IsBlank(n, kPlace, kPlaceWidth) &&
                   ZeroBytes(n, kEventDate, kDateWidth);
        case kAnnotators:
            return IsBlank(n, kAnnotator, kAnnotatorWidth);
        case kSources:
            return IsBlank(n, kSourceTitle, kSourceTitleWidth) && IsBlank(n, kPublisher, kPublisherWidth) &&
                   ZeroBytes(n, kSourceDate, kDateWidth);
        default:
            return true;
    }
}

// The search for the zero byte stops at the field's width, so a field filled to its last byte does
// not run on into the next one.
std::vector<std::uint8_t> TCbhLibraryBase::Text(std::int32_t n, std::int32_t offset,
                                                std::int32_t width) const {
    const std::uint8_t* at = list_ + RecordOffset(n) + offset;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(width)));
    return std::vector<std::uint8_t>(at, end ? end : at + width);
}

std::vector<std::uint8_t> TCbhLibraryBase::Bytes(std::int32_t n, std::int32_t offset,
                                                 std::int32_t width) const {
    const std::uint8_t* at = list_ + RecordOffset(n) + offset;
    return std::vector<std::uint8_t>(at, at + width);
}

// Adds to the visible number the count of hidden records before it. With records 2, 3 and 7
// hidden, the values hidden_[i] - i are 2, 2 and 5; visible 2 passes the first two, so low ends at
// 2 and the result is 4. The number must be in range, as no check is made here.
std::int32_t TCbhLibraryBase::VisibleToPhysical(std::int32_t visible) const {
    // hidden_[i] - i, the visible records before hidden record i, rises
    // with i: the hidden records before the answer are those whose value is
    // not above `visible`.
    std::size_t low = 0, high = hidden_.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (hidden_[mid] - static_cast<std::int32_t>(mid) <= visible)
            low = mid + 1;
        else
            high = mid;
    }
    return visible + static_cast<std::int32_t>(low);
}

std::int32_t TCbhLibraryBase::PhysicalToVisible(std::int32_t physical) const {
    if (physical < 0 || physical >= physicalCount_) return -1;
    // The position found is the number of hidden records below this one. With 2, 3 and 7 hidden,
    // physical 6 finds position 2 and becomes visible 4, while physical 3 is itself hidden and
    // gives -1.
    const auto at = std::lower_bound(hidden_.begin(), hidden_.end(), physical);
    if (at != hidden_.end() && *at == physical) return -1;
    return physical - static_cast<std::int32_t>(at - hidden_.begin());
}

// The walk stores physical numbers, but callers work with visible ones, hence the translation.
std::int32_t TCbhLibraryBase::UnsortedFromSorted(std::int32_t position) {
    if (position < 0 || position >= recordCount_) return -1;
    return PhysicalToVisible(sorted_[static_cast<std::size_t>(position)]);
}

TBaseInfo TCbhLibraryBase::GetBaseInfo() {
    return FileBaseInfo(name_, kCbhBase, 1);
}

TDbRecordPattern& TCbhLibraryBase::GetRecordPattern(TDbRecordPattern& pattern) {
    pattern.Clear();
    return AddFields(pattern_, pattern);
}

void TCbhLibraryBase::Read(std::int32_t visible, TDbRecord& into) {
    if (visible < 0 || visible >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const std::int32_t p = VisibleToPhysical(visible);
    // Gives for each field of this list its place in the target record, or a negative number where
    // the target has none; those fields are skipped.
    const TIndexArray map = MapRecordFields(pattern_, into);
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const std::int32_t j = map.At(i);
        if (j < 0) continue;
        TDbField& field = into.GetField(j);
        std::vector<std::uint8_t> bytes;
        switch (listIndex_) {
            case kPlayers: {
                // "Last First"; either part alone without a blank.
                bytes = Text(p, kLastName, kLastNameWidth);
                const std::vector<std::uint8_t> first = Text(p, kFirstName, kFirstNameWidth);
                if (!bytes.empty() && !first.empty()) bytes.push_back(' ');
                bytes.insert(bytes.end(), first.begin(), first.end());
                break;
            }
            case kEvents:
                // The target field's own name decides which part of the record it receives.
                switch (UnpackFieldMeaning(field.Name())) {
                    case kMeaningEvent:
                        bytes = Text(p, kTitle, kTitleWidth);
                        break;
                    case kMeaningSite:
                        bytes = Text(p, kPlace, kPlaceWidth);
                        break;
                    case kMeaningDate:
                        bytes = Bytes(p, kEventDate, kDateWidth);
                        break;
                    default:
                        break;
                }
                break;
            case kAnnotators:
                bytes = Text(p, kAnnotator, kAnnotatorWidth);
                break;
            case kSources:
                switch (UnpackFieldMeaning(field.Name())) {
                    case kMeaningSource:
                        bytes = Text(p, kSourceTitle, kSourceTitleWidth);
                        break;
                    case kMeaningOther:
                        bytes = Bytes(p, kPublisher, kPublisherWidth);
                        break;
                    case kMeaningDate:
                        bytes = Bytes(p, kSourceDate, kDateWidth);
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
        const TFieldDesc& desc = pattern_.Item(i);
        const auto length = static_cast<std::int32_t>(bytes.size());
        // An empty vector may have a null data pointer, so a field without bytes gets this address
        // with length 0.
        static constexpr std::uint8_t kNone = 0;
        const std::uint8_t* data = bytes.empty() ? &kNone : bytes.data();
        if (field.Type() == desc.type) {
            field.Unpack(kCbhBase, data, length, desc.subtype);
        } else {
            // The target has another type: the bytes are unpacked into a field of the list's own
            // type first, and Assign carries the value over.
            const std::unique_ptr<TDbField> own = CreateField(desc);
            own->UnpackFromBase(kCbhBase, data, length, desc.subtype);
            field.Assign(*own);
        }
    }
}

}  // namespace vqdb
