// Small value controls over Qt: the track bar (a horizontal slider with a
// minimum, maximum, position and page size, reporting every change of its
// position), the spin edit (a number with a minimum and maximum that its
// owner applies in its change event: the edit itself takes any number) and
// the spin button (an up and a down arrow, each a
// click event).
#pragma once

#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace vqplatform {

class TTrackBar : public QSlider {
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    int PageSize() const { return pageStep(); }
    void SetMin(int value) { setMinimum(value); }
    void SetMax(int value) { setMaximum(value); }
    void SetPosition(int value) { setValue(value); }
    void SetPageSize(int value) { setPageStep(value); }

    // Every change of the position, the program's own included.
    std::function<void()> OnChange;
};

class TSpinEdit : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    // Kept for the owner; the edit takes any value.
    void SetLimits(int minValue, int maxValue) {
        minValue_ = minValue;
        maxValue_ = maxValue;
    }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }

    // Every change of the value, the program's own included.
    std::function<void()> OnChange;

private:
    int minValue_ = 0;
    int maxValue_ = 0;
};

class TSpinButton : public QWidget {
public:
    explicit TSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton;
    QToolButton* DownButton;
    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vqplatform
