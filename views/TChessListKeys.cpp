// The notation list's key commands: stepping through moves and marked
// moves, signs, marks and the script marker, taking back, pasting a game,
// the first move number and swapping colours.
#include <algorithm>
#include <optional>

#include "chess/TChessPosition.h"
#include "platform/TClipboard.h"
#include "platform/TMessageLink.h"
#include "views/CommonX2.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/TChessListKinds.h"
#include "views/TSpinDialog.h"

namespace vqviews {

namespace {

using chesslist::kKindSignsAfter;
using chesslist::kKindSignsBefore;
using chesslist::kScriptKinds;
using vqchess::TMoveCode;
using vqchess::VVQGamer;
using vqplatform::TShiftState;

// The three modifiers must match exactly, so Ctrl+Shift is not Ctrl; other bits, such as the one
// for a double click, are ignored.
bool Only(TShiftState shift, TShiftState mod) {
    return (shift & (vqplatform::ssShift | vqplatform::ssAlt | vqplatform::ssCtrl)) == mod;
}

// The sign of a key of the sign table, empty for none.
std::string SignOfKey(int key) {
    // The signs are single bytes in the encoding of the list's texts, not UTF-8. Those of E, Q and
    // W end in a space, which becomes part of the stored text.
    switch (key) {
        case Qt::Key_0:
            return "\xA9";
        case Qt::Key_1:
            return "!!";
        case Qt::Key_2:
            return "??";
        case Qt::Key_3:
            return "!?";
        case Qt::Key_4:
            return "?!";
        case Qt::Key_5:
            return "\xB1";
        case Qt::Key_6:
            return "\xB5";
        case Qt::Key_7:
            return "\xB2";
        case Qt::Key_8:
            return "\xB3";
        case Qt::Key_9:
            return "\x9B";
        case Qt::Key_E:
            return "\xB9 ";
        case Qt::Key_Q:
            return "\x85 ";
        case Qt::Key_N:
            return "N";
        case Qt::Key_R:
            return "\x83";
        case Qt::Key_U:
            return "\x82";
        case Qt::Key_W:
            return "\x99 ";
        case Qt::Key_X:
            return "x";
        case Qt::Key_Y:
            return "\x84";
        default:
            return {};
    }
}

bool IsMarkText(std::string_view text) {
    // The whole text must be a piece of "*?!": "*", "?", "!", "*?", "?!" and "*?!" count, while
    // "!?" and "!!" do not. Empty text is excluded first because find would report it at position
    // 0.
    return !text.empty() && std::string_view("*?!").find(text) != std::string_view::npos;
}

}  // namespace

// ---- commands

int TChessList::CurrentEntry() const {
    return Game() ? Game()->CurrentIndex() : 0;
}

bool TChessList::HasMark(int entry) const {
    // The game is used without a test, so callers must have checked it.
    const auto list = Game()->GetTextList(entry, vqchess::kKindComment);
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [](const std::string& t) { return IsMarkText(t); });
}

// Steps back within the line of the game's cursor. The selection is returned unchanged without a
// game or at the start, and SelectOther then does nothing.
std::int32_t TChessList::PreviousMoveAddress() {
    VVQGamer* game = Game();
    const std::int32_t selected = SelectedAddress();
    if (!game || selected == 0) return selected;
    VVQGamer& g = *game;
    const int ply = g.CurrentPly();
    if (ply > g.FirstPly()) {
        int p = ply - 1;
        // A null move is stepped over unless it opens the line: from ply 10 with a null move at 9
        // the result is ply 8.
        if (vqchess::MoveIsNull(TMoveCode(g.Entry(g.PlyEntryIndex(p)))) && p > g.FirstPly()) --p;
        return g.PlyEntryIndex(p);
    }
    // Before the first move of the main line comes the start position, when it was set up or is
    // kept visible. On the first move of a variation the current index is returned, so the
    // selection stays.
    if ((g.StartBlock().SetUp || startPosAlwaysVisible_) && g.LineDepth() == 0) return 0;
    return g.CurrentIndex();
}

