// Merging games: another game is absorbed as a tree, its moves stored once
// where both games share them and as variations where it departs.
#include "chess/TNota.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vqchess {

namespace {

constexpr std::uint8_t kNoteKind = kKindComment;

// The cursor of a game as the moves of its current line, so that it can be
// found again after entries were inserted.
struct TCursorPath {
    std::vector<TMoveCode> Moves;  // plies 1 … last ply of the current line
    int Ply = 0;
    bool After = false;  // the board showed the position after the current move
};

TCursorPath RememberCursor(ObjPos& game) {
    TCursorPath path;
    path.Ply = game.CurrentPly();
    path.After = game.BoardPly() == game.CurrentPly();
    for (int p = 1; p <= game.LastPly(); ++p) {
        game.GoToPly(p, false);
        path.Moves.push_back(game.GetCurrentMove());
    }
    game.GoToPly(path.Ply, path.After);
    return path;
}

// Number (from 1) of the variation branching at ply q + 1 of the current
// line whose first move is the move; 0 when none.
int FindVariation(ObjPos& game, int q, TMoveCode move) {
    game.GoToPly(q + 1, false);
    const int count = game.GetVariationCount();
    int start = game.LineMarkIndex() - 1;
    for (int k = 1; k <= count; ++k) {
        int first = start + 1;
        for (int end; game.IsVariationStartAt(first) && (end = game.FindBlockEnd(first)) > first;)
            first = end + 1;
        if (!game.IsVariationEnd(first) && !game.IsVariationStartAt(first) &&
            SameMove(TMoveCode(game.Entry(first)), move))
            return k;
        const int end = game.FindBlockEnd(start);
        if (end == 0) break;
        start = end + 1;
    }
    return 0;
}

void FollowPath(ObjPos& game, const TCursorPath& path) {
    game.GoToStart();
    for (int p = 1; p <= static_cast<int>(path.Moves.size()) && p <= game.LastPly(); ++p) {
        const TMoveCode wanted = path.Moves[static_cast<std::size_t>(p) - 1];
        game.GoToPly(p, false);
        if (SameMove(game.GetCurrentMove(), wanted)) continue;
        const int k = FindVariation(game, p - 1, wanted);
        if (k == 0) break;
        game.GoToPly(p, false);
        game.EnterVariation(k);
    }
    game.GoToPly(std::min(path.Ply, game.LastPly() + 1), path.After);
}

// Removes every note record of the entry that holds the text.
void RemoveNote(TNota& game, int entry, const std::string& text) {
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
    game.GetAnnotationInfo(entry, count, kinds);
    for (std::uint32_t i = count; i >= 1; --i)
        if (game.GetTextKind(entry, i) == kNoteKind && game.GetText(entry, i) == text)
            game.DeleteRecord(entry, i);
}

// The walk of the merge. Both games are walked line by line with their
// cursors: entering a variation is always paired with leaving it, so each
// step finds the line it started in. The source is only read.
class TGameMerger {
public:
    TGameMerger(TNota& game, TNota& source, bool nullMove, bool annotations)
        : FGame(game), FSource(source), FNullMove(nullMove), FAnnotations(annotations) {}

