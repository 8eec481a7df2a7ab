// The .cbh base driver.
#include "db/bases/TCbhBase.h"

#include <algorithm>
#include <string>

#include "db/bases/TCbhLibraryBase.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/TReadOnlyFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbField.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/fields/TIndexArray.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMeaningDate = 15;
constexpr std::int32_t kMeaningResult = 14;
constexpr std::int32_t kMeaningRound = 17;
constexpr std::int32_t kMeaningWhiteElo = 9;
constexpr std::int32_t kMeaningBlackElo = 10;
constexpr std::int32_t kMeaningEco = 18;
constexpr std::int32_t kMeaningMoves = 22;

constexpr std::uint8_t kGuidingText = 0x02;
constexpr std::uint8_t kDeleted = 0x80;
constexpr std::int64_t kAnnotationHeader = 14;
constexpr std::uint32_t kBlockLengthMask = 0xFFFFFF;
// The word of a game block: bit 31 a text, bit 30 a start-position record
// of 28 bytes follows, bits 24-29 the encoding mode.
constexpr std::uint32_t kTextBit = 1u << 31, kStartBit = 1u << 30, kModeMask = 0x3Fu << 24;
constexpr std::int64_t kStartRecord = 28;
// The smallest block that holds a game: the word and the final branch end.
constexpr std::int64_t kSmallestBlock = 5;
// The stored bytes of the opcodes that frame the move stream (a byte s
// after n moves is opcode v when s - n is the table's byte of v): a
// two-byte move follows (235), a filler (236), a branch start (254) and a
// branch end (255), the last of which ends the game.
constexpr std::uint8_t kStoredTwoByte = 0x29, kStoredFiller = 0x9F, kStoredBranch = 0xDC,
                       kStoredBranchEnd = 0x0C;
// Byte 45 of a game record: the main line's full moves, 255 for 255 or
// more; 0 where the writer left it out.
constexpr std::size_t kMainLineMoves = 45;

const char* const kMemberExtensions[4] = {".cbp", ".cbt", ".cbc", ".cbs"};

std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The member file of that extension, for reading only; Error 506 when it is
// missing or does not open.
std::unique_ptr<TReadOnlyFile> OpenMember(const TString& name, const char* extension) {
    const std::string file = FindFileIgnoringCase(name.ToStdString() + extension);
    std::unique_ptr<TReadOnlyFile> opened = TReadOnlyFile::Open(file);
    if (!opened) FatalError(Err::ArrayCannotOpenFile, file.c_str());
    return opened;
}

// Where the move stream of a mode-0 game block ends (the offset after its
// final branch end; -1 when it has none) and how many plies its main line
// (each node's first continuation) holds. Only the framing opcodes are
// told apart; the moves themselves are the game module's.
struct TStreamFrame {
    std::int64_t end = -1;
    std::int64_t mainLine = 0;
};

TStreamFrame FrameOf(const std::uint8_t* block, std::int64_t length) {
    TStreamFrame frame;
    const std::uint32_t word = LoadBE32(block);
    std::int64_t at = 4 + ((word & kStartBit) ? kStartRecord : 0);
    // Per open branch: whether its node is on the main line and already
    // has a continuation.
    struct TNode {
        bool main = true;
        bool continued = false;
    };
    std::vector<TNode> branches;
    TNode current;
    std::uint8_t moves = 0;
    while (at < length) {
        const auto code = static_cast<std::uint8_t>(block[at++] - moves);
        if (code == kStoredFiller) continue;
        if (code == kStoredBranch) {
            branches.push_back(current);
            continue;
        }
        if (code == kStoredBranchEnd) {
            if (branches.empty()) {
                frame.end = at;
                return frame;
            }
            current = branches.back();
            current.continued = true;
            branches.pop_back();
            continue;
        }
        if (code == kStoredTwoByte) at += 2;
        ++moves;
        current.main = current.main && !current.continued;
        current.continued = false;
        if (current.main) ++frame.mainLine;
    }
    return frame;
}

std::int32_t GameCount(TReadOnlyFile& cbh) {
    if (cbh.Size() < 10) return 0;
    std::uint8_t b[4];
    cbh.ReadAt(6, b, 4);
    const std::int64_t records = static_cast<std::int32_t>(LoadBE32(b));
    // The count is bounded by the records the file holds.
    const std::int64_t held = cbh.Size() / TCbhBase::kRecordSize;
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(records, held) - 1));
}

