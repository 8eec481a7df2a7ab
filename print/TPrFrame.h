// One rectangle of a page's layout, in measure units relative to its parent
// frame: the page frame, its header and footer bands, columns and column
// separators. Columns are linked to the next and the previous column.
#pragma once

#include <memory>
#include <vector>

#include "platform/Graphics.h"

namespace vqprint {

class TPrFrame {
public:
    TPrFrame(double left, double top, double right, double bottom, TPrFrame* parent = nullptr)
        : Left(left), Top(top), Right(right), Bottom(bottom), parent_(parent) {}
    ~TPrFrame();
    TPrFrame(const TPrFrame&) = delete;
    TPrFrame& operator=(const TPrFrame&) = delete;

    double Left, Top, Right, Bottom;
    bool Outline = false;
    vqplatform::TColor OutlineColor = vqplatform::clBlack;

    TPrFrame* Parent() const { return parent_; }
    // At most 256 children; null when the frame is full.
    TPrFrame* AddChild(double left, double top, double right, double bottom);
    void ClearChildren() { children_.clear(); }
    const std::vector<std::unique_ptr<TPrFrame>>& Children() const { return children_; }
    TPrFrame* NextColumn() const { return next_; }
    TPrFrame* PrevColumn() const { return prev_; }
    void LinkAfter(TPrFrame* previous);

    double AbsLeft() const { return Left + (parent_ ? parent_->AbsLeft() : 0.0); }
    double AbsTop() const { return Top + (parent_ ? parent_->AbsTop() : 0.0); }
    double AbsRight() const { return Right + (parent_ ? parent_->AbsLeft() : 0.0); }
    double AbsBottom() const { return Bottom + (parent_ ? parent_->AbsTop() : 0.0); }
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    // Multiplies the edges of this frame and of every descendant.
    void Scale(double factor);

private:
    TPrFrame* parent_;
    std::vector<std::unique_ptr<TPrFrame>> children_;
    TPrFrame* next_ = nullptr;
    TPrFrame* prev_ = nullptr;
};

}  // namespace vqprint