    // The source's current line from ply s + 1 to limit, into this game's
    // current line from ply q + 1 (q at least its first ply - 1).
    // sourceBlock: the source's variation block whose line this is, or -1;
    // its marker annotations go to the block that takes its first move.
    void MergeLine(int q, int s, int limit, int sourceBlock = -1) {
        for (; s < limit; ++s, ++q, sourceBlock = -1) {
            const int sourceEntry = FSource.PlyEntryIndex(s + 1);
            const TMoveCode move(FSource.Entry(sourceEntry));
            if (q >= FGame.LastPly()) {
                AppendRest(q, s, limit);
                return;
            }
            const int entry = FGame.PlyEntryIndex(q + 1);
            if (SameMove(TMoveCode(FGame.Entry(entry)), move)) {
                Annotate(entry, sourceEntry);
                MergeSourceVariations(q, s);
                continue;
            }
            if (const int k = FindVariation(FGame, q, move); k > 0) {
                FGame.GoToPly(q + 1, false);
                FGame.EnterVariation(k);
                Annotate(FGame.PlyEntryIndex(q + 1), sourceEntry);
                if (sourceBlock > 0)
                    AnnotateBlock(FGame.FindBlockStart(FGame.PlyEntryIndex(q + 1)), sourceBlock);
                MergeLine(q + 1, s + 1, limit);
                FGame.EndVariation();
            } else {
                CopyIntoNewVariation(q, s, limit, sourceBlock);
            }
            MergeSourceVariations(q, s);
            return;
        }
    }

private:
    void Annotate(int entry, int sourceEntry) {
        if (FAnnotations) FGame.MergeAnnotations(entry, sourceEntry, FSource);
    }

    // The marker annotations of the source's block go to this game's block.
    void AnnotateBlock(int start, int sourceBlock) {
        Annotate(start, sourceBlock);
        Annotate(FGame.FindBlockEnd(start), FSource.FindBlockEnd(sourceBlock));
    }

    // Visits the source's variations that branch at ply s + 1 of its current
    // line, each entered while f runs.
    template <class F>
    void ForEachSourceVariation(int s, F&& f) {
        FSource.GoToPly(s + 1, false);
        const int count = FSource.GetVariationCount();
        for (int j = 1; j <= count; ++j) {
            FSource.GoToPly(s + 1, false);
            FSource.EnterVariation(j);
            f();
            FSource.EndVariation();
        }
    }

    // The source's alternatives to its move at ply s + 1, merged against the
    // alternatives at ply q + 1 of this game's current line.
    void MergeSourceVariations(int q, int s) {
        ForEachSourceVariation(s, [&] {
            MergeLine(q, s, FSource.LastPly(), FSource.FindBlockStart(FSource.PlyEntryIndex(s + 1)));
        });
    }

    // This game's current line ends at ply q: the rest of the source line is
    // added, on the main line behind a null move when asked (the source's
    // alternatives to its first move then stand beside the null move too).
    void AppendRest(int q, int s, int limit) {
        if (FNullMove && FGame.LineDepth() == 0) {
            FGame.GoToPly(q, true);
            FGame.AddRebuiltMove(NullMove);
            CopyIntoNewVariation(q, s, limit, -1);
            MergeSourceVariations(q, s);
        } else {
            CopyLine(q, s, limit, true);
        }
    }

    // A new last variation at ply q + 1 of this game's current line holds
    // the source line from ply s + 1, without the alternatives to its first
    // move, which the caller merges beside it. sourceBlock: the source's
    // variation block being copied, whose marker annotations go with it, or
    // -1.
    void CopyIntoNewVariation(int q, int s, int limit, int sourceBlock) {
        FGame.GoToPly(q, true);
        FGame.BeginVariation();
        const int start = FGame.PlyEntryIndex(q + 1) - 1;
        CopyLine(q, s, limit, false);
        if (sourceBlock > 0) AnnotateBlock(start, sourceBlock);
        FGame.EndVariation();
    }

    // Appends the source line from ply s + 1 with its variations to this
    // game's current line, which ends at ply q; the alternatives to the first
    // move only with firstAlternatives.
    void CopyLine(int q, int s, int limit, bool firstAlternatives) {
        for (bool first = true; s < limit; ++s, ++q, first = false) {
            const int sourceEntry = FSource.PlyEntryIndex(s + 1);
            FGame.GoToPly(q, true);
            FGame.AddRebuiltMove(TMoveCode(FSource.Entry(sourceEntry)));
            Annotate(FGame.CurrentIndex(), sourceEntry);
            if (first && !firstAlternatives) continue;
            ForEachSourceVariation(s, [&] {
                const int block = FSource.FindBlockStart(FSource.PlyEntryIndex(s + 1));
                CopyIntoNewVariation(q, s, FSource.LastPly(), block);
                MergeSourceVariations(q, s);  // alternatives nested before its first move
            });
        }
    }

