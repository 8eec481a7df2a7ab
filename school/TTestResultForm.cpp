// The test results.
#include "school/TTestResultForm.h"

#include "chess/TextFunctions.h"
#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "school/CourseSkin.h"
#include "school/TMsgFrm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

// Builds the window that shows a pupil's finished tests and fills it from one test record at a
// time. ShowTestResults creates the form, whose constructor makes the controls and then sets the
// fixed captions. SetPupil must follow, because it stores the pupil and sizes the slider to the
// number of records. From then on the slider position selects the record: each change runs
// ShowTest, which writes the texts into Shown and copies them to the labels.
constexpr int kHelpResults = 1028;
// Reserved value of a record's Theme; ShowTest checks it before treating Theme as a theme number.
constexpr std::uint8_t kEloTestTheme = 255;

using vqplatform::MakeLabel;

std::string FieldCaption(const std::string& text) {
    return vqchess::CleanCaption(text) + ":";
}

}  // namespace

// FormCreate comes last because it writes to controls created above it. OnChange may be set before
// the labels exist: ShowTest returns at once while Pupil is still null.
TTestResultForm::TTestResultForm(QWidget* owner, TCourseData& data) : TCourseForm(owner), data_(data) {
    setObjectName("TestResultForm");
    setFixedSize(400, 330);
    vqviews::TBgrPanel* panel = AddPanel("Panel1", this, QRect(0, 0, 400, 330));
    QWidget* p = panel->Widget();
    tbTestNumber = new vqplatform::TTrackBar(p);
    tbTestNumber->setObjectName("tbTestNumber");
    tbTestNumber->setGeometry(8, 8, 384, 28);
    tbTestNumber->SetMin(1);
    tbTestNumber->OnChange = [this] { tbTestNumberChange(); };
    lblTest = MakeLabel(p, "lblTest", QRect(8, 40, 384, 20));
    SettingsGB = new QGroupBox(p);
    SettingsGB->setObjectName("SettingsGB");
    SettingsGB->setGeometry(8, 64, 384, 130);
    lblTheme = MakeLabel(SettingsGB, "lblTheme", QRect(10, 24, 150, 20));
    lblExercises = MakeLabel(SettingsGB, "lblExercises", QRect(10, 50, 150, 20));
    lblELORange = MakeLabel(SettingsGB, "lblELORange", QRect(10, 76, 150, 20));
    lblNumber = MakeLabel(SettingsGB, "lblNumber", QRect(10, 102, 150, 20));
    lblThemeValue = MakeLabel(SettingsGB, "lblThemeValue", QRect(164, 24, 212, 20));
    lblExercisesValue = MakeLabel(SettingsGB, "lblExercisesValue", QRect(164, 50, 212, 20));
    lblELORangeValue = MakeLabel(SettingsGB, "lblELORangeValue", QRect(164, 76, 212, 20));
    lblNumberValue = MakeLabel(SettingsGB, "lblNumberValue", QRect(164, 102, 212, 20));
    ResultsGB = new QGroupBox(p);
    ResultsGB->setObjectName("ResultsGB");
    ResultsGB->setGeometry(8, 200, 384, 80);
    lblSuccess = MakeLabel(ResultsGB, "lblSuccess", QRect(10, 24, 150, 20));
    lblELO = MakeLabel(ResultsGB, "lblELO", QRect(10, 50, 150, 20));
    lblSuccessValue = MakeLabel(ResultsGB, "lblSuccessValue", QRect(164, 24, 212, 20));
    lblELOValue = MakeLabel(ResultsGB, "lblELOValue", QRect(164, 50, 212, 20));
    btOK = AddButton("btOK", p, QRect(192, 292, 96, 28), "", 1);
    btHelp = AddButton("btHelp", p, QRect(296, 292, 96, 28), "");
    btHelp->SetKind(vqviews::bkHelp);
    // The window has no separate cancel button, so btOK takes that role too.
    SetCancelSkinButton(btOK);
    FormCreate();
}

void TTestResultForm::FormCreate() {
    HelpContext = kHelpResults;
    setWindowTitle(FromAnsi(TestsTexts[Tests::TestResults]));
    SettingsGB->setTitle(FromAnsi(TestsTexts[Tests::TestSettings]));
    ResultsGB->setTitle(FromAnsi(TestsTexts[Tests::TestResults]));
    lblTheme->setText(FromAnsi(FieldCaption(TestsTexts[Tests::Theme2])));
    lblExercises->setText(FromAnsi(FieldCaption(TestsTexts[Tests::Exercises])));
    lblELORange->setText(FromAnsi(FieldCaption(TestsTexts[Tests::ELORange])));
    lblNumber->setText(FromAnsi(FieldCaption(TestsTexts[Tests::NumberOfExercises])));
    lblSuccess->setText(FromAnsi(TestsTexts[Tests::Success2]));
    lblELO->setText(FromAnsi(TestsTexts[Tests::ELO]));
    btOK->Caption = CommonTexts[Common::Close];
    btHelp->Caption = CommonTexts[Common::Help2];
}

