// The chess-game criterion: creation, copies and events.
#include "client/TChessGameCrit.h"

#include "client/DbBinding.h"

namespace vqclient {

TNormalPosition::TNormalPosition() {
    for (auto& row : Material) row.fill(-1);
}

TAdvancedPosition::TAdvancedPosition() {
    for (auto& table : Material)
        for (auto& row : table) row.fill(-1);
}

bool TManeuvreEvent::operator==(const TManeuvreEvent& o) const {
    return Piece == o.Piece && From == o.From && To == o.To && UseCapture == o.UseCapture &&
           Captured == o.Captured && Delay == o.Delay &&
           std::ranges::equal(Position.Cells(), o.Position.Cells());
}

TChessGameCrit::TChessGameCrit(const TFieldInfo& info) : TCrit(info) {}

TChessGameCrit::TChessGameCrit(const TChessGameCrit& other)
    : TCrit(other),
      NormalPosition(other.NormalPosition),
      AdvancedPosition(other.AdvancedPosition),
      MoveOf(other.MoveOf),
      UseVariations(other.UseVariations),
      NVariationsLow(other.NVariationsLow),
      UseNVariations(other.UseNVariations),
      StartPosition(other.StartPosition),
      ManeuvresDependent(other.ManeuvresDependent),
      IgnorePosColors(other.IgnorePosColors),
      MirrorFlanks(other.MirrorFlanks),
      AnyComments(other.AnyComments) {
    for (const auto& e : other.events_) events_.push_back(std::make_unique<TManeuvreEvent>(*e));
}

std::unique_ptr<TCrit> TChessGameCrit::CreateCopy() const {
    return std::unique_ptr<TCrit>(new TChessGameCrit(*this));
}

void TChessGameCrit::InsertEvent(std::int32_t i, const TManeuvreEvent& event) {
    const auto at = i < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(i), events_.size());
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_unique<TManeuvreEvent>(event));
}

std::unique_ptr<TChessGameCrit> NewDefaultChessCriterion() {
    TFieldInfo info;
    info.Name = ClientMeaningName(kMeaningMoves);
    info.StorageType = stChess;
    info.Meaning = kMeaningMoves;
    return std::make_unique<TChessGameCrit>(info);
}

}  // namespace vqclient
