// The chess field's tests of chess criteria: on its game (Find, the
// game-level conditions alone) and directly on stored bodies (native and
// DOS bodies replayed while decoding, or only scanned for criteria without
// a position part).
//
// Every path reads a game alike: positions are tested after moves and
// set-up positions (an annotation changes no position); with search in
// variations off the moves inside variations are not replayed at all, so
// that nothing of them (events among them) reaches the main line; an
// annotation anywhere, skipped variations included, counts for the
// comments condition; castling moves the king, then the rook, and an
// en-passant capture removes the taken pawn before the move.
#include <cassert>
#include <cstring>
#include <memory>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/records/chess/DosBodyWalk.h"
#include "db/records/chess/TCodeBoard.h"
#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TPosMatch.h"

namespace vqdb {
namespace {

bool earlyStop = true;
bool leanLearning = true;

[[noreturn]] void IllegalElement() {
    FatalError(Err::RecordIllegalChessElementType);
}

bool GameConditions(const TDbChessFieldCrit& c, const TGameCounts& n) {
    if (c.Lengths().GetLength() > 0 && !c.Lengths().Contains((n.plies + 1) / 2)) return false;
    if (n.variations < c.NVariations()) return false;
    if (c.Comments() && !n.annotation) return false;
    if (c.AnyCom() && !n.annotation && n.variations == 0) return false;
    return true;
}

// Scans a native body from `position` at variation depth `depth` without
// replaying it: main-line plies and variations, annotations. Gives the
// offset where the scan stopped (a code from 237 on, an element cut short,
// the end).
std::size_t ScanNative(const std::uint8_t* body, std::size_t n, std::size_t position, int depth,
                       TGameCounts& counts, std::int32_t& hasVarOrAnn) {
    while (position < n) {
        const std::uint8_t code = body[position];
        if (code >= kCodeEnd) break;
        const std::size_t size = ElementSize(body, n, position);
        if (size == 0) break;
        if (IsMoveCode(code)) {
            if (depth == 0) ++counts.plies;
        } else if (code == kCodeVariationStart) {
            if (depth == 0) ++counts.variations;
            ++depth;
            hasVarOrAnn = 1;
        } else if (code == kCodeVariationEnd) {
            --depth;
            hasVarOrAnn = 1;
        } else if (code != kCodePosition) {
            counts.annotation = true;
            hasVarOrAnn = 1;
        }
        position += size;
    }
    return position;
}

// Skips a variation (from behind its 231 to behind its 232) as
// SkipVariation does, noting the annotations inside.
void SkipVariationNoting(const std::uint8_t* body, std::size_t n, std::size_t& position,
                         TGameCounts& counts) {
    const std::size_t from = position;
    SkipVariation(body, n, position);
    for (std::size_t p = from; p < position && p < n;) {
        const std::uint8_t code = body[p];
        const std::size_t size = ElementSize(body, n, p);
        if (size == 0) break;
        if (code >= kCodeAnnotation1 && code <= kCodeAnnotationLong) {
            counts.annotation = true;
            return;
        }
        p += size;
    }
}

// The bound criterion when it is a chess criterion; others do not take
// part in the body tests. Only chess criteria carry that type (the field
// factory makes them), so the type tells without a cast per game.
const TDbChessFieldCrit* ChessCriterion(const TDbField* criterion) {
    if (!criterion || criterion->Type() != (kCritTypeBit | kChessField)) return nullptr;
    assert(dynamic_cast<const TDbChessFieldCrit*>(criterion));
    return static_cast<const TDbChessFieldCrit*>(criterion);
}

// Whether a replay under the criterion leaves it as it is.
bool ReplayReadsOnly(const TDbChessFieldCrit& c) {
    return !(c.MatDiffOn() && c.MatDiff()) && !(c.EventListOn() && c.Tracker());
}

bool TestReadsOnly(const TDbChessFieldCrit* c) {
    if (!c) return true;
    if (!ReplayReadsOnly(*c)) return false;
    if (const TCritMirrors* mirrors = c->MirrorsOn() ? c->Mirrors() : nullptr)
        for (int i = 0; i < mirrors->Count(); ++i)
            if (!ReplayReadsOnly(mirrors->Variant(i))) return false;
    return true;
}

}  // namespace

void TDbChessField::SetEarlyStop(bool on) {
    earlyStop = on;
}

void TDbChessField::SetLeanLearning(bool on) {
    leanLearning = on;
}

bool TDbChessField::TestsReadCriteriaOnly() const {
    const TDbChessFieldCrit* first = ChessCriterion(Criterion1());
    const TDbChessFieldCrit* second = ChessCriterion(Criterion2());
    return (first || second) && TestReadsOnly(first) && TestReadsOnly(second);
}

const TDbChessFieldCrit* TDbChessField::SoleNativeCriterion() const {
    const TDbChessFieldCrit* first = ChessCriterion(Criterion1());
    return first && !Criterion2() && first->HasPositionPart() ? first : nullptr;
}

bool TDbChessField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    const auto* c = ChessCriterion(&criterion);
    if (!c) FatalError(Err::RecordComparisonOfDifferentFieldTypes);
    return Find(*c) != 0;
}

