// The options dialog on a private copy of the demo course's configuration:
// the opening page and tabs, the change set of every control, the defaults
// of each page, the styles and the rendered preview, the language grid and
// the notation change, the playing modules (add, delete, search over a
// mounts file of the test's own), and the settings read back by crudini
// after the main window saved them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chess/NotationSettings.h"
#include "chess/TextStyles.h"
#include "platform/AnsiText.h"
#include "platform/FigurineCodec.h"
#include "platform/SystemColors.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/CourseWindows.h"
#include "school/TMainForm.h"
#include "school/TOptions.h"
#include "school/TOptionsEngines.h"
#include "school/TOptionsFonts.h"
#include "school/TOptionsLanguage.h"
#include "school/TOptionsPreferences.h"
#include "school/TSchoolProgram.h"
#include "school/core/TCourseCfg.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "views/StyledTextRenderer.h"
#include "views/TTextNodeList.h"
#include "views/TdlgAbout.h"

namespace vqschool {
namespace {

// Runs the options dialog against a scratch folder and checks three things: what the controls
// show, what lands in CourseCfg and the process-wide notation and style settings, and which change
// bits come back. SetUp copies the two course files and routes modal dialogs to a hook. A test
// then either calls Open, works the pages directly and ends with Close, or sets answer_ and lets
// ShowOptions or the main window run the dialog. TearDown undoes the global state, so that one
// test's language, styles or hook can't leak into the next.
class OptionsTest : public ::testing::Test {
protected:
    // Copying must come before any start of the course, because Start and the main window test
    // both point ProgramFile into this folder and saving would otherwise reach the program's own
    // files.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString from = vqplatform::ProgramFolder();
        for (const char* name : {"school.INI", "USERS.DAT"})
            ASSERT_TRUE(QFile::copy(from + "/" + name, QString::fromStdString(Path(name)))) << name;
        // Each modal dialog is noted as "title: label text" before it is answered, so tests can
        // check messages they never see. A set answer_ takes over the whole reply; the default
        // clicks below it are then skipped.
        vqplatform::SetModalDialogHook([this](vqplatform::TModalDialog& dialog) {
            std::string text = dialog.windowTitle().toStdString();
            if (auto* label = dialog.findChild<QLabel*>("Lbl1")) text += ": " + label->text().toStdString();
            messages_.push_back(text);
            if (answer_) {
                answer_(dialog);
                return;
            }
            // Tries BtOk first, then Bt1, and stops at the first button that could be clicked. A
            // dialog with neither is closed with result 1, so a message box can't hold up the test
            // run.
            for (const char* name : {"BtOk", "Bt1"})
                if (ClickCourseButton(dialog, name)) return;
            dialog.done(1);
        });
    }
    // The dialog goes first because it was built on CourseCfg, which the shutdown comes after. The
    // hook holds this fixture's address and has to be removed before the fixture is destroyed.
    void TearDown() override {
        dialog_.reset();
        program_.reset();
        // Skipped when Start was never called: the main window test builds program_ instead and
        // leaves started_ false.
        if (started_) CourseShutdown();
        vqplatform::SetModalDialogHook({});
        vqchess::ResetNotationSettings();
        vqchess::ResetTextStyles();
        // Notation, text styles and the base size are process-wide, and the tests change them, for
        // example to base size 12 through the font defaults.
        vqviews::SetStyledTextBaseSize(10);
    }
    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    void Start() {
        TCourseStartup s;
        s.ProgramFile = Path("school");
        s.DesktopWidth = 1280;
        // A clock that stands still at 0 keeps timing out of the results.
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        started_ = true;
    }
    // Starts the course on first use, so a test that wants its own configuration values calls
    // Start itself, sets them and opens afterwards. Opening again replaces dialog_: the new dialog
    // is built first, then the old one is destroyed, and references from the earlier call are
    // dead.
    TOptions& Open(TOptionsOpener opener = TOptionsOpener::MainWindow) {
        if (!started_) Start();
        dialog_ = std::make_unique<TOptions>(nullptr, *CourseCfg, opener);
        dialog_->show();
        return *dialog_;
    }
    // Ends the dialog as an accepted one and hands back its result bits. The object stays in
    // dialog_, so controls can still be read afterwards.
    std::uint16_t Close() {
        dialog_->done(1);
        return dialog_->Result();
    }

    QTemporaryDir folder_;
    std::unique_ptr<TOptions> dialog_;
    std::unique_ptr<TSchoolProgram> program_;
    bool started_ = false;
    // Texts of the modal dialogs in the order they appeared; tests clear it before a step whose
    // messages they count.
    std::vector<std::string> messages_;
    // When empty, the hook falls back to its default clicks. A function set here has to close the
    // dialog itself.
    std::function<void(vqplatform::TModalDialog&)> answer_;
};

// The characters of a styled text without its style and switch bytes.
std::string Chars(const std::string& text) {
    std::string out;
    // The walk splits the text into pieces of one style each and leaves the control bytes out of
    // Text, so joining the pieces gives the plain characters.
    vqchess::TStyledPieceWalk walk(text);
    vqchess::TStyledPiece piece;
    while (walk.Next(piece)) out += piece.Text;
    return out;
}

// Sends a press and a release straight to the grid's widget, at the centre of column 1, the first
// piece column. sendEvent returns after the grid has handled the event, so the caller can check at
// once.
void ClickGridRow(vqclient::TXStrGrid& grid, int row) {
    const QPoint at = grid.CellRect(1, row).ToQRect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, grid.Widget()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(grid.Widget(), &e);
    }
}

