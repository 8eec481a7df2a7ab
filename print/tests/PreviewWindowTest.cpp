// The preview window offscreen with scripted answers: its place and zoom
// kept in the options, the zoom box, the page buttons and the page edit,
// printing from its buttons (nothing to print, cancelled, failed, the shown
// page only, a second job refused while one runs), and "Print All" on the
// "PDF file" printer read back with poppler's tools beside the preview's
// own picture of page 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <sstream>

#include "platform/TCanvas.h"
#include "platform/TModalDialog.h"
#include "print/TPPPrnPrgDlg.h"
#include "print/TVQPrintPreview.h"
#include "print/tests/SampleDocument.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

// The resolution stays at the default of TPrinterCaps; only the paper size is set, with no
// unprintable strip.
TPrinterCaps A4() {
    TPrinterCaps c;
    c.PhysicalWidth = 2480;
    c.PhysicalHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    return c;
}

// Runs each test on a 1024 x 768 screen and answers modal dialogs by itself: the hook stores the
// text of the label "Message", or "?" when there is none, and clicks OK. Without it a message box
// would wait for a user. Tests compare Messages with what they expect, so they clear it between
// steps.
class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        vqplatform::SetScreenSize(QSize(1024, 768));
        vqplatform::SetModalDialogHook([this](vqplatform::TModalDialog& d) {
            const QLabel* message = d.findChild<QLabel*>("Message");
            Messages.push_back(message ? message->text().toStdString() : std::string("?"));
            vqplatform::ClickNamed(d, "OK");
        });
    }
    void TearDown() override {
        // The hooks are global and the first one captures this fixture, so they must be gone
        // before it is destroyed. The file name hook is set by one test only, but holds references
        // to that test's locals.
        vqplatform::SetModalDialogHook({});
        SetPdfFileNameHook({});
    }

    // Sends the key press straight to the widget and returns when it has been handled, so the
    // result can be checked on the next line. There is no key release.
    static void Key(QWidget* w, int key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }

    std::vector<std::string> Messages;
    // The windows get pointers to Options and Fake. Both are members of the fixture, so they
    // outlive the windows, which are locals of the tests.
    TNewPrintOptions Options;
    TFakePrinter Fake{A4()};
};

TEST_F(PreviewWindow, PlaceAndZoomAreKeptInTheOptions) {
    TPreviewCaptions captions;
    captions.PrintAll = "Alles";
    // Captions arrive as Windows-1251 bytes and have to show as Unicode. Captions not set here,
    // such as the one of btnCurrent, keep their defaults.
    captions.Close = "\xC7\xE0\xEA\xF0\xFB\xF2\xFC";  // Windows-1251
    TVQPrintPreview w(&Fake, captions, &Options);
    EXPECT_EQ(w.btnPrint->text().toStdString(), "Alles");
    EXPECT_EQ(w.btnClose->text(), QString::fromUtf8("Закрыть"));
    EXPECT_EQ(w.btnCurrent->text().toStdString(), "&Current");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.isModal());
    w.show();
    EXPECT_EQ(w.size(), QSize(658, 492));
    // Centred on the fixture's screen: (1024 - 658) / 2 = 183 and (768 - 492) / 2 = 138.
    EXPECT_EQ(w.pos(), QPoint((1024 - 658) / 2, (768 - 492) / 2));
    EXPECT_EQ(w.cbZoom->currentText().toStdString(), "100");
    EXPECT_EQ(w.edPage->text().toStdString(), "1");

    w.cbZoom->setCurrentIndex(w.cbZoom->findText("150"));
    // The handler is called by hand after the index is set, so the new zoom is in effect before
    // the window is hidden.
    w.cbZoomChange();
    w.setGeometry(40, 30, 700, 520);
    // Hiding is enough to write the place and the zoom to the options; the window need not be
    // destroyed.
    w.hide();
    EXPECT_EQ(Options.PreviewZoom, 150);
    EXPECT_EQ(Options.PreviewLeft, 40);
    EXPECT_EQ(Options.PreviewTop, 30);
    EXPECT_EQ(Options.PreviewWidth, 700);
    EXPECT_EQ(Options.PreviewHeight, 520);

    // A second window on the same options has to open where the first one was left.
    TVQPrintPreview again(&Fake, {}, &Options);
    again.show();
    EXPECT_EQ(again.geometry(), QRect(40, 30, 700, 520));
    EXPECT_EQ(again.pgPrn().ZoomPercent(), 150u);
    EXPECT_EQ(again.cbZoom->currentText().toStdString(), "150");
}