std::int32_t TDbChessField::TestGameConditions(const TDbChessFieldCrit& crit) {
    VQGM_Game* game = game_.get();
    const bool setup = GameRewind(game) != 0;
    firstHit_ = lastHit_ = 1;
    hitMoves_ = 0;
    if (crit.StartPos() && !setup) return 0;
    TGameCounts counts;
    std::int32_t index = 1, mainMoves = 0, depth = 0;
    VQGM_Element e{};
    while (GameNextElement(game, &e)) {
        ++elementsRead_;
        switch (e.kind) {
            case VQGM_MOVE:
                ++index;
                if (depth == 0) ++counts.plies, ++mainMoves;
                break;
            case VQGM_VARIATION_START:
                ++index;
                if (depth++ == 0) ++counts.variations;
                break;
            case VQGM_VARIATION_END:
                ++index;
                --depth;
                break;
            case VQGM_ANNOTATION:
                counts.annotation = true;
                break;
            case VQGM_POSITION:
                if (depth == 0) ++mainMoves;
                break;
            default:
                IllegalElement();
        }
    }
    firstHit_ = lastHit_ = index;
    hitMoves_ = mainMoves;
    return GameConditions(crit, counts);
}

std::int32_t TDbChessField::Find(const TDbChessFieldCrit& crit) {
    if (!crit.HasPositionPart()) return TestGameConditions(crit);
    TPosMatch pm(crit);
    pm.Reset();
    firstHit_ = -1;
    lastHit_ = 1;
    hitMoves_ = 0;
    std::int32_t verdict = 0;
    VQGM_Game* game = game_.get();
    const bool setup = GameRewind(game) != 0;
    if (!setup) {
        if (crit.StartPos()) return 0;
        if (pm.MatchesInGame()) {
            verdict = 1;
            firstHit_ = 1;
        }
    }
    const TCritMirrors* mirrors = crit.MirrorsOn() ? crit.Mirrors() : nullptr;
    const bool replayVariations = crit.SearchInVariations();
    TGameCounts counts;
    std::int32_t index = 1, mainMoves = 0, depth = 0;
    // After an early stop with a match: only the game-level counts.
    bool countOnly = false;
    VQGM_Element e{};
    while (GameNextElement(game, &e)) {
        ++elementsRead_;
        const bool replay = !countOnly && (depth == 0 || replayVariations);
        bool test = false;
        switch (e.kind) {
            case VQGM_MOVE:
                ++index;
                if (depth == 0) ++counts.plies, ++mainMoves;
                if (replay) {
                    PlayMove(pm, e.piece, e.from, e.to);
                    test = true;
                }
                break;
            case VQGM_VARIATION_START:
                ++index;
                if (depth == 0) ++counts.variations;
                if (!countOnly && replayVariations) pm.PushState();
                ++depth;
                break;
            case VQGM_VARIATION_END:
                ++index;
                if (!countOnly && replayVariations) pm.PopState();
                --depth;
                break;
            case VQGM_ANNOTATION:
                counts.annotation = true;
                break;
            case VQGM_POSITION:
                if (depth == 0) ++mainMoves;
                if (replay) {
                    if (!e.board) IllegalElement();
                    pm.SetBoard(e.board, e.side);
                    test = true;
                }
                break;
            default:
                IllegalElement();
        }
        if (!test) continue;
        if (pm.MatchesInGame()) {
            verdict = 1;
            hitMoves_ = mainMoves;
            lastHit_ = index;
            if (firstHit_ < 0) firstHit_ = index;
        } else if (earlyStop && depth == 0 && pm.MaterialMatches()) {
            // The wanted structure can no longer arise on this line, nor in
            // the variations that branch from it later.
            if (verdict == 0) return mirrors ? mirrors->AnyMatches(*this) : 0;
            if (!crit.ExtraGameConditions()) return 1;
            countOnly = true;
        }
    }
    if (verdict && !GameConditions(crit, counts)) verdict = 0;
    pm.ClearStates();
    if (!verdict && mirrors) verdict = mirrors->AnyMatches(*this);
    return verdict;
}

