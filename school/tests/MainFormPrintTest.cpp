// Printing from the main window on a private copy of the demo course: a
// Practice theme through the game printer into its preview and on to the
// "PDF file" printer, read back with poppler's pdftotext; and the task
// texts of printed exercises.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>

#include "client/TDatabaseClient.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/CourseWindows.h"
#include "school/TContents.h"
#include "school/TMainForm.h"
#include "school/TOptions.h"
#include "school/TOptionsPrint.h"
#include "school/TSchoolProgram.h"
#include "school/core/LangText.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseRecordSource.h"
#include "school/core/TaskTextForPrint.h"
#include "school/tests/DemoProgramKit.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "views/TdlgAbout.h"

namespace vqschool {
namespace {

// The marks +D and +V give a text only when something stands before them and a blank follows,
// directly or after a number. "Ending +D x" gives "DRAW" and "Attack +V2 x" a text with 2 moves,
// while "+Dx", a closing "+D" and a leading "+V2" give the empty string.
TEST(TaskTextForPrint, Table) {
    // The expected strings below belong to this interface language, so it is chosen before the
    // first lookup.
    SetInterfaceTexts(false);
    struct Row {
        const char* text;
        std::string expected;
    } const rows[] = {
        {"Ending +Dx here", ""},
        {"Ending +D", ""},
        {"Ending +D x", "DRAW"},
        {"Ending +V x", "WIN"},
        {"Attack +V2 x", "Mate the black king in no more than 2 moves"},
        {"Endgame +D3 x", "Stalemate the black king in no more than 3 moves"},
        {"Plain text", ""},
        {"+V2 at the start", ""},
    };
    // The input is streamed into the message so that a failing row can be told from the others.
    for (const Row& r : rows) EXPECT_EQ(TaskTextForPrint(r.text), r.expected) << r.text;
}

// The fixture's dialogs are answered with their OK button and listed.
using MainFormPrint = test::DemoProgramTest;

// The printer hook is made before the window starts, because the window gets its printer through
// it. The theme then goes into the preview, the preview's own button sends it on to the PDF, and
// the text read back from that PDF is compared with titles copied from the contents tree.
TEST_F(MainFormPrint, PracticeThemeToThePreviewAndAPdf) {
    // Without pdftotext nothing could read the PDF back, so the test ends before a program is
    // started.
    if (!vqtesting::RequireTool("/usr/bin/pdftotext")) return;
    vqprint::TNewPrintOptions options;
    vqprint::TQtPrinter pdf(vqprint::kPdfPrinterName);
    // The output name is set before anything is printed, so the PDF lands in the test's private
    // folder.
    pdf.SetOutputFileName(Path("theme.pdf"));
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &pdf);
    };
    TMainForm& form = StartActive(std::move(hooks));
    ASSERT_EQ(form.PrintingEnabled, 1);
    ASSERT_NE(form.Printer, nullptr);
    // Mode 3 is Practice. The click is made only when the window opened in another mode, and the
    // assertion after it makes sure that the tree read below is the Practice one.
    if (form.Mode() != 3) form.btPracticeClick();
    ASSERT_EQ(form.Mode(), 3);
    TContentsModel& model = form.ContentsTree->Model();
    ASSERT_FALSE(model.TopNodes().empty());
    // The first theme of the course.
    const TContentsNode* theme = model.TopNodes()[0].get();
    // Select takes a node it may change, while the test itself only reads the theme, hence the
    // cast.
    model.Select(const_cast<TContentsNode*>(theme));
    std::vector<std::string> exercises;
    for (const auto& child : theme->Children) exercises.push_back(child->Text);
    // With fewer than two titles the check of their order further down would prove nothing.
    ASSERT_GE(exercises.size(), 2u);

    form.PrintTheme();
    // The streamed part of a gtest assertion is evaluated only when the assertion fails, so
    // front() is not reached on an empty list. The same pattern is used throughout these tests.
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    vqprint::TVQPrintPreview* preview = form.Printer->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_GE(preview->pgPrn().PageCount(), 1);