std::int32_t TChessList::NextMoveAddressOf() {
    VVQGamer* game = Game();
    const std::int32_t selected = SelectedAddress();
    if (!game) return selected;
    VVQGamer& g = *game;
    std::int32_t next = g.CurrentIndex();
    // The start counts as the ply before the first one, so the step below lands on the first move
    // and not the second.
    const int ply = selected == 0 ? g.FirstPly() - 1 : g.CurrentPly();
    if (ply < g.LastPly()) {
        int p = ply + 1;
        if (vqchess::MoveIsNull(TMoveCode(g.Entry(g.PlyEntryIndex(p)))) && p < g.LastPly()) ++p;
        next = g.PlyEntryIndex(p);
    }
    // At the end of a line the index has not moved on, and the search continues in the order of
    // the text nodes, which can leave the line.
    if (next == selected) next = Nodes().NextMoveAddress(selected);
    return next;
}

bool TChessList::KeyDown(int key, TShiftState shift) {
    // An empty result passes the key on, while a contained false ends the search: Alt+F4 returns
    // false here and reaches neither SignKey nor the view.
    if (const std::optional<bool> done = MoveKey(key, shift)) return *done;
    if (const std::optional<bool> done = CommandKey(key, shift)) return *done;
    if (SignKey(key, shift)) return true;
    return TBStyledText::KeyDown(key, shift);
}

void TChessList::SelectOther(std::int32_t address) {
    // Negative addresses stand for "none found", so results of the searches can be passed on
    // untested.
    if (address >= 0 && address != SelectedAddress()) SelectAddress(address);
}

std::optional<bool> TChessList::MoveKey(int key, TShiftState shift) {
    using namespace vqplatform;
    // Just a plain Ctrl changes the meaning; with Shift or Alt these keys act as if pressed alone.
    // Every key listed here is claimed even if the selection does not move.
    const bool ctrl = Only(shift, ssCtrl);
    VVQGamer* g = Game();
    switch (key) {
        case Qt::Key_End:
            if (ctrl)
                NextMarkedMove();
            else
                SelectOther(Nodes().LastMoveAddress(-1));
            return true;
        case Qt::Key_Home:
            if (ctrl)
                PreviousMarkedMove();
            else
                SelectOther(Nodes().FirstMoveAddress(-1));
            return true;
        case Qt::Key_Left:
            SelectOther(PreviousMoveAddress());
            return true;
        case Qt::Key_Right:
            SelectOther(NextMoveAddressOf());
            return true;
        case Qt::Key_Up:
            // The start is left out because it belongs to no move with sibling variations.
            if (g && SelectedAddress() > 0) SelectOther(g->GetSiblingVariationIndex());
            return true;
        case Qt::Key_Down:
            if (ctrl) {
                SendCommand(1, SelectedAddress());
            } else if (g) {
                const int index = g->GoToNextVariation();
                if (index >= 0) SelectOther(index);
            }
            return true;
        default:
            return std::nullopt;
    }
}

std::optional<bool> TChessList::CommandKey(int key, TShiftState shift) {
    using namespace vqplatform;
    const bool alt = Only(shift, ssAlt), ctrl = Only(shift, ssCtrl), shiftOnly = Only(shift, ssShift);
    VVQGamer* g = Game();
    switch (key) {
        case Qt::Key_F4:
            // A verdict of false, unlike the break, keeps the key from the later steps while
            // telling the caller that it was not used.
            if (alt) return false;
            break;
        case Qt::Key_Backspace:
            if (alt) {
                TakeBackLast();
                return true;
            }
            break;
        case Qt::Key_Escape:
            // The key counts as handled even when no application is attached and nothing is sent.
            if (application_) SendToMainWindow(kMsgEscSpace, 1, 0);
            return true;
        case Qt::Key_Space:
            if (application_) PostToMainWindow(kMsgEscSpace, 0, 0);
            return true;
        case Qt::Key_Insert:
            // Shift and Ctrl must be the sole modifiers for their actions; any other combination,
            // Alt+Insert included, toggles the marker.
            if (shiftOnly)
                PasteGame();
            else if (ctrl) {
                if (application_) SendToMainWindow(kMsgCtrlInsert, 0, 0);
            } else
                ToggleScriptMarker();
            return true;
        case Qt::Key_Delete:
            if (ctrl)
                DeleteAllMarks();
            else
                DeleteAnnotations();
            return true;
        case Qt::Key_F3:
            if (ctrl) {
                SendCommand(2, -200);
                return true;
            }
            if (alt) {
                SetFirstMoveNumber();
                return true;
            }
            break;
        case Qt::Key_F5:
            if (alt || ctrl) {
                SendCommand(11, alt ? 1 : 2);
                return true;
            }
            break;
        case Qt::Key_F6:
            if (alt) {
                SendCommand(11, 2);
                return true;
            }
            break;
        case Qt::Key_F7:
        case Qt::Key_F8:
            // Both keys are claimed in every case, unlike F5, F6 and F9, which go on to the later
            // steps without their modifiers.
            if (alt)
                SendCommand(11, key == Qt::Key_F7 ? 3 : 4);
            else if (application_)
                SendToMainWindow(kMsgF7F8, key == Qt::Key_F7 ? 0 : 1, 0);
            return true;
        case Qt::Key_F9:
            if (alt) {
                SendCommand(11, 5);
                return true;
            }
            break;
        case Qt::Key_F11:
            if (alt) {
                SwapColours();
            } else if (g) {
                // Clearing first makes the current move be selected afresh even if it was selected
                // already.
                ClearSelection();
                SelectAddress(g->CurrentIndex());
            }
            return true;
        case Qt::Key_F12:
            if (ctrl) {
                SetRow(SelectedRow());
                return true;
            }
            break;
        default:
            break;
    }
    // Also reached by a listed key with other modifiers: Backspace without Alt goes on to SignKey
    // and then to the view.
    return std::nullopt;
}

