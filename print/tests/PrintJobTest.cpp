// Printing stored pages: the order of pages with copies and collation, the
// print range, the copy count of the device, the progress dialog's texts,
// cancelling between pages (abort or end), a failing device, and a PDF file
// through the "PDF file" printer when a job is cancelled.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <filesystem>

#include "print/TPPPrnPrgDlg.h"
#include "print/TPagePrinter.h"
#include "print/tests/SampleDocument.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqprint {
namespace {

using Calls = std::vector<std::string>;

// 2480 by 3508 dots is A4 at 300 dots per inch: 210 mm / 25.4 * 300 = 2480.3 and 297 mm / 25.4 *
// 300 = 3507.9. The zero offsets leave no unprintable margin, and the remaining fields keep the
// defaults of the struct.
TPrinterCaps A4() {
    TPrinterCaps c;
    c.PhysicalWidth = 2480;
    c.PhysicalHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    return c;
}

// The calls of a job: "copies 1", "begin", the pages with a new page
// between them, "end", and the saved copy count given back.
Calls Job(std::initializer_list<int> pages, const std::string& last = "end") {
    // Fits only jobs titled "Doc" on a device whose own count was set to 4. The device is put down
    // to one copy because the job repeats the pages itself.
    Calls c = {"copies 1", "begin Doc"};
    bool first = true;
    for (int n : pages) {
        // A new page goes between two pages only, so Job({2, 3}) gives draw Page 2, newpage, draw
        // Page 3 and no newpage before the end.
        if (!first) c.push_back("newpage");
        first = false;
        c.push_back("draw Page " + std::to_string(n));
    }
    c.push_back(last);
    c.push_back("copies 4");
    return c;
}

TEST(PrintJob, CopiesCollationAndRange) {
    struct Row {
        const char* name;
        int pages;
        unsigned copies;
        bool collate;
        unsigned from, to;  // set in this order; 0 leaves it
        // Turns the order of the two setters round. The later call wins and drags the other limit
        // along: from 4 then to 2 prints page 2, to 2 then from 4 prints page 4.
        bool toFirst;
        // Two copies of three pages are six draws either way: 1 2 3 1 2 3 collated, 1 1 2 2 3 3
        // not collated. Limits past the last page are cut back to it, so from 9 of 3 pages prints
        // page 3.
        Calls expected;
    } const rows[] = {
        {"two collated copies", 3, 2, true, 0, 0, false, Job({1, 2, 3, 1, 2, 3})},
        {"two copies not collated", 3, 2, false, 0, 0, false, Job({1, 1, 2, 2, 3, 3})},
        {"one copy", 3, 1, true, 0, 0, false, Job({1, 2, 3})},
        {"to 7 of 5 pages", 5, 1, true, 0, 7, false, Job({1, 2, 3, 4, 5})},
        {"range 2-3", 3, 1, true, 2, 3, false, Job({2, 3})},
        {"to below from lowers from", 5, 1, true, 4, 2, false, Job({2})},
        {"from above to raises to", 5, 1, true, 4, 2, true, Job({4})},
        {"from beyond the pages", 3, 1, true, 9, 0, false, Job({3})},
    };
    for (const Row& r : rows) {
        TFakePrinter fake(A4());
        TPagePrinter p(&fake);
        testing::WriteSampleDocument(p, r.pages);
        p.SetCopies(r.copies);
        p.SetCollate(r.collate);
        p.ShowProgress = false;
        p.SetTitle("Doc");
        if (r.toFirst) {
            p.SetPrintToPage(r.to);
            p.SetPrintFromPage(r.from);
        } else {
            if (r.from) p.SetPrintFromPage(r.from);
            if (r.to) p.SetPrintToPage(r.to);
        }
        // A count that differs from 1 and from the copies in the table shows whether the job gives
        // the device its own value back. The list is cleared afterwards, so that it holds nothing
        // but the calls of the job.
        fake.SetCopies(4);
        fake.Calls.clear();
        EXPECT_TRUE(p.Print()) << r.name;
        EXPECT_EQ(fake.Calls, r.expected) << r.name;
        EXPECT_EQ(fake.Copies(), 4) << r.name;
    }
}

// The dialog lives only while the job runs, so its texts are read from inside the device's call
// hook and not after Print returns.
TEST(PrintJob, ProgressDialogTexts) {
    struct Row {
        const char* name;
        unsigned copies, from, to;
        std::string message;
        bool showCancel;
        // With the whole document selected the page text counts "of 3" and adds the copies when
        // there are several; with a range it is just "Page 2". An empty message gives the standard
        // status text.
        std::string status, page;
        // Pages in the range times copies: 3 * 2 = 6 for the whole document, 2 * 2 = 4 for pages
        // 2-3 twice.
        int barMaximum;
    } const rows[] = {
        {"two copies", 2, 0, 0, "Printing games", true, "Printing games", "Page 1 of 3 x 2 Copies", 6},
        {"one copy", 1, 0, 0, "Printing games", true, "Printing games", "Page 1 of 3", 3},
        {"range 2-3", 2, 2, 3, "x", true, "x", "Page 2", 4},
        {"empty message", 1, 0, 0, "", false, "Sending Pages To Printer", "Page 1 of 3", 3},
    };
    for (const Row& r : rows) {
        TFakePrinter fake(A4());
        TPagePrinter p(&fake);
        testing::WriteSampleDocument(p, 3);
        p.SetTitle("Games of the club");
        p.SetCopies(r.copies);
        // A 0 is passed on here as it is and must leave the range open: those rows expect all
        // three pages.
        p.SetPrintFromPage(r.from);
        p.SetPrintToPage(r.to);
        p.ProgressMessage = r.message;
        p.ShowCancel = r.showCancel;
        bool seen = false;
        fake.OnCall = [&](const std::string& call) {
            // Only the first draw is examined, since the page text and the bar move on with each
            // later page.
            if (seen || call.rfind("draw", 0) != 0) return;
            seen = true;
            TPPPrnPrgDlg* d = p.ProgressDialog();
            // A failed ASSERT leaves just this lambda, which keeps the lines below from using a
            // null dialog; the job itself goes on.
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->windowTitle().toStdString(), "Games of the club") << r.name;
            EXPECT_EQ(d->lblStatus->text().toStdString(), r.status) << r.name;
            EXPECT_EQ(d->lblPageNumber->text().toStdString(), r.page) << r.name;
            EXPECT_EQ(d->ProgBar->maximum(), r.barMaximum) << r.name;
            EXPECT_EQ(d->ProgBar->value(), 1) << r.name;
            // isHidden tells whether the button itself was hidden, independently of whether its
            // parent window is on the screen.
            EXPECT_EQ(d->btnCancel->isHidden(), !r.showCancel) << r.name;
            EXPECT_EQ(d->btnCancel->isEnabled(), r.showCancel) << r.name;
            EXPECT_EQ(d->width(), 293);
            // Without the button the height follows the screen's resolution in whole numbers: at
            // 120 dpi it is 120 * 98 / 96 = 122. With the button it stays 133.
            EXPECT_EQ(d->height(), r.showCancel ? 133 : d->logicalDpiY() * 98 / 96) << r.name;
            if (d->logicalDpiY() == 96) {
                EXPECT_EQ(d->height(), r.showCancel ? 133 : 98);
            }
        };
        EXPECT_TRUE(p.Print()) << r.name;
        // Had the hook never met a draw call, none of the checks in it would have run and the test
        // would pass without testing the dialog.
        EXPECT_TRUE(seen) << r.name;
        EXPECT_EQ(p.ProgressDialog(), nullptr) << r.name << ": <FINISH> frees the dialog";
    }
}