// Covers the three ways in and out: OK, Esc and the play window. Then the dialog is opened without
// a modal loop for the controls that enable, hide or refuse something.
TEST_F(OptionsTest, EdgeCasesOfOpeningAndClosing) {
    Start();
    // Modal through ShowOptions: untouched, the result is 0x001.
    answer_ = [](vqplatform::TModalDialog& d) { vqplatform::ClickNamed(d, "OkBB"); };
    EXPECT_EQ(ShowOptions(nullptr), 0x001);
    answer_ = [](vqplatform::TModalDialog& d) { vqplatform::PressKey(d, Qt::Key_Escape); };
    EXPECT_EQ(ShowOptions(nullptr), 0x001) << "Esc closes and keeps";
    answer_ = [](vqplatform::TModalDialog& d) {
        auto& o = static_cast<TOptions&>(d);
        EXPECT_EQ(o.PageControl1->currentIndex(), 1) << "play window: fonts page";
        EXPECT_FALSE(o.PageControl1->isTabVisible(3)) << "no playing modules";
        EXPECT_FALSE(o.PageControl1->isTabVisible(4)) << "printing disabled";
        // Arguments are column, then row, and the row is the language number: row 3 makes
        // GetPieceLanguage return 3 below.
        o.Language->LanguagesXGridSelectCell(0, 3);
        o.done(1);
    };
    // Bit 0x002 reports a language or notation change, and 0x001 is the result of a dialog left
    // untouched. A pure language change therefore gives 0x002 without 0x001, which the mask 0x003
    // isolates.
    const std::uint16_t played = ShowOptions(nullptr, TOptionsOpener::PlayWindow);
    EXPECT_EQ(played & 0x003, 0x002) << "only the language changed";
    EXPECT_EQ(vqchess::GetPieceLanguage(), 3);
    answer_ = {};

    TOptions& o = Open();
    EXPECT_TRUE(o.PageControl1->isTabVisible(3));
    EXPECT_FALSE(o.PageControl1->isTabVisible(4));
    // Interface type and the coloured-board box.
    for (int type : {0, 1, 2}) {
        // setCurrentIndex does not emit Qt's activated signal, so the handler is called directly
        // to stand for the user's pick.
        o.Preferences->CBIntType->setCurrentIndex(type);
        o.Preferences->CBIntTypeChange();
        // The box is usable for interface type 0 alone; types 1 and 2 disable it.
        EXPECT_EQ(o.Preferences->cbColoredBoard->isEnabled(), type == 0) << type;
    }
    // Delete on the built-in entry does nothing.
    const std::size_t engines = CourseCfg->Engines.size();
    o.Engines->lbPrograms->setCurrentRow(0);
    o.Engines->UpdateProgramButtons();
    // Deletion is tried by key and by button handler. Calling the handler directly bypasses the
    // button's enabled state, so the handler's own refusal of row 0 is what gets tested.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(o.Engines->lbPrograms, &del);
    o.Engines->btDeleteClick();
    EXPECT_EQ(CourseCfg->Engines.size(), engines);
    // The user-defined row clicked twice shows, then hides its group.
    o.PageControl1->setCurrentIndex(2);
    ClickGridRow(o.Language->LanguagesXGrid, 9);
    EXPECT_TRUE(o.Language->UserDefineGB->isVisible());
    EXPECT_TRUE(o.Language->UserDefineGB->isEnabled());
    EXPECT_EQ(o.Language->LanguageRow(), 9);
    ClickGridRow(o.Language->LanguagesXGrid, 9);
    EXPECT_FALSE(o.Language->UserDefineGB->isVisible());
    // The group was just hidden, so row 9 is clicked once more to open it. Without that, the check
    // after row 2 would pass on a group that was already closed.
    ClickGridRow(o.Language->LanguagesXGrid, 9);
    ClickGridRow(o.Language->LanguagesXGrid, 2);
    EXPECT_FALSE(o.Language->UserDefineGB->isVisible()) << "another row hides it";
}

// Sets raw configuration values, opens the dialog and compares the items shown with what is
// stored, including values that no list item stands for.
TEST_F(OptionsTest, ValuesFromTheIniFileAtOpening) {
    Start();
    // Input and expected display side by side. In the first row, width 85 shows book item 3, level
    // 4500 falls back to item 2, and Current 7 is reset to 0. Item numbers do not follow the
    // widths: 85 and 94 both show item 3, while picking item 2 stores 88.
    const struct {
        std::int32_t book;
        int bookItem;
        std::int32_t level;
        int levelItem;
        std::int32_t current;
        std::int32_t currentAfter;
    } cases[] = {
        // No style value, the default level, Current beyond the list: a
        // level outside the list shows the one the engine plays (Master's).
        {85, 3, 4500, 2, 7, 0}, {80, 1, 0, 0, -1, 0}, {0, 0, 15, 15, 0, 0},
        {99, 4, 16, 2, 0, 0},   {94, 3, -1, 2, 0, 0},
    };
    for (const auto& c : cases) {
        // Has to precede Open, since the pages take their display from these fields when the
        // dialog is opened.
        CourseCfg->BookLineWidth = c.book;
        CourseCfg->TEngThinkInt = c.level;
        CourseCfg->Current = c.current;
        TOptions& o = Open();
        EXPECT_EQ(o.Engines->CbxBook->currentIndex(), c.bookItem) << c.book;
        EXPECT_EQ(o.Preferences->PlaySetCB->currentIndex(), c.levelItem) << c.level;
        // Ties the display to EngineLevel, so the dialog and the engine have to agree on the
        // fallback: 16 and -1 both give level 2.
        EXPECT_EQ(o.Preferences->PlaySetCB->currentIndex(), CourseCfg->EngineLevel())
            << "the level the engine plays";
        // A level out of range keeps its raw value, so 4500 is still 4500 after item 2 was shown
        // for it.
        EXPECT_EQ(CourseCfg->TEngThinkInt, c.level) << "showing stores nothing";
        // Unlike the level, an index outside the engine list is corrected in the configuration
        // itself: 7 and -1 both become 0.
        EXPECT_EQ(CourseCfg->Current, c.currentAfter) << c.current;
        // Holds for each row of the table, because currentAfter is 0 in all of them.
        EXPECT_EQ(o.Engines->lbPrograms->item(0)->checkState(), Qt::Checked);
        Close();
    }
    TOptions& o = Open();
    CourseCfg->BookLineWidth = 85;
    o.Engines->CbxBook->setCurrentIndex(CourseCfg->BookLineWidth == 85 ? 3 : 0);
    EXPECT_EQ(o.Engines->CbxBook->currentText().toStdString(), "Sometimes weak");
    // Level items are addressed by the level number itself, from 0 to 15.
    EXPECT_EQ(o.Preferences->PlaySetCB->itemText(0).toStdString(), "Amateur level");
    EXPECT_EQ(o.Preferences->PlaySetCB->itemText(2).toStdString(), "Master's level");
    EXPECT_EQ(o.Preferences->PlaySetCB->itemText(15).toStdString(), "40/150 min");
}

