// Subsets: bits of record numbers in a byte array file, with block counts
// for finding the k-th set record and a scan that drops records.
#include "db/records/fields/TDbSubset.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TMemoryFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/records/fields/BitCountTables.h"

namespace vqdb {

namespace {

// Bytes per piece when the bits are copied through a buffer of our own.
constexpr std::uint32_t kPiece = 4096;
// Bytes per piece of the search for the k-th set record.
constexpr std::uint32_t kSearchPiece = 128;

// Positions in the old format's header: a length byte at 43, then at most 30 bytes of text from
// 44, and the record count as a little-endian int32 at 85.
constexpr std::int32_t kOldCommentLength = 43;
constexpr std::int32_t kOldComment = 44;
constexpr std::int32_t kOldCommentMax = 30;
constexpr std::int32_t kOldRecordCount = 85;

// SetBytesInPlace.
std::atomic<bool> bytesInPlace{true};

// Rounds up, so 9 records take 2 bytes and 0 records none. The 64-bit parameter keeps n + 7 from
// overflowing near the int32 limit.
std::int32_t ByteCountOf(std::int64_t n) {
    return static_cast<std::int32_t>((n + 7) / 8);
}

// Bytes per block. The number of blocks is fixed, so the block grows with the record count; the +
// 1 keeps this divisor above zero for an empty subset.
std::int32_t BlockSizeOf(std::int64_t n) {
    return static_cast<std::int32_t>(n / TDbSubset::kRecordsPerBlockStep + 1);
}

// The common path of the factories that get their record count from the caller. The file passes
// into the subset, and a throw from Init destroys the new subset.
std::unique_ptr<TDbSubset> Made(std::unique_ptr<TArrayFile> file, std::int32_t bufferSize, std::int32_t n,
                                bool create) {
    auto subset = std::make_unique<TDbSubset>();
    subset->Init(std::move(file), bufferSize, n, create);
    return subset;
}

}  // namespace

TDbSubset::TDbSubset() = default;

TDbSubset::~TDbSubset() {
    // Destruction can still write to the storage, because Close first stores the exclusions a
    // running scan has collected.
    RunInDestructor([this] { Close(); });
}

// Construction --------------------------------------------------------------

void TDbSubset::Attach(std::unique_ptr<TArrayFile> file, std::int32_t bufferSize) {
    // Checked before Close, so a null file leaves the present storage attached.
    if (!file) FatalError(Err::ArrayCreationOfArrayFromNull);
    Close();
    // Size 0 uses the file directly, as the subsets in memory do; otherwise the buffering array
    // takes ownership of it.
    if (bufferSize != 0) file = TBufArray::Create(std::move(file), bufferSize, bufferSize / 2);
    array_ = std::make_unique<TArray>(std::move(file), 1);
}

// The state of a closed subset. blockSize_ becomes 1 because it is a divisor, and seqByte_ of -1
// means that no scan is running.
void TDbSubset::ClearState() {
    setCount_ = recordCount_ = headerSize_ = byteCount_ = 0;
    lastByteBits_ = 0;
    oldFormat_ = false;
    blockCounts_.fill(0);
    blockSize_ = 1;
    seqByte_ = -1;
    seqExclusions_ = 0;
    ForgetCursors();
}

void TDbSubset::Init(std::unique_ptr<TArrayFile> file, std::int32_t bufferSize, std::int32_t n, bool create) {
    // Refuses a bad count before Attach closes the old storage. With a null file the check is
    // skipped, so that Attach reports the null instead.
    if (file && n < 0) FatalError(Err::SubsetNItemsOutOfRange);
    Attach(std::move(file), bufferSize);
    try {
        Bind(n, create);
    } catch (...) {
        // The old storage is already gone at this point, so a failed Bind leaves a closed subset,
        // not one with sizes that do not match its file.
        array_.reset();
        ClearState();
        throw;
    }
}

void TDbSubset::Bind(std::int32_t n, bool create) {
    SetRecordCount(n);
    oldFormat_ = false;
    // The bits are the tail of the file and whatever precedes them is the header: 20 records need
    // 3 bytes, so a file of 10 bytes has a header of 7.
    const std::int64_t header = std::int64_t{array_->Count()} - byteCount_;
    if (header < 0) FatalError(Err::SubsetMaskExceedsArray);
    headerSize_ = static_cast<std::int32_t>(header);
    // Expand writes behind the present end and relies on the file growing to take those bytes.
    array_->File().AutoExtend(1);
    blockSize_ = BlockSizeOf(recordCount_);
    // Creation clears just the bit area, leaving a header in place. The counts are then known to
    // be zero without reading the bits back.
    if (create) {
        static constexpr std::uint8_t zeros[kPiece] = {};
        for (std::int64_t i = 0; i < byteCount_; i += kPiece)
            WriteBits(i, zeros, static_cast<std::uint32_t>(std::min<std::int64_t>(kPiece, byteCount_ - i)));
        setCount_ = 0;
        blockCounts_.fill(0);
    } else {
        // The counts are not stored with the bits, so opening rebuilds them.
        FullRecount();
    }
}

void TDbSubset::OpenOldFormat(std::string_view name, std::int32_t bufferSize) {
    Attach(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), bufferSize);
    try {
        BindOldFormat();
    } catch (...) {
        array_.reset();
        ClearState();
        throw;
    }
}

