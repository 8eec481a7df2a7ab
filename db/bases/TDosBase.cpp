// The DOS-format base driver: opening, the record pattern, reading games
// with their comments, the deleted and commented games and the name lists.
#include "db/bases/TDosBase.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/ByteOrder.h"
#include "db/bases/TDosLibraryBase.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/core/TCachedFile.h"
#include "db/core/TDiskFile.h"
#include "db/core/TDosComments.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"

namespace vqdb {
namespace {

// Opens the member files of a DOS-format base for reading and fills records from them. The
// constructor takes the game count from the info file first, then loads the deleted marks and the
// comment index into memory, while headers, moves and comments are read on demand. A fixed table
// of ten rows drives the record pattern and tells which header word feeds each field; the moves
// come last and from a file of their own. Read and the search share UnpackHeader and UnpackMoves,
// and the search skips the second for games whose header already fails.
struct TPatternRow {
    std::int32_t meaning;
    std::int32_t type;
    const char* subtype;
    std::int32_t word;  // in the .BGH record; -1 for the moves
};
// A row's index is also its field's index in pattern_, so the order matters and the moves must
// stay last, at kMovesField. The word column has gaps: words 7 and 9 are not read.
constexpr TPatternRow kRows[] = {
    {1, kLibRefField, "Players", 0}, {2, kLibRefField, "Players", 1}, {14, kResultField, "", 2},
    {15, kDateField, "Y", 3},        {11, kLibRefField, "Places", 4}, {16, kLibRefField, "Events", 5},
    {17, kRoundField, "", 6},        {18, kECOField, "", 8},          {19, kLibRefField, "Remarks", 10},
    {22, kChessField, "", -1},
};
constexpr std::int32_t kFields = 10;
static_assert(std::size(kRows) == kFields);
constexpr std::int32_t kMovesField = 9;
// Room kept before the move bytes for the pointer to the comments reader, which UnpackMoves writes
// there.
constexpr std::uint32_t kBodyFront = sizeof(void*);

// Counts and positions of the returned array are in units of recordSize: 4 for the offsets file, 1
// where single bytes are addressed. A buffer of 0 reads straight from the disk file, as is done
// for the files that are read once at opening.
std::unique_ptr<TArray> OpenMember(const std::string& file, std::uint16_t recordSize, std::uint32_t buffer,
                                   std::uint32_t readAhead) {
    auto disk = TDiskFile::OpenNamed(-1, file, kAccessRead, kShareRead);
    std::unique_ptr<TArrayFile> array;
    if (buffer > 0)
        array = TBufArray::Create(std::move(disk), buffer, readAhead);
    else
        array = std::move(disk);
    if (!array) FatalError(Err::ArrayCreationOfArrayFromNull, file.c_str());
    return std::make_unique<TArray>(std::move(array), recordSize);
}

// Unpacks straight into the target when the types agree; otherwise a temporary field of the base's
// own type takes the bytes and is assigned to the target, which converts the value.
void UnpackInto(TDbField& field, const TFieldDesc& desc, const std::uint8_t* bytes, std::int32_t length,
                const TString& text) {
    if (field.Type() == desc.type) {
        field.Unpack(kDosBase, bytes, length, text);
        return;
    }
    const std::unique_ptr<TDbField> temporary = CreateField(desc);
    temporary->Unpack(kDosBase, bytes, length, text);
    field.Assign(*temporary);
}

}  // namespace

// The name comes without an extension, and the file is found even if its letter case differs.
std::string TDosBase::MemberFile(const TString& name, const char* extension) {
    return FindFileIgnoringCase(name.ToStdString() + extension);
}

// ReadInfo must come before ReadDeleted and ReadIndex, since both size their subsets by the record
// count it sets.
TDosBase::TDosBase(const TString& name) : name_(name) {
    baseType_ = kDosBase;
    headers_ = OpenMember(MemberFile(name_, ".BGH"), kHeaderWords * 2, 2000, 2000);
    offsets_ = OpenMember(MemberFile(name_, ".BBA"), 4, 5000, 5000);
    bodies_ = OpenMember(MemberFile(name_, ".BGB"), 1, 40000, 40000);
    ReadInfo();
    descriptors_ = OpenMember(MemberFile(name_, ".DSC"), 1, 5000, 4000);
    commentBodies_ = OpenMember(MemberFile(name_, ".BDY"), 1, 10000, 8000);
    {
        const std::string file = MemberFile(name_, ".LIB");
        auto disk = TDiskFile::OpenNamed(-1, file, kAccessRead, kShareRead);
        // The size is capped at the largest signed 32-bit number before the cast, so it cannot
        // turn negative.
        const std::int32_t size = static_cast<std::int32_t>(
            std::min<std::uint32_t>(GetFileSizeNamed(file), static_cast<std::uint32_t>(INT32_MAX)));
        // Held by a shared pointer, because every list opened through OpenEmbedded is handed this
        // same array.
        library_ = std::make_shared<TArray>(std::make_unique<TCachedFile>(std::move(disk), size, false), 1);
    }
    ReadDeleted();
    BuildPattern();
    ReadIndex();
    opened_ = 1;
}

TDosBase::~TDosBase() = default;

std::unique_ptr<TBaseDriver> TDosBase::CreateDosBase(const TString& name) {
    return std::make_unique<TDosBase>(name);
}

// Games are counted from 1 in the message. ReadIndex passes -1 for a fault that belongs to no
// game, which shows as game 0.
void TDosBase::Bounds(const char* extension, std::int32_t game) const {
    const std::string detail = MemberFile(name_, extension) + ", game " + std::to_string(game + 1);
    FatalError(Err::ArrayBoundsViolation, detail.c_str());
}

void TDosBase::ReadInfo() {
    const std::unique_ptr<TArray> info = OpenMember(MemberFile(name_, ".BFI"), 1, 0, 0);
    std::uint8_t bytes[kInfoSize] = {};
    if (info->Count() < kInfoSize) FatalError(Err::BaseUnsupportedFormatVersion, kBanner);
    info->Read(0, bytes, kInfoSize);
    // The first 44 bytes must equal the banner, or the base is refused as an unsupported version.
    if (std::memcmp(bytes, kBanner, 44) != 0) FatalError(Err::BaseUnsupportedFormatVersion, kBanner);
    flagByte_ = bytes[44];
    // The count is stored unsigned at offset 49; a value beyond the signed range is cut to
    // INT32_MAX.
    recordCount_ =
        static_cast<std::int32_t>(std::min<std::uint32_t>(vqbytes::LoadLE32(bytes + 49), INT32_MAX));
    // Byte 53 is the length of the description that follows it. The cap of 254 keeps the text from
    // reaching past offset 308.
    const std::size_t length = std::min<std::size_t>(bytes[53], 254);
    description_ = TString::Copy(std::string_view(reinterpret_cast<const char*>(bytes + 54), length));
}

// Reads the same fields as ReadInfo without opening the base, so the offsets in both must be
// changed together. A missing file, a short one or a wrong banner gives the count -1 here where
// ReadInfo raises an error.
TShortInfo TDosBase::ShortInfo(const TString& name) {
    const std::string file = MemberFile(name, ".BFI");
    if (!FileExists(file)) return TShortInfo{TString(), -1};
    const std::unique_ptr<TArray> info = OpenMember(file, 1, 0, 0);
    std::uint8_t bytes[kInfoSize] = {};
    if (info->Count() < kInfoSize) return TShortInfo{TString(), -1};
    info->Read(0, bytes, kInfoSize);
    if (std::memcmp(bytes, kBanner, 44) != 0) return TShortInfo{TString(), -1};
    const std::size_t length = std::min<std::size_t>(bytes[53], 254);
    return TShortInfo{
        TString::Copy(std::string_view(reinterpret_cast<const char*>(bytes + 54), length)),
        static_cast<std::int32_t>(std::min<std::uint32_t>(vqbytes::LoadLE32(bytes + 49), INT32_MAX))};
}

// The deleted marks are copied into memory, so that the user's file is only
// read.
void TDosBase::ReadDeleted() {
    const std::unique_ptr<TArray> file = OpenMember(MemberFile(name_, ".BID"), 1, 0, 0);
    const std::int32_t size = file->Count();
    if (size < TDbSubset::kOldHeaderSize) FatalError(Err::SubsetMaskExceedsArray);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file->Read(0, bytes.data(), static_cast<std::uint32_t>(size));
    const auto marked = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes.data() + 85));
    // The mask needs one bit per record, rounded up to whole bytes: 10 records take 2. The sum is
    // done in 64 bits so that a huge count cannot overflow and pass the check.
    if (marked < 0 || TDbSubset::kOldHeaderSize + (std::int64_t{marked} + 7) / 8 > size)
        FatalError(Err::SubsetMaskExceedsArray);
    deleted_ = TDbSubset::CreateTmp(recordCount_);
    // The mask and the base may disagree on the number of records. Games beyond the mask count as
    // not deleted, and bits beyond the last game are ignored.
    const std::int32_t n = std::min(marked, recordCount_);
    for (std::int32_t r = 0; r < n; ++r)
        if (bytes[static_cast<std::size_t>(TDbSubset::kOldHeaderSize + r / 8)] & (0x80 >> (r % 8)))
            deleted_->IncludeRange(r, 1);
}

