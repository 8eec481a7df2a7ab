// A set of record numbers of one base, one bit per record: search results,
// marked games, deleted records, the games of a tree node, the codes of an
// ECO criterion.
//
// The bits live in a byte array file (memory, disk or volume entry) after an
// optional comment area: record r is bit 0x80 >> (r % 8) of byte r / 8 of
// the bit area, and the bits past the last record in the last byte are 0
// (set ones, in a damaged file, are not counted, found or scanned).
// The record count is not stored; whoever opens the file gives it, and the
// comment area is whatever precedes the last ceil(n / 8) bytes.
//
// Subsets of the older DOS format are read through the same class: an 89-byte
// header (comment length at 43, at most 30 characters of comment at 44, the
// int32 record count at 85) followed by the bits.
//
// Besides the set count the subset keeps the set count of each of 1000
// blocks of the bit area (n / 8000 + 1 bytes each), so that the k-th set
// record is found by reading the block counts and at most one block.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include "db/core/TString.h"

namespace vqdb {

class TArray;
class TArrayFile;
class TVolumeContainer;

class TDbSubset {
public:
    static constexpr std::int32_t kBlocks = 1000;
    // Records per block size step: the block size is n / 8000 + 1 bytes.
    static constexpr std::int32_t kRecordsPerBlockStep = 8000;
    // Replaces the count of the last block after a full recount, so that a
    // walk over the block counts always ends there.
    static constexpr std::int32_t kLastBlockSentinel = 0x70000000;
    // Buffered window of disk and volume subsets, in bytes.
    static constexpr std::int32_t kFileBuffer = 4000;
    static constexpr std::int32_t kOldHeaderSize = 89;

    TDbSubset();
    ~TDbSubset();
    TDbSubset(const TDbSubset&) = delete;
    TDbSubset& operator=(const TDbSubset&) = delete;

    // The subsets of the library's exports. Each reports the errors of its
    // file layer and of Init.
    // n records, none set, in a memory file.
    static std::unique_ptr<TDbSubset> CreateTmp(std::int32_t n);
    static std::unique_ptr<TDbSubset> CreateTmpCopy(TDbSubset& other);
    // A new disk file of ceil(n / 8) zero bytes.
    static std::unique_ptr<TDbSubset> CreateInAFile(std::int32_t n, std::string_view name);
    static std::unique_ptr<TDbSubset> CreateCopyInAFile(TDbSubset& other, std::string_view name);
    static std::unique_ptr<TDbSubset> OpenInAFile(std::int32_t n, std::string_view name);
    static std::unique_ptr<TDbSubset> OpenForOldBase(std::string_view name);
    static std::unique_ptr<TDbSubset> CreateInAVolume(std::int32_t n, std::string_view name,
                                                      std::int32_t folder, TVolumeContainer& volume);
    static std::unique_ptr<TDbSubset> CreateCopyInAVolume(TDbSubset& other, std::string_view name,
                                                          std::int32_t folder, TVolumeContainer& volume);
    static std::unique_ptr<TDbSubset> OpenInAVolume(std::int32_t n, std::string_view name,
                                                    std::int32_t folder, TVolumeContainer& volume);

    // Takes the file (520 when null), behind a buffered window of
    // `bufferSize` bytes (read-ahead half of it) when the size is not 0, as a
    // byte array that extends itself. The comment area is what precedes the last
    // ceil(n / 8) bytes (703 when the file is shorter; 704 for a negative
    // n). `create` writes an empty set; otherwise the bits are recounted.
    void Init(std::unique_ptr<TArrayFile> file, std::int32_t bufferSize, std::int32_t n, bool create);
    // Opens a DOS subset file for reading and writing. 703 when the file is
    // shorter than its header and the bits of the record count it gives, or
    // the count is negative.
    void OpenOldFormat(std::string_view name, std::int32_t bufferSize);
    // Writes pending scan exclusions and closes the file (a memory file is
    // freed, a disk or volume file stays), reporting errors of the last
    // writes; the destructor does the same but can only show them. A closed
    // subset covers no records; what needs its file reports 520.
    void Close();

    // Bit of record r, 0 to n - 1 (701 outside).
    std::int32_t Item(std::int32_t r);
    // Records first to first + count - 1; count -1 means to the last record.
    // 701 when first is outside 0 to n, 704 when count is negative or runs
    // past n.
    void IncludeRange(std::int32_t first, std::int32_t count);
    void ExcludeRange(std::int32_t first, std::int32_t count);
    void ToggleRange(std::int32_t first, std::int32_t count);
    // Record number of the k-th set record, from 0 (702 outside 0 to set
    // count - 1).
    std::int32_t BaseNum(std::int32_t k);
    // Number of set records among 0 to r - 1 (701 outside 0 to n).
    std::int32_t CountSetBefore(std::int32_t r);
    // Takes the other's bits, counts and record count; the comment stays.
    void CopyFrom(TDbSubset& other);
    // this := this AND other, OR other, AND NOT other; 705 when the record
    // counts differ.
    void Intersect(TDbSubset& other);
    void Join(TDbSubset& other);
    void Subtract(TDbSubset& other);
    // Covers m more records, none set (704 for a negative m or a count past
    // the 32-bit range).
    void Expand(std::int32_t m);
    // Flushes the file.
    void Update();
    // The comment area; of a DOS file its comment of at most 30 characters.
    TString GetComment();
    // Makes the comment area the text, moving the bits; a DOS file keeps its
    // comment.
    void SetComment(const TString& text);