    // PrintTheme has only filled the preview; it is this click that writes theme.pdf, which the
    // steps below copy and read.
    preview->btnPrint->click();
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    // A copy beside the test for a person to look at.
    QFile::remove("main_window_theme.pdf");
    // QFile::copy does not overwrite an existing file, which is why the copy of an earlier run is
    // removed first.
    QFile::copy(QPath("theme.pdf"), "main_window_theme.pdf");
    // With -raw the text comes in the order in which it was drawn, which the search for titles in
    // sequence relies on; the final "-" sends it to standard output.
    const std::string text = vqtesting::Capture({"/usr/bin/pdftotext", "-raw", Path("theme.pdf"), "-"});
    // Each search starts behind the title found before, so the titles must appear in the tree's
    // order. A title that is not found leaves this position alone, and the remaining titles are
    // still checked properly.
    std::size_t at = 0;
    for (const std::string& title : exercises) {
        const std::size_t found = text.find(title, at);
        EXPECT_NE(found, std::string::npos) << title << " in order in\n" << text;
        if (found != std::string::npos) at = found + title.size();
    }
    // If the theme's title is absent, find returns npos, the largest value, and the comparison
    // fails as it should.
    EXPECT_LT(text.find(theme->Text), text.find(exercises[0])) << "the theme's title line first:\n" << text;
    // Each exercise prints its start position: a diagram's board rows.
    std::size_t kings = 0;
    // The black king's figurine is counted because a start position has exactly one, so the number
    // of kings stands for the number of diagrams. Other uses of the sign may add to it, hence "at
    // least" in the check.
    for (std::size_t p = text.find("\u265A"); p != std::string::npos; p = text.find("\u265A", p + 1)) ++kings;
    EXPECT_GE(kings, exercises.size());
}

// The Options button with a printer: the Print page shows the global
// print options and, closed by Esc, gives them back with its changes.
TEST_F(MainFormPrint, OptionsDialogEditsTheGlobalPrintOptions) {
    // Margins are held in millimetres and shown in centimetres: the 25 set here must appear as
    // "2.5" in the dialog, and the 3.1 typed there must come back as 31.
    vqprint::TNewPrintOptions global;
    global.PrinterName = vqprint::kPdfPrinterName;
    global.MarginLeft = 25;
    // The dialog reaches the options through this global pointer to a local object, so the pointer
    // is cleared again as soon as the dialog has closed.
    vqprint::SetPrintOptions(&global);
    vqprint::TFakePrinter fake;
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &global, &fake);
    };
    TMainForm& form = StartActive(std::move(hooks));
    ASSERT_EQ(form.PrintingEnabled, 1);
    bool shown = false;
    // The handler runs while the dialog is open, inside btOptionsClick. Dialogs of another type
    // are simply closed, and "shown" records that the options dialog really came up, since
    // otherwise the checks inside the handler would be skipped unnoticed.
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        auto* o = dynamic_cast<TOptions*>(&dialog);
        if (o == nullptr) return dialog.done(1);
        shown = true;
        EXPECT_TRUE(o->PageControl1->isTabVisible(4));
        EXPECT_EQ(o->Print->seLeftMargin->Text(), "2.5");
        o->Print->seLeftMargin->SetValue(3.1);
        o->Print->seNColumns->SetValue(4);
        // The dialog is left by rejecting it, yet the new margin and column count are expected in
        // the options afterwards: the Print page does not depend on OK to store its values.
        o->reject();  // Esc
    };
    InstallCourseWindows(form);
    form.btOptionsClick();
    vqprint::SetPrintOptions(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(global.MarginLeft, 31);
    EXPECT_EQ(global.Columns, 4);
    EXPECT_EQ(global.PrinterName, vqprint::kPdfPrinterName);
}

