// Record base: the two work buffers of a tree-record coder, its modified flag
// and the part masks that descendants interpret.
//
// The record owns both buffers. The output buffer is lent to a stream with
// its owner, so a stream that grows it grows the record's own buffer.
#pragma once

#include <cstdint>
#include <string>

#include "trees/TBitStream.h"
#include "trees/TWordBuffer.h"

namespace vqtrees {

class TStdRec {
public:
    static constexpr int32_t kBufferSize = 2048;

    TStdRec();
    virtual ~TStdRec() = default;
    TStdRec(const TStdRec&) = delete;
    TStdRec& operator=(const TStdRec&) = delete;

    virtual std::string GetText();
    virtual void MergeFrom(TStdRec& other);
    virtual bool GetModified() const;
    virtual void SetModified();
    virtual void ClearModified();
    // Gives back buffers of 2048 bytes and clears the modified state.
    virtual void Reset();

    // A fresh input buffer of at least n bytes; its old contents are dropped.
    void EnsureBufferSize(int32_t n);
    // The input buffer (of at least n bytes) holds the n bytes, then zeros.
    void LoadInput(const uint8_t* bytes, int32_t n);

    // The input buffer for the caller to fill: all of it counts as written.
    uint32_t* InputBuffer() const {
        inputWritten_ = input_.Capacity();
        return input_.Data();
    }
    int32_t InputSize() const { return input_.Capacity(); }
    uint32_t* OutputBuffer() const { return output_.Data(); }
    int32_t OutputSize() const { return output_.Capacity(); }

    // The stream reads the input buffer, which it cannot grow.
    void ReadFromInput(vqtrees::TBitStream& stream) const;
    // The stream writes the output buffer and grows it in place.
    void WriteToOutput(vqtrees::TBitStream& stream);

    uint32_t PartFlags() const { return partFlags_; }
    uint32_t ReadMask() const { return readMask_; }
    uint32_t PartsRead() const { return partsRead_; }

protected:
    uint32_t partFlags_ = 0;
    uint32_t modified_ = 0;
    uint32_t readMask_ = 1;
    uint32_t partsRead_ = 0;

private:
    TWordBuffer input_{kBufferSize};
    // Bytes at the input buffer's start that may be other than zero.
    mutable int32_t inputWritten_ = 0;
    TWordBuffer output_{kBufferSize};
};

}  // namespace vqtrees
