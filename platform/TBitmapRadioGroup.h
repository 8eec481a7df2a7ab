// A radio group over Qt whose buttons take a brush bitmap (tiled behind
// each button) and a cursor of the cursor table: a column of buttons, each
// at the top of its equal share of the group's height (at most 24 pixels
// high), at most one checked, OnClick raised when
// the user checks one (not when ItemIndex is set).
#pragma once

#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/TBitmap.h"

namespace vqplatform {

class TBitmapRadioGroup {
public:
    static constexpr int kMaxButtonHeight = 24;

    explicit TBitmapRadioGroup(QWidget* parent = nullptr);
    TBitmapRadioGroup(const TBitmapRadioGroup&) = delete;
    TBitmapRadioGroup& operator=(const TBitmapRadioGroup&) = delete;
    ~TBitmapRadioGroup();

    QWidget* Widget() const { return box_; }
    void SetBounds(int left, int top, int width, int height);

    // Replaces the buttons by one per caption; none checked.
    void SetItems(const std::vector<std::string>& captions);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
    // The checked button, -1 for none; setting -1 or an index outside the
    // buttons unchecks all.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // Given to the buttons there are and to those made later.
    void SetButtonBrush(const TBitmap& brush);
    void SetButtonCursor(int cursorIndex);
    int ButtonCursor() const { return cursor_; }

    std::function<void()> OnClick;

private:
    void Place();
    void Dress(QRadioButton* button) const;

    QPointer<QWidget> box_;
    std::vector<QRadioButton*> buttons_;
    TBitmap brush_;
    int cursor_ = 0;
};

}  // namespace vqplatform
