// The copy manager over the duplicate finder and its group arrays.
#include "db/records/search/TCopyMan.h"

namespace vqdb {

// Hands the search to a TDupFinder and answers questions about its groups from two arrays held
// here. A setup call makes a new finder and, once that is accepted, new arrays bound to it. Run
// then fills the arrays, and the group and element calls read them. Before a setup, calls that
// need the finder or the arrays answer with a fixed value.
TCopyMan::TCopyMan(const std::uint8_t* options) : options_(options) {}

TCopyMan::~TCopyMan() = default;

bool TCopyMan::SetupOneBase(TBaseDriver& base, TDbSubset& subset, const TDbRecordPattern& pattern) {
    finder_ = std::make_unique<TDupFinder>(options_);
    if (!finder_->SetupOneBase(base, subset, pattern)) return false;
    Attach();
    return true;
}

bool TCopyMan::SetupTwoBases(TBaseDriver& base1, TDbSubset& subset1, TBaseDriver& base2, TDbSubset& subset2,
                             const TDbRecordPattern& pattern) {
    finder_ = std::make_unique<TDupFinder>(options_);
    if (!finder_->SetupTwoBases(base1, subset1, base2, subset2, pattern)) return false;
    Attach();
    return true;
}

void TCopyMan::Attach() {
    groupStarts_ = std::make_unique<std::vector<std::int32_t>>();
    elements_ = std::make_unique<TElementArray>();
    finder_->AttachArrays(groupStarts_.get(), elements_.get());
}

bool TCopyMan::Run() {
    return finder_ && finder_->Run();
}

std::int32_t TCopyMan::Groups() const {
    return groupStarts_ ? static_cast<std::int32_t>(groupStarts_->size()) : -1;
}

// With starts 0 and 2 and five elements, group 0 has 2 - 0 = 2 and group 1 has 5 - 2 = 3. Without
// arrays Groups is -1, so the range test turns every group down.
std::int32_t TCopyMan::ElementsInGroup(std::int32_t group) const {
    if (group < 0 || group >= Groups()) return -1;
    const auto g = static_cast<std::size_t>(group);
    const std::int32_t end = g + 1 < groupStarts_->size() ? (*groupStarts_)[g + 1] : elements_->Count();
    return end - (*groupStarts_)[g];
}

std::int32_t TCopyMan::GetElement(std::int32_t group, std::int32_t index) {
    const std::int32_t size = ElementsInGroup(group);
    // A bad group has size -1, which no index can pass.
    if (index < 0 || index >= size) return -1;
    return elements_->At((*groupStarts_)[static_cast<std::size_t>(group)] + index);
}

std::int32_t TCopyMan::EmptyMoveKeys() const {
    return finder_ ? finder_->EmptyMoveKeys() : -1;
}

std::int32_t TCopyMan::SelectBest(std::int32_t* output, const std::int8_t* priorities) {
    return finder_ ? finder_->SelectBest(output, priorities) : 0;
}

}  // namespace vqdb