// One row per control action, each on a freshly opened dialog, so that a bit in the result can
// come from that action alone.
TEST_F(OptionsTest, ControlsWriteTheirFieldsAndBits) {
    const struct {
        const char* name;
        std::function<void(TOptions&)> act;
        // For markers, interface and pieces this checks that the field still has its old value,
        // since those three are written at closing. The other rows expect the new value at once.
        std::function<bool()> stored;  // the field right after the action
        // Zero marks settings that are stored without being reported to the caller: level,
        // prompts, book and score.
        std::uint16_t bit;
    } cases[] = {
        {"MoveTimeTB 5", [](TOptions& o) { o.Preferences->MoveTimeTB->SetPosition(5); },
         [] { return CourseCfg->MoveTime == 6; }, 0x004},
        {"MoveDelayTB 0", [](TOptions& o) { o.Preferences->MoveDelayTB->SetPosition(0); },
         [] { return CourseCfg->MoveDelay == 1; }, 0x008},
        {"MoveDelayTB 20", [](TOptions& o) { o.Preferences->MoveDelayTB->SetPosition(20); },
         [] { return CourseCfg->MoveDelay == 21; }, 0x008},
        {"coloured", [](TOptions& o) { o.Preferences->cbColoredBoard->click(); },
         [] { return CourseCfg->ColoredBoard; }, 0x010},
        {"invert", [](TOptions& o) { o.Preferences->cbInvertBlack->click(); },
         [] { return CourseCfg->InvertBlack; }, 0x020},
        {"size item 2",
         [](TOptions& o) {
             // The item index is not the size: item 2 stores board size 5.
             o.Preferences->cbBoardSize->setCurrentIndex(2);
             o.Preferences->cbBoardSizeClick();
         },
         [] { return CourseCfg->BoardSize == 5; }, 0x040},
        {"markers", [](TOptions& o) { o.Preferences->CBAniMarkers->click(); },
         [] { return !CourseCfg->AnimationStopped; }, 0x200},
        {"interface",
         [](TOptions& o) {
             // The bit 0x400 is set by this handler although InterfaceType stays 0 until the
             // dialog closes.
             o.Preferences->CBIntType->setCurrentIndex(2);
             o.Preferences->CBIntTypeChange();
         },
         [] { return CourseCfg->InterfaceType == 0; }, 0x400},
        {"pieces",
         [](TOptions& o) {
             o.Preferences->CbPieces->setCurrentIndex(1);
             o.Preferences->CbPiecesChange();
         },
         [] { return CourseCfg->PiecesType == 0; }, 0x800},
        {"level",
         [](TOptions& o) {
             // No translation here: the item index is stored as the level, 7 as 7.
             o.Preferences->PlaySetCB->setCurrentIndex(7);
             o.Preferences->PlaySetCBChange();
         },
         [] { return CourseCfg->TEngThinkInt == 7; }, 0},
        {"prompts", [](TOptions& o) { o.Preferences->cbPrompt->click(); },
         [] { return CourseCfg->PromptOnErrors; }, 0},
        {"book",
         [](TOptions& o) {
             // The item is translated to a line width; item 2 stores 88.
             o.Engines->CbxBook->setCurrentIndex(2);
             o.Engines->CbxBookChange();
         },
         [] { return CourseCfg->BookLineWidth == 88; }, 0},
        {"score",
         [](TOptions& o) {
             // Item 0 stands for true and item 1 for false, hence the negated check.
             o.Engines->CbxScoreA->setCurrentIndex(1);
             o.Engines->CbxScoreAChange();
         },
         [] { return !CourseCfg->MoveEvalSimbol; }, 0},
    };
    Start();
    for (const auto& c : cases) {
        // CourseCfg outlives each dialog, so every field the table touches is put back before the
        // next case. The starting values differ from the expected ones, so a control that does
        // nothing fails its row.
        CourseCfg->MoveTime = CourseCfg->MoveDelay = 10;
        CourseCfg->ColoredBoard = CourseCfg->InvertBlack = CourseCfg->PromptOnErrors = false;
        CourseCfg->AnimationStopped = false;
        // Interface type 0 is needed for the "coloured" row: with another type the box is
        // disabled, and Qt ignores click() on a disabled button.
        CourseCfg->InterfaceType = CourseCfg->PiecesType = 0;
        CourseCfg->BoardSize = 3;
        CourseCfg->MoveEvalSimbol = true;
        CourseCfg->TEngThinkInt = 4500;
        TOptions& o = Open();
        // The slider starts at 0 and the field at 1: a stored 10 shows as position 9, and position
        // 5 is stored as 6.
        EXPECT_EQ(o.Preferences->MoveTimeTB->Position(), 9) << c.name;
        c.act(o);
        EXPECT_TRUE(c.stored()) << c.name;
        EXPECT_EQ(o.ChangeFlags(), c.bit) << c.name;
        // Closing adds 0x001 when the notation was not touched, so the board size case goes from
        // 0x040 to 0x041.
        EXPECT_EQ(Close(), c.bit | 0x001) << c.name;
    }
    // Markers, interface type and piece set are stored at closing.
    TOptions& o = Open();
    // Starts from the values the last case left: markers running, both types 0. This time the
    // dialog is closed before the fields are read.
    o.Preferences->CBAniMarkers->click();
    o.Preferences->CBIntType->setCurrentIndex(2);
    o.Preferences->CBIntTypeChange();
    o.Preferences->CbPieces->setCurrentIndex(1);
    o.Preferences->CbPiecesChange();
    Close();
    EXPECT_TRUE(CourseCfg->AnimationStopped);
    EXPECT_EQ(CourseCfg->InterfaceType, 2);
    EXPECT_EQ(CourseCfg->PiecesType, 1);
}