void AddField(TDbRecordPattern& pattern, std::int32_t meaning, std::int32_t type, const char* subtype,
              std::int32_t list) {
    TFieldDesc desc;
    desc.type = type;
    desc.name = PackMeaningName(meaning, TString());
    desc.subtype = TString::Copy(subtype);
    if (list >= 0) desc.subpattern = std::make_unique<TDbRecordPattern>(TCbhLibraryBase::ListPattern(list));
    pattern.Add(desc);
}

std::int32_t ListIndexOf(std::string_view name) {
    for (std::int32_t i = 0; i < TCbhLibraryBase::kLists; ++i)
        if (name == TCbhLibraryBase::ListName(i)) return i;
    return -1;
}

}  // namespace

TDbRecordPattern TCbhBase::CbhPattern() {
    TDbRecordPattern pattern;
    AddField(pattern, kMeaningWhite, kLibRefField, "Players", 0);
    AddField(pattern, kMeaningBlack, kLibRefField, "Players", 0);
    AddField(pattern, kMeaningEvent, kLibRefField, "Events", 1);
    AddField(pattern, kMeaningDate, kDateField, "F", -1);
    AddField(pattern, kMeaningAnnotator, kLibRefField, "Annotators", 2);
    AddField(pattern, kMeaningSource, kLibRefField, "Source", 3);
    AddField(pattern, kMeaningResult, kResultField, "", -1);
    AddField(pattern, kMeaningRound, kRoundField, "", -1);
    // The catalogue's text of unsigned 16-bit numbers, which a native base
    // takes as it stands.
    AddField(pattern, kMeaningWhiteElo, kIntField, "2u", -1);
    AddField(pattern, kMeaningBlackElo, kIntField, "2u", -1);
    AddField(pattern, kMeaningEco, kECOField, "", -1);
    AddField(pattern, kMeaningSite, kLibRefField, "Events", 1);
    AddField(pattern, kMeaningMoves, kChessField, "", -1);
    return pattern;
}

TCbhBase::TCbhBase(const TString& name) : name_(name), pattern_(CbhPattern()) {
    baseType_ = kCbhBase;
    cbh_ = OpenMember(name_, ".cbh");
    for (std::int32_t i = 0; i < TCbhLibraryBase::kLists; ++i) {
        std::unique_ptr<TReadOnlyFile> list = OpenMember(name_, kMemberExtensions[i]);
        lists_[static_cast<std::size_t>(i)] = list->ReadHead(list->Size());
    }
    cbg_ = OpenMember(name_, ".cbg");
    cba_ = OpenMember(name_, ".cba");
    recordCount_ = GameCount(*cbh_);
    opened_ = 1;
}

TCbhBase::~TCbhBase() = default;

std::unique_ptr<TBaseDriver> TCbhBase::OpenCbhBase(const TString& name) {
    return std::make_unique<TCbhBase>(name);
}

TShortInfo TCbhBase::GetCbhShortInfo(const TString& name) {
    const std::unique_ptr<TReadOnlyFile> cbh = OpenMember(name, ".cbh");
    return TShortInfo{TString(), GameCount(*cbh)};
}

TBaseDriverFactory TCbhBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return OpenCbhBase(name); };
    f.shortInfo = [](const TString& name) { return GetCbhShortInfo(name); };
    return f;
}

void RegisterCbhBaseType() {
    SetDefaultBaseDriverFactory(kCbhBase, TCbhBase::Factory());
}

std::unique_ptr<TBaseDriver> TCbhBase::OpenEmbedded(const TString& name) {
    const std::int32_t list = ListIndexOf(name.View());
    if (list < 0) FatalError(Err::BaseInvalidEmbeddedBaseName);
    const std::vector<std::uint8_t>& bytes = lists_[static_cast<std::size_t>(list)];
    auto sub = std::make_unique<TCbhLibraryBase>(bytes.data(), bytes.size(), list, name_, name);
    subBases_[static_cast<std::size_t>(list)] = sub.get();
    return sub;
}

TBaseInfo TCbhBase::GetBaseInfo() {
    return FileBaseInfo(name_, kCbhBase, 1);
}

TDbRecordPattern& TCbhBase::GetRecordPattern(TDbRecordPattern& pattern) {
    pattern.Clear();
    return AddFields(pattern_, pattern);
}

