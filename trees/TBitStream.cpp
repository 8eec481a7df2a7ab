// Bit stream: the byte runs, positions and growth.
#include "trees/TBitStream.h"

#include <cstring>
#include <limits>

namespace vqtrees {

// Moves the position on by the n bits without touching the buffer, so after an overrun the
// position still tells how far the stream would have reached.
void TBitStream::Refuse(uint32_t n) {
    overrun_ = true;
    SkipBits(n);
}

uint32_t TBitStream::ReadPastEnd(uint32_t n) {
    overrun_ = true;
    SkipBits(n);
    return 0;
}

void TBitStream::SkipBits(uint32_t n) {
    // Summed in 64 bits so that a large n cannot wrap. From bit offset 30, skipping 5 gives 35:
    // one word further, offset 3.
    const uint64_t total = uint64_t{bitOffset_} + n;
    wordIndex_ += static_cast<int32_t>(total >> 5);
    bitOffset_ = static_cast<uint32_t>(total & 31);
}

void TBitStream::AdvanceBytesTo(int64_t bytePos) {
    wordIndex_ = static_cast<int32_t>(bytePos >> 2);
    bitOffset_ = static_cast<uint32_t>(bytePos & 3) * 8;
}

void TBitStream::AlignToEightBytes() {
    if (bitOffset_ > 0) {
        bitOffset_ = 0;
        ++wordIndex_;
    }
    // An odd word index is only 4-byte aligned, so one zero word is written: 1 byte used moves to
    // word 1, then to word 2.
    if (wordIndex_ & 1) WriteBits(0, 32);
}

void TBitStream::ReadBytes(void* destination, int32_t n) {
    AlignToByte();
    if (n <= 0) return;
    const int64_t pos = SizeInBytes();
    if (pos + n > capacity_) {
        // A run that crosses the end yields zeros throughout, not the bytes that were still there.
        std::memset(destination, 0, static_cast<size_t>(n));
        overrun_ = true;
    } else {
        std::memcpy(destination, reinterpret_cast<const uint8_t*>(buffer_) + pos, static_cast<size_t>(n));
    }
    AdvanceBytesTo(pos + n);
}

void TBitStream::WriteBytes(const void* source, int32_t n) {
    AlignToByte();
    if (n < 0) n = 0;
    const int64_t pos = SizeInBytes();
    if (pos + n > capacity_) {
        if (n) overrun_ = true;
        AdvanceBytesTo(pos + n);
        return;
    }
    // Keep the bits above the position zero: the current word when the run
    // ends inside it, the new current word when the run ends inside that one.
    if (bitOffset_ == 0 && n <= 3 && wordIndex_ < wordLimit_) buffer_[wordIndex_] = 0;
    const int32_t startWord = wordIndex_;
    AdvanceBytesTo(pos + n);
    // Must come before the copy, which then fills the low bytes: 4 bytes written at byte 2 end at
    // byte 6, leaving bytes 6 and 7 of word 1 zero.
    if (wordIndex_ > startWord && bitOffset_ > 0) buffer_[wordIndex_] = 0;
    if (n) std::memcpy(reinterpret_cast<uint8_t*>(buffer_) + pos, source, static_cast<size_t>(n));
}

uint8_t* TBitStream::ReserveBytes(int32_t n) {
    AlignToByte();
    if (n < 0) n = 0;
    const int64_t pos = SizeInBytes();
    // The position advances even when nullptr is returned.
    AdvanceBytesTo(pos + n);
    if (pos + n > capacity_) {
        overrun_ = true;
        return nullptr;
    }
    return reinterpret_cast<uint8_t*>(buffer_) + pos;
}

TStreamPosition TBitStream::SavePosition() const {
    TStreamPosition p;
    p.bitOffset = bitOffset_;
    p.wordIndex = wordIndex_;
    p.overrun = overrun_;
    // The partly filled word is kept because later writes can change it; at offset 0 no bits of it
    // belong to the stream yet.
    if (bitOffset_ > 0 && wordIndex_ < wordLimit_) p.word = buffer_[wordIndex_];
    return p;
}

void TBitStream::RestorePosition(const TStreamPosition& p) {
    bitOffset_ = p.bitOffset;
    wordIndex_ = p.wordIndex;
    overrun_ = p.overrun;
    if (bitOffset_ > 0 && wordIndex_ < wordLimit_) buffer_[wordIndex_] = p.word;
}

int TBitStream::MakeRoom(int32_t n) {
    if (n < 0) n = 0;
    const int32_t used = SizeInBytes();
    if (overrun_ || capacity_ < used) return 2;
    if (capacity_ - used >= n) return 0;
    // Twice the capacity plus n, rounded up to 8 bytes: capacity 100 and n 10 give 216.
    const int64_t grown = (int64_t{n} + 2 * int64_t{capacity_} + 7) & ~int64_t{7};
    if (!owner_ || grown > std::numeric_limits<int32_t>::max()) return 2;
    owner_->Grow(static_cast<int32_t>(grown), WordsUsed());
    // Growing may move the storage, so the buffer address is fetched again.
    buffer_ = owner_->Data();
    SetCapacity(static_cast<int32_t>(grown));
    return 1;
}

}  // namespace vqtrees
