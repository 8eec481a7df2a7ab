// The clipboard of game lines and the cut that makes a line start where its
// cursor stands.
#include "views/TVqClpbrd.h"

#include <algorithm>
#include <cstring>

#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "platform/AnsiText.h"
#include "views/CommonX2.h"

namespace vqviews {

// Stores game lines as serialized blocks and loads them back into games. StoreLine works on a
// copy: it moves the copy to the cursor, cuts away what comes before, trims the length and passes
// the result to StoreNamed. That fills the unnamed slot, or lets FindSlot look for an entry to
// replace before it takes a new slot or the next one in the ring. The named entries occupy slots 0
// to count_ - 1, and pasting leaves them in place.
TVqClpbrd LineClipboard;

namespace {

// Only this result declines; any other answer from Ask lets the overwriting go ahead.
constexpr int kNo = 7;

// The pattern must contain %s, or replace throws. The name goes in literally, so a percent sign in
// it does no harm.
std::string WithName(const char* pattern, const std::string& name) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, name);
    return text;
}

int AskWithDialog(const std::string& question) {
    return commonx2::MessageDlgEx(vqplatform::FromAnsi(question), mkWarning, Btn(mbYes) | Btn(mbNo), 0);
}

std::string CutName(const std::string& name) {
    return name.substr(0, std::min(name.size(), TVqClpbrd::kMaxNameLength));
}

}  // namespace

void CutLineBeforeCurrent(vqchess::ObjPos& line) {
    vqchess::TStartBlock& start = line.StartBlock();
    const int boardPly = line.BoardPly();
    if (line.LineDepth() == 0 && boardPly == 0) {
        // The flag tells whether the game starts from the initial position,
        // so a set-up start keeps it. The board shows the start here.
        if (line.IsInitialPosition()) start.SetUp = 0;
        return;
    }
    // The moves kept: those after the board's ply in the current line, with
    // the variations among them; the enclosing lines go.
    int from = 1;
    // Once a move of this line is on the board, the kept part begins behind that move's entry. In
    // a variation whose first move is not yet played, it begins just inside the variation's block.
    if (boardPly >= line.FirstPly())
        from = line.PlyEntryIndex(boardPly) + 1;
    else if (line.LineDepth() > 0)
        from = line.FindBlockStart(line.PlyEntryIndex(line.FirstPly())) + 1;
    const int end = line.PlyEntryIndex(line.LastPly() + 1);

    // The new start is read from the board and the old start block, so it must be complete before
    // entries are deleted and the cursor is reset.
    vqchess::TStartBlock next{};
    const vqchess::TBoardBlock& board = line.BoardBlock();
    std::memcpy(next.Kinds, board.Kinds, vqchess::SlotCount);
    std::memcpy(next.Squares, board.Squares, vqchess::SlotCount);
    next.Side = board.Side ? 1 : 0;
    next.EnPassant = static_cast<std::uint8_t>(line.GetEnPassantSquare());
    const bool initial = line.IsInitialPosition();
    next.SetUp = initial ? 0 : 1;
    next.SetStartPly(initial ? 0 : line.StartPly() + boardPly);

    const int last = line.LastIndex();
    // The back is deleted first, so that from still holds. With from 5, end 12 and last 20,
    // entries 12 to 19 go, then 1 to 4.
    if (end > 0 && end < last) line.DeleteEntries(end, last - end);
    if (from > 1) line.DeleteEntries(1, from - 1);
    start = next;
    line.GoToStart();
}

TVqClpbrd::TVqClpbrd() : Ask(AskWithDialog) {}

TVqClpbrd::TStartKey TVqClpbrd::StartKeyOf(const vqchess::ObjPos& game) {
    TStartKey key{};
    const vqchess::TStartBlock& start = game.StartBlock();
    for (int slot = 0; slot < vqchess::SlotCount; ++slot) {
        const int square = start.Squares[slot];
        const int value = vqchess::BoardValueOfKind(start.Kinds[slot]);
        if (value == 0 || !vqchess::IsSquare(square)) continue;
        // The key is indexed by square, not by piece slot, so equal positions agree even if their
        // pieces sit in different slots. Rank 3, file 4 gives index 28; 0 stays for an empty
        // square. En passant and the start ply are not part of the key.
        key[static_cast<std::size_t>(vqchess::SquareRank(square) * 8 + vqchess::SquareFile(square))] =
            static_cast<std::uint8_t>(value);
    }
    key[64] = start.Side ? 1 : 0;
    return key;
}

