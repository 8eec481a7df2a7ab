// The exercise compiler.
#include "school/core/TExerciseCompiler.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TMoveCode.h"
#include "chess/TextFunctions.h"
#include "school/core/ScriptWords.h"
#include "school/core/TCourseGameMove.h"

namespace vqschool {

using vqchess::TAnt;
using vqchess::TMoveCode;
using vqchess::TPoint;

// The open block of one CompileLine call: it may span the records of
// several plies and is dropped when the call ends without closing it.
struct TExerciseCompiler::TBlockCutter {
    // While this is set, Keyword and EndTag belong to the block in progress; AddScriptLine looks
    // for a new opening tag only when it is clear.
    bool Open = false;
    int Ply = 0;
    std::string Keyword;
    std::string EndTag;
    TScriptLines Pending;
};

// The kind-K entries of one ply.
struct TExerciseCompiler::TPlyEntries {
    // These defaults stand for a ply without entries. CompileLine makes a fresh set for each ply,
    // so points or an "I" never carry over to the next move.
    std::int16_t Points = 0;
    bool Await = false;         // "I"
    bool Equal = false;         // "B"
    bool HasAnimation = false;  // "A"
    std::int16_t AnimationTime = 10;
};

namespace {

// Tests bit `kind` of the mask. The range check comes first because shifting a 32-bit value by a
// negative count or by 32 and more is undefined. With kinds 0x30000, kinds 16 and 17 answer true.
bool HasKind(std::uint32_t kinds, int kind) {
    return kind >= 0 && kind < 32 && (kinds >> kind & 1) != 0;
}

TPoint SquarePoint(int square) {
    return TPoint{vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

// The piece code of the promoted piece when the move changes the mover's
// type (on the board before the move), else 0.
std::int16_t PromotionCode(const TAnt& line, TMoveCode m) {
    if (vqchess::MoveIsNull(m)) return 0;
    const int type = vqchess::MovePieceType(m);
    // The low three bits of a piece code are its type. The line must still stand before the move,
    // otherwise the from-square no longer holds the mover and the comparison means nothing.
    if (type == (line.PieceAt(vqchess::MoveFromSquare(m)) & 7)) return 0;
    const int colour = line.SideToMove() == vqchess::Black ? vqchess::BlackBit : 0;
    return static_cast<std::int16_t>(vqchess::PieceTypeToCode(type | colour));
}

// Decimal digits with an optional sign.
bool IsNumberEntry(std::string_view text) {
    // The view is a copy, so dropping the sign leaves the caller's text alone. "-12" and "+5"
    // pass; a lone "-" has nothing left and fails below.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void TExerciseCompiler::Report(int ply, std::string text) const {
    // Uses the sink without a null test, so callers check problems_ first.
    problems_->push_back({ply, std::move(text)});
}

bool TExerciseCompiler::SetKindBase(int k) {
    // Kind K + 1 must still fit the 32-bit kind mask, so 30 is the highest base accepted. A
    // refused value leaves the old base in force.
    if (k < 0 || k + 1 > 31) return false;
    kindBase_ = k;
    return true;
}

void TExerciseCompiler::CompileExercise(TAnt& line, TComponentList& list) const {
    // FirstPly and LastPly answer for the line the cursor is on, so the cursor has to be moved
    // before they are read.
    line.GoToStart();
    CompileLine(line, list, line.FirstPly(), line.LastPly());
}

void TExerciseCompiler::AddScriptLine(TBlockCutter& cutter, std::string text, TComponentList& list) const {
    if (!cutter.Open) {
        // Outside a block a line must be an opening tag, which supplies Keyword and EndTag;
        // otherwise it is dropped. The opening line goes on to the end-tag test, so a single
        // record can open and close a block.
        if (!vqchess::ParseScriptTag(text, cutter.Keyword, cutter.EndTag)) {
            if (problems_) Report(cutter.Ply, "script line outside a block: \"" + text + "\"");
            return;
        }
        cutter.Open = true;
        cutter.Pending.clear();
    }
    if (text.find(cutter.EndTag) == std::string::npos) {
        cutter.Pending.push_back(std::move(text));
        return;
    }
    // With an end tag END, "abc END  " becomes "abc END", then "abc ", then "abc". Only the first
    // tag is cut out; words behind it stay in this block's last line and do not open another
    // block.
    text = vqchess::TrimRightBlanks(text);
    text.erase(text.find(cutter.EndTag), cutter.EndTag.size());
    cutter.Pending.push_back(vqchess::TrimRightBlanks(text));
    // The component enters the list when its block closes, not when it opens. Since a ply's
    // records are read before its move is added, the component stands ahead of the move in whose
    // annotations it closes.
    list.push_back(CreateCourseGameComponent(cutter.Keyword, cutter.Pending));
    if (problems_ && list.back()->Name == "COMPONENT")
        Report(cutter.Ply, "unknown keyword " + cutter.Keyword);
    cutter.Pending.clear();
    cutter.Open = false;
}

void TExerciseCompiler::ReadPlyEntries(const TAnt& line, int entry, TBlockCutter& cutter,
                                       TPlyEntries& entries, TComponentList& list) const {
    std::uint32_t count = 0, kinds = 0;
    line.GetAnnotationInfo(entry, count, kinds);
    // The kinds mask spares the walk over the records when the ply has neither entries nor script
    // lines.
    if (count == 0 || !(HasKind(kinds, kindBase_) || HasKind(kinds, kindBase_ + 1))) return;
    // Records are numbered from 1. Their order matters: script lines are fed to the cutter one
    // after another, and of several points or "A" entries the last one wins.
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::uint32_t kind = line.GetTextKind(entry, i);
        if (kind == static_cast<std::uint32_t>(kindBase_ + 1)) {
            AddScriptLine(cutter, line.GetText(entry, i), list);
        } else if (kind == static_cast<std::uint32_t>(kindBase_)) {
            std::string text = line.GetText(entry, i);
            // An empty entry is treated as a blank, so it falls through to the points branch and
            // is reported as no number.
            if (text.empty()) text = " ";
            if (text[0] == 'A') {
                // A bare "A" is accepted without a report, since the animation time is optional.
                if (problems_ && text.size() > 1 && !IsNumberEntry(text.substr(1)))
                    Report(cutter.Ply, "entry \"" + text + "\" is no animation time");
                entries.HasAnimation = true;
                entries.AnimationTime = ClampInt16(ReadIntWord(std::string_view(text).substr(1)));
            } else if (text[0] == 'B') {
                entries.Equal = true;
            } else if (text == "I") {
                entries.Await = true;
            } else {
                // Whatever is not "A...", "B..." or exactly "I" is read as points.
                entries.Points = ClampInt16(ReadIntWord(text));
                if (problems_ && !IsNumberEntry(text))
                    Report(cutter.Ply, "entry \"" + text + "\" is no number");
            }
        }
    }
}

// Reads the mover and the target square from the board, so the cursor must stand on the ply with
// its move not yet played.
void TExerciseCompiler::AddExerciseMove(TAnt& line, const TPlyEntries& entries, TComponentList& list) const {
    const TMoveCode m = line.GetCurrentMove();
    const bool isNull = vqchess::MoveIsNull(m);
    // A game of a single null move has nothing to show.
    if (isNull && line.LastIndex() < 3) return;
    auto item = std::make_unique<TCourseGameMove>();
    item->Points = entries.Points;
    item->IsNull = isNull ? 1 : 0;
    item->WhiteToMove = line.SideToMove() == vqchess::White ? 1 : 0;
    // The condition takes in everything before the question mark. Points other than zero make the
    // run wait for the pupil, except on a null move, where only an "I" entry does.
    item->AwaitPupil = entries.Await || (entries.Points != 0 && !isNull) ? 1 : 0;
    item->EqualAlternative = entries.Equal ? 1 : 0;
    item->HasAnimationTime = entries.HasAnimation ? 1 : 0;
    item->AnimationTime = entries.AnimationTime;
    const int from = vqchess::MoveFromSquare(m), to = vqchess::MoveToSquare(m);
    item->From = SquarePoint(from);
    item->To = SquarePoint(to);
    // A null move has squares but no kind: it moves nothing.
    if (!isNull) {
        item->Promotion = PromotionCode(line, m);
        if (const int side = vqchess::MoveCastlingSide(m); side != 0) {
            const int rank = item->WhiteToMove ? 0 : 7;
            item->IsCastling = 1;
            // The sign of `side` picks the wing: positive moves the rook from file 7 to file 5,
            // negative from file 0 to file 3. White castling with a positive side gives (7,0) to
            // (5,0).
            item->RookFrom = TPoint{side > 0 ? 7 : 0, rank};
            item->RookTo = TPoint{side > 0 ? 5 : 3, rank};
        }
        // A pawn that changes file onto an empty square can only be capturing en passant. The
        // victim stands on the target's file and the mover's rank: for e5 to d6 it is d5, point
        // (3,4).
        if ((line.PieceAt(from) & 7) == vqchess::ptPawn &&
            vqchess::SquareFile(from) != vqchess::SquareFile(to) && line.PieceAt(to) == 0) {
            item->IsEnPassant = 1;
            item->EpVictim = TPoint{vqchess::SquareFile(to), vqchess::SquareRank(from)};
        }
    }
    list.push_back(std::move(item));
}

// Works in two passes: the first builds the flat list, the second reads the flags and calls this
// method again for each variation, which fills a list of the item's own. The raw item pointers
// stay valid because this list is not changed after the first pass.
TLineFlags TExerciseCompiler::CompileLine(TAnt& line, TComponentList& list, int firstPly, int lastPly) const {
    list.clear();
    // The move items in ply order. Only these are walked below: a MOVE block
    // of the script is a component like any other, not a ply of the line.
    std::vector<std::pair<int, TCourseGameMove*>> items;
    TBlockCutter cutter;
    for (int p = firstPly; p <= lastPly; ++p) {
        line.GoToPly(p, false);
        cutter.Ply = p;
        TPlyEntries entries;
        ReadPlyEntries(line, line.CurrentIndex(), cutter, entries, list);
        // A ply past the line's last move can still close script blocks, but it has no move to
        // add.
        if (p > line.LastPly()) continue;
        // Measured after the script components went in, so growth means that AddExerciseMove
        // really added an item and the cast is right.
        const std::size_t before = list.size();
        AddExerciseMove(line, entries, list);
        if (list.size() > before) items.emplace_back(p, static_cast<TCourseGameMove*>(list.back().get()));
    }
    if (problems_ && cutter.Open) Report(cutter.Ply, "block " + cutter.Keyword + " never closes");
    line.SelectPly(firstPly);

    TLineFlags flags;
    for (const auto& [ply, item] : items) {
        line.GoToPly(ply, false);
        const int entry = line.CurrentIndex();
        std::uint32_t count = 0, kinds = 0;
        line.GetAnnotationInfo(entry, count, kinds);
        if (HasKind(kinds, kindBase_)) {
            for (std::uint32_t i = 1; i <= count; ++i) {
                if (line.GetTextKind(entry, i) != static_cast<std::uint32_t>(kindBase_)) continue;
                const std::string text = line.GetText(entry, i);
                if (text.empty()) continue;
                if (text[0] == 'I' || (text[0] >= '0' && text[0] <= '9')) flags.HasTasks = 1;
                if (text[0] == 'B') flags.HasEqualAlternative = 1;
            }
        }
        // The sign of the line's first move; with a comment there, only the
        // move-sign records count.
        if (ply == firstPly &&
            (HasKind(kinds, vqchess::kKindMoveSigns) || HasKind(kinds, vqchess::kKindComment))) {
            const bool signsOnly = HasKind(kinds, vqchess::kKindComment);
            for (std::uint32_t i = 1; i <= count; ++i) {
                if (signsOnly && line.GetTextKind(entry, i) != vqchess::kKindMoveSigns) continue;
                const std::string text = line.GetText(entry, i);
                // Any text starting with "!" counts, so "!!" does too. The first sign that matches
                // decides and ends the search.
                if (!text.empty() && text[0] == '!') {
                    flags.MarkedGood = 1;
                    flags.Unmarked = 0;
                    break;
                }
                if (text == "?" || text == "??") {
                    flags.MarkedGood = 0;
                    flags.Unmarked = 0;
                    break;
                }
            }
        }
        // The item's per-variation arrays have a fixed size, so variations beyond kMaxVariations
        // are left out.
        item->VariationCount =
            static_cast<std::int16_t>(std::min(line.GetVariationCount(), TCourseGameMove::kMaxVariations));
        for (int v = 0; v < item->VariationCount; ++v) {
            // The cursor is set back to the branching ply before every variation, because
            // compiling the one before has moved it. EnterVariation counts from 1, the arrays from
            // 0.
            line.GoToPly(ply, false);
            const int depth = line.LineDepth();
            line.EnterVariation(v + 1);
            if (line.LineDepth() != depth + 1) {  // the game's blocks did not let it in
                // Keeps the variations compiled so far: if the third (v = 2) cannot be entered,
                // the count becomes 2.
                item->VariationCount = static_cast<std::int16_t>(v);
                break;
            }
            // The bounds are taken while the cursor is inside the variation. In an empty one last
            // is below first, and its first-move fields keep their defaults.
            const int first = line.FirstPly(), last = line.LastPly();
            if (last >= first) {
                const TMoveCode m = line.GetCurrentMove();
                item->VarFrom[v] = SquarePoint(vqchess::MoveFromSquare(m));
                item->VarTo[v] = SquarePoint(vqchess::MoveToSquare(m));
                item->VarPromotion[v] = PromotionCode(line, m);
            }
            const TLineFlags variation = CompileLine(line, item->VarList[v], first, last);
            item->VarHasTasks[v] = variation.HasTasks;
            item->VarEqualAlternative[v] = variation.HasEqualAlternative;
            item->VarUnmarked[v] = variation.Unmarked;
            item->VarMarkedGood[v] = variation.MarkedGood;
            // Tasks are passed up through every level, so a task deep inside marks all moves above
            // it. The other flags stop at the move the variation branches from.
            if (variation.HasTasks) {
                item->VariationTasks = 1;
                flags.HasTasks = 1;
            }
            // Undoes EnterVariation, so the next variation is looked up on this line again.
            line.StepOutOfVariation();
        }
    }
    return flags;
}

}  // namespace vqschool
