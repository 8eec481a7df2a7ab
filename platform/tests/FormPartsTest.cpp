// The labels and context menus the forms are built from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/FormParts.h"

namespace vqplatform {
namespace {

// Checks what the form helpers hand back and how they react to events. The first test runs a table
// of MakeLabel calls against one parent and compares parent, object name, geometry and text. The
// second wires PopupContextMenu to a widget in a shown window, sends it a right click and looks at
// the menu's position, then emits the signal again once the context object is gone.
TEST(FormParts, LabelsAreNamedPlacedAndCaptioned) {
    QWidget parent;
    const struct {
        const char* name;
        std::function<QLabel*()> make;
        const char* objectName;
        QRect bounds;
        const char* text;
    } cases[] = {
        // Qt's first geometry of a child widget.
        {"named, not placed", [&] { return MakeLabel(&parent, "lblA"); }, "lblA", {0, 0, 100, 30}, ""},
        {"placed",
         [&] { return MakeLabel(&parent, "lblB", QRect(8, 40, 384, 20)); },
         "lblB",
         {8, 40, 384, 20},
         ""},
        {"captioned",
         [&] { return MakeLabel(&parent, "lblC", QRect(4, 6, 70, 16), "Solved"); },
         "lblC",
         {4, 6, 70, 16},
         "Solved"},
        {"unnamed",
         [&] { return MakeLabel(&parent, nullptr, QRect(1, 2, 3, 4), "x"); },
         "",
         {1, 2, 3, 4},
         "x"},
    };
    for (const auto& c : cases) {
        const QLabel* label = c.make();
        EXPECT_EQ(label->parentWidget(), &parent) << c.name;
        EXPECT_EQ(label->objectName().toStdString(), c.objectName) << c.name;
        EXPECT_EQ(label->geometry(), c.bounds) << c.name;
        EXPECT_EQ(label->text().toStdString(), c.text) << c.name;
    }
}

// A right click readies the menu and pops it up under the mouse: on a plain
// widget where it is clicked, on a scroll area where its viewport is.
TEST(FormParts, ContextMenuPopsUpWhereAsked) {
    // The factories return QWidget so that both kinds run through the same steps; scrollArea
    // states which kind the cast below must find.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        bool scrollArea;
    } cases[] = {
        {"plain widget", [] { return std::make_unique<QWidget>(); }, false},
        {"tree", [] { return std::make_unique<QTreeWidget>(); }, true},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setGeometry(100, 100, 300, 300);
        std::unique_ptr<QWidget> widget = c.make();
        widget->setParent(&window);
        widget->setGeometry(20, 30, 200, 200);
        window.show();
        QMenu menu;
        menu.addAction("item");
        int prepared = 0;
        {
            // The inner block bounds the life of the context, so the connection is gone before the
            // signal is emitted by hand below.
            QObject context;
            PopupContextMenu(widget.get(), &context, [&] {
                ++prepared;
                return &menu;
            });
            EXPECT_EQ(widget->contextMenuPolicy(), Qt::CustomContextMenu) << c.name;
            auto* area = qobject_cast<QAbstractScrollArea*>(widget.get());
            ASSERT_EQ(area != nullptr, c.scrollArea) << c.name;
            // Qt delivers mouse events of a scroll area to its viewport, so the click is sent
            // there and the expected menu corner is measured from there, not from the outer frame.
            QWidget* target = area != nullptr ? area->viewport() : widget.get();
            const QPoint at(15, 25);
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &click);
            EXPECT_EQ(prepared, 1) << c.name;
            EXPECT_TRUE(menu.isVisible()) << c.name;
            EXPECT_EQ(menu.pos(), target->mapToGlobal(at)) << c.name;
            menu.hide();
        }
        emit widget->customContextMenuRequested(QPoint(1, 1));
        EXPECT_EQ(prepared, 1) << c.name << ": the connection ends with its context";
        // Deleting the child takes it out of the window's child list, so the window does not
        // delete it a second time.
        widget.reset();
    }
}

}  // namespace
}  // namespace vqplatform