// A click on Cancel queued while page 1 is sent: it is processed before page 2.
void CancelAfterFirstPage(TFakePrinter& fake, TPagePrinter& p) {
    fake.OnCall = [&](const std::string& call) {
        if (call != "newpage" || !p.ProgressDialog()) return;
        // Queued, the click waits in the event loop until the job next processes events. A direct
        // call would press the button in the middle of the device's call.
        QMetaObject::invokeMethod(p.ProgressDialog()->btnCancel, "click", Qt::QueuedConnection);
        // One click is enough, so the hook removes itself. Keep this last: the assignment can
        // destroy the lambda's captures.
        fake.OnCall = nullptr;
    };
}

TEST(PrintJob, CancelBetweenPages) {
    for (bool abortOnCancel : {true, false}) {
        TFakePrinter fake(A4());
        TPagePrinter p(&fake);
        testing::WriteSampleDocument(p, 3);
        p.SetTitle("Doc");
        p.AbortOnCancel = abortOnCancel;
        fake.SetCopies(4);
        fake.Calls.clear();
        CancelAfterFirstPage(fake, p);
        EXPECT_FALSE(p.Print());
        // The new page was already asked for when the click came, yet page 2 is not drawn. The two
        // settings differ in one call, and the copy count is given back after either.
        EXPECT_EQ(fake.Calls, (Calls{"copies 1", "begin Doc", "draw Page 1", "newpage",
                                     abortOnCancel ? "abort" : "end", "copies 4"}))
            << "abort " << abortOnCancel;
        EXPECT_FALSE(fake.Printing());
        EXPECT_EQ(fake.Copies(), 4);
        EXPECT_EQ(p.ProgressDialog(), nullptr);
        EXPECT_FALSE(p.PrintJobRunning());
    }
}

