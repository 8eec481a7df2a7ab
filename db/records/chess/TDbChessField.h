// Field type 4, a chess game: one game with its variations and annotations,
// kept as a game of the game module and converted to and from the stored
// body of every base type (native one-byte move code, DOS move code, PGN
// text). With the keep-stored-body flag (8) a native body is kept as stored
// and packed back unchanged.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "db/core/GameHandle.h"
#include "db/records/fields/TDbField.h"

namespace vqdb {

class TCodeBuffer;
class TDbChessFieldCrit;
class TPosMatch;
class TDecidedStarts;

// Counts of a game that the game-level conditions of a chess criterion
// judge: main-line plies and variations, an annotation anywhere.
struct TGameCounts {
    std::int32_t plies = 0;
    std::int32_t variations = 0;
    bool annotation = false;
};

class TDbChessField : public TDbField {
public:
    // Creates the field's game (game module entry 18).
    explicit TDbChessField(const TFieldDesc& desc);
    ~TDbChessField() override;

    void SetInt(std::int32_t value) override;
    void SetText(const TString& text) override;
    // Copies the other chess field's game item by item; Error 803 for
    // another field type.
    TDbField& Assign(const TDbField& other) override;
    // No item follows the rewind.
    bool IsEmpty() const override;
    TDbField& SetEmpty() override;
    // The native body (or the kept stored body) and a zero byte; every byte
    // inverted for a descending field.
    TByteBuffer MakeKey() const override;
    // The native body and a zero byte (the kept stored body without it).
    std::int32_t PackKey(std::uint8_t* buffer, std::int32_t capacity) const override;
    // 0 when the main lines have equal moves and positions, else -1; Error
    // 803 for another field type.
    int Compare(const TDbField& other) const override;
    // "1. Pe2-e4 Pe7-e5 2. Ng1-f3 "; an item other than a move replaces the
    // text so far by "Error".
    TString AsText() const override;
    std::int32_t GetInt() const override;
    const void* ValuePtr() const override { return GetGame(); }
    std::int32_t ValueSize() const override { return 0; }
    TByteBuffer PackForBase(TBaseType baseType, const TString& subtype) override;
    void UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                        const TString& subtype) override;
    // Find with the chess criterion.
    bool Test(const TDbField& criterion) override;
    // Tests each bound chess criterion on the body (criterion 1 last, so
    // that the results of the last test are its own); the native and DOS
    // bodies are replayed directly, the others converted first. With no
    // criterion bound the body is converted and both verdicts are 1.
    void UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                       const TString& subtype) override;
    // The same for criteria with game-level conditions only: the body is
    // scanned, not replayed (base types 0 and 1).
    void QuickUnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                            const TString& subtype);

    // The game's verdict under the criterion: a replay through TPosMatch,
    // the game-level conditions, the mirrored variants.
    std::int32_t Find(const TDbChessFieldCrit& criterion);
    // The game-level conditions alone.
    std::int32_t TestGameConditions(const TDbChessFieldCrit& criterion);
    // The verdict of one criterion on a stored body.
    bool TestBody(const TDbChessFieldCrit& criterion, TBaseType baseType, const std::uint8_t* bytes,
                  std::int32_t length);
    bool QuickTestBody(const TDbChessFieldCrit& criterion, TBaseType baseType, const std::uint8_t* bytes,
                       std::int32_t length);

    // Results of the last test.
    std::int32_t FirstHit() const { return firstHit_; }
    std::int32_t LastHit() const { return lastHit_; }
    std::int32_t HitMoves() const { return hitMoves_; }
    bool HasVariationsOrAnnotations() const { return hasVarOrAnn_ != 0; }
    bool NoContinuation() const { return noContinuation_ != 0; }
    std::int32_t ContinuationEnd() const { return continuationEnd_; }
    // Elements read by the replays since construction (for tests).
    std::int64_t ElementsRead() const { return elementsRead_; }
    // Stopping a replay once the wanted pawn structure cannot arise (on by
    // default; a test switches it off to compare verdicts).
    static void SetEarlyStop(bool on);
    // Learning a dead beginning through TPosMatch::DeadBeginning (and a
    // line past a kept point through DeadAfterFound) where it can tell (on
    // by default; off: every beginning is learnt by the replay, its twin).
    static void SetLeanLearning(bool on);
    // Whether UnpackAndTest with the bound criteria only reads them: a chess
    // criterion is bound, and neither it nor a mirrored variant of it has a
    // material difference or an event list on (those keep their replay
    // state in the criterion). Fields of other records bound to the same
    // criteria may then test at the same time on other threads.
    bool TestsReadCriteriaOnly() const;

    // The criterion of a plain search of native bodies: criterion 1 when it
    // is a chess criterion with a position part and no criterion 2 is
    // bound, else null. UnpackAndTest of a native body then sets verdict 1
    // to TestNativeBody's result under it and verdict 2 to 1.
    const TDbChessFieldCrit* SoleNativeCriterion() const;
    bool TestNativeBody(const TDbChessFieldCrit& criterion, const std::uint8_t* body, std::int32_t length) {
        return TestNative(criterion, body, static_cast<std::size_t>(length)) != 0;
    }

    // The decided beginnings of native bodies learnt under the criterion
    // (see TDecidedStarts): a keeper outside the field hands a table learnt
    // under the same criterion at the same stamp over before the tests, and
    // takes it back after them (null when the field kept none).
    void AdoptDecided(const TDbChessFieldCrit& criterion, std::unique_ptr<TDecidedStarts> table);
    std::unique_ptr<TDecidedStarts> ReleaseDecided(const TDbChessFieldCrit& criterion);

    VQGM_Game* GetGame() const { return game_.get(); }
    // With the keep-stored-body flag: the stored body begins with a set-up
    // position; otherwise the game does.
    bool StartsWithPosition() const;
    bool KeepsStoredBody() const { return (Flags() & kFlagRawBody) != 0; }
    const std::vector<std::uint8_t>& StoredBody() const { return stored_; }
    // Packs the game into its native body and keeps that (the
    // keep-stored-body flag), so that packing for a native base takes no
    // replay; the game stays. When packing fails the field is left without
    // the flag and the error goes on.
    void KeepNativeBody();
    // False after a PGN text whose game the game module did not read to its
    // end (a move or a tag it refused): the game holds the moves before the
    // fault. True after any other unpack.
    bool ReadWhole() const { return readWhole_; }

