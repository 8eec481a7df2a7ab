// Write-behind buffers that append to the member files of a base: one
// channel per target array file, each gathering elements until its capacity
// is reached and then appending them to the file in pieces of at most 65535
// bytes. `TByteAppendBuffer` feeds data files (1-byte elements),
// `TDwordAppendBuffer` address files (little-endian 32-bit entries).
#pragma once

#include <cstdint>
#include <vector>

namespace vqdb {

class TArray;

template <class T>
class TAppendBuffer {
public:
    TAppendBuffer() = default;
    virtual ~TAppendBuffer();
    TAppendBuffer(const TAppendBuffer&) = delete;
    TAppendBuffer& operator=(const TAppendBuffer&) = delete;

    // Drops every channel (unflushed elements are lost) and makes room for n.
    void Init(std::int32_t n);
    // A channel appending to the file (record size sizeof(T)); gives its
    // index. The file must outlive the channel.
    std::int32_t AddChannel(TArray& file, std::int32_t capacity);
    void Append(std::int32_t channel, const T* data, std::int32_t count);
    void Append(std::int32_t channel, T value) { Append(channel, &value, 1); }
    // The index the next element appended to the channel gets in its file.
    std::int64_t Position(std::int32_t channel) const;
    void Flush(std::int32_t channel);
    // Flushes every channel and drops them; the dword buffer also flushes
    // each target file.
    void Close();
    std::int32_t Channels() const { return static_cast<std::int32_t>(channels_.size()); }

private:
    struct TChannel {
        TArray* file = nullptr;
        std::vector<T> buffer;
        std::int32_t capacity = 0;
        std::int32_t waiting = 0;
    };
    TChannel& At(std::int32_t channel);
    const TChannel& At(std::int32_t channel) const;

    std::vector<TChannel> channels_;
};

using TByteAppendBuffer = TAppendBuffer<std::uint8_t>;
using TDwordAppendBuffer = TAppendBuffer<std::int32_t>;

extern template class TAppendBuffer<std::uint8_t>;
extern template class TAppendBuffer<std::int32_t>;

}  // namespace vqdb
