// The .cbf base driver: index and record checks, unscrambling, the name
// texts split into fields, and the move body handed to the chess field.
#include "db/bases/TCbfBase.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "db/core/CbfNames.h"
#include "db/core/FileOpener.h"
#include "db/core/MessageTable.h"
#include "db/core/TBufArray.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/OemConversion.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

constexpr std::uint32_t kIndexBuffer = 5000;
constexpr std::uint32_t kGameBuffer = 40000;
// The largest block one array transfer moves.
constexpr std::size_t kPiece = 65535;

// A row's position in kFields is the field number used everywhere else: the constructor adds the
// rows to pattern_ in this order, and Read picks the data for a field by that same position.
struct TCbfFieldRow {
    std::int32_t meaning;
    std::int32_t type;
    const char* subtype;
};
constexpr TCbfFieldRow kFields[] = {
    {16, kStringField, ""}, {11, kStringField, ""}, {15, kDateField, "Y"},  {17, kRoundField, ""},
    {1, kStringField, ""},  {2, kStringField, ""},  {14, kResultField, ""}, {9, kIntField, "2u"},
    {10, kIntField, "2u"},  {20, kStringField, ""}, {18, kECOField, ""},    {19, kStringField, ""},
    {21, kStringField, ""}, {22, kChessField, ""},
};
// The enumerators number the rows of kFields, so both lists must be reordered together; the
// assertion below compares just their lengths and would pass two swapped rows. kMoves stays last
// so that Read has filled the other fields before a move body can fail to decode.
enum : std::int32_t {
    kEvent,
    kSite,
    kDate,
    kRound,
    kWhite,
    kBlack,
    kResult,
    kWhiteElo,
    kBlackElo,
    kAnnotator,
    kEco,
    kRemark,
    kSource,
    kMoves,
    kFieldCount
};
static_assert(std::size(kFields) == kFieldCount);

std::uint32_t LoadBE32(const std::uint8_t* p) {
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits would
    // not fit a signed int. The bytes 00 00 01 02 give 258.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint16_t LoadBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// name + ext as it stands, else with the extension in lower case when only
// that file exists.
std::string FileOfBase(const std::string& name, const char* upper) {
    const std::string exact = name + upper;
    if (vqbase::FileExists(exact)) return exact;
    std::string lower = exact;
    // The loop starts behind the name, so the caller's own spelling of path and base name is kept.
    // When neither spelling exists, the upper-case one is returned.
    for (std::size_t i = name.size(); i < lower.size(); ++i)
        if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<char>(lower[i] + 32);
    return vqbase::FileExists(lower) ? lower : exact;
}

// The record size sets the unit of Count and of read positions: 4 makes them index entries, 1
// makes them bytes of the game file.
std::unique_ptr<TArray> OpenReadOnly(const std::string& file, std::uint16_t recordSize,
                                     std::uint32_t buffer) {
    auto disk = OpenDiskFile(-1, file, kAccessRead, kShareNone);
    auto buffered = TBufArray::Create(std::move(disk), buffer, buffer);
    if (!buffered) FatalError(Err::ArrayCreationOfArrayFromNull);
    auto array = std::make_unique<TArray>(std::move(buffered), recordSize);
    array->File().AutoExtend(0);
    return array;
}

// Needs an array of one-byte records, since position and piece length are passed on as record
// numbers and counts. A request for 70000 bytes becomes reads of 65535 and 4465; a length of 0
// reads nothing.
void ReadBytes(TArray& array, std::int64_t position, std::uint8_t* into, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min(n - done, kPiece);
        array.Read(static_cast<std::int32_t>(position + static_cast<std::int64_t>(done)), into + done,
                   static_cast<std::uint32_t>(piece));
        done += piece;
    }
}

}  // namespace

std::uint8_t CbfNamesKey(std::size_t namesLength) {
    // The cast keeps the low eight bits. For 20 name bytes, 29 * 20 + 87 = 667, which leaves 155,
    // already odd.
    return static_cast<std::uint8_t>((0x1D * namesLength + 0x57) | 1);
}

std::uint8_t CbfMovesKey(std::size_t moveLength) {
    return static_cast<std::uint8_t>((0x35 * moveLength + 0x71) | 1);
}