// The index is sorted in memory (by game, keeping the file's order among
// records of one game); the first record of a game with an address counts.
void TDosBase::ReadIndex() {
    const std::unique_ptr<TArray> index = OpenMember(MemberFile(name_, ".NDX"), 8, 1000, 1000);
    const std::int32_t records = index->Count();
    // The leading header records are not entries; without this check the subtraction below would
    // give a negative size.
    if (records < kIndexHeaderRecords) Bounds(".NDX", -1);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(records - kIndexHeaderRecords) * 8);
    if (!bytes.empty())
        index->Read(kIndexHeaderRecords, bytes.data(),
                    static_cast<std::uint32_t>(records - kIndexHeaderRecords));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries(bytes.size() / 8);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {vqbytes::LoadLE32(&bytes[8 * i]), vqbytes::LoadLE32(&bytes[8 * i + 4])};
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    commented_ = TDbSubset::CreateTmp(recordCount_);
    commentAddress_.clear();
    for (const auto& [game, address] : entries) {
        // Games are counted from 1 in this file, so 0 names none. An address of 0 means no comment
        // and is dropped, which lets CommentAddress use 0 as its answer for none.
        if (game == 0 || address == 0 || game > static_cast<std::uint32_t>(recordCount_)) continue;
        const auto g = static_cast<std::int32_t>(game - 1);
        // Equal games are neighbours after the sort, so looking at the last entry is enough. From
        // (3, 0), (3, 120), (3, 400) only address 120 is kept, for game index 2. The list stays in
        // ascending order, as CommentAddress requires.
        if (!commentAddress_.empty() && commentAddress_.back().first == g) continue;
        commentAddress_.emplace_back(g, address);
        commented_->IncludeRange(g, 1);
    }
}

