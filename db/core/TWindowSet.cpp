// Windows over array files.
#include "db/core/TWindowSet.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"

namespace vqdb {

// Serves small reads of file items from windows held in memory, each one a buffer copy or a
// pointer into a file mapping. Add sets a window's size and Fill moves it, trying PlaceMapped
// first, then the stored bytes if told to, then ReadItems. The derived sets answer from the range
// between first and end and turn to Fill when a request is not covered. An empty range thus means
// nothing is loaded, which is how detached and forgotten windows get filled at their next use.
TWindowSet::TWindowSet(std::int32_t itemSize, std::int32_t pieceItems)
    : itemSize_(itemSize), pieceItems_(pieceItems) {}

TWindowSet::~TWindowSet() = default;

std::int32_t TWindowSet::Add(TArray& file, std::int32_t size) {
    TWindow window;
    window.file = &file;
    const std::int64_t count = file.Count();
    std::int64_t start = std::clamp<std::int64_t>(file.File().Position(), 0, count);
    window.size = std::max<std::int64_t>(size, 0);
    if (window.size > count) {
        window.size = count;
        start = 0;
    }
    if (detach_) {
        if (count > 0) {
            window.source = file.File().MapStored();
            // The mapping must hold the whole file, not just this window, because later fills may
            // go anywhere in it without asking the file again. Returning here adds no window, so
            // no index is used up.
            if (!window.source || !window.source->Holds(count * itemSize_)) return -1;
        }
        // The start worked out above is not kept: first and end stay 0, and the first request
        // decides where the window goes.
        window.detached = true;
        window.count = count;
        window.mapping = map_;
        // Filled at the first use, by the thread that uses the set.
        windows_.push_back(std::move(window));
        return static_cast<std::int32_t>(windows_.size() - 1);
    }
    window.mapping = map_;
    windows_.push_back(std::move(window));
    const auto w = static_cast<std::int32_t>(windows_.size() - 1);
    Fill(w, start);
    return w;
}

void TWindowSet::Clear() {
    windows_.clear();
}

void TWindowSet::ReadItems(const TWindow& window, std::int64_t position, std::int64_t count,
                           std::uint8_t* out) {
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, pieceItems_);
        if (!window.detached)
            window.file->Read(static_cast<std::int32_t>(position), out, static_cast<std::uint32_t>(n));
        else if (!window.source || position < 0 || position + n > window.count ||
                 !window.source->Read(position * itemSize_, out, n * itemSize_))
            FatalError(Err::ArrayErrorReadingFile);
        ++stats_.transfers;
        stats_.largestTransfer = std::max(stats_.largestTransfer, n * itemSize_);
        position += n;
        out += n * itemSize_;
        count -= n;
    }
}

bool TWindowSet::ReadItemsStored(const TWindow& window, std::int64_t position, std::int64_t count,
                                 std::uint8_t* out) {
    if (window.detached || count <= 0) return false;
    const std::shared_ptr<TFileMap> source = window.file->File().MapStored();
    if (!source || !source->Holds((position + count) * itemSize_)) return false;
    // Counted locally and added only on success: after a failure part way, Fill reads the whole
    // run again through ReadItems, which does its own counting.
    std::int64_t transfers = 0, largest = 0;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min<std::int64_t>(count - done, pieceItems_);
        if (!source->Read((position + done) * itemSize_, out + done * itemSize_, n * itemSize_)) return false;
        ++transfers;
        largest = std::max(largest, n * itemSize_);
        done += n;
    }
    stats_.transfers += transfers;
    stats_.largestTransfer = std::max(stats_.largestTransfer, largest);
    return true;
}

bool TWindowSet::PlaceMapped(TWindow& window, std::int64_t position, std::int64_t end) {
    // The file's mapping as it is now: a new one after the file grew, none
    // while writes are pending above it. A detached window keeps to the one
    // it was detached with and never asks the file.
    window.map = window.detached ? window.source : window.file->File().MapStored();
    if (!window.map || !window.map->Holds(end * itemSize_)) {
        // Dropping the map also tells Patch that the bytes are in the buffer.
        window.map.reset();
        return false;
    }
    window.data = window.map->Data() + position * itemSize_;
    ++stats_.mapped;
    return true;
}