bool TChessList::SignKey(int key, TShiftState shift) {
    using namespace vqplatform;
    // The digit keys have consecutive codes in Qt, so the range test covers exactly the ten digits
    // of the table.
    if (Only(shift, ssAlt) && key >= Qt::Key_0 && key <= Qt::Key_9) {
        AddSign(false, SignOfKey(key));
        return true;
    }
    if (!Only(shift, ssCtrl)) return false;
    switch (key) {
        case Qt::Key_A:
            SendCommand(2, SelectedAddress());
            return true;
        case Qt::Key_E:
        case Qt::Key_Q:
            // E and Q are the two keys whose sign goes before the move; the remaining signs go
            // after it.
            AddSign(true, SignOfKey(key));
            return true;
        case Qt::Key_N:
        case Qt::Key_R:
        case Qt::Key_U:
        case Qt::Key_W:
        case Qt::Key_X:
        case Qt::Key_Y:
            AddSign(false, SignOfKey(key));
            return true;
        case Qt::Key_P:
            if (application_) SendToMainWindow(kMsgCtrlP, 0, 0);
            return true;
        default:
            return false;
    }
}

void TChessList::SignKeyPress(char c) {
    switch (c) {
        case '!':
            AddSign(false, "!");
            break;
        case '+':
            AddSign(false, "\x9D");
            break;
        case '-':
            AddSign(false, "\xB0");
            break;
        case '=':
            AddSign(false, "=");
            break;
        case '?':
            AddSign(false, "?");
            break;
        case 'N':
        case 'n':
            // The letter is stored in the case it was typed, whereas Ctrl+N stores a capital N.
            AddSign(false, std::string(1, c));
            break;
        default:
            break;
    }
}

// Merges the sign into those the move already has and keeps the result as one text of its kind.
// Nothing happens without a game, without nodes or for an empty sign, which is what SignOfKey
// gives for an unknown key.
void TChessList::AddSign(bool before, std::string_view sign) {
    VVQGamer* g = Game();
    if (!g || Nodes().Count() == 0 || sign.empty()) return;
    const int entry = CurrentEntry();
    const std::uint8_t kind = before ? kKindSignsBefore : kKindSignsAfter;
    // The signs may be spread over several texts of the kind; joined, they can be compared
    // character by character.
    std::string existing;
    for (const std::string& t : g->GetTextList(entry, kind).value_or(std::vector<std::string>{}))
        existing += t;
    std::string joined;
    if (existing.empty()) {
        joined = sign;
    } else {
        std::string added;
        // Only characters not present yet are appended, in typed order: "!?" added to "!"
        // contributes "?" and gives "!?", and "?!" added to "!" gives the same.
        for (char c : sign)
            if (existing.find(c) == std::string::npos && added.find(c) == std::string::npos) added += c;
        // "!" and "!" or "!!" give "!!".
        if (added.empty() && existing.size() == 1 && sign.size() <= 2) added = sign.substr(0, 1);
        // Nothing new, as with "!" on "!!": the game, the changed flag and the text stay
        // untouched.
        if (added.empty()) return;
        joined = existing + added;
    }
    // The joined string contains the old signs, so the old texts must go first or they would
    // appear twice.
    g->DeleteTextsOfKind(entry, kind);
    g->AppendText(entry, kind, joined);
    changed_ = true;
    Refresh();
}

