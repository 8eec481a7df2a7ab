// Allocation with numbered errors, the free-memory query and the byte-block
// routines, with the exported forms of the block routines.
#include "db/core/Memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "db/core/ExportGuard.h"
#include "db/core/MessageTable.h"
#include "vq41db.h"

namespace vqdb {
namespace {

// Wraps the C heap so that exhaustion surfaces as a fatal error, estimates free memory, and fills,
// compares, searches and moves byte blocks. Swap picks a buffer size, asking for the free memory
// only for large moves, and SwapChunked does the moving with a buffer from MemAlloc. The exported
// functions at the end check their arguments and then call the routines of vqdb, all inside
// GuardExport.
constexpr std::uint32_t kMaxAlloc = 0x80000000u;
constexpr std::int64_t kSmallAmount = 1 << 20;

}  // namespace

void* MemAlloc(std::uint32_t size) {
    if (size == 0) return nullptr;
    if (size >= kMaxAlloc) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    void* block = std::malloc(size);
    if (!block) FatalError(Err::RamNotEnoughMemory);
    return block;
}

void MemFree(void* block) {
    std::free(block);
}

void* MemRealloc(void* block, std::uint32_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    // Both errors leave the old block allocated and unchanged, since this test comes before
    // realloc and a failed realloc does not free its block; the caller still owns it.
    if (size >= kMaxAlloc) FatalError(Err::RamRequestSizeExceedsMaxAlloc);
    void* moved = std::realloc(block, size);
    if (!moved) FatalError(Err::RamNotEnoughMemory);
    return moved;
}

std::uint32_t GetFreeMemory() {
    std::uint64_t bytes = 0;
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    // Each line is read as a name and a number; the rest, such as the unit, is skipped up to the
    // line end.
    while (info >> key >> kb) {
        if (key == "MemAvailable:") {
            bytes = kb * 1024;
            break;
        }
        info.ignore(256, '\n');
    }
    // Zero means that the file gave no usable figure; the free physical pages times the page size
    // are taken then.
    if (bytes == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) bytes = std::uint64_t(pages) * std::uint64_t(pageSize);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

std::int32_t GetAvailableMemory() {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(GetFreeMemory(), 0x7FFFFFFF));
}

void Fill(void* block, std::int64_t count, std::uint8_t value) {
    if (count > 0) std::memset(block, value, static_cast<std::size_t>(count));
}

int Compare(const void* a, const void* b, std::int64_t count) {
    if (count < 1) return 0;
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    const int r = std::memcmp(a, b, static_cast<std::size_t>(count));
    return (r > 0) - (r < 0);
}

int Compare(const void* a, std::int64_t countA, const void* b, std::int64_t countB) {
    // "ab" against "abc" ties over the common 2 bytes, and the counts 2 and 3 then give -1.
    if (const int r = Compare(a, b, std::min(countA, countB))) return r;
    return (countA > countB) - (countA < countB);
}

std::int64_t FindByte(std::uint8_t value, const void* block, std::int64_t count) {
    if (count < 1) return 0;
    const void* hit = std::memchr(block, value, static_cast<std::size_t>(count));
    return hit ? static_cast<const std::uint8_t*>(hit) - static_cast<const std::uint8_t*>(block) : count;
}

void Swap(void* block, std::int64_t position, std::int64_t length, std::int64_t shift) {
    // A small amount needs no memory query: it is surely available.
    const std::int64_t carried = shift > 0 ? shift : length;
    SwapChunked(block, position, length, shift, carried <= kSmallAmount ? carried : GetAvailableMemory());
}

void SwapChunked(void* block, std::int64_t position, std::int64_t length, std::int64_t shift,
                 std::int64_t chunk) {
    if (shift == 0 || length <= 0) return;
    // Both directions carry the tail of a region to its front: for a positive
    // shift the region is the range and the bytes after it, the tail being
    // those bytes; for a negative one the bytes before the range and the range.
    auto* region = static_cast<std::uint8_t*>(block) + (shift > 0 ? position : position + shift);
    const std::int64_t carried = shift > 0 ? shift : length;
    const std::int64_t stay = shift > 0 ? length : -shift;
    // At least 1 byte, so that the loop advances even when the memory query gives 0, and below the
    // size that MemAlloc refuses.
    const std::int64_t size =
        std::clamp<std::int64_t>(chunk, 1, std::min<std::int64_t>(carried, kMaxAlloc - 1));
    auto* buffer = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::uint32_t>(size)));
    for (std::int64_t done = 0; done < carried;) {
        const std::int64_t c = std::min(size, carried - done);
        std::uint8_t* front = region + done;
        // Each round saves the next c tail bytes, slides the staying bytes up over their place and
        // writes the saved ones in front, so the save must come first. Moving "ABC" in "ABCDE" by
        // 2 with a 1-byte buffer gives "DABCE" and then "DEABC".
        std::memcpy(buffer, front + stay, c);
        // Source and target overlap whenever c is less than stay, which memcpy does not allow.
        std::memmove(front + c, front, stay);
        std::memcpy(front, buffer, c);
        done += c;
    }
    MemFree(buffer);
}

}  // namespace vqdb

namespace {

// The checks of the block exports: a negative count or length is Error 12,
// a missing block that would be read or written Error 7.
void CheckCount(long count) {
    if (count < 0) vqdb::FatalError(vqdb::Err::RamArrayBoundsViolation);
}
void CheckBlock(const void* block, long count) {
    CheckCount(count);
    if (count > 0 && !block) vqdb::FatalError(vqdb::Err::RamIllegalPointer);
}

}  // namespace

int Compare(void* a, void* b, long count) {
    return vqdb::GuardExport(0, [&] {
        CheckBlock(a, count);
        CheckBlock(b, count);
        return vqdb::Compare(a, b, count);
    });
}

int CompareCounted(void* a, long countA, void* b, long countB) {
    return vqdb::GuardExport(0, [&] {
        CheckBlock(a, countA);
        CheckBlock(b, countB);
        return vqdb::Compare(a, countA, b, countB);
    });
}

void Fill(void* block, long count, unsigned char value) {
    vqdb::GuardExport([&] {
        CheckBlock(block, count);
        vqdb::Fill(block, count, value);
    });
}

void Swap(void* block, long position, long length, long shift) {
    vqdb::GuardExport([&] {
        CheckCount(length);
        CheckCount(position);
        // A move towards the front must not reach before the block: position 2 with shift -3 is
        // Error 12.
        if (shift < 0 && position + shift < 0) vqdb::FatalError(vqdb::Err::RamArrayBoundsViolation);
        // The pointer matters only when bytes will move, so a null block passes with a zero length
        // or shift.
        CheckBlock(block, length != 0 && shift != 0 ? 1 : 0);
        vqdb::Swap(block, position, length, shift);
    });
}
