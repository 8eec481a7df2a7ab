// What the options dialog's pages share: the configuration they edit and
// the change set, the text table rows, placing controls by pixel, the
// figurine letters of the piece edits, the book-line styles.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"
#include "platform/FormParts.h"
#include "school/core/LangText.h"

namespace vqschool {

class TCourseCfg;

// The configuration the dialog edits while it is open and the set of
// changed option groups its pages add to.
struct TOptionsState {
    TCourseCfg& cfg;
    std::uint16_t changes = 0;
};

}  // namespace vqschool

namespace vqschool::options_ui {

constexpr int kHelpOptions = 1020;
constexpr int kPageLanguage = 2;
constexpr int kPageEngines = 3;
constexpr int kPagePrint = 4;
constexpr int kUserRow = 9;
// The style values of the five book-line choices (as the opening book
// weighs its moves: strongest, good, average but solid, sometimes weak,
// random).
constexpr std::int32_t kBookStyles[5] = {0, 80, 88, 94, 99};
constexpr int kSometimesWeak = 3;

inline const std::string& T(Options::Row row) {
    return OptionsTexts[row];
}
inline QString Q(Options::Row row) {
    return vqplatform::FromAnsi(T(row));
}

// An unnamed label, the caption of `buddy` where given.
inline QLabel* Label(QWidget* parent, const QString& text, QRect at, QWidget* buddy = nullptr) {
    QLabel* l = vqplatform::MakeLabel(parent, nullptr, at, text);
    if (buddy) l->setBuddy(buddy);
    return l;
}
template <class W>
W* Place(W* w, const char* name, QRect at) {
    w->setObjectName(name);
    w->setGeometry(at);
    return w;
}

// The letter edits show the figurine font's codes as its glyphs.
inline QString LetterText(std::string_view bytes) {
    return vqplatform::FigurineText(bytes);
}

inline int BookIndexOf(std::int32_t value) {
    for (int i = 0; i < 5; ++i)
        if (kBookStyles[i] == value) return i;
    return -1;
}

}  // namespace vqschool::options_ui
