// Printing from Study with the mouse: the print choice, the preview of the
// current example and of the current theme, each printed to a PDF file with
// Print All and left with Close; Escape closes the print choice. The PDF
// files are read back: the theme's text holds the comment of the opposition
// study, and the example's diagram shows its pieces at a readable size. The
// file dialog of Print All belongs to the preview and lies above it in the
// X server's stack of windows.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kPreview = W::Named("VQPrintPreview");
const W kChoice = W::Named("PrntFrm");
const QString kComment = QStringLiteral("The kings stand face to face: White takes the opposition.");

// A tool's standard output (empty when it cannot run).
QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The top-level X windows from the top of the stack down (xwininfo lists
// the root's children top first); empty without an X display.
QStringList WindowStack() {
    if (qgetenv("DISPLAY").isEmpty()) return {};
    const QString tree = RunTool("xwininfo", {"-root", "-children"});
    QStringList ids;
    static const QRegularExpression child(R"(^\s+(0x[0-9a-f]+) )");
    for (const QString& line : tree.split('\n'))
        if (const QRegularExpressionMatch m = child.match(line); m.hasMatch()) ids << m.captured(1);
    return ids;
}

// The file dialog over the preview: owned by it (a window manager keeps
// it above) and, on an X screen, above it in the stack.
void CheckDialogOnTop(TPupil& pupil, const std::string& shot) {
    struct TIds {
        QString Dialog, Preview;
        bool Owned = false;
    };
    const TIds ids = pupil.Gui([] {
        TIds r;
        QWidget* dialog = QApplication::activeModalWidget();
        QWidget* preview = TPupil::FindNow(W::Named("VQPrintPreview"));
        if (dialog == nullptr || preview == nullptr) return r;
        r.Dialog = QString("0x%1").arg(static_cast<qulonglong>(dialog->winId()), 0, 16);
        r.Preview = QString("0x%1").arg(static_cast<qulonglong>(preview->winId()), 0, 16);
        r.Owned = dialog->windowHandle() != nullptr &&
                  dialog->windowHandle()->transientParent() == preview->windowHandle();
        return r;
    });
    pupil.Check(ids.Owned, shot + ": the file dialog belongs to the preview");
    const QStringList stack = WindowStack();
    if (stack.isEmpty()) return;  // offscreen: no window stack to read
    pupil.Note(shot + ": stack " + stack.join(' ').toStdString() + "; dialog " + ids.Dialog.toStdString() +
               ", preview " + ids.Preview.toStdString());
    const qsizetype dialog = stack.indexOf(ids.Dialog), preview = stack.indexOf(ids.Preview);
    pupil.Check(dialog >= 0 && preview >= 0 && dialog < preview,
                shot + ": the file dialog lies above the preview in the window stack");
}

// The preview that the print choice's button opened: shot at its sizes,
// printed with Print All to `file`, closed with Close.
void PrintAllTo(TPupil& pupil, const std::string& file, const std::string& shot) {
    const QString path = QString::fromStdString(pupil.Folder() + "/" + file);
    if (!pupil.WaitFor("the preview (" + shot + ")", [] {
            QWidget* preview = TPupil::FindNow(W::Named("VQPrintPreview"));
            QWidget* modal = QApplication::activeModalWidget();
            return preview != nullptr && (modal == nullptr || modal == preview);
        }))
        return;
    pupil.ShotSizes(kPreview, shot);
    pupil.WaitFor("Print All enabled", [] {
        QWidget* button = TPupil::FindNow(W::Named("btnPrint").In("VQPrintPreview"));
        return button != nullptr && button->isEnabled();
    });
    pupil.Click(W::Named("btnPrint").In("VQPrintPreview"));
    if (!pupil.WaitFor("the file dialog",
                       [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }))
        return;
    pupil.Shot(shot + "-file-dialog");
    CheckDialogOnTop(pupil, shot);
    pupil.Check(pupil.PrintToFile(path), file + " holds the printout");
    pupil.Click(W::Named("btnClose").In("VQPrintPreview"));
    pupil.Check(pupil.WaitFor("the preview closed",
                              [] { return TPupil::FindNow(W::Named("VQPrintPreview")) == nullptr; }),
                "Close closes the preview");
}

// The first page of the example's PDF at 100 dpi: the board is the extent
// of the dark squares' grey (the most common plain grey of the page); a
// square must be at least 3.5 mm wide and its tallest piece fill more than
// half of it.
void CheckDiagram(TPupil& pupil) {
    const QString folder = QString::fromStdString(pupil.Folder());
    RunTool("pdftoppm",
            {"-r", "100", "-f", "1", "-l", "1", "-png", folder + "/example.pdf", folder + "/example-page"});
    const QStringList pages = QDir(folder).entryList({"example-page*.png"});
    if (!pupil.Check(!pages.isEmpty(), "pdftoppm draws the example's first page")) return;
    const QImage page(folder + "/" + pages.first());
    if (!pupil.Check(!page.isNull(), "the first page is read")) return;
    int counts[256] = {};
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) ++counts[qRed(c)];
        }
    const int grey = static_cast<int>(std::max_element(counts + 100, counts + 220) - counts);
    // Rows and columns with many such pixels: the board's, not a stray
    // pixel of the text.
    std::vector<int> rows(static_cast<std::size_t>(page.height()));
    std::vector<int> cols(static_cast<std::size_t>(page.width()));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) == qRgb(grey, grey, grey)) {
                ++rows[static_cast<std::size_t>(y)];
                ++cols[static_cast<std::size_t>(x)];
            }
    QRect board;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (rows[static_cast<std::size_t>(y)] >= 12 && cols[static_cast<std::size_t>(x)] >= 12)
                board = board.united(QRect(x, y, 1, 1));
    const double pitch = board.width() / 8.0;
    int tallest = 0;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            int top = -1;
            int bottom = -1;
            const int x0 = board.left() + static_cast<int>(f * pitch) + 1;
            const int y0 = board.top() + static_cast<int>(r * pitch) + 1;
            for (int y = y0; y < y0 + static_cast<int>(pitch) - 2; ++y)
                for (int x = x0; x < x0 + static_cast<int>(pitch) - 2; ++x)
                    if (qGray(page.pixel(x, y)) < 90) {
                        if (top < 0) top = y;
                        bottom = y;
                    }
            if (top >= 0) tallest = std::max(tallest, bottom - top + 1);
        }
    const double mm = pitch * 25.4 / 100;
    pupil.Note(QString("diagram %1x%2 px at 100 dpi: square %3 px (%4 mm), tallest piece %5 px")
                   .arg(board.width())
                   .arg(board.height())
                   .arg(pitch, 0, 'f', 1)
                   .arg(mm, 0, 'f', 1)
                   .arg(tallest)
                   .toStdString());
    pupil.Check(board.width() > 0 && mm >= 3.5, "a diagram square is at least 3.5 mm wide");
    pupil.Check(tallest >= 0.55 * pitch, "the tallest piece fills more than half of its square");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsStudy")), "the main window is in Study");
    pupil.ClickItem(W::Named("ContentsStudy"), "s-opposition");
    pupil.WaitFor("the opposition study",
                  [&] { return pupil.Text(W::Named("theChessList")).contains("face to face"); });
    pupil.Shot("main-study");

    pupil.Click(W::Named("BtPrint"));
    pupil.Require(pupil.WaitForWidget(kChoice), "Print opens the print choice");
    pupil.Shot("print-choice");
    pupil.Click(W::Named("btCurrent").In("PrntFrm"));
    PrintAllTo(pupil, "example.pdf", "preview-example");

    pupil.Require(pupil.WaitFor("the print choice on top again",
                                [] {
                                    QWidget* modal = QApplication::activeModalWidget();
                                    return modal != nullptr &&
                                           modal->objectName() == QLatin1String("PrntFrm");
                                }),
                  "the print choice comes back after the preview");
    pupil.Click(W::Named("btTypical").In("PrntFrm"));
    PrintAllTo(pupil, "theme.pdf", "preview-theme");

    pupil.WaitForWidget(kChoice);
    pupil.KeyToFocus(kChoice, Qt::Key_Escape);
    pupil.Check(pupil.WaitNoModal(5000), "Escape closes the print choice");

    const QString folder = QString::fromStdString(pupil.Folder());
    for (const char* name : {"example", "theme"}) {
        const QString text = RunTool("pdftotext", {folder + "/" + name + ".pdf", "-"});
        QFile out(folder + "/" + name + ".txt");
        if (out.open(QIODevice::WriteOnly)) out.write(text.toUtf8());
        pupil.Note(std::string(name) + ".pdf: " + std::to_string(text.size()) + " characters of text");
        pupil.CheckContains(text.simplified(), kComment, std::string("the printed ") + name + "'s comment");
    }
    CheckDiagram(pupil);
    pupil.Click(W::Named("btExit"));
}