// Moves settings away from their defaults, presses each page's default button and reads both the
// stored values and the controls. It is one dialog throughout, so the change bits add up from page
// to page.
TEST_F(OptionsTest, DefaultsOfEachPage) {
    Start();
    TOptions& o = Open();
    o.Fonts->bbDefNotaClick();
    // Entry n-1 describes style n as font/size/flags/colour; an empty third field means no bold,
    // italic or underline.
    const char* styles[11] = {
        "VQ Chess/12//0",           "VQ Chess/12//32768",        "VQ Chess/12//32896",
        "VQ Chess/12//8388736",     "VQ Chess/12//16711680",     "VQ Chess/12//8421376",
        "VQ Chess/12//-2147483640", "KVDiagram/12//-2147483640", "VQ Chess/9//-2147483640",
        "VQ Chess/9//-2147483640",  "VQ Chess/9//-2147483640"};
    for (int n = 1; n <= 11; ++n) {
        // The expected text goes through the program's own parser, so names and colours are
        // compared in the form in which the styles hold them.
        const vqchess::TStyleDescription want = vqchess::ParseStyleDescription(styles[n - 1], 0);
        const vqchess::THtextStyle& s = vqchess::TextStyle(n);
        EXPECT_EQ(s.FontName, want.FontName) << n;
        EXPECT_EQ(s.Flags, 0) << n;
        EXPECT_EQ(s.Color, want.Color) << n;
    }
    // The size is checked here once, as the base size shared by the styles, and not per style in
    // the loop.
    EXPECT_EQ(vqchess::StyleBaseSize, 12);
    EXPECT_EQ(o.Fonts->SizeSE->Value(), 12);
    EXPECT_EQ(o.ChangeFlags(), 0x003);

    // The user letter, row 5 and the check sign are all set off their defaults first; otherwise
    // the reset could pass without doing anything.
    vqchess::SetUserPieceLetter(1, "x");
    o.Language->LanguagesXGridSelectCell(0, 5);
    o.Language->CheckE->setText("+");
    o.Language->bbDefLangClick();
    EXPECT_EQ(o.Language->LanguageRow(), 1);
    EXPECT_TRUE(o.Language->NotationRG[0]->isChecked());
    EXPECT_EQ(o.Language->CheckE->text().toStdString(), "");
    EXPECT_EQ(o.Language->MateE->text().toStdString(), "#");
    EXPECT_EQ(o.Language->CaptureE->text().toStdString(), "");
    for (int i = 1; i <= 6; ++i) {
        // Row 9 holds the user-defined letters, and the reset copies the letters of row 1 into it.
        EXPECT_EQ(vqchess::GetPieceLetter(9, i), vqchess::GetPieceLetter(1, i)) << i;
        EXPECT_EQ(o.Language->LanguagesXGrid.Cell(i, 9), vqchess::GetPieceLetter(1, i)) << i;
        // PieceE counts from 0 and pieces from 1. The edit holds the figurine form of the letter,
        // while the grid cell above holds the letter itself.
        EXPECT_EQ(o.Language->PieceE[static_cast<std::size_t>(i - 1)]->text(),
                  vqplatform::FigurineText(vqchess::GetPieceLetter(1, i)))
            << "drawn as figurines";
    }

    // Written straight to the configuration, past the controls, so these two fields hold the
    // opposite of the defaults expected below.
    CourseCfg->ColoredBoard = false;
    CourseCfg->InvertBlack = true;
    o.Preferences->bbDefPrefClick();
    EXPECT_EQ(CourseCfg->MoveTime, 3);
    EXPECT_EQ(CourseCfg->MoveDelay, 4);
    EXPECT_EQ(CourseCfg->BoardSize, 3);
    EXPECT_EQ(CourseCfg->InterfaceType, 1);
    EXPECT_EQ(CourseCfg->PiecesType, 1);
    EXPECT_TRUE(CourseCfg->ColoredBoard);
    EXPECT_FALSE(CourseCfg->InvertBlack);
    EXPECT_TRUE(CourseCfg->PromptOnErrors);
    EXPECT_FALSE(CourseCfg->AnimationStopped);
    // ColoredBoard is true after the reset, yet its box is disabled, because the default interface
    // type is 1.
    EXPECT_FALSE(o.Preferences->cbColoredBoard->isEnabled()) << "Wooden";
    // 0x003 remains from the font defaults; this page's defaults add 0x004 to 0x080 in one go. The
    // bits 0x200, 0x400 and 0x800 are not set, although interface type and piece set are given
    // values here.
    EXPECT_EQ(o.ChangeFlags(), 0x0FF);

    // Current and the score setting are moved off their defaults so that the reset of the engines
    // page can be seen.
    CourseCfg->Current = 1;
    CourseCfg->MoveEvalSimbol = false;
    o.Engines->bbDefGameClick();
    EXPECT_EQ(CourseCfg->Current, 0);
    EXPECT_EQ(o.Engines->CbxBook->currentText().toStdString(), "Good");
    EXPECT_EQ(CourseCfg->BookLineWidth, 80);
    EXPECT_TRUE(CourseCfg->MoveEvalSimbol);
    EXPECT_EQ(o.Engines->CbxScoreA->currentIndex(), 0);
}