// Each library field also carries the pattern of the list it refers to. The lookup result is used
// without a test, so a library row added to the table must name a list that DosListKindNamed
// knows.
void TDosBase::BuildPattern() {
    pattern_.Clear();
    for (const TPatternRow& row : kRows) {
        auto desc = std::make_unique<TFieldDesc>();
        desc->type = row.type;
        desc->name = PackMeaningName(row.meaning, TString());
        desc->subtype = TString::TStringFromText(row.subtype);
        if (row.type == kLibRefField) {
            desc->subpattern = std::make_unique<TDbRecordPattern>();
            MakeDosListPattern(*DosListKindNamed(row.subtype), *desc->subpattern);
        }
        pattern_.Add(std::move(desc));
    }
}

std::unique_ptr<TBaseDriver> TDosBase::OpenEmbedded(const TString& name) {
    const TDosListKind* kind = DosListKindNamed(name.View());
    if (!kind) FatalError(Err::BaseInvalidEmbeddedBaseName);
    return std::make_unique<TDosLibraryBase>(library_, *kind, name_, flagByte_);
}

TBaseInfo TDosBase::GetBaseInfo() {
    TBaseInfo info = FileBaseInfo(name_, kDosBase, flagByte_ == 1);
    info.description = description_;
    return info;
}

