// Element references of a version-4 tree and the records they point to in
// N.ido. A reference is 5 bytes:
//   inline       bit 0 clear: the record's first five packed bytes
//   short form   bit 0 set, byte 4 != 0: N.ido address (bits 3 and up),
//                record size in 8-byte units in byte 4
//   long form    bit 0 set, byte 4 == 0: the 32-bit size at the address,
//                the record 8 bytes after it
// Bits 1 and 2 of byte 0 are the deleted and element marks; they survive
// every rewrite of the reference.
#include <cstring>

#include "base/ByteOrder.h"
#include "trees/TByteTree.h"

namespace vqtrees {

using vqbytes::LoadLE32;
using vqbytes::StoreLE32;

namespace {

constexpr int32_t kShortLimit = 2040;

void Damaged(const TDiskBlocks& file, const std::string& what) {
    throw EDiskBlocksError("Damaged element reference in \"" + file.FileName() + "\": " + what,
                           file.FileName(), 0);
}

}  // namespace

std::vector<uint8_t> TByteTree::ReadRecord(const uint8_t* reference) const {
    const uint32_t word = LoadLE32(reference);
    if ((word & 1) == 0) return {};
    int64_t address = word & ~7u;
    int64_t size = reference[4] * 8;
    if (reference[4] == 0) {
        uint8_t length[4];
        if (address + 8 > ido_.FileEnd()) Damaged(ido_, "address past the end");
        ido_.ReadAt(static_cast<int32_t>(address), length, 4);
        size = LoadLE32(length);
        address += 8;
    }
    if (address < TDiskBlocks::kHeaderSize || address + size > ido_.FileEnd())
        Damaged(ido_, "record past the end");
    std::vector<uint8_t> record(static_cast<size_t>(size));
    ido_.ReadAt(static_cast<int32_t>(address), record.data(), static_cast<int32_t>(size));
    return record;
}

void TByteTree::EnsureFiles() {
    if (fileState_ != 2 && CreateFiles() != 0)
        throw EDiskBlocksError("Cannot create the files of \"" + name_ + "\"", name_, 0);
}

void TByteTree::WriteRecord(uint8_t* reference, const std::vector<uint8_t>& record) {
    EnsureFiles();
    const uint32_t word = LoadLE32(reference);
    const uint8_t marks = reference[0] & 6;
    const int32_t d = static_cast<int32_t>((record.size() + 7) & ~size_t{7});
    int32_t address = 0;
    if (record.empty()) {
        // Nothing to store: an empty inline reference; the old space is given up.
        if (word & 1) {
            const int32_t old = static_cast<int32_t>(word & ~7u);
            ido_.FreeSpace(old, reference[4] * 8);
        }
        std::memset(reference, 0, 5);
        reference[0] = marks;
        return;
    }
    if (word & 1) {
        const int32_t old = static_cast<int32_t>(word & ~7u);
        int32_t oldSize = reference[4] * 8;
        if (reference[4] == 0 && old + 8 <= ido_.FileEnd()) {
            uint8_t length[4];
            ido_.ReadAt(old, length, 4);
            oldSize = static_cast<int32_t>(LoadLE32(length));
        }
        if (((oldSize + 7) & ~7) == d)
            address = old;
        else
            ido_.FreeSpace(old, reference[4] == 0 ? oldSize + 8 : oldSize);
    }
    if (address == 0) address = ido_.AllocateSpace(d > kShortLimit ? d + 8 : d).address;
    std::vector<uint8_t> bytes(static_cast<size_t>(d), 0);
    std::memcpy(bytes.data(), record.data(), record.size());
    if (d > kShortLimit) {
        std::vector<uint8_t> whole(static_cast<size_t>(d) + 8, 0);
        StoreLE32(whole.data(), static_cast<uint32_t>(d));
        std::memcpy(whole.data() + 8, bytes.data(), bytes.size());
        ido_.WriteAt(address, whole.data(), d + 8);
    } else {
        ido_.WriteAt(address, bytes.data(), d);
    }
    StoreLE32(reference, static_cast<uint32_t>(address) | 1u | marks);
    reference[4] = static_cast<uint8_t>(d > kShortLimit ? 0 : d / 8);
}

void TByteTree::CopyReference(const TByteTree& source, const uint8_t* from, uint8_t* to) {
    const uint32_t word = LoadLE32(from);
    if ((word & 1) == 0) {
        std::memmove(to, from, 5);
        return;
    }
    EnsureFiles();
    const std::vector<uint8_t> record = source.ReadRecord(from);
    const int32_t d = static_cast<int32_t>(record.size());
    const bool longForm = from[4] == 0;
    const int32_t address = ido_.AllocateSpace(longForm ? d + 8 : d).address;
    if (longForm) {
        std::vector<uint8_t> whole(static_cast<size_t>(d) + 8, 0);
        StoreLE32(whole.data(), static_cast<uint32_t>(d));
        std::memcpy(whole.data() + 8, record.data(), record.size());
        ido_.WriteAt(address, whole.data(), d + 8);
    } else {
        ido_.WriteAt(address, record.data(), d);
    }
    const uint8_t size = from[4];
    StoreLE32(to, static_cast<uint32_t>(address) | 1u | (from[0] & 6u));
    to[4] = size;
}

}  // namespace vqtrees
