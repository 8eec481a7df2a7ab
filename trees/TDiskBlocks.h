// Block file: a 128-byte header followed by records at addresses that are
// multiples of 64. The element and index-node files of the trees are block
// files; the owner fills the header, asks for addresses and reads and writes
// bytes at them.
//
// On disk:
//   offset   size  content
//   0        128   header, the owner's; the program's flavour stamps bytes 12..15
//                  with the sample checksum at every flush
//   128      ...   records, each at a multiple of 64, padded with "A" to the next
//                  multiple of 64; a gap before a record written past the end is
//                  filled with whole runs of 64 "O"
//
// The tree library's flavour writes the header exactly as the owner left it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqtrees {

// An input/output failure of a block file: the file name and the system error
// number (0 when the file ended early).
class EDiskBlocksError : public std::runtime_error {
public:
    EDiskBlocksError(const std::string& message, std::string fileName, int code)
        : std::runtime_error(message), fileName_(std::move(fileName)), code_(code) {}
    const std::string& FileName() const { return fileName_; }
    int Code() const { return code_; }

private:
    std::string fileName_;
    int code_;
};

// Throws EDiskBlocksError: `what` "name": the system's text of `code` (or
// "unexpected end of file" for 0).
[[noreturn]] void FailPath(const std::string& what, const std::string& name, int code);

// One size class of AllocateBlocks: records [first, pastLast) of the address
// array, each of the given size.
struct TBlockClass {
    int32_t size;
    int32_t first;
    int32_t pastLast;
};

struct TAllocation {
    int32_t address;
    bool takenFromFreeSpace;
};

class TDiskBlocks {
public:
    static constexpr int32_t kHeaderSize = 128;
    static constexpr int32_t kBlockSize = 64;
    static constexpr int32_t kSampleArea = 4096;
    static constexpr int32_t kChecksumOffset = 12;

    enum class TFlavor { Program, Library };

    explicit TDiskBlocks(TFlavor flavor = TFlavor::Program) : flavor_(flavor) {}
    // Closes the file without writing the header; a temporary file is erased.
    ~TDiskBlocks();
    TDiskBlocks(const TDiskBlocks&) = delete;
    TDiskBlocks& operator=(const TDiskBlocks&) = delete;

    // Creates or truncates the file and writes the header; -1 when the file
    // cannot be created. The two sizes are not used.
    int CreateNew(const std::string& fileName, int32_t = 0, int32_t = 0);
    // As CreateNew; the header is not written at close and the file is erased.
    int CreateTemporary(const std::string& fileName, int32_t = 0, int32_t = 0);
    // Opens an existing file and reads its header; throws EDiskBlocksError.
    void Open(const std::string& fileName, bool readOnly);
    void FlushHeader();
    void Close();

    int64_t GetFileSize() const;
    void ReadAt(int32_t address, void* buffer, int32_t n) const;
    void WriteAt(int32_t address, const void* buffer, int32_t n);
    void WriteToFile(int32_t address, const void* buffer, int32_t n);

    // n rounded up to a multiple of 64, taken at the file end.
    TAllocation AllocateSpace(int32_t n);
    // Addresses for every record of every class, from the last class to the first.
    void AllocateBlocks(std::span<int32_t> addresses, std::span<const TBlockClass> classes);
    // Space is never reused: the file does not shrink and allocation never takes it.
    void FreeSpace(int32_t address, int32_t n);

    // XOR of the 16 words that the row names among the 1024 words after the
    // header; 0 for a file shorter than header plus 4096 bytes or an unknown row.
    uint32_t SampleChecksum(int32_t row) const;
    bool VerifyChecksum(int32_t row) const;
    static constexpr int32_t RoundUp8(int32_t n) { return (n + 7) & ~7; }

    std::array<uint8_t, kHeaderSize>& Header() { return header_; }
    const std::array<uint8_t, kHeaderSize>& Header() const { return header_; }
    void SetChecksumRow(int32_t row) { checksumRow_ = row; }
    int32_t ChecksumRow() const { return checksumRow_; }
    bool IsOpen() const { return file_ >= 0; }
    bool IsReadOnly() const { return readOnly_; }
    bool IsTemporary() const { return temporary_; }
    const std::string& FileName() const { return fileName_; }
    int32_t FileEnd() const { return fileEnd_; }
    // Called with the address and length of every record write (tests watch
    // the order in which a tree writes its blocks).
    void SetWriteObserver(std::function<void(int32_t, int32_t)> observer) { observer_ = std::move(observer); }

private:
    [[noreturn]] void Fail(const char* what, int code) const;
    void WriteFully(int64_t offset, const void* data, size_t n);
    void SetFileEndFromSize();
    void Release() noexcept;

    std::array<uint8_t, kHeaderSize> header_{};
    bool readOnly_ = false;
    int32_t checksumRow_ = 0;
    int file_ = -1;
    bool temporary_ = false;
    std::string fileName_;
    int32_t fileEnd_ = 0;
    // The file's size as this object's writes left it, so that a write need
    // not ask the system; -1 when unknown (after a failed write).
    int64_t writtenSize_ = -1;
    // A record and its padding, written at once.
    std::vector<uint8_t> padded_;
    TFlavor flavor_;
    std::function<void(int32_t, int32_t)> observer_;
};

}  // namespace vqtrees
