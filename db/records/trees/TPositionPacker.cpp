// The incremental position packer over the tree library's pack table.
#include "db/records/trees/TPositionPacker.h"

#include <bit>

#include "db/core/MessageTable.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPackedBoardKey.h"
#include "db/records/trees/TTreeGamer.h"

namespace vqdb {
namespace {

using D = TPackedBoardData;

// Sections of the pack table (word offsets).
constexpr std::uint32_t kBlackPawnCounts = 65536;
constexpr std::uint32_t kPawnsOne = 131072;  // + 6 * group + rank index
constexpr std::uint32_t kPawnsTwo = 131168;  // + 16 * group + pair code
constexpr std::uint32_t kMinorCodes = 131424;
constexpr std::uint32_t kMajorCodes = 131680;

// Entry 20 + v takes feature kFeatureOf[v].
constexpr int kFeatureOf[10] = {10, 11, 2, 8, 3, 9, 6, 7, 4, 5};
// And feature t goes to entry 20 + kEntryOf[t] (features 0 and 1 have none).
constexpr int kEntryOf[12] = {-1, -1, 2, 4, 8, 9, 6, 7, 3, 5, 0, 1};
constexpr std::int32_t kX1[4] = {-1, 151904, 152032, -1};
constexpr std::int32_t kX2[4] = {0, 64, 4096, 0};
constexpr std::int32_t kX3[4] = {-1, 141152, 141216, 141280};
constexpr std::int32_t kX4[4] = {0, 32, 32, 1024};
constexpr std::int32_t kX5[4] = {-1, 132832, 132960, -1};

constexpr std::int32_t Sum(std::int32_t a, std::int32_t b) {
    return a < 0 ? -1 : a + b;
}

// A base of -1 with a count that needs a code (a selector of 3 into a
// three-entry table) is no code: the key comes from PackPosition.
constexpr std::int32_t kNoCode = -2;

// Entry 30 of an e.p. right: the e.p. byte ORed with this (4 in the older
// build's keys).
#ifdef VQ_DB_LEGACY
constexpr std::uint32_t kEnPassantFlag = 4;
#else
constexpr std::uint32_t kEnPassantFlag = 1;
#endif

}  // namespace

const TArborEntries& TPositionPacker::Entries() const {
#ifdef VQ_DB_LEGACY
    return bound_;
#else
    return ArborEntries();
#endif
}

bool TPositionPacker::Init(TTreeGamer& replayer) {
    table_ = Entries().GetPackTab ? Entries().GetPackTab() : nullptr;
    if (!table_) return false;
    bits_.Allocate(32);
    replayer_ = &replayer;
    key_ = bits_.GetBuffer();
    length_ = 0;
    missing_ = false;
    fresh_ = true;
    return true;
}

void TPositionPacker::Open(TTreeGamer& replayer) {
    if (!Init(replayer)) FatalError(Err::ArrayFileNotFound, "addonce1.dll");
}

void TPositionPacker::Put(int entry, std::uint32_t index) {
    const std::uint32_t code = index < kPackTableWords ? table_[index] : 0;
    if (code == 0)
        missing_ = true;
    else
        bits_.SetValue(entry, code);
}

void TPositionPacker::PutFeature(int v, const std::uint32_t* features) {
    const std::int32_t base = bases_[static_cast<std::size_t>(v)];
    if (base == kNoCode)
        missing_ = true;
    else if (base < 0)
        bits_.SetValue(20 + v, 0);
    else
        Put(20 + v, static_cast<std::uint32_t>(base) + features[kFeatureOf[v]]);
}

std::int32_t TPositionPacker::Pack(TPackedBoardKey& board) {
    D& d = board.Data();
    std::uint32_t& mask = d.changeMask;
    if (fresh_) {
        mask = 0xFFFFFFFFu;
        fresh_ = false;
    }
    if (d.overflow) return PackFallback();
    if (mask & 1) Put(0, d.pawnCounts[0]);
    if (mask & 2) Put(1, kBlackPawnCounts + d.pawnCounts[1]);
    for (std::uint32_t files = (mask >> 2) & 0xFFFF; files; files &= files - 1) {
        const int g = std::countr_zero(files);
        const std::uint32_t kind = (d.pawnCounts[g >> 3] >> (2 * (g & 7))) & 3;
        const std::uint32_t b = d.pawnFiles[g];
        const int entry = g < 8 ? 4 + 2 * g : 5 + 2 * (g - 8);
        if (kind == 0)
            bits_.SetValue(entry, 0);
        else if (kind == 1)
            Put(entry, kPawnsOne + 6u * static_cast<std::uint32_t>(g) + b);
        else if (kind == 2)
            Put(entry, kPawnsTwo + 16u * static_cast<std::uint32_t>(g) + b);
        else
            bits_.SetValue(entry, 6u << 27 | (b & 63));
    }
    const std::uint32_t* f = d.features;
    std::uint32_t features = mask >> 18 & 0xFFF;
    if (mask & TPackedBoardKey::MaskOfFeature(D::kMinor)) {
        Put(3, kMinorCodes + f[D::kMinor]);
        const std::uint32_t w = (f[D::kMinor] >> 4) & 3, b = f[D::kMinor] & 3;
        const std::uint32_t wn = (f[D::kMinor] >> 6) & 3, bn = (f[D::kMinor] >> 2) & 3;
        bases_[6] = kX3[w];
        bases_[7] = Sum(kX3[b], kX4[b]);
        bases_[8] = wn == 3 ? kNoCode : kX5[wn];
        bases_[9] = bn == 3 ? kNoCode : Sum(kX5[bn], kX2[bn]);
        features |= 0xF0;  // features 4-7 follow their bases
    }
    if (mask & TPackedBoardKey::MaskOfFeature(D::kMajor)) {
        Put(2, kMajorCodes + f[D::kMajor]);
        const std::uint32_t wq = (f[D::kMajor] >> 5) & 3, bq = f[D::kMajor] & 3;
        const std::uint32_t wr = (f[D::kMajor] >> 7) & 7, br = (f[D::kMajor] >> 2) & 7;
        bases_[0] = wq == 3 ? kNoCode : kX1[wq];
        bases_[1] = bq == 3 ? kNoCode : Sum(kX1[bq], kX2[bq]);
        bases_[2] = wr == 0 || wr == 1 || wr == 4 ? 132704 : -1;
        bases_[3] = wr == 1 ? 143328 : wr == 4 ? 143712 : wr == 5 ? 143392 : wr == 6 ? 143456 : -1;
        bases_[4] = br == 0 || br == 1 || br == 4 ? 132768 : -1;
        bases_[5] = br == 1 ? 143520 : br == 4 ? 147808 : br == 5 ? 143584 : br == 6 ? 143648 : -1;
        features |= 0xF0C;  // kings, rooks and queens follow their bases
    }
    for (features &= 0xFFC; features; features &= features - 1)
        PutFeature(kEntryOf[std::countr_zero(features)], f);
    if (mask & TPackedBoardKey::kMaskEnPassant)
        bits_.SetValue(30, d.enPassant ? (4u << 27 | (d.enPassant | kEnPassantFlag)) : (1u << 27));
    bits_.SetValue(31, 1u << 27 | (d.side & 1u));
    if (!missing_) {
        const std::int32_t length = bits_.Finish();
        if (length <= kMaxKeyBytes) {
            mask = 0;
            key_ = bits_.GetBuffer();
            return length_ = length;
        }
    }
    // A code the table lacks or a key too long for the library: the library
    // packs, and the next call rebuilds every entry.
    missing_ = false;
    mask = 0xFFFFFFFFu;
    return PackFallback();
}

std::int32_t TPositionPacker::PackFallback() {
    ARBOR_Position position{};
    position.reserved[0] = 5;
    position.board = replayer_->GetBoard();
    position.side = replayer_->SideToMove();
    position.castling = replayer_->GetCastling();
    position.ep = replayer_->GetEnPassant();
    fallback_.fill(0);
    key_ = fallback_.data();
    if (!Entries().PackPosition) return length_ = 0;
    length_ = Entries().PackPosition(&position, fallback_.data());
    return length_;
}

}  // namespace vqdb
