// The game print walker: a copy of a game walked depth first into print
// elements in reading order (moves with their number and annotation texts,
// and the marks where a variation opens and closes, with the depth), and
// the text form of a diagram in the diagram face. Variations nested deeper
// than the walker's 51 levels are left out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/VVQGamer.h"

namespace vqprint {

// What the walk collects and how moves are written.
struct TPrintMode {
    std::uint32_t Kinds = 828;  // annotation kinds 2, 3, 4, 5, 8, 9
    std::uint8_t NotationStyle = 0;
    std::uint8_t Language = 0;  // 0: the global language
    std::string CheckSuffix;
    std::string MateSuffix = "#";
    std::uint8_t StartMoveMode = 1;
    int StartMove = 1;  // the start move number, or the start entry index
    std::uint8_t BlackToMove = 0;
};

enum TElementKind : std::uint8_t { ekMove = 0, ekOpen = 1, ekClose = 2 };
// What follows an element: more moves, variations, the end of a variation,
// the end of the main line.
enum TElementState : std::uint8_t { esMore = 0, esVariations = 1, esEndOfVariation = 2, esEndOfGame = 3 };

inline constexpr int kTextKinds = 27;

struct TPrintElement {
    vqchess::TMoveCode Move{};
    std::uint8_t Kind = ekMove;
    std::string MoveText;
    std::string NumberText;
    std::string Label;
    int Depth = 0;
    std::uint8_t State = esMore;
    // The move's texts of kinds 0 … 26; empty when it has none of a kind.
    std::array<std::optional<std::vector<std::string>>, kTextKinds> Texts;
    bool DiagramAfter = false;
    bool DiagramBefore = false;
    std::string PositionAfter;
    std::string PositionBefore;
    // The move's entry; -1 for open and close elements (an open element
    // carries the texts before the variation's first move, a close element
    // those standing after its closing mark).
    int Index = -1;
};

class TGamerPrint : public vqchess::VVQGamer {
public:
    static constexpr int kLevels = 51;

    // Loads a copy of the game and positions the walk.
    void Setup(const vqchess::ObjPos& game, const TPrintMode& mode);
    // The next element; false when the walk is over.
    bool NextElement(TPrintElement& element);
    // The start entry's texts (the game's opening and closing comments, and
    // evaluations given before the first move as display texts in kinds 6
    // and 7); false when it has none.
    bool GameTexts(TPrintElement& element);

    // Of the group of the variation last opened: a member longer than its
    // first move, or more than three branching; and the number of siblings.
    bool GroupNonEmpty() const { return groupNonEmpty_; }
    int GroupSiblings() const { return groupSiblings_; }
    int BaseDepth() const { return baseDepth_; }

private:
    int RelativeDepth() const { return LineDepth() - baseDepth_; }
    std::uint32_t KindsOf(int entry) const;
    void FillMove(TPrintElement& e);
    // The entry's texts whose stored kind is the element's kind with `bit`
    // added (0, or the after-variation bit on an end marker).
    void FillTexts(TPrintElement& e, int entry, std::uint8_t bit = 0) const;
    // The display texts of an entry's evaluations of kind 6 or 29 (stored
    // with `bit` added), one per record.
    std::optional<std::vector<std::string>> EvaluationTexts(int entry, int kind, std::uint8_t bit = 0) const;
    std::string BuildLabel(int newDepth) const;

    std::array<int, kLevels> entered_{};
    std::array<int, kLevels> branching_{};
    int baseDepth_ = 0;
    int firstPly_ = 1;
    bool afterClose_ = false;
    bool firstCall_ = false;
    // The cursor stands on the next move to play, with the board before it
    // (at a start ply and right after entering a variation).
    bool atBefore_ = false;
    bool groupNonEmpty_ = false;
    int groupSiblings_ = 0;
    TPrintMode mode_;
};

// The diagram of the game's current position: "MKKKKKKKKN", eight rank lines
// "I" + a8 … h8 + "J" down to the first rank, "PLLLLLLLLO", joined by the
// separator.
std::string BuildDiagramText(const vqchess::TGenerator& game, std::string_view separator);

}  // namespace vqprint