TDbChessField::TKeptMatch* TDbChessField::KeptMatch(const TDbChessFieldCrit& crit) {
    for (TKeptMatch& k : kept_) {
        if (!k.criterion) {
            k.match = std::make_unique<TPosMatch>(crit);
            k.decided = std::make_unique<TDecidedStarts>();
            k.criterion = &crit;
            k.stamp = crit.Stamp();
            return &k;
        }
        if (k.criterion != &crit) continue;
        if (k.stamp != crit.Stamp()) {
            if (k.decided) k.decided->Clear();
            k.stamp = crit.Stamp();
        }
        return &k;
    }
    return nullptr;
}

void TDbChessField::AdoptDecided(const TDbChessFieldCrit& crit, std::unique_ptr<TDecidedStarts> table) {
    if (!table) return;
    if (TKeptMatch* k = KeptMatch(crit)) k->decided = std::move(table);
}

std::unique_ptr<TDecidedStarts> TDbChessField::ReleaseDecided(const TDbChessFieldCrit& crit) {
    for (TKeptMatch& k : kept_)
        if (k.criterion == &crit && k.stamp == crit.Stamp()) return std::move(k.decided);
    return nullptr;
}

std::int32_t TDbChessField::TestNative(const TDbChessFieldCrit& crit, const std::uint8_t* body,
                                       std::size_t n) {
    hasVarOrAnn_ = 0;
    noContinuation_ = 0;
    continuationEnd_ = static_cast<std::int32_t>(n);
    if (crit.StartPos() && !(n > 0 && body[0] == kCodePosition)) return 0;
    // The criterion's place is the first one while a search tests it alone:
    // its look-up of the body takes no call.
    TKeptMatch& first = kept_[0];
    if (first.criterion == &crit && first.stamp == crit.Stamp() && earlyStop && first.decided) {
        TDecidedStarts& decided = *first.decided;
        TDecidedStarts::TOutcome known;
        if (decided.FindNoting(body, n, known)) {
            elementsRead_ += known.elements;
            if (!known.found) return MirrorsMatchNative(crit, body, n);
            continuationEnd_ = known.continuationEnd;
            noContinuation_ = known.noContinuation;
            return 1;
        }
        return ReplayNative(crit, body, n, &first, &decided);
    }
    return TestNativeKept(crit, body, n);
}

std::int32_t TDbChessField::TestNativeKept(const TDbChessFieldCrit& crit, const std::uint8_t* body,
                                           std::size_t n) {
    TKeptMatch* kept = KeptMatch(crit);
    TDecidedStarts* decided = kept && earlyStop ? kept->decided.get() : nullptr;
    if (decided) {
        TDecidedStarts::TOutcome known;
        if (decided->FindNoting(body, n, known)) {
            elementsRead_ += known.elements;
            if (!known.found) return MirrorsMatchNative(crit, body, n);
            continuationEnd_ = known.continuationEnd;
            noContinuation_ = known.noContinuation;
            return 1;
        }
    }
    return ReplayNative(crit, body, n, kept, decided);
}

std::int32_t TDbChessField::MirrorsMatchNative(const TDbChessFieldCrit& crit, const std::uint8_t* body,
                                               std::size_t n) {
    const TCritMirrors* mirrors = crit.MirrorsOn() ? crit.Mirrors() : nullptr;
    return mirrors && mirrors->UnpackAndTestAny(*this, kNativeBase, body, static_cast<std::int32_t>(n));
}

