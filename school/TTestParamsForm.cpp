// The test parameters.
#include "school/TTestParamsForm.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <random>

#include "base/ParseInt.h"
#include "chess/TextFunctions.h"
#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"
#include "platform/FormParts.h"
#include "school/CourseSkin.h"
#include "school/TContents.h"
#include "school/core/LangText.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqplatform::ToAnsi;

namespace {

// Lets the user choose what a test is drawn from: theme, kind of exercise, ELO range and number.
// FormShow fills the controls from CourseCfg; RefreshSelection then collects the matching
// exercises from the practice tree, limits the slider to their number and writes the choice into
// the pupil's CurrentTest. While the code itself sets controls, filling_ is true and their
// handlers do nothing. Closing goes through done, which stores the controls in CourseCfg once.
constexpr int kHelpTest = 1014;
constexpr std::size_t kCourse2Entries = 20;
// The upper bound used for counting while the To box holds no readable number, as when it is being
// edited.
constexpr int kEloToWhileCounting = 3000;
constexpr int kEloToStored = 1000;
constexpr int kPageSize = 10;
constexpr int kEntryRole = Qt::UserRole + 1;

using vqplatform::MakeLabel;

// A label that checks its radio button when clicked.
class TRadioLabel : public QObject {
public:
    // The label is the parent, so Qt frees this filter with it and nobody has to keep the pointer.
    TRadioLabel(QLabel* label, QRadioButton* button) : QObject(label), button_(button) {
        label->installEventFilter(this);
    }
    // Returning false lets the label handle the event as well. click() also sends the signal that
    // recounts the exercises, which setChecked would not.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) button_->click();
        return false;
    }

private:
    QRadioButton* button_;
};

// The generator sits behind a shared pointer, so copies of the function continue one sequence
// instead of repeating it. n must be at least 1, because n - 1 would wrap round for 0; with n = 5
// the results are 0 to 4.
TTestPick DefaultPick() {
    return [engine = std::make_shared<std::mt19937>(std::random_device{}())](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(*engine);
    };
}

}  // namespace