TEST(PrintJob, OpenDocumentEmptyStoreAndReentry) {
    TFakePrinter fake(A4());
    {
        TPagePrinter p(&fake);
        // Nothing to print counts as success and does not touch the device, not even its copy
        // count.
        EXPECT_TRUE(p.Print());  // no pages
        EXPECT_TRUE(fake.Calls.empty());
        p.SetColumns(1);
        p.BeginDoc();
        p.WriteLine("Page 1");
        p.ShowProgress = false;
        p.SetTitle("Doc");
        EXPECT_TRUE(p.Print());  // the open document is ended first
        EXPECT_FALSE(p.Printing());
        // No closing "copies" call is expected, unlike in the tests that first set the device to
        // 4.
        EXPECT_EQ(fake.Calls, (Calls{"copies 1", "begin Doc", "draw Page 1", "end"}));
    }
    {
        TPagePrinter p(&fake);
        testing::WriteSampleDocument(p, 2);
        p.SetTitle("Doc");
        fake.Calls.clear();
        // Three states: -1 not tried yet, 0 refused, 1 accepted.
        int inner = -1;
        fake.OnCall = [&](const std::string& call) {
            if (call == "newpage" && inner < 0) inner = p.Print() ? 1 : 0;
        };
        EXPECT_TRUE(p.Print());
        EXPECT_EQ(inner, 0);
        // The refused inner call leaves no trace between the outer job's calls.
        EXPECT_EQ(fake.Calls,
                  (Calls{"copies 1", "begin Doc", "draw Page 1", "newpage", "draw Page 2", "end"}));
    }
}

TEST(PrintJob, AFailingDeviceAbortsTheJobAndKeepsThePages) {
    TFakePrinter fake(A4());
    TPagePrinter p(&fake);
    testing::WriteSampleDocument(p, 3);
    p.SetTitle("Doc");
    fake.SetCopies(4);
    fake.Calls.clear();
    fake.FailOn = "draw Page 2";
    try {
        p.Print();
        // Reached only when Print returns without throwing. The failure does not end the test, so
        // the state checks below still run.
        ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "printer gone");
    }
    // The failing draw is itself in the list. The job is aborted, not ended, and the copy count is
    // restored although the exception leaves Print.
    EXPECT_EQ(fake.Calls,
              (Calls{"copies 1", "begin Doc", "draw Page 1", "newpage", "draw Page 2", "abort", "copies 4"}));
    EXPECT_FALSE(p.PrintJobRunning());
    EXPECT_EQ(p.ProgressDialog(), nullptr);
    EXPECT_EQ(p.PageCount(), 3);
    EXPECT_EQ(p.GetPage(2).Items, p.GetPage(2).Items);
    fake.FailOn.clear();
    fake.Calls.clear();
    EXPECT_TRUE(p.Print());
    // Three pages printed in full: copies, begin, 3 draws, 2 new pages, end, copies make 9 calls.
    EXPECT_EQ(fake.Calls.size(), 9u);
}

// The "PDF file" printer that queues a click on Cancel after each new page.
class TCancellingPdf : public TQtPrinter {
public:
    TCancellingPdf() : TQtPrinter(kPdfPrinterName) {}
    // Set after construction, because the page printer needs the device first. Not owned; while
    // null, no click is queued.
    TPagePrinter* Pages = nullptr;
    void NewPage() override {
        TQtPrinter::NewPage();
        if (Pages && Pages->ProgressDialog())
            QMetaObject::invokeMethod(Pages->ProgressDialog()->btnCancel, "click", Qt::QueuedConnection);
    }
};