TString TCbhBase::GetLibraryBaseName(const TFieldDesc& field) {
    if (field.type != kLibRefField) return TString();
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const TFieldDesc& desc = pattern_.Item(i);
        if (desc.type == kLibRefField && desc.name.View() == field.name.View()) return desc.subtype;
    }
    return TString();
}

TString TCbhBase::GetEmbeddedName(std::int32_t index) {
    if (index < 0 || index >= TCbhLibraryBase::kLists) FatalError(Err::BaseInvalidEmbeddedBaseNumber);
    return TString::Copy(TCbhLibraryBase::ListName(index));
}

TShortInfo TCbhBase::GetEmbeddedShortInfo(const TString& name) {
    const std::int32_t list = ListIndexOf(name.View());
    if (list < 0) return TShortInfo{TString(), -1};
    const std::vector<std::uint8_t>& bytes = lists_[static_cast<std::size_t>(list)];
    const std::int32_t count = bytes.size() < 4
                                   ? 0
                                   : static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                                               (std::uint32_t(bytes[3]) << 24));
    return TShortInfo{TString(), count};
}

std::array<std::uint8_t, TCbhBase::kRecordSize> TCbhBase::GameRecord(std::int32_t g) {
    if (g < 0 || g >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    std::array<std::uint8_t, kRecordSize> bytes{};
    cbh_->ReadAt((static_cast<std::int64_t>(g) + 1) * kRecordSize, bytes.data(), kRecordSize);
    return bytes;
}

bool TCbhBase::IsDeleted(std::int32_t record) {
    if (record < 0 || record >= recordCount_) return false;
    return (GameRecord(record)[0] & (kGuidingText | kDeleted)) != 0;
}

void TCbhBase::Damaged(const TReadOnlyFile& file, std::int32_t g) const {
    const std::string detail = file.Name() + ", game " + std::to_string(g + 1);
    FatalError(Err::ArrayBoundsViolation, detail.c_str());
}

std::vector<std::uint8_t> TCbhBase::ReadGameData(std::int32_t g) {
    const std::array<std::uint8_t, kRecordSize> record = GameRecord(g);
    const std::int64_t gameAt = LoadBE32(record.data() + 1);
    // Unsigned, as the game offset: 0 is no annotations, and an offset with
    // its top bit set lies past the file like any other.
    const std::int64_t notesAt = LoadBE32(record.data() + 5);
    // Every game has a block; offset 0 is the file's header.
    if (gameAt <= 0 || gameAt + 4 > cbg_->Size()) Damaged(*cbg_, g);
    std::uint8_t word[4];
    cbg_->ReadAt(gameAt, word, 4);
    const std::int64_t length = LoadBE32(word) & kBlockLengthMask;
    if (length < kSmallestBlock || length > cbg_->Size() - gameAt) Damaged(*cbg_, g);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    cbg_->ReadAt(gameAt, buffer.data(), length);
    if (notesAt > 0) {
        if (notesAt + kAnnotationHeader > cba_->Size()) Damaged(*cba_, g);
        std::uint8_t header[kAnnotationHeader];
        cba_->ReadAt(notesAt, header, kAnnotationHeader);
        const std::int64_t notes = LoadBE32(header + 10);
        if (notes < kAnnotationHeader || notes > cba_->Size() - notesAt) Damaged(*cba_, g);
        const std::size_t at = buffer.size();
        buffer.resize(at + static_cast<std::size_t>(notes));
        cba_->ReadAt(notesAt, buffer.data() + at, notes);
    }
    return buffer;
}

void TCbhBase::CheckMainLine(const std::array<std::uint8_t, kRecordSize>& record, std::int32_t g,
                             const std::vector<std::uint8_t>& data) {
    const std::uint32_t word = LoadBE32(data.data());
    if ((word & (kTextBit | kModeMask)) != 0) return;
    const auto length = static_cast<std::int64_t>(word & kBlockLengthMask);
    const TStreamFrame frame = FrameOf(data.data(), length);
    // A stream that ends inside its block was cut short there when the
    // record counts more main-line moves than it holds (either side may
    // have begun).
    const std::int64_t stored = record[kMainLineMoves];
    if (frame.end >= 0 && frame.end < length && (frame.mainLine + 2) / 2 < stored) Damaged(*cbg_, g);
}

void TCbhBase::TranslateLibIndex(std::uint8_t* bytes, std::int32_t listIndex) {
    TCbhLibraryBase* list = subBases_[static_cast<std::size_t>(listIndex)];
    // The references are translated through the registered lists only.
    if (!list) FatalError(Err::BaseOpenedBaseIsNotRegistered, name_.ToStdString().c_str());
    const std::int32_t physical = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
    const auto visible = static_cast<std::uint32_t>(list->PhysicalToVisible(physical));
    bytes[0] = static_cast<std::uint8_t>(visible);
    bytes[1] = static_cast<std::uint8_t>(visible >> 8);
    bytes[2] = static_cast<std::uint8_t>(visible >> 16);
}

void TCbhBase::UnpackValue(const std::uint8_t* bytes, std::int32_t count, TDbField& field,
                           const TFieldDesc& desc) {
    const TString text =
        desc.type == kLibRefField ? name_.ConcatChar(',').Concat(desc.subtype) : desc.subtype;
    if (field.Type() == desc.type) {
        field.Unpack(kCbhBase, bytes, count, text);
        return;
    }
    const std::unique_ptr<TDbField> own = CreateField(desc);
    own->UnpackFromBase(kCbhBase, bytes, count, text);
    field.Assign(*own);
}

void TCbhBase::ReadField(const std::array<std::uint8_t, kRecordSize>& record, std::int32_t g, TDbField& field,
                         const TFieldDesc& desc) {
    std::uint8_t bytes[3] = {};
    // Three big-endian bytes reversed into machine order.
    const auto three = [&](std::int32_t at) {
        bytes[0] = record[static_cast<std::size_t>(at + 2)];
        bytes[1] = record[static_cast<std::size_t>(at + 1)];
        bytes[2] = record[static_cast<std::size_t>(at)];
    };
    const auto two = [&](std::int32_t at, bool swap) {
        bytes[0] = record[static_cast<std::size_t>(at + (swap ? 1 : 0))];
        bytes[1] = record[static_cast<std::size_t>(at + (swap ? 0 : 1))];
    };
    std::int32_t count = 0;
    switch (UnpackFieldMeaning(field.Name())) {
        case kMeaningWhite:
            three(9);
            TranslateLibIndex(bytes, 0);
            count = 3;
            break;
        case kMeaningBlack:
            three(12);
            TranslateLibIndex(bytes, 0);
            count = 3;
            break;
        case kMeaningEvent:
        case kMeaningSite:
            three(15);
            TranslateLibIndex(bytes, 1);
            count = 3;
            break;
        case kMeaningAnnotator:
            three(18);
            TranslateLibIndex(bytes, 2);
            count = 3;
            break;
        case kMeaningSource:
            three(21);
            TranslateLibIndex(bytes, 3);
            count = 3;
            break;
        case kMeaningDate:
            three(24);
            count = 3;
            break;
        case kMeaningResult:
            bytes[0] = record[27];
            count = 1;
            break;
        case kMeaningRound:
            two(29, false);
            count = 2;
            break;
        case kMeaningWhiteElo:
            two(31, true);
            count = 2;
            break;
        case kMeaningBlackElo:
            two(33, true);
            count = 2;
            break;
        case kMeaningEco:
            two(35, true);
            count = 2;
            break;
        case kMeaningMoves: {
            const std::vector<std::uint8_t> data = ReadGameData(g);
            CheckMainLine(record, g, data);
            UnpackValue(data.data(), static_cast<std::int32_t>(data.size()), field, desc);
            return;
        }
        default:
            return;
    }
    UnpackValue(bytes, count, field, desc);
}

void TCbhBase::Read(std::int32_t record, TDbRecord& into) {
    const std::array<std::uint8_t, kRecordSize> bytes = GameRecord(record);
    const TIndexArray map = MapRecordFields(pattern_, into);
    // The moves come last: until the game module reads .cbh bodies (Error
    // 803), the other fields are filled first.
    std::int32_t moves = -1;
    for (std::int32_t i = 0; i < pattern_.Count(); ++i) {
        const std::int32_t j = map.At(i);
        if (j < 0) continue;
        if (UnpackFieldMeaning(into.GetField(j).Name()) == kMeaningMoves) {
            moves = i;
            continue;
        }
        ReadField(bytes, record, into.GetField(j), pattern_.Item(i));
    }
    if (moves >= 0) ReadField(bytes, record, into.GetField(map.At(moves)), pattern_.Item(moves));
}

}  // namespace vqdb