TTestParamsForm::TTestParamsForm(QWidget* owner, TCourseData& data, TCourseUser& pupil,
                                 const TCourseUserCfg& cfg, TContents* current, TContents& practice,
                                 TContents& test, TTestPick pick)
    : TCourseForm(owner),
      data_(data),
      pupil_(pupil),
      cfg_(cfg),
      current_(current),
      practice_(practice),
      test_(test),
      pick_(pick ? std::move(pick) : DefaultPick()) {
    setObjectName("TestParamsForm");
    setFixedSize(520, 360);
    vqviews::TBgrPanel* panel = AddPanel("Panel1", this, QRect(0, 0, 520, 360));
    QWidget* p = panel->Widget();
    lblThemes = MakeLabel(p, "lblThemes", QRect(8, 8, 250, 18));
    tvThemes = new QTreeWidget(p);
    tvThemes->setObjectName("tvThemes");
    tvThemes->setGeometry(8, 28, 250, 324);
    tvThemes->setHeaderHidden(true);
    tvThemes->setRootIsDecorated(false);
    tvThemes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblThemes->setBuddy(tvThemes);
    connect(tvThemes, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_) ParamsChange();
    });

    ThemeLbl = MakeLabel(p, "ThemeLbl", QRect(270, 8, 240, 18));
    LT0 = AddRadioPair(p, "LT0", "RBT0", RBT0, QRect(280, 28, 230, 20));
    LT1 = AddRadioPair(p, "LT1", "RBT1", RBT1, QRect(280, 50, 230, 20));
    // All five radio buttons share one parent and would exclude each other there; the two groups
    // let a theme choice and an exercise choice stand side by side.
    auto* themes = new QButtonGroup(this);
    themes->addButton(RBT0);
    themes->addButton(RBT1);
    GamesLbl = MakeLabel(p, "GamesLbl", QRect(270, 78, 240, 18));
    Lg0 = AddRadioPair(p, "Lg0", "RbG0", RbG0, QRect(280, 98, 230, 20));
    Lg1 = AddRadioPair(p, "Lg1", "Rbg1", Rbg1, QRect(280, 120, 230, 20));
    Lg2 = AddRadioPair(p, "Lg2", "RBg2", RBg2, QRect(280, 142, 230, 20));
    auto* games = new QButtonGroup(this);
    games->addButton(RbG0);
    games->addButton(Rbg1);
    games->addButton(RBg2);

    TestELOGB = MakeLabel(p, "TestELOGB", QRect(270, 170, 240, 18));
    lblTestELOFrom = MakeLabel(p, "lblTestELOFrom", QRect(280, 192, 40, 22));
    TestELOfrom = new QLineEdit(p);
    TestELOfrom->setObjectName("TestELOfrom");
    TestELOfrom->setGeometry(320, 190, 70, 24);
    lblTestELOTo = MakeLabel(p, "lblTestELOTo", QRect(400, 192, 30, 22));
    TestELOto = new QLineEdit(p);
    TestELOto->setObjectName("TestELOto");
    TestELOto->setGeometry(430, 190, 70, 24);
    lblTestELOFrom->setBuddy(TestELOfrom);
    lblTestELOTo->setBuddy(TestELOto);
    for (QLineEdit* e : {TestELOfrom, TestELOto}) {
        e->setToolTip("1200 - 2000");
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!filling_) ParamsChange();
        });
    }

    TestNumGamesGB = MakeLabel(p, "TestNumGamesGB", QRect(270, 224, 240, 18));
    TestNumGamesTB = new vqplatform::TTrackBar(p);
    TestNumGamesTB->setObjectName("TestNumGamesTB");
    TestNumGamesTB->setGeometry(276, 244, 180, 28);
    TestNumGamesTB->SetMin(0);
    TestNumGamesTB->SetPageSize(kPageSize);
    TestNumGamesTB->OnChange = [this] { TestNumGamesTBChange(); };
    TestNumGamesGB->setBuddy(TestNumGamesTB);
    TestNGamesLbl = MakeLabel(p, "TestNGamesLbl", QRect(462, 248, 48, 20));
    lblTestMaxGames = MakeLabel(p, "lblTestMaxGames", QRect(280, 274, 230, 18));
    // Why Start is disabled, while it is.
    lblStartWhy = MakeLabel(p, "lblStartWhy", QRect(270, 292, 240, 24));
    lblStartWhy->setWordWrap(true);
    lblStartWhy->setStyleSheet("color: #800000");
    lblStartWhy->hide();

    TestStartBtn =
        AddButton("TestStartBtn", p, QRect(270, 318, 100, 28), "", 1, [this] { TestStartBtnClick(); });
    btCancel = AddButton("btCancel", p, QRect(376, 318, 64, 28), "", 2);
    btHelp = AddButton("btHelp", p, QRect(446, 318, 64, 28), "");
    btHelp->SetKind(vqviews::bkHelp);
    SetCancelSkinButton(btCancel);
    FormCreate();
}

// Returns the label and hands the button back through `button`. For a rectangle at x 280 and 230
// wide, the button is 20 wide at 280 and the label 208 wide at 302. A click on either recounts the
// exercises without drawing any.
QLabel* TTestParamsForm::AddRadioPair(QWidget* parent, const char* label, const char* radio,
                                      QRadioButton*& button, QRect at) {
    button = new QRadioButton(parent);
    button->setObjectName(radio);
    button->setGeometry(at.x(), at.y(), 20, at.height());
    QLabel* l = MakeLabel(parent, label, QRect(at.x() + 22, at.y(), at.width() - 22, at.height()));
    l->setBuddy(button);
    new TRadioLabel(l, button);
    connect(button, &QRadioButton::clicked, this, [this] {
        if (!filling_) RefreshSelection(false);
    });
    return l;
}

