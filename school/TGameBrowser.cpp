// The game browser: the item list, the slots and the page.
#include "school/TGameBrowser.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/AnsiText.h"
#include "platform/TResourceStore.h"
#include "school/CourseSkin.h"
#include "school/TContents.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "views/TBoardPanel.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

// Shows the exercises of a contents tree as small board pictures, eight to a page, and turns a
// click on one into its record index. Open gathers the items around the tree's selection, sets the
// scroll bar and fills the first page; each fill looks the exercise up in the course by its text
// and reads it into the one shared line_. PanelClick only notes a list index and closes the
// dialog. Finish then finds the record, moves the tree's selection and drops what Open took. Open,
// the modal loop and Finish must run in this order, with the tree and the course alive throughout.
constexpr int kImageSize = 150;
constexpr int kStripHeight = 30;
constexpr int kSlotWidth = kImageSize + 4;
// 150 + 30 + 4 = 184: the picture starts at 2, the strip at 152, and 2 pixels are left below it.
constexpr int kSlotHeight = kImageSize + kStripHeight + 4;
constexpr int kScrollWidth = 18;

// Not owned. SetGameBrowser sets it, and the registered browser clears it in its destructor.
TGameBrowser* theBrowser = nullptr;

// Walks depth first and lists only nodes without children, so the items keep the tree's order and
// groups leave no entry of their own.
void AddLeaves(const TContentsNode& node, const TContentsNode* selected, TBrowserItems& out) {
    for (const auto& child : node.Children) {
        if (child->HasChildren()) {
            AddLeaves(*child, selected, out);
            continue;
        }
        // The size before the push is the index this node is about to get: with three items listed
        // it becomes 3.
        if (child.get() == selected) out.Current = static_cast<int>(out.Items.size());
        out.Items.push_back({child->Text, BrowserItemState(*child)});
    }
}

// A child is compared before its own subtree, so among equal texts the first one in tree order
// wins. Groups are compared too, not only exercises.
const TContentsNode* FindInSubtree(const TContentsNode& node, std::string_view text) {
    for (const auto& child : node.Children) {
        if (child->Text == text) return child.get();
        if (const TContentsNode* found = FindInSubtree(*child, text)) return found;
    }
    return nullptr;
}

// Each component takes two hex digits padded with zeros: 128, 0, 0 gives "color: #800000;".
// Without the padding a small component would shorten the number and change the colour.
QString ColorStyle(vqplatform::TColor color) {
    return QString("color: #%1%2%3;")
        .arg(vqplatform::RedOf(color), 2, 16, QChar('0'))
        .arg(vqplatform::GreenOf(color), 2, 16, QChar('0'))
        .arg(vqplatform::BlueOf(color), 2, 16, QChar('0'));
}

}  // namespace

int BrowserItemState(const TContentsNode& node) {
    if (node.StateIndex == ciPracticeDone || node.StateIndex == ciWorked) return 1;
    if (node.StateIndex == ciTestDone) return 2;
    return 0;
}

TBrowserItems CollectBrowserItems(const TContentsModel& tree) {
    TBrowserItems out;
    const TContentsNode* selected = tree.Selected();
    if (selected != nullptr && selected->HasChildren()) {
        // The selected theme is not a leaf, so nothing below it matches and Current stays 0.
        AddLeaves(*selected, selected, out);
    } else if (selected != nullptr && selected->Parent != nullptr) {
        AddLeaves(*selected->Parent, selected, out);
    } else {
        // A top-level exercise, or no selection: the whole course.
        for (const auto& top : tree.TopNodes()) {
            if (top->HasChildren()) {
                AddLeaves(*top, selected, out);
                continue;
            }
            if (top.get() == selected) out.Current = static_cast<int>(out.Items.size());
            out.Items.push_back({top->Text, BrowserItemState(*top)});
        }
    }
    return out;
}

TContentsNode* FindBrowserNode(const TContentsModel& tree, std::string_view text) {
    const TContentsNode* from = tree.Selected();
    if (from != nullptr && from->Parent != nullptr) from = from->Parent;
    // A miss in the subtree returns null; the top level is not tried after it. The cast only
    // undoes the const that the search added to the tree's nodes.
    if (from != nullptr && from->HasChildren()) return const_cast<TContentsNode*>(FindInSubtree(*from, text));
    for (const auto& top : tree.TopNodes())
        if (top->Text == text) return top.get();
    return nullptr;
}