private:
    // The native body of the game.
    std::vector<std::uint8_t> NativeBody() const;
    // The game packed by this thread's move-code writer; good until the
    // thread packs again.
    const TCodeBuffer& EncodeBody() const;
    // The key bytes before any inversion.
    std::vector<std::uint8_t> KeyBytes() const;
    void UnpackNative(const std::uint8_t* bytes, std::size_t length);
    void UnpackDos(const std::uint8_t* bytes, std::size_t length);
    // Empties the game and reports the body as damaged (Error 812).
    [[noreturn]] void Damaged();

    std::int32_t TestNative(const TDbChessFieldCrit& criterion, const std::uint8_t* body, std::size_t length);
    // TestNative past its first checks with the criterion's matching state
    // found or made by KeptMatch.
    std::int32_t TestNativeKept(const TDbChessFieldCrit& criterion, const std::uint8_t* body,
                                std::size_t length);
    std::int32_t TestDos(const TDbChessFieldCrit& criterion, const std::uint8_t* body, std::size_t length);
    struct TKeptMatch {
        const TDbChessFieldCrit* criterion = nullptr;
        std::uint64_t stamp = 0;
        std::unique_ptr<TPosMatch> match;
        std::unique_ptr<TDecidedStarts> decided;
    };
    // The matching state kept for the criterion from one stored body to the
    // next (a search tests the same criteria game after game), bound to it
    // when made; a replay binds it again first. Null when every place is
    // taken by other criteria.
    TKeptMatch* KeptMatch(const TDbChessFieldCrit& criterion);
    // TestNative past the decided beginnings: the replay of the body.
    // A dead beginning is learnt without the replay where
    // TPosMatch::DeadBeginning or DeadAfterFound tells it (see
    // SetLeanLearning).
    std::int32_t ReplayNative(const TDbChessFieldCrit& criterion, const std::uint8_t* body,
                              std::size_t length, TKeptMatch* kept, TDecidedStarts* decided);
    // The steps of ReplayNative outside its loop over the moves.
    struct TReplaySteps;
    // Whether a mirrored variant of the criterion finds the body.
    std::int32_t MirrorsMatchNative(const TDbChessFieldCrit& criterion, const std::uint8_t* body,
                                    std::size_t length);

    // The game, made (empty) at its first get(): a field that only tests
    // stored bodies, as a search's does, never makes one.
    class TLazyGame {
    public:
        VQGM_Game* get() const {
            if (!game_) Make();
            return game_.get();
        }

    private:
        void Make() const;
        mutable TGameHandle game_;
    };

    std::vector<std::uint8_t> stored_;
    TLazyGame game_;
    bool readWhole_ = true;
    std::int32_t firstHit_ = -1;
    std::int32_t lastHit_ = 1;
    std::int32_t hitMoves_ = 0;
    std::int32_t hasVarOrAnn_ = 0;
    std::int32_t noContinuation_ = 0;
    std::int32_t continuationEnd_ = 0;
    std::int64_t elementsRead_ = 0;
    // Two criteria with three mirrored variants each.
    std::array<TKeptMatch, 8> kept_;
};

// Equal kinds; moves: type, from and to; positions: the 64 squares, bit 0
// of the side words and the two further bytes; other kinds by kind alone.
bool MoveItemsEqual(const VQGM_Element& a, const VQGM_Element& b);

}  // namespace vqdb