void TTestParamsForm::FormCreate() {
    HelpContext = kHelpTest;
    setWindowTitle(FromAnsi(TestsTexts[Tests::TestParameters]));
    lblThemes->setText(FromAnsi(TestsTexts[Tests::Theme]));
    ThemeLbl->setText(FromAnsi(TestsTexts[Tests::Theme2]));
    LT0->setText(FromAnsi(TestsTexts[Tests::CurrentTheme]));
    LT1->setText(FromAnsi(TestsTexts[Tests::AllThemes]));
    GamesLbl->setText(FromAnsi(TestsTexts[Tests::Exercises]));
    Lg0->setText(FromAnsi(TestsTexts[Tests::New]));
    Lg1->setText(FromAnsi(TestsTexts[Tests::All]));
    Lg2->setText(FromAnsi(TestsTexts[Tests::Erroneous]));
    TestELOGB->setText(FromAnsi(TestsTexts[Tests::ELORange]));
    lblTestELOFrom->setText(FromAnsi(TestsTexts[Tests::From]));
    lblTestELOTo->setText(FromAnsi(TestsTexts[Tests::To]));
    TestNumGamesGB->setText(FromAnsi(TestsTexts[Tests::NumberOfExercises]));
    TestStartBtn->Caption = TestsTexts[Tests::TestStart];
    btCancel->Caption = CommonTexts[Common::Cancel];
    btHelp->Caption = CommonTexts[Common::Help2];
}

// Fills the controls at the first showing only; a dialog hidden and shown again would otherwise
// lose what the user has set.
void TTestParamsForm::showEvent(QShowEvent* event) {
    TCourseForm::showEvent(event);
    if (!shown_) FormShow();
}

// Fills the theme list, preselects a theme and takes the other controls from CourseCfg. filling_
// stays true until all are set, so no handler counts with a half-filled form; one RefreshSelection
// at the end serves them all.
void TTestParamsForm::FormShow() {
    shown_ = true;
    filling_ = true;
    tvThemes->clear();
    // The entries: top-level themes, or the sub-themes of a group named
    // theme first; course 2 lists no more than 20 before a top-level node.
    for (const auto& node : practice_.Model().TopNodes()) {
        if (cfg_.CurrentBase == 2 &&
            static_cast<std::size_t>(tvThemes->topLevelItemCount()) == kCourse2Entries)
            break;
        // Only the first child is examined: if it has children itself, the node is a group and
        // each of its children becomes an entry; otherwise the node is one entry.
        const bool group = node->HasChildren() && node->Children.front()->HasChildren();
        std::vector<std::string> entries;
        if (group)
            for (const auto& child : node->Children) entries.push_back(child->Text + " (" + node->Text + ")");
        else
            entries.push_back(node->Text);
        for (const std::string& e : entries) {
            auto* item = new QTreeWidgetItem(QStringList{vqplatform::FigurineText(e)});
            // The shown text is converted for figurines, so the original bytes are kept beside it.
            // Latin-1 maps each byte to one character and back, which lets ThemeEntries return
            // them unchanged.
            item->setData(0, kEntryRole, QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size())));
            tvThemes->addTopLevelItem(item);
        }
    }
    // Preselection: the theme of the exercise selected in the main window,
    // found in LeafThemes and counted from the course's first theme there.
    int index = 0;
    const TContentsNode* selected = current_ != nullptr ? current_->Model().Selected() : nullptr;
    const TContentsNode* theme = selected != nullptr ? selected->Parent : nullptr;
    if (theme != nullptr) {
        const std::string name =
            theme->Parent != nullptr ? theme->Parent->Text + " (" + theme->Text + ")" : theme->Text;
        const auto position = [&](const std::string& n) -> int {
            for (std::size_t i = 0; i < data_.LeafThemes.size(); ++i)
                if (data_.LeafThemes[i].Text == n) return static_cast<int>(i);
            return -1;
        };
        std::string first;
        if (const auto& tops = practice_.Model().TopNodes(); !tops.empty()) {
            const TContentsNode* top = tops.front().get();
            const bool group = top->HasChildren() && top->Children.front()->HasChildren();
            first = group ? top->Text + " (" + top->Children.front()->Text + ")" : top->Text;
        }
        // The difference turns a place in LeafThemes into a row of the list: 14 for the theme and
        // 10 for the course's first give row 4.
        index = position(name) - position(first);
        if (position(name) < 0 || index < 0 || index >= tvThemes->topLevelItemCount()) index = 0;
    }
    SelectTheme(index);
    const TCourseCfg& c = *CourseCfg;
    TestELOfrom->setText(QString::number(c.ELOfrom));
    TestELOto->setText(QString::number(c.ELOto));
    (c.CurTheme ? RBT0 : RBT1)->setChecked(true);
    (c.NewGames ? RbG0 : Rbg1)->setChecked(true);
    // Set last, so the erroneous choice wins over the new or all choice just made; the group
    // unchecks the other.
    if (c.ErrorGames) RBg2->setChecked(true);
    // The maximum is raised first so that the stored number fits; RefreshSelection then sets the
    // real limit.
    TestNumGamesTB->SetMax(std::max(TestNumGamesTB->Max(), c.NGames));
    TestNumGamesTB->SetPosition(c.NGames);
    filling_ = false;
    RefreshSelection(false);
}

