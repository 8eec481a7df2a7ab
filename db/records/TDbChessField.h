// Field type 4, a chess game: one game with its variations and annotations,
// kept as a game of the game module and converted to and from the stored
// body of every base type (native one-byte move code, DOS move code, PGN
// text). With the keep-stored-body flag (8) a native body is kept as stored
// and packed back unchanged.
#pragma once

#include <vector>

#include "db/core/GameHandle.h"
#include "db/records/TDbField.h"

namespace vqdb {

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
    // Chess criteria are not tested yet: every game passes.
    bool Test(const TDbField& criterion) override;
    // Converts the body; the first verdict is 1, the second keeps its value.
    void UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                       const TString& subtype) override;

    VQGM_Game* GetGame() const { return game_.get(); }
    // With the keep-stored-body flag: the stored body begins with a set-up
    // position; otherwise the game does.
    bool StartsWithPosition() const;
    bool KeepsStoredBody() const { return (Flags() & kFlagRawBody) != 0; }
    const std::vector<std::uint8_t>& StoredBody() const { return stored_; }

private:
    // The native body of the game.
    std::vector<std::uint8_t> NativeBody() const;
    // The key bytes before any inversion.
    std::vector<std::uint8_t> KeyBytes() const;
    void UnpackNative(const std::uint8_t* bytes, std::size_t length);
    void UnpackDos(const std::uint8_t* bytes, std::size_t length);
    // Empties the game and reports the body as damaged (Error 812).
    [[noreturn]] void Damaged();

    std::vector<std::uint8_t> stored_;
    TGameHandle game_;
};

// Equal kinds; moves: type, from and to; positions: the 64 squares, bit 0
// of the side words and the two further bytes; other kinds by kind alone.
bool MoveItemsEqual(const VQGM_Element& a, const VQGM_Element& b);

}  // namespace vqdb
