// The depth-first walk of the game print walker and the diagram text.
#include "print/TGamerPrint.h"

#include <span>

#include "chess/GameData.h"
#include "chess/NotationSettings.h"
#include "print/TPrintStyles.h"

namespace vqprint {

using namespace vqchess;

namespace {

// Turns a game into a stream of print elements, one per NextElement call: a move, the opening of a
// variation or its close. Setup has to run first, as it loads the game, finds the start and clears
// the counters kept per depth. entered_ and branching_ hold how many variations at the current ply
// were visited and how many there are, while atBefore_ says that the ply the walker stands on is
// still to be given. Variations follow the move they replace, and after each close the walk
// returns to that move. BuildDiagramText stands apart and writes a board as characters.
bool Has(std::uint32_t kinds, int kind) {
    return (kinds >> kind) & 1u;
}

}  // namespace

void TGamerPrint::Setup(const ObjPos& game, const TPrintMode& mode) {
    TGameData data;
    game.GetGameData(data);
    LoadGameData(data);
    entered_.fill(0);
    branching_.fill(0);
    GoToStart();
    mode_ = mode;
    afterClose_ = false;
    atBefore_ = false;
    if (mode.StartMoveMode) {
        const int offset = StartPly();
        // Plies count from the game's own first move, so the offset comes off: with offset 0, move
        // 12 is ply 23 for White and 24 for Black; with offset 1 they are 22 and 23.
        int start = mode.BlackToMove ? 2 * mode.StartMove - offset : 2 * mode.StartMove - 1 - offset;
        if (start < 0) start = 0;
        if (start > 0 && start <= LastPly()) {
            GoToPly(start, false);
            atBefore_ = true;
        } else if (start > LastPly()) {
            // Standing after the last ply leaves NextElement no further move to give.
            GoToPly(LastPly(), true);
        } else {
            GoToPly(0, true);
        }
        firstPly_ = start;
        baseDepth_ = 0;
    } else {
        LocateIndex(mode.StartMove, false);
        atBefore_ = CurrentPly() >= FirstPly() && CurrentPly() <= LastPly();
        firstPly_ = atBefore_ ? CurrentPly() : CurrentPly() + 1;
        // The line holding the start becomes depth 0, so the walk ends with that line instead of
        // stepping out to its parent.
        baseDepth_ = LineDepth();
    }
    LoadNotationSettings();
    if (mode.Language != 0) {
        std::array<std::string, 6> letters;
        std::array<std::string_view, 6> views;
        for (int type = ptPawn; type <= ptKing; ++type) {
            letters[type - 1] = GetPieceLetter(mode.Language, type);
            while (!letters[type - 1].empty() && letters[type - 1].back() == ' ')
                letters[type - 1].pop_back();
            // The views point into letters, so the blanks are trimmed before the view is taken,
            // and letters has to live until SetPieceLetters has returned.
            views[type - 1] = letters[type - 1];
        }
        SetPieceLetters(views);
    }
    SetCompact(true);
    // Keeps NextElement from opening variations at the start position before a move has been
    // given.
    firstCall_ = true;
}

std::uint32_t TGamerPrint::KindsOf(int entry) const {
    std::uint32_t count = 0, kinds = 0;
    // An entry of 0 or below gives an empty mask without a lookup.
    if (entry > 0) GetAnnotationInfo(entry, count, kinds);
    return kinds;
}

std::string TGamerPrint::BuildLabel(int newDepth) const {
    std::string label;
    if (LineDepth() <= 1) return label;
    for (int d = 2; d <= newDepth && d - 1 < kLevels; ++d) {
        // A level with a single variation adds nothing to the label. With newDepth 3, ordinals 2
        // and 1 at levels 2 and 3 give "b1"; if level 2 had only one variation, the label would be
        // "1".
        if (branching_[d - 1] <= 1) continue;
        const int ordinal = entered_[d - 1];
        if (d == 2)
            label += static_cast<char>('a' + ordinal - 1);
        else
            label += std::to_string(ordinal);
    }
    return label;
}

bool TGamerPrint::NextElement(TPrintElement& e) {
    e = TPrintElement{};
    const int k = RelativeDepth();
    // Variations deeper than the tables reach are left out.
    const bool roomForMore = k >= 0 && k + 1 < kLevels;
    const int v = roomForMore && !atBefore_ ? GetVariationCount() : 0;
    // Each call opens at most one variation. After its close the walker is back on the same ply
    // with entered_[k] kept, so the next call opens the following sibling, or goes on with the
    // line once all are visited.
    if (!firstCall_ && roomForMore && entered_[k] < v) {
        // Asked before EnterVariation, while the walker still stands in the parent line.
        const bool nonEmpty = HasNonEmptyVariation();
        ++entered_[k];
        branching_[k] = v;
        EnterVariation(entered_[k]);
        atBefore_ = true;
        afterClose_ = false;
        const int depth = RelativeDepth();
        // Counts left by an earlier sibling at this depth would make the walk skip variations
        // here.
        entered_[depth] = branching_[depth] = 0;
        groupNonEmpty_ = nonEmpty;
        groupSiblings_ = CountSiblingVariations();
        e.Kind = ekOpen;
        e.Depth = depth;
        e.Index = -1;
        // Texts read before the variation's first move stand on its end
        // mark, others may stand on its start mark: both belong here. Texts
        // standing after its closing mark (the after-variation kinds) go to
        // its close element.
        const int mark = FindBlockStart(PlyEntryIndex(FirstPly()));
        if (mark > 0 && IsVariationStartAt(mark)) {
            FillTexts(e, mark);
            TPrintElement atEnd;
            if (const int end = FindBlockEnd(mark); end > 0) FillTexts(atEnd, end);
            // The start mark's texts come first and the end mark's are appended kind by kind.
            for (std::size_t kind = 0; kind < e.Texts.size(); ++kind) {
                if (!atEnd.Texts[kind]) continue;
                if (!e.Texts[kind]) e.Texts[kind].emplace();
                e.Texts[kind]->insert(e.Texts[kind]->end(), atEnd.Texts[kind]->begin(),
                                      atEnd.Texts[kind]->end());
            }
        }
        e.State = esMore;
        if (v > 1) {
            e.Label = BuildLabel(depth);
            // The label goes when no variation of the group was found non-empty and the group has
            // at most 3 siblings.
            if (!nonEmpty && groupSiblings_ <= 3) e.Label.clear();
        }
        return true;
    }
    // The last ply already given: with atBefore_ set, the ply at CurrentPly() is still to come, so
    // it is one less.
    const int current = atBefore_ ? CurrentPly() - 1 : CurrentPly();
    if (current >= LastPly()) {
        if (k <= 0) {
            firstCall_ = false;
            return false;
        }
        // Must be read before stepping out, since FirstPly() then refers to the outer line. The
        // walker returns to the outer move at this ply, the one the variation replaces.
        const int branchPly = FirstPly();
        if (const int end = PlyEntryIndex(LastPly() + 1); end > 0 && IsVariationEnd(end))
            FillTexts(e, end, kKindAfterVariation);
        e.Kind = ekClose;
        e.Depth = k;
        e.Index = -1;
        afterClose_ = true;
        StepOutOfVariation();
        GoToPly(branchPly, true);
        atBefore_ = false;
        const int outer = RelativeDepth();
        // Unvisited siblings come first, even when the outer line has no further move.
        if (outer >= 0 && outer < kLevels && entered_[outer] < branching_[outer])
            e.State = esVariations;
        else if (CurrentPly() >= LastPly())
            e.State = outer > 0 ? esEndOfVariation : esEndOfGame;
        else
            e.State = esMore;
        return true;
    }
    // The counters belong to the ply being left; the next move starts with none of its variations
    // visited.
    if (k >= 0 && k < kLevels) entered_[k] = branching_[k] = 0;
    const int ply = current + 1;
    GoToPly(ply, true);
    atBefore_ = false;
    FillMove(e);
    const int after = roomForMore ? GetVariationCount() : 0;
    if (after > 0)
        e.State = esVariations;
    else if (ply < LastPly())
        e.State = esMore;
    else
        e.State = k == 0 ? esEndOfGame : esEndOfVariation;
    // Cleared only after FillMove, which needs it to repeat the number of a Black move after a
    // variation.
    afterClose_ = false;
    firstCall_ = false;
    return true;
}

std::optional<std::vector<std::string>> TGamerPrint::EvaluationTexts(int entry, int kind,
                                                                     std::uint8_t bit) const {
    const auto stored = GetTextList(entry, static_cast<std::uint8_t>(kind | bit));
    // An empty list counts as no text, so callers need only test whether the result has a value.
    if (!stored || stored->empty()) return std::nullopt;
    std::vector<std::string> texts;
    for (const std::string& bytes : *stored)
        texts.push_back(PrintStyles().EvaluationText(
            kind,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            kind == 6));
    return texts;
}

void TGamerPrint::FillTexts(TPrintElement& e, int entry, std::uint8_t bit) const {
    for (int kind = 0; kind < kTextKinds; ++kind) {
        // Kinds 8 and 9 are diagrams, which FillMove handles through the positions.
        if (!Has(mode_.Kinds, kind) || kind == 8 || kind == 9) continue;
        // Evaluations are stored as bytes and need turning into text; slot 7 is filled from stored
        // kind 29.
        if (kind == 6 || kind == 7) {
            e.Texts[static_cast<std::size_t>(kind)] = EvaluationTexts(entry, kind == 6 ? 6 : 29, bit);
            continue;
        }
        e.Texts[static_cast<std::size_t>(kind)] = GetTextList(entry, static_cast<std::uint8_t>(kind | bit));
    }
}

void TGamerPrint::FillMove(TPrintElement& e) {
    const int ply = CurrentPly();
    e.Kind = ekMove;
    e.Index = CurrentIndex();
    e.Move = GetCurrentMove();
    e.Depth = RelativeDepth();
    const std::uint32_t kinds = KindsOf(e.Index);
    if (MoveIsNull(e.Move)) {
        e.MoveText = "[...]";
    } else {
        e.MoveText = MoveTextWithSuffixes(e.Move, mode_.CheckSuffix, mode_.MateSuffix);
        const int c = ply + StartPly();
        const int n = (c + 1) / 2;
        // Odd counts are White's: 23 gives "12." and 24 gives "12...". Black's number is written
        // only where something separates the move from White's, or where a line or the printout
        // begins.
        if (c % 2 == 1) {
            e.NumberText = std::to_string(n) + ".";
        } else {
            const bool first = ply == FirstPly();
            const bool before = Has(kinds, 5) || Has(kinds, 9);
            const std::uint32_t previous = first ? 0 : KindsOf(PlyEntryIndex(ply - 1));
            const bool afterPrevious = Has(previous, 4) || Has(previous, 8);
            const bool firstPrinted = ply == firstPly_ && e.Depth == 0;
            if (first || afterClose_ || before || afterPrevious || firstPrinted)
                e.NumberText = std::to_string(n) + "...";
        }
    }
    FillTexts(e, e.Index);
    if (Has(kinds, 8)) {
        e.DiagramAfter = true;
        e.PositionAfter = GetFenText();
    }
    if (Has(kinds, 9)) {
        e.DiagramBefore = true;
        // The position before the move needs a step back; the return afterwards matters because
        // NextElement then counts the variations at this ply.
        GoToPly(ply, false);
        e.PositionBefore = GetFenText();
        GoToPly(ply, true);
    }
}

bool TGamerPrint::GameTexts(TPrintElement& e) {
    // Old texts are cleared even when the game has none. Unlike FillTexts, the kinds chosen in
    // mode_ are not consulted here.
    for (auto& list : e.Texts) list.reset();
    if (!HasAnnotation(0)) return false;
    bool any = false;
    for (int kind = 0; kind < kTextKinds; ++kind) {
        e.Texts[static_cast<std::size_t>(kind)] = kind == 6 || kind == 7
                                                      ? EvaluationTexts(0, kind == 6 ? 6 : 29)
                                                      : GetTextList(0, static_cast<std::uint8_t>(kind));
        any = any || e.Texts[static_cast<std::size_t>(kind)].has_value();
    }
    return any;
}

std::string BuildDiagramText(const TGenerator& game, std::string_view separator) {
    const TBoardBlock& b = game.BoardBlock();
    std::string text = "MKKKKKKKKN";
    for (int rank = 7; rank >= 0; --rank) {
        text += separator;
        text += 'I';
        for (int file = 0; file < 8; ++file) {
            const int value = b.Value(MakeSquare(file, rank));
            // File and rank count from 0, so a1 (0 + 0) is dark and h1 (7 + 0) is light.
            const bool dark = (file + rank) % 2 == 0;
            if (value == 0) {
                text += dark ? '@' : '?';
                continue;
            }
            int type = value & 7;
            if (type == 0) {
                text += '\x07';
                continue;
            }
            // Type 7 is drawn as type 4, which keeps the characters within six groups of four.
            if (type == 7) type = 4;
            const bool black = (value & BlackBit) != 0;
            // Each type has four neighbouring characters: white on light, white on dark, black on
            // light, black on dark. A black piece of type 4 on a dark square gives 0x24 + 12 =
            // 0x30.
            const int base = black ? (dark ? 0x24 : 0x23) : (dark ? 0x22 : 0x21);
            text += static_cast<char>(base + (type - 1) * 4);
        }
        text += 'J';
    }
    text += separator;
    text += "PLLLLLLLLO";
    return text;
}

}  // namespace vqprint
