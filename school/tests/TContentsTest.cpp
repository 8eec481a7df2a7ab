// The contents tree view, offscreen: state images per row, expansion and
// selection following the model and the user, the missing-file message.
#include "school/TContents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "platform/TModalDialog.h"
#include "school/core/LangText.h"
#include "school/core/TCourseUser.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqschool {
namespace {

// Loads as two top-level themes: Openings with k1, k2 and the study s1, and Endings with the
// subthemes Rooks (k3) and Pawns (k4). The tests look rows up by these texts, so each text must
// stay unique.
constexpr std::string_view kPractice =
    "@@Practice\r\nOpenings\r\n@p(10) k1 k2\r\n@S s1\r\nEndings\r\n>Rooks\r\n@P(20) k3\r\n>Pawns\r\n@p "
    "k4\r\n";

// Both sides of a comparison end in ARGB32, since QImage equality also depends on the format. A
// row without an icon gives a null image, which equals the QImage() that Expected returns.
QImage RowImage(const QTreeWidgetItem* item) {
    return item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a row with these images shows; no icon for none.
QImage Expected(const TContents& view, int state, int overlay) {
    if (state < 0 && overlay < 0) return QImage();
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill the transparent parts would
    // compare at random.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    if (state >= 0) p.drawImage(0, 0, view.StateImage(state));
    // Drawn second, so the overlay covers the state image where both have pixels.
    if (overlay >= 0) p.drawImage(0, 0, view.StateImage(overlay));
    // The painter must let go of the picture before it is converted and returned.
    p.end();
    return picture.convertToFormat(QImage::Format_ARGB32);
}

struct ViewFixture : ::testing::Test {
    vqtesting::TempFolder folder{"vq-contents-view"};
    TContents view;
    void SetUp() override {
        SetInterfaceTexts(true);
        ASSERT_TRUE(vqtesting::WriteText(folder / "course.CP", kPractice));
        view.resize(240, 200);
        ASSERT_TRUE(view.LoadFromFile(folder / "course.CP", 3));
    }
    // Searches the model rather than the visible items, so rows under a collapsed theme are found
    // too. It gives nullptr for an unknown text, and most callers use the result unchecked.
    QTreeWidgetItem* Row(std::string_view text) {
        for (TContentsNode* n = view.Model().First(); n; n = view.Model().Next(n))
            if (n->Text == text) return view.ItemOf(n);
        return nullptr;
    }
};

}  // namespace

TEST_F(ViewFixture, StateImagesPerRow) {
    for (int i = 0; i < ciImageCount; ++i) {
        const QImage& image = view.StateImage(i);
        ASSERT_EQ(image.size(), QSize(16, 16)) << i;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "mask colour transparent, image " << i;
        EXPECT_EQ(qAlpha(image.pixel(8, 8)), 255) << "image " << i << " draws its middle";
    }
    // Fatal on a wrong count, because the next lines dereference the first top-level item.
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "Openings");
    EXPECT_EQ(view.topLevelItem(0)->childCount(), 2) << "the study item is not shown";
    EXPECT_TRUE(view.topLevelItem(0)->icon(0).isNull()) << "themes have no image";
    EXPECT_EQ(RowImage(Row("k1")), Expected(view, ciPractice, ciNone));

    TCourseUser user;
    user.SetTotalGames(4);
    // The arrays are set up after the total is known and before a slot is written. Slots 1 and 2
    // belong to k1 and k2; k3 and k4 keep untouched slots.
    user.SetupArrays();
    *user.ResultSlot(1) = {5, 0, 30};
    *user.ResultSlot(2) = {0, 1, 12};
    // The leading 5 in k1's record brings the points-lost overlay. k2 has 0 there and gets the
    // done image alone, and k3, with nothing recorded, shows no image.
    view.MarkForPractice(user);
    struct Mark {
        const char* text;
        int state;
        int overlay;
    } marks[] = {
        {"k1", ciPracticeDone, ciPointsLost}, {"k2", ciPracticeDone, ciNone}, {"k3", ciNone, ciNone}};
    for (const auto& r : marks)
        EXPECT_EQ(RowImage(Row(r.text)), Expected(view, r.state, r.overlay)) << r.text;
    // The same records now give k1 a different pair of images, so this marking replaces the
    // practice images without a reload.
    view.MarkForStatistics(user);
    EXPECT_EQ(RowImage(Row("k1")), Expected(view, ciWorked, ciTestDone));

    view.Model().SelectTheme(2, 0);
    // Selecting in the model does not by itself count as shown here; this call brings the tree in
    // line with it before the picture is taken.
    view.ShowModelState();
    view.setCurrentItem(Row("k1"));
    view.topLevelItem(0)->setExpanded(true);
    // grab() renders the widget without showing it. Only the saving is checked; no pixel of this
    // picture is compared.
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(vqtesting::BinaryPath("contents_view.png"))));
}