// The steps of a native replay that lie outside its loop over the moves.
struct TDbChessField::TReplaySteps {
    // Where a replay stands: the board of piece slots, the counts so far,
    // the set-up board, the variation depth, the offset of the next element
    // and whether only moves were read so far.
    struct TWalk {
        TCodeBoard board;
        TGameCounts counts;
        std::int8_t squares[128];
        int depth = 0;
        std::size_t position = 0;
        bool movesOnly = true;
    };

    // A beginning learnt dead without the replay, where TPosMatch tells it:
    // a main line of table moves that dies before the position is found, or
    // after the kept point where the replay resumes (one element a byte;
    // nothing else of the field changes). The verdict then, else -1.
    static std::int32_t LearnDead(TDbChessField& f, const TDbChessFieldCrit& crit, const std::uint8_t* body,
                                  std::size_t n, TDecidedStarts* decided,
                                  const TDecidedStarts::TResume* resumed) {
        if (!decided || !leanLearning) return -1;
        if (!resumed && n > 0 && body[0] < kTableCodes) {
            const std::size_t dead = TPosMatch::DeadBeginning(crit, body, n);
            if (dead == 0) return -1;
            TDecidedStarts::TOutcome outcome;
            outcome.elements = static_cast<std::int32_t>(dead);
            outcome.continuationEnd = f.continuationEnd_;
            outcome.noContinuation = f.noContinuation_ != 0;
            f.elementsRead_ += outcome.elements;
            decided->Add(body, dead, outcome, &decided->LastMiss());
            return f.MirrorsMatchNative(crit, body, n);
        }
        if (!resumed || crit.ExtraGameConditions()) return -1;
        std::size_t end = 0;
        bool none = false;
        const std::size_t dead = TPosMatch::DeadAfterFound(crit, body, n, resumed->state, resumed->list,
                                                           resumed->side, resumed->length, end, none);
        if (dead == 0) return -1;
        TDecidedStarts::TOutcome outcome;
        outcome.elements = resumed->elements + static_cast<std::int32_t>(dead - resumed->length);
        outcome.found = true;
        outcome.continuationEnd = static_cast<std::int32_t>(end);
        outcome.noContinuation = none;
        f.elementsRead_ += outcome.elements;
        f.continuationEnd_ = outcome.continuationEnd;
        f.noContinuation_ = none;
        decided->Add(body, dead, outcome, &decided->LastMiss());
        return 1;
    }

    // The walk and the matching in the state of the kept point, which found
    // the position.
    static void Resume(TDbChessField& f, const TDecidedStarts::TResume& resumed, TPosMatch& pm, TWalk& w) {
        pm.LoadState(resumed.state);
        w.board.list = resumed.list;
        w.board.side = resumed.side;
        w.counts.plies = resumed.plies;
        f.elementsRead_ += resumed.elements;
        w.position = resumed.length;
        f.continuationEnd_ = static_cast<std::int32_t>(w.position);
        f.noContinuation_ = 1;
    }

    // The element at the walk's position that is neither a move nor an end:
    // a set-up position replaces the board and goes to the matching (true:
    // the position is to be tested); a variation start enters the variation
    // (or skips it when variations are not replayed), a variation end leaves
    // it, an annotation is counted (false).
    static bool OtherElement(TDbChessField& f, TPosMatch& pm, const std::uint8_t* body, std::size_t n,
                             bool replayVariations, TWalk& w) {
        const std::uint8_t code = body[w.position];
        const std::size_t size = ElementSize(body, n, w.position);
        if (size == 0) IllegalElement();
        w.movesOnly = false;
        if (code == kCodePosition) {
            std::memcpy(w.board.list.bytes.data(), body + w.position + 1, kPieceListBytes);
            if (!w.board.list.IsSound()) IllegalElement();
            PieceListToBoard(w.board.list, w.squares);
            const std::uint16_t flags = vqbytes::LoadLE16(body + w.position + 1 + kPieceListBytes);
            w.board.side = flags & 1;
            w.position += size;
            pm.SetBoard(w.squares, flags);
            return true;
        }
        w.position += size;
        f.hasVarOrAnn_ = 1;
        if (code == kCodeVariationStart) {
            if (w.depth == 0) ++w.counts.variations;
            if (replayVariations) {
                pm.PushState();
                w.board.EnterVariation();
                ++w.depth;
            } else {
                SkipVariationNoting(body, n, w.position, w.counts);
            }
        } else if (code == kCodeVariationEnd) {
            pm.PopState();
            w.board.LeaveVariation();
            --w.depth;
        } else {
            w.counts.annotation = true;
        }
        return false;
    }

