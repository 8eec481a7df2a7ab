// The vertical scroll bar.
#include "platform/TVertScrollBar.h"

namespace vqplatform {

TVertScrollBar::TVertScrollBar(QWidget* parent) : bar_(new QScrollBar(Qt::Vertical, parent)) {
    changed_ = QObject::connect(bar_, &QScrollBar::valueChanged, bar_, [this] {
        if (OnChange) OnChange();
    });
}

TVertScrollBar::~TVertScrollBar() {
    QObject::disconnect(changed_);
    // The parent widget owns the bar when there is one.
    if (bar_ != nullptr && bar_->parent() == nullptr) delete bar_;
}

}  // namespace vqplatform
