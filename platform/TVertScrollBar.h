// A vertical scroll bar over Qt: minimum, maximum, position, small and large
// change, visibility, and an OnChange event raised whenever the position
// changes (by the user or by SetPosition).
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <functional>

namespace vqplatform {

class TVertScrollBar {
public:
    explicit TVertScrollBar(QWidget* parent = nullptr);
    TVertScrollBar(const TVertScrollBar&) = delete;
    TVertScrollBar& operator=(const TVertScrollBar&) = delete;
    ~TVertScrollBar();

    QScrollBar* Widget() const { return bar_; }

    int Min() const { return bar_->minimum(); }
    int Max() const { return bar_->maximum(); }
    int Position() const { return bar_->value(); }
    int SmallChange() const { return bar_->singleStep(); }
    int LargeChange() const { return bar_->pageStep(); }
    bool Visible() const { return !bar_->isHidden(); }

    void SetMin(int min) { bar_->setMinimum(min); }
    void SetMax(int max) { bar_->setMaximum(max); }
    // Clamped to Min..Max.
    void SetPosition(int position) { bar_->setValue(position); }
    void SetSmallChange(int step) { bar_->setSingleStep(step); }
    void SetLargeChange(int step) { bar_->setPageStep(step); }
    void SetVisible(bool on) { bar_->setVisible(on); }
    void SetBounds(int left, int top, int width, int height) { bar_->setGeometry(left, top, width, height); }

    std::function<void()> OnChange;

private:
    QPointer<QScrollBar> bar_;
    QMetaObject::Connection changed_;
};

}  // namespace vqplatform