// Follows a style from button to stored flag to drawn pixels, using the sample game in the preview
// list.
TEST_F(OptionsTest, FontsPageStylesAndPreview) {
    Start();
    TOptions& o = Open();
    // The sample game: every style shows (main line 1, variations on their
    // own line 2, inline variations 6, comment 4, highlighted comment 5).
    std::vector<std::pair<int, std::string>> shown;
    // Collects each node as style number and plain text. Trailing blanks are cut and empty nodes
    // dropped, so the expected list can be written without layout details.
    for (vqviews::TTextNode* n = o.Fonts->ChessList1.Nodes().First(); n; n = n->Next) {
        std::string chars = Chars(n->Text);
        while (!chars.empty() && chars.back() == ' ') chars.pop_back();
        if (!chars.empty()) shown.emplace_back(vqchess::StyledTextStyle(n->Text), chars);
    }
    // Looked up one by one, so neither the order nor additional nodes matter.
    const std::pair<int, std::string> expected[] = {
        {1, "1.d4"}, {1, "d5"},   {5, "Highlight"}, {4, "text"}, {4, "comment"}, {4, "Text"}, {2, "2.g3"},
        {2, "g6"},   {2, "3.c4"}, {1, "2.e3"},      {1, "e6"},   {6, "a)"},      {6, "b)"}};
    for (const auto& e : expected)
        EXPECT_NE(std::find(shown.begin(), shown.end(), e), shown.end()) << e.first << " " << e.second;
    EXPECT_FALSE(QFile::exists("internal.pgn")) << "no file in the current folder";

    // Each toggle sets its bit of the checked style.
    const struct {
        // Pointers to members let one loop drive the three buttons through the same steps.
        QToolButton* TOptionsFontsPage::*button;
        std::uint8_t flag;
    } toggles[] = {{&TOptionsFontsPage::BoldSB, vqchess::fsBold},
                   {&TOptionsFontsPage::ItalicSB, vqchess::fsItalic},
                   {&TOptionsFontsPage::UnderlineSB, vqchess::fsUnderline}};
    for (int style : {1, 4}) {
        // The buttons count from 0 and the styles from 1: style 4 is StylesRG[3].
        o.Fonts->StylesRG[static_cast<std::size_t>(style - 1)]->click();
        for (const auto& t : toggles) {
            // Keeps the style's own starting bit, so the test doesn't depend on whether the style
            // is bold to begin with. The first click has to flip the bit and the second to restore
            // it, which leaves the style as it was for the checks that follow.
            const int was = vqchess::TextStyle(style).Flags & t.flag;
            EXPECT_EQ((o.Fonts->*t.button)->isChecked(), was != 0) << style;
            (o.Fonts->*t.button)->click();
            EXPECT_EQ(vqchess::TextStyle(style).Flags & t.flag, was ^ t.flag) << style;
            (o.Fonts->*t.button)->click();
            EXPECT_EQ(vqchess::TextStyle(style).Flags & t.flag, was) << style;
        }
    }
    o.Fonts->StylesRG[1]->click();
    o.Fonts->ColorCB->setCurrentIndex(9);
    o.Fonts->ColorCBChange();
    // Colours keep red in the lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(vqchess::TextStyle(2).Color, 0x0000FFu) << "red";
    o.Fonts->StylesRG[4]->click();
    // Loads the selected style's values into the controls; style 5 was not changed here, so the
    // colour box has to show its stored colour.
    o.Fonts->ShowStyle();
    EXPECT_EQ(o.Fonts->ColorCB->Selected(), vqchess::TextStyle(5).Color);

    // Main body bold and red: only the main line's pixels change.
    o.Fonts->StylesRG[0]->click();
    // Sets a known baseline, not bold and with colour item 0, so the second picture differs in
    // both weight and colour.
    if (o.Fonts->BoldSB->isChecked()) o.Fonts->BoldSB->click();
    o.Fonts->ColorCB->setCurrentIndex(0);
    o.Fonts->ColorCBChange();
    // The list is redrawn with the new style before its picture is taken; the same is done for the
    // second one.
    o.Fonts->ChessList1.Repaint();
    const QImage before = o.Fonts->ChessList1.Widget()->grab().toImage();
    o.Fonts->BoldSB->click();
    EXPECT_EQ(vqchess::TextStyle(1).Flags & vqchess::fsBold, vqchess::fsBold);
    o.Fonts->ColorCB->setCurrentIndex(9);
    o.Fonts->ColorCBChange();
    o.Fonts->ChessList1.Repaint();
    const QImage after = o.Fonts->ChessList1.Widget()->grab().toImage();
    // Kept for a person to look at; the checks work on the images in memory.
    before.save(QString::fromStdString(vqtesting::BinaryPath("options_preview_before.png")));
    after.save(QString::fromStdString(vqtesting::BinaryPath("options_preview_after.png")));
    // Has to stop the test on a mismatch, because the loop below reads both images at the same
    // coordinates.
    ASSERT_EQ(before.size(), after.size());
    // Counts pixel rows with at least one difference, and pixels close to pure red.
    int changedRows = 0, red = 0;
    for (int y = 0; y < after.height(); ++y) {
        bool rowChanged = false;
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) rowChanged = true;
            const QColor c = after.pixelColor(x, y);
            // The limits leave out the blended edges of the letters: a pixel of 255,128,128 is not
            // counted.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        }
        changedRows += rowChanged ? 1 : 0;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(changedRows, 0);
    // A change that spread to the variations and comments would alter far more rows than the main
    // line takes up.
    EXPECT_LT(changedRows, after.height() / 2) << "the variations stay";
}

