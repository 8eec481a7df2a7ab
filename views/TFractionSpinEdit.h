// A spin edit for decimal numbers: the text is the value in fixed notation
// with `Decimals` decimals, "." the decimal point whatever the locale; the
// arrows step by `Increment` between optional limits (a limit of 0 is none,
// equal limits are none); a read-only edit beeps at the arrows. Leaving the
// edit puts a value outside the limits back inside.
#pragma once

#include <QAbstractSpinBox>
#include <functional>
#include <string>

namespace vqviews {

class TFractionSpinEdit : public QAbstractSpinBox {
public:
    explicit TFractionSpinEdit(QWidget* parent = nullptr);

    double Increment = 0.1;
    // The longest text the user may type.
    int MaxLength = 5;
    std::function<void(TFractionSpinEdit& sender)> OnValueChanged;

    // The text as a number; a text that is no number gives MinValue, which
    // then becomes the text.
    double Value();
    // The value limited, rounded to 5 significant digits and written with
    // `Decimals` decimals; OnValueChanged when it differs from the previous.
    void SetValue(double value);
    double MinValue() const { return min_; }
    // Refused above a non-zero maximum; then the value is written again.
    void SetMinValue(double value);
    double MaxValue() const { return max_; }
    // Refused below a non-zero minimum; then the value is written again.
    void SetMaxValue(double value);
    int Decimals() const { return decimals_; }
    // Taken only when 0 < n < MaxLength.
    void SetDecimals(int n);
    // A value inside the limits.
    double Limit(double value) const;

    std::string Text() const;
    void SetText(const std::string& text);

    // The arrows: a read-only edit beeps, else Value ± Increment.
    void UpClick();
    void DownClick();
    // What may be typed: digits, "+", "-" and ".".
    static bool IsValidChar(char c);
    // The text a value shows with a number of decimals.
    static std::string Format(double value, int decimals);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void focusOutEvent(QFocusEvent* event) override;

private:
    double min_ = 0;
    double max_ = 0;
    int decimals_ = 2;
};

}  // namespace vqviews