// The options page's left margin of 3 cm and two columns reach the paper:
// pdftotext -bbox places no word left of 3 cm and words on both halves.
TEST_F(MainFormPrint, PrintPageMarginAndColumnsOnPaper) {
    // The word positions come from pdftotext, so the test cannot do without it.
    if (!vqtesting::RequireTool("/usr/bin/pdftotext")) return;
    vqprint::TNewPrintOptions options;
    vqprint::TQtPrinter pdf(vqprint::kPdfPrinterName);
    pdf.SetOutputFileName(Path("columns.pdf"));
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &pdf);
    };
    TMainForm& form = StartActive(std::move(hooks));
    {
        options.PrinterName = vqprint::kPdfPrinterName;
        TOptions page(&form, *CourseCfg, TOptionsOpener::MainWindow, true);
        // The page is loaded from the options before two values are changed and all is stored, so
        // the fields not touched here go back as they came. The block closes the dialog object
        // before printing starts.
        page.Print->LoadPrintOptions(options);
        page.Print->seLeftMargin->SetValue(3.0);
        page.Print->seNColumns->SetValue(2);
        page.Print->StorePrintOptions(options);
    }
    // 3.0 cm is stored as 30 mm. These two assertions separate a fault in the options page from
    // one in the layout on paper.
    ASSERT_EQ(options.MarginLeft, 30);
    ASSERT_EQ(options.Columns, 2);
    if (form.Mode() != 3) form.btPracticeClick();
    TContentsModel& model = form.ContentsTree->Model();
    ASSERT_FALSE(model.TopNodes().empty());
    model.Select(model.TopNodes()[0].get());
    form.PrintTheme();
    ASSERT_NE(form.Printer->Preview(), nullptr);
    form.Printer->Preview()->btnPrint->click();
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    // With -bbox pdftotext writes one element per word with its box in points, measured from the
    // left edge of the page.
    const std::string html = vqtesting::Capture({"/usr/bin/pdftotext", "-bbox", Path("columns.pdf"), "-"});
    int words = 0, left = 0, right = 0;
    double pageWidth = 0;
    // The number follows the opening quote directly, and stod stops reading at the closing one.
    const std::string pw = "<page width=\"";
    if (std::size_t at = html.find(pw); at != std::string::npos)
        pageWidth = std::stod(html.substr(at + pw.size()));
    // The width stays 0 when no page element is found, so this also catches an empty output. An A4
    // page is about 595 pt wide.
    ASSERT_GT(pageWidth, 500);
    const std::string key = "xMin=\"";
    // The loop visits the left edge of each word on all pages. The limit works out as 85.04 - 0.24
    // = 84.80 pt, so a word placed at 84.96 pt passes.
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        const double x = std::stod(html.substr(at + key.size()));
        ++words;
        // 3 cm is 85.04 pt; the page printer places it on a whole
        // 300 dpi pixel (354 px, 84.96 pt).
        EXPECT_GE(x, 85.04 - 72.0 / 300) << "a word left of the 3 cm margin";
        (x < pageWidth / 2 ? left : right) += 1;
    }
    // A nearly empty page would pass the margin check without proving anything, so a minimum
    // number of words is asked for.
    EXPECT_GT(words, 20);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0) << "words in the second column";
}

// An exercise whose record cannot be found must not stop the theme: its heading is printed without
// a diagram, and the exercise after it is printed as usual.
TEST_F(MainFormPrint, AMissingRecordPrintsItsTextAndTheRestFollows) {
    vqprint::TNewPrintOptions options;
    vqprint::TFakePrinter fake;
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &fake);
    };
    TMainForm& form = StartActive(std::move(hooks));
    if (form.Mode() != 3) form.btPracticeClick();
    TContentsModel& model = form.ContentsTree->Model();
    TContentsNode* theme = model.TopNodes()[0].get();
    // One exercise is needed before the changed one and one after it.
    ASSERT_GE(theme->Children.size(), 3u);
    // The second exercise's key is in no record; its text has the knight
    // and bishop figurines.
    theme->Children[1]->Text = "no such key \xA4\xA5";
    model.Select(theme);
    form.PrintTheme();
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    vqprint::TPagePrinter& pages = form.Printer->Pages();
    ASSERT_GE(pages.PageCount(), 1);
    // Titles and lines in order, with the diagrams between them.
    std::vector<std::string> seen;
    // Pages are numbered from 1. A text item carries no face of its own, so the loop remembers the
    // last font item of the page and judges each text by it.
    for (int n = 1; n <= pages.PageCount(); ++n) {
        std::string font;
        for (const vqprint::TPageItem& it : pages.GetPage(n).Items) {
            if (it.Op == vqprint::TPageOp::Font) font = it.Text;
            if (it.Op != vqprint::TPageOp::Text) continue;
            if (font == "KVDiagram") {
                // A diagram consists of many text items in the diagram face; a run of them is
                // reduced to a single entry.
                if (seen.empty() || seen.back() != "diagram") seen.push_back("diagram");
            } else if (it.Text == theme->Text || it.Text.rfind("no such key", 0) == 0 ||
                       it.Text == theme->Children[0]->Text || it.Text == theme->Children[2]->Text) {
                // Only the headings of interest are kept; moves, comments and other texts are
                // passed over, so they cannot disturb the sequence.
                seen.push_back(it.Text);
            }
        }
    }
    const std::vector<std::string> expected = {theme->Text,      theme->Children[0]->Text, "diagram",
                                               "no such key NB", theme->Children[2]->Text, "diagram"};
    // The size is asserted first because six entries are taken from the front below. Further
    // exercises of the theme may follow them.
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6), expected);
}