// Checks the grid's contents, the colours and alignment its event handlers give, and finally that
// leaving the page stores the edits.
TEST_F(OptionsTest, LanguagePageGridAndNotationChange) {
    Start();
    TOptions& o = Open();
    const char* names[9] = {"Chess",   "English", "German",       "French",      "Italian",
                            "Spanish", "Dutch",   "English alt.", "User-defined"};
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(o.Language->LanguagesXGrid.Cell(0, row), names[row - 1]);
        for (int col = 1; col <= 6; ++col)
            EXPECT_EQ(o.Language->LanguagesXGrid.Cell(col, row), vqchess::GetPieceLetter(row, col))
                << row << col;
    }
    // Row 0 is the heading and shows the letters stored under language 0.
    for (int col = 1; col <= 6; ++col)
        EXPECT_EQ(o.Language->LanguagesXGrid.Cell(col, 0), vqchess::GetPieceLetter(0, col));
    // A fixed letter as an anchor: the loops above compare the grid with the table it shows and
    // would not notice a wrong table.
    EXPECT_EQ(o.Language->LanguagesXGrid.Cell(2, 2), "N") << "English knight";
    // Colours: the current row red, headings and names button face.
    o.Language->LanguagesXGridSelectCell(0, 4);
    const struct {
        // Row comes first here and in the colour handler, while Cell and LanguagesXGridSelectCell
        // take the column first.
        int row, col;
        vqplatform::TColor color;
    } cells[] = {{4, 0, vqplatform::clRed},
                 {4, 3, vqplatform::clRed},
                 {0, 2, vqplatform::clBtnFace},
                 {2, 0, vqplatform::clBtnFace},
                 {2, 2, vqplatform::SystemColor(5)}};
    for (const auto& c : cells) {
        vqplatform::TBrush brush;
        vqplatform::TFont font;
        // Calls the grid's event directly with a fresh brush and font, then reads back what the
        // handler put into them; no drawing is needed.
        o.Language->LanguagesXGrid.OnGetCellColor(o.Language->LanguagesXGrid, c.row, c.col, 0, brush, font);
        EXPECT_EQ(brush.Color, c.color) << c.row << "," << c.col;
    }
    for (int col : {0, 1, 6}) {
        // Starts from an alignment that no column should end with, so a handler that leaves the
        // value alone is noticed.
        vqclient::TAlignment a = vqclient::TAlignment::taRightJustify;
        o.Language->LanguagesXGrid.OnGetAlignment(o.Language->LanguagesXGrid, 3, col, a);
        EXPECT_EQ(a, col == 0 ? vqclient::TAlignment::taLeftJustify : vqclient::TAlignment::taCenter) << col;
    }
    vqplatform::TBrush brush;
    vqplatform::TFont font;
    o.Language->UserPiecesXGrid.OnGetCellColor(o.Language->UserPiecesXGrid, 0, 2, 0, brush, font);
    EXPECT_EQ(brush.Color, vqplatform::clSilver);
    EXPECT_EQ(font.Color, vqplatform::clBlack);
    EXPECT_EQ(font.Name, "VQ Chess");
    EXPECT_EQ(font.Size, 10);
    // Leaving the page stores everything, signs and letters cut to 2.
    o.PageControl1->setCurrentIndex(2);
    o.Language->NotationRG[2]->setChecked(true);
    // QLineEdit cuts setText to its maximum length. Raising the limit lets three characters in, so
    // the cut to "++" and "ab" has to happen when the page stores them.
    o.Language->CheckE->setMaxLength(10);
    o.Language->CheckE->setText("+++");
    o.Language->MateE->setText("##");
    o.Language->PieceE[0]->setMaxLength(10);
    o.Language->PieceE[0]->setText("abc");
    o.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(o.NotationChanged());
    // Language 4 comes from the row selected for the colour checks above.
    EXPECT_EQ(vqchess::GetPieceLanguage(), 4);
    EXPECT_EQ(vqchess::GetNotationStyle(), 2);
    EXPECT_EQ(vqchess::CheckSign(), "++");
    EXPECT_EQ(vqchess::MateSign(), "##");
    EXPECT_EQ(vqchess::GetPieceLetter(9, 1), "ab");
    EXPECT_EQ(Close() & 0x003, 0x002);
}