TEST_F(ViewFixture, ExpansionAndSelectionBothWays) {
    TContentsModel& model = view.Model();
    EXPECT_EQ(view.currentItem(), view.topLevelItem(0));
    EXPECT_FALSE(view.topLevelItem(0)->isExpanded());

    // Both numbers count from 1: the second theme, then its second subtheme, which is Pawns. The
    // whole theme opens, so Rooks is expanded as well although it is only a neighbour.
    view.SelectTheme(2, 2);
    EXPECT_EQ(view.currentItem(), Row("Pawns"));
    EXPECT_TRUE(Row("Endings")->isExpanded() && Row("Rooks")->isExpanded() && Row("Pawns")->isExpanded());
    EXPECT_FALSE(Row("Openings")->isExpanded());

    // The user's clicks reach the model.
    Row("Openings")->setExpanded(true);
    EXPECT_TRUE(model.TopNodes()[0]->Expanded);
    Row("Rooks")->setExpanded(false);
    EXPECT_FALSE(view.NodeOf(Row("Rooks"))->Expanded);
    view.setCurrentItem(Row("k2"));
    EXPECT_EQ(model.Selected(), view.NodeOf(Row("k2")));
    EXPECT_EQ(model.SelectedThemeName(), "Openings");
    EXPECT_EQ(model.SelectionPosition(), (std::pair<int, int>{2, 2}));

    view.OpenTheme(2, true, true);
    // The selection lands on the first subtheme, not on the row of Endings itself.
    // SelectSubTheme(1) below then goes to k3, the first row under Rooks.
    EXPECT_EQ(view.currentItem(), Row("Rooks"));
    EXPECT_FALSE(Row("Openings")->isExpanded()) << "themes before it collapse";
    EXPECT_TRUE(Row("Endings")->isExpanded());
    view.SelectSubTheme(1);
    EXPECT_EQ(view.currentItem(), Row("k3"));
}

// The owner refuses a row (as a test refuses an exercise it has ended) by
// putting the model's selection back while the view moves to it: by key or
// by click, the highlighted row is then the one the model keeps.
TEST_F(ViewFixture, RefusedRowLeavesTheKeptRowHighlighted) {
    view.SelectTheme(1, 0);
    view.setCurrentItem(Row("k1"));
    QObject::connect(&view, &QTreeWidget::currentItemChanged, &view, [this](QTreeWidgetItem* current) {
        // Putting the selection back can raise this signal again with k1 as the current row; the
        // early return ends it there.
        if (current != Row("k2")) return;
        // The model is changed first, because ShowModelState takes the row to highlight from it.
        view.Model().Select(view.NodeOf(Row("k1")));
        view.ShowModelState();
    });
    view.show();
    for (const char* road : {"key", "click"}) {
        if (road == std::string_view("key")) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(&view, &down);
        } else {
            // The rectangle is in viewport coordinates, so the mouse events go to the viewport and
            // not to the view.
            const QPoint at = view.visualItemRect(Row("k2")).center();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent click(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(view.viewport(), &click);
            }
        }
        // Queued work runs before the checks, so a late change of the highlight would be seen.
        QApplication::processEvents();
        EXPECT_EQ(view.currentItem(), Row("k1")) << road;
        // Qt keeps the current row and the selected rows apart, so a correct current row alone
        // would not prove the highlight.
        EXPECT_EQ(view.selectedItems(), QList<QTreeWidgetItem*>{Row("k1")}) << road;
        EXPECT_EQ(view.Model().Selected(), view.NodeOf(Row("k1"))) << road;
    }
}

TEST_F(ViewFixture, MissingFileShowsTheMessage) {
    QString shown;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& d) {
        // The text is read before OK is clicked, while the dialog and its label still exist.
        shown = d.findChild<QLabel*>("Message")->text();
        vqplatform::ClickNamed(d, "OK");
    });
    const std::string missing = folder / "none.CS";
    EXPECT_FALSE(view.LoadFromFile(missing, 2));
    // The hook refers to the local variable shown and must be gone before this test returns.
    vqplatform::SetModalDialogHook({});
    EXPECT_EQ(shown.toStdString(), "Unable to read file " + missing);
    // SetUp had loaded a valid course, so a failed load empties the tree and the selection instead
    // of keeping the old contents.
    EXPECT_EQ(view.topLevelItemCount(), 0);
    EXPECT_EQ(view.Model().Selected(), nullptr);
}

}  // namespace vqschool