std::uint8_t CbfByte11Value(std::size_t namesLength) {
    // This value is combined with a single byte and not multiplied onward, so it may be even and
    // needs no forced low bit. For 20 name bytes, 45 * 20 + 11 = 911, which leaves 143.
    return static_cast<std::uint8_t>(0x2D * namesLength + 0x0B);
}

void CbfScramble(std::uint8_t* bytes, std::size_t length, std::size_t first, std::uint8_t key,
                 std::uint8_t factor) {
    // The key depends on the distance from the end and not on the data, which is why a second pass
    // restores the bytes. In a header, byte 13 meets 59 and byte 12 meets 59 * 101 modulo 256 =
    // 71. Counting i one above the index lets the unsigned loop stop at 0, and a length not above
    // first changes nothing.
    for (std::size_t i = length; i > first; --i) {
        bytes[i - 1] ^= key;
        key = static_cast<std::uint8_t>(key * factor);
    }
}

TCbfBase::TCbfBase(const TString& name) : name_(TString::Copy(name.View())) {
    baseType_ = kCbfBase;
    oemCoding_ = 1;
    copyEventToSite_ = 0;
    for (const TCbfFieldRow& row : kFields) {
        TFieldDesc d;
        d.type = row.type;
        d.name = PackMeaningName(row.meaning, TString());
        d.subtype = TString::Copy(row.subtype);
        pattern_.Add(d);
    }
    const std::string base = name_.ToStdString();
    const std::string indexFile = FileOfBase(base, ".CBI");
    gameFile_ = FileOfBase(base, ".CBF");
    index_ = OpenReadOnly(indexFile, 4, kIndexBuffer);
    games_ = OpenReadOnly(gameFile_, 1, kGameBuffer);
    // Entry 0, the games and the entry after the last game.
    std::uint8_t first[4] = {};
    // Even a base without games needs two entries: the count and the end of the last game.
    if (index_->Count() < 2) FatalError(Err::ArrayBoundsViolation, indexFile.c_str());
    index_->Read(0, first, 1);
    const std::uint32_t entry = LoadBE32(first);
    // Zero is refused because the subtraction below would turn it into a count of -1. The upper
    // limit ensures that the end entry exists: three games store 4 and need at least five entries.
    // Bounds relies on this when it reads two entries for the last game.
    if (entry == 0 || entry > static_cast<std::uint32_t>(index_->Count() - 1))
        FatalError(Err::ArrayBoundsViolation, indexFile.c_str());
    recordCount_ = static_cast<std::int32_t>(entry - 1);
    opened_ = 1;
}

TCbfBase::~TCbfBase() = default;

std::unique_ptr<TBaseDriver> TCbfBase::CreateCbfBase(const TString& name) {
    return std::make_unique<TCbfBase>(name);
}

TShortInfo TCbfBase::ShortInfo(const TString& name) {
    TShortInfo info;
    try {
        // Just the index is opened, with a minimal buffer because one entry is read. The count is
        // reported as stored, without comparing it to the index length as the constructor does.
        const auto index = OpenReadOnly(FileOfBase(name.ToStdString(), ".CBI"), 4, 1);
        std::uint8_t first[4];
        if (index->Count() >= 1) {
            index->Read(0, first, 1);
            const std::uint32_t entry = LoadBE32(first);
            // An entry of 0, or one whose count would not fit a signed 32-bit number, leaves
            // info.count at its initial value.
            if (entry >= 1 && entry - 1 <= 0x7FFFFFFF) info.count = static_cast<std::int32_t>(entry - 1);
        }
    } catch (const fException&) {
        info.count = -1;
    }
    return info;
}

TBaseDriverFactory TCbfBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return CreateCbfBase(name); };
    f.shortInfo = [](const TString& name) { return ShortInfo(name); };
    return f;
}

void RegisterCbfBaseType() {
    SetDefaultBaseDriverFactory(kCbfBase, TCbfBase::Factory());
}

TBaseInfo TCbfBase::GetBaseInfo() {
    return FileBaseInfo(TString::Copy(name_.View()), kCbfBase, 1);
}

