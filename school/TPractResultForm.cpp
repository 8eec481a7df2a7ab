// The practice results window.
#include "school/TPractResultForm.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "school/CourseSkin.h"
#include "school/TContents.h"
#include "school/TGameBrowser.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/core/ExerciseSource.h"
#include "school/core/LangText.h"
#include "school/core/TBaseCourse.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

// Shows a pupil's practice results for one course: a tree of themes and exercises on the left, a
// bar per theme on the right, and details of the selected node below the bars. Open loads the tree
// and ShowTree attaches the pupil and selects the first node; from then on a selection change runs
// ContentsChange, which refills the details and brings the theme's bar into view. The radio
// buttons beside the bars and the scroll bar feed back into that same selection. Two flags,
// hooked_ and radioHooked_, are lowered while code changes the tree or the buttons, so that its
// own changes are not taken for the pupil's.
constexpr int kButtonRow = 36;
constexpr int kRadioWidth = 20;
constexpr int kScrollWidth = 16;

using vqplatform::MakeLabel;

// Takes out the ampersand that marks a shortcut letter in captions, so "&User" becomes "User" in a
// window title, where it would show as a plain character.
std::string WithoutAmpersand(std::string text) {
    std::erase(text, '&');
    return text;
}

}  // namespace

TPractResultForm::TPractResultForm(TMainForm* owner) : TCourseForm(owner), owner_(owner) {
    HelpContext = 1027;
    setObjectName("PractResultForm");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    pnlContents = AddPanel("pnlContents", this, QRect(0, 0, 177, 400));
    Contents = new TContents(pnlContents->Widget());
    Contents->setObjectName("Contents");
    Contents->setRootIsDecorated(false);
    Contents->setContextMenuPolicy(Qt::CustomContextMenu);
    ContentsMenu = new QMenu(this);
    miBrowse = ContentsMenu->addAction(FromAnsi(CommonTexts[Common::Browse]));
    miBrowse->setObjectName("miBrowse");
    QObject::connect(miBrowse, &QAction::triggered, this, [this] { btBrowseClick(); });
    QObject::connect(Contents, &QWidget::customContextMenuRequested, this,
                     [this](QPoint at) { ContentsMenu->popup(Contents->viewport()->mapToGlobal(at)); });
    // ShowTree keeps hooked_ down while it rebuilds the tree, so half-prepared selections do not
    // reach ContentsChange.
    QObject::connect(Contents, &QTreeWidget::currentItemChanged, this, [this] {
        if (hooked_) ContentsChange();
    });
    Contents->viewport()->installEventFilter(this);

    pnlRight = AddPanel("pnlRight", this, QRect(177, 0, 400, 400));
    QWidget* right = pnlRight->Widget();
    lblStatThemes = MakeLabel(right, "lblStatThemes", QRect(8, 4, 300, 16),
                              FromAnsi(TestsTexts[Tests::StatisticsOnThemes]));
    rgStatTheme.Widget()->setParent(right);
    rgStatTheme.Widget()->setObjectName("rgStatTheme");
    // Setting the item from code may also fire OnClick; radioHooked_ keeps that from selecting a
    // theme in the tree.
    rgStatTheme.OnClick = [this] {
        if (radioHooked_) rgStatThemeClick();
    };
    PlaceControl(UserStatThemes1, right, QRect(8 + kRadioWidth, 24, 300, 200));
    UserStatThemes1.Widget()->setObjectName("UserStatThemes1");
    SB1.Widget()->setParent(right);
    SB1.Widget()->setObjectName("SB1");
    // The scroll position counts from 0 while the first visible theme counts from 1, so the
    // handlers add or take 1 between the two.
    SB1.SetMin(0);
    SB1.OnChange = [this] { SB1Change(); };

    pnlInfo = AddPanel("pnlInfo", right, QRect(8, 230, 380, 120));
    QWidget* info = pnlInfo->Widget();
    GameInfo_Title = MakeLabel(info, "GameInfo_Title", QRect(4, 2, 370, 16));
    GameInfo_Title->setWordWrap(true);
    pnlUserThemeInfo = AddPanel("pnlUserThemeInfo", info, QRect(4, 20, 370, 80));
    QWidget* theme = pnlUserThemeInfo->Widget();
    MakeLabel(theme, "lblSolved", QRect(4, 6, 70, 16), FromAnsi(CommonTexts[Common::Solved]));
    lblSolvedCount = MakeLabel(theme, "lblSolvedCount", QRect(80, 6, 40, 16));
    MakeLabel(theme, "lblSolvedFrom", QRect(124, 6, 40, 16), FromAnsi(CommonTexts[Common::From]));
    lblThemeCount = MakeLabel(theme, "lblThemeCount", QRect(168, 6, 40, 16));
    MakeLabel(theme, "lblSuccessText", QRect(4, 28, 70, 16), FromAnsi(TestsTexts[Tests::Success2]));
    lblSuccess = MakeLabel(theme, "lblSuccess", QRect(80, 28, 60, 16));
    // Lies on the same rectangle as pnlUserThemeInfo; ContentsChange shows one and hides the
    // other, for a theme or for an exercise.
    pnlUserGameInfo = AddPanel("pnlUserGameInfo", info, QRect(4, 20, 370, 80));
    QWidget* game = pnlUserGameInfo->Widget();
    MakeLabel(game, "lblScoreText", QRect(4, 6, 70, 16), FromAnsi(CommonTexts[Common::Score]));
    lblScore = MakeLabel(game, "lblScore", QRect(80, 6, 40, 16));
    MakeLabel(game, "lblScoreFrom", QRect(124, 6, 40, 16), FromAnsi(CommonTexts[Common::From]));
    lblMaxScore = MakeLabel(game, "lblMaxScore", QRect(168, 6, 40, 16));
    MakeLabel(game, "lblPenaltyText", QRect(4, 24, 70, 16), FromAnsi(CommonTexts[Common::Penalty]));
    lblPenalty = MakeLabel(game, "lblPenalty", QRect(80, 24, 40, 16));
    MakeLabel(game, "lblTimeText", QRect(4, 42, 70, 16), FromAnsi(CommonTexts[Common::Time]));
    lblTime = MakeLabel(game, "lblTime", QRect(80, 42, 40, 16));
    lblSeconds = MakeLabel(game, "lblSeconds", QRect(124, 42, 80, 16), FromAnsi(TestsTexts[Tests::Seconds]));
    GameInfo_NoPlay = MakeLabel(game, "GameInfo_NoPlay", QRect(4, 60, 360, 16));
    pnlUserGameInfo->Widget()->hide();

    btClose = AddButton("btCancel", this, QRect(0, 0, 80, 26), CommonTexts[Common::Close], 2);
    SetCancelSkinButton(btClose);

    if (CourseCfg != nullptr) {
        // The saved order is top, left, height, width, contents width, and the destructor must
        // write it the same way. The bounds are used only when height and width are both positive;
        // the contents width is kept at 40 or more in either case.
        const auto& w = CourseCfg->PracticeWindow;
        if (w[2] > 0 && w[3] > 0) {
            move(w[1], w[0]);
            resize(w[3], w[2]);
        }
        contentsWidth_ = std::max(w[4], 40);
    } else {
        resize(570, 445);
    }
    // Room for the contents, a theme's bar and the information panel.
    setMinimumSize(520, 340);
    Layout();
}

