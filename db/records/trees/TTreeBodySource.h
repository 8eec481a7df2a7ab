// What the tree builder asks of a driver that can hand out the stored game
// bodies and result bytes of its records without decoding them (the native
// fast reader). Reached through TBaseDriver::GetTreeBodySource after
// EnableFastAccess with the builder's two-field record.
#pragma once

#include <cstdint>

namespace vqdb {

class TTreeBodySource {
public:
    // False unless the reader is on for a record of exactly a game and a
    // one-byte result; the body length of each later read goes to `length`.
    virtual bool BeginTreeRead(std::int32_t* length) = 0;
    // The stored game body of record n, valid until the next call; null for
    // a game from a set-up position.
    virtual const std::uint8_t* ReadTreeGameBody(std::int32_t record) = 0;
    // The stored result byte of record n.
    virtual std::uint8_t ReadTreeFixedByte(std::int32_t record) = 0;

protected:
    ~TTreeBodySource() = default;
};

}  // namespace vqdb