TEST_F(PreviewWindow, ZoomToFitShowsTheNumberAfterTheTimer) {
    TVQPrintPreview w(&Fake, {}, &Options);
    w.show();
    w.cbZoom->setCurrentIndex(w.cbZoom->findText("Zoom to fit"));
    w.cbZoomChange();
    EXPECT_TRUE(w.ZoomTimer.Enabled());
    EXPECT_EQ(w.ZoomTimer.Interval(), 50);
    // The zoom itself changes at once; only the text of the box waits for the timer.
    const unsigned zoom = w.pgPrn().ZoomPercent();
    EXPECT_GT(zoom, 1u);
    EXPECT_LT(zoom, 100u);
    // Fire runs the timer's handler directly, so the test does not wait the 50 ms. The box then
    // shows the number in place of "Zoom to fit", and the timer is off.
    w.ZoomTimer.Fire();
    EXPECT_FALSE(w.ZoomTimer.Enabled());
    EXPECT_EQ(w.cbZoom->currentText().toStdString(), std::to_string(zoom));
}

TEST_F(PreviewWindow, PageButtonsAndPageEdit) {
    TVQPrintPreview w(&Fake, {}, &Options);
    testing::WriteSampleDocument(w.pgPrn(), 3);
    w.show();
    EXPECT_EQ(w.edTotal->text().toStdString(), "3");
    struct Row {
        const char* name;
        void (TVQPrintPreview::*click)();
        int page;
        // The rows build on each other: each click starts from the page the row before has left.
        // Home and prev are off on page 1, next and end on page 3, and a prev on page 1 stays
        // there.
        bool home, prev, next, end;
    } const rows[] = {
        {"next from 1", &TVQPrintPreview::btnNextPageClick, 2, true, true, true, true},
        {"next from 2", &TVQPrintPreview::btnNextPageClick, 3, true, true, false, false},
        {"prev from 3", &TVQPrintPreview::btnPrevPageClick, 2, true, true, true, true},
        {"home", &TVQPrintPreview::btnHomeClick, 1, false, false, true, true},
        {"prev at 1", &TVQPrintPreview::btnPrevPageClick, 1, false, false, true, true},
        {"end", &TVQPrintPreview::btnEndClick, 3, true, true, false, false},
    };
    for (const Row& r : rows) {
        (w.*r.click)();
        EXPECT_EQ(w.pgPrn().PageNumber(), r.page) << r.name;
        EXPECT_EQ(w.edPage->text().toStdString(), std::to_string(r.page)) << r.name;
        EXPECT_EQ(w.btnHome->isEnabled(), r.home) << r.name;
        EXPECT_EQ(w.btnPrev->isEnabled(), r.prev) << r.name;
        EXPECT_EQ(w.btnNext->isEnabled(), r.next) << r.name;
        EXPECT_EQ(w.btnEnd->isEnabled(), r.end) << r.name;
    }

    // Letters are discarded; Enter on "2" shows page 2.
    w.edPage->setFocus();
    w.edPage->clear();
    // Only the digit gets through: "a" and "-" leave no trace in the text.
    Key(w.edPage, Qt::Key_A, "a");
    Key(w.edPage, Qt::Key_2, "2");
    Key(w.edPage, Qt::Key_Minus, "-");
    EXPECT_EQ(w.edPage->text().toStdString(), "2");
    Key(w.edPage, Qt::Key_Return, "\r");
    EXPECT_EQ(w.pgPrn().PageNumber(), 2);
    EXPECT_TRUE(w.btnNext->isEnabled());
    // An empty text or a number beyond the integers shows the page again.
    for (const char* text : {"", "99999999999"}) {
        // 99999999999 is above 2147483647, the largest 32-bit integer, so it cannot be read as a
        // page number. Unlike the keys above, setText puts it into the edit without passing
        // through the key filter.
        w.edPage->setText(text);
        Key(w.edPage, Qt::Key_Enter, "\r");
        EXPECT_EQ(w.pgPrn().PageNumber(), 2) << text;
        EXPECT_EQ(w.edPage->text().toStdString(), "2") << text;
    }
    // A page outside the document changes nothing.
    w.edPage->setText("7");
    Key(w.edPage, Qt::Key_Return, "\r");
    EXPECT_EQ(w.pgPrn().PageNumber(), 2);

    w.btnHomeClick();
    w.resize(900, 700);
    // Lets the pending resize and layout events run, so the picture shows the window at its new
    // size.
    QApplication::processEvents();
    w.grab().save("preview_window.png");
}