// Works on a small folder posing as a mounted drive and takes the engine list through refusal,
// adding, deleting, searching, checking and browsing. Each step relies on the list the one before
// it left.
TEST_F(OptionsTest, PlayingModules) {
    vqtesting::TempFolder drive("vq-engines");
    ASSERT_TRUE(vqtesting::WriteText(drive / "Shred3.eng", "x"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(drive / "sub")));
    ASSERT_TRUE(vqtesting::WriteText(drive / "sub/ZARKOV5.ENG", "x"));
    ASSERT_TRUE(vqtesting::WriteText(drive / "other.eng", "x"));
    const std::string mounts = drive / "mounts";
    // One line in the format of /proc/mounts: device, mount point, file system, options and two
    // numbers. Its mount point is the test folder, which keeps the search to files made here.
    ASSERT_TRUE(vqtesting::WriteText(mounts, "/dev/sdz9 " + drive.Path() + " ext4 rw 0 0\n"));
    Start();
    // Leaves the built-in entry alone in the list. Number counts the entries beyond it, so it is 0
    // here and stays one less than the list size.
    CourseCfg->Engines.resize(1);
    CourseCfg->Number = 0;
    TOptions& o = Open();
    o.Engines->MountsFile = mounts;
    ASSERT_EQ(o.Engines->lbPrograms->count(), 1);
    EXPECT_EQ(o.Engines->lbPrograms->item(0)->text().toStdString(), "Crafty Built in");

    // Refused entries.
    const struct {
        const char* name;
        std::string path;
        int type;
    } refused[] = {{"", drive / "Shred3.eng", 0},
                   {"A", drive / "none.exe", 0},
                   {"A", drive.Path(), 1},
                   {"A", drive / "Shred3.eng", -1}};
    for (const auto& r : refused) {
        o.Engines->edName->setText(r.name);
        o.Engines->edPath->setText(QString::fromStdString(r.path));
        o.Engines->cbType->setCurrentIndex(r.type);
        // Cleared for each row, so that exactly one message can be tied to this attempt.
        messages_.clear();
        o.Engines->btAddClick();
        ASSERT_EQ(messages_.size(), 1u) << r.path;
        EXPECT_NE(messages_[0].find("Incorrect path for program"), std::string::npos) << messages_[0];
        EXPECT_EQ(CourseCfg->Engines.size(), 1u);
    }
    // Added entries: Crafty kind 3, the other two kind 1.
    for (int type : {2, 0, 1}) {
        o.Engines->edName->setText(QString("E%1").arg(type));
        o.Engines->edPath->setText(QString::fromStdString(drive / "other.eng"));
        o.Engines->cbType->setCurrentIndex(type);
        o.Engines->UpdateProgramButtons();
        EXPECT_TRUE(o.Engines->btAdd->isEnabled());
        o.Engines->btAddClick();
        EXPECT_EQ(CourseCfg->Engines.back().Kind, type == 2 ? 3 : 1) << type;
        EXPECT_EQ(CourseCfg->Number, static_cast<int>(CourseCfg->Engines.size()) - 1);
    }
    EXPECT_EQ(o.Engines->lbPrograms->item(1)->text().toStdString(), "E2 " + (drive / "other.eng"));
    // Delete removes a selected entry above 0.
    o.Engines->lbPrograms->setCurrentRow(3);
    o.Engines->UpdateProgramButtons();
    EXPECT_TRUE(o.Engines->btDelete->isEnabled());
    o.Engines->lbProgramsKeyDown(Qt::Key_Delete);
    EXPECT_EQ(CourseCfg->Engines.size(), 3u);
    // Search: two new, then none.
    messages_.clear();
    o.Engines->btSearchClick();
    // New entries are appended, so the two found are at 3 and 4. The test stops here on another
    // count, because the loop reads those indexes.
    ASSERT_EQ(CourseCfg->Engines.size(), 5u);
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t i = 3; i < 5; ++i) {
        found.emplace_back(CourseCfg->Engines[i].Name, CourseCfg->Engines[i].Path);
        EXPECT_EQ(CourseCfg->Engines[i].Kind, 1);
    }
    // Sorted because the order in which a folder is read is not fixed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"Shreder3", drive / "Shred3.eng"}, {"Zarkov5", drive / "sub/ZARKOV5.ENG"}}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("2 new programs are installed"), std::string::npos) << messages_[0];
    // The same files are still on the drive, but their entries are in the list now, so the second
    // search adds nothing and says so.
    o.Engines->btSearchClick();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("New playing modules are not found"), std::string::npos) << messages_[1];
    EXPECT_EQ(CourseCfg->Engines.size(), 5u);
    // Checking an item makes it current.
    o.Engines->lbPrograms->setCurrentRow(2);
    // Moves the check mark from entry 0 to entry 2, since one engine is current at a time.
    o.Engines->lbProgramsClickCheck();
    EXPECT_EQ(CourseCfg->Current, 2);
    EXPECT_EQ(o.Engines->lbPrograms->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(o.Engines->lbPrograms->item(0)->checkState(), Qt::Unchecked);
    // Browse fills the path and, when empty, the name.
    o.Engines->BrowseEngine = [&](const std::string&, const std::string&) {
        return drive / "sub/ZARKOV5.ENG";
    };
    o.Engines->edName->clear();
    o.Engines->btBrowseClick();
    EXPECT_EQ(o.Engines->edPath->text().toStdString(), drive / "sub/ZARKOV5.ENG");
    // The name is the file name without its ending, in the file's own spelling; the search gave
    // the same file the name "Zarkov5".
    EXPECT_EQ(o.Engines->edName->text().toStdString(), "ZARKOV5");
    // A name already typed is kept, and only the path is replaced.
    o.Engines->edName->setText("Mine");
    o.Engines->btBrowseClick();
    EXPECT_EQ(o.Engines->edName->text().toStdString(), "Mine");
}