// The texts the fake printer was given, diagrams left out, and the number
// of diagrams.
struct TPrinted {
    std::vector<std::string> Texts;
    int Diagrams = 0;
};
// Goes through the recorded pages in the same way, following the font items, and separates diagram
// squares from ordinary texts.
TPrinted Printed(vqprint::TPagePrinter& pages) {
    TPrinted printed;
    int cells = 0;  // a diagram prints its 64 squares in the diagram face
    for (int n = 1; n <= pages.PageCount(); ++n) {
        std::string font;
        for (const vqprint::TPageItem& it : pages.GetPage(n).Items) {
            if (it.Op == vqprint::TPageOp::Font) font = it.Text;
            if (it.Op != vqprint::TPageOp::Text) continue;
            if (font == "KVDiagram") {
                ++cells;
            } else {
                printed.Texts.push_back(it.Text);
            }
        }
    }
    // Each square is one text item, so three diagrams give 192 cells and 192 / 64 = 3. The
    // division drops an incomplete diagram.
    printed.Diagrams = cells / 64;
    return printed;
}

// Takes a text as a numbered move when it begins with a digit and contains a full stop, as "1.
// Kd6" does. The cast to unsigned char is needed because figurine bytes can be negative as char,
// which isdigit does not accept.
bool HasMoveNumber(const std::vector<std::string>& texts) {
    for (const std::string& t : texts)
        if (t.size() >= 2 && std::isdigit(static_cast<unsigned char>(t[0])) &&
            t.find('.') != std::string::npos)
            return true;
    return false;
}

// Study prints a theme's games with their moves; during a test only the
// start positions of the test's exercises, in one document.
TEST_F(MainFormPrint, StudyPrintsGamesATestOnlyStartPositions) {
    vqprint::TNewPrintOptions options;
    vqprint::TFakePrinter fake;
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &fake);
    };
    // The hook is written before the window exists, so it captures this pointer by reference. The
    // pointer is filled in after the start and before the Test button calls the hook.
    TMainForm* self = nullptr;
    hooks.ShowTestParameters = [&self](TContents& tree) {
        std::vector<TContentsItem*> candidates =
            CollectTestCandidates(self->ContentsPractice->Model(), nullptr, false, false, false, 1, 0, 65535);
        // The picker answers 0 each time, which replaces chance in the draw and gives the same
        // three exercises on each run.
        DrawTestExercises(tree.Model(), candidates, 3, [](std::size_t) { return std::size_t{0}; });
        tree.Rebuild();
        return true;
    };
    TMainForm& form = StartActive(std::move(hooks));
    self = &form;
    form.btStudyClick();
    TContentsModel& study = form.ContentsTree->Model();
    ASSERT_FALSE(study.TopNodes().empty());
    study.Select(study.TopNodes()[0].get());
    form.PrintTheme();
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    const TPrinted games = Printed(form.Printer->Pages());
    EXPECT_GE(games.Diagrams, 1);
    EXPECT_TRUE(HasMoveNumber(games.Texts)) << "Study prints the moves";
    // The comment may be split over several text items, so they are joined with blanks before the
    // word is looked for.
    std::string words;
    for (const std::string& t : games.Texts) words += t + " ";
    EXPECT_NE(words.find("opposition."), std::string::npos)
        << "the opposition's comment is printed: " << words;

    // The click calls the hook above, which fills the test's tree; returning true there lets the
    // test start.
    form.btTestClick();
    ASSERT_EQ(form.TestRunning, 1);
    ASSERT_NE(form.ContentsTest, nullptr);
    ASSERT_EQ(form.ContentsTest->Model().TopNodes().size(), 3u);
    form.PrintTheme();
    EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
    const TPrinted starts = Printed(form.Printer->Pages());
    std::string all;
    for (const std::string& t : starts.Texts) all += t + "|";
    EXPECT_EQ(starts.Diagrams, 3) << "one start position for each of the test's exercises: " << all;
    EXPECT_FALSE(HasMoveNumber(starts.Texts)) << "no moves during a test";
    // Each drawn exercise must appear with its heading as a complete text item, not just as part
    // of one.
    for (const auto& node : form.ContentsTest->Model().TopNodes())
        EXPECT_NE(std::find(starts.Texts.begin(), starts.Texts.end(), node->Text), starts.Texts.end())
            << node->Text;
}