TEST_F(PreviewWindow, PrintingFromTheButtons) {
    TVQPrintPreview w(&Fake, {}, &Options);
    w.show();
    w.btnPrint->click();
    EXPECT_EQ(Messages, (std::vector<std::string>{"There is nothing to print.  Press preview first."}));
    // The refusal comes before the printer is touched: not even a job was started.
    EXPECT_TRUE(Fake.Calls.empty());

    testing::WriteSampleDocument(w.pgPrn(), 3);
    w.pgPrn().SetTitle("Doc");
    Messages.clear();
    // A cancel clicked at page 2; meanwhile the buttons are off and a
    // second job does nothing.
    bool disabled = false;
    std::size_t callsBefore = 0;
    // Runs inside the print job, at each call the printer receives. It acts at the first "newpage"
    // with the progress dialog up; once "disabled" is set, later calls are ignored.
    Fake.OnCall = [&](const std::string& call) {
        if (call != "newpage" || !w.pgPrn().ProgressDialog() || disabled) return;
        disabled = !w.btnPrint->isEnabled() && !w.btnCurrent->isEnabled() && !w.btnNext->isEnabled();
        callsBefore = Fake.Calls.size();
        // The handlers are called directly, since a disabled button swallows click(). So the
        // refusal of a second job is tested in the handlers themselves, and the number of printer
        // calls must not change.
        w.btnPrintClick();
        w.btnCurrentClick();
        EXPECT_EQ(Fake.Calls.size(), callsBefore);
        // Queued, so the click arrives when the job next processes events, as a user's click
        // would, and not in the middle of this printer call.
        QMetaObject::invokeMethod(w.pgPrn().ProgressDialog()->btnCancel, "click", Qt::QueuedConnection);
    };
    w.btnPrint->click();
    EXPECT_TRUE(disabled);
    EXPECT_EQ(Messages, (std::vector<std::string>{"You cancelled printing."}));
    EXPECT_TRUE(w.btnPrint->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());

    // Closing the window while printing cancels the job.
    Messages.clear();
    Fake.Calls.clear();
    Fake.OnCall = [&](const std::string& call) {
        // Queued for the same reason: the window closes from the event loop, not inside the
        // printer call.
        if (call == "newpage") QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
    };
    w.btnPrintClick();
    EXPECT_EQ(Messages, (std::vector<std::string>{"You cancelled printing."}));
    EXPECT_EQ(std::count(Fake.Calls.begin(), Fake.Calls.end(), "draw Page 1"), 1);
    // The close is seen after the "newpage" that follows page 1 and before page 2 is drawn.
    EXPECT_EQ(std::count(Fake.Calls.begin(), Fake.Calls.end(), "draw Page 2"), 0);
    w.show();

    // The shown page only, the range given back.
    Messages.clear();
    // The old callback would close the window again at the next "newpage".
    Fake.OnCall = nullptr;
    Fake.Calls.clear();
    w.pgPrn().SetPrintFromPage(1);
    w.pgPrn().SetPrintToPage(3);
    w.btnNextPageClick();
    // Page 2 is shown, inside a print range of 1 to 3: exactly one page may be drawn, and the
    // range must read 1 to 3 afterwards.
    w.btnCurrent->click();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(std::count_if(Fake.Calls.begin(), Fake.Calls.end(),
                            [](const std::string& c) { return c.rfind("draw", 0) == 0; }),
              1);
    EXPECT_NE(std::find(Fake.Calls.begin(), Fake.Calls.end(), "draw Page 2"), Fake.Calls.end());
    EXPECT_EQ(w.pgPrn().PrintFromPage(), 1u);
    EXPECT_EQ(w.pgPrn().PrintToPage(), 3u);

    // A failing printer: an error box, the job aborted, the pages kept.
    Fake.Calls.clear();
    // Reached only because the range is still 1 to 3: pages 1 and 2 go through and the third
    // fails. The job has to end with "abort" as its last call, and the buttons have to come back
    // on.
    Fake.FailOn = "draw Page 3";
    w.btnPrint->click();
    EXPECT_EQ(Messages, (std::vector<std::string>{"Printing failed: printer gone"}));
    EXPECT_EQ(Fake.Calls.back(), "abort");
    EXPECT_EQ(w.pgPrn().PageCount(), 3);
    EXPECT_TRUE(w.btnPrint->isEnabled());
}

