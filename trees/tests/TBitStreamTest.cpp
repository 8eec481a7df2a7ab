/*
 * Checks the bit stream's memory layout, its position arithmetic and how it behaves when a buffer
 * runs out. Most tests write through a Fixture, compare the raw words behind the stream with
 * values worked out by hand, then call SetBuffer to rewind and read the same fields back. The
 * limit tests share one pattern: they fill a stream to a known bit, ask for a little more, and
 * look at both the overrun flag and the untouched memory. Two randomised tests close the gaps, one
 * against WriteBits itself and one against a plain vector of bits.
 */
#include "trees/TBitStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using vqtrees::BitWidthOf;
using vqtrees::TBitStream;

namespace {

// A stream over an owned buffer of the given capacity, prefilled with garbage
// so that every test also checks that writes clear what they must.
struct Fixture {
    // The capacity is in bytes, while the fill covers whole words: a capacity of 9 would fill (9 +
    // 3) / 4 = 3 words.
    explicit Fixture(int32_t capacity, uint32_t fill = 0xA5A5A5A5u) : owned(capacity), buffer(owned.Data()) {
        for (int32_t i = 0; i < (capacity + 3) / 4; ++i) buffer[i] = fill;
        s.SetBuffer(owned);
    }
    // Must stay declared before buffer, since members are initialised in declaration order and
    // buffer takes its value from owned.Data().
    vqtrees::TWordBuffer owned;
    uint32_t* buffer;
    TBitStream s;
};

TEST(BitStream, FieldCrossingAWordBoundarySplitsLowBitsFirst) {
    Fixture f(16, 0xFFFFFFFFu);
    // Word 0 is cleared by hand because skipping leaves the old bits in place; word 1 keeps its
    // ones, so ORing into it would show.
    f.buffer[0] = 0;
    f.s.SkipBits(30);
    f.s.WriteBits(0b10110, 5);
    // The field starts at bit 30, so its low two bits (10) fill bits 30-31 and the remaining 101
    // opens word 1. The position is then 35, which is word 1, bit 3.
    EXPECT_EQ(f.buffer[0], 0b10u << 30);
    EXPECT_EQ(f.buffer[1], 0b101u) << "the next word is overwritten, not ORed";
    EXPECT_EQ(f.s.WordIndex(), 1);
    EXPECT_EQ(f.s.BitOffset(), 3u);

    // Setting the buffer again rewinds the stream to bit 0 without changing the contents.
    f.s.SetBuffer(f.buffer);
    EXPECT_EQ(f.s.ReadBits(30), 0u);
    EXPECT_EQ(f.s.ReadBits(5), 0b10110u);
}

TEST(BitStream, WholeWordAndEmptyFields) {
    Fixture f(16);
    f.s.WriteBits(0xDEADBEEF, 32);
    EXPECT_EQ(f.buffer[0], 0xDEADBEEFu);
    EXPECT_EQ(f.s.WordIndex(), 1);
    EXPECT_EQ(f.s.BitOffset(), 0u);
    f.s.WriteBits(0, 0);
    EXPECT_EQ(f.buffer[1], 0u) << "a 0-bit write at offset 0 clears the current word";

    f.s.SetBuffer(f.buffer);
    EXPECT_EQ(f.s.ReadBits(0), 0u);
    EXPECT_EQ(f.s.SizeInBytes(), 0);
    EXPECT_EQ(f.s.ReadBits(32), 0xDEADBEEFu);
    EXPECT_EQ(f.s.ReadBits(0), 0u);
    EXPECT_EQ(f.s.SizeInBytes(), 4);
}

TEST(BitStream, SizesAndWidths) {
    Fixture f(16);
    // 9 bits round up to 2 bytes; 24 more make 33 bits, which need 5 bytes and touch a second
    // word.
    f.s.WriteBits(0x1FF, 9);
    EXPECT_EQ(f.s.SizeInBytes(), 2);
    EXPECT_EQ(f.s.WordsUsed(), 1);
    f.s.WriteBits(0xFFFFFF, 24);
    EXPECT_EQ(f.s.WordsUsed(), 2) << "after 33 bits";
    EXPECT_EQ(f.s.SizeInBytes(), 5);
    EXPECT_EQ(f.s.CurrentPtr(), reinterpret_cast<uint8_t*>(f.buffer) + 5);

    const struct {
        uint32_t v, w;
    } widths[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {501, 9}, {511, 9}, {512, 10}, {0xFFFFFFFFu, 32}};
    for (auto c : widths) EXPECT_EQ(BitWidthOf(c.v), c.w) << "value " << c.v;
}

TEST(BitStream, AlignToEightBytes) {
    const struct {
        int32_t word;
        uint32_t bit;
        int32_t endWord;
        int zeroed;
    } cases[] = {{2, 5, 4, 3}, {3, 5, 4, -1}, {1, 0, 2, 1}, {4, 0, 4, -1}};
    for (auto c : cases) {
        Fixture f(32, 0xFFFFFFFFu);
        f.s.SkipBits(32 * c.word + c.bit);
        f.s.AlignToEightBytes();
        EXPECT_EQ(f.s.WordIndex(), c.endWord) << "from word " << c.word << " bit " << c.bit;
        EXPECT_EQ(f.s.BitOffset(), 0u);
        for (int w = 0; w < 8; ++w)
            EXPECT_EQ(f.buffer[w], w == c.zeroed ? 0u : 0xFFFFFFFFu)
                << "word " << w << " from word " << c.word << " bit " << c.bit;
    }
}

TEST(BitStream, EnsureRoomGrowsOrReportsOverrun) {
    Fixture f(64);
    // 15 words take 60 of the 64 bytes: 4 more fit exactly and return 0, but 10 more need 70 and
    // force growth, reported as 1.
    for (int i = 0; i < 15; ++i) f.s.WriteBits(0x01010101u * i, 32);
    EXPECT_EQ(f.s.EnsureRoom(4), 0);
    EXPECT_EQ(f.s.Capacity(), 64);
    EXPECT_EQ(f.s.EnsureRoom(10), 1);
    EXPECT_EQ(f.s.Capacity(), 144);
    EXPECT_NE(f.s.Buffer(), f.buffer) << "growth installs a new buffer";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(f.s.Buffer()[i], 0x01010101u * i) << "word " << i;
    // 21 words are 84 bytes, and 60 + 84 fills the new capacity of 144 to the last byte without an
    // overrun.
    for (int i = 0; i < 21; ++i) f.s.WriteBits(7, 32);
    EXPECT_FALSE(f.s.Overrun());

    Fixture g(64);
    // Skipping can carry the position past the end. At byte 70 of 64 the damage is done, so
    // EnsureRoom answers 2 and does not grow the buffer.
    g.s.SkipBits(70 * 8);
    EXPECT_EQ(g.s.EnsureRoom(10), 2);
    EXPECT_EQ(g.s.Capacity(), 64);
    EXPECT_EQ(g.s.Buffer(), g.buffer);

    // A bare buffer of the caller is neither replaced nor freed.
    uint32_t bare[16] = {};
    TBitStream h(bare);
    h.SetCapacity(64);
    for (int i = 0; i < 15; ++i) h.WriteBits(7, 32);
    EXPECT_EQ(h.EnsureRoom(10), 2);
    EXPECT_EQ(h.Buffer(), bare);
    EXPECT_EQ(h.Capacity(), 64);
    // A request that could not be met leaves the stream usable: the last 4 bytes are still
    // granted.
    EXPECT_EQ(h.EnsureRoom(4), 0);
}

TEST(BitStream, WritesPastTheCapacityAreRefused) {
    // The buffer holds 4 words; the stream is told it has 8 bytes.
    Fixture f(16, 0x5A5A5A5Au);
    f.s.SetCapacity(8);
    f.s.WriteBits(1, 32);
    f.s.WriteBits(3, 30);
    // The position is 62 and the limit 64 bits, so 5 bits would end at 67. The field is refused
    // whole; not even the two bits that fit are stored.
    f.s.WriteBits(0x1F, 5);  // would end in word 2
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    f.s.WriteBytes(bytes, 6);
    f.s.WriteBits(0, 0);
    f.s.AlignToEightBytes();
    EXPECT_TRUE(f.s.Overrun());
    EXPECT_EQ(f.buffer[1], 3u) << "the refused field leaves the word as it was";
    EXPECT_EQ(f.buffer[2], 0x5A5A5A5Au);
    EXPECT_EQ(f.buffer[3], 0x5A5A5A5Au);
    // The overrun sticks: even a request for no bytes at all reports 2.
    EXPECT_EQ(f.s.EnsureRoom(0), 2);
    EXPECT_EQ(f.s.Buffer(), f.buffer);
}

TEST(BitStream, ReadsPastTheCapacityGiveZero) {
    Fixture f(8, 0xFFFFFFFFu);
    EXPECT_EQ(f.s.ReadBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(f.s.ReadBits(20), 0xFFFFFu);
    EXPECT_FALSE(f.s.Overrun());
    // 52 bits are consumed, and 20 more would end at 72 of 64, so the result is 0 rather than the
    // 12 bits that remain.
    EXPECT_EQ(f.s.ReadBits(20), 0u) << "the field would end beyond the buffer";
    EXPECT_TRUE(f.s.Overrun());

    Fixture g(8, 0xFFFFFFFFu);
    uint8_t out[12];
    std::memset(out, 0x77, sizeof out);
    g.s.ReadBytes(out, 12);
    EXPECT_TRUE(g.s.Overrun());
    // All 12 bytes are zeroed, including the 8 that the buffer could have supplied, so no caller
    // sees a half-filled result or its own old data.
    for (uint8_t b : out) EXPECT_EQ(b, 0);
    Fixture h(8);
    EXPECT_EQ(h.s.ReserveBytes(9), nullptr);
    EXPECT_TRUE(h.s.Overrun());
}

TEST(BitStream, RestorePositionUndoesAPartialWrite) {
    Fixture f(16);
    f.s.WriteBits(0x2A, 7);
    const auto saved = f.s.SavePosition();
    const uint32_t before = f.buffer[0];
    f.s.WriteBits(0xFFFFFFFF, 32);
    f.s.WriteBits(0x3, 2);
    f.s.RestorePosition(saved);
    // The saved position has to bring back the contents of the current word too. Otherwise the
    // ones written above bit 7 would mix with the next field.
    EXPECT_EQ(f.buffer[0], before);
    EXPECT_EQ(f.s.BitOffset(), 7u);
    f.s.WriteBits(0x5, 3);
    EXPECT_EQ(f.buffer[0], 0x2Au | (0x5u << 7));

    // An overrun that is undone is no overrun any more.
    Fixture g(4);
    g.s.WriteBits(1, 8);
    const auto p = g.s.SavePosition();
    // 8 + 32 = 40 bits do not fit in the 4-byte buffer.
    g.s.WriteBits(0, 32);
    EXPECT_TRUE(g.s.Overrun());
    g.s.RestorePosition(p);
    EXPECT_FALSE(g.s.Overrun());
    EXPECT_EQ(g.s.EnsureRoom(0), 0);
}

// Random mixes of fields and byte runs against a plain bit-string model: the
// stream is the little-endian bit string of its fields, byte runs start at a
// byte boundary, and everything after the last written bit reads as zero.
// The word writer leaves the bytes up to the position and the position
// that WriteBits leaves, from any start offset over any garbage.
TEST(BitStream, WordWriterWritesWhatWriteBitsWrites) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const uint32_t fill = static_cast<uint32_t>(rng());
        // Both start from the same garbage. The longest case is 69 + 39 * 32 = 1317 bits, or 165
        // bytes, well inside 256.
        Fixture plain(256, fill), words(256, fill);
        const auto start = static_cast<uint32_t>(rng() % 70);
        const uint32_t head = static_cast<uint32_t>(rng());
        for (Fixture* f : {&plain, &words})
            for (uint32_t done = 0; done < start; done += 32)
                f->s.WriteBits(head, std::min(32u, start - done));
        ASSERT_TRUE(words.s.HasRoom(140));
        TBitStream::TWordWriter writer(words.s);
        const int fields = static_cast<int>(rng() % 40);
        for (int i = 0; i < fields; ++i) {
            const auto value = static_cast<uint32_t>(rng());
            const auto n = static_cast<uint32_t>(rng() % 33);
            plain.s.WriteBits(value, n);
            writer.Add(value, n);
        }
        // The stream's own position is compared only after End has handed the writer's position
        // back.
        writer.End();
        ASSERT_EQ(words.s.WordIndex(), plain.s.WordIndex()) << round;
        ASSERT_EQ(words.s.BitOffset(), plain.s.BitOffset()) << round;
        const uint32_t bits = static_cast<uint32_t>(plain.s.WordIndex()) * 32 + plain.s.BitOffset();
        for (uint32_t w = 0; w * 32 < bits; ++w) {
            // A full word gets its own case because shifting a 32-bit value by 32 is undefined.
            // With 70 bits, word 2 holds 6 of them and the mask is 0x3F.
            const uint32_t mask = bits - w * 32 >= 32 ? ~0u : (1u << (bits - w * 32)) - 1;
            ASSERT_EQ(words.buffer[w] & mask, plain.buffer[w] & mask) << round << " word " << w;
        }
        // Both keep the bits above the position zero for the writes after it.
        plain.s.WriteBits(5, 3);
        words.s.WriteBits(5, 3);
        EXPECT_EQ(words.buffer[words.s.WordIndex()], plain.buffer[plain.s.WordIndex()]) << round;
    }
    Fixture full(8);
    full.s.WriteBits(0, 32);
    EXPECT_TRUE(full.s.HasRoom(4));
    EXPECT_FALSE(full.s.HasRoom(5));
}