// Text that cannot be read as a 32-bit integer, an empty box included, gives the fallback.
int TTestParamsForm::ReadElo(const QLineEdit* edit, int fallback) const {
    return vqbase::ParseInt32(ToAnsi(edit->text()),
                              vqbase::IntRules{.blanks = vqbase::Blanks::Spaces, .hex = vqbase::Dollar})
        .value_or(fallback);
}

// Recounts the exercises that match the controls and brings the slider, labels, Start button and
// CurrentTest in line with the result. With `pick` true it also draws the exercises into the test
// tree; otherwise that tree keeps its exercises, though its title may change.
void TTestParamsForm::RefreshSelection(bool pick) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (SelectedTheme() < 0 && tvThemes->topLevelItemCount() > 0) SelectTheme(0);
    // Themes count from 1 here because 0 means all themes: the list's first row, 0, becomes 1.
    const int theme = RBT0->isChecked() ? SelectedTheme() + 1 : 0;
    const bool newOnly = RbG0->isChecked();
    const bool erroneousOnly = RBg2->isChecked();
    const auto from = static_cast<std::uint16_t>(ReadElo(TestELOfrom, 0));
    const auto to = static_cast<std::uint16_t>(ReadElo(TestELOto, kEloToWhileCounting));
    std::vector<TContentsItem*> candidates =
        CollectTestCandidates(practice_.Model(), &pupil_, newOnly, erroneousOnly, true, theme, from, to);
    const int max = static_cast<int>(candidates.size());
    lblTestMaxGames->setText(QString("Max = %1").arg(max));
    // With the slider at 30 and 12 candidates, n is 12. The slider is then set to it, so it stays
    // at 12 when a later change lets more exercises in.
    const int n = std::min(TestNumGamesTB->Position(), max);
    TestNGamesLbl->setText(QString::number(n));
    ShowStartState(n, max);
    // The old flag is put back rather than cleared, so a call made during filling would not end
    // that state early.
    const bool filling = filling_;
    filling_ = true;
    TestNumGamesTB->SetMax(max);
    TestNumGamesTB->SetPosition(n);
    filling_ = filling;
    if (pick) {
        DrawTestExercises(test_.Model(), candidates, n, pick_);
        test_.Rebuild();
    }
    TTestRecord& t = pupil_.CurrentTest;
    // The record holds a number within LeafThemes counted from 1, not the row in this dialog's
    // list, so FirstLeafTheme converts it.
    t.Theme = theme == 0 ? std::uint8_t{0}
                         : static_cast<std::uint8_t>(data_.FirstLeafTheme(cfg_.CurrentBase, theme));
    t.NewOnly = newOnly ? 1 : 0;
    t.ErrorsOnly = erroneousOnly ? 1 : 0;
    t.EloFrom = static_cast<std::int16_t>(from);
    t.EloTo = static_cast<std::int16_t>(to);
    t.Count = static_cast<std::uint16_t>(n);
    t.Candidates = static_cast<std::int16_t>(max);
    if (t.Theme == 0)
        test_.Model().TreeTitle = TestsTexts[Tests::AllThemes2];
    else if (t.Theme <= data_.LeafThemes.size())
        test_.Model().TreeTitle = data_.LeafThemes[t.Theme - 1u].Text;
    QApplication::restoreOverrideCursor();
}