// Unlike Bind, this takes the record count from the file and has a header of fixed size, so bytes
// may follow the bits.
void TDbSubset::BindOldFormat() {
    TArrayFile& f = array_->File();
    oldFormat_ = true;
    headerSize_ = kOldHeaderSize;
    // The length is checked before the count is read out of the header.
    if (f.Count() < kOldHeaderSize) FatalError(Err::SubsetMaskExceedsArray);
    std::uint8_t bytes[4];
    f.ReadAt(kOldRecordCount, bytes, 4);
    const auto n = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes));
    // The sum is formed in 64 bits, so a huge stored count fails the comparison and does not wrap
    // past it.
    if (n < 0 || kOldHeaderSize + std::int64_t{ByteCountOf(n)} > f.Count())
        FatalError(Err::SubsetMaskExceedsArray);
    SetRecordCount(n);
    f.AutoExtend(1);
    FullRecount();
}

void TDbSubset::Close() {
    if (!array_) return;
    // Pending exclusions need the storage, so they are written while it is still attached. The
    // array is then moved out and the state cleared before the file closes, so that a failure in
    // closing leaves this subset closed. A second call returns at once.
    WriteSeqExclusions();
    const std::unique_ptr<TArray> array = std::move(array_);
    ClearState();
    array->Close();
}

// Keeps the three sizes in step: 20 records give 3 bytes and 4 bits in the last one. A remainder
// of 0 means that the last byte is full or that there is none. Callers must see to blockSize_
// themselves.
void TDbSubset::SetRecordCount(std::int64_t n) {
    recordCount_ = static_cast<std::int32_t>(n);
    byteCount_ = ByteCountOf(n);
    lastByteBits_ = static_cast<std::uint8_t>(n % 8);
}

void TDbSubset::StoreRecordCount(std::int32_t count) {
    // The current format keeps no record count in its file; whoever opens it has to supply one.
    if (!oldFormat_) return;
    std::uint8_t bytes[4];
    vqbytes::StoreLE32(bytes, static_cast<std::uint32_t>(count));
    Storage().File().WriteAt(kOldRecordCount, bytes, 4);
}

// The exports' subsets ------------------------------------------------------

std::unique_ptr<TDbSubset> TDbSubset::CreateTmp(std::int32_t n) {
    // Init checks n as well, but the file size is computed from it before Init runs.
    if (n < 0) FatalError(Err::SubsetNItemsOutOfRange);
    return Made(TMemoryFile::Create(ByteCountOf(n)), 0, n, true);
}

std::unique_ptr<TDbSubset> TDbSubset::CreateTmpCopy(TDbSubset& other) {
    // Starts without records, since CopyFrom resizes the bit area to that of the source.
    auto subset = CreateTmp(0);
    subset->CopyFrom(other);
    return subset;
}

std::unique_ptr<TDbSubset> TDbSubset::CreateInAFile(std::int32_t n, std::string_view name) {
    if (n < 0) FatalError(Err::SubsetNItemsOutOfRange);
    return Made(TDiskFile::OpenNamed(ByteCountOf(n), name, kAccessReadWrite, kShareRead), kFileBuffer, n,
                true);
}

std::unique_ptr<TDbSubset> TDbSubset::CreateCopyInAFile(TDbSubset& other, std::string_view name) {
    auto subset = Made(TDiskFile::OpenNamed(0, name, kAccessReadWrite, kShareRead), kFileBuffer, 0, true);
    subset->CopyFrom(other);
    return subset;
}

