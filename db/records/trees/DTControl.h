// The reader of a base tree's position index for the navigator and the
// novelty search: opens the full index, else the user index, and looks a
// position up, for one side to move or both, keeping the node offsets of
// the last hit.
//
// The older build's DTControl (db/legacy/DTControl.cpp, in place of
// DTControl.cpp) loads the tree library itself, opens the base's union
// tree name + "_ut" instead and writes a trace of every search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/records/trees/ArborEntries.h"

namespace vqdb {

class DTControl {
public:
    DTControl() = default;
    ~DTControl();
    DTControl(const DTControl&) = delete;
    DTControl& operator=(const DTControl&) = delete;

    // The full index name.fe/fh + number, else the user index .ue/.uh, both
    // read-only; false when neither opens.
    bool Open(const std::string& name, std::int32_t number);
    void Close();
    bool IsFullIndex() const { return full_; }

    // The nodes of the position (its board, bit 0 of the side word the side
    // to move, castling and en-passant bytes). With bit 15 of the side word
    // the position is looked up for White to move, then for Black, the
    // record keeping the flipped side: the entries of the first search, then
    // of the second. The count; 0 keeps the entries of the last hit.
    std::int32_t SearchPos(ARBOR_Position& position);
    std::int32_t Search(const std::uint8_t* key, std::int32_t length);
    // Node offset i of the last hit.
    std::uint32_t Item(std::int32_t i) const { return entries_[static_cast<std::size_t>(i)] & 0x7FFFFFFFu; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

#ifdef VQ_DB_LEGACY
    void* Module() const {
        return module_;
    }
#endif

private:
    // The list of the key, appended to `out`; false on a miss.
    bool Find(const ARBOR_Position& position, std::vector<std::uint32_t>& out);
#ifdef VQ_DB_LEGACY
    // The entries of the last answer; false for a miss.
    bool TakeAnswer(const std::uint8_t* data, std::int32_t bytes);

    void* module_ = nullptr;
    TArborEntries bound_{};
#endif

    ARBOR_Tree* index_ = nullptr;
    bool full_ = false;
    std::vector<std::uint32_t> entries_;
};

}  // namespace vqdb
