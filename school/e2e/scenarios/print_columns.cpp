// Printing in two columns with a line between them, set on the options'
// Print page as a teacher does, then Study's theme and example printed to
// PDF files (the Print button serves Study only). The teacher's Study
// contents hold one long theme (every game of the course) and one short
// one. The PDF files are read back half page by half page: the long theme
// goes on in the right column when the left is full, every title and
// comment in the contents' order, the line drawn between the columns; the
// short theme fills the left column only. The program is ended and started
// again: the Print page shows the same settings and the long theme prints
// the same.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kChoiceC = W::Named("PrntFrm");
const W kPagesC = W::Named("PageControl1").In("Options");
const W kColumnsC = W::Named("seNColumns").In("Options");
const W kLineC = W::Named("cbLineBetweenColumns").In("Options");
const W kStudyC = W::Named("ContentsStudy");

// The long theme: every game of the demo course, in this order.
const QStringList kLongTheme = {"s-opposition", "s-backrank", "m1-1",  "m1-2",   "m1-3",
                                "m1-4",         "m2-1",       "m2-2",  "t-fork", "q-open",
                                "q-square",     "q-count",    "setup1"};
// Comments of the long theme's games, in the order they are printed.
const QStringList kComments = {"The kings stand face to face: White takes the opposition.",
                               "The king is shut in by its own pawns."};

QString RunToolC(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct TPrintPage {
    int Columns = 0;
    bool Line = false;
};

// Options → Print: reads the page's settings; with `set`, types 2 columns
// and ticks the line first. Closed with Close.
TPrintPage PrintPage(TPupil& pupil, bool set, const std::string& shot) {
    pupil.Click(W::Named("btOptions"));
    pupil.Require(pupil.WaitForWidget(kPagesC), "the options open");
    pupil.Require(pupil.ClickTab(kPagesC, 4) && pupil.WaitForWidget(kColumnsC), "the Print page shows");
    if (set) {
        pupil.Click(kColumnsC);
        pupil.Key(kColumnsC, Qt::Key_A, Qt::ControlModifier);
        pupil.Type(kColumnsC, "2");
        if (!pupil.Gui([] { return qobject_cast<QCheckBox*>(TPupil::FindNow(kLineC))->isChecked(); }))
            pupil.Click(kLineC);
    }
    const TPrintPage shown = pupil.Gui([] {
        TPrintPage r;
        if (auto* s = qobject_cast<QSpinBox*>(TPupil::FindNow(kColumnsC))) r.Columns = s->value();
        if (auto* c = qobject_cast<QCheckBox*>(TPupil::FindNow(kLineC))) r.Line = c->isChecked();
        return r;
    });
    pupil.Shot(shot);
    pupil.Click(W::Named("OkBB").In("Options"));
    pupil.WaitNoModal();
    return shown;
}

// Print, the choice's `button`, Print All to `file`, Close, Close.
void PrintTo(TPupil& pupil, const char* button, const std::string& file) {
    pupil.Click(W::Named("BtPrint"));
    pupil.Require(pupil.WaitForWidget(kChoiceC), "Print opens the print choice");
    pupil.Click(W::Named(button).In("PrntFrm"));
    const QString path = QString::fromStdString(pupil.Folder() + "/" + file + ".pdf");
    pupil.Require(pupil.WaitFor("the preview",
                                [] {
                                    QWidget* preview = TPupil::FindNow(W::Named("VQPrintPreview"));
                                    QWidget* modal = QApplication::activeModalWidget();
                                    return preview != nullptr && (modal == nullptr || modal == preview);
                                }),
                  "the preview of " + file);
    pupil.Shot(file + "-preview");
    pupil.WaitFor("Print All enabled", [] {
        QWidget* b = TPupil::FindNow(W::Named("btnPrint").In("VQPrintPreview"));
        return b != nullptr && b->isEnabled();
    });
    pupil.Click(W::Named("btnPrint").In("VQPrintPreview"));
    pupil.Require(pupil.WaitFor("the file dialog",
                                [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }),
                  "Print All asks for the file");
    pupil.Check(pupil.PrintToFile(path), file + " holds the printout");
    pupil.Click(W::Named("btnClose").In("VQPrintPreview"));
    pupil.WaitFor("the preview closed",
                  [] { return TPupil::FindNow(W::Named("VQPrintPreview")) == nullptr; });
    pupil.WaitForWidget(kChoiceC);
    pupil.KeyToFocus(kChoiceC, Qt::Key_Escape);
    pupil.WaitNoModal(5000);
}

// The text of each half page of a PDF file (A4 portrait, 595 points wide;
// the page number's line below 755 points left out), left before right,
// page after page; the whole text is written beside it.
QStringList Halves(TPupil& pupil, const std::string& file) {
    const QString pdf = QString::fromStdString(pupil.Folder() + "/" + file + ".pdf");
    const QString info = RunToolC("pdfinfo", {pdf});
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    QStringList halves;
    for (int page = 1; page <= pages; ++page)
        for (int x : {0, 298}) {
            const QString n = QString::number(page);
            halves << RunToolC("pdftotext", {"-f", n, "-l", n, "-x", QString::number(x), "-y", "0", "-W",
                                             "297", "-H", "755", "-layout", pdf, "-"});
        }
    QFile out(pdf + ".txt");
    if (out.open(QIODevice::WriteOnly)) out.write(RunToolC("pdftotext", {"-layout", pdf, "-"}).toUtf8());
    RunToolC("pdftoppm", {"-r", "50", "-png", pdf, pdf.chopped(4) + "-page"});
    return halves;
}

// The first page has a dark vertical line in its middle (the columns'
// separator): a pixel column near the page's middle dark over a third of
// the page's height.
bool LineBetween(TPupil& pupil, const std::string& file) {
    const QString image = QString::fromStdString(pupil.Folder() + "/" + file + "-page-1.png");
    const QImage page(image);
    if (page.isNull()) return false;
    for (int x = page.width() * 2 / 5; x < page.width() * 3 / 5; ++x) {
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            if (qGray(page.pixel(x, y)) < 128) ++dark;
        if (dark > page.height() / 3) return true;
    }
    return false;
}

// The long theme printed: both columns of the first page hold games, the
// titles and comments come in the contents' order, the line is drawn.
void CheckLongTheme(TPupil& pupil, const std::string& file) {
    const QStringList halves = Halves(pupil, file);
    pupil.Note(file + ": " + std::to_string(halves.size() / 2) + " page(s)");
    if (!pupil.Check(halves.size() >= 2, file + " is read back")) return;
    pupil.Check(halves[0].contains("s-opposition"), file + ": the left column starts the theme");
    pupil.Check(QRegularExpression("\\b(m|t|q)[0-9a-z-]+\\b").match(halves[1]).hasMatch(),
                file + ": the right column of page 1 holds games");
    const QString all = halves.join('\n');
    qsizetype at = 0;
    for (const QString& title : kLongTheme) {
        const qsizetype found = all.indexOf(QRegularExpression("(^|\\s)" + title + "(\\s|$)"), at);
        if (!pupil.Check(found >= 0, file + ": " + title.toStdString() + " printed in order")) return;
        at = found + title.size();
    }
    const QString flat = all.simplified();
    at = 0;
    for (const QString& comment : kComments) {
        const qsizetype found = flat.indexOf(comment, at);
        if (!pupil.Check(found >= 0, file + ": \"" + comment.toStdString() + "\" printed in order")) return;
        at = found + comment.size();
    }
    pupil.Check(LineBetween(pupil, file), file + ": the line between the columns is drawn");
}

void ToStudy(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kStudyC), "the main window is in Study");
}

