// The notation list: a styled-text view that writes a game with its
// variations, signs, comments and diagrams as text nodes (one Move node per
// move, addressed by the move's entry index), shows the selected move on an
// attached board, and edits the game from the keyboard (signs, marks, the
// exercise marker, taking back, pasting, the first move number, colour
// swapping), telling the main window through numbered messages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/VVQGamer.h"
#include "views/EstimationGamer.h"
#include "views/TBStyledText.h"

namespace vqviews {

class TBoardGrid;

// Messages of the list to the main window (besides the view's).
inline constexpr std::uint32_t kMsgEscSpace = 2029;
inline constexpr std::uint32_t kMsgF7F8 = 2034;
inline constexpr std::uint32_t kMsgCtrlInsert = 2063;
inline constexpr std::uint32_t kMsgCtrlP = 2064;

// The variation numbers of the levels being written: up to 50 are kept; a
// deeper level counts but keeps nothing, and its label is "?????".
struct TVariationLabels {
    static constexpr int kMaxLevels = 50;
    std::int32_t Count = 0;
    std::array<std::int32_t, kMaxLevels> Numbers{};
    void Push(std::int32_t k) {
        if (Count < kMaxLevels) Numbers[static_cast<std::size_t>(Count)] = k;
        ++Count;
    }
    void Pop() {
        if (Count > 0) --Count;
        if (Count < kMaxLevels) Numbers[static_cast<std::size_t>(Count)] = 0;
    }
};

// The last variation label made.
extern std::string LastVariationLabel;

class TChessList : public TBStyledText {
public:
    TChessList();
    ~TChessList() override;

    bool StartPosAlwaysVisible() const { return startPosAlwaysVisible_; }
    void SetStartPosAlwaysVisible(bool on);
    std::int32_t UserCounter = -1;
    // The list stands in a dialog-style form: a press sends no 2035/3.
    bool DialogForm = false;
    // The list's own double-click handler; when set, a double click sends nothing.
    std::function<void(TChessList&)> OnDblClick;

    // Binding.
    // The list owns the holder from now on.
    void Attach(bool application, std::unique_ptr<EstimationGamer> holder, TBoardGrid* board);
    bool Attached() const { return holder_ != nullptr; }
    EstimationGamer* Holder() const { return holder_.get(); }
    vqchess::VVQGamer* Game() const { return holder_ ? holder_->Game() : nullptr; }
    TBoardGrid* Board() const { return board_; }

    // Building.
    void Rebuild(std::uint8_t depth, const std::string* closingText, std::int32_t selectAddress);
    void Rebuild(std::uint8_t depth, std::int32_t selectAddress) { Rebuild(depth, nullptr, selectAddress); }
    std::uint8_t VariationDepth() const { return depth_; }
    void SetVariationDepth(std::uint8_t depth);
    // Makes and attaches a holder with the sample game (given out, owned
    // by the list).
    void BuildSampleGame(EstimationGamer*& holder, TBoardGrid* board, bool withDiagram);
    void RebuildTail();
    void InsertMoveText(bool withLastVariations, bool stepOut, std::int32_t shiftDelta,
                        std::int32_t shiftFrom);
    void RebuildVariation(bool flag, std::int32_t shiftFrom, std::int32_t shiftDelta);
    void Refresh();
    std::int32_t StartAddress();
    void LoadLine(vqchess::TLine* line);
    void SetChanged(bool flag) { changed_ = flag; }
    bool IsChanged() const { return changed_; }
    static std::string VariationLabel(const TVariationLabels& labels, bool upper);
    int MarkedSquare() const { return markedSquare_; }
    // How many rows the last partial rebuild laid out (-1 after a full build).
    int LastPartialRows() const { return lastPartialRows_; }

    // Commands.
    bool KeyDown(int key, vqplatform::TShiftState shift) override;
    void SignKeyPress(char c);
    void AddSign(bool before, std::string_view sign);
    void DeleteAnnotations();
    void ToggleScriptMarker();
    void NextMarkedMove();
    void PreviousMarkedMove();
    void DeleteAllMarks();
    void TakeBackLast();
    void PasteGame();
    // The clipboard text is taken as it is (tests and PasteGame).
    void PasteGameText(std::string_view text);
    void SetFirstMoveNumber();
    void SwapColours();
    std::int32_t PreviousMoveAddress();
    std::int32_t NextMoveAddressOf();
    void ClearSelection() { ResetSelection(); }