std::unique_ptr<TDbSubset> TDbSubset::OpenInAFile(std::int32_t n, std::string_view name) {
    // Passes -1 in place of a size and asks for no clearing, so the bits found are kept and
    // counted. A wrong n shifts the border between header and bits.
    return Made(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), kFileBuffer, n, false);
}

std::unique_ptr<TDbSubset> TDbSubset::OpenForOldBase(std::string_view name) {
    auto subset = std::make_unique<TDbSubset>();
    subset->OpenOldFormat(name, kFileBuffer);
    return subset;
}

std::unique_ptr<TDbSubset> TDbSubset::CreateInAVolume(std::int32_t n, std::string_view name,
                                                      std::int32_t folder, TVolumeContainer& volume) {
    // The empty bits are built in memory and then copied into the volume entry, which is opened
    // with size 0.
    auto tmp = CreateTmp(n);
    return CreateCopyInAVolume(*tmp, name, folder, volume);
}

std::unique_ptr<TDbSubset> TDbSubset::CreateCopyInAVolume(TDbSubset& other, std::string_view name,
                                                          std::int32_t folder, TVolumeContainer& volume) {
    auto subset = Made(TVolumeEntryFile::Open(0, name, volume, folder), kFileBuffer, 0, true);
    subset->CopyFrom(other);
    return subset;
}

std::unique_ptr<TDbSubset> TDbSubset::OpenInAVolume(std::int32_t n, std::string_view name,
                                                    std::int32_t folder, TVolumeContainer& volume) {
    return Made(TVolumeEntryFile::Open(-1, name, volume, folder), kFileBuffer, n, false);
}

// Bytes of the bit area -----------------------------------------------------

std::uint8_t TDbSubset::Apply(std::uint8_t value, std::uint8_t mask, RangeOp op) {
    switch (op) {
        case RangeOp::Include:
            return value | mask;
        case RangeOp::Exclude:
            // 0xF0 without 0x30 leaves 0xC0.
            return value & ~mask;
        case RangeOp::Toggle:
            break;
    }
    return value ^ mask;
}

// The guard for calls on a closed subset: access to the file goes through here, so they end in an
// error and not in a null dereference.
TArray& TDbSubset::Storage() {
    if (!array_) FatalError(Err::ArrayCreationOfArrayFromNull);
    return *array_;
}

void TDbSubset::SetBytesInPlace(bool on) {
    // One switch for all subsets. Relaxed order is enough because it just selects an access path
    // and publishes no other data.
    bytesInPlace.store(on, std::memory_order_relaxed);
}

// Returns the address of bit byte i in the file's own memory. Null tells the caller to go through
// ReadAt and WriteAt: the switch is off, the file exposes no memory, its records are not single
// bytes, or i lies outside it.
std::uint8_t* TDbSubset::ByteInPlace(std::int64_t i) {
    if (!bytesInPlace.load(std::memory_order_relaxed)) return nullptr;
    TArrayFile& f = Storage().File();
    std::uint8_t* memory = f.Memory();
    const std::int64_t at = headerSize_ + i;
    if (!memory || f.RecordSize() != 1 || at < 0 || at >= f.Count()) return nullptr;
    return memory + at;
}

std::uint8_t TDbSubset::ReadBitByte(std::int64_t i) {
    if (const std::uint8_t* byte = ByteInPlace(i)) return *byte;
    std::uint8_t value;
    ReadBits(i, &value, 1);
    return value;
}

void TDbSubset::WriteBitByte(std::int64_t i, std::uint8_t value) {
    if (std::uint8_t* byte = ByteInPlace(i)) {
        *byte = value;
        return;
    }
    WriteBits(i, &value, 1);
}

void TDbSubset::ReadBits(std::int64_t i, std::uint8_t* buffer, std::uint32_t n) {
    Storage().File().ReadAt(static_cast<std::int32_t>(headerSize_ + i), buffer, n);
}

void TDbSubset::WriteBits(std::int64_t i, const std::uint8_t* buffer, std::uint32_t n) {
    Storage().File().WriteAt(static_cast<std::int32_t>(headerSize_ + i), buffer, n);
}

// Returns a reference so that callers can adjust the count in place.
std::int32_t& TDbSubset::BlockCountAt(std::int64_t block) {
    if (block < 0 || block >= kBlocks) FatalError(Err::RamArrayBoundsViolation);
    return blockCounts_[static_cast<std::size_t>(block)];
}

