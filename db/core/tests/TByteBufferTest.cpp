// The growable byte buffer and the bit-packed value array.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/TBitPackArray.h"
#include "db/core/TByteBuffer.h"

namespace vqdb {
namespace {

// Checks the byte buffer's sizes, copies and range errors, then the bit-packed array against
// hand-worked bytes and a full repack. This helper builds the word that SetValue takes: the width
// in the top 5 bits and the value in the low 27, so Word(3, 5) is 0x18000005. It does not mask the
// value, which lets a test build words that don't fit. In the packed array tests, SetValue changes
// entries and Finish returns the byte size of the stream, which is then read through GetBuffer.
std::uint32_t Word(std::uint32_t width, std::uint32_t value) {
    return width << 27 | value;
}

// Capacity is the length rounded up to a multiple of the step, and at least one step: length 257
// with step 128 gives 384, and length 0 still gives 128.
TEST(TByteBuffer, GrowsAndShrinksByItsStep) {
    const struct {
        std::int32_t step, delta, length, capacity;
    } steps[] = {
        {128, 1, 1, 128},      {128, 200, 201, 256}, {128, 55, 256, 256}, {128, 1, 257, 384},
        {128, -130, 127, 128}, {128, -127, 0, 128},  {128, 0, 0, 128},    {1, 5, 5, 5},
        {1, -2, 3, 3},         {256, 3, 3, 256},
    };
    TByteBuffer* buffer = nullptr;
    std::vector<TByteBuffer> owned;
    owned.reserve(std::size(steps));
    for (const auto& s : steps) {
        // Rows with the same step go on with the same buffer, so their deltas add up: 1, then 201,
        // then 256. A changed step starts an empty one.
        if (!buffer || buffer->Step() != s.step) buffer = &owned.emplace_back(s.step);
        buffer->Resize(s.delta);
        EXPECT_EQ(buffer->Length(), s.length) << s.step << " by " << s.delta;
        EXPECT_EQ(buffer->Capacity(), s.capacity) << s.step << " by " << s.delta;
    }
}

TEST(TByteBuffer, KeepsContentsAndRejectsBadSizes) {
    TByteBuffer buffer(4);
    buffer.Resize(6);
    std::memcpy(buffer.Data(), "abcdef", 6);
    buffer.Resize(-3);
    EXPECT_EQ(buffer.Capacity(), 4);
    // Resize takes a delta, so the length goes from 3 to 8 here. Only the first three bytes are
    // compared, since the shrink gave up the rest.
    buffer.Resize(5);
    EXPECT_EQ(std::memcmp(buffer.Data(), "abc", 3), 0);

    TByteBuffer empty(1);
    try {
        empty.Resize(-1);
        FAIL();
    } catch (const fException& e) {
        EXPECT_EQ(e.GetCode(), 14u);
    }
    // The refused shrink leaves the length as it was.
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_THROW(TByteBuffer(0), fException);
    EXPECT_THROW(TByteBuffer(-128), fException);

    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0);
}

TEST(TByteBuffer, CopyFromChecksBothRanges) {
    TByteBuffer a(8), b(8);
    a.Resize(6);
    b.Resize(4);
    std::memcpy(a.Data(), "012345", 6);
    std::memcpy(b.Data(), "wxyz", 4);
    a.CopyFrom(1, b, 1, 3);
    EXPECT_EQ(std::memcmp(a.Data(), "0xyz45", 6), 0);
    // The source bytes 0xyz must be taken as they were before the copy. A plain forward byte loop
    // would reread its own output and end in 0x0x0x instead of 0x0xyz.
    a.CopyFrom(2, a, 0, 4);  // overlapping
    EXPECT_EQ(std::memcmp(a.Data(), "0x0xyz", 6), 0);
    a.CopyFrom(6, b, 4, 0);  // nothing at both ends

    const struct {
        std::int32_t position, sourcePosition, count;
    } bad[] = {{6, 3, 1}, {5, 4, 1}, {-1, 0, 1}, {0, -1, 1}, {0, 0, 5}, {0, 0, -1}};
    // `a` holds 6 bytes and `b` holds 4. The first row overruns only the target, the second only
    // the source, and a count of 5 fits `a` but not `b`.
    for (const auto& c : bad) {
        try {
            a.CopyFrom(c.position, b, c.sourcePosition, c.count);
            ADD_FAILURE() << c.position << " " << c.sourcePosition << " " << c.count;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), 12u);
        }
    }
    EXPECT_EQ(std::memcmp(a.Data(), "0x0xyz", 6), 0);
    EXPECT_EQ(*a.At(1), 'x');
    EXPECT_EQ(a.At(6), a.Data() + 6) << "the end address";
    for (std::int32_t n : {7, -1}) {
        try {
            a.At(n);
            ADD_FAILURE() << n;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), 12u) << n;
        }
    }
}