// The words of a page's recorded text, without the diagram's cells.
std::vector<std::string> RecordedWords(TPagePrinter& p, int page) {
    std::string text;
    bool diagram = false;
    for (const TPageItem& it : p.GetPage(page).Items) {
        // A font item holds for the text items after it, so the flag stays until the next font
        // item.
        if (it.Op == TPageOp::Font) diagram = it.Text == "KVDiagram";
        // The blank keeps the words of neighbouring items apart. Extra blanks do no harm, since
        // the text is split at white space below.
        if (it.Op == TPageOp::Text && !diagram) text += it.Text + " ";
    }
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The words pdftotext has found, without the characters U+2654 to U+265F, the chess pieces.
// RecordedWords leaves out the diagram's text on its side, so the two lists can be compared
// whatever the spacing and line breaks.
std::vector<std::string> Words(const std::string& utf8) {
    std::vector<std::string> words;
    std::istringstream in(
        QString::fromUtf8(utf8).remove(QRegularExpression(QStringLiteral("[\u2654-\u265F]"))).toStdString());
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST_F(PreviewWindow, PrintAllOnThePdfPrinter) {
    if (!vqtesting::RequireTool({"/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/pdftoppm"})) return;
    vqtesting::TempFolder folder("vq-preview-pdf");
    const std::string file = folder / "club games.pdf";
    std::string suggested;
    // Stands in for the file dialog: it keeps the name the printer suggests and answers with a
    // file in the test's own folder.
    SetPdfFileNameHook([&](const std::string& s) {
        suggested = s;
        return file;
    });
    // Declared before the window, which holds a pointer to it, and so destroyed after it.
    TQtPrinter pdf(kPdfPrinterName);
    const TPrinterCaps caps = pdf.Caps();
    EXPECT_EQ(caps.LogPixelsX, 300);
    EXPECT_EQ(caps.PhysicalWidth, 2480);
    EXPECT_EQ(caps.PhysicalHeight, 3508);
    EXPECT_EQ(caps.PhysicalOffsetX, 0);
    TVQPrintPreview w(&pdf, {}, &Options);
    testing::WriteSampleDocument(w.pgPrn(), 3);
    w.pgPrn().SetTitle("Club games");
    w.show();
    w.btnPrint->click();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(suggested, QDir::homePath().toStdString() + "/Club games.pdf");

    std::string info = vqtesting::Capture({"/usr/bin/pdfinfo", file});
    // pdfinfo pads its columns with blanks. Runs of blanks shrink to one, so "Pages:" and "3" end
    // up one blank apart; other repeated characters stay.
    info.erase(std::unique(info.begin(), info.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
               info.end());
    EXPECT_NE(info.find("Pages: 3\n"), std::string::npos) << info;
    // 2480 / 300 * 72 = 595.2 and 3508 / 300 * 72 = 841.9 points, to the whole point 595 x 842.
    EXPECT_NE(info.find("Page size: 595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title: Club games"), std::string::npos) << info;
    for (int page = 1; page <= 3; ++page) {
        const std::string n = std::to_string(page);
        // One page at a time, with -raw for the order of the content stream, so the words come in
        // the order in which they were drawn.
        const std::string text =
            vqtesting::Capture({"/usr/bin/pdftotext", "-raw", "-f", n, "-l", n, file, "-"});
        EXPECT_EQ(Words(text), RecordedWords(w.pgPrn(), page)) << "page " << page;
    }

    // Page 1 at 96 dpi beside the preview's own picture at 100 %.
    ASSERT_EQ(vqtesting::RunTool({"/usr/bin/pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1",
                                  "-singlefile", file, "pdf_page1_96dpi"},
                                 "/dev/null"),
              0);
    TPagePrinter& p = w.pgPrn();
    p.SetZoomPercent(100);
    p.SetPageNumber(1);
    // Margins and shadow exist only in the preview, so they are switched off for the comparison.
    p.ShowMargins = false;
    p.SetShadowOffset(0);
    const QSize pic = p.PagePicture();
    // Two pixels larger than the page, so that centring leaves one on each side.
    QImage preview(pic.width() + 2, pic.height() + 2, QImage::Format_RGB32);
    vqplatform::TPainterCanvas canvas(&preview);
    p.PaintPage(canvas, preview.width(), preview.height());
    canvas.End();
    preview.save("preview_page1_100.png");
    const QImage printed("pdf_page1_96dpi.png");
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(printed.size(), pic);
    // Dark pixels of the two pictures agree where the ink is (the preview's
    // page starts one pixel in, inside its frame).
    int inkPrinted = 0, matched = 0;
    for (int y = 4; y < printed.height() - 4; ++y)
        for (int x = 4; x < printed.width() - 4; ++x) {
            if (qGray(printed.pixel(x, y)) >= 96) continue;
            ++inkPrinted;
            bool near = false;
            // The printed pixel x, y lies at x + 1, y + 1 in the preview, so offsets 0 to 2 search
            // one pixel around it. The preview may be lighter, 160 against 96, because the two
            // renderers smooth edges differently.
            for (int dy = 0; dy <= 2 && !near; ++dy)
                for (int dx = 0; dx <= 2 && !near; ++dx) near = qGray(preview.pixel(x + dx, y + dy)) < 160;
            if (near) ++matched;
        }
    // Guards the ratio below, which a nearly empty page could meet by chance. With 5000 dark
    // pixels, more than 4500 must have a match.
    EXPECT_GT(inkPrinted, 1000);
    EXPECT_GT(matched, inkPrinted * 9 / 10);
}

}  // namespace
}  // namespace vqprint