    // The point where a main line of moves found the position: the state of
    // the matching and of the walk there, and the elements read to it.
    static void KeepPoint(TDecidedStarts::TResume& point, const TPosMatch& pm, const TWalk& w,
                          std::int64_t elements) {
        pm.SaveState(point.state);
        point.list = w.board.list;
        point.side = w.board.side;
        point.plies = w.counts.plies;
        point.elements = static_cast<std::int32_t>(elements);
    }

    // The beginning to the walk's position decided (the material can no
    // longer match): learnt with what the replay found in it, a found one
    // only when no game condition is left to judge.
    static void LearnDecided(const TDbChessField& f, const TDbChessFieldCrit& crit, TDecidedStarts& decided,
                             const std::uint8_t* body, const TWalk& w, std::int64_t elements, bool found) {
        TDecidedStarts::TOutcome outcome;
        outcome.elements = static_cast<std::int32_t>(elements);
        outcome.found = found;
        outcome.continuationEnd = f.continuationEnd_;
        outcome.noContinuation = f.noContinuation_ != 0;
        if (!outcome.found || !crit.ExtraGameConditions())
            decided.Add(body, w.position, outcome, &decided.LastMiss());
    }
};

std::int32_t TDbChessField::ReplayNative(const TDbChessFieldCrit& crit, const std::uint8_t* body,
                                         std::size_t n, TKeptMatch* kept, TDecidedStarts* decided) {
    const bool setupStart = n > 0 && body[0] == kCodePosition;
    // A body that opens with a beginning where an earlier replay found the
    // position resumes after it, in the state that replay was in there.
    // Points are kept (and used) only where the state is all the replay
    // leaves in the matching.
    const bool resumable = decided && !setupStart && ReplayReadsOnly(crit);
    const TDecidedStarts::TResume* resumed = resumable ? decided->ResumeFor(body, n) : nullptr;
    if (const std::int32_t verdict = TReplaySteps::LearnDead(*this, crit, body, n, decided, resumed);
        verdict >= 0)
        return verdict;
    const TCritMirrors* mirrors = crit.MirrorsOn() ? crit.Mirrors() : nullptr;
    auto mirrorsMatch = [&] { return MirrorsMatchNative(crit, body, n); };
    std::unique_ptr<TPosMatch> own;
    if (kept)
        kept->match->Bind(crit);
    else
        own = std::make_unique<TPosMatch>(crit);
    TPosMatch& pm = kept ? *kept->match : *own;
    if (resumed)
        pm.ResetForLoad();
    else
        pm.Reset();
    const std::int64_t elementsBefore = elementsRead_;
    std::int32_t verdict = 0;
    if (!resumed && !setupStart && pm.MatchesInGame()) {
        verdict = 1;
        noContinuation_ = 1;
        continuationEnd_ = 0;
    }
    const bool replayVariations = crit.SearchInVariations();
    const TMoveTableEntry* const tables[2] = {MoveTable(0).data(), MoveTable(1).data()};
    TReplaySteps::TWalk w;
    if (resumed) {
        TReplaySteps::Resume(*this, *resumed, pm, w);
        verdict = 1;
    }
    while (w.position < n) {
        const std::uint8_t code = body[w.position];
        if (code >= kCodeEnd) break;
        ++elementsRead_;
        if (code < kTableCodes) {
            // A table move, decoded here: the slot's piece moves by the
            // entry's delta (as DecodeMoveElement and ApplyDecodedMove do).
            const TMoveTableEntry e = tables[w.board.side & 1][code];
            const int slot = (w.board.side & 1) * kSlotsPerSide + e.slot;
            const std::uint8_t type = w.board.list.Type(slot);
            if (type == 0) IllegalElement();
            const std::uint8_t from = w.board.list.Square(slot) & 0x77;
            const std::uint8_t to = ApplyDelta(from, e.delta);
            w.board.list.SetSquare(slot, to);
            w.board.side ^= 1;
            ++w.position;
            if (w.depth == 0) ++w.counts.plies;
            PlayMove(pm, type, from, to);
        } else if (IsMoveCode(code)) {
            TDecodedMove m;
            if (!DecodeMoveElement(w.board.list, w.board.side, body + w.position, n - w.position, m))
                IllegalElement();
            ApplyDecodedMove(w.board.list, w.board.side, m);
            w.position += m.size;
            if (w.depth == 0) ++w.counts.plies;
            PlayMove(pm, m.type, m.from, m.to);
        } else if (!TReplaySteps::OtherElement(*this, pm, body, n, replayVariations, w)) {
            continue;
        }
        if (noContinuation_ && w.depth == 0) {
            noContinuation_ = 0;
            continuationEnd_ = static_cast<std::int32_t>(w.position);
        }
        if (pm.MatchesInGame()) {
            verdict = 1;
            continuationEnd_ = static_cast<std::int32_t>(w.position);
            noContinuation_ = 1;
            if (resumable && !resumed && w.movesOnly && w.depth == 0)
                if (TDecidedStarts::TResume* point = decided->NewResume(body, w.position)) {
                    TReplaySteps::KeepPoint(*point, pm, w, elementsRead_ - elementsBefore);
                    resumed = point;
                }
        } else if (earlyStop && w.depth == 0 && pm.MaterialMatches()) {
            if (decided && w.movesOnly)
                TReplaySteps::LearnDecided(*this, crit, *decided, body, w, elementsRead_ - elementsBefore,
                                           verdict != 0);
            if (verdict == 0) return mirrorsMatch();
            if (!crit.ExtraGameConditions()) return 1;
            ScanNative(body, n, w.position, w.depth, w.counts, hasVarOrAnn_);
            break;
        }
    }
    if (verdict && !GameConditions(crit, w.counts)) verdict = 0;
    pm.ClearStates();
    if (!verdict && mirrors) verdict = mirrorsMatch();
    return verdict;
}

