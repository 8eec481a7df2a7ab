// Small pieces the forms are built from: a named label placed on its parent
// and a context menu popped up where it is asked for.
#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QLabel;
class QMenu;
class QObject;
class QWidget;

namespace vqplatform {

// A label on `parent` named `name`; placed at `bounds` where given.
QLabel* MakeLabel(QWidget* parent, const char* name);
QLabel* MakeLabel(QWidget* parent, const char* name, QRect bounds, const QString& text = {});

// A right click (or the menu key) on `widget` calls `prepare`, which readies
// the menu and returns it, and pops it up at the point asked for. A scroll
// area gives that point in its viewport. The connection ends with `context`.
void PopupContextMenu(QWidget* widget, QObject* context, std::function<QMenu*()> prepare);

}  // namespace vqplatform