// Saves the window bounds, and the selected theme as the course's last one. The hook goes down
// first so that a selection change during teardown does not run ContentsChange on a window being
// taken apart.
TPractResultForm::~TPractResultForm() {
    hooked_ = false;
    if (CourseCfg != nullptr) {
        CourseCfg->PracticeWindow = {y(), x(), height(), width(), contentsWidth_};
    }
    // nTheme counts from 0 and courses from 1; the range test keeps a course number that was never
    // set, or is out of range, from indexing it.
    if (owner_ != nullptr && owner_->UserCfg != nullptr && course_ >= 1 && course_ <= kCourseCount)
        owner_->UserCfg->nTheme[static_cast<std::size_t>(course_ - 1)] =
            Contents->Model().SelectedThemeNumber();
}

// Fills the window before it is shown; false when there is no course data, and then it must not be
// shown. The pupil is held by pointer and has to outlive the window.
bool TPractResultForm::Open(int course, int theme, TCourseUser& pupil) {
    TCourseData* data = owner_ != nullptr ? owner_->CourseData : nullptr;
    if (data == nullptr) return false;
    course_ = course;
    base_ = data->GetCourseBase(course);
    pupil_ = &pupil;
    // Only the caption loses its ampersands; the pupil's name is shown as it is.
    setWindowTitle(FromAnsi(WithoutAmpersand(CommonTexts[Common::User]) + ": " + pupil.UserName() + " - " +
                            TestsTexts[Tests::PracticeResults]));
    hooked_ = false;
    if (course == 2)
        data->LoadAltPracticeTree(course, static_cast<TContents*>(nullptr), *Contents);
    else
        data->LoadCourseTrees(course, static_cast<TContents*>(nullptr), *Contents);
    // The offset added to an exercise's own number to find its result slot: with offset 100,
    // exercise 7 is read from slot 107. It has to be set before ShowTree selects a node.
    if (course >= 1 && course <= static_cast<int>(data->CourseTitles.size()))
        Contents->Model().ExerciseOffset =
            static_cast<std::int16_t>(data->CourseTitles[static_cast<std::size_t>(course - 1)].Number);
    ShowTree(theme, pupil);
    return true;
}