std::int32_t TDbChessField::TestDos(const TDbChessFieldCrit& crit, const std::uint8_t* bytes,
                                    std::size_t length) {
    if (length < sizeof(void*)) IllegalElement();
    const std::uint8_t* body = bytes + sizeof(void*);
    const std::size_t n = length - sizeof(void*);
    hasVarOrAnn_ = 0;
    noContinuation_ = 0;
    continuationEnd_ = static_cast<std::int32_t>(length);
    // Such bodies never start from a set-up position.
    if (crit.StartPos()) return 0;
    TPosMatch pm(crit);
    pm.Reset();
    std::int32_t verdict = 0;
    if (pm.MatchesInGame()) {
        verdict = 1;
        noContinuation_ = 1;
        continuationEnd_ = 0;
    }
    const TCritMirrors* mirrors = crit.MirrorsOn() ? crit.Mirrors() : nullptr;
    TGameCounts counts;
    bool countOnly = false;
    std::int32_t result = -1;
    WalkDosBody(
        body, n,
        [&](std::uint8_t type, std::uint8_t from, std::uint8_t to, bool silent, std::size_t end) {
            // A silenced move changes the lists only, as in the conversion.
            if (silent) return true;
            ++elementsRead_;
            ++counts.plies;
            if (countOnly) return true;
            PlayMove(pm, type, from, to);
            const auto offset = static_cast<std::int32_t>(end + sizeof(void*));
            if (noContinuation_) {
                noContinuation_ = 0;
                continuationEnd_ = offset;
            }
            if (pm.MatchesInGame()) {
                verdict = 1;
                continuationEnd_ = offset;
                noContinuation_ = 1;
            } else if (earlyStop && pm.MaterialMatches()) {
                if (verdict == 0) {
                    result = mirrors && mirrors->UnpackAndTestAny(*this, kDosBase, bytes,
                                                                  static_cast<std::int32_t>(length));
                    return false;
                }
                if (!crit.ExtraGameConditions()) {
                    result = 1;
                    return false;
                }
                countOnly = true;
            }
            return true;
        },
        [] { IllegalElement(); });
    if (result >= 0) return result;
    if (verdict && !GameConditions(crit, counts)) verdict = 0;
    if (!verdict && mirrors)
        verdict = mirrors->UnpackAndTestAny(*this, kDosBase, bytes, static_cast<std::int32_t>(length));
    return verdict;
}