TEST(TBitPackArray, PacksValuesAfterTheMarkerBit) {
    TBitPackArray bits;
    bits.Allocate(3);
    // Entries start with width 0 and take no bits, so the stream is the marker bit alone, in one
    // byte.
    EXPECT_EQ(bits.Finish(), 1);
    EXPECT_EQ(bits.GetBuffer()[0], 0x01);
    bits.SetValue(0, Word(3, 5));
    bits.SetValue(1, Word(0, 0));
    bits.SetValue(2, Word(5, 17));
    ASSERT_EQ(bits.Finish(), 2);
    // The 5 takes bits 1-3 and the 17 takes bits 4-8, as the empty entry between them adds
    // nothing: 1 + 10 + 16 = 0x1B, with the top bit of 17 carried into the next byte.
    EXPECT_EQ(bits.GetBuffer()[0], 0x1B);
    EXPECT_EQ(bits.GetBuffer()[1], 0x01);

    // Same width: rewritten in place, the others untouched.
    bits.SetValue(0, Word(3, 2));
    EXPECT_EQ(bits.GetBuffer()[0], 0x15);
    EXPECT_EQ(bits.Finish(), 2);
    EXPECT_EQ(bits.GetBuffer()[1], 0x01);

    // A new width moves every later entry.
    bits.SetValue(0, Word(1, 1));
    ASSERT_EQ(bits.Finish(), 1);
    EXPECT_EQ(bits.GetBuffer()[0], 0x47);  // 1, 1, then 17 at positions 2-6
    bits.SetValue(1, Word(27, 0x7FFFFFF));
    ASSERT_EQ(bits.Finish(), 5);  // 1 + 1 + 27 + 5 = 34 bits
}

// Reads the entries back from the stream, least significant bit first.
std::vector<std::uint32_t> Unpack(const std::uint8_t* stream, const std::vector<std::uint32_t>& widths) {
    std::vector<std::uint32_t> values;
    // Bit 0 is the marker, so the entries start at bit 1.
    std::uint32_t position = 1;
    for (std::uint32_t w : widths) {
        std::uint32_t v = 0;
        for (std::uint32_t k = 0; k < w; ++k, ++position)
            v |= ((stream[position / 8] >> (position % 8)) & 1u) << k;
        values.push_back(v);
    }
    return values;
}

TEST(TBitPackArray, RandomChangesAlwaysGiveTheFullRepack) {
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    TBitPackArray bits, fresh;
    bits.Allocate(32);
    std::vector<std::uint32_t> widths(32, 0), values(32, 0);
    for (int round = 0; round < 300; ++round) {
        for (int k = random() % 4; k >= 0; --k) {
            const int i = random() % 32;
            // About half of the changes keep the old width, which mixes rewrites in place with
            // changes that move later entries.
            if (random() % 2) widths[i] = random() % 28;
            // The value is cut to its width, and width 0 forces 0, because SetValue refuses a word
            // whose value needs more bits.
            values[i] = widths[i] ? random() & ((1u << widths[i]) - 1) : 0;
            bits.SetValue(i, Word(widths[i], values[i]));
        }
        const std::int32_t size = bits.Finish();
        fresh.Allocate(32);
        // `bits` carries its state through all rounds, while `fresh` is allocated anew and set
        // once per entry, so leftovers from earlier moves would show as a difference.
        for (int i = 0; i < 32; ++i) fresh.SetValue(i, Word(widths[i], values[i]));
        ASSERT_EQ(fresh.Finish(), size);
        ASSERT_EQ(std::memcmp(bits.GetBuffer(), fresh.GetBuffer(), size), 0) << "round " << round;
        ASSERT_EQ(Unpack(bits.GetBuffer(), widths), values) << "round " << round;
    }
}

TEST(TBitPackArray, RejectsWhatDoesNotFit) {
    TBitPackArray bits;
    bits.Allocate(1);
    bits.SetValue(0, Word(27, 0x7FFFFFF));
    const struct {
        std::int32_t index;
        std::uint32_t word;
    } bad[] = {{0, Word(28, 0)}, {0, Word(31, 1)}, {0, Word(3, 8)},
               {0, Word(0, 1)},  {1, Word(1, 1)},  {-1, 0}};
    // Widths above 27 are refused, as are values too large for their width (8 needs four bits, not
    // three) and indexes outside the single entry.
    for (const auto& c : bad) {
        try {
            bits.SetValue(c.index, c.word);
            ADD_FAILURE() << c.index << " " << std::hex << c.word;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), 12u);
        }
    }
    // The entry set first must survive the refusals: 1 + 27 = 28 bits fill 4 bytes, with the last
    // one half used, hence 0x0F.
    ASSERT_EQ(bits.Finish(), 4);
    EXPECT_EQ(bits.GetBuffer()[3], 0x0F);
    EXPECT_THROW(bits.Allocate(-1), fException);
    bits.Free();
    EXPECT_EQ(bits.Count(), 0);
}

}  // namespace
}  // namespace vqdb
