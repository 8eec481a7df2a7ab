// A read-only view of a named member of a block container file (the
// library files of the older DOS format): a 998-byte header with a
// directory of at most 32 members, each stored in 1024-byte blocks listed by
// a block map.
//
// Header: byte 254 "M" or "m"; uint16 at 260 the number of directory
// entries, which follow from 262 on, 23 bytes each:
//   0  int32   size in bytes
//   4  uint16  block number of the member's block map
//   6  uint8   name length
//   7  char16  name
// A block map is 512 uint16 block numbers; a member of 512 blocks or more
// continues its map in the block named by the map's last number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/core/TArrayFile.h"

namespace vqdb {

class TContainerMemberFile final : public TNamedFile {
public:
    static constexpr std::int32_t kHeaderSize = 998;
    static constexpr std::int32_t kBlockSize = 1024;
    static constexpr std::int32_t kMaxEntries = (kHeaderSize - 262) / 23;
    static constexpr std::int32_t kMaxBlocks = 511 + 512;

    // `container` is an array of 1-byte records that outlives the view.
    TContainerMemberFile(TArrayFile& container, std::string_view memberName);

    // Reads the header and the member's block map: a header without its
    // mark, an entry count beyond the header or a missing member report 503;
    // a block map or block outside the container reports 512.
    void SetRecordSize(std::uint16_t size) override;
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    // Members are read-only: 513.
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    void Flush() override {}
    std::int32_t PreferredBlock() override { return kBlockSize / recordSize_; }
    std::int64_t Capacity() override { return 0; }
    // 518.
    void Resize(std::int32_t delta) override;

private:
    void ReadMap(std::int32_t mapBlock, std::int32_t first, std::int32_t blocks);

    TArrayFile& container_;
    std::int64_t size_ = 0;
    std::vector<std::uint16_t> map_;
};

}  // namespace vqdb
