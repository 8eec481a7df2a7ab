// Members of block container files.
#include "db/core/TContainerMemberFile.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Presents one member of a container, scattered over 1024-byte blocks, as a continuous array of
// records. SetRecordSize finds the member in the directory, loads its block numbers into map_
// through ReadMap and checks them against the container's size. ReadAt relies on that map to turn
// member offsets into container offsets, so SetRecordSize has to succeed first. Writing and
// resizing always report an error.
std::uint16_t Word(const std::uint8_t* p) {
    return vqbytes::LoadLE16(p);
}
std::int32_t Long(const std::uint8_t* p) {
    return static_cast<std::int32_t>(vqbytes::LoadLE32(p));
}

}  // namespace

TContainerMemberFile::TContainerMemberFile(TArrayFile& container, std::string_view memberName)
    : TNamedFile(memberName), container_(container) {}

void TContainerMemberFile::ReadMap(std::int32_t mapBlock, std::int32_t first, std::int32_t blocks) {
    if (std::int64_t(mapBlock + 1) * kBlockSize > container_.Count()) FatalError(Err::ArrayErrorReadingFile);
    std::uint8_t map[kBlockSize];
    container_.ReadAt(mapBlock * kBlockSize, map, kBlockSize);
    for (std::int32_t i = 0; i < blocks; ++i) map_[first + i] = Word(map + 2 * i);
}

void TContainerMemberFile::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    // With 1-byte records, the container's record numbers and counts are byte offsets and sizes.
    if (container_.RecordSize() != 1) FatalError(Err::ArrayDifferentRecordSize);
    if (container_.Count() < kHeaderSize) FatalError(Err::ArrayFileNotFound);
    std::uint8_t header[kHeaderSize];
    container_.ReadAt(0, header, kHeaderSize);
    if (header[254] != 'M' && header[254] != 'm') FatalError(Err::ArrayFileNotFound);
    const std::int32_t entries = Word(header + 260);
    // 32 entries of 23 bytes from 262 on end exactly at byte 998, so the loop below stays inside
    // header.
    if (entries > kMaxEntries) FatalError(Err::ArrayFileNotFound);

    const std::uint8_t* found = nullptr;
    for (std::int32_t i = 0; i < entries && !found; ++i) {
        const std::uint8_t* entry = header + 262 + 23 * i;
        if (entry[6] != name_.size()) continue;
        // The name field holds 16 bytes, so a longer name is matched by its length and its first
        // 16 bytes.
        const std::size_t compared = std::min<std::size_t>(name_.size(), 16);
        if (std::memcmp(entry + 7, name_.data(), compared) == 0) found = entry;
    }
    if (!found) FatalError(Err::ArrayFileNotFound);
    size_ = Long(found);
    const std::int32_t mapBlock = Word(found + 4);
    // Rounded up: 2500 bytes take 3 blocks, and an empty member takes none.
    const std::int64_t blocks = (size_ + kBlockSize - 1) / kBlockSize;
    if (size_ < 0 || blocks > kMaxBlocks) FatalError(Err::ArrayErrorReadingFile);

    map_.assign(static_cast<std::size_t>(blocks), 0);
    if (blocks < 512) {
        ReadMap(mapBlock, 0, static_cast<std::int32_t>(blocks));
    } else {
        // The last number of the first map block is a link, not data. For 600 blocks, entries 0 to
        // 510 come from the first map block, and the block named by entry 511 supplies entries 511
        // to 599, overwriting the link.
        map_.resize(512);
        ReadMap(mapBlock, 0, 512);
        const std::int32_t second = map_[511];
        map_.resize(static_cast<std::size_t>(blocks));
        ReadMap(second, 511, static_cast<std::int32_t>(blocks - 511));
    }
    // Every block the member uses lies inside the container.
    for (std::int64_t b = 0; b < blocks; ++b) {
        // The last block counts only with the bytes in use, so the container may end right after
        // them: 452 in the third block of a 2500-byte member.
        const std::int64_t used = std::min<std::int64_t>(kBlockSize, size_ - b * kBlockSize);
        if (std::int64_t(map_[b]) * kBlockSize + used > container_.Count())
            FatalError(Err::ArrayErrorReadingFile);
    }
    recordSize_ = size;
    // A partial record at the end is not counted.
    count_ = static_cast<std::int32_t>(size_ / size);
    ClampPosition();
}

void TContainerMemberFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t offset = Bytes(record);
    for (std::uint64_t left = Bytes(n); left > 0;) {
        // Each pass stops at a block boundary, as neighbouring member blocks may lie apart in the
        // container. Reading 1000 bytes from offset 1500 takes 548 bytes from offset 476 of block
        // 1, then 452 from the start of block 2.
        const std::uint64_t inBlock = offset % kBlockSize;
        const auto k = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize - inBlock, left));
        const std::int64_t at = std::int64_t(map_[offset / kBlockSize]) * kBlockSize + std::int64_t(inBlock);
        container_.ReadAt(static_cast<std::int32_t>(at), out, k);
        out += k;
        offset += k;
        left -= k;
    }
    position_ = record + static_cast<std::int32_t>(n);
}

void TContainerMemberFile::WriteAt(std::int32_t, const void*, std::uint32_t) {
    FatalError(Err::ArrayErrorWritingFile);
}

// Refused for any delta, even 0 or a negative one.
void TContainerMemberFile::Resize(std::int32_t) {
    FatalError(Err::ArrayCannotExpandFile);
}

}  // namespace vqdb
