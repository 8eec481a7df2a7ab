// A word-wrapped label keeps its font while its text fits and takes a
// smaller one, never below the floor, when the text needs more lines than
// the label holds; a shorter text later gets the full size back.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "platform/TApplication.h"
#include "school/FitText.h"

namespace vqschool {
namespace {

bool Fits(const QLabel& label) {
    const QRect need = QFontMetrics(label.font())
                           .boundingRect(QRect(0, 0, label.width(), 0), Qt::TextWordWrap, label.text());
    return need.height() <= label.height() && need.width() <= label.width();
}

TEST(FitText, ThreeLinesInATwoLineLabel) {
    vqplatform::EnsureApplication();
    QLabel label;
    QFont base = label.font();
    base.setPointSize(10);
    label.setFont(base);
    label.setWordWrap(true);
    const int twoLines = 2 * QFontMetrics(base).lineSpacing() + 2;
    label.setGeometry(0, 0, 300, twoLines);
    const struct {
        const char* text;
        bool smaller;  // than the base size
    } cases[] = {
        {"Your move...", false},
        {"This move is in a variation of the exercise.\nLook at it with Show variation.\nThen go on.", true},
        {"Short again", false},
    };
    for (const auto& c : cases) {
        label.setText(c.text);
        FitLabelFont(&label);
        EXPECT_EQ(label.font().pointSize() < 10, c.smaller) << c.text;
        EXPECT_TRUE(Fits(label)) << c.text << " at " << label.font().pointSize();
    }
    // A text that fits at no size stops at the floor.
    label.setText(QString("word ").repeated(400));
    FitLabelFont(&label, 6);
    EXPECT_EQ(label.font().pointSize(), 6);
}

}  // namespace
}  // namespace vqschool
