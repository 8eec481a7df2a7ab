// The program's own clipboard of game lines (not the system clipboard): up
// to 16 named lines in a ring and one unnamed line, each kept as a game
// block. A line is stored from the position where its cursor stands, which
// becomes the stored game's start. Storing over a name asks before it
// overwrites, as does a seventeenth name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chess/TAnt.h"

namespace vqviews {

// The line's current position becomes its start: the moves before it go,
// the set-up flag and the move-number offset follow the new start, and the
// line goes to its start. At the start, only the set-up flag is brought in
// line with the start position.
void CutLineBeforeCurrent(vqchess::ObjPos& line);

class TVqClpbrd {
public:
    static constexpr int kSlotCount = 16;
    static constexpr std::size_t kMaxNameLength = 99;

    // A question with Yes and No; returns the modal result (No is 7).
    using TAskEvent = std::function<int(const std::string& question)>;

    struct TSlotChoice {
        bool Proceed = true;
        int Slot = -1;  // the entry to overwrite, -1 none
    };

    // Empty; questions go to the program's message dialog as warnings.
    TVqClpbrd();
    TVqClpbrd(const TVqClpbrd&) = delete;
    TVqClpbrd& operator=(const TVqClpbrd&) = delete;

    TAskEvent Ask;

    // The line from its current position on (one ply further with
    // oneMore when its board is after the current ply), at most maxPlies
    // plies, stored under the name (asking). The line is left as it was.
    bool StoreLine(const vqchess::ObjPos& line, int maxPlies, bool oneMore, const std::string& name);
    // The whole line: an empty name into the unnamed slot, any other (cut
    // to 99 characters) into the slot FindSlot gives or a new entry. True
    // exactly when a line was stored.
    bool StoreNamed(const vqchess::ObjPos& line, const std::string& name, bool ask);
    // The entry of that name and the line's start position to overwrite
    // (after asking when ask is set); no slot when none agrees.
    TSlotChoice FindSlot(const vqchess::ObjPos& line, const std::string& name, bool ask);
    // An empty name takes the unnamed line out of the clipboard; any other
    // loads the first entry of that name (with addName, the name as a
    // comment of its last move) and stays. The game ends at its start.
    bool PasteLine(vqchess::TAnt& game, const std::string& name, bool addName);
    // The names in slot order; none when the clipboard is empty.
    std::optional<std::vector<std::string>> GetNames() const;

    int Count() const { return count_; }
    int RingIndex() const { return ring_; }
    bool HasScratch() const { return scratch_.has_value(); }
    const std::string& SlotName(int slot) const { return slots_[static_cast<std::size_t>(slot)].Name; }
    // A copy of the stored game of a slot; false for an empty slot.
    bool LoadSlot(int slot, vqchess::ObjPos& game) const;

private:
    // Side to move and the 64 squares of a start position.
    using TStartKey = std::array<std::uint8_t, 65>;
    static TStartKey StartKeyOf(const vqchess::ObjPos& game);

    struct TEntry {
        std::string Name;
        std::vector<std::uint8_t> Block;
        TStartKey Start{};
    };
    void Put(int slot, const vqchess::ObjPos& line, const std::string& name);

    int count_ = 0;
    std::optional<std::vector<std::uint8_t>> scratch_;
    std::array<TEntry, kSlotCount> slots_;
    int ring_ = -1;
};

// The program's one clipboard of lines.
extern TVqClpbrd LineClipboard;

}  // namespace vqviews