    // Mouse.
    void MouseMove(vqplatform::TShiftState shift, int x, int y) override;
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void DblClick();

protected:
    void ShowAddress(std::int32_t address) override;
    void MarkAddress(std::int32_t address) override;
    bool IsLastAddress(std::int32_t address) override;
    void AfterSelect(std::int32_t address) override;
    void Resized() override;
    void TopRowChanged() override;

private:
    // The steps of KeyDown: the keys that move the selection, the command
    // keys, and the keys of signs and marks. The first two give the key's
    // verdict, none when the key is not theirs; SignKey whether it took it.
    std::optional<bool> MoveKey(int key, vqplatform::TShiftState shift);
    std::optional<bool> CommandKey(int key, vqplatform::TShiftState shift);
    bool SignKey(int key, vqplatform::TShiftState shift);
    // Selects the address unless it is -1 or selected already.
    void SelectOther(std::int32_t address);
    void EmitHeaderComments();
    void EmitFooterComments();
    void EmitMainLine(TVariationLabels& labels, int first, int last, const std::string* closingText,
                      bool withoutLast, bool withLastVariations = true);
    // The main-line stretch around the selected move emitted again and laid
    // out into its rows. Entries were inserted into the game at shiftFrom
    // (shiftDelta of them, in the numbering the nodes still carry); with
    // writeLast, or when the insertion belongs to the variations of the
    // stretch's last move, those variations are written again too. False
    // (nothing changed) when the text or the insertion does not allow it.
    bool ReemitStretch(bool writeLast, std::int32_t shiftFrom, std::int32_t shiftDelta);
    // The main-line ply of an entry, -1 when it is not a main-line move.
    int MainLinePlyOf(std::int32_t entry);
    // Adds delta to the entry addresses at or after from (not to the view's
    // marker addresses, nor to the closing text, whose address is its length),
    // in the list and in its detached tail.
    void ShiftEntryAddresses(std::int32_t from, std::int32_t delta);
    // A node whose address is an entry index of the game.
    static bool IsEntryAddressed(const TTextNode& node);
    // The appended last move laid out behind the text; false as above.
    bool AppendLastMove();
    // The top-level variation holding the selected row emitted again into
    // its rows; false as above.
    bool ReemitVariation(std::int32_t shiftFrom, std::int32_t shiftDelta);
    // One top-level variation: its branch move, its number there, and the
    // rows of its Open and Close nodes.
    struct TVariationEntry {
        std::uint16_t Entry = 0;
        std::uint8_t Number = 0;
        std::uint16_t OpenRow = 0, CloseRow = 0;
    };
    static constexpr std::size_t kMaxVariationEntries = 1000;
    // False when the game has more top-level variations than the table keeps.
    bool BuildVariationTable(std::vector<TVariationEntry>& table);
    // A full build that selects the address again.
    void RebuildSelecting(std::int32_t address);
    const std::string* ClosingText() const { return hasClosingText_ ? &closingText_ : nullptr; }
    void EmitVariation(int depth, TVariationLabels& labels, std::uint8_t prefix, bool labelled);
    // The comments standing after a closed variation, kept on its end marker.
    void WriteTextsAfterVariation(int end);
    void BuildText(const std::string* closingText);
    // Writes the move at the game's cursor; numbered tells whether it
    // carries its number. Returns whether the next Black move is numbered.
    bool WriteMove(std::uint8_t style, bool numbered, bool marker);
    void WriteDiagram(int entry, bool after);
    std::string JoinSigns(int entry, std::uint8_t kind, bool before) const;
    void SendCommand(std::int32_t sub, std::int32_t arg);
    void ForgetMark();
    void ResetToNewHolder();
    bool CurrentEntryHasVariations();
    int CurrentEntry() const;
    bool HasMark(int entry) const;

    bool application_ = false;
    bool changed_ = false;
    bool quietReset_ = false;
    bool relayoutOnResize_ = true;
    std::unique_ptr<EstimationGamer> holder_;
    TBoardGrid* board_ = nullptr;
    int boardLeft_ = 0, boardTop_ = 0;
    std::int32_t shownEntry_ = 0;
    bool shownAfter_ = false;
    std::uint8_t depth_ = 10;
    bool stop_ = false;
    int markedSquare_ = -1;
    bool startPosAlwaysVisible_ = false;
    std::string closingText_;
    bool hasClosingText_ = false;
    int lastPartialRows_ = -1;
};

}  // namespace vqviews