// Moving the slider leaves the candidates as they are, so only the number and the Start state are
// renewed, without a recount.
void TTestParamsForm::TestNumGamesTBChange() {
    if (filling_) return;
    TestNGamesLbl->setText(QString::number(TestNumGamesTB->Position()));
    ShowStartState(TestNumGamesTB->Position(), TestNumGamesTB->Max());
}

// Start needs at least one exercise. With a count of 0 the reason depends on max: at 0 nothing
// matches the filters, above 0 the slider merely stands at its lowest position. Otherwise the text
// is empty and the label is hidden.
void TTestParamsForm::ShowStartState(int count, int max) {
    TestStartBtn->Enabled = count > 0;
    TestStartBtn->Invalidate();
    const QString why = count > 0  ? QString()
                        : max == 0 ? QStringLiteral(
                                         "No exercise qualifies: change the ELO range, the theme "
                                         "or the exercises.")
                                   : QStringLiteral("Move the slider to choose the number of exercises.");
    lblStartWhy->setText(why);
    lblStartWhy->setVisible(!why.isEmpty());
    TestStartBtn->Widget()->setToolTip(why);
}

// Stores the controls once: closed_ makes a second call do nothing, and without a configuration
// nothing is stored.
void TTestParamsForm::FormClose() {
    if (closed_ || CourseCfg == nullptr) return;
    closed_ = true;
    CourseCfg->ELOfrom = ReadElo(TestELOfrom, 0);
    CourseCfg->ELOto = ReadElo(TestELOto, kEloToStored);
    CourseCfg->CurTheme = RBT0->isChecked();
    CourseCfg->NewGames = RbG0->isChecked();
    CourseCfg->ErrorGames = RBg2->isChecked();
    CourseCfg->NGames = TestNumGamesTB->Position();
}

// The controls are stored whatever the result, so a cancelled dialog keeps its settings for the
// next time too.
void TTestParamsForm::done(int result) {
    FormClose();
    TCourseForm::done(result);
}

std::vector<std::string> TTestParamsForm::ThemeEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < tvThemes->topLevelItemCount(); ++i)
        entries.push_back(tvThemes->topLevelItem(i)->data(0, kEntryRole).toString().toLatin1().toStdString());
    return entries;
}

int TTestParamsForm::SelectedTheme() const {
    QTreeWidgetItem* item = tvThemes->currentItem();
    return item != nullptr ? tvThemes->indexOfTopLevelItem(item) : -1;
}

// A row outside the list gives a null item, which leaves no entry current.
void TTestParamsForm::SelectTheme(int index) {
    tvThemes->setCurrentItem(tvThemes->topLevelItem(index));
}

bool TTestParamsForm::StartEnabled() const {
    return TestStartBtn->Enabled;
}

// True only for the modal result 1, the number given to the Start button; Cancel has 2. The skin
// is taken only when its button picture is there.
bool ShowTestParameters(QWidget* owner, TCourseData& data, TCourseUser& pupil, const TCourseUserCfg& cfg,
                        TContents* current, TContents& practice, TContents& test, TTestPick pick) {
    TTestParamsForm form(owner, data, pupil, cfg, current, practice, test, std::move(pick));
    if (!CourseSkin().ButtonPanel.Empty()) form.TakeSkin();
    return form.ShowModal() == 1;
}

}  // namespace vqschool
