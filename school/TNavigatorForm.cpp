// The navigator, EnsureUsers and ShowNavigator.
#include "school/TNavigatorForm.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>

#include "chess/TextFunctions.h"
#include "platform/AnsiText.h"
#include "platform/SystemColors.h"
#include "school/CourseSkin.h"
#include "school/MyMessag.h"
#include "school/TMainForm.h"
#include "school/TUserOpenForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "views/TdlgAbout.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqplatform::ToAnsi;
using vqviews::Btn;

namespace {

// Lets the pupil pick a course, a theme, a user and a mode, and writes the choice into
// CourseCfg->CurrentConfig. ShowNavigator first makes sure that a user exists, then fills the form
// and runs it modally. Each course remembers its own theme and sub-theme in a slot of the
// configuration, saved when the pupil leaves the course and read back by RestoreSelection. The
// mode buttons pass through AcceptChoice, which checks the name before it stores the choice. Once
// the user has been touched, Cancel is disabled and the form can no longer be dismissed that way.
constexpr int kHelpNavigator = 1019;
constexpr int kHelpNoUsers = 1015;
// With course 2 shown, this node (in tree order, from 0) has no Study and
// no Test.
constexpr int kNoStudyNode = 24;

// The course's slot in the per-course theme numbers.
std::size_t CourseSlot(int course) {
    // Course 1 gives slot 0. Numbers below 1 also give slot 0 and numbers above kCourseCount give
    // the last slot, so the index always fits the arrays.
    return static_cast<std::size_t>(std::clamp(course, 1, kCourseCount) - 1);
}

// The node's place in tree order, from 0; -1 for none.
int AbsoluteIndex(const TContentsModel& model, const TContentsNode* node) {
    // Follows the model's own order through Next, so sub-themes count as well as themes. A null
    // node is never met in the loop and gives -1.
    int i = 0;
    for (const TContentsNode* n = model.First(); n != nullptr; n = model.Next(n), ++i)
        if (n == node) return i;
    return -1;
}

}  // namespace

// A click counts only if the left button is released inside the label; dragging off it before the
// release cancels the click. The base class handles the event first.
void TCourseLabel::MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) {
    TZeploLabel::MouseUp(button, shift, x, y);
    if (button == vqplatform::TMouseButton::mbLeft && x >= 0 && y >= 0 && x < Width() && y < Height() &&
        OnClick)
        OnClick();
}