// The pupil is kept by pointer and must outlive the form. With 5 tests the slider runs from 1 to 5
// and starts at 5, the last record. With one test or none it is hidden, and the maximum is held at
// 1 so that the range is not empty.
void TTestResultForm::SetPupil(TCourseUser& pupil) {
    Pupil = &pupil;
    setWindowTitle(FromAnsi(CommonTexts[Common::User] + ": " + pupil.UserName() + " - " +
                            TestsTexts[Tests::TestResults]));
    const int count = pupil.TestCount();
    // Signals stay blocked while range and position change, since the single ShowTest call below
    // fills the window once the slider is set up.
    tbTestNumber->blockSignals(true);
    tbTestNumber->SetMin(1);
    tbTestNumber->SetMax(std::max(count, 1));
    tbTestNumber->SetPosition(tbTestNumber->Max());
    tbTestNumber->blockSignals(false);
    tbTestNumber->setVisible(count >= 2);
    ShowTest();
}

void TTestResultForm::ShowTest() {
    if (Pupil == nullptr || Pupil->TestCount() == 0) return;
    const int k = tbTestNumber->Position();
    // Slider positions count from 1 and records from 0, so position 3 reads record 2.
    const TTestRecord& t = Pupil->TestRecord(k - 1);
    Shown.Heading = TestsTexts[Tests::Test] + " " + std::to_string(k);
    // The order of the checks matters: 255 and 0 have meanings of their own and must be handled
    // before the number is used as an index. Other values count from 1, so Theme 4 names
    // LeafThemes[3], and a number beyond the list falls through to the question marks.
    if (t.Theme == kEloTestTheme)
        Shown.Theme = TestsTexts[Tests::ELOTest];
    else if (t.Theme == 0)
        Shown.Theme = TestsTexts[Tests::AllThemes2];
    else if (t.Theme <= data_.LeafThemes.size())
        Shown.Theme = data_.LeafThemes[t.Theme - 1u].Text;
    else
        Shown.Theme = "???";  // a theme of another course set, or a damaged record
    Shown.Exercises = t.NewOnly != 0 ? TestsTexts[Tests::New2] : TestsTexts[Tests::All2];
    // Runs after the new/all choice, so a record with both flags set shows as erroneous.
    if (t.ErrorsOnly != 0) Shown.Exercises = vqchess::CleanCaption(TestsTexts[Tests::Erroneous]);
    Shown.EloRange = std::to_string(t.EloFrom) + " - " + std::to_string(t.EloTo);
    // A record with Count 20 and Candidates 135 gives "20", the word for "from", then "135".
    Shown.Number =
        std::to_string(t.Count) + " " + CommonTexts[Common::From] + " " + std::to_string(t.Candidates);
    Shown.Success = std::to_string(t.Percent) + "%";
    Shown.Elo = std::to_string(t.Rating);
    lblTest->setText(FromAnsi(Shown.Heading));
    lblThemeValue->setText(FromAnsi(Shown.Theme));
    lblExercisesValue->setText(FromAnsi(Shown.Exercises));
    lblELORangeValue->setText(FromAnsi(Shown.EloRange));
    lblNumberValue->setText(FromAnsi(Shown.Number));
    lblSuccessValue->setText(FromAnsi(Shown.Success));
    lblELOValue->setText(FromAnsi(Shown.Elo));
}

void ShowTestResults(QWidget* owner, TCourseData& data, TCourseUser& pupil) {
    // Checked before the form is built, so the window does not open without a record to show.
    if (pupil.TestCount() == 0) {
        ShowCourseMessage(owner, TestsTexts[Tests::YouDidntSolveAnyTest], 2, 2);
        return;
    }
    TTestResultForm form(owner, data);
    form.SetPupil(pupil);
    form.TakeSkin();
    if (CourseCfg != nullptr && CourseCfg->InterfaceType != 0 && !CourseSkin().QuestionPanel.Empty()) {
        QPalette palette = form.tbTestNumber->palette();
        palette.setBrush(QPalette::Window, QBrush(CourseSkin().QuestionPanel.Image()));
        form.tbTestNumber->setPalette(palette);
        // Qt does not paint a child widget's Window brush by default; without this the image set
        // in the palette would not appear.
        form.tbTestNumber->setAutoFillBackground(true);
    }
    form.ShowModal();
}

}  // namespace vqschool