// Record 0 of a byte is its top bit, so 20 records leave 4 used bits and the mask 0xF0. With a
// multiple of 8 the whole byte is used.
std::uint8_t TDbSubset::LastByteMask() const {
    return lastByteBits_ == 0 ? 0xFF : RunMask(0, lastByteBits_);
}

// Clears the bits behind the last record if the piece of n bytes starting at i contains the last
// byte. A file may have such bits set, and counted as records they would give numbers past the
// end.
void TDbSubset::MaskLastByte(std::int64_t i, std::uint8_t* buffer, std::uint32_t n) const {
    const std::int64_t last = std::int64_t{byteCount_} - 1;
    if (i <= last && last < i + n) buffer[last - i] &= LastByteMask();
}

// For scans and counts, which must not see bits behind the last record; ReadBitByte gives the byte
// as stored.
std::uint8_t TDbSubset::ReadRecordByte(std::int64_t i) {
    std::uint8_t value = ReadBitByte(i);
    MaskLastByte(i, &value, 1);
    return value;
}

// Feeds the bytes to visit in order, straight from a view locked in the file where there is one,
// otherwise through a stack buffer. Piece sizes vary, so a visitor has to keep its running state
// outside the call.
template <class F>
void TDbSubset::VisitBits(std::int64_t from, std::int64_t count, F&& visit) {
    TArrayFile& f = Storage().File();
    std::uint8_t piece[kPiece];
    while (count > 0) {
        const std::int64_t record = headerSize_ + from;
        const std::uint8_t* view = f.LockForward(static_cast<std::int32_t>(record));
        std::uint32_t n;
        if (view && f.Window() > 0) {
            n = static_cast<std::uint32_t>(std::min<std::int64_t>(f.Window(), count));
            visit(view, n);
            f.Unlock(false);
        } else {
            // A view without a window cannot be used, but its lock must still be released before
            // the plain read.
            if (view) f.Unlock(false);
            n = static_cast<std::uint32_t>(std::min<std::int64_t>(kPiece, count));
            f.ReadAt(static_cast<std::int32_t>(record), piece, n);
            visit(piece, n);
        }
        from += n;
        count -= n;
    }
}

// Counting ------------------------------------------------------------------

void TDbSubset::FullRecount() {
    blockSize_ = BlockSizeOf(recordCount_);
    setCount_ = 0;
    blockCounts_.fill(0);
    std::int32_t block = 0;
    std::int32_t leftInBlock = blockSize_;
    // A partly used last byte is left out here and counted after the loop through the mask.
    const std::int64_t whole = lastByteBits_ == 0 ? byteCount_ : byteCount_ - 1;
    VisitBits(0, whole, [&](const std::uint8_t* bytes, std::uint32_t n) {
        for (std::uint32_t j = 0; j < n; ++j) {
            const int c = kBitCount[bytes[j]];
            setCount_ += c;
            BlockCountAt(block) += c;
            // Counting down replaces a division for each byte; the block number moves on after
            // blockSize_ bytes.
            if (--leftInBlock == 0) {
                ++block;
                leftInBlock = blockSize_;
            }
        }
    });
    if (whole < byteCount_) {
        const int c = kBitCount[ReadRecordByte(whole)];
        setCount_ += c;
        BlockCountAt(whole / blockSize_) += c;
    }
    // Overwrites the real count of the last block. Totals must therefore come from setCount_, and
    // sums over blocks must stop before this one.
    blockCounts_[kBlocks - 1] = kLastBlockSentinel;
    ForgetCursors();
}

std::int32_t TDbSubset::Item(std::int32_t r) {
    if (r < 0 || r >= recordCount_) FatalError(Err::SubsetBaseNumOutOfRange);
    // Record 10 is in byte 1 under mask 0x20. The comparison turns the masked bit into 0 or 1.
    return (ReadBitByte(r / 8) & (0x80 >> (r % 8))) != 0;
}

