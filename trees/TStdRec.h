// Record base: the two work buffers of a tree-record coder, its modified flag
// and the part masks that descendants interpret.
//
// The buffers are bit-stream buffers (TBitStream::NewBuffer). While the output
// buffer is lent to a stream that may grow it, the stream holds it: the
// descendant takes it back with TakeOutputFrom before anything can throw.
#pragma once

#include <cstdint>
#include <string>

#include "trees/TBitStream.h"

namespace vqtrees {

class TStdRec {
public:
    static constexpr int32_t kBufferSize = 2048;

    TStdRec();
    virtual ~TStdRec();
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

    uint32_t* InputBuffer() const { return fInput; }
    int32_t InputSize() const { return fInputSize; }
    uint32_t* OutputBuffer() const { return fOutput; }
    int32_t OutputSize() const { return fOutputSize; }

    void ReadFromInput(vqtrees::TBitStream& stream) const;
    void WriteToOutput(vqtrees::TBitStream& stream) const;
    void TakeOutputFrom(const vqtrees::TBitStream& stream);

    uint32_t PartFlags() const { return fPartFlags; }
    uint32_t ReadMask() const { return fReadMask; }
    uint32_t PartsRead() const { return fPartsRead; }

protected:
    uint32_t fPartFlags = 0;
    uint32_t fModified = 0;
    uint32_t fReadMask = 1;
    uint32_t fPartsRead = 0;

private:
    static void Replace(uint32_t*& buffer, int32_t& size, int32_t bytes);

    uint32_t* fInput = nullptr;
    int32_t fInputSize = 0;
    uint32_t* fOutput = nullptr;
    int32_t fOutputSize = 0;
};

}  // namespace vqtrees