// Marks the loaded tree with the pupil's results and shares its model with the bars. The old
// selection is cleared with the hook down; the hook is raised before the first node is selected,
// so that this selection fills the details.
void TPractResultForm::ShowTree(int theme, TCourseUser& pupil) {
    pupil_ = &pupil;
    hooked_ = false;
    Contents->MarkForStatistics(pupil);
    UserStatThemes1.Attach(&Contents->Model(), &pupil);
    Contents->Model().Select(nullptr);
    Contents->ShowModelState();
    hooked_ = true;
    if (TContentsNode* first = Contents->Model().First()) SelectNode(first);

    const int themes = UserStatThemes1.ThemeCount();
    // The items carry no captions, since the bars beside them stand for the themes.
    rgStatTheme.SetItems(std::vector<std::string>(static_cast<std::size_t>(themes)));
    radioHooked_ = false;
    rgStatTheme.SetItemIndex(theme - 1);
    radioHooked_ = true;

    const TCourseSkin& skin = CourseSkin();
    // Without a button picture in the skin the window keeps its plain look. The brush is stored
    // because DressRadioItems applies it again each time the items are rebuilt.
    if (!skin.ButtonPanel.Empty()) {
        brush_ = skin.ButtonPanel;
        UserStatThemes1.SetBackground(skin.MainPanel);
        TakeSkin();
        DressRadioItems();
    }
    FormResize();
}

void TPractResultForm::SelectNode(const TContentsNode* node) {
    Contents->setCurrentItem(Contents->ItemOf(node));
}

void TPractResultForm::DressRadioItems() {
    if (!brush_.Empty()) rgStatTheme.SetButtonBrush(brush_);
    rgStatTheme.SetButtonCursor(kPointingHandCursor);
}

