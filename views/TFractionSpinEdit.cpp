// The decimal spin edit.
#include "views/TFractionSpinEdit.h"

#include <QLineEdit>
#include <charconv>
#include <cmath>

#include "platform/Beep.h"

namespace vqviews {

// The edit line's text is the only store of the number: Value parses it on each call, and SetValue
// limits, formats and writes it back. The arrows, the limit setters and the correction on focus
// loss all go through SetValue, which alone raises OnValueChanged. Reading can also write, because
// a text that is no number is replaced by the minimum.
TFractionSpinEdit::TFractionSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    SetValue(0);
}

bool TFractionSpinEdit::IsValidChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string TFractionSpinEdit::Format(double value, int decimals) {
    // Rounded to 5 significant digits first, then printed in fixed notation;
    // the conversions ignore the locale.
    char rounded[64];
    // Four digits after the point in scientific notation make five significant ones: 1234.567
    // becomes 1.2346e+03, which with 2 decimals prints as 1234.60.
    const auto r = std::to_chars(rounded, rounded + sizeof rounded, value, std::chars_format::scientific, 4);
    double five = value;
    std::from_chars(rounded, r.ptr, five);
    char text[400];
    const auto t = std::to_chars(text, text + sizeof text, five, std::chars_format::fixed, decimals);
    return t.ec == std::errc() ? std::string(text, t.ptr) : std::string();
}

std::string TFractionSpinEdit::Text() const {
    return lineEdit()->text().toStdString();
}

void TFractionSpinEdit::SetText(const std::string& text) {
    lineEdit()->setText(QString::fromStdString(text));
}

double TFractionSpinEdit::Value() {
    std::string text = Text();
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // from_chars takes a leading minus but no plus, so one plus is dropped here.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Left-over characters, overflow and non-finite results all count as no number, so 1.2.3 gives
    // the minimum and not 1.2.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        SetText(Format(min_, decimals_));
        return min_;
    }
    return value;
}

double TFractionSpinEdit::Limit(double value) const {
    // With limits 0 and 10, 12 becomes 10 but -3 stays, since a zero minimum does not bind.
    if (min_ == max_) return value;
    if (min_ != 0 && value < min_) return min_;
    if (max_ != 0 && value > max_) return max_;
    return value;
}

void TFractionSpinEdit::SetValue(double value) {
    const double previous = Value();
    const double limited = Limit(value);
    SetText(Format(limited, decimals_));
    if (limited != previous && OnValueChanged) OnValueChanged(*this);
}

void TFractionSpinEdit::SetMinValue(double value) {
    if (value > max_ && max_ != 0) return;
    min_ = value;
    SetValue(Value());
}

void TFractionSpinEdit::SetMaxValue(double value) {
    if (value < min_ && min_ != 0) return;
    max_ = value;
    SetValue(Value());
}

void TFractionSpinEdit::SetDecimals(int n) {
    // The text keeps its old decimals until the next SetValue.
    if (n > 0 && n < MaxLength) decimals_ = n;
}

void TFractionSpinEdit::UpClick() {
    if (isReadOnly()) {
        vqplatform::Beep();
        return;
    }
    SetValue(Value() + Increment);
}

void TFractionSpinEdit::DownClick() {
    if (isReadOnly()) {
        vqplatform::Beep();
        return;
    }
    SetValue(Value() - Increment);
}

void TFractionSpinEdit::stepBy(int steps) {
    // Single clicks, so each step is limited, rounded and reported by itself.
    for (; steps > 0; --steps) UpClick();
    for (; steps < 0; ++steps) DownClick();
}

QValidator::State TFractionSpinEdit::validate(QString& input, int&) const {
    // The range test has to come before the narrowing cast: U+0130 cut to eight bits would pass as
    // the digit 0.
    for (const QChar c : input)
        if (c.unicode() > 127 || !IsValidChar(static_cast<char>(c.unicode()))) return QValidator::Invalid;
    // Typing stops at the longest text; a longer text set by the program may
    // still be shortened.
    if (input.size() > MaxLength && input.size() > lineEdit()->text().size()) return QValidator::Invalid;
    return QValidator::Acceptable;
}

void TFractionSpinEdit::focusOutEvent(QFocusEvent* event) {
    const double value = Value();
    // A value inside the limits keeps its text as typed, so 1.5 is not rewritten as 1.50.
    if (Limit(value) != value) SetValue(value);
    QAbstractSpinBox::focusOutEvent(event);
}

}  // namespace vqviews
