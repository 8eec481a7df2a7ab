// Little-endian loads and stores against fixed byte strings, and the checked
// reader's overrun going to the caller's failure.
#include "base/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

// These tests pin down byte order and bounds with short literal arrays whose bytes differ, so a
// swapped or skipped byte changes the expected number. The reader takes a callable to run on an
// overrun; this type is what the callable throws, and its code shows that the caller's own
// exception arrives unchanged.
struct Damaged {
    int code;
};

TEST(ByteOrder, LoadsAndStoresAreLittleEndian) {
    const std::array<std::uint8_t, 8> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(vqbytes::LoadLE16(bytes.data()), 0x0201u);
    EXPECT_EQ(vqbytes::LoadLE32(bytes.data()), 0x04030201u);
    EXPECT_EQ(vqbytes::LoadLE64(bytes.data()), 0xF807060504030201u);
    EXPECT_EQ(vqbytes::LoadLEPart(bytes.data(), 3), 0x030201u);
    EXPECT_EQ(vqbytes::LoadLEPart(bytes.data(), 0), 0u);

    std::array<std::uint8_t, 8> out{};
    vqbytes::StoreLE64(out.data(), 0xF807060504030201u);
    EXPECT_EQ(out, bytes);
    // Cleared so that bytes 6 and 7, which the two stores do not touch, read back as the zero top
    // bytes.
    out = {};
    vqbytes::StoreLE32(out.data(), 0x04030201u);
    vqbytes::StoreLE16(out.data() + 4, 0x0605u);
    EXPECT_EQ(vqbytes::LoadLE64(out.data()), 0x0000060504030201u);
}

TEST(ByteOrder, CheckedReaderStopsAtTheEndWithTheCallersError) {
    const std::uint8_t bytes[7] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    vqbytes::TCheckedReader reader(bytes, [] { throw Damaged{1020}; });
    EXPECT_EQ(reader.U8(), 0xAAu);
    EXPECT_EQ(reader.U32(), 0x04030201u);
    EXPECT_EQ(reader.Remaining(), 2u);
    try {
        // One byte plus four leave two of the seven, too few for four more.
        reader.U32();
        FAIL() << "an overrun was read";
    } catch (const Damaged& e) {
        EXPECT_EQ(e.code, 1020);
    }
    EXPECT_EQ(reader.Position(), 5u) << "a refused read moves nothing";
    EXPECT_EQ(reader.U16(), 0x0605u);
    EXPECT_THROW(reader.Seek(8), Damaged);
    // The end itself is a valid position, unlike 8; a read there fails.
    reader.Seek(7);
    EXPECT_THROW(reader.U8(), Damaged);

    // A failure that returns still stops the read.
    int calls = 0;
    vqbytes::TCheckedReader lax(bytes, [&] { ++calls; });
    lax.Skip(7);
    EXPECT_THROW(lax.Bytes(1), std::out_of_range);
    EXPECT_EQ(calls, 1);
}

}  // namespace
