// Windows over array files: a window holds a run of a file's items in
// memory so that many small reads near each other cost one transfer. A set
// keeps one window per file added, in the order added. `TDataWindowSet`
// windows data files (items of one byte), `TAddressWindowSet` address files
// (little-endian 32-bit entries).
//
// A window starts at its file's current position; a window larger than its
// file shrinks to the file and starts at 0. Filling moves at most 65535
// bytes per transfer of the array layer. What lies in a window is always what
// the file held when it was filled, unless Patch keeps it in step with a
// write, or Forget drops it after writes the window did not see.
//
// A set told to map (Map) places its windows in read-only mappings of
// their files instead of filling them, where a file offers one (a disk file
// that other opens may not write, with nothing pending in a buffer above
// it) and still holds the window's items; elsewhere it fills them as
// before. Only for readers through which nothing is written meanwhile.
//
// A set told to detach (Detach) copies the stored bytes of its files through
// their mappings' own handles (TFileMap::Read) and fills each window at its
// first use: once the windows are added it never touches the file objects,
// so another thread may use it while nobody writes the files. Told to map
// as well, it places its windows in those same mappings where the file
// still holds the window's items, and copies elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/TArray.h"
#include "db/core/TFileMap.h"

namespace vqdb {

class TWindowSet {
public:
    // Counts of the file transfers made, for the tests and benchmarks.
    struct TStats {
        // Windows filled (a window placed somewhere, including the first fill).
        std::int64_t fills = 0;
        // Transfers of the array layer, and the largest one in bytes.
        std::int64_t transfers = 0;
        std::int64_t largestTransfer = 0;
        // Runs too long for their window, read whole into a buffer of their own.
        std::int64_t oversized = 0;
        // Windows placed in a mapping of their file (counted in fills too).
        std::int64_t mapped = 0;
    };

    virtual ~TWindowSet();
    TWindowSet(const TWindowSet&) = delete;
    TWindowSet& operator=(const TWindowSet&) = delete;

    // Adds a window of `size` items over the file (which must outlive the
    // set or the next Clear) and fills it; gives its index. A detached set
    // gives -1 when the file offers no mapping that holds its items.
    std::int32_t Add(TArray& file, std::int32_t size);
    // Windows added from now on are placed in mappings where they can be
    // (detached ones: in the mappings they were detached with).
    void Map(bool on) { map_ = on; }
    // Windows filled from now on in buffers copy their files' stored bytes
    // by positioned reads of the mapping's own handle where a file offers
    // one (nothing pending above it), in the same pieces, leaving the file's
    // own buffer and position alone; elsewhere through the file as before.
    void ReadStored(bool on) { readStored_ = on; }
    // Windows added from now on are detached: their files' item counts as
    // they are at the Add, copied through the mappings' handles, filled at
    // the first use.
    void Detach(bool on) { detach_ = on; }
    // Drops every window.
    void Clear();
    std::int32_t Count() const { return static_cast<std::int32_t>(windows_.size()); }

    // The window's size in items, its first item and the item after its last.
    std::int64_t Size(std::int32_t w) const { return windows_[Index(w)].size; }
    std::int64_t First(std::int32_t w) const { return windows_[Index(w)].first; }
    std::int64_t End(std::int32_t w) const { return windows_[Index(w)].end; }
    // The file's item count, as it is now (a detached window's: at the Add).
    std::int64_t FileCount(std::int32_t w) const { return Count(windows_[Index(w)]); }
    // Places the window to start at the item.
    void Fill(std::int32_t w, std::int64_t position);
    // Makes every window empty (after writes to their files that they did
    // not see); the next use fills them again.
    void Forget();
    const TStats& Stats() const { return stats_; }
    void ResetStats() { stats_ = TStats(); }

protected:
    // Items of `itemSize` bytes, moved at most `pieceItems` per transfer.
    TWindowSet(std::int32_t itemSize, std::int32_t pieceItems);