// Shows the selected node: solved counts for a node with children, the pupil's score for a single
// exercise. The node is read from the model, not from the tree widget, so the model must already
// hold the new selection.
void TPractResultForm::ContentsChange() {
    const TContentsNode* node = Contents->Model().Selected();
    if (node == nullptr || pupil_ == nullptr) return;
    GameInfo_Title->setText(FromAnsi(node->Text));
    // heightForWidth gives the height of the wrapped title; when it gives nothing positive, the
    // size hint is used.
    const int titleHeight = GameInfo_Title->heightForWidth(GameInfo_Title->width()) > 0
                                ? GameInfo_Title->heightForWidth(GameInfo_Title->width())
                                : GameInfo_Title->sizeHint().height();
    GameInfo_Title->resize(GameInfo_Title->width(), titleHeight);
    // The panel grows with the title: a title 32 high makes it 118, and the inner panels, 80 high,
    // run from 36 to 116.
    pnlInfo->SetBounds(pnlInfo->Left(), pnlInfo->Top(), pnlInfo->Width(), titleHeight + 86);
    for (vqviews::TBgrPanel* p : {pnlUserThemeInfo, pnlUserGameInfo})
        p->SetBounds(p->Left(), titleHeight + 4, p->Width(), p->Height());

    radioHooked_ = false;
    const int t = Contents->Model().SelectedThemeNumber();
    const int rows = UserStatThemes1.VisibleRows();
    // Scrolls just far enough to show the theme. With themes 3 to 7 visible, theme 2 sets position
    // 1, so the view starts at 2; theme 9 sets position 9 - 5 = 4, so it shows 5 to 9.
    if (t < UserStatThemes1.firstvisible())
        SB1.SetPosition(t - 1);
    else if (t >= UserStatThemes1.firstvisible() + rows)
        SB1.SetPosition(t - rows);
    CheckThemeItem();
    radioHooked_ = true;

    if (node->HasChildren()) {
        // A node without statistics shows zeros.
        const TThemeStatistics s =
            Contents->Model().NodeStatistics(*pupil_, node).value_or(TThemeStatistics{});
        lblSolvedCount->setText(QString::number(s.Solved));
        lblThemeCount->setText(QString::number(s.Count));
        lblSuccess->setText(QString::number(s.Percent) + "%");
        pnlUserThemeInfo->Widget()->show();
        pnlUserGameInfo->Widget()->hide();
        return;
    }
    // An exercise is looked up by a key made from the course and the node's text, so the text in
    // the tree must match the base. With no base the index is -1, as for an unknown key, and the
    // pupil gets a message.
    const int index =
        base_ != nullptr ? base_->IndexOfKey(TCourseData::ExerciseKey(course_, node->Text)) : -1;
    if (index < 0) {
        ShowCourseMessage(this, CommonTexts[Common::NoSuchExercise], 2, 2);
        return;
    }
    std::uint16_t rating = 0;
    std::int16_t second = 0, maxPoints = 0;
    base_->ReadExercise(index, nullptr, rating, second, maxPoints);
    pnlUserGameInfo->Widget()->show();
    pnlUserThemeInfo->Widget()->hide();
    const int number = node->Item != nullptr ? node->Item->Number : 0;
    TResultSlot slot;
    if (const TResultSlot* s = pupil_->ResultSlot(Contents->Model().ExerciseOffset + number)) slot = *s;
    std::string notice;
    // Time is tested first: a slot with time 0 counts as not attempted even though its points are
    // 0 too, while time 45 with 0 points counts as attempted but not solved.
    if (slot.Time == 0)
        notice = TestsTexts[Tests::ExerciseWasNotBeingSolved];
    else if (slot.Points == 0)
        notice = CommonTexts[Common::ExerciseHasNotBeenSolvedCorrectly];
    GameInfo_NoPlay->setText(FromAnsi(notice));
    GameInfo_NoPlay->setVisible(!notice.empty());
    lblSeconds->setVisible(notice.empty());
    lblScore->setText(QString::number(slot.Points));
    lblMaxScore->setText(QString::number(node->Item != nullptr ? node->Item->MaxPoints : 0));
    lblPenalty->setText(QString::number(slot.Errors));
    lblTime->setText(QString::number(slot.Time));
}

// Checks the button beside the selected theme's bar. With the first visible theme 3, theme 5
// checks item 2; a theme scrolled out of view gives -1, which leaves no button checked. Callers
// lower radioHooked_ around it.
void TPractResultForm::CheckThemeItem() {
    const int t = Contents->Model().SelectedThemeNumber();
    const int item = t - UserStatThemes1.firstvisible();
    rgStatTheme.SetItemIndex(item >= 0 && item < rgStatTheme.Count() ? item : -1);
}

// Selects the item under the released mouse button, whichever button it was, so a right click also
// selects the node its menu is for. A release on empty space leaves the selection alone.
void TPractResultForm::ContentsMouseUp(QPoint at) {
    if (QTreeWidgetItem* item = Contents->itemAt(at)) Contents->setCurrentItem(item);
}

// Turns the button's row into a theme number: item 2 at scroll position 2 is theme 5. The tree
// selection then does the rest through ContentsChange.
void TPractResultForm::rgStatThemeClick() {
    const int theme = rgStatTheme.ItemIndex() + SB1.Position() + 1;
    const auto& top = Contents->Model().TopNodes();
    if (theme >= 1 && theme <= static_cast<int>(top.size()))
        SelectNode(top[static_cast<std::size_t>(theme - 1)].get());
}

void TPractResultForm::SB1Change() {
    UserStatThemes1.SetFirstVisible(static_cast<std::int16_t>(SB1.Position() + 1));
    // The old state is restored rather than set to true, because this can run inside
    // ContentsChange, which has the hook down itself.
    const bool hooked = radioHooked_;
    radioHooked_ = false;
    CheckThemeItem();
    radioHooked_ = hooked;
}