// Finds the set record with zero-based rank k. The block counts or the cursor of the previous call
// give a starting byte, and a bit count over the following bytes finds the one that holds the
// answer.
std::int32_t TDbSubset::BaseNum(std::int32_t k) {
    if (k < 0 || k >= setCount_) FatalError(Err::SubsetSubNumOutOfRange);
    std::int64_t byte;
    std::int64_t before;
    std::int64_t left;
    // The cursor serves forward steps inside its block: with cursorK_ 5 and cursorLeft_ 3 it
    // covers ranks 5 to 8. Calls with rising k thus avoid walking the blocks again.
    if (cursorK_ >= 0 && cursorK_ <= k && k - cursorK_ <= cursorLeft_) {
        byte = cursorByte_;
        before = cursorBefore_;
        left = cursorLeft_ - (k - cursorK_);
    } else {
        // The sentinel of the last block stops the walk there.
        std::int64_t rest = k;
        std::int32_t block = 0;
        before = 0;
        // With counts 3 and 4, k = 5 passes block 0 with rest 2 and before 3, and stops in block
        // 1. One set record then follows the answer there: 4 - 2 - 1.
        while (block < kBlocks - 1 && rest - blockCounts_[block] >= 0) {
            rest -= blockCounts_[block];
            before += blockCounts_[block];
            ++block;
        }
        byte = std::int64_t{block} * blockSize_;
        left = blockCounts_[block] - rest - 1;
    }
    // Invariant: `before` set bits lie in the bytes before `byte`, and the
    // answer lies at or after it, in the same block, so short pieces read
    // little more than the bytes up to it.
    std::uint8_t piece[kSearchPiece];
    while (byte < byteCount_) {
        const std::uint32_t n =
            static_cast<std::uint32_t>(std::min<std::int64_t>(kSearchPiece, byteCount_ - byte));
        ReadBits(byte, piece, n);
        MaskLastByte(byte, piece, n);
        for (std::uint32_t j = 0; j < n; ++j, ++byte) {
            const int c = kBitCount[piece[j]];
            // The byte ends at or before rank k, so the answer lies further on.
            if (before + c <= k) {
                before += c;
                continue;
            }
            // Drop the leading set bits before the answer.
            std::uint8_t bits = piece[j];
            // To skip one record in 0x50, bit 0x40 is cleared; 0x10 remains and gives bit 3.
            for (std::int64_t skip = k - before; skip > 0; --skip)
                bits &= static_cast<std::uint8_t>(~(0x80 >> std::countl_zero(bits)));
            const int bit = std::countl_zero(bits);
            // The cursor names the byte of the answer, and its count excludes that byte, so a
            // later rank in the same byte can still start from here.
            cursorK_ = k;
            cursorByte_ = static_cast<std::int32_t>(byte);
            cursorBefore_ = static_cast<std::int32_t>(before);
            cursorLeft_ = left;
            return static_cast<std::int32_t>(byte * 8 + bit);
        }
    }
    FatalError(Err::SubsetSubNumOutOfRange);
}

std::int32_t TDbSubset::CountSetBefore(std::int32_t r) {
    // r may equal the record count, which yields the number of all set records.
    if (r < 0 || r > recordCount_) FatalError(Err::SubsetBaseNumOutOfRange);
    const std::int64_t byte = r / 8;
    const std::int64_t block = byte / blockSize_;
    std::int64_t count = 0;
    // Blocks before the last hold their exact counts.
    if (block >= kBlocks) FatalError(Err::RamArrayBoundsViolation);
    for (std::int64_t b = 0; b < block; ++b) count += blockCounts_[b];
    // Adds the whole bytes between the start of the block and r. With blocks of 2 bytes, r = 37 is
    // in byte 4 at the start of block 2, so none remain and the last step counts 5 bits.
    VisitBits(block * blockSize_, byte - block * blockSize_, [&](const std::uint8_t* bytes, std::uint32_t n) {
        for (std::uint32_t j = 0; j < n; ++j) count += kBitCount[bytes[j]];
    });
    // Without the test, r = 16 in a subset of 16 records would read byte 2, which is past the end.
    if (r % 8 != 0) count += kBitCount[ReadBitByte(byte) & RunMask(0, r % 8)];
    return static_cast<std::int32_t>(count);
}

// Changes -------------------------------------------------------------------

void TDbSubset::IncludeRange(std::int32_t first, std::int32_t count) {
    ChangeRange(first, count, RangeOp::Include);
}
void TDbSubset::ExcludeRange(std::int32_t first, std::int32_t count) {
    ChangeRange(first, count, RangeOp::Exclude);
}
void TDbSubset::ToggleRange(std::int32_t first, std::int32_t count) {
    ChangeRange(first, count, RangeOp::Toggle);
}

