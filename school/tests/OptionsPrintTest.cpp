// The print page of the options dialog over a printer list of the test's
// own: the smallest margins of a printer, the page-size text, loading and
// storing the print options, the printer chosen, the column controls, the
// printer setup, and the page picture on the recording canvas and as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "base/TIniFile.h"
#include "platform/TCanvas.h"
#include "print/TNewPrintOptions.h"
#include "print/TPrinterDevice.h"
#include "school/TOptions.h"
#include "school/TOptionsPrint.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {
namespace {

using vqprint::TFakePrinter;
using vqprint::TPrinterCaps;

// A4 at 300 dpi, no unprintable border.
TPrinterCaps PdfCaps() {
    // The sheet matches its millimetre size: 210 mm × 300 / 25.4 is 2480 pixels and 297 mm gives
    // 3508. With the printable area equal to the physical one, the margin minima come out as 0.
    TPrinterCaps c;
    c.PhysicalWidth = c.PageWidth = 2480;
    c.PhysicalHeight = c.PageHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    c.HorzSize = 210;
    c.VertSize = 297;
    c.PaperCode = 9;
    return c;
}

class OptionsPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list holds the addresses of the fixture's own printers, in index order: 0 is the
        // laser, 1 the PDF printer. It must be in place before the dialog is built, because the
        // combo box is expected to be filled straight afterwards.
        vqprint::SetTestPrinters({{"Laser", &laser_}, {"PDF file", &pdf_}});
        // The current printer is global state, so a choice left by another test must not decide
        // what the new dialog selects.
        vqprint::SetCurrentPrinterIndex(-1);
        dialog_ = std::make_unique<TOptions>(nullptr, cfg_, TOptionsOpener::MainWindow, true);
    }
    void TearDown() override {
        // The dialog goes first, while its printers are still registered. The list is emptied
        // next, since its pointers would otherwise outlive laser_ and pdf_.
        dialog_.reset();
        vqprint::SetTestPrinters({});
        vqprint::SetPageSetupHook({});
        vqprint::SetCurrentPrinterIndex(-1);
    }
    // Calls the paint handler directly, so no window has to be shown. The result has one string
    // per recorded drawing, in drawing order, which is why the tests check both counts and
    // positions.
    std::vector<std::string> Paint(int w, int h) {
        vqplatform::TRecordingCanvas canvas;
        dialog_->Print->pnlPagePreviewPaint(canvas, vqplatform::TRect{0, 0, w, h});
        return canvas.Lines();
    }
    // The margin is in whole millimetres and is used for all four sides; the columns, gap and
    // lines keep their defaults unless a test sets them.
    vqprint::TNewPrintOptions Options(const std::string& printer, int margin) {
        vqprint::TNewPrintOptions o;
        o.PrinterName = printer;
        o.MarginLeft = o.MarginTop = o.MarginRight = o.MarginBottom = margin;
        return o;
    }

    TCourseCfg cfg_;
    // The border is 75 pixels on every side: 75 + 2400 + 75 = 2550 and 75 + 3150 + 75 = 3300. At
    // 300 dpi that is 6.35 mm, which gives the minimum of 6.
    TFakePrinter laser_;  // 300 dpi, 2550 × 3300, offsets 75, printable 2400 × 3150
    TFakePrinter pdf_{PdfCaps()};
    std::unique_ptr<TOptions> dialog_;
};

