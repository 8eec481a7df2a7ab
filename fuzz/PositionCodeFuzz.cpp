// Position keys in the simple and the compact code: bytes that hold no key
// leave the position as it was; a key that unpacks packs to a key of the
// same length that unpacks to the same position.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "arbor/CPSTables.h"
#include "arbor/CompactPositionCode.h"
#include "arbor/SimplePositionCode.h"
#include "chess/TGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] & 1;
    ++data;
    --size;
    static arbor::TCPSUnpackingPosition unpackers[2] = {{0, ""}, {1, arbor::GetUnpackTableFileName(1)}};
    static arbor::TCPSPackingPosition packers[2] = {{0, ""}, {1, arbor::GetPackTableFileName(1)}};
    vqchess::TGenerator position;
    position.SetFEN("8/8/8/8/8/8/8/K6k w - -");
    const std::string before = position.GetFEN();
    const int length = unpackers[mode].Unpack(data, size, position);
    // The length is read without checking the position the key gives.
    if (length != 0 && unpackers[mode].CodeLength(data, size) != length)
        vqfuzz::Broken("code length and unpack disagree");
    if (length == 0) {
        if (position.GetFEN() != before) vqfuzz::Broken("a refused key changed the position");
        return 0;
    }
    const std::string fen = position.GetFEN();
    // The packer writes the position's own key, which need not be the one
    // read: keys in the simple code's fallback form, with castling rights the
    // position cannot use, or compact keys of positions the packer codes in
    // the fallback form decode too. The position must survive.
    const int packed = packers[mode].Pack(position);
    if (packed == 0) vqfuzz::Broken("a position read from a key packs to no key");
    vqchess::TGenerator again;
    if (unpackers[mode].Unpack(packers[mode].Bytes(), static_cast<std::size_t>(packed), again) != packed ||
        again.GetFEN() != fen)
        vqfuzz::Broken("the packed key unpacks to another position");

    // The simple code's own classes.
    static arbor::TUnpackingPosition simple;
    vqchess::TGenerator plain;
    const int simpleLength = simple.Unpack(data, size, plain);
    if (simpleLength != 0 && simple.CodeLength(data, size) != simpleLength)
        vqfuzz::Broken("simple code length and unpack disagree");
    return 0;
}