// The properties group shows the current entry when the page opens (the
// built-in engine of the demo course) and each entry the pupil clicks:
// its name, its type by engine kind, its path.
TEST_F(OptionsTest, PropertiesShowTheSelectedEntry) {
    Start();
    CourseCfg->Engines.resize(1);
    const struct {
        int kind;
        const char* name;
        const char* path;
        // Two rows share kind 1 but expect different types, so the kind alone doesn't decide
        // there. For kind 3 it does: the path of "Mine" names another program, yet the type is
        // Crafty.
        const char* type;  // "" for a kind without a type item
    } entries[] = {{1, "Shreder3", "/opt/e/Shred3.eng", "Shredder 3/4"},
                   {1, "Zarkov5", "/opt/e/zarkov5.eng", "Zarkov5"},
                   {3, "Mine", "/usr/games/sjeng", "Crafty"},
                   {2, "Plain", "/usr/games/phalanx", ""}};
    // Added before Open, so that the list is filled with them. The paths need not exist, as
    // nothing is started or added through the page.
    for (const auto& e : entries)
        CourseCfg->Engines.push_back({1, static_cast<std::uint8_t>(e.kind), e.path, e.name});
    CourseCfg->Current = 0;
    TOptions& o = Open();
    EXPECT_EQ(o.Engines->edName->text().toStdString(), "Crafty");
    EXPECT_EQ(o.Engines->cbType->currentText().toStdString(), "Crafty");
    EXPECT_EQ(o.Engines->edPath->text().toStdString(), CourseCfg->Engines[0].Path);
    EXPECT_TRUE(o.Engines->edPath->text().endsWith("WCrafty/WCrafty.exe"))
        << o.Engines->edPath->text().toStdString();
    // Row 0 is the built-in engine, which puts entries[0] in row 1.
    for (int row = 1; row <= 4; ++row) {
        const auto& e = entries[row - 1];
        QListWidgetItem* item = o.Engines->lbPrograms->item(row);
        ASSERT_NE(item, nullptr);
        o.Engines->lbPrograms->setCurrentRow(row);
        // Selecting a row in code does not emit itemClicked, so the signal is sent by hand to
        // stand for the pupil's click.
        emit o.Engines->lbPrograms->itemClicked(item);
        EXPECT_EQ(o.Engines->edName->text().toStdString(), e.name);
        EXPECT_EQ(o.Engines->edPath->text().toStdString(), e.path);
        EXPECT_EQ(o.Engines->cbType->currentText().toStdString(), e.type) << e.name;
    }
    // Checking an entry makes it current and shows it.
    o.Engines->lbPrograms->setCurrentRow(3);
    o.Engines->lbProgramsClickCheck();
    EXPECT_EQ(CourseCfg->Current, 3);
    EXPECT_EQ(o.Engines->edName->text().toStdString(), "Mine");
}

// Goes the whole way: main window, modal dialog, applied settings, saved file, and an outside
// reader of that file. The dialog's work is done in answer_, which runs while btOptionsClick is
// waiting.
TEST_F(OptionsTest, ThroughTheMainWindowAndTheIniFile) {
    // Remembered and not acted on yet, so the checks up to the board layout run even where crudini
    // is absent.
    const bool crudini = vqtesting::RequireTool("/usr/bin/crudini");
    vqtesting::TempFolder drive("vq-engines");
    ASSERT_TRUE(vqtesting::WriteText(drive / "crafty", "x"));
    TProgramStart start;
    start.ProgramFile = Path("school");
    start.DesktopWidth = 1280;
    // Takes the place of Start here, and TearDown destroys it before the notation settings are
    // reset.
    program_ = std::make_unique<TSchoolProgram>(std::move(start));
    TMainForm& form = program_->MainForm();
    InstallCourseWindows(form);
    // Fires the splash window's timer by hand instead of waiting for it.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    form.FormActivate();
    CourseCfg->Engines.resize(1);
    CourseCfg->Number = 0;
    answer_ = [&](vqplatform::TModalDialog& d) {
        auto& o = static_cast<TOptions&>(d);
        o.Preferences->cbBoardSize->setCurrentIndex(2);
        o.Preferences->cbBoardSizeClick();
        o.Preferences->CBIntType->setCurrentIndex(2);
        o.Preferences->CBIntTypeChange();
        o.Fonts->bbDefNotaClick();
        o.Fonts->StylesRG[2]->click();
        o.Fonts->ItalicSB->click();
        o.Engines->edName->setText("Mine");
        o.Engines->edPath->setText(QString::fromStdString(drive / "crafty"));
        o.Engines->cbType->setCurrentIndex(2);
        o.Engines->btAddClick();
        o.Engines->CbxBook->setCurrentIndex(4);
        o.Engines->CbxBookChange();
        o.Engines->CbxScoreA->setCurrentIndex(1);
        o.Engines->CbxScoreAChange();
        o.done(1);
    };
    form.btOptionsClick();
    // The function refers to the local drive folder and casts its dialog to TOptions, so it must
    // not answer later dialogs.
    answer_ = {};
    // 0x003 from the font defaults, 0x040 for the board size and 0x400 for the interface type. The
    // added engine, the book and the score set no bit.
    EXPECT_EQ(form.LastOptionsChange, 0x443) << "defaults: both notation bits";
    EXPECT_EQ(CourseCfg->BoardSize, 5);
    EXPECT_EQ(form.theBoardGrid.BmpSize(), vqviews::bms48) << "laid out for size 5";
    if (!crudini) return;
    // crudini reads UTF-8 only: an ASCII file.
    vqchess::SetUserPieceLettersText("p/n/b/r/q/k");
    // Writes the file now, so that crudini reads the user letters just set along with the dialog's
    // changes.
    CourseCfg->Save();
    // Values as they are spelled in the file: interface type 2 is "Marble", book item 4 is width
    // 99, and false is "0". Name1 is the first entry after the built-in engine.
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } keys[] = {{"Glb", "InterfaceType", "Marble"},
                {"Fonts", "ChessStyle1", "VQ Chess/12//0"},
                {"Fonts", "ChessStyle3", "VQ Chess/12/I/32896"},
                {"Fonts", "ChessStyle8", "KVDiagram/12//-2147483640"},
                {"Programs", "Name1", "Mine"},
                {"Programs", "Type1", "Crafty"},
                {"Programs", "Path1", drive / "crafty"},
                {"Programs", "BookLineWidth", "99"},
                {"Programs", "MoveEvalSimbol", "0"}};
    for (const auto& k : keys) {
        // Starts at -1, so an exit code of 0 has to come from the tool's run.
        int code = -1;
        // The line ending that comes with the output is cut off before the comparison, in either
        // its Unix or Windows form.
        std::string got =
            vqtesting::Capture({"/usr/bin/crudini", "--get", IniFileName, k.section, k.key}, &code);
        while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
        EXPECT_EQ(code, 0) << k.key;
        EXPECT_EQ(got, k.value) << k.section << " " << k.key;
    }
}

}  // namespace
}  // namespace vqschool