    struct TWindow {
        TArray* file = nullptr;
        std::int64_t size = 0;
        // The window's items: in the buffer or in the mapping.
        const std::uint8_t* data = nullptr;
        std::vector<std::uint8_t> buffer;
        std::shared_ptr<TFileMap> map;
        // Placed in mappings where it can be (the set's Map when added).
        bool mapping = false;
        std::int64_t first = 0;
        std::int64_t end = 0;
        // A detached window: the file's item count and the mapping whose
        // handle it copies through (none for an empty file).
        bool detached = false;
        std::int64_t count = 0;
        std::shared_ptr<TFileMap> source;
    };
    std::size_t Index(std::int32_t w) const { return static_cast<std::size_t>(w); }
    static std::int64_t Count(const TWindow& window) {
        return window.detached ? window.count : window.file->Count();
    }
    // Reads `count` items of the window's file from the item into `out`, in
    // pieces.
    void ReadItems(const TWindow& window, std::int64_t position, std::int64_t count, std::uint8_t* out);
    // ReadItems through the file's stored mapping's handle; false (nothing
    // counted) when the file offers none that holds the items.
    bool ReadItemsStored(const TWindow& window, std::int64_t position, std::int64_t count, std::uint8_t* out);

    // Places the window over its file's mapping at the items [position,
    // end) (a detached window: over its source); false when the file offers
    // none that holds them now.
    bool PlaceMapped(TWindow& window, std::int64_t position, std::int64_t end);

    std::vector<TWindow> windows_;
    bool map_ = false;
    bool detach_ = false;
    bool readStored_ = false;
    std::int32_t itemSize_;
    std::int32_t pieceItems_;
    TStats stats_;
};

class TDataWindowSet final : public TWindowSet {
public:
    // Pieces of at most 65535 bytes.
    static constexpr std::int32_t kPieceBytes = 65535;

    TDataWindowSet() : TWindowSet(1, kPieceBytes) {}
    ~TDataWindowSet() override;

    // The `count` bytes at the position of window w's file, followed by
    // `spare` more in the window when the file has them. The window moves to
    // start at the position when they are not inside it. A run longer than
    // the window (less the spare bytes) is read whole into a buffer of its
    // own, with `spare` zero bytes after it. The caller has checked that the
    // bytes lie inside the file. The pointer is valid until the next call.
    const std::uint8_t* Bytes(std::int32_t w, std::int64_t position, std::int64_t count,
                              std::int32_t spare = 0) {
        const TWindow& window = windows_[Index(w)];
        if (position >= window.first && position + count + spare <= window.end)
            return window.data + (position - window.first);
        return BytesOutside(w, position, count, spare);
    }
    // The bytes of the window from the position to its end, or null when the
    // position is not inside it; `available` gets their count.
    const std::uint8_t* Available(std::int32_t w, std::int64_t position, std::int64_t& available) const {
        const TWindow& window = windows_[Index(w)];
        if (position < window.first || position >= window.end) {
            available = 0;
            return nullptr;
        }
        available = window.end - position;
        return window.data + (position - window.first);
    }
    // Keeps window w in step with `count` bytes written at the position of
    // its file.
    void Patch(std::int32_t w, std::int64_t position, const std::uint8_t* bytes, std::int64_t count);

private:
    // Bytes for a run not wholly inside the window with its spare bytes.
    const std::uint8_t* BytesOutside(std::int32_t w, std::int64_t position, std::int64_t count,
                                     std::int32_t spare);

    std::vector<std::uint8_t> long_;
};

class TAddressWindowSet final : public TWindowSet {
public:
    // Pieces of at most 16383 entries (65532 bytes).
    static constexpr std::int32_t kPieceEntries = 16383;

    TAddressWindowSet() : TWindowSet(4, kPieceEntries) {}
    ~TAddressWindowSet() override;

    // Entry `entry` of window w's file, moving the window to start there when
    // it is not inside. The caller has checked that the entry exists.
    std::int32_t Entry(std::int32_t w, std::int64_t entry) {
        const TWindow& window = windows_[Index(w)];
        if (entry >= window.first && entry < window.end)
            return static_cast<std::int32_t>(vqbytes::LoadLE32(window.data + (entry - window.first) * 4));
        return EntryOutside(w, entry);
    }

private:
    std::int32_t EntryOutside(std::int32_t w, std::int64_t entry);
};

}  // namespace vqdb