void TPractResultForm::btBrowseClick() {
    TGameBrowser* browser = GameBrowser();
    if (browser == nullptr || base_ == nullptr) return;
    // The source lives only as long as this call, so the browser may use it only until Browse
    // returns.
    TBaseCourseSource source(*base_);
    browser->Browse(*Contents, true, &source);
}

void TPractResultForm::Layout() {
    const int w = width(), h = height();
    // Leaves at least 100 for the right side while the window is wide enough: 520 wide with a
    // saved 600 gives 420. contentsWidth_ itself is not changed, so the wider value comes back
    // when the window grows and is the one saved.
    const int cw = std::min(contentsWidth_, std::max(w - 100, 40));
    pnlContents->SetBounds(0, 0, cw, h - kButtonRow);
    Contents->setGeometry(2, 2, cw - 4, h - kButtonRow - 4);
    const int rw = w - cw;
    pnlRight->SetBounds(cw, 0, rw, h - kButtonRow);
    const int infoHeight = pnlInfo->Height();
    // The information panel hangs from the bottom and the bars take what is left above it, ending
    // 4 above the panel; the lower limits keep both usable in a low window.
    const int infoTop = std::max(h - kButtonRow - infoHeight - 4, 40);
    pnlInfo->SetBounds(8, infoTop, std::max(rw - 16, 40), infoHeight);
    const int barsHeight = std::max(infoTop - 28, 25);
    rgStatTheme.SetBounds(8, 24, kRadioWidth, barsHeight);
    UserStatThemes1.SetBounds(8 + kRadioWidth, 24, std::max(rw - 8 - kRadioWidth - kScrollWidth - 4, 20),
                              barsHeight);
    SB1.SetBounds(rw - kScrollWidth - 2, 24, kScrollWidth, barsHeight);
    btClose->SetBounds(w - 90, h - kButtonRow + 5, 80, 26);
}

// Fits everything to the new size. Layout comes first because the number of visible rows depends
// on the height it gives the bars; the buttons are then rebuilt, one per visible row, and dressed
// again.
void TPractResultForm::FormResize() {
    Layout();
    GameInfo_Title->setText(QString());
    if (hooked_) ContentsChange();
    UserStatThemes1.Invalidate();
    const int rows = UserStatThemes1.VisibleRows();
    const int themes = UserStatThemes1.ThemeCount();
    rgStatTheme.SetItems(std::vector<std::string>(static_cast<std::size_t>(rows)));
    // The buttons sit level with the rows.
    rgStatTheme.SetBounds(8, 24, kRadioWidth, UserStatThemes1.RowHeight() * rows);
    DressRadioItems();
    if (rows < themes) {
        // With 12 themes and 5 rows the largest position is 7, which shows themes 8 to 12, so the
        // last page is always full.
        SB1.SetMax(themes - rows);
        SB1.SetLargeChange(rows);
        SB1.SetVisible(true);
    } else {
        SB1.SetVisible(false);
    }
    UserStatThemes1.SetFirstVisible(static_cast<std::int16_t>(SB1.Position() + 1));
    const bool hooked = radioHooked_;
    radioHooked_ = false;
    CheckThemeItem();
    radioHooked_ = hooked;
}

void TPractResultForm::resizeEvent(QResizeEvent* event) {
    TCourseForm::resizeEvent(event);
    // Size changes before a pupil is set are ignored, as there are no bars or details to fit yet;
    // the constructor calls Layout itself.
    if (pupil_ != nullptr) FormResize();
}

bool TPractResultForm::eventFilter(QObject* watched, QEvent* event) {
    // The release is only observed: it goes on to the base class, so the tree still handles its
    // own clicks.
    if (watched == Contents->viewport() && event->type() == QEvent::MouseButtonRelease)
        ContentsMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
    return TCourseForm::eventFilter(watched, event);
}

// Returns once the window is closed; the form is a local, so its destructor then stores the bounds
// and the selected theme.
void ShowPracticeResults(TMainForm* owner, int course, int theme, TCourseUser& pupil) {
    TPractResultForm form(owner);
    if (!form.Open(course, theme, pupil)) return;
    form.ShowCourseModal();
}

}  // namespace vqschool
