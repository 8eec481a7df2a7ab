// The write-behind append buffers of the stored-byte append path.
#include "db/core/TAppendBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "db/core/MessageTable.h"
#include "db/core/TArray.h"

namespace vqdb {
namespace {

// Append gathers elements in a channel's own buffer, and they reach the target array when a later
// Append finds the buffer full or when Flush or Close runs. Until then Position counts them as if
// already stored, which holds only while nothing else changes the file's length. A channel index
// stays valid until Init or Close clears the list.
constexpr std::int64_t kPieceBytes = 65535;

}  // namespace

template <class T>
TAppendBuffer<T>::~TAppendBuffer() {
    RunInDestructor([this] { Close(); });
}

template <class T>
void TAppendBuffer<T>::Init(std::int32_t n) {
    channels_.clear();
    // A negative n would turn into a huge size, hence the max with 0.
    channels_.reserve(static_cast<std::size_t>(std::max(n, 0)));
}

template <class T>
std::int32_t TAppendBuffer<T>::AddChannel(TArray& file, std::int32_t capacity) {
    if (file.RecordSize() != sizeof(T)) FatalError(Err::ArrayDifferentRecordSize);
    TChannel c;
    c.file = &file;
    // With a capacity of 0, Append would flush and copy nothing forever.
    c.capacity = std::max(capacity, 1);
    c.buffer.resize(static_cast<std::size_t>(c.capacity));
    channels_.push_back(std::move(c));
    return static_cast<std::int32_t>(channels_.size()) - 1;
}

template <class T>
typename TAppendBuffer<T>::TChannel& TAppendBuffer<T>::At(std::int32_t channel) {
    if (channel < 0 || channel >= Channels()) FatalError(Err::ArrayBoundsViolation);
    return channels_[static_cast<std::size_t>(channel)];
}

template <class T>
const typename TAppendBuffer<T>::TChannel& TAppendBuffer<T>::At(std::int32_t channel) const {
    if (channel < 0 || channel >= Channels()) FatalError(Err::ArrayBoundsViolation);
    return channels_[static_cast<std::size_t>(channel)];
}

template <class T>
void TAppendBuffer<T>::Append(std::int32_t channel, const T* data, std::int32_t count) {
    TChannel& c = At(channel);
    while (count > 0) {
        // A full buffer is written only once more data comes. With capacity 4 and 3 waiting,
        // appending 6 copies 1, flushes, copies 4, flushes, and leaves 1 waiting.
        if (c.waiting == c.capacity) Flush(channel);
        const std::int32_t n = std::min(count, c.capacity - c.waiting);
        std::memcpy(c.buffer.data() + c.waiting, data, static_cast<std::size_t>(n) * sizeof(T));
        c.waiting += n;
        data += n;
        count -= n;
    }
}

template <class T>
std::int64_t TAppendBuffer<T>::Position(std::int32_t channel) const {
    const TChannel& c = At(channel);
    return std::int64_t{c.file->Count()} + c.waiting;
}

template <class T>
void TAppendBuffer<T>::Flush(std::int32_t channel) {
    TChannel& c = At(channel);
    // Whole elements only: 16383 per piece for 32-bit entries, which is 65532 bytes.
    constexpr std::int64_t kPiece = kPieceBytes / static_cast<std::int64_t>(sizeof(T));
    std::int64_t done = 0;
    try {
        while (done < c.waiting) {
            // Read again for each piece, since the previous write moved the end.
            const std::int64_t end = std::int64_t{c.file->Count()};
            const std::int64_t n = std::min<std::int64_t>(kPiece, c.waiting - done);
            if (end + n > std::numeric_limits<std::int32_t>::max())
                FatalError(Err::RamRequestSizeExceedsMaxAlloc);
            c.file->File().WriteAt(static_cast<std::int32_t>(end), c.buffer.data() + done,
                                   static_cast<std::uint32_t>(n));
            done += n;
        }
    } catch (...) {
        // The pieces written are dropped, so a later flush goes on behind
        // them instead of writing them again.
        std::memmove(c.buffer.data(), c.buffer.data() + done,
                     static_cast<std::size_t>(c.waiting - done) * sizeof(T));
        // If the third piece of 40000 waiting dwords fails, done is 32766 and 7234 stay waiting.
        c.waiting -= static_cast<std::int32_t>(done);
        throw;
    }
    c.waiting = 0;
}

template <class T>
void TAppendBuffer<T>::Close() {
    // Every channel is flushed even when one fails; the first failure is
    // reported afterwards.
    std::exception_ptr failure;
    for (std::int32_t i = 0; i < Channels(); ++i) {
        try {
            Flush(i);
            if constexpr (std::is_same_v<T, std::int32_t>)
                channels_[static_cast<std::size_t>(i)].file->File().Flush();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Cleared after a failure too, so the destructor's Close finds no channel to write again.
    channels_.clear();
    if (failure) std::rethrow_exception(failure);
}

// These match the extern declarations in the header; another element type needs a line in both
// places.
template class TAppendBuffer<std::uint8_t>;
template class TAppendBuffer<std::int32_t>;

}  // namespace vqdb