    TNota& FGame;
    TNota& FSource;
    bool FNullMove;
    bool FAnnotations;
};

}  // namespace

void CopyGameWithCursor(const ObjPos& from, ObjPos& to) {
    TGameData data;
    from.GetGameData(data);
    to.LoadGameData(data);
    to.GoToIndex(from.CurrentIndex(), false);
    to.ReplayTo(from.BoardPly());
}

void TNota::AddRebuiltMove(TMoveCode move) {
    TMoveCode m = RebuildMoveRecord(move);
    SetDisambiguation(m);
    TBoardBlock before;
    SaveBoard(before);
    ApplyMove(m);
    SetCheckStateAfterApply(m);
    RestoreBoard(before);
    AddMove(m, true);
}

int TNota::MergeGame(TNota& source) {
    // The whole main line: the limit is cut to its last ply.
    return MergeGameInto(source, std::numeric_limits<int>::max(), true, true, false);
}

int TNota::MergeGameInto(TNota& source, int n, bool nullMove, bool annotations, bool restart,
                         std::string_view text) {
    if (&source == this) {
        TNota copy;
        CopyGameWithCursor(*this, copy);
        return MergeGameInto(copy, n, nullMove, annotations, restart, text);
    }

    // An empty game takes the source whole.
    if (LastIndex() == 1 && (!StartBlock().SetUp || SamePosition(source))) {
        TGameData data;
        source.GetGameData(data);
        if (!LoadGameData(data)) return 0;
        if (!text.empty()) {
            GoToPly(LastPly(), true);
            AppendText(CurrentIndex(), kNoteKind, text);
        }
        GoToStart();
        return 1;
    }
    if (StartBlock().SetUp && !source.StartBlock().SetUp) return 0;

    const TCursorPath path = RememberCursor(*this);
    const TSavedCursor sourceCursor{source.CurrentIndex(), source.BoardPly() == source.CurrentPly()};
    const bool sourceModified = source.AnnotationsModified();
    if (restart) GoToStart();

    // The text travels with the source's annotations of ply n.
    source.GoToStart();
    const int limit = std::clamp(n, 0, source.LastPly());
    int noteEntry = -1;
    std::string note;
    if (!text.empty()) {
        note = (n <= source.LastPly() ? "..." : "") + std::string(text);
        while (!note.empty() && note.back() == ' ') note.pop_back();
        if (!note.empty()) {
            noteEntry = source.PlyEntryIndex(limit);
            source.AppendText(noteEntry, kNoteKind, note);
        }
    }
    auto finish = [&](int result) {
        FollowPath(*this, path);
        if (noteEntry >= 0) RemoveNote(source, noteEntry, note);
        source.SetAnnotationsModified(sourceModified);
        source.GoToStart();
        if (sourceCursor.Index > 0) source.GoToIndex(sourceCursor.Index, sourceCursor.After);
        return result;
    };

    // Where the source starts in this game: a set-up source at the cursor,
    // with the board before or after the current move.
    int offset = 0;
    if (source.StartBlock().SetUp) {
        const int ply = CurrentPly();
        GoToPly(ply, false);
        if (!SamePosition(source)) {
            GoToPly(ply, true);
            if (!SamePosition(source)) return finish(0);
        }
        offset = BoardPly();
        // The walk starts in the line that holds the move after the offset.
        while (LineDepth() > 0 && offset < FirstPly()) EndVariation();
    } else {
        GoToStart();
    }

    TGameMerger(*this, source, nullMove, annotations).MergeLine(offset, 0, limit);
    return finish(1);
}

}  // namespace vqchess