void TVqClpbrd::Put(int slot, const vqchess::ObjPos& line, const std::string& name) {
    TEntry& entry = slots_[static_cast<std::size_t>(slot)];
    entry.Name = name;
    entry.Block = line.SaveToNamedBlock(name);
    entry.Start = StartKeyOf(line);
}

bool TVqClpbrd::StoreLine(const vqchess::ObjPos& line, int maxPlies, bool oneMore, const std::string& name) {
    vqchess::TAnt copy;
    if (!copy.LoadFromBlock(line.SaveToBlock(), 1)) return false;
    // The second argument carries over whether the board stands after the current move, which
    // decides where the cut falls.
    copy.GoToIndex(line.CurrentIndex(), line.BoardPly() == line.CurrentPly());
    if (oneMore && copy.BoardPly() == copy.CurrentPly() && copy.CurrentPly() < copy.LastPly())
        copy.GoToPly(copy.CurrentPly() + 1, true);
    CutLineBeforeCurrent(copy);
    maxPlies = std::max(maxPlies, 0);
    // Plies now count from the new start. With maxPlies 10 and a last ply of 14, plies 11 to 14
    // are deleted.
    if (copy.LastPly() > maxPlies) {
        copy.GoToPly(maxPlies + 1, false);
        copy.DeleteMovesFromCurrent();
        copy.GoToStart();
    }
    return StoreNamed(copy, name, true);
}

bool TVqClpbrd::StoreNamed(const vqchess::ObjPos& line, const std::string& name, bool ask) {
    if (name.empty()) {
        scratch_ = line.SaveToBlock();
        return true;
    }
    const std::string cut = CutName(name);
    const TSlotChoice choice = FindSlot(line, cut, ask);
    if (!choice.Proceed) return false;
    if (choice.Slot >= 0) {
        Put(choice.Slot, line, cut);
        return true;
    }
    if (count_ < kSlotCount) {
        ++ring_;
        ++count_;
        Put(ring_, line, cut);
        return true;
    }
    // After slot 15 the ring returns to slot 0. ring_ moves only once the overwriting is accepted,
    // so a refusal leaves the same slot next in turn. This question does not depend on ask.
    const int next = (ring_ + 1) % kSlotCount;
    if (Ask && Ask(WithName("Clipboard overflow. Overwrite %s?", SlotName(next))) == kNo) return false;
    ring_ = next;
    Put(ring_, line, cut);
    return true;
}

TVqClpbrd::TSlotChoice TVqClpbrd::FindSlot(const vqchess::ObjPos& line, const std::string& name, bool ask) {
    if (count_ == 0) return {};
    const std::string cut = CutName(name);
    const TStartKey key = StartKeyOf(line);
    for (int slot = 0; slot < count_; ++slot) {
        const TEntry& entry = slots_[static_cast<std::size_t>(slot)];
        // Name and start position must both agree, so lines of one name with different starts can
        // have separate entries.
        if (entry.Name != cut || entry.Start != key || !ask) continue;
        if (Ask && Ask(WithName("The record \"%s\" already exists. Overwrite it?", cut)) == kNo)
            return {false, -1};
        return {true, slot};
    }
    return {};
}

bool TVqClpbrd::PasteLine(vqchess::TAnt& game, const std::string& name, bool addName) {
    if (name.empty()) {
        if (!scratch_) return false;
        const bool loaded = game.LoadFromBlock(*scratch_, 1);
        // The unnamed line is used up even if loading it failed.
        scratch_.reset();
        game.GoToStart();
        return loaded;
    }
    const std::string cut = CutName(name);
    for (int slot = 0; slot < count_; ++slot) {
        const TEntry& entry = slots_[static_cast<std::size_t>(slot)];
        // The start position is not compared here, so of several entries with one name the lowest
        // slot is loaded.
        if (entry.Name != cut) continue;
        if (!game.LoadFromBlock(entry.Block, 1)) return false;
        if (addName) {
            game.GoToPly(game.LastPly(), true);
            game.AppendText(game.PlyEntryIndex(game.LastPly()), vqchess::kKindComment, entry.Name);
        }
        game.GoToStart();
        return true;
    }
    return false;
}

std::optional<std::vector<std::string>> TVqClpbrd::GetNames() const {
    if (count_ == 0) return std::nullopt;
    std::vector<std::string> names;
    // An index in this list is also the slot number that LoadSlot takes.
    for (int slot = 0; slot < count_; ++slot) names.push_back(SlotName(slot));
    return names;
}

bool TVqClpbrd::LoadSlot(int slot, vqchess::ObjPos& game) const {
    if (slot < 0 || slot >= count_) return false;
    return game.LoadFromBlock(slots_[static_cast<std::size_t>(slot)].Block, 1);
}

}  // namespace vqviews
