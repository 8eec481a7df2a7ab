// Block file over a POSIX file descriptor.
#include "trees/TDiskBlocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "base/ByteOrder.h"

namespace vqtrees {

// Moves an in-memory header and addressed records to and from one file descriptor. A caller
// creates or opens a file, then takes addresses from fileEnd_, which runs ahead of the real size
// until the records are written; WriteToFile fills such a gap and pads the record, both through
// WriteFully. Close writes the header last, because the checksum is computed from records read
// back from the file. System failures are thrown as EDiskBlocksError, except that CreateNew
// returns -1 when the file cannot be opened.
void FailPath(const std::string& what, const std::string& name, int code) {
    throw EDiskBlocksError(
        what + " \"" + name + "\": " + (code ? std::strerror(code) : "unexpected end of file"), name, code);
}

namespace {

using vqbytes::LoadLE32;
using vqbytes::StoreLE32;

// Word indexes into the 1024 words after the header, one row per checksum kind.
constexpr int32_t kSampleTable[][16] = {
    {8, 67, 104, 143, 223, 250, 267, 331, 349, 497, 591, 678, 756, 802, 866, 924},
};
constexpr int32_t kSampleRows = static_cast<int32_t>(std::size(kSampleTable));

constexpr uint8_t kPadByte = 'A';
constexpr uint8_t kFillByte = 'O';

}  // namespace

TDiskBlocks::~TDiskBlocks() {
    Release();
}

void TDiskBlocks::Fail(const char* what, int code) const {
    std::string message = std::string(what) + " \"" + fileName_ + "\"";
    message += code ? std::string(": ") + std::strerror(code) : std::string(": unexpected end of file");
    throw EDiskBlocksError(message, fileName_, code);
}

// Drops the descriptor and resets the state without throwing, so error paths and the destructor
// can use it. fileName_ is kept, which lets a later message still name the file.
void TDiskBlocks::Release() noexcept {
    if (file_ >= 0) {
        ::close(file_);
        if (temporary_) ::unlink(fileName_.c_str());
    }
    file_ = -1;
    temporary_ = false;
    readOnly_ = false;
    writtenSize_ = -1;
}

void TDiskBlocks::SetFileEndFromSize() {
    const int64_t size = GetFileSize();
    if (size > std::numeric_limits<int32_t>::max()) Fail("File too large for block addresses:", EFBIG);
    fileEnd_ = static_cast<int32_t>(size);
    writtenSize_ = size;
}

int TDiskBlocks::CreateNew(const std::string& fileName, int32_t, int32_t) {
    Close();
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    file_ = fd;
    fileName_ = fileName;
    WriteFully(0, header_.data(), header_.size());
    // WriteFully leaves writtenSize_ at -1 when it was unknown before, so the size is asked for
    // here; for a new file both it and fileEnd_ become 128.
    SetFileEndFromSize();
    return 0;
}

int TDiskBlocks::CreateTemporary(const std::string& fileName, int32_t a, int32_t b) {
    const int result = CreateNew(fileName, a, b);
    // Set only after success, because this flag makes Release and Close erase the file.
    if (result == 0) temporary_ = true;
    return result;
}

void TDiskBlocks::Open(const std::string& fileName, bool readOnly) {
    Close();
    // Stored before the open so that Fail names this file and not the previous one.
    fileName_ = fileName;
    const int fd = ::open(fileName.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open block file", errno);
    file_ = fd;
    readOnly_ = readOnly;
    try {
        ReadAt(0, header_.data(), kHeaderSize);
        SetFileEndFromSize();
    } catch (...) {
        // Close has left temporary_ false, so this closes the existing file without erasing it.
        Release();
        throw;
    }
}

void TDiskBlocks::FlushHeader() {
    if (readOnly_ || file_ < 0) return;
    // The stamp goes into header_ before the write below. Row 0 stamps 0; another row samples the
    // file as it stands, so records must be written before the flush.
    if (flavor_ == TFlavor::Program)
        StoreLE32(header_.data() + kChecksumOffset, checksumRow_ == 0 ? 0 : SampleChecksum(checksumRow_));
    WriteFully(0, header_.data(), header_.size());
}

void TDiskBlocks::Close() {
    if (file_ < 0) return;
    try {
        if (!temporary_) FlushHeader();
    } catch (...) {
        // A failed flush still closes the descriptor; the object ends up closed and the caller
        // gets the flush error.
        Release();
        throw;
    }
    const bool temporary = temporary_;
    const int rc = ::close(file_);
    // Saved at once, since the unlink below can change errno. The state is also reset before Fail,
    // so a throw leaves the object closed.
    const int code = errno;
    file_ = -1;
    writtenSize_ = -1;
    temporary_ = false;
    readOnly_ = false;
    if (temporary) ::unlink(fileName_.c_str());
    if (rc != 0) Fail("Cannot close block file", code);
}

int64_t TDiskBlocks::GetFileSize() const {
    struct stat st {};
    if (file_ < 0) Fail("Block file not open:", EBADF);
    if (::fstat(file_, &st) != 0) Fail("Cannot read the size of block file", errno);
    return st.st_size;
}

void TDiskBlocks::ReadAt(int32_t address, void* buffer, int32_t n) const {
    if (file_ < 0) Fail("Block file not open:", EBADF);
    if (address < 0 || n < 0) Fail("Bad read position in block file", EINVAL);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        // pread may deliver fewer bytes than asked, so the loop goes on from `done`. A return of 0
        // means the file ended inside the range and is reported with code 0.
        const ssize_t got = ::pread(file_, out + done, static_cast<size_t>(n - done), address + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("Cannot read block file", errno);
        if (got == 0) Fail("Cannot read block file", 0);
        done += got;
    }
}

void TDiskBlocks::WriteFully(int64_t offset, const void* data, size_t n) {
    const auto* in = static_cast<const uint8_t*>(data);
    // A write that fails part way leaves the size unknown.
    const int64_t known = writtenSize_;
    writtenSize_ = -1;
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(file_, in + done, n - done, offset + static_cast<int64_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) Fail("Cannot write block file", put < 0 ? errno : EIO);
        done += static_cast<size_t>(put);
    }
    // An overwrite inside the file must not shrink the cached size: rewriting the 128 header bytes
    // of a 192-byte file keeps 192.
    if (known >= 0) writtenSize_ = std::max(known, offset + static_cast<int64_t>(n));
}

void TDiskBlocks::WriteAt(int32_t address, const void* buffer, int32_t n) {
    // A write to a read-only file is dropped silently here; WriteToFile has no such test.
    if (readOnly_) return;
    WriteToFile(address, buffer, n);
}

void TDiskBlocks::WriteToFile(int32_t address, const void* buffer, int32_t n) {
    if (file_ < 0) Fail("Block file not open:", EBADF);
    if (address < 0 || n < 0) Fail("Bad write position in block file", EINVAL);
    // Runs before any byte is written, so the observer also sees a write that later fails. It gets
    // the unpadded length.
    if (observer_) observer_(address, n);
    const int64_t size = writtenSize_ >= 0 ? writtenSize_ : GetFileSize();
    if (size < address) {
        // Only whole blocks are filled: with size 128 and address 320 there are 3 runs, 192 bytes.
        // They go out in batches of at most 1024 runs, which bounds the buffer at 64 KiB.
        const int64_t runs = (address - size) / kBlockSize;
        const std::vector<uint8_t> fill(static_cast<size_t>(std::min<int64_t>(runs, 1024) * kBlockSize),
                                        kFillByte);
        for (int64_t done = 0; done < runs;) {
            const int64_t now = std::min<int64_t>(runs - done, 1024);
            WriteFully(size + done * kBlockSize, fill.data(), static_cast<size_t>(now * kBlockSize));
            done += now;
        }
    }
    const int32_t tail = n % kBlockSize;
    if (tail == 0) {
        WriteFully(address, buffer, static_cast<size_t>(n));
        return;
    }
    // The record and its padding to the next block go in one write.
    const auto* in = static_cast<const uint8_t*>(buffer);
    // For n = 100 the tail is 36, so 28 pad bytes bring the write to 128. The padding overwrites
    // whatever stood in the rest of the last block, so two records must not share a block.
    padded_.assign(in, in + n);
    padded_.resize(static_cast<size_t>(n + kBlockSize - tail), kPadByte);
    WriteFully(address, padded_.data(), padded_.size());
}

// Only moves fileEnd_; the file itself grows when the record is written. A request of 65 bytes
// takes 128, while 0 or less takes nothing, and the next allocation then returns the same address.
TAllocation TDiskBlocks::AllocateSpace(int32_t n) {
    const int64_t size = (int64_t{n < 0 ? 0 : n} + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (fileEnd_ + size > std::numeric_limits<int32_t>::max()) Fail("No address left in block file", EFBIG);
    const int32_t address = fileEnd_;
    fileEnd_ += static_cast<int32_t>(size);
    return {address, false};
}

void TDiskBlocks::AllocateBlocks(std::span<int32_t> addresses, std::span<const TBlockClass> classes) {
    // The last class gets the lowest addresses. With fileEnd_ 128 and classes {100, 0, 2} and {64,
    // 2, 3}, record 2 gets 128, record 0 gets 192 and record 1 gets 320.
    for (auto c = classes.rbegin(); c != classes.rend(); ++c) {
        if (c->first < 0 || c->pastLast > static_cast<int64_t>(addresses.size()))
            throw std::out_of_range("block class outside the address array");
        for (int32_t i = c->first; i < c->pastLast; ++i)
            addresses[static_cast<size_t>(i)] = AllocateSpace(c->size).address;
    }
}

void TDiskBlocks::FreeSpace(int32_t, int32_t) {}

uint32_t TDiskBlocks::SampleChecksum(int32_t row) const {
    // Rows count from 1, hence the `row - 1` below.
    if (row < 1 || row > kSampleRows) return 0;
    if (GetFileSize() < kHeaderSize + kSampleArea) return 0;
    std::vector<uint8_t> sample(kSampleArea);
    ReadAt(kHeaderSize, sample.data(), kSampleArea);
    uint32_t sum = 0;
    for (int32_t index : kSampleTable[row - 1]) sum ^= LoadLE32(sample.data() + 4 * index);
    return sum;
}

bool TDiskBlocks::VerifyChecksum(int32_t row) const {
    // Compares against the header in memory. A file too short to sample yields 0, so it matches a
    // field of 0.
    return LoadLE32(header_.data() + kChecksumOffset) == SampleChecksum(row);
}

}  // namespace vqtrees