TGameBrowser* GameBrowser() {
    return theBrowser;
}

void SetGameBrowser(TGameBrowser* browser) {
    theBrowser = browser;
}

TGameBrowser::TGameBrowser(QWidget* parent) : TCourseForm(parent), ScrollBar1(nullptr) {
    HelpContext = 1009;
    setObjectName("GameBrowser");
    for (int i = 0; i < kSlotCount; ++i) {
        TSlot& s = Slots[static_cast<std::size_t>(i)];
        const QByteArray n = QByteArray::number(i + 1);
        // Four slots to a row with gaps of 4: i = 5 is column 1, row 1, at x = 4 + 158 = 162 and y
        // = 4 + 188 = 192.
        const QRect bounds(4 + (i % 4) * (kSlotWidth + 4), 4 + (i / 4) * (kSlotHeight + 4), kSlotWidth,
                           kSlotHeight);
        s.Panel = AddPanel(("Panel" + n).constData(), this, bounds);
        s.Image = new QLabel(s.Panel->Widget());
        s.Image->setObjectName("Image" + n);
        s.Image->setGeometry(2, 2, kImageSize, kImageSize);
        s.Picture.SetSize(kImageSize, kImageSize);
        s.Strip = AddPanel(("PanelStrip" + n).constData(), s.Panel->Widget(),
                           QRect(2, kImageSize + 2, kImageSize, kStripHeight));
        QWidget* strip = s.Strip->Widget();
        s.ImageMove = new QLabel(strip);
        s.ImageMove->setObjectName("ImageMove" + n);
        s.ImageMove->setGeometry(2, 3, 24, 24);
        s.Label = new QLabel(strip);
        s.Label->setObjectName("Label" + n);
        s.Label->setGeometry(28, 0, kImageSize - 28 - 30, kStripHeight);
        s.Label->setAlignment(Qt::AlignCenter);
        s.Label->setWordWrap(true);
        s.LabelS = new QLabel(strip);
        s.LabelS->setObjectName("Label" + n + "S");
        s.LabelS_ = new QLabel(strip);
        s.LabelS_->setObjectName("Label" + n + "S_");
        for (QLabel* l : {s.LabelS, s.LabelS_}) {
            // Both numbers start at the top of the strip; FillSlot moves one of them 13 pixels
            // down.
            l->setGeometry(kImageSize - 30, 0, 28, 14);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont f = l->font();
            f.setPointSize(7);
            l->setFont(f);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{s.Panel->Widget(), s.Image, strip, s.ImageMove,
                                                          s.Label, s.LabelS, s.LabelS_}) {
            // The slot number, from 1, goes on the panel and on every widget within it, because a
            // click reaches the innermost one. eventFilter reads the property back.
            w->setProperty("browserSlot", i + 1);
            w->installEventFilter(this);
        }
    }
    const int right = 4 + 4 * (kSlotWidth + 4);
    PanelScrollBar = AddPanel("PanelScrollBar", this, QRect(right, 4, kScrollWidth, 2 * kSlotHeight + 4));
    ScrollBar1.Widget()->setParent(PanelScrollBar->Widget());
    ScrollBar1.Widget()->setObjectName("ScrollBar1");
    ScrollBar1.SetBounds(0, 0, kScrollWidth, 2 * kSlotHeight + 4);
    // Positions are item numbers from 1, not list indexes. The small step of 4 is one row and the
    // large step of 8 a whole page.
    ScrollBar1.SetMin(1);
    ScrollBar1.SetSmallChange(4);
    ScrollBar1.SetLargeChange(8);
    ScrollBar1.OnChange = [this] { ScrollBar1Change(); };
    setFixedSize(right + kScrollWidth + 4, 8 + 2 * kSlotHeight + 4);
    // The diagram is centred in the picture: (150 - 144) / 2 leaves 3 pixels on each side.
    offset_ = QPoint((kImageSize - kDiagram) / 2, (kImageSize - kDiagram) / 2);
}