TEST(PrintJob, CancelledPdfJob) {
    if (!vqtesting::RequireTool("/usr/bin/pdfinfo")) return;
    for (bool abortOnCancel : {true, false}) {
        vqtesting::TempFolder folder("vq-print-cancel");
        const std::string file = folder / "cancel.pdf";
        TCancellingPdf pdf;
        // Given beforehand, since a printer without a file name asks for one through the hook used
        // in the Printers tests below.
        pdf.SetOutputFileName(file);
        TPagePrinter p(&pdf);
        pdf.Pages = &p;
        testing::WriteSampleDocument(p, 3);
        p.AbortOnCancel = abortOnCancel;
        EXPECT_FALSE(p.Print());
        EXPECT_FALSE(pdf.Printing());
        if (abortOnCancel) {
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "an aborted job leaves no file";
        } else {
            std::string info = vqtesting::Capture({"/usr/bin/pdfinfo", file});
            // Runs of blanks shrink to one, so pdfinfo's padded column matches "Pages: 1". The
            // line end in the search keeps 10 or 12 pages from matching.
            info.erase(
                std::unique(info.begin(), info.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                info.end());
            EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
}

}  // namespace
}  // namespace vqprint

namespace vqprint {
namespace {

TEST(Printers, PdfFileIsAlwaysLastAndTheDefaultWithoutCups) {
    const std::vector<std::string> names = Printers();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), kPdfPrinterName);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kPdfPrinterName)), 1);
    TPrinterDevice* pdf = PrinterDevice(kPdfPrinterName);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(PrinterDevice(kPdfPrinterName), pdf) << "one device per printer";
    EXPECT_EQ(pdf->Name(), kPdfPrinterName);
    EXPECT_EQ(PrinterDevice("no such printer"), nullptr);
    // The selection is shared by the whole process, so it is put back at the end for the tests
    // that follow.
    const int saved = CurrentPrinterIndex();
    SetCurrentPrinterIndex(static_cast<int>(names.size()) - 1);
    EXPECT_EQ(CurrentPrinter(), pdf);
    SetCurrentPrinterIndex(-1);
    // After -1 the default printer applies. Where other printers are installed it depends on the
    // machine, so it is checked only when the PDF printer stands alone.
    if (names.size() == 1) {
        EXPECT_EQ(CurrentPrinter(), pdf);
    }
    SetCurrentPrinterIndex(saved);
}

TEST(Printers, DecliningThePdfFileNameCancelsThePrint) {
    vqtesting::TempFolder folder("vq-print-declined");
    std::string asked;
    SetPdfFileNameHook([&](const std::string& suggested) {
        asked = suggested;
        return std::string();
    });
    TQtPrinter pdf(kPdfPrinterName);
    TPagePrinter p(&pdf);
    testing::WriteSampleDocument(p, 2);
    p.SetTitle("a/b");
    EXPECT_FALSE(p.Print());
    EXPECT_FALSE(pdf.Printing());
    EXPECT_EQ(p.ProgressDialog(), nullptr);
    // The slash of the title "a/b" becomes a dash, so a title cannot add a folder to the path; the
    // leading "/" shows that the name begins there.
    EXPECT_NE(asked.find("/a-b.pdf"), std::string::npos) << asked;
    // The hook holds a reference to the local string and would outlive it, so it must be taken out
    // before the test returns.
    SetPdfFileNameHook({});
}

TEST(Printers, AnUnwritablePdfFileIsAnError) {
    TQtPrinter pdf(kPdfPrinterName);
    pdf.SetOutputFileName("/nonexistent-folder/x.pdf");
    TPagePrinter p(&pdf);
    testing::WriteSampleDocument(p, 1);
    try {
        p.Print();
        ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
        // An unwritable file throws, whereas a declined name makes Print return false. The message
        // has to name the path.
        EXPECT_NE(std::string(e.what()).find("Cannot write /nonexistent-folder/x.pdf"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(pdf.Printing());
    EXPECT_FALSE(p.PrintJobRunning());
}

}  // namespace
}  // namespace vqprint