void TChessList::DeleteAnnotations() {
    VVQGamer* g = Game();
    if (!g || Nodes().Count() == 0) return;
    if (commonx2::MessageDlgEx(
            "Do you want to delete all text annotations and diagrams for the current move?", mkConfirmation,
            Btn(mbYes) | Btn(mbNo), 0) != 6)
        return;
    // Taken before the deletion and the reset, so that the same move can be selected again
    // afterwards.
    const std::int32_t address = SelectedAddress();
    g->DeleteAnnotation(CurrentEntry());
    ResetSelection();
    SelectAddress(address);
    Refresh();
}

void TChessList::NextMarkedMove() {
    VVQGamer* g = Game();
    if (!g) return;
    // Entries that open or close a variation are passed over. The search follows entry order, so
    // it enters variations, and it does not wrap: without a further mark the selection stays.
    for (int e = CurrentEntry() + 1; e < g->LastIndex(); ++e)
        if (!g->IsVariationStartAt(e) && !g->IsVariationEnd(e) && HasMark(e)) {
            SelectAddress(e);
            return;
        }
}

void TChessList::PreviousMarkedMove() {
    VVQGamer* g = Game();
    if (!g) return;
    // Stops at entry 1, so a mark on entry 0, the start, is not visited.
    for (int e = CurrentEntry() - 1; e >= 1; --e)
        if (!g->IsVariationStartAt(e) && !g->IsVariationEnd(e) && HasMark(e)) {
            SelectAddress(e);
            return;
        }
}

void TChessList::DeleteAllMarks() {
    VVQGamer* g = Game();
    if (!g) return;
    const int current = CurrentEntry();
    bool deleted = false;
    // The range is wider than that of the two searches: entry 0, LastIndex and the variation
    // boundaries are cleaned as well.
    for (int e = 0; e <= g->LastIndex(); ++e) {
        const auto list = g->GetTextList(e, vqchess::kKindComment);
        if (!list) continue;
        // Counts down because deleting a text renumbers those behind it: of "*", "abc", "!" number
        // 3 goes first and number 1 is still right. Numbers start at 1, so the unsigned counter
        // ends at 0 without wrapping.
        for (std::uint32_t n = static_cast<std::uint32_t>(list->size()); n >= 1; --n)
            if (IsMarkText((*list)[n - 1])) {
                g->DeleteNthTextOfKind(e, n, vqchess::kKindComment);
                deleted = true;
            }
    }
    // Without a deletion there is no rebuild and the changed flag stays as it was.
    if (!deleted) return;
    Rebuild(depth_, hasClosingText_ ? &closingText_ : nullptr, current);
    ResetSelection();
    SelectAddress(current);
    changed_ = true;
}

void TChessList::ToggleScriptMarker() {
    VVQGamer* g = Game();
    if (!g || Nodes().Count() == 0) return;
    const int entry = CurrentEntry();
    std::uint32_t count = 0, kinds = 0;
    g->GetAnnotationInfo(entry, count, kinds);
    if (kinds & kScriptKinds) {
        // The three kinds are removed together, so one press clears a move that carries several of
        // them.
        for (std::uint8_t kind : {0, 18, 20}) g->DeleteTextsOfKind(entry, kind);
    } else {
        // Makes the marker appended next the sole text of kind 0 on this move.
        g->DeleteTextsOfKind(entry, 0);
        g->AppendText(entry, 0, "%A10 %V1");
        changed_ = true;
    }
    Refresh();
}

void TChessList::TakeBackLast() {
    VVQGamer* g = Game();
    // Works just at the last move of the line the cursor is in; from the start or the middle of a
    // line nothing is deleted.
    if (!g || SelectedAddress() == 0 || g->CurrentPly() != g->LastPly() || g->LastPly() < 1) return;
    g->DeleteMovesFromCurrent();
    // Read after the deletion, since the entry that was current before is gone.
    const int current = g->CurrentIndex();
    Rebuild(depth_, hasClosingText_ ? &closingText_ : nullptr, current);
    ResetSelection();
    if (Nodes().Count() == 0) {
        // With no nodes left there is nothing to select, so the board is brought to the start
        // position directly.
        ShowAddress(0);
    } else {
        SelectAddress(current);
        TakeFocus();
    }
    changed_ = true;
}

