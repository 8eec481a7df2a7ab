// The radio group with bitmap-brushed buttons.
#include "platform/TBitmapRadioGroup.h"

#include <QPalette>
#include <algorithm>

#include "platform/AnsiText.h"
#include "platform/TCursorTable.h"

namespace vqplatform {

// Builds a column of radio buttons inside a plain widget and keeps them exclusive by itself: a
// click goes through SetItemIndex, which sets the state of every button, before OnClick runs.
// SetItems makes the buttons, Dress gives each the stored brush and cursor, and Place lays them
// out from the box's present size. The box is held by a QPointer, which turns null when a parent
// widget destroys it first.
TBitmapRadioGroup::TBitmapRadioGroup(QWidget* parent) : box_(new QWidget(parent)) {}

TBitmapRadioGroup::~TBitmapRadioGroup() {
    if (box_ == nullptr) return;  // its parent went first, with the buttons
    // The click handlers capture this, and a box with a parent outlives the group, so they are cut
    // before the group goes.
    for (QRadioButton* b : buttons_) b->disconnect(box_);
    // The parent widget owns the group when there is one.
    if (box_->parent() == nullptr) delete box_;
}

void TBitmapRadioGroup::SetBounds(int left, int top, int width, int height) {
    box_->setGeometry(left, top, width, height);
    Place();
}

void TBitmapRadioGroup::SetItems(const std::vector<std::string>& captions) {
    for (QRadioButton* b : buttons_) delete b;
    buttons_.clear();
    for (const std::string& caption : captions) {
        auto* b = new QRadioButton(FromAnsi(caption), box_);
        // With Qt's own exclusion on, the checked button could not be unchecked, and
        // SetItemIndex(-1) would not clear the group.
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, box_, [this, b] {
            const int index =
                static_cast<int>(std::find(buttons_.begin(), buttons_.end(), b) - buttons_.begin());
            // Qt toggles the button before it emits clicked, so a click on the checked button has
            // just unchecked it; this checks it again.
            SetItemIndex(index);
            if (OnClick) OnClick();
        });
        Dress(b);
        b->show();
        buttons_.push_back(b);
    }
    Place();
}

int TBitmapRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void TBitmapRadioGroup::SetItemIndex(int index) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(static_cast<int>(i) == index);
}

void TBitmapRadioGroup::SetButtonBrush(const TBitmap& brush) {
    brush_ = brush;
    for (QRadioButton* b : buttons_) Dress(b);
}

void TBitmapRadioGroup::SetButtonCursor(int cursorIndex) {
    cursor_ = cursorIndex;
    for (QRadioButton* b : buttons_) Dress(b);
}

void TBitmapRadioGroup::Dress(QRadioButton* button) const {
    if (!brush_.Empty()) {
        QPalette palette = button->palette();
        palette.setBrush(QPalette::Window, QBrush(brush_.Image()));
        button->setPalette(palette);
        button->setAutoFillBackground(true);
    }
    button->setCursor(Cursors().Cursor(cursor_));
}

void TBitmapRadioGroup::Place() {
    const int n = Count();
    if (n == 0) return;
    // Whole-pixel shares: a height of 100 with 3 buttons gives 33, so the tops are 0, 33 and 66
    // and each button is 24 high.
    const int h = box_->height() / n;
    for (int i = 0; i < n; ++i)
        buttons_[static_cast<std::size_t>(i)]->setGeometry(0, i * h, box_->width(),
                                                           std::min(h, kMaxButtonHeight));
}

}  // namespace vqplatform