// Binary search over the entries ReadIndex built; 0 means the game has no comment.
std::uint32_t TDosBase::CommentAddress(std::int32_t game) const {
    const auto it = std::lower_bound(commentAddress_.begin(), commentAddress_.end(), game,
                                     [](const auto& entry, std::int32_t g) { return entry.first < g; });
    return it != commentAddress_.end() && it->first == game ? it->second : 0;
}

// Leaves the game's bytes in body after `front` bytes that the caller fills in. A game ends where
// the next one starts: offsets 100 and 160 with a front of 8 give a body of 68 bytes, the moves
// from index 8 on.
void TDosBase::ReadBody(std::int32_t game, std::vector<std::uint8_t>& body, std::size_t front) {
    const std::int32_t listed = offsets_->Count();
    if (game >= listed) Bounds(".BBA", game);
    std::uint8_t bytes[8];
    // The last listed game has no following offset, so one entry is read and the end of the body
    // file closes it.
    const bool last = game + 1 >= listed;
    offsets_->Read(game, bytes, last ? 1 : 2);
    const std::uint32_t size = static_cast<std::uint32_t>(bodies_->Count());
    const std::uint32_t start = vqbytes::LoadLE32(bytes);
    const std::uint32_t end = last ? size : vqbytes::LoadLE32(bytes + 4);
    // Tested before the subtraction, because an end below the start would wrap round to a huge
    // unsigned length.
    if (start > size || end > size || end < start) Bounds(".BBA", game);
    body.resize(front + (end - start));
    if (end > start) bodies_->Read(static_cast<std::int32_t>(start), body.data() + front, end - start);
}

// Returns false, without reading the file, when the target wants no header field. The search
// relies on this: false means that nothing was tested yet, not that the game failed.
bool TDosBase::UnpackHeader(std::int32_t record, const TIndexArray& map, TDbRecord& into) {
    bool header = false;
    for (std::int32_t i = 0; i < kMovesField; ++i) header |= map.At(i) >= 0;
    if (!header) return false;
    if (record >= headers_->Count()) Bounds(".BGH", record);
    std::uint8_t words[kHeaderWords * 2];
    headers_->Read(record, words, 1);
    for (std::int32_t i = 0; i < kMovesField; ++i) {
        const std::int32_t target = map.At(i);
        if (target < 0) continue;
        const TFieldDesc& desc = pattern_.Item(i);
        const TPatternRow& row = kRows[i];
        // A library reference needs the full name of its list, the base name and list name joined
        // by a comma, as in "Games,Players" for a base called Games. Other fields take their
        // subtype as it is.
        const TString text =
            row.type == kLibRefField ? name_.ConcatChar(',').Concat(desc.subtype) : desc.subtype;
        // Each field gets exactly two bytes; the ECO field with word 8 reads bytes 16 and 17.
        UnpackInto(into.GetField(target), desc, words + 2 * row.word, 2, text);
    }
    return true;
}