TDbRecordPattern& TCbfBase::GetRecordPattern(TDbRecordPattern& pattern) {
    return AddFields(pattern_, pattern);
}

void TCbfBase::Damaged(std::int32_t record) const {
    // Records count from 0 inside the driver, while the message counts from 1: record 0 is
    // reported as game 1.
    const std::string detail = gameFile_ + ", game " + std::to_string(record + 1);
    FatalError(Err::ArrayBoundsViolation, detail.c_str());
}

std::pair<std::int64_t, std::int64_t> TCbfBase::Bounds(std::int32_t record) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    std::uint8_t entries[8];
    index_->Read(record + 1, entries, 2);
    // The arithmetic is done in 64 bits so that an entry that is too small becomes negative and is
    // caught below instead of wrapping. For record 0, entries of 102 and 253 give offset 100 and
    // end 250.
    const std::int64_t offset = std::int64_t{LoadBE32(entries)} - (record + 2);
    const std::int64_t end = std::int64_t{LoadBE32(entries + 4)} - (record + 3);
    if (offset < 0 || end < offset + static_cast<std::int64_t>(kCbfHeaderBytes) || end > games_->Count())
        Damaged(record);
    return {offset, end};
}

// Byte 11 still carries its second layer afterwards, since removing that needs the name lengths;
// ReadGame does it. IsDeleted needs byte 10 alone and can use the header as it is.
void TCbfBase::ReadHeader(std::int64_t offset, std::uint8_t* header) {
    ReadBytes(*games_, offset, header, kCbfHeaderBytes);
    CbfScramble(header, kCbfHeaderBytes, 0, kCbfHeaderKey, kCbfHeaderFactor);
}

TCbfGame TCbfBase::ReadGame(std::int32_t record) {
    const auto [offset, end] = Bounds(record);
    TCbfGame game;
    std::uint8_t* h = game.header;
    ReadHeader(offset, h);
    // The low six bits are the two name lengths, at most 63 each. The top two bits of both bytes
    // belong to the ECO number that Read assembles.
    const std::size_t a = h[4] & 63, b = h[5] & 63;
    h[11] ^= CbfByte11Value(a + b);
    const std::uint16_t stored = LoadBE16(h + 2);
    // The stored number is the move length plus one; 0 would wrap around in the unsigned
    // subtraction below.
    if (stored == 0) Damaged(record);
    const std::size_t moveLength = stored - 1u;
    const std::size_t further = LoadBE16(h + 6);
    const std::size_t start = (h[10] & 1) ? kCbfStartBytes : 0;
    const std::size_t bodyBytes = start + moveLength + further;
    // This check comes before any buffer is sized or filled from the stored lengths. A record
    // longer than its parts is accepted, and the surplus is ignored.
    if (end - offset < static_cast<std::int64_t>(kCbfHeaderBytes + a + b + bodyBytes)) Damaged(record);

    game.names.resize(a + b);
    game.firstNameLength = a;
    auto* names = reinterpret_cast<std::uint8_t*>(game.names.data());
    ReadBytes(*games_, offset + static_cast<std::int64_t>(kCbfHeaderBytes), names, a + b);
    CbfScramble(names, a + b, 0, CbfNamesKey(a + b), kCbfNamesFactor);
    // The conversion works on readable characters, so it has to follow the unscrambling. It runs
    // in place, which keeps firstNameLength valid as the split point.
    if (oemCoding_) OemToAnsiInPlace(game.names.data(), game.names.size());

    // The body has a six-byte prefix: header bytes 10 and 11, then the move length and the further
    // length, both little-endian. Start position, moves and further bytes follow. With 33, 80 and
    // 10 bytes of these, the body takes 129 bytes and the moves begin at 39.
    game.body.resize(6 + bodyBytes);
    std::uint8_t* body = game.body.data();
    body[0] = h[10];
    body[1] = h[11];
    vqbytes::StoreLE16(body + 2, static_cast<std::uint16_t>(moveLength));
    vqbytes::StoreLE16(body + 4, static_cast<std::uint16_t>(further));
    ReadBytes(*games_, offset + static_cast<std::int64_t>(kCbfHeaderBytes + a + b), body + 6, bodyBytes);
    // The pointer skips the plain start position, and the length stops before the plain further
    // bytes. Starting at 1 leaves the first move byte alone, so move data of 0 or 1 bytes is
    // unchanged.
    CbfScramble(body + 6 + start, moveLength, 1, CbfMovesKey(moveLength), kCbfMovesFactor);
    return game;
}

