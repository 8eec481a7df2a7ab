// Bit stream: the byte runs, positions and growth.
#include "trees/TBitStream.h"

#include <cstring>
#include <limits>

namespace vqtrees {

void TBitStream::Refuse(uint32_t n) {
    fOverrun = true;
    SkipBits(n);
}

uint32_t TBitStream::ReadPastEnd(uint32_t n) {
    fOverrun = true;
    SkipBits(n);
    return 0;
}

void TBitStream::SkipBits(uint32_t n) {
    const uint64_t total = uint64_t{fBitOffset} + n;
    fWordIndex += static_cast<int32_t>(total >> 5);
    fBitOffset = static_cast<uint32_t>(total & 31);
}

void TBitStream::AdvanceBytesTo(int64_t bytePos) {
    fWordIndex = static_cast<int32_t>(bytePos >> 2);
    fBitOffset = static_cast<uint32_t>(bytePos & 3) * 8;
}

void TBitStream::AlignToEightBytes() {
    if (fBitOffset > 0) {
        fBitOffset = 0;
        ++fWordIndex;
    }
    if (fWordIndex & 1) WriteBits(0, 32);
}

void TBitStream::ReadBytes(void* destination, int32_t n) {
    AlignToByte();
    if (n <= 0) return;
    const int64_t pos = SizeInBytes();
    if (pos + n > fCapacity) {
        std::memset(destination, 0, static_cast<size_t>(n));
        fOverrun = true;
    } else {
        std::memcpy(destination, reinterpret_cast<const uint8_t*>(fBuffer) + pos, static_cast<size_t>(n));
    }
    AdvanceBytesTo(pos + n);
}

void TBitStream::WriteBytes(const void* source, int32_t n) {
    AlignToByte();
    if (n < 0) n = 0;
    const int64_t pos = SizeInBytes();
    if (pos + n > fCapacity) {
        if (n) fOverrun = true;
        AdvanceBytesTo(pos + n);
        return;
    }
    // Keep the bits above the position zero: the current word when the run
    // ends inside it, the new current word when the run ends inside that one.
    if (fBitOffset == 0 && n <= 3 && fWordIndex < fWordLimit) fBuffer[fWordIndex] = 0;
    const int32_t startWord = fWordIndex;
    AdvanceBytesTo(pos + n);
    if (fWordIndex > startWord && fBitOffset > 0) fBuffer[fWordIndex] = 0;
    if (n) std::memcpy(reinterpret_cast<uint8_t*>(fBuffer) + pos, source, static_cast<size_t>(n));
}

uint8_t* TBitStream::ReserveBytes(int32_t n) {
    AlignToByte();
    if (n < 0) n = 0;
    const int64_t pos = SizeInBytes();
    AdvanceBytesTo(pos + n);
    if (pos + n > fCapacity) {
        fOverrun = true;
        return nullptr;
    }
    return reinterpret_cast<uint8_t*>(fBuffer) + pos;
}

TStreamPosition TBitStream::SavePosition() const {
    TStreamPosition p;
    p.bitOffset = fBitOffset;
    p.wordIndex = fWordIndex;
    p.overrun = fOverrun;
    if (fBitOffset > 0 && fWordIndex < fWordLimit) p.word = fBuffer[fWordIndex];
    return p;
}

void TBitStream::RestorePosition(const TStreamPosition& p) {
    fBitOffset = p.bitOffset;
    fWordIndex = p.wordIndex;
    fOverrun = p.overrun;
    if (fBitOffset > 0 && fWordIndex < fWordLimit) fBuffer[fWordIndex] = p.word;
}

int TBitStream::EnsureRoom(int32_t n) {
    if (n < 0) n = 0;
    const int32_t used = SizeInBytes();
    if (fOverrun || fCapacity < used) return 2;
    if (fCapacity - used >= n) return 0;
    const int64_t grown = (int64_t{n} + 2 * int64_t{fCapacity} + 7) & ~int64_t{7};
    if (!owner_ || grown > std::numeric_limits<int32_t>::max()) return 2;
    owner_->Grow(static_cast<int32_t>(grown), WordsUsed());
    fBuffer = owner_->Data();
    SetCapacity(static_cast<int32_t>(grown));
    return 1;
}

}  // namespace vqtrees