// Changes the masked bits of one byte and moves both counts by the difference: from 0xF0 to 0xC0
// is -2. An unchanged byte is not written, and the counts move after the write.
void TDbSubset::ChangeByte(std::int64_t i, std::uint8_t mask, RangeOp op) {
    const std::uint8_t old = ReadBitByte(i);
    const std::uint8_t now = Apply(old, mask, op);
    if (now == old) return;
    WriteBitByte(i, now);
    const int delta = kBitCount[now] - kBitCount[old];
    setCount_ += delta;
    BlockCountAt(i / blockSize_) += delta;
}

void TDbSubset::ChangeRange(std::int32_t first, std::int32_t count, RangeOp op) {
    if (first < 0 || first > recordCount_) FatalError(Err::SubsetBaseNumOutOfRange);
    // A count of -1 means up to the last record.
    if (count == -1) count = recordCount_ - first;
    if (count < 0 || std::int64_t{first} + count > recordCount_) FatalError(Err::SubsetNItemsOutOfRange);
    // Cursors rest on counts of the bits before them, which this change may alter.
    ForgetCursors();
    std::int64_t byte = first / 8;
    // The range splits into a partial first byte, whole bytes and a partial last byte. First 5 and
    // count 20 take 3 bits of byte 0, then bytes 1 and 2, then 1 bit of byte 3.
    if (first % 8 != 0 && count > 0) {
        const int c = std::min(count, 8 - first % 8);
        ChangeByte(byte++, RunMask(first % 8, c), op);
        count -= c;
    }
    std::int64_t whole = count / 8;
    std::uint8_t piece[kPiece];
    while (whole > 0) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(kPiece, whole));
        ReadBits(byte, piece, n);
        // A byte's count changes by -8 to 8, which fits an int8.
        std::int8_t deltas[kPiece];
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint8_t now = Apply(piece[j], 0xFF, op);
            deltas[j] = static_cast<std::int8_t>(kBitCount[now] - kBitCount[piece[j]]);
            piece[j] = now;
        }
        // The counts follow the bits only once they are written.
        WriteBits(byte, piece, n);
        for (std::uint32_t j = 0; j < n; ++j) {
            setCount_ += deltas[j];
            BlockCountAt((byte + j) / blockSize_) += deltas[j];
        }
        byte += n;
        whole -= n;
    }
    if (count % 8 != 0) ChangeByte(byte, RunMask(0, count % 8), op);
}

void TDbSubset::CopyFrom(TDbSubset& other) {
    if (&other == this) return;
    // Replaces the bit area alone, resizing it as needed, so this subset keeps its own header and
    // comment. It uses the old sizes and must run before the fields below are overwritten.
    Storage().ReplaceRange(headerSize_, byteCount_, other.Storage(), other.headerSize_, other.byteCount_);
    recordCount_ = other.recordCount_;
    setCount_ = other.setCount_;
    byteCount_ = other.byteCount_;
    lastByteBits_ = other.lastByteBits_;
    blockSize_ = other.blockSize_;
    // Equal bits and block size mean equal counts, so no recount is needed.
    blockCounts_ = other.blockCounts_;
    ForgetCursors();
    StoreRecordCount(recordCount_);
}

void TDbSubset::Intersect(TDbSubset& other) {
    Combine(other, SetOp::And);
}
void TDbSubset::Join(TDbSubset& other) {
    Combine(other, SetOp::Or);
}
void TDbSubset::Subtract(TDbSubset& other) {
    Combine(other, SetOp::AndNot);
}

void TDbSubset::Combine(TDbSubset& other, SetOp op) {
    // Bytes are combined by position, which has a meaning only for equal record counts.
    if (other.recordCount_ != recordCount_) FatalError(Err::SubsetDifferentSizeOperand);
    std::uint8_t mine[kPiece];
    std::uint8_t theirs[kPiece];
    for (std::int64_t i = 0; i < byteCount_; i += kPiece) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(kPiece, byteCount_ - i));
        ReadBits(i, mine, n);
        other.ReadBits(i, theirs, n);
        // Both sides are masked, so a stray bit behind the last record is neither kept nor joined
        // in. Both pieces are read before the write, so a subset can be combined with itself.
        MaskLastByte(i, mine, n);
        MaskLastByte(i, theirs, n);
        for (std::uint32_t j = 0; j < n; ++j) {
            switch (op) {
                case SetOp::And:
                    mine[j] &= theirs[j];
                    break;
                case SetOp::Or:
                    mine[j] |= theirs[j];
                    break;
                case SetOp::AndNot:
                    mine[j] &= ~theirs[j];
                    break;
            }
        }
        WriteBits(i, mine, n);
    }
    // The loop leaves the counts alone; they are rebuilt from the written bits.
    FullRecount();
}