void TDosBase::UnpackMoves(std::int32_t record, const TIndexArray& map, TDbRecord& into) {
    const std::int32_t target = map.At(kMovesField);
    if (target < 0) return;
    TDbField& moves = into.GetField(target);
    // Runs before the pointer is written, since resizing the buffer may move it.
    ReadBody(record, buffer_, kBodyFront);
    // A search tests the moves only: no comments are needed.
    std::unique_ptr<TDosComments> comments;
    const std::uint32_t address = CommentAddress(record);
    if (address != 0 && moves.UnpackOp() != TUnpackOp::AndTest)
        comments = std::make_unique<TDosComments>(*descriptors_, *commentBodies_, address, record);
    // Null when there are no comments or none are wanted; the pointer is still written, so the
    // front always holds a valid value. The reader belongs to this call, so the field must be done
    // with it by the time Unpack returns.
    TDosCommentsReader* reader = comments.get();
    std::memcpy(buffer_.data(), &reader, sizeof reader);
    UnpackInto(moves, pattern_.Item(kMovesField), buffer_.data(), static_cast<std::int32_t>(buffer_.size()),
               pattern_.Item(kMovesField).subtype);
}

void TDosBase::Read(std::int32_t record, TDbRecord& into) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const TIndexArray map = MapRecordFields(pattern_, into);
    UnpackHeader(record, map, into);
    UnpackMoves(record, map, into);
}

// The header words are tested first; a game they already fail is not read
// further.
bool TDosBase::OwnSearchPass(TDbSubset& subset, TDbRecord& criteria1, TDbRecord& criteria2) {
    TRecordSet work(*this, subset);
    TDbSubset& records = work.Records();
    const std::unique_ptr<TDbRecord> record = MakeSearchRecord(*this, criteria1, criteria2);
    // One record serves the whole search, so the field map is worked out once and not for each
    // game.
    const TIndexArray map = MapRecordFields(pattern_, *record);
    {
        TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(),
                         std::max(records.CurLength() / 50, 2000));
        SearchWalk(records, [&](std::int32_t r) {
            // The record is reused, so the results of the previous game must be cleared before the
            // next one is tested.
            record->ResetCritResults();
            if (UnpackHeader(r, map, *record) && !record->CritsMatch()) return false;
            UnpackMoves(r, map, *record);
            return record->CritsMatch();
        });
    }
    work.Finish();
    return true;
}

TDbRecordPattern& TDosBase::GetRecordPattern(TDbRecordPattern& pattern) {
    pattern.Clear();
    return AddFields(pattern_, pattern);
}

// A number out of range is answered with false, not with an error.
bool TDosBase::IsDeleted(std::int32_t record) {
    return record >= 0 && record < recordCount_ && deleted_->Item(record) != 0;
}

bool TDosBase::OwnCommented(TDbSubset& subset) {
    TProgressRun run(LookupMessage(Number(Err::Searching)).ToStdString().c_str(), 2000);
    // The set was built at opening, so no game has to be read; the result keeps only games that
    // were in the subset already.
    subset.Intersect(*commented_);
    return true;
}

// Returns the bare list name, such as "Players" for both White and Black, without the base name
// that UnpackHeader puts before it. A field that is no library reference, or has no namesake here,
// gives an empty text.
TString TDosBase::GetLibraryBaseName(const TFieldDesc& field) {
    if (field.type != kLibRefField) return TString();
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const TFieldDesc& desc = pattern_.Item(i);
        if (desc.type == kLibRefField && NameEquals(desc.name, field.name)) return desc.subtype;
    }
    return TString();
}

TString TDosBase::GetEmbeddedName(std::int32_t index) {
    const TDosListKind* kind = DosListKind(index);
    if (!kind) FatalError(Err::BaseInvalidEmbeddedBaseNumber);
    return TString::TStringFromText(kind->name);
}

// An unknown name gives the count -1, where OpenEmbedded raises an error. The count comes from the
// library file that is already open, so no list base is created.
TShortInfo TDosBase::GetEmbeddedShortInfo(const TString& name) {
    const TDosListKind* kind = DosListKindNamed(name.View());
    if (!kind) return TShortInfo{TString(), -1};
    return TShortInfo{TString(), DosListCount(library_->File(), *kind)};
}

TBaseDriverFactory TDosBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return CreateDosBase(name); };
    f.shortInfo = [](const TString& name) { return ShortInfo(name); };
    return f;
}

void RegisterDosBaseType() {
    SetDefaultBaseDriverFactory(kDosBase, TDosBase::Factory());
}

}  // namespace vqdb