void TWindowSet::Fill(std::int32_t w, std::int64_t position) {
    TWindow& window = windows_[Index(w)];
    const std::int64_t count = Count(window);
    position = std::clamp<std::int64_t>(position, 0, count);
    // Near the end of the file a window holds fewer items than its size: size 100 at position 200
    // of 250 gives items 200 to 249.
    const std::int64_t items = std::min(window.size, count - position);
    // Empty while its bytes are replaced, so a read that does not finish leaves no range claiming
    // old contents.
    window.first = position;
    window.end = position;
    if (!window.mapping || !PlaceMapped(window, position, position + items)) {
        window.buffer.resize(static_cast<std::size_t>(window.size * itemSize_));
        window.data = window.buffer.data();
        if (!readStored_ || !ReadItemsStored(window, position, items, window.buffer.data()))
            ReadItems(window, position, items, window.buffer.data());
    }
    window.end = position + items;
    ++stats_.fills;
}

void TWindowSet::Forget() {
    for (TWindow& window : windows_) window.first = window.end = 0;
}

TDataWindowSet::~TDataWindowSet() = default;

const std::uint8_t* TDataWindowSet::BytesOutside(std::int32_t w, std::int64_t position, std::int64_t count,
                                                 std::int32_t spare) {
    TWindow& window = windows_[Index(w)];
    // Inside: the bytes and, where the file has them, the spare ones.
    const std::int64_t need = std::min<std::int64_t>(position + count + spare, Count(window));
    // The spare bytes are capped at the file's end here, unlike in Bytes. In a file of 100 bytes
    // with a window from 90 to 100, 5 bytes at 95 with 4 spare fail there (104 > 100) but pass
    // here without a fill.
    const auto inside = [&] {
        return position >= window.first && position + count <= window.end && need <= window.end;
    };
    if (inside()) return window.data + (position - window.first);
    // The window stays where it was. The set has one such buffer for all its windows, so the next
    // long run overwrites it.
    if (count + spare > window.size) {
        long_.assign(static_cast<std::size_t>(count + spare), 0);
        ReadItems(window, position, count, long_.data());
        ++stats_.oversized;
        return long_.data();
    }
    Fill(w, position);
    return window.data + (position - window.first);
}

void TDataWindowSet::Patch(std::int32_t w, std::int64_t position, const std::uint8_t* bytes,
                           std::int64_t count) {
    TWindow& window = windows_[Index(w)];
    if (window.map) {
        // The mapping may not show the write yet: placed again at the next use.
        window.first = window.end = 0;
        return;
    }
    // Only the overlap is copied: 20 bytes written at 190 against a window from 100 to 200 put
    // their first 10 at buffer offset 90.
    const std::int64_t from = std::max(position, window.first);
    const std::int64_t to = std::min(position + count, window.end);
    if (from < to)
        std::memcpy(window.buffer.data() + (from - window.first), bytes + (from - position),
                    static_cast<std::size_t>(to - from));
}

TAddressWindowSet::~TAddressWindowSet() = default;

std::int32_t TAddressWindowSet::EntryOutside(std::int32_t w, std::int64_t entry) {
    const TWindow& window = windows_[Index(w)];
    if (entry < window.first || entry >= window.end) Fill(w, entry);
    const TWindow& filled = windows_[Index(w)];
    // Still outside after the fill when the window's size is 0, as for one added over an empty
    // file; each such entry is then read singly. A detached window ends in the error of ReadItems
    // instead, its count being fixed at the Add.
    if (entry >= filled.first && entry < filled.end)
        return static_cast<std::int32_t>(vqbytes::LoadLE32(filled.data + (entry - filled.first) * 4));
    // A window that its file outgrew after it was added.
    std::uint8_t bytes[4];
    ReadItems(filled, entry, 1, bytes);
    return static_cast<std::int32_t>(vqbytes::LoadLE32(bytes));
}

}  // namespace vqdb