void TDbSubset::Expand(std::int32_t m) {
    if (m < 0 || std::int64_t{recordCount_} + m > std::numeric_limits<std::int32_t>::max())
        FatalError(Err::SubsetNItemsOutOfRange);
    const std::int64_t newCount = std::int64_t{recordCount_} + m;
    const std::int64_t oldBytes = byteCount_;
    const std::int64_t newBytes = ByteCountOf(newCount);
    // Bits past the old last record become records now: they must be clear.
    if (m > 0 && lastByteBits_ != 0) {
        // Growing from 20 to 30 records turns the low four bits of byte 2 into records 20 to 23.
        // The byte is written just when one of them is set.
        const std::uint8_t old = ReadBitByte(oldBytes - 1);
        if ((old & LastByteMask()) != old) WriteBitByte(oldBytes - 1, old & LastByteMask());
    }
    // The new bytes and the stored count are written before the subset takes
    // the new count, so a write that fails leaves it as it was.
    static constexpr std::uint8_t zeros[kPiece] = {};
    // Starts behind the old bytes, so nothing is written if the new records fit into the last
    // byte.
    for (std::int64_t i = oldBytes; i < newBytes; i += kPiece)
        WriteBits(i, zeros, static_cast<std::uint32_t>(std::min<std::int64_t>(kPiece, newBytes - i)));
    StoreRecordCount(static_cast<std::int32_t>(newCount));
    SetRecordCount(newCount);
    // Another block size assigns the bytes to other blocks, so the counts are rebuilt. With the
    // same size they stay right, since the added records are clear.
    if (BlockSizeOf(recordCount_) != blockSize_)
        FullRecount();
    else
        ForgetCursors();
}

void TDbSubset::Update() {
    Storage().File().Flush();
}

TString TDbSubset::GetComment() {
    // In the current format the whole header is the comment.
    if (!oldFormat_) return Storage().ReadString(0, headerSize_);
    // The mask reads the length byte as unsigned, and the cap keeps a larger value from running
    // past the comment into the rest of the header.
    const std::int32_t length =
        std::min<std::int32_t>(Storage().File().ReadInt8At(kOldCommentLength) & 0xFF, kOldCommentMax);
    return Storage().ReadString(kOldComment, length);
}

void TDbSubset::SetComment(const TString& text) {
    // A comment for the old format is dropped without an error.
    if (oldFormat_) return;
    WriteSeqExclusions();
    // Resizing the header moves the bits behind it. headerSize_ has to follow, or bit bytes would
    // be looked up at the wrong place.
    Storage().ResizeRange(0, headerSize_, text.Length());
    if (text.Length() > 0) Storage().File().WriteAt(0, text.Text(), text.Length());
    headerSize_ = text.Length();
}

// Sequential scan -----------------------------------------------------------

void TDbSubset::WriteSeqExclusions() {
    if (seqByte_ < 0 || seqExclusions_ == 0) return;
    // The byte is read again, so changes made since the scan read it stay.
    const std::uint8_t value = ReadBitByte(seqByte_);
    // Bits that are still set are the ones to clear, so a record removed meanwhile is not
    // subtracted twice. Exclusions 0xC0 on value 0x90 clear 0x80, leave 0x10 and lower the count
    // by 1.
    const std::uint8_t cleared = value & seqExclusions_;
    // Emptied before the write, so a write that fails is not tried again by a later call.
    seqExclusions_ = 0;
    if (cleared == 0) return;
    WriteBitByte(seqByte_, value & ~cleared);
    setCount_ -= kBitCount[cleared];
    BlockCountAt(seqByte_ / blockSize_) -= kBitCount[cleared];
    ForgetCursors();
}