void PrintLongTheme(TPupil& pupil, const std::string& file) {
    pupil.ClickExpander(kStudyC, "Every game");
    pupil.ClickItem(kStudyC, "m1-3");
    pupil.Pause(300);
    PrintTo(pupil, "btTypical", file);
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Run() == 1) {
        // The teacher's Study contents: a short theme, then every game.
        QFile contents(QString::fromStdString(pupil.Folder() + "/program/BASESZ/plover.CS"));
        QString text =
            "% Study contents\r\n@@ Demo course\r\nEndgame basics\r\n@S s-opposition\r\nEvery game\r\n";
        for (const QString& key : kLongTheme) text += "@S " + key + "\r\n";
        pupil.Require(contents.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          contents.write(text.toLatin1()) == text.size(),
                      "the Study contents written");
        contents.close();
        pupil.KillAndRestart();
    }
    ToStudy(pupil);
    if (TPupil::Run() == 2) {
        const TPrintPage set = PrintPage(pupil, true, "options-print");
        pupil.Check(set.Columns == 2 && set.Line, "two columns with a line set");
        PrintLongTheme(pupil, "long-theme");
        CheckLongTheme(pupil, "long-theme");
        // A short theme fills the left column only.
        pupil.ClickItem(kStudyC, "s-opposition");
        pupil.Pause(300);
        PrintTo(pupil, "btTypical", "short-theme");
        const QStringList halves = Halves(pupil, "short-theme");
        pupil.Check(halves.size() == 2 && halves[0].contains("s-opposition") && halves[1].trimmed().isEmpty(),
                    "the short theme is one left column");
        pupil.ExitAndRestart(W::Named("btExit"));
        return;
    }
    const TPrintPage kept = PrintPage(pupil, false, "options-print-after-restart");
    pupil.Check(kept.Columns == 2 && kept.Line, "two columns with a line after the restart");
    PrintLongTheme(pupil, "long-theme-after-restart");
    CheckLongTheme(pupil, "long-theme-after-restart");
    pupil.Click(W::Named("btExit"));
}