TGameBrowser::~TGameBrowser() {
    // Only the registered browser clears the pointer; destroying another one leaves the
    // registration as it is.
    if (theBrowser == this) theBrowser = nullptr;
}

// The modal result is not needed: chosen_ alone tells Finish whether a slot was clicked.
int TGameBrowser::Browse(TContents& tree, bool showRatings, ExerciseSource* course) {
    Open(tree, showRatings, course);
    ShowCourseModal();
    return Finish();
}

void TGameBrowser::Open(TContents& tree, bool showRatings, ExerciseSource* course) {
    tree_ = &tree;
    setWindowTitle(FromAnsi(tree.Model().TreeTitle));
    for (TSlot& s : Slots) {
        s.LabelS->setVisible(showRatings);
        s.LabelS_->setVisible(showRatings);
    }
    TakeSkin();
    course_ = course;
    CollectItems();
    const int count = static_cast<int>(items_.size());
    // Indexes 0 to 7 are on the first page anyway. Beyond that, the index used as a position from
    // 1 puts the item before the selection in slot 1: with index 10 of 20 the page shows indexes 9
    // to 16 and the selection is in slot 2.
    const int first = count > kSlotCount && current_ > 7 ? current_ : 1;
    ScrollBar1.SetVisible(count > kSlotCount);
    // The page is shown once, below, whatever the position was.
    ScrollBar1.OnChange = nullptr;
    // An empty list still needs a maximum not below the minimum of 1.
    ScrollBar1.SetMax(std::max(count, 1));
    ScrollBar1.SetPosition(first);
    ScrollBar1.OnChange = [this] { ScrollBar1Change(); };
    ShowPage(first);
    // Closing the browser without a click leaves -1, and Finish then changes no selection.
    chosen_ = -1;
}

int TGameBrowser::Finish() {
    int result = -1;
    // The range check covers both no choice (-1) and an index past the list's end.
    if (chosen_ >= 0 && chosen_ < static_cast<int>(items_.size()) && tree_ != nullptr) {
        const std::string text = items_[static_cast<std::size_t>(chosen_)].Text;
        // The same key as in FillSlot, so the index returned is that of the record the slot
        // showed.
        if (course_ != nullptr) result = course_->IndexOfKey(TCourseData::ExerciseKey(0, text));
        SelectByText(*tree_, text);
    }
    line_.Clear();
    items_.clear();
    tree_ = nullptr;
    course_ = nullptr;
    return result;
}

void TGameBrowser::CollectItems() {
    items_.clear();
    current_ = 0;
    if (tree_ == nullptr) return;
    TBrowserItems collected = CollectBrowserItems(tree_->Model());
    items_ = std::move(collected.Items);
    current_ = collected.Current;
}

// A text that is not found leaves the tree's selection alone.
void TGameBrowser::SelectByText(TContents& tree, std::string_view text) {
    if (TContentsNode* node = FindBrowserNode(tree.Model(), text)) tree.setCurrentItem(tree.ItemOf(node));
}

void TGameBrowser::ShowSlot(int slot, bool on) {
    Slots[static_cast<std::size_t>(slot - 1)].Panel->Widget()->setVisible(on);
}

void TGameBrowser::ShowPage(int first) {
    for (int i = 1; i <= kSlotCount; ++i) {
        // Both the position and the slot count from 1: position 9, slot 1 gives index 8. Slots
        // past the list's end are hidden.
        const int item = first + i - 2;
        if (item >= 0 && item < static_cast<int>(items_.size()))
            FillSlot(item, i);
        else
            ShowSlot(i, false);
    }
}