bool TCbfBase::IsDeleted(std::int32_t record) {
    const auto [offset, end] = Bounds(record);
    (void)end;
    std::uint8_t header[kCbfHeaderBytes];
    ReadHeader(offset, header);
    return (header[10] & 0x80) != 0;
}

void TCbfBase::Read(std::int32_t record, TDbRecord& into) {
    if (record < 0 || record >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
    const TIndexArray map = MapRecordFields(pattern_, into);
    const TCbfGame game = ReadGame(record);
    const std::string_view names(game.names);
    const TCbfGameNames n = CbfGameNames(names.substr(0, game.firstNameLength),
                                         names.substr(game.firstNameLength), copyEventToSite_);
    const std::uint8_t* h = game.header;

    auto rating = [](std::uint8_t code) {
        std::array<std::uint8_t, 2> v{};
        // A code of 0 means no rating and stays 0. Other codes count in steps of five from 1600: 1
        // gives 1605, 200 gives 2600 and 255 gives 2875.
        if (code) vqbytes::StoreLE16(v.data(), static_cast<std::uint16_t>(5 * (code + 320)));
        return v;
    };
    const std::array<std::uint8_t, 2> whiteElo = rating(h[8]), blackElo = rating(h[9]);
    std::array<std::uint8_t, 2> eco{};
    // A game with its own start position gets ECO number 0. Otherwise nine bits are joined: five
    // from byte 10, two from byte 4 and two from byte 5. Parts of 5, 1 and 2 give 5 + 32 + 256 =
    // 293.
    if ((h[10] & 1) == 0)
        vqbytes::StoreLE16(eco.data(), static_cast<std::uint16_t>(((h[10] >> 1) & 31) | (h[4] >> 6) << 5 |
                                                                  (h[5] >> 6) << 7));

    for (std::int32_t i = 0; i < kFieldCount; ++i) {
        const std::int32_t j = map.At(i);
        // A negative entry means the caller's record has no place for this field.
        if (j < 0) continue;
        std::string_view text;
        const std::uint8_t* bytes = nullptr;
        std::size_t length = 0;
        switch (i) {
            case kEvent:
                text = n.event;
                break;
            case kSite:
                text = n.site;
                break;
            case kRound:
                text = n.round;
                break;
            case kWhite:
                text = n.white;
                break;
            case kBlack:
                text = n.black;
                break;
            case kAnnotator:
                text = n.annotator;
                break;
            case kRemark:
                text = n.remark;
                break;
            case kSource:
                text = n.source;
                break;
            case kDate:
                bytes = h + 0, length = 1;
                break;
            case kResult:
                bytes = h + 1, length = 1;
                break;
            case kWhiteElo:
                bytes = whiteElo.data(), length = 2;
                break;
            case kBlackElo:
                bytes = blackElo.data(), length = 2;
                break;
            case kEco:
                bytes = eco.data(), length = 2;
                break;
            // Of the field numbers, kMoves is the one left for this branch.
            default:
                bytes = game.body.data(), length = game.body.size();
                break;
        }
        // A null pointer marks the text fields, because the other cases set bytes. An empty text
        // passes on with length 0.
        if (!bytes) bytes = reinterpret_cast<const std::uint8_t*>(text.data()), length = text.size();
        const TFieldDesc& d = pattern_.Item(i);
        TDbField& target = into.GetField(j);
        if (target.Type() == d.type) {
            target.Unpack(kCbfBase, bytes, static_cast<std::int32_t>(length), d.subtype);
        } else {
            // When the target has another type, the value is unpacked into a temporary field of
            // the base's own type, and Assign carries it over.
            const std::unique_ptr<TDbField> made = CreateField(d);
            made->UnpackFromBase(kCbfBase, bytes, static_cast<std::int32_t>(length), d.subtype);
            target.Assign(*made);
        }
    }
}

}  // namespace vqdb