std::int32_t TDbSubset::SeqInitBase(std::int32_t r) {
    if (r < 0 || r > recordCount_) FatalError(Err::SubsetBaseNumOutOfRange);
    // The exclusions collected so far belong to the old seqByte_, so they are written before it
    // changes.
    WriteSeqExclusions();
    seqByte_ = r / 8;
    // Reached when r equals the record count at a byte border, or when there are no records.
    if (seqByte_ >= byteCount_) {
        seqByte_ = -1;
        return -1;
    }
    // Drops the records before r: for r = 10 the mask is 0x3F.
    seqUnvisited_ = ReadRecordByte(seqByte_) & (0xFF >> (r % 8));
    // Passes false because this scan has not handed out a record yet.
    return SeqNext(false);
}

std::int32_t TDbSubset::SeqInitSet(std::int32_t k) {
    if (k < 0 || k >= setCount_) FatalError(Err::SubsetSubNumOutOfRange);
    return SeqInitBase(BaseNum(k));
}

// Returns the next set record or -1 at the end. The flag excludes the record returned last, not
// the coming one. Exclusions gather per byte and are written once, when the scan leaves that byte.
std::int32_t TDbSubset::SeqNextPlain(bool exclude) {
    if (seqByte_ < 0) return -1;
    if (exclude) seqExclusions_ |= seqBit_;
    while (seqUnvisited_ == 0) {
        // Must precede the step to the next byte, since the gathered bits refer to the current
        // one.
        WriteSeqExclusions();
        if (++seqByte_ >= byteCount_) {
            seqByte_ = -1;
            ForgetCursors();
            return -1;
        }
        seqUnvisited_ = ReadRecordByte(seqByte_);
    }
    // With 0x28 unvisited in byte 3 the top set bit is 2, so seqBit_ becomes 0x20, 0x08 remains
    // and record 26 is returned.
    const int bit = std::countl_zero(seqUnvisited_);
    seqBit_ = static_cast<std::uint8_t>(0x80 >> bit);
    seqUnvisited_ &= ~seqBit_;
    return seqByte_ * 8 + bit;
}

// Does the work of SeqNextPlain directly on the file's memory, so that long empty stretches are
// skipped eight bytes at a time.
std::int32_t TDbSubset::SeqNextByte(bool exclude) {
    if (seqByte_ < 0) return -1;
    if (exclude) seqExclusions_ |= seqBit_;
    if (seqUnvisited_ != 0) return SeqTake();
    std::uint8_t* const at = ByteInPlace(seqByte_);
    // The exclusion is already noted above, so the plain way must not take it again.
    if (!at) return SeqNextPlain(false);
    // The byte's clears, as WriteSeqExclusions writes them.
    if (seqExclusions_ != 0) {
        const std::uint8_t value = *at;
        const std::uint8_t cleared = value & seqExclusions_;
        seqExclusions_ = 0;
        if (cleared != 0) {
            *at = static_cast<std::uint8_t>(value & ~cleared);
            setCount_ -= kBitCount[cleared];
            BlockCountAt(seqByte_ / blockSize_) -= kBitCount[cleared];
            ForgetCursors();
        }
    }
    // The next byte with records among those in place before the last byte
    // (which is read masked); empty bytes have no clears to write.
    const std::uint8_t* const bits = at - seqByte_;
    // Stops before the last byte, which needs masking, and before the end of the memory if that
    // comes first.
    const std::int64_t end =
        std::min<std::int64_t>(Storage().File().Count() - headerSize_, std::int64_t{byteCount_} - 1);
    std::int64_t i = seqByte_ + 1;
    for (std::uint64_t word = 0; i + 8 <= end; i += 8) {
        // Copying allows an unaligned address. The word is just compared with zero, so its byte
        // order does not matter.
        std::memcpy(&word, bits + i, sizeof word);
        if (word != 0) break;
    }
    while (i < end && bits[i] == 0) ++i;
    if (i < end) {
        seqByte_ = static_cast<std::int32_t>(i);
        seqUnvisited_ = bits[i];
        return SeqTake();
    }
    // The last byte and any past the memory the plain way, from byte i.
    seqByte_ = static_cast<std::int32_t>(i - 1);
    // The plain scan steps forward first and therefore resumes at byte i. Nothing is unvisited or
    // waiting to be written, so it does not touch byte i - 1.
    return SeqNextPlain(false);
}

void TDbSubset::SeqStop() {
    // Stores the exclusions of the byte the scan stands in, which would otherwise wait for a later
    // call.
    WriteSeqExclusions();
    seqByte_ = -1;
    ForgetCursors();
}

}  // namespace vqdb