void TGameBrowser::FillSlot(int item, int slot) {
    TBrowserItem& it = items_[static_cast<std::size_t>(item)];
    TSlot& s = Slots[static_cast<std::size_t>(slot - 1)];
    // Only bits 0 and 1 hold the state; the mask keeps the read bit, 32, out of it when a page is
    // shown again.
    const int state = it.Flags & 3;
    const bool current = item == current_;
    const bool invertBoard = CourseCfg != nullptr && CourseCfg->InvertBoard;
    const bool invertBlack = CourseCfg != nullptr && CourseCfg->InvertBlack;

    std::uint16_t rating = 0;
    std::int16_t second = 0, maxPoints = 0;
    const int index = course_ != nullptr ? course_->IndexOfKey(TCourseData::ExerciseKey(0, it.Text)) : -1;
    const bool read = index >= 0 && course_->ReadExercise(index, &line_, rating, second, maxPoints);
    bool white = true, flipped = false;
    std::string name = it.Text;
    if (read) {
        it.Flags |= kBrowserItemRead;
        white = line_.SideToMove() == vqchess::White;
        // With White to move only InvertBoard turns the arrow and the numbers; with Black to move
        // either setting does.
        flipped = white ? invertBoard : (invertBlack || invertBoard);
        s.LabelS->setText(QString::number(rating));
        s.LabelS_->setText(QString::number(maxPoints));
    } else {
        // line_ still holds the exercise read for an earlier slot; without the clearing its
        // position would be drawn here.
        line_.Clear();
        s.LabelS->setText("???");
        s.LabelS_->setText(QString());
        name = "??? " + it.Text;
    }

    s.ArrowName = MoveArrowResource(1, white, !flipped);
    s.ImageMove->setPixmap(QPixmap::fromImage(vqplatform::Resources().LoadImage(s.ArrowName.c_str())));

    vqviews::LineToChessPosition(line_, s.Position);
    s.Position.Side = white ? 0 : 1;
    s.Picture.Canvas().Brush.Color = vqplatform::clBtnFace;
    // The picture is reused from page to page and the diagram leaves a margin, so the ground is
    // painted first.
    s.Picture.Canvas().FillRect({0, 0, s.Picture.Width(), s.Picture.Height()});
    vqviews::DrawPositionOnCanvas(s.Picture.Canvas(), offset_, s.Position, vqviews::bms18, Background,
                                  invertBlack && !white, true);
    s.Image->setPixmap(QPixmap::fromImage(s.Picture.Image()));

    // True when white and flipped are equal. The maximum score then stands at the top and the
    // rating 13 pixels down; otherwise the rating is on top.
    const bool swap = (white && flipped) || (!white && !flipped);
    s.LabelS->move(s.LabelS->x(), swap ? 13 : 0);
    s.LabelS_->move(s.LabelS_->x(), swap ? 0 : 13);

    if (state > 0) {
        std::string solved = CommonTexts[Common::Solved];
        // A text such as "Solved:" loses its colon, so that the name ends in "(Solved)".
        if (!solved.empty() && solved.back() == ':') solved.pop_back();
        name += " (" + solved + ")";
    }
    s.Label->setText(FromAnsi(name));
    s.Label->setStyleSheet(ColorStyle(current ? vqplatform::clFuchsia : vqplatform::clMaroon));
    const bool enabled = state != 2;
    s.Image->setEnabled(enabled);
    s.Label->setEnabled(enabled);
    s.LabelS->setEnabled(enabled);
    ShowSlot(slot, true);
}

void TGameBrowser::PanelClick(int slot) {
    // Position 9 and slot 3 give index 10. With a hidden scroll bar the position is 1, so slot 1
    // gives index 0.
    chosen_ = ScrollBar1.Position() + slot - 2;
    done(1);
}

void TGameBrowser::paintEvent(QPaintEvent* event) {
    const vqplatform::TBitmap& back = CourseSkin().MainPanel;
    if (!back.Empty()) {
        QPainter p(this);
        p.drawTiledPixmap(rect(), QPixmap::fromImage(back.Image()));
        return;
    }
    TCourseForm::paintEvent(event);
}

void TGameBrowser::showEvent(QShowEvent* event) {
    TCourseForm::showEvent(event);
    // With the focus on the bar, the keys page through the list at once.
    if (ScrollBar1.Visible()) ScrollBar1.Widget()->setFocus();
}

bool TGameBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant slot = watched->property("browserSlot");
        if (slot.isValid()) {
            PanelClick(slot.toInt());
            // The event ends here; passed on, it would reach the panel, which has the same filter,
            // and count as a second click.
            return true;
        }
    }
    return TCourseForm::eventFilter(watched, event);
}

}  // namespace vqschool