TNavigatorForm::TNavigatorForm(QWidget* owner, TCourseData& data)
    : TCourseForm(owner), owner_(owner), data_(data) {
    setObjectName("NavigatorForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(609, 405);
    Background.Widget()->setObjectName("Background");
    PlaceControl(Background, this, QRect(0, 0, 609, 405));
    Background.OnPaint = [this](vqplatform::TCanvas& canvas) { FormPaint(canvas); };
    // Double clicks on the background are caught in eventFilter.
    Background.Widget()->installEventFilter(this);

    Contents1 = new TContents(this);
    Contents1->setObjectName("Contents1");
    Contents1->setGeometry(8, 8, 340, 389);
    Contents1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(Contents1, &QTreeWidget::currentItemChanged, this,
            [this] { Contents1Change(Contents1->Model().Selected()); });

    // The loop fills the named pointers and the owning array together, so lblCourse1 and
    // lblCourse[0] are the same label.
    TCourseLabel** named[] = {&lblCourse1, &lblCourse2, &lblCourse3, &lblCourse4, &lblCourse5};
    for (std::size_t i = 0; i < lblCourse.size(); ++i) {
        auto label = std::make_unique<TCourseLabel>();
        TCourseLabel* l = label.get();
        l->Widget()->setObjectName(QString("lblCourse%1").arg(i + 1));
        // The tag is the course number, from 1, while the array index starts at 0.
        l->Tag = static_cast<int>(i) + 1;
        l->Transparent = true;
        // The label refers to Background from here on, which is why the destructor frees the
        // labels first.
        l->ParentControl = &Background;
        l->Font.Size = 12;
        l->Font.Bold = true;
        l->OnClick = [this, l] { lblCourseClick(*l); };
        // One row every 32 pixels: the first label is at 8, the fifth at 8 + 32 * 4 = 136.
        PlaceControl(*l, this, QRect(362, 8 + 32 * static_cast<int>(i), 239, 28));
        *named[i] = l;
        lblCourse[i] = std::move(label);
    }

    lblUser = new QLabel(this);
    lblUser->setObjectName("lblUser");
    lblUser->setGeometry(362, 172, 239, 18);
    cbUser = new QComboBox(this);
    cbUser->setObjectName("cbUser");
    cbUser->setEditable(true);
    cbUser->setInsertPolicy(QComboBox::NoInsert);
    cbUser->setGeometry(362, 192, 239, 24);
    LimitPupilNameEdit(cbUser->lineEdit());
    lblUser->setBuddy(cbUser);
    // The pupil's own changes only: choosing an entry or typing.
    connect(cbUser, &QComboBox::textActivated, this, [this] { cbUserChange(); });
    connect(cbUser->lineEdit(), &QLineEdit::textEdited, this, [this] { cbUserChange(); });

    btStudy = AddButton("btStudy", this, QRect(362, 232, 239, 28), "", 0, [this] { btStudyClick(); });
    BtPractice =
        AddButton("BtPractice", this, QRect(362, 266, 239, 28), "", 0, [this] { btPracticeClick(); });
    btTest = AddButton("btTest", this, QRect(362, 300, 239, 28), "", 0, [this] { btTestClick(); });
    btUsers = AddButton("btUsers", this, QRect(362, 340, 239, 26), "", 0, [this] { btUsersClick(); });
    btCancel = AddButton("btCancel", this, QRect(362, 371, 117, 26), "", 2);
    btHelp = AddButton("btHelp", this, QRect(484, 371, 117, 26), "");
    btHelp->SetKind(vqviews::bkHelp);
    SetCancelSkinButton(btCancel);

    // Stays hidden, yet its state is still read by ShowNavigator when the form closes.
    cbFullContents = new QCheckBox(this);
    cbFullContents->setObjectName("cbFullContents");
    cbFullContents->setText("Detailed contents");
    cbFullContents->hide();
    connect(cbFullContents, &QCheckBox::toggled, this, [this] { cbFullContentsClick(); });
    // These three small buttons are hidden at once and share the handlers of the large ones.
    btStudy1 = AddButton("btStudy1", this, QRect(0, 0, 20, 20), "S", 0, [this] { btStudyClick(); });
    btPractice1 = AddButton("btPractice1", this, QRect(0, 0, 20, 20), "P", 0, [this] { btPracticeClick(); });
    btTest1 = AddButton("btTest1", this, QRect(0, 0, 20, 20), "T", 0, [this] { btTestClick(); });
    for (vqviews::TMyBitBtn* b : {btStudy1, btPractice1, btTest1}) b->Widget()->hide();
    // Must come last: it sets captions on the buttons, and loading the tree can change the current
    // item, whose handler uses btStudy and btTest.
    FormCreate();
}

TNavigatorForm::~TNavigatorForm() {
    // The labels before the background they show.
    for (auto& l : lblCourse) l.reset();
}

void TNavigatorForm::FormCreate() {
    setWindowTitle(FromAnsi(vqchess::CleanCaption(NavigatorTexts[Navigator::CourseNavigator])));
    lblUser->setText(FromAnsi(NavigatorTexts[Navigator::User]));
    btStudy->Caption = CommonTexts[Common::Study];
    BtPractice->Caption = CommonTexts[Common::Practice];
    btTest->Caption = CommonTexts[Common::Test];
    btUsers->Caption = NavigatorTexts[Navigator::ListOfUsers];
    btHelp->Caption = CommonTexts[Common::Help];
    btCancel->Caption = CommonTexts[Common::Cancel];
    HelpContext = kHelpNavigator;
    data_.LoadThemeTree(CourseCfg->CurrentConfig.CurrentBase, *Contents1);
    const int courses = data_.CourseCount();
    // Hides the labels of courses that do not exist. With 3 courses, numbers 5 and 4 go, at
    // indexes 4 and 3; the first label is never hidden.
    for (int i = 5; i >= 2; --i)
        if (courses < i) lblCourse[static_cast<std::size_t>(i - 1)]->Widget()->hide();
}

void TNavigatorForm::showEvent(QShowEvent* event) {
    TCourseForm::showEvent(event);
    FormShow();
}

// Brings the form in line with the configuration each time it is shown. CourseShown has to be set
// before RestoreSelection, which takes its slot from it.
void TNavigatorForm::FormShow() {
    const vqplatform::TBitmap& panel = CourseSkin().MainPanel;
    for (vqviews::TMyBitBtn* b : {btStudy, BtPractice, btTest, btUsers, btCancel, btHelp})
        b->SetBackGround(panel);
    CourseShown = CourseCfg->CurrentConfig.CurrentBase;
    HighlightCourse(CourseShown);
    // Setting the text from code does not count as typing, so cbUserChange is not called and
    // Cancel stays enabled.
    cbUser->setEditText(FromAnsi(CourseCfg->CurrentConfig.CurrentUser));
    RestoreSelection();
    Background.Repaint();
}

void TNavigatorForm::FormPaint(vqplatform::TCanvas& canvas) {
    const vqplatform::TBitmap& tile = CourseSkin().MainPanel;
    // Besides a missing skin, this catches a tile of zero width or height, with which the loops
    // below would never advance.
    if (tile.Empty() || tile.Width() <= 0 || tile.Height() <= 0) {
        canvas.Brush = vqplatform::TBrush{vqplatform::clBtnFace, vqplatform::TBrushStyle::bsSolid};
        canvas.FillRect(vqplatform::TRect{0, 0, Background.Width(), Background.Height()});
    } else {
        for (int y = 0; y < Background.Height(); y += tile.Height())
            for (int x = 0; x < Background.Width(); x += tile.Width()) canvas.Draw(x, y, tile);
    }
    const std::size_t titles = std::min<std::size_t>(data_.CourseTitles.size(), lblCourse.size());
    // Course titles are copied to the labels during painting. Only a changed caption is
    // invalidated; otherwise each paint would ask for the next one.
    for (std::size_t i = 0; i < titles; ++i)
        if (lblCourse[i]->Caption != data_.CourseTitles[i].Text) {
            lblCourse[i]->Caption = data_.CourseTitles[i].Text;
            lblCourse[i]->Invalidate();
        }
}

// Marks the label whose tag equals n and gives the others the normal text colour. The Study button
// is visible for course 1 only.
void TNavigatorForm::HighlightCourse(int n) {
    for (auto& l : lblCourse) {
        l->Font.Color =
            l->Tag == n ? vqplatform::clRed : vqplatform::ColorFromRef(vqplatform::clWindowTextRef);
        l->Invalidate();
    }
    btStudy->Widget()->setVisible(n == 1);
}

// Works on the model first and shows the result in the tree at the end. All themes are expanded,
// then every one but the saved theme is collapsed. If no theme has the saved number, all of them
// end up collapsed.
void TNavigatorForm::RestoreSelection() {
    TContentsModel& model = Contents1->Model();
    const TCourseUserCfg& cfg = CourseCfg->CurrentConfig;
    const std::size_t c = CourseSlot(CourseShown);
    for (const auto& node : model.TopNodes()) TContentsModel::Expand(node.get(), true);
    for (const auto& node : model.TopNodes()) {
        // The saved number counts from 1 and Index from 0, so a saved 3 finds the theme with Index
        // 2.
        if (node->Index + 1 == cfg.nTheme[c]) {
            model.Select(node.get());
            // Mode 2 is the one btStudyClick stores.
            if (cfg.Mode == 2) TContentsModel::Expand(node.get(), false);
        } else {
            TContentsModel::Collapse(node.get(), true);
        }
    }
    // Takes only a number, so it comes after the theme has been selected.
    model.SelectSubTheme(cfg.nSubTheme[c]);
    Contents1->ShowModelState();
    Contents1->ScrollToSelection();
}

// Clicks are ignored with fewer than two courses. The order matters: the selection must be saved
// while CourseShown still names the old course and its tree is loaded. Going from course 1 to 3
// writes slot 0, loads the new tree and then reads slot 2.
void TNavigatorForm::lblCourseClick(const TCourseLabel& label) {
    if (data_.CourseCount() < 2) return;
    const int n = label.Tag;
    HighlightCourse(n);
    TCourseUserCfg& cfg = CourseCfg->CurrentConfig;
    const std::size_t c = CourseSlot(CourseShown);
    cfg.nTheme[c] = Contents1->Model().SelectedThemeNumber();
    cfg.nSubTheme[c] = Contents1->Model().SelectedSubThemeNumber();
    CourseShown = n;
    data_.LoadThemeTree(n, *Contents1);
    RestoreSelection();
}

std::string TNavigatorForm::UserText() const {
    return ToAnsi(cbUser->currentText());
}

// Refuses a name that is not in the list and leaves the configuration unchanged in that case. The
// case flag is needed because a fixed-string match alone ignores case.
bool TNavigatorForm::AcceptChoice() {
    const std::string typed = UserText();
    if (cbUser->findText(cbUser->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        mymessag::MyMessageDlg(NavigatorTexts[Navigator::ThereIsNoUserWithSuch] + " \"" + typed + "\"",
                               vqviews::mkError, Btn(vqviews::mbOK), 0);
        return false;
    }
    TCourseUserCfg& cfg = CourseCfg->CurrentConfig;
    cfg.CurrentBase = CourseShown;
    // The course number counts from 1, so it is checked before it becomes an index; out of range,
    // the old title stays.
    if (CourseShown >= 1 && CourseShown <= static_cast<int>(data_.CourseTitles.size()))
        CourseCfg->CourseTitle = data_.CourseTitles[static_cast<std::size_t>(CourseShown - 1)].Text;
    cfg.CurrentUser = typed;
    const std::size_t c = CourseSlot(CourseShown);
    cfg.nTheme[c] = Contents1->Model().SelectedThemeNumber();
    cfg.nSubTheme[c] = Contents1->Model().SelectedSubThemeNumber();
    // Tells an accepted choice from a cancelled one. ChooseMode closes the form with 2, the same
    // number btCancel carries, so the modal result alone is not enough.
    Accepted = 1;
    return true;
}

// The mode is stored only after the choice was accepted; otherwise the form stays open.
void TNavigatorForm::ChooseMode(std::uint8_t mode) {
    if (!AcceptChoice()) return;
    CourseCfg->CurrentConfig.Mode = mode;
    done(2);
}

void TNavigatorForm::btStudyClick() {
    ChooseMode(2);
}

void TNavigatorForm::btPracticeClick() {
    ChooseMode(3);
}

void TNavigatorForm::btTestClick() {
    ChooseMode(5);
}

// Clears first, so a second call does not double the names. The selection is lost with it, and
// both callers set the index again afterwards.
void TNavigatorForm::FillUsers() {
    cbUser->clear();
    for (const std::string& name : data_.NameList) cbUser->addItem(FromAnsi(name));
}

// Cancel is disabled before the user dialog opens and stays so, whatever is done there. The dialog
// may leave no users, so EnsureUsers runs again before the box is refilled.
void TNavigatorForm::btUsersClick() {
    btCancel->Enabled = false;
    btCancel->Invalidate();
    const std::string name = ShowUserDialog(this, data_, false);
    if (!name.empty()) CourseCfg->CurrentConfig.CurrentUser = name;
    if (!EnsureUsers(owner_, data_)) {
        // The program's window is gone: so is its navigator.
        if (owner_ != nullptr && !owner_->isVisible()) done(2);
        return;
    }
    FillUsers();
    const int i = cbUser->findText(FromAnsi(CourseCfg->CurrentConfig.CurrentUser),
                                   Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // If the configured user is no longer listed, the first name is shown. The configuration takes
    // it over only in AcceptChoice.
    cbUser->setCurrentIndex(i >= 0 ? i : 0);
}

// Escape ends up here too, so disabling the button also blocks the keyboard. Calls to done() are
// not affected.
void TNavigatorForm::reject() {
    if (btCancel->Enabled) TCourseForm::reject();
}

void TNavigatorForm::FormDblClick() {
    vqviews::ShowAboutBox(this);
}

bool TNavigatorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Background.Widget() && event->type() == QEvent::MouseButtonDblClick) {
        FormDblClick();
        return true;
    }
    return TCourseForm::eventFilter(watched, event);
}

// Checked, it expands all themes. Unchecked, it collapses all but the one that holds the
// selection: for a selected sub-theme its parent stays open, and without a selection everything
// closes.
void TNavigatorForm::cbFullContentsClick() {
    TContentsModel& model = Contents1->Model();
    if (cbFullContents->isChecked()) {
        for (const auto& node : model.TopNodes()) TContentsModel::Expand(node.get(), true);
    } else {
        const TContentsNode* keep = model.Selected();
        if (keep != nullptr && keep->Parent != nullptr) keep = keep->Parent;
        for (const auto& node : model.TopNodes())
            if (node.get() != keep) TContentsModel::Collapse(node.get(), true);
    }
    Contents1->ShowModelState();
}

// With course 2 shown, the node at place 24 disables Study and Test, while Practice remains
// available. No selected node gives place -1, which leaves both enabled.
void TNavigatorForm::Contents1Change(const TContentsNode* node) {
    const bool off = CourseShown == 2 && AbsoluteIndex(Contents1->Model(), node) == kNoStudyNode;
    for (vqviews::TMyBitBtn* b : {btStudy, btTest}) {
        b->Enabled = !off;
        b->Invalidate();
    }
}

// Called for a typed or chosen name, after which the form has to be closed through a mode button.
void TNavigatorForm::cbUserChange() {
    btCancel->Enabled = false;
    btCancel->Invalidate();
}

// Repeats until the user list has a name, and returns true only then. Answer 3 closes the main
// window, if there is one, and gives false; other answers lead to the user dialog.
bool EnsureUsers(QWidget* mainWindow, TCourseData& data) {
    try {
        while (data.UserNameList(false).empty()) {
            if (mymessag::MyMessageDlg(
                    NavigatorTexts[Navigator::ThereAreNoUsersDoYou], vqviews::mkConfirmation,
                    Btn(vqviews::mbOK) | Btn(vqviews::mbAbort) | Btn(vqviews::mbHelp), kHelpNoUsers) == 3) {
                if (mainWindow != nullptr) mainWindow->close();
                return false;
            }
            const std::string name = ShowUserDialog(nullptr, data, true);
            // An empty name changes nothing here; the loop asks for the list again and, if it is
            // still empty, repeats the question.
            if (!name.empty()) CourseCfg->CurrentConfig.CurrentUser = name;
        }
    } catch (const EUsersFileError& e) {
        // The main window tells it once a session.
        if (auto* main = dynamic_cast<TMainForm*>(mainWindow))
            main->UsersFileFailed(e.what());
        else
            mymessag::MyMessageDlg(e.what(), vqviews::mkError, Btn(vqviews::mbOK), 0);
        // The same result as for answer 3, so callers stop in both cases without knowing the
        // reason.
        return false;
    }
    return true;
}

// Returns an empty result if there is no user to work with. Otherwise it gives two facts: whether
// a choice was accepted, and whether the user name differs from the one at opening.
TNavigatorResult ShowNavigator(QWidget* mainWindow, TCourseData& data) {
    if (!EnsureUsers(mainWindow, data)) return {};
    TNavigatorForm form(mainWindow, data);
    TCourseUserCfg& cfg = CourseCfg->CurrentConfig;
    // Taken before the fallback to the first user below. If the configured user is missing from
    // the list, that replacement therefore counts as a change of user.
    form.UserAtOpening = cfg.CurrentUser;
    form.FillUsers();
    int i = form.cbUser->findText(FromAnsi(cfg.CurrentUser), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0 && form.cbUser->count() > 0) {
        i = 0;
        // front() is valid here because the box was filled from NameList and is not empty. The
        // configuration must be updated too, since FormShow writes its name into the box.
        cfg.CurrentUser = data.NameList.front();
    }
    form.cbUser->setCurrentIndex(i);
    form.Accepted = 0;
    const bool accepted = form.ShowModal() == 1 || form.Accepted != 0;
    // Stored even when the navigator was cancelled.
    CourseCfg->FullContents = form.cbFullContents->isChecked();
    return {accepted, form.UserText() != form.UserAtOpening};
}

// The hook keeps a reference to the form it is stored in, so it needs no lifetime of its own.
// CourseData is tested at each call rather than at installation, so it may be set later.
void InstallNavigator(TMainForm& form) {
    form.Hooks.ShowNavigator = [&form]() -> TNavigatorResult {
        if (form.CourseData == nullptr) return {};
        return ShowNavigator(&form, *form.CourseData);
    };
}

}  // namespace vqschool
