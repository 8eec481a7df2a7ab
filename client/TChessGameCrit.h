// The chess-game criterion of the trainer: a normal position with its
// material table, an advanced position with two tables, the flags of a game
// search and the manoeuvre events, kept in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "chess/TChessPosition.h"
#include "client/TSearchCriteria.h"

namespace vqclient {

using TMaterialTable = std::array<std::array<std::int32_t, 4>, 6>;
using TAdvMaterialTable = std::array<std::array<std::array<std::int32_t, 4>, 7>, 2>;

struct TNormalPosition {
    TNormalPosition();
    vqchess::TChessPosition Board;
    TMaterialTable Material;  // all -1 at creation
    bool IgnoreColors = true;
};

struct TAdvancedPosition {
    TAdvancedPosition();
    vqchess::TChessPosition Board;
    TAdvMaterialTable Material;  // all -1 at creation
};

class TManeuvreEvent {
public:
    void Assign(const TManeuvreEvent& other) { *this = other; }
    bool operator==(const TManeuvreEvent& other) const;

    std::int16_t Piece = 0;
    std::uint8_t From = 0;
    std::uint8_t To = 0;
    bool UseCapture = false;
    std::int16_t Captured = 0;
    std::int32_t Delay = 0;
    vqchess::TChessPosition Position;
};

class TChessGameCrit : public TCrit {
public:
    explicit TChessGameCrit(const TFieldInfo& info);
    // Reads a criterion saved by SaveToEntry; a missing key, or a byte block
    // shorter than its table, raises EEntryNotFound.
    static std::unique_ptr<TChessGameCrit> CreateFromEntry(const TEntry& entry);
    std::unique_ptr<TCrit> CreateCopy() const override;
    void SaveToEntry(TEntry& entry) const override;

    // A copy of the event at i (i past the end appends).
    void InsertEvent(std::int32_t i, const TManeuvreEvent& event);
    const TManeuvreEvent& Events(std::int32_t i) const { return *events_.at(static_cast<std::size_t>(i)); }
    std::int32_t EventCount() const { return static_cast<std::int32_t>(events_.size()); }

    TNormalPosition NormalPosition;
    TAdvancedPosition AdvancedPosition;
    std::uint8_t MoveOf = 0;
    bool UseVariations = false;
    std::int32_t NVariationsLow = 0;
    bool UseNVariations = false;
    bool StartPosition = false;
    bool ManeuvresDependent = false;
    bool IgnorePosColors = false;
    bool MirrorFlanks = false;
    bool AnyComments = false;

private:
    TChessGameCrit(const TChessGameCrit& other);

    std::vector<std::unique_ptr<TManeuvreEvent>> events_;
};

// The criterion of meaning Moves, storage type 4, no flags, no subtype.
std::unique_ptr<TChessGameCrit> NewDefaultChessCriterion();

}  // namespace vqclient
