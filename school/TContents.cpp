// TContents: the contents tree view over its model.
#include "school/TContents.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "platform/AnsiText.h"
#include "platform/Graphics.h"
#include "platform/TImageList.h"
#include "platform/TResourceStore.h"
#include "school/MyMessag.h"

namespace vqschool {

namespace {

// Mirrors the contents model in tree rows, with items_ leading from node to row and kNodeRole from
// row back to node. Rebuild makes the rows, ShowModelState then copies icons, expansion and
// selection into them, and showing_ mutes the signal handlers meanwhile. Both links are raw
// pointers, so the rows must be rebuilt whenever the model's nodes are replaced. The position of a
// name in this table is the number used as a node's state or overlay index.
constexpr const char* kImageNames[ciImageCount] = {"Image0",       "Image1",    "ImageStudy", "ImagePractice",
                                                   "ImageTypical", "ImageTest", "V_Test",     "User_PLUS",
                                                   "User_MINUS",   "V_PRACTICE"};
constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

TContents::TContents(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    vqplatform::TImageList list(16, 16);
    for (int i = 0; i < ciImageCount; ++i) {
        // Olive pixels become transparent, which lets an overlay leave the state image visible
        // beneath it. A picture that can't be added becomes an empty image and draws nothing.
        const int index =
            list.AddMasked(vqplatform::Resources().LoadBitmap(kImageNames[i]), vqplatform::clOlive);
        images_[static_cast<std::size_t>(i)] = index >= 0 ? list.Image(index) : QImage();
    }
    // The handlers write to the model only for the user's own actions. Without the showing_ test,
    // displaying the model would write back into it halfway through.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (TContentsNode* node = NodeOf(item); node && !showing_) node->Expanded = true;
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (TContentsNode* node = NodeOf(item); node && !showing_) node->Expanded = false;
    });
    // When no row is current, NodeOf gives null and the model is told to select nothing.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (!showing_) model_.Select(NodeOf(current));
    });
}

TContents::~TContents() = default;

const QIcon& TContents::IconOf(int state, int overlay) {
    // Each pair of state and overlay is drawn once and then served from the map, whose references
    // stay valid as more icons are added. A pair with both numbers negative keeps the empty icon.
    auto [it, added] = icons_.try_emplace({state, overlay});
    if (added && (state >= 0 || overlay >= 0)) {
        QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        // The state goes first and the overlay on top of it; an index outside the table is
        // skipped.
        if (state >= 0 && state < ciImageCount) p.drawImage(0, 0, images_[static_cast<std::size_t>(state)]);
        if (overlay >= 0 && overlay < ciImageCount)
            p.drawImage(0, 0, images_[static_cast<std::size_t>(overlay)]);
        p.end();
        it->second = QIcon(QPixmap::fromImage(picture));
    }
    return it->second;
}

bool TContents::LoadFromFile(std::string_view name, std::uint8_t kind) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = model_.LoadFromFile(name, kind);
    // Rebuilds after a failed load too, because the old rows would still point at nodes the model
    // no longer holds.
    Rebuild();
    QApplication::restoreOverrideCursor();
    // Comes after the cursor is restored, so the message box does not show the wait cursor.
    if (!ok) mymessag::MyMessageDlg(model_.LastError, vqviews::mkError, vqviews::Btn(vqviews::mbOK), 0);
    return ok;
}

// Collects one level of rows and inserts it in a single call, then descends. A null parent means
// the top level.
void TContents::AddRows(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<TContentsNode>>& nodes) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(nodes.size()));
    for (const auto& node : nodes) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, vqplatform::FromAnsi(std::string(NodeDisplayText(node->Text))));
        item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node.get())));
        items_[node.get()] = item;
        rows.push_back(item);
    }
    if (parent)
        parent->addChildren(rows);
    else
        addTopLevelItems(rows);
    // The second pass finds each parent row through items_, which the first pass has filled.
    for (const auto& node : nodes) AddRows(items_[node.get()], node->Children);
}

void TContents::Rebuild() {
    // Clearing the tree can change the current row, and that must not reach the model as a
    // selection.
    showing_ = true;
    setUpdatesEnabled(false);
    clear();
    items_.clear();
    AddRows(nullptr, model_.TopNodes());
    setUpdatesEnabled(true);
    showing_ = false;
    ShowModelState();
}

// Updates the row and everything below it, including rows hidden under a collapsed parent. The
// at() lookup throws for a node without a row, so the model's structure must match the last
// Rebuild.
void TContents::ShowNode(QTreeWidgetItem* item, const TContentsNode* node) {
    item->setIcon(0, IconOf(node->StateIndex, node->OverlayIndex));
    if (item->isExpanded() != node->Expanded) item->setExpanded(node->Expanded);
    for (const auto& child : node->Children) ShowNode(items_.at(child.get()), child.get());
}

void TContents::ShowModelState() {
    showing_ = true;
    setUpdatesEnabled(false);
    for (const auto& node : model_.TopNodes()) ShowNode(items_.at(node.get()), node.get());
    // With no selected node ItemOf gives null, and the tree is left without a current row.
    setCurrentItem(ItemOf(model_.Selected()));
    setUpdatesEnabled(true);
    showing_ = false;
    // Shown from inside the view's own key or click handling (the owner put
    // the selection back), the handling goes on to select the row it moved
    // to: once it is done, the highlight goes back to the current row.
    QTimer::singleShot(0, this, [this] {
        QTreeWidgetItem* current = currentItem();
        if (current == nullptr || selectedItems() == QList<QTreeWidgetItem*>{current}) return;
        // Changes the highlight only, not the current row, so no selection is sent to the model.
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    });
}

void TContents::SelectTheme(int theme, int subTheme) {
    // The model moves first, the view then takes over its current row, and only then can the
    // scroll find that row.
    model_.SelectTheme(theme, subTheme);
    ShowModelState();
    ScrollToSelection();
}

void TContents::SelectSubTheme(int n) {
    model_.SelectSubTheme(n);
    ShowModelState();
    ScrollToSelection();
}

void TContents::OpenTheme(int n, bool select, bool toFirstOpen) {
    model_.OpenTheme(n, select, toFirstOpen);
    ShowModelState();
    ScrollToSelection();
}

void TContents::MarkForPractice(TCourseUser& user) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.MarkForPractice(user);
    ShowModelState();
    QApplication::restoreOverrideCursor();
}

void TContents::MarkForStatistics(TCourseUser& user) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.MarkForStatistics(user);
    ShowModelState();
    QApplication::restoreOverrideCursor();
}

void TContents::ScrollToSelection() {
    if (QTreeWidgetItem* item = currentItem()) scrollToItem(item, QAbstractItemView::EnsureVisible);
}

QTreeWidgetItem* TContents::ItemOf(const TContentsNode* node) const {
    const auto it = items_.find(node);
    return it == items_.end() ? nullptr : it->second;
}

// A null item gives null; otherwise the pointer is good only until the model's nodes are replaced.
TContentsNode* TContents::NodeOf(const QTreeWidgetItem* item) const {
    return item ? static_cast<TContentsNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

}  // namespace vqschool