    // Sequential scan that can drop records as it goes. SeqInitBase gives
    // the first set record at or after r (701 outside 0 to n), or -1;
    // SeqInitSet starts at the k-th set record (702). SeqNext gives the next
    // set record or -1, first clearing the current one when `exclude` is
    // set; clears are written when the scan leaves a byte and at SeqStop.
    // SeqNext takes the next record of the current byte in line; leaving the
    // byte, it writes the byte's clears and skips empty bytes a word at a
    // time where the bits lie in place in a memory file. SeqNextPlain is its
    // plain twin: every byte through ReadRecordByte and WriteSeqExclusions.
    std::int32_t SeqInitBase(std::int32_t r);
    std::int32_t SeqInitSet(std::int32_t k);
    std::int32_t SeqNext(bool exclude) {
        if (seqUnvisited_ == 0 || seqByte_ < 0) return SeqNextByte(exclude);
        if (exclude) seqExclusions_ |= seqBit_;
        return SeqTake();
    }
    std::int32_t SeqNextPlain(bool exclude);
    void SeqStop();
    // Whether single bytes of the bits (the scan's, one record's) are read
    // and written in place in a memory file (on by default) or always
    // through the file's reads and writes, the plain way (for tests).
    static void SetBytesInPlace(bool on);

    std::int32_t MaxLength() const { return recordCount_; }
    std::int32_t CurLength() const { return setCount_; }
    std::int32_t HeaderSize() const { return headerSize_; }
    std::int32_t ByteCount() const { return byteCount_; }
    std::int32_t BlockSize() const { return blockSize_; }
    bool IsOldFormat() const { return oldFormat_; }
    std::int32_t BlockCount(std::int32_t block) const {
        return block >= 0 && block < kBlocks ? blockCounts_[static_cast<std::size_t>(block)] : 0;
    }
    // The array holding the file; null when closed.
    TArray* Array() { return array_.get(); }

private:
    enum class RangeOp { Include, Exclude, Toggle };
    enum class SetOp { And, Or, AndNot };

    // Takes the file, behind a buffer when bufferSize is not 0, as a byte
    // array; 520 when there is none.
    void Attach(std::unique_ptr<TArrayFile> file, std::int32_t bufferSize);
    // The rest of Init and OpenOldFormat, once the file is attached; on an
    // error the file is dropped again.
    void Bind(std::int32_t n, bool create);
    void BindOldFormat();
    // The state of a closed subset: no records.
    void ClearState();
    static std::uint8_t Apply(std::uint8_t value, std::uint8_t mask, RangeOp op);
    void ChangeRange(std::int32_t first, std::int32_t count, RangeOp op);
    // Applies op with the mask to byte i of the bit area, keeping the counts.
    void ChangeByte(std::int64_t i, std::uint8_t mask, RangeOp op);
    void Combine(TDbSubset& other, SetOp op);
    void FullRecount();
    void SetRecordCount(std::int64_t n);
    // A DOS file keeps its record count at 85: written whenever it changes.
    void StoreRecordCount(std::int32_t count);
    // The count of a block; Error 12 outside the table.
    std::int32_t& BlockCountAt(std::int64_t block);
    void ForgetCursors() { cursorK_ = -1; }
    void WriteSeqExclusions();
    // SeqNext once the current byte has no records left.
    std::int32_t SeqNextByte(bool exclude);
    // Takes the first unvisited record of the current byte.
    std::int32_t SeqTake() {
        const int bit = std::countl_zero(seqUnvisited_);
        seqBit_ = static_cast<std::uint8_t>(0x80 >> bit);
        seqUnvisited_ = static_cast<std::uint8_t>(seqUnvisited_ & ~seqBit_);
        return seqByte_ * 8 + bit;
    }

    // The array of an open subset; 520 when closed.
    TArray& Storage();
    // Byte i of the bit area in place, or null: the storage is no memory
    // file, the byte lies outside it, or SetBytesInPlace(false).
    std::uint8_t* ByteInPlace(std::int64_t i);
    std::uint8_t ReadBitByte(std::int64_t i);
    // Bits past the last record are not records: a damaged file may have
    // them set. The mask of the last byte's records, its use on bytes from
    // byte i of the bit area, and byte i read with it.
    std::uint8_t LastByteMask() const;
    void MaskLastByte(std::int64_t i, std::uint8_t* buffer, std::uint32_t n) const;
    std::uint8_t ReadRecordByte(std::int64_t i);
    void WriteBitByte(std::int64_t i, std::uint8_t value);
    void ReadBits(std::int64_t i, std::uint8_t* buffer, std::uint32_t n);
    void WriteBits(std::int64_t i, const std::uint8_t* buffer, std::uint32_t n);
    // Calls visit(bytes, n) over the bytes of [from, from + count) of the bit
    // area in pieces, through direct views where the file offers them.
    template <class F>
    void VisitBits(std::int64_t from, std::int64_t count, F&& visit);

    std::unique_ptr<TArray> array_;
    std::int32_t setCount_ = 0;
    std::int32_t recordCount_ = 0;
    std::int32_t headerSize_ = 0;
    std::int32_t byteCount_ = 0;
    std::uint8_t lastByteBits_ = 0;
    bool oldFormat_ = false;
    std::array<std::int32_t, kBlocks> blockCounts_{};
    std::int32_t blockSize_ = 1;

    // Sequential scan: the byte index (-1 none), its bits not yet visited,
    // the current bit, and the bits marked for clearing.
    std::int32_t seqByte_ = -1;
    std::uint8_t seqUnvisited_ = 0;
    std::uint8_t seqBit_ = 0;
    std::uint8_t seqExclusions_ = 0;

    // Cursor of BaseNum: the last k asked (-1 none), the byte of its answer,
    // the set bits before that byte, and the set bits left in the answer's
    // block after it.
    std::int32_t cursorK_ = -1;
    std::int32_t cursorByte_ = 0;
    std::int32_t cursorBefore_ = 0;
    std::int64_t cursorLeft_ = 0;
};

}  // namespace vqdb