void TChessList::PasteGame() {
    PasteGameText(vqplatform::ClipboardText());
}

void TChessList::PasteGameText(std::string_view text) {
    // The header tags end at the first empty line.
    std::size_t cut = std::string_view::npos, skip = 0;
    // The three line-end styles are tried and the earliest hit wins. In "[A]\\n\\n1.e4" the cut is
    // 3 and the skip 2, so five characters go and "1.e4" remains; text without an empty line is
    // parsed whole.
    for (std::string_view end : {"\r\n\r\n", "\n\n", "\r\r"}) {
        const std::size_t at = text.find(end);
        if (at != std::string_view::npos && at < cut) {
            cut = at;
            skip = end.size();
        }
    }
    if (cut != std::string_view::npos) text.remove_prefix(cut + skip);
    // Parsed into a separate line before the question is asked, so invalid text leaves the current
    // game untouched.
    vqchess::TLine line;
    // A result of 0 means success; text that parses but holds no move is refused too.
    if (line.ParseMovesText(text) != 0 || line.LastPly() < 1) {
        commonx2::MessageDlgEx("Game format is invalid", mkWarning, Btn(mbOK), 0);
        return;
    }
    // An empty list has nothing to lose, so the question is skipped.
    if (Nodes().Count() != 0 &&
        commonx2::MessageDlgEx("Are you sure you want to delete the contents of the current game?",
                               mkConfirmation, Btn(mbYes) | Btn(mbNo), 0) != 6)
        return;
    LoadLine(&line);
    changed_ = true;
}

void TChessList::SetFirstMoveNumber() {
    VVQGamer* g = Game();
    // The number can be set just for a game that begins from a set-up position.
    if (!g || !g->StartBlock().SetUp) return;
    // Two plies make one move number: start plies 0 and 1 both give 1, ply 8 gives 5.
    int number = (g->StartPly() + 2) / 2;
    if (!AskNumber(nullptr, "Enter first move number", "Move number:", 1, 500, number, true)) return;
    const int current = CurrentEntry();
    // The inverse of the formula above, with the side to move kept: number 5 gives ply 8, or 9
    // when Side is set, and (9 + 2) / 2 is 5 again.
    g->StartBlock().SetStartPly(2 * (number - 1) + (g->StartBlock().Side ? 1 : 0));
    Rebuild(depth_, hasClosingText_ ? &closingText_ : nullptr, current);
    ResetSelection();
    SelectAddress(current);
    changed_ = true;
}

void TChessList::ResetToNewHolder() {
    // The old holder ends here, so pointers to its game taken before this call must not be used
    // afterwards.
    holder_ = std::make_unique<EstimationGamer>();
    holder_->NewOwnGame();
    if (board_) board_->SetPosition(vqchess::TChessPosition());
    if (OnSelectNewItem) OnSelectNewItem(this, 0);
    // quietReset_ holds back this message alone; OnSelectNewItem is called either way.
    if (!quietReset_) vqplatform::SendToMainWindow(kMsgNoSelection, 0, 0);
}

void TChessList::SwapColours() {
    VVQGamer* g = Game();
    if (!g) return;
    const int current = CurrentEntry();
    // If the game refuses the swap, list and holder stay as they are.
    if (!g->SwapColours()) return;
    // The swapped game has to be saved before ResetToNewHolder replaces its holder. From there on
    // g is no longer valid, which is why Game() is asked again below.
    const std::vector<std::uint8_t> block = g->SaveToBlock();
    // Saved here and put back at the end, so swapping leaves the changed flag as it found it.
    const bool changed = changed_;
    quietReset_ = true;
    ResetToNewHolder();
    quietReset_ = false;
    Game()->LoadFromBlock(block, 1);
    Rebuild(depth_, hasClosingText_ ? &closingText_ : nullptr, current);
    ResetSelection();
    TakeFocus();
    // If the cursor stands at 0 after loading, the entry selected before the swap is used instead.
    SelectAddress(Game()->CurrentIndex() == 0 ? current : Game()->CurrentIndex());
    changed_ = changed;
}

}  // namespace vqviews
