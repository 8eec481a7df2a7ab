// Frame tree and column links.
#include "print/TPrFrame.h"

namespace vqprint {

// Takes the frame out of its column chain, so A, B, C becomes A, C and neither neighbour keeps a
// pointer to it.
TPrFrame::~TPrFrame() {
    children_.clear();
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
}

TPrFrame* TPrFrame::AddChild(double left, double top, double right, double bottom) {
    if (children_.size() >= 256) return nullptr;
    children_.push_back(std::make_unique<TPrFrame>(left, top, right, bottom, this));
    return children_.back().get();
}

void TPrFrame::LinkAfter(TPrFrame* previous) {
    prev_ = previous;
    if (previous) previous->next_ = this;
}

void TPrFrame::Scale(double factor) {
    Left *= factor;
    Top *= factor;
    Right *= factor;
    Bottom *= factor;
    // Child edges are relative to this frame, so the same factor keeps the nesting in proportion.
    for (auto& c : children_) c->Scale(factor);
}

}  // namespace vqprint
