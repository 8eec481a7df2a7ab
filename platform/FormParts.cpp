// Labels and context menus of the forms.
#include "platform/FormParts.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMenu>

namespace vqplatform {

// Builds labels and wires context menus to widgets. Each label is a child of its parent, so Qt
// deletes it together with the parent.
QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect bounds, const QString& text) {
    auto* label = new QLabel(text, parent);
    // A null name is allowed here and leaves the object name unset.
    if (name != nullptr) label->setObjectName(name);
    label->setGeometry(bounds);
    return label;
}

void PopupContextMenu(QWidget* widget, QObject* context, std::function<QMenu*()> prepare) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, context,
                     [widget, prepare = std::move(prepare)](const QPoint& p) {
                         const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                         QWidget* origin = area != nullptr ? area->viewport() : widget;
                         // prepare runs anew on each request and must not return null. popup
                         // returns at once, so the menu has to outlive this handler.
                         prepare()->popup(origin->mapToGlobal(p));
                     });
}

}  // namespace vqplatform