TEST_F(OptionsPrintTest, PageShowsWithItsControls) {
    TOptions& d = *dialog_;
    EXPECT_TRUE(d.PageControl1->isTabVisible(4));
    EXPECT_EQ(d.PageControl1->tabText(4).toStdString(), "Print");
    EXPECT_EQ(d.Print->cbxPrinters->count(), 2);
    EXPECT_EQ(d.Print->cbxPrinters->currentText().toStdString(), "PDF file");  // the list's default
    EXPECT_EQ(d.Print->Label9->text().toStdString(), "Printer name:");
    EXPECT_EQ(d.Print->Label25->text().toStdString(), "cm");
    EXPECT_EQ(d.Print->btnPrinterSetup->text().toStdString(), "Setup...");
    EXPECT_EQ(d.Print->cbLineBetweenColumns->text().toStdString(), "&Draw a line between the columns");
    TCourseCfg cfg;
    // Built without the opener arguments that SetUp passes, the dialog still has the tab at index
    // 4 but keeps it hidden.
    TOptions hidden(nullptr, cfg);
    EXPECT_FALSE(hidden.PageControl1->isTabVisible(4));
}

TEST_F(OptionsPrintTest, MarginMinimaFollowThePrinter) {
    TOptions& d = *dialog_;
    // 3 mm lies inside the laser's unprintable border, so loading has to raise it to 6 mm.
    d.Print->LoadPrintOptions(Options("Laser", 3));
    EXPECT_EQ(vqprint::CurrentPrinterIndex(), 0);
    EXPECT_EQ(d.Print->cbxPrinters->currentIndex(), 0);
    // The minima are whole millimetres while the edit fields work in centimetres, hence 6 here and
    // 0.6 below.
    EXPECT_EQ((std::vector<int>{d.Print->MinLeft, d.Print->MinTop, d.Print->MinRight, d.Print->MinBottom}),
              (std::vector<int>{6, 6, 6, 6}));
    for (auto* e :
         {d.Print->seLeftMargin, d.Print->seTopMargin, d.Print->seRightMargin, d.Print->seBottomMargin}) {
        EXPECT_DOUBLE_EQ(e->MinValue(), 0.6);
        EXPECT_EQ(e->Text(), "0.6");
    }
    EXPECT_EQ(d.Print->lblPageSize->text().toStdString(), "Letter 8.5\" x 11\"");

    d.Print->cbxPrinters->setCurrentIndex(1);
    // The handler is called explicitly, so the test does not depend on a signal from the combo
    // box.
    d.Print->cbxPrintersChange();
    EXPECT_EQ(vqprint::CurrentPrinter(), &pdf_);
    EXPECT_EQ((std::vector<int>{d.Print->MinLeft, d.Print->MinTop, d.Print->MinRight, d.Print->MinBottom}),
              (std::vector<int>{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(d.Print->seLeftMargin->MinValue(), 0);
    EXPECT_EQ(d.Print->lblPageSize->text().toStdString(), "A4 Sheet 210mm x 297mm");

    // A 3 mm margin on "PDF file" is raised when the laser is chosen.
    d.Print->seLeftMargin->SetValue(0.3);
    d.Print->cbxPrinters->setCurrentIndex(0);
    d.Print->cbxPrintersChange();
    EXPECT_EQ(d.Print->seLeftMargin->Text(), "0.6");
}

TEST_F(OptionsPrintTest, PageSizeText) {
    struct Case {
        int code;
        const char* text;
    };
    // Codes 1 and 9 have a named text. For 0 and 4000 the text falls back to the measured sheet:
    // 8.5 × 11 inches is 215.9 × 279.4 mm, rounded to 216 × 279.
    const Case cases[] = {{1, "Letter 8.5\" x 11\""},
                          {9, "A4 Sheet 210mm x 297mm"},
                          {0, "216mm x 279mm"},
                          {4000, "216mm x 279mm"}};
    for (const Case& c : cases) {
        TPrinterCaps caps;
        caps.PaperCode = c.code;
        laser_.SetCaps(caps);
        vqprint::SetCurrentPrinterIndex(0);
        dialog_->Print->ShowPageSize();
        EXPECT_EQ(dialog_->Print->lblPageSize->text().toStdString(), c.text) << c.code;
    }
}

TEST_F(OptionsPrintTest, LoadAndStoreKeepWholeMillimetres) {
    TOptions& d = *dialog_;
    // The PDF printer is needed here: its minima are 0, so the 3 mm top margin survives, whereas
    // the laser would raise it to 6.
    vqprint::TNewPrintOptions in = Options("PDF file", 0);
    in.MarginLeft = 25;
    in.MarginTop = 3;
    in.MarginRight = 17;
    in.MarginBottom = 40;
    in.Columns = 3;
    in.ColumnGap = 12;
    in.ColumnLines = true;
    in.HeaderPattern = "kept";
    d.Print->LoadPrintOptions(in);
    EXPECT_EQ(d.Print->seLeftMargin->Text(), "2.5");
    EXPECT_EQ(d.Print->seTopMargin->Text(), "0.3");
    EXPECT_EQ(d.Print->seInterColWidth->Text(), "1.2");
    EXPECT_EQ(d.Print->seNColumns->Value(), 3);
    EXPECT_TRUE(d.Print->cbLineBetweenColumns->isChecked());
    // Closed by Esc: stored all the same.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
    // A fresh object, so the values checked below must come from the page, including the header
    // pattern, which it carries along from the loaded options.
    vqprint::TNewPrintOptions out;
    d.Print->StorePrintOptions(out);
    EXPECT_EQ(out.PrinterName, "PDF file");
    EXPECT_EQ((std::vector<int>{out.MarginLeft, out.MarginTop, out.MarginRight, out.MarginBottom}),
              (std::vector<int>{25, 3, 17, 40}));
    EXPECT_EQ(out.Columns, 3);
    EXPECT_EQ(out.ColumnGap, 12);
    EXPECT_TRUE(out.ColumnLines);
    EXPECT_EQ(out.HeaderPattern, "kept");

    // A margin that does not read keeps the last value.
    d.Print->seLeftMargin->SetText("abc");
    // The same object still holds 25 from the first store, so a 0 or a minimum written for the
    // unreadable text would show up.
    d.Print->StorePrintOptions(out);
    EXPECT_EQ(out.MarginLeft, 25);
}

// What the page stored goes into the configuration, through its file to
// the next start's print options; settings never set leave the defaults.
TEST_F(OptionsPrintTest, PageSettingsKeptOverARestart) {
    vqprint::TNewPrintOptions set = Options("PDF file", 15);
    set.Columns = 2;
    set.ColumnGap = 7;
    set.ColumnLines = true;
    // Differs from the default so that the check at the end can tell whether the header pattern
    // slipped into the page settings; it must not.
    set.HeaderPattern = "not the page's";
    TCourseCfg before;
    KeepPrintPageSettings(set, before.PrintPage);
    // Saving and loading go through this one object, so the path does not have to exist on disk.
    vqbase::TIniFile file("/nonexistent/school.INI");
    before.Save(file);
    TCourseCfg after;
    after.Load(file);
    vqprint::TNewPrintOptions started;
    ApplyPrintPageSettings(after.PrintPage, started);
    EXPECT_EQ(started.PrinterName, "PDF file");
    EXPECT_EQ((std::vector<int>{started.MarginLeft, started.MarginTop, started.MarginRight,
                                started.MarginBottom, started.Columns, started.ColumnGap}),
              (std::vector<int>{15, 15, 15, 15, 2, 7}));
    EXPECT_TRUE(started.ColumnLines);
    EXPECT_EQ(started.HeaderPattern, vqprint::TNewPrintOptions().HeaderPattern);

    TCourseCfg never;
    vqprint::TNewPrintOptions defaults;
    // A value put in beforehand shows that applying settings which were never set overwrites
    // nothing.
    defaults.Columns = 5;
    ApplyPrintPageSettings(never.PrintPage, defaults);
    EXPECT_EQ(defaults.Columns, 5);
}

TEST_F(OptionsPrintTest, VanishedPrinterSelectsTheDefault) {
    // Starting from the laser shows that an unknown name selects the list's default instead of
    // leaving the current printer in place.
    vqprint::SetCurrentPrinterIndex(0);
    dialog_->Print->LoadPrintOptions(Options("Gone since", 20));
    EXPECT_EQ(dialog_->Print->cbxPrinters->currentIndex(), 1);
    EXPECT_EQ(vqprint::CurrentPrinter(), &pdf_);
    vqprint::TNewPrintOptions out;
    dialog_->Print->StorePrintOptions(out);
    // Storing writes the printer actually selected, so the vanished name is replaced.
    EXPECT_EQ(out.PrinterName, "PDF file");
}

TEST_F(OptionsPrintTest, OneColumnHidesTheGapControls) {
    TOptions& d = *dialog_;
    for (int n = 1; n <= 6; ++n) {
        d.Print->seNColumns->SetValue(n);
        // isHidden reports a widget's own hidden state. isVisible would be false for all of these,
        // because the dialog itself is not shown.
        for (QWidget* w : std::initializer_list<QWidget*>{d.Print->seInterColWidth, d.Print->Label15,
                                                          d.Print->Label25, d.Print->cbLineBetweenColumns})
            EXPECT_EQ(!w->isHidden(), n >= 2) << n << " " << w->objectName().toStdString();
        EXPECT_FALSE(d.Print->seNColumns->isHidden());
    }
}

TEST_F(OptionsPrintTest, SetupChangesThePaperOrNothing) {
    TOptions& d = *dialog_;
    d.Print->LoadPrintOptions(Options("PDF file", 20));
    // An empty optional stands for a setup that was given up: the paper and its label must stay as
    // they were.
    vqprint::SetPageSetupHook([](vqprint::TPrinterDevice&) { return std::optional<QPageSize>(); });
    d.Print->btnPrinterSetupClick();
    EXPECT_EQ(d.Print->lblPageSize->text().toStdString(), "A4 Sheet 210mm x 297mm");
    vqprint::SetPageSetupHook(
        [](vqprint::TPrinterDevice&) { return std::optional(QPageSize(QPageSize::A5)); });
    d.Print->btnPrinterSetupClick();
    EXPECT_EQ(d.Print->lblPageSize->text().toStdString(), "A5 sheet 148mm x 210mm");
}

// Laser: printable 2400 × 3150 at 300 dpi (11.811 pixels a millimetre);
// margins 0.6 cm.
TEST_F(OptionsPrintTest, PagePictureGeometry) {
    TOptions& d = *dialog_;
    d.Print->LoadPrintOptions(Options("Laser", 6));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The space ending each expected head keeps 210 from also matching 2100.
    auto starts = [](const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; };
    // Portrait on 200 × 210: c = 210 / 3150, w = [160], x1 = 20; each
    // margin [6 × 11.811 × c] = 5, so t = 180 − 5 − 25 = 150.
    d.Print->seNColumns->SetValue(1);
    // The height limits the page here: 210 / 3150 = 0.067 is less than 200 / 2400 = 0.083. The 40
    // pixels left over in width are split evenly, 20 on either side.
    std::vector<std::string> lines = Paint(200, 210);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_PRED2(starts, lines[0], "Rectangle 20,0,180,210 ");
    EXPECT_PRED2(starts, lines[1], "FillRect 25,5,175,205 ");

    // Three columns, gap 0.3 cm: g = [3 × 11.811 × c] = 2; 150 − 4 = 146 =
    // 3 × 48 + 2: the first two columns are followed by one more pixel.
    d.Print->seNColumns->SetValue(3);
    d.Print->seInterColWidth->SetValue(0.3);
    d.Print->cbLineBetweenColumns->setChecked(false);
    lines = Paint(200, 210);
    ASSERT_EQ(lines.size(), 4u);
    // Columns are 48 wide, with a step of 48 + 2 + 1 while the remainder lasts: 25 to 73, 76 to
    // 124, 127 to 175. The last one ends exactly at the right margin, so no pixel is lost to
    // rounding.
    EXPECT_PRED2(starts, lines[1], "FillRect 25,5,73,205 ");
    EXPECT_PRED2(starts, lines[2], "FillRect 76,5,124,205 ");
    EXPECT_PRED2(starts, lines[3], "FillRect 127,5,175,205 ");
    // The lines at x + cw + g div 2 − 1.
    d.Print->cbLineBetweenColumns->setChecked(true);
    lines = Paint(200, 210);
    ASSERT_EQ(lines.size(), 6u);
    // A line is drawn right after the column on its left, so the lines sit at indices 2 and 4
    // between the fills. Their places are 25 + 48 + 1 − 1 = 73 and 76 + 48 + 1 − 1 = 124.
    EXPECT_PRED2(starts, lines[2], "Line 73,5 73,205 ");
    EXPECT_PRED2(starts, lines[4], "Line 124,5 124,205 ");

    // Landscape on 210 × 200: c = 210 / 3150, h = [160], y1 = 20.
    laser_.SetOrientation(vqprint::TPrinterOrientation::poLandscape);
    d.Print->seNColumns->SetValue(1);
    lines = Paint(210, 200);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_PRED2(starts, lines[0], "Rectangle 0,20,210,180 ");
}

TEST_F(OptionsPrintTest, NoColumnsWithoutRoom) {
    TOptions& d = *dialog_;
    d.Print->LoadPrintOptions(Options("Laser", 6));
    // Two margins of 15 cm make 300 mm, more than the laser's printable width of about 203 mm, so
    // nothing is left for a column.
    d.Print->seLeftMargin->SetValue(15);
    d.Print->seRightMargin->SetValue(15);
    EXPECT_EQ(Paint(200, 210).size(), 1u);  // the page only
    // A printer that reports nothing: the panel only, minima 0.
    TPrinterCaps none;
    // Resolution and page size are both divisors in the picture's geometry, so zeros must be
    // caught before the scale is worked out.
    none.LogPixelsX = none.LogPixelsY = 0;
    none.PageWidth = none.PageHeight = 0;
    laser_.SetCaps(none);
    // The caps changed under the selected printer with no printer switch, so the minima have to be
    // recomputed by hand.
    d.Print->UpdateMarginMinima();
    EXPECT_EQ(d.Print->MinLeft, 0);
    EXPECT_TRUE(Paint(200, 210).empty());
}

TEST_F(OptionsPrintTest, PagePicturePng) {
    TOptions& d = *dialog_;
    d.Print->LoadPrintOptions(Options("PDF file", 20));
    d.Print->seNColumns->SetValue(2);
    d.Print->cbLineBetweenColumns->setChecked(true);
    QImage image(200, 230, QImage::Format_RGB32);
    // The grey background makes pixels outside the page distinguishable from its white margin.
    image.fill(Qt::lightGray);
    {
        // The inner scope destroys the canvas, ending the painting, before the image is saved and
        // its pixels are read.
        vqplatform::TPainterCanvas canvas(&image);
        d.Print->pnlPagePreviewPaint(canvas, vqplatform::TRect{0, 0, 200, 230});
    }
    ASSERT_TRUE(image.save(QStringLiteral("options_page_picture.png")));
    // Portrait A4: w = [2480 × 230 / 3508] = 163, x1 = 18; margins 2 cm:
    // [20 × 11.811 × c] = 15.
    EXPECT_EQ(image.pixel(10, 100), QColor(Qt::lightGray).rgb());
    EXPECT_EQ(image.pixel(25, 100), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(40, 100), QColor(192, 192, 192).rgb());
    // The middle of the page is 18 + 81 = 99. The line between two equal columns lies close to it,
    // and the search from 95 to 103 allows for rounding of the gap.
    const int mid = 18 + 163 / 2;
    bool line = false;
    for (int x = mid - 4; x <= mid + 4; ++x) line = line || image.pixel(x, 100) == QColor(Qt::black).rgb();
    EXPECT_TRUE(line);
}

}  // namespace
}  // namespace vqschool
