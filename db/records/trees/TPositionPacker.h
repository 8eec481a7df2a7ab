// The position packer: turns the tree replayer's position into the key
// under which the tree library stores it, byte for byte the key of the
// library's PackPosition. It keeps the key as 32 entries of a bit-pack
// array and re-encodes only the entries whose part of the packed board key
// changed since the last call; a position the key cannot hold, or a code
// the library's pack table lacks, is packed by PackPosition itself.
#pragma once

#include <array>
#include <cstdint>

#include "db/core/TBitPackArray.h"
#include "db/records/trees/ArborEntries.h"

namespace vqdb {

class TPackedBoardKey;
class TTreeGamer;

class TPositionPacker {
public:
    // Words of the tree library's pack table.
    static constexpr std::uint32_t kPackTableWords = 160224;
    // Longest key the tree library takes.
    static constexpr std::int32_t kMaxKeyBytes = 32;

    // Takes the pack table of the tree library and binds the replayer
    // (not owned); false when the library has no pack table.
    bool Init(TTreeGamer& replayer);
#ifdef VQ_DB_LEGACY
    TPositionPacker() = default;
    ~TPositionPacker() {
        ReleaseLibrary();
    }
    TPositionPacker(const TPositionPacker&) = delete;
    TPositionPacker& operator=(const TPositionPacker&) = delete;
    // Loads the program folder's tree library and binds PackPosition and
    // GetPackTab of its own (Error 1080 when it does not load, 1081 for a
    // missing entry), then Init. A module it still holds stays loaded.
    bool Bind(TTreeGamer& replayer);
    // Frees the module; nothing happens without one.
    void ReleaseLibrary();
    void* Module() const {
        return module_;
    }
#endif
    // Init, or Error 503 naming the table file when it fails.
    void Open(TTreeGamer& replayer);
    // Packs the replayer's position from its packed board key; the key's
    // length in bytes, the bytes at GetKey().
    std::int32_t Pack(TPackedBoardKey& board);
    const std::uint8_t* GetKey() const {
        return key_;
    }
    std::int32_t GetKeyLength() const {
        return length_;
    }

private:
    // The tree library's entries: the linked ones, in the older build the
    // packer's own.
    const TArborEntries& Entries() const;
    std::int32_t PackFallback();
    void Put(int entry, std::uint32_t index);
    void PutFeature(int v, const std::uint32_t* features);

    TBitPackArray bits_;
    const std::uint32_t* table_ = nullptr;
    TTreeGamer* replayer_ = nullptr;
    std::array<std::int32_t, 10> bases_{};
    const std::uint8_t* key_ = nullptr;
    std::int32_t length_ = 0;
    bool missing_ = false;
    // Set by Init: the first Pack writes every entry.
    bool fresh_ = false;
    std::array<std::uint8_t, 109> fallback_{};
#ifdef VQ_DB_LEGACY
    void* module_ = nullptr;
    TArborEntries bound_{};
#endif
};

}  // namespace vqdb