bool TDbChessField::QuickTestBody(const TDbChessFieldCrit& crit, TBaseType baseType,
                                  const std::uint8_t* bytes, std::int32_t length) {
    CheckBaseType(baseType);
    if (length < 0 || (!bytes && length > 0)) IllegalElement();
    const auto n = static_cast<std::size_t>(length);
    TGameCounts counts;
    switch (baseType) {
        case kNativeBase: {
            hasVarOrAnn_ = 0;
            noContinuation_ = 1;
            continuationEnd_ = length;
            if (crit.StartPos() && !(n > 0 && bytes[0] == kCodePosition)) return false;
            continuationEnd_ = static_cast<std::int32_t>(ScanNative(bytes, n, 0, 0, counts, hasVarOrAnn_));
            return GameConditions(crit, counts);
        }
        case kDosBase: {
            if (crit.StartPos() || crit.NVariations() > 0 || crit.Comments() || crit.AnyCom()) return false;
            if (n < sizeof(void*)) IllegalElement();
            for (std::size_t p = sizeof(void*); p < n;) {
                const std::uint8_t b = bytes[p++];
                if (b == kDosEnd) break;
                if (b < kDosTableCodes) {
                    ++counts.plies;
                } else if (b == kDosSilence) {
                    --counts.plies;
                } else if (b >= kDosPromotion) {
                    ++counts.plies;
                    ++p;
                } else if (b == kDosWords) {
                    for (; p + 2 <= n; p += 2) {
                        const std::uint16_t w = vqbytes::LoadLE16(bytes + p);
                        if (w == 0) break;
                        counts.plies += w == kDosSilentWord ? -1 : 1;
                    }
                    break;
                }
            }
            return GameConditions(crit, counts);
        }
        default:
            UnpackFromBase(baseType, bytes, length, TString::TStringFromText(""));
            return Find(crit) != 0;
    }
}

bool TDbChessField::TestBody(const TDbChessFieldCrit& crit, TBaseType baseType, const std::uint8_t* bytes,
                             std::int32_t length) {
    if (!crit.HasPositionPart()) return QuickTestBody(crit, baseType, bytes, length);
    CheckBaseType(baseType);
    if (length < 0 || (!bytes && length > 0)) IllegalElement();
    switch (baseType) {
        case kNativeBase:
            return TestNative(crit, bytes, static_cast<std::size_t>(length)) != 0;
        case kDosBase:
            return TestDos(crit, bytes, static_cast<std::size_t>(length)) != 0;
        default:
            UnpackFromBase(baseType, bytes, length, TString::TStringFromText(""));
            return Find(crit) != 0;
    }
}

void TDbChessField::UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                  const TString& subtype) {
    const TDbChessFieldCrit* first = ChessCriterion(Criterion1());
    const TDbChessFieldCrit* second = ChessCriterion(Criterion2());
    if (!first && !second) {
        UnpackFromBase(baseType, bytes, length, subtype);
        SetVerdict1(true);
        SetVerdict2(true);
        return;
    }
    // TestBody, with the common case of a search over a native base first.
    const auto test = [&](const TDbChessFieldCrit& c) {
        if (baseType == kNativeBase && c.HasPositionPart() && length >= 0 && (bytes || length == 0))
            return TestNative(c, bytes, static_cast<std::size_t>(length)) != 0;
        return TestBody(c, baseType, bytes, length);
    };
    SetVerdict2(second ? test(*second) : true);
    SetVerdict1(first ? test(*first) : true);
}

void TDbChessField::QuickUnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                       const TString& subtype) {
    const TDbChessFieldCrit* first = ChessCriterion(Criterion1());
    if (!first) {
        UnpackFromBase(baseType, bytes, length, subtype);
        SetVerdict1(true);
        return;
    }
    SetVerdict1(QuickTestBody(*first, baseType, bytes, length));
}

}  // namespace vqdb