// Each round builds the operations and the expected bits first, then writes, checks every bit and
// reads everything back.
TEST(BitStream, RandomFieldsAndByteRunsMatchABitStringModel) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        struct Op {
            bool bytes;
            uint32_t value, n;
            std::string run;
        };
        std::vector<Op> ops;
        std::vector<bool> model;
        const int count = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            Op op{};
            op.bytes = rng() % 5 == 0;
            if (op.bytes) {
                // An empty run is possible and still pads the model to a byte boundary, so
                // WriteBytes and ReadBytes must align even for length 0.
                op.run.resize(rng() % 10);
                for (char& c : op.run) c = static_cast<char>(rng());
                while (model.size() % 8) model.push_back(false);
                for (char c : op.run)
                    for (int b = 0; b < 8; ++b) model.push_back((static_cast<uint8_t>(c) >> b) & 1);
            } else {
                op.n = rng() % 33;
                op.value = static_cast<uint32_t>(rng());
                for (uint32_t b = 0; b < op.n; ++b) model.push_back((op.value >> b) & 1);
            }
            ops.push_back(op);
        }
        // An operation adds at most 9 bytes plus padding of under one byte, so 40 of them stay
        // below 400 and never overrun.
        Fixture f(512);
        for (const Op& op : ops) {
            if (op.bytes)
                f.s.WriteBytes(op.run.data(), static_cast<int32_t>(op.run.size()));
            else
                f.s.WriteBits(op.value, op.n);
        }
        ASSERT_FALSE(f.s.Overrun());
        ASSERT_EQ(f.s.SizeInBytes(), static_cast<int32_t>((model.size() + 7) / 8)) << "round " << round;
        const auto* bytes = reinterpret_cast<const uint8_t*>(f.buffer);
        // The loop goes to the end of the last used word, beyond the model, to prove that the
        // garbage there was cleared.
        for (size_t bit = 0; bit < static_cast<size_t>(f.s.WordsUsed()) * 32; ++bit) {
            const bool expected = bit < model.size() && model[bit];
            ASSERT_EQ(((bytes[bit / 8] >> (bit % 8)) & 1) != 0, expected)
                << "round " << round << " bit " << bit;
        }
        f.s.SetBuffer(f.buffer);
        for (const Op& op : ops) {
            if (op.bytes) {
                std::string back(op.run.size(), '\0');
                f.s.ReadBytes(back.data(), static_cast<int32_t>(back.size()));
                ASSERT_EQ(back, op.run) << "round " << round;
            } else {
                // The values are random over 32 bits, so only the low n bits can come back.
                ASSERT_EQ(f.s.ReadBits(op.n), op.value & vqtrees::kLowBitMask.m[op.n]) << "round " << round;
            }
        }
    }
}

}  // namespace
