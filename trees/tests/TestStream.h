// A bit stream over a buffer of its own, for the packing tests.
#pragma once

#include "trees/TBitStream.h"

namespace vqtrees::test {

struct TestStream {
    explicit TestStream(int32_t capacity = 64) : buffer(capacity) { s.SetBuffer(buffer); }
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
    // Back to the start, to read what was written.
    void Rewind() { s.SetBuffer(s.Buffer()); }
    vqtrees::TWordBuffer buffer;
    vqtrees::TBitStream s;
};

}  // namespace vqtrees::test