// A failure of the page printer (here: its text file cannot be made) ends in
// a course message box; the document is closed and the preview stays as it
// was.
TEST_F(MainFormPrint, AFailureShowsAMessageAndLeavesThePreview) {
    vqprint::TNewPrintOptions options;
    vqprint::TFakePrinter fake;
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &fake);
    };
    TMainForm& form = StartActive(std::move(hooks));
    form.btStudyClick();
    TContentsModel& model = form.ContentsTree->Model();
    model.Select(model.TopNodes()[0].get());
    form.PrintTheme();
    ASSERT_TRUE(dialogs_.empty()) << dialogs_.front();
    // The page count of a successful print is kept as the measure for the preview after the failed
    // ones.
    const int pages = form.Printer->Pages().PageCount();
    ASSERT_GE(pages, 1);
    // Printing to a file in a folder that does not exist makes the page printer fail.
    form.Printer->Pages().SetPrintToFile(true);
    form.Printer->Pages().SetFileName(Path("no such folder/theme.txt"));
    form.PrintExercise();
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_NE(dialogs_[0].find("theme.txt"), std::string::npos) << dialogs_[0];
    EXPECT_FALSE(form.Printer->Pages().Printing());
    EXPECT_EQ(form.Printer->Pages().PageCount(), pages);
    // A second attempt must reach its own message. If the first failure had left the document
    // open, this print would not start from a clean state.
    form.PrintTheme();
    EXPECT_EQ(dialogs_.size(), 2u);
    EXPECT_FALSE(form.Printer->Pages().Printing());
}

// A course source whose headers all carry a second number ("P(10)" reads
// "P(10,1)").
class TSecondNumberSource : public TCourseRecordSource {
public:
    // Takes over the wrapped source, which must not be null because the methods below use it
    // unchecked; the opener in the test filters that case out.
    explicit TSecondNumberSource(std::unique_ptr<TCourseRecordSource> inner) : inner_(std::move(inner)) {}
    int RecordCount() const override { return inner_->RecordCount(); }
    bool ReadRecord(int index) override { return inner_->ReadRecord(index); }
    bool GetGameData(vqchess::TGameData& data) override { return inner_->GetGameData(data); }
    bool StoreGameData(const vqchess::TGameData& data) override { return inner_->StoreGameData(data); }
    // Inserts ",1" before the first closing bracket, unless a comma already stands before it. A
    // heading such as "P(10,3)" and one without brackets come back unchanged.
    std::string HeaderText() const override {
        std::string text = inner_->HeaderText();
        const std::size_t close = text.find(')');
        if (close != std::string::npos && text.rfind(',', close) == std::string::npos)
            text.insert(close, ",1");
        return text;
    }
    void BindGameChanged(std::function<void()> onChanged) override {
        inner_->BindGameChanged(std::move(onChanged));
    }

private:
    std::unique_ptr<TCourseRecordSource> inner_;
};

// In Practice an exercise not yet solved prints only its start position when
// its heading has a second number; without one it prints its game.
TEST_F(MainFormPrint, PracticeUnsolvedWithASecondNumberPrintsItsStart) {
    // Both rounds print the same theme and differ only in the wrapped source, so the difference in
    // the output comes from the second number.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second number" : "none");
        // The program of the previous round is ended before the next one starts on the same course
        // files.
        program_.reset();
        TCourseBaseOpener opener = ClientCourseBaseOpener();
        if (second) {
            opener = [](const std::string& name) -> std::unique_ptr<TCourseRecordSource> {
                auto inner = ClientCourseBaseOpener()(name);
                // A base that cannot be opened stays a null source, so the program meets the same
                // failure as without the wrapper.
                if (!inner) return nullptr;
                return std::make_unique<TSecondNumberSource>(std::move(inner));
            };
        }
        vqprint::TNewPrintOptions options;
        vqprint::TFakePrinter fake;
        TMainFormHooks hooks;
        hooks.CreatePrinter = [&] {
            return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &fake);
        };
        TMainForm& form = StartActive(std::move(hooks), opener);
        if (form.Mode() != 3) form.btPracticeClick();
        ASSERT_EQ(form.Mode(), 3);
        TContentsModel& model = form.ContentsTree->Model();
        // The fresh pupil's results are cleared: nothing is solved.
        form.CourseUser1.ClearData();
        TContentsNode* theme = model.TopNodes()[0].get();
        model.Select(theme);
        form.PrintTheme();
        EXPECT_TRUE(dialogs_.empty()) << dialogs_.front();
        const TPrinted printed = Printed(form.Printer->Pages());
        // A game brings numbered moves with it, a bare start position does not. The number of
        // diagrams is one per exercise in both rounds.
        EXPECT_EQ(HasMoveNumber(printed.Texts), !second);
        EXPECT_EQ(printed.Diagrams, static_cast<int>(theme->Children.size()));
    }
}

}  // namespace
}  // namespace vqschool
