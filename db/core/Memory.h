// The lowest layer of the database library: allocation that reports
// exhaustion as a numbered fatal error instead of returning null, the
// free-memory query that sizes work buffers, and the byte-block routines.
#pragma once

#include <cstdint>

namespace vqdb {

// Null for size 0 (no error); Error 2 for 2^31 bytes or more; Error 1 when
// the heap is exhausted. Both errors are fatal: nothing checks for null.
void* MemAlloc(std::uint32_t size);
// Null is allowed and does nothing.
void MemFree(void* block);
// Size 0 frees the block and gives null; otherwise resizes, keeping the
// contents. Errors as MemAlloc.
void* MemRealloc(void* block, std::uint32_t size);

// Memory available to the process in bytes, at most 0xFFFFFFFF.
std::uint32_t GetFreeMemory();
// The same, at most 2147483647, for use as a signed size.
std::int32_t GetAvailableMemory();

void Fill(void* block, std::int64_t count, std::uint8_t value);
// -1, 0 or 1: the first differing byte (unsigned) decides; a count below 1
// gives 0.
int Compare(const void* a, const void* b, std::int64_t count);
// -1, 0 or 1 over the common length; then the shorter block is the smaller.
int Compare(const void* a, std::int64_t countA, const void* b, std::int64_t countB);
// Index of the first byte equal to `value`, or `count` (0 for a count below 1).
std::int64_t FindByte(std::uint8_t value, const void* block, std::int64_t count);

// Moves the `length` bytes at `position` by `shift` (towards the end when
// positive); the bytes passed over end up on the range's other side in their
// former order. Works through a buffer of at most the available memory and
// the amount carried across (the shift when positive, the length when
// negative).
void Swap(void* block, std::int64_t position, std::int64_t length, std::int64_t shift);
// The same with the buffer limited to `chunk` bytes (at least 1).
void SwapChunked(void* block, std::int64_t position, std::int64_t length, std::int64_t shift,
                 std::int64_t chunk);

}  // namespace vqdb
