// Writing and reading the game block.
#include "chess/GameBlock.h"

#include "base/ByteOrder.h"
#include "chess/AnnotationStore.h"

#include <algorithm>
#include <cstring>

namespace vqchess {

namespace {

// Turns a game's parts into one little-endian byte block and back. WriteGameBlock computes the
// size from the counts, fills the fixed fields and then appends moves, offsets and annotation
// bytes through one running pointer. ReadGameBlock tests the counts against the block's size
// before it follows them, copies the parts in the same order and hands them over only after the
// soundness checks have passed.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    vqbytes::StoreLE32(p, v);
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return vqbytes::LoadLE32(p);
}

}  // namespace

std::vector<std::uint8_t> WriteGameBlock(const std::string& name, std::uint32_t annotationCapacity,
                                         std::uint32_t moveArrayBytes, const std::uint8_t* startBlock,
                                         std::uint8_t extraByte, std::span<const std::uint32_t> moves,
                                         std::span<const std::uint32_t> offsets,
                                         std::span<const std::uint8_t> annotations) {
    using namespace game_block;
    const std::size_t n = moves.size() - 1;
    // Moves and offsets take 8(n + 1) bytes and the annotations L + 1; the 9 bytes beyond 8n + L
    // are part of kFixedSize. With n = 2 and L = 1 the block has 16 + 1 + 202 = 219 bytes.
    const std::size_t size = 8 * n + (annotations.size() - 1) + kFixedSize;
    std::vector<std::uint8_t> block(size, 0);
    std::size_t nameLength = std::min<std::size_t>(name.size(), kNameSize - 1);
    block[kName] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(block.data() + kName + 1, name.data(), nameLength);
    PutU32(&block[kTotalSize], static_cast<std::uint32_t>(size));
    PutU32(&block[kLastIndex], static_cast<std::uint32_t>(n));
    PutU32(&block[kAnnotationLength], static_cast<std::uint32_t>(annotations.size() - 1));
    PutU32(&block[kAnnotationCapacity], annotationCapacity);
    PutU32(&block[kMoveArrayBytes], moveArrayBytes);
    std::memcpy(&block[kStartBlock], startBlock, kStartBlockSize);
    block[kExtraByte] = extraByte;
    std::uint8_t* p = &block[kMoves];
    for (std::uint32_t m : moves) PutU32(p, m), p += 4;
    // The count is taken from moves, so offsets must hold at least as many entries.
    for (std::size_t i = 0; i < moves.size(); ++i) PutU32(p, offsets[i]), p += 4;
    std::memcpy(p, annotations.data(), annotations.size());
    return block;
}

bool ReadGameBlock(std::span<const std::uint8_t> block, TGameBlockContent& content) {
    using namespace game_block;
    // This makes the fixed fields readable before any count is known.
    if (block.size() < kFixedSize + 8) return false;
    const std::uint64_t n = GetU32(&block[kLastIndex]);
    const std::uint64_t length = GetU32(&block[kAnnotationLength]);
    const std::uint64_t size = GetU32(&block[kTotalSize]);
    if (n < 1 || n > kMaxLastIndex || length < 1 || length > kMaxAnnotationLength) return false;
    // The sum is made in 64 bits and cannot wrap. Equality ties the counts to the stored size;
    // further bytes after that size are allowed.
    if (size != 8 * n + length + kFixedSize || size > block.size()) return false;
    if (block[kName] >= kNameSize) return false;

    TGameBlockContent c;
    c.Name.assign(reinterpret_cast<const char*>(&block[kName + 1]), block[kName]);
    c.AnnotationCapacity = GetU32(&block[kAnnotationCapacity]);
    c.MoveArrayBytes = GetU32(&block[kMoveArrayBytes]);
    std::memcpy(c.StartBlock.data(), &block[kStartBlock], kStartBlockSize);
    c.ExtraByte = block[kExtraByte];
    const std::uint8_t* p = &block[kMoves];
    c.Moves.resize(n + 1);
    c.Offsets.resize(n + 1);
    for (auto& m : c.Moves) m = GetU32(p), p += 4;
    for (auto& o : c.Offsets) o = GetU32(p), p += 4;
    c.Annotations.assign(p, p + length + 1);
    if (!IsSoundMoveArray(c.Moves) || !IsSoundStartBlock(c.StartBlock.data()) ||
        !AnnotationStore::ListsAreSound(c.Annotations.data(), static_cast<std::uint32_t>(length), c.Offsets))
        return false;
    // Failures return before this, so content keeps its old value unless the block is accepted.
    content = std::move(c);
    return true;
}

}  // namespace vqchess
