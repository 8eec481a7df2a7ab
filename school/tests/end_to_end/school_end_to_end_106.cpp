// Scenarios played inside the real `school` program: the library is
// preloaded into it, starts with the application and drives the windows as
// a pupil does, with mouse clicks and keys sent to the widgets on the
// screen. VQ_E2E_SCENARIO names the scenario, VQ_E2E_OUT the folder for
// screenshots, PDF files and the report. The program ends with 0 when every
// step passed, else 1 (the report says which step failed and why).
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the application's own widgets through a list of steps and ends the process with the
// verdict. Install runs when the Qt application object is created and posts Start to the event
// loop; Start picks the steps of the scenario and hands them to a Runner. The Runner tries the
// current step from a timer until it returns true or uses up its bound. Steps look up visible
// widgets by name, send them events, and post an action that may open a modal window through
// Later, so that the step itself can return. Steps that need common state capture a shared
// pointer.
QString OutDir() {
    return qEnvironmentVariable("VQ_E2E_OUT", QDir::tempPath());
}

// Opened on the first call and kept open until the process ends; mode "w" empties the report of an
// earlier run. If the file cannot be opened, the lines go to stderr.
FILE* Report() {
    static FILE* file = std::fopen((OutDir() + "/report.txt").toLocal8Bit().constData(), "w");
    return file != nullptr ? file : stderr;
}

void Note(const QString& text) {
    std::fprintf(Report(), "%s\n", text.toLocal8Bit().constData());
    std::fprintf(stderr, "e2e: %s\n", text.toLocal8Bit().constData());
    // Flushed after each line, so the report still shows how far the run came if the program
    // crashes or hangs.
    std::fflush(Report());
}

[[noreturn]] void Finish(bool ok, const QString& why) {
    Note(ok ? QString("PASS") : "FAIL: " + why);
    // _exit below skips destructors, exit handlers and the flushing of stdio, so the application's
    // teardown cannot change the result. Buffered output has to be written here or it is lost.
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
}

// A visible top-level window by object name (or window title).
QWidget* Window(const QString& name) {
    // A hidden window is passed over, so null means "not shown yet" and most steps answer it with
    // false, to be tried again.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == name || w->windowTitle() == name)) return w;
    return nullptr;
}

template <class W = QWidget>
W* Child(QWidget* top, const QString& name) {
    // Accepting null lets a lookup be nested, as in Child(Window("Options"), "edName"), with one
    // null test at the end. Because hidden widgets are skipped too, a field on a tab page that is
    // not current is not found.
    if (top == nullptr) return nullptr;
    for (W* w : top->findChildren<W*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

QWidget* MainWindow() {
    // The main window is recognised by a descendant named Notebook1, which may itself be hidden;
    // the window's own name plays no part.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QWidget*>("Notebook1") != nullptr) return w;
    return nullptr;
}

// A click of the left button at a point of the widget (its centre).
bool Click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    // False means that nothing was sent. The events below go straight to the widget, so an open
    // modal window does not hold them back as it would a real mouse; steps for which that matters
    // test activeModalWidget themselves.
    if (w == nullptr || !w->isVisible() || !w->isEnabled()) return false;
    // A negative x stands for "no point given". A widget of 100x30 is then clicked at (49, 14).
    if (at.x() < 0) at = w->rect().center();
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The released button is named, but the set of buttons still held is empty, as Qt reports it
    // after a release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A push button acts on the release, so a modal window opened by its handler runs its loop
    // inside this call and Click returns after that window has closed. Hence such clicks go
    // through Later.
    QApplication::sendEvent(w, &release);
    return true;
}

void Key(QWidget* w, int key) {
    // The key goes to the child that holds the window's focus, as typing would. A key press that
    // this child ignores is passed on to its parents, which is how Escape reaches the dialog.
    QWidget* target = w != nullptr && w->focusWidget() != nullptr ? w->focusWidget() : w;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The window as it paints itself (its frame left out).
void Shot(QWidget* w, const QString& name) {
    if (w == nullptr) return;
    // Lets pending layout and paint work finish before the picture is taken. This also runs
    // timers, so the Runner may tick here in the middle of a step; its busy_ flag ignores that.
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Blanks become hyphens: "the play window-min" is saved as the-play-window-min.png. A step
    // tried again overwrites its earlier picture.
    w->grab().toImage().save(OutDir() + "/" + QString(name).replace(" the ", " ").replace(' ', '-') + ".png");
    Note(QString("shot %1 %2x%3").arg(name).arg(w->width()).arg(w->height()));
}

// Ends when every step has returned true; a step is tried every 100 ms up
// to its bound.
struct Step {
    QString what;
    // Called again after each false, so it has to stand repetition: test that everything is there
    // first, act last, then return true.
    std::function<bool()> run;
    // Counts 100 ms for each failed try, not the time spent inside run. With 30000, 300 failed
    // tries are allowed and the 301st ends the run.
    int boundMs = 30000;
};

class Runner : public QObject {
public:
    // Timer events arrive only once the event loop runs, and go on arriving inside the nested
    // loops of modal windows. That is what lets later steps work on a window whose opening call
    // has not returned yet.
    explicit Runner(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }

private:
    void Tick() {
        if (busy_) return;  // a step's own modal loop runs the timer again
        // Finish does not return, so the index below is in range. Reaching the end of the list is
        // the one way to PASS.
        if (index_ >= steps_.size()) Finish(true, {});
        Step& s = steps_[index_];
        busy_ = true;
        // Until this returns, busy_ keeps nested ticks from starting the same step a second time.
        const bool done = s.run();
        busy_ = false;
        if (done) {
            Note("ok: " + s.what);
            ++index_;
            // The next step gets its full bound and is first tried at a later tick, which gives an
            // action posted by this step the chance to run.
            waited_ = 0;
            return;
        }
        waited_ += 100;
        if (waited_ > s.boundMs) Finish(false, s.what + " (no success within the bound)");
    }

    std::vector<Step> steps_;
    std::size_t index_ = 0;
    int waited_ = 0;
    bool busy_ = false;
    QTimer timer_;
};

// Runs a tool and gives its standard output.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // Blocks without running the event loop, so no step is tried meanwhile. A program that cannot
    // start or takes over 60 s gives an empty string; the exit code is not looked at, so callers
    // judge by the output.
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Posts a deferred action so that a step can open a modal window without
// waiting inside it.
void Later(std::function<void()> action) {
    // The action runs at the next turn of the event loop, when the step has returned and busy_ is
    // false again. Steps post it last, after any Shot, because Shot runs the event loop and would
    // start the action inside the step.
    QTimer::singleShot(0, qApp, std::move(action));
}

// The navigator of the first activation: the pupil goes to Study or
// Practice.
Step LeaveNavigator(const char* button) {
    // The lambdas keep the bare pointer, so the button name has to be a string literal or
    // otherwise outlive the step. Success means only that the click was posted; the NoModal step
    // put after it waits for the navigator to go.
    return {QString("the navigator closes with %1").arg(button), [button] {
                QWidget* nav = Window("NavigatorForm");
                if (nav == nullptr) return false;
                Shot(nav, "navigator");
                Later([nav, button] { Click(Child(nav, button)); });
                return true;
            }};
}

Step NoModal(const QString& what) {
    // Does nothing itself: it is a barrier that holds back the following steps until no modal
    // window is active and the main window is visible.
    return {what, [] { return QApplication::activeModalWidget() == nullptr && MainWindow() != nullptr; }};
}

// A resizable window shot at its smallest size and nearly as large as the
// screen; a fixed one as it is.
void ShotSizes(QWidget* w, const QString& name) {
    if (w == nullptr) return;
    // Equal limits are how Qt marks a window of fixed size; resizing it would give the same
    // picture twice.
    if (w->minimumSize() == w->maximumSize()) {
        Shot(w, name);
        return;
    }
    const QSize before = w->size();
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // A window limited only by its layout may report a minimum of 0x0, so the hint is merged in:
    // 0x0 with a hint of 640x400 gives 640x400. A missing hint is -1x-1, which the last term lifts
    // to 1x1.
    const QSize smallest = w->minimumSize().expandedTo(w->minimumSizeHint()).expandedTo(QSize(1, 1));
    w->resize(smallest);
    QApplication::processEvents();
    QTimer::singleShot(0, [] {});
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Shot(w, name + "-min");
    // On a free area of 1920x1080 this asks for 1880x1020, cut down to the window's own maximum if
    // that is smaller.
    w->resize(QSize(room.width() - 40, room.height() - 60).boundedTo(w->maximumSize()));
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Shot(w, name + "-large");
    // Later steps go on with the size the window had before the pictures.
    w->resize(before);
}

// Prints to a PDF file from the preview: Print All with the mouse, the file
// name given to the file dialog, the file written.
std::vector<Step> PrintAllTo(const QString& file, const QString& shot) {
    // One absolute path serves both the step that fills in the file dialog and the step that waits
    // for the file.
    const QString path = OutDir() + "/" + file;
    return {
        {"the preview shows and takes input (" + shot + ")",
         [shot] {
             QWidget* preview = Window("VQPrintPreview");
             if (preview == nullptr) return false;
             QWidget* modal = QApplication::activeModalWidget();
             if (modal != nullptr && modal != preview) return false;  // blocked behind the choice
             ShotSizes(preview, shot);
             return true;
         }},
        {"Print All is clicked",
         [] {
             QWidget* preview = Window("VQPrintPreview");
             auto* button = Child<QAbstractButton>(preview, "btnPrint");
             if (button == nullptr || !button->isEnabled()) return false;
             // The click may stay inside the file dialog's own loop until the next step accepts
             // that dialog, so it must not run within this step.
             Later([button] { Click(button); });
             return true;
         }},
        {"the PDF file name is given",
         [path] {
             // The dialog is found by its type, since its name and title are not known here.
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) {
                     d->selectFile(path);
                     // accept is protected in QFileDialog but public in QDialog; the cast reaches
                     // the same virtual method. It is posted because the code that opened the
                     // dialog carries on once it is accepted.
                     Later([d] { static_cast<QDialog*>(d)->accept(); });
                     return true;
                 }
             return false;
         }},
        {"the PDF file is written (" + file + ")",
         [path] { return QFile(path).size() > 1000 && Window("Print Progress") == nullptr; }, 60000},
        {"Close is clicked and the preview goes",
         [] {
             QWidget* preview = Window("VQPrintPreview");
             // A window that is already gone counts as success, because an earlier try may have
             // clicked Close and looked before the window went.
             if (preview == nullptr) return true;
             if (QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != preview)
                 return false;
             Click(Child<QAbstractButton>(preview, "btnClose"));
             return Window("VQPrintPreview") == nullptr;
         }},
    };
}

// Prints twice from one choice window, first the example and then the theme, and afterwards
// examines the two PDF files with outside tools: the text of the theme and the picture of the
// example. The printing steps must therefore come before both checks.
std::vector<Step> PrintScenario() {
    std::vector<Step> steps{LeaveNavigator("btStudy"), NoModal("the main window is in Study")};
    steps.push_back({"Print opens the print choice", [] {
                         QWidget* main = MainWindow();
                         Shot(main, "main-study");
                         QWidget* print = Child(main, "BtPrint");
                         if (print == nullptr || !print->isEnabled()) return false;
                         Later([print] { Click(print); });
                         return true;
                     }});
    steps.push_back({"\"of current example\" is clicked", [] {
                         QWidget* choice = Window("PrntFrm");
                         if (choice == nullptr) return false;
                         Shot(choice, "print-choice");
                         Later([choice] { Click(Child(choice, "btCurrent")); });
                         return true;
                     }});
    for (Step& s : PrintAllTo("example.pdf", "preview-example")) steps.push_back(std::move(s));
    steps.push_back({"\"of current theme\" is clicked (the game list)", [] {
                         QWidget* choice = Window("PrntFrm");
                         // The choice has to be the active modal window again, not merely visible,
                         // so this waits until the preview of the first printout has given up
                         // control.
                         if (choice == nullptr || QApplication::activeModalWidget() != choice) return false;
                         Later([choice] { Click(Child(choice, "btTypical")); });
                         return true;
                     }});
    for (Step& s : PrintAllTo("theme.pdf", "preview-theme")) steps.push_back(std::move(s));
    steps.push_back({"Escape closes the print choice", [] {
                         QWidget* choice = Window("PrntFrm");
                         if (choice == nullptr) return true;
                         Key(choice, Qt::Key_Escape);
                         return Window("PrntFrm") == nullptr;
                     }});
    steps.push_back({"the printed theme holds its comments",
                     [] {
                         // The "-" makes pdftotext write to its standard output, which Run
                         // returns.
                         const QString text = Run("pdftotext", {OutDir() + "/theme.pdf", "-"});
                         QFile(OutDir() + "/theme.txt").open(QIODevice::WriteOnly);
                         QFile out(OutDir() + "/theme.txt");
                         // The text is saved before the verdict, so it can be read when the step
                         // fails.
                         if (out.open(QIODevice::WriteOnly)) out.write(text.toUtf8());
                         // Optional: without it, a text that is not empty is enough; with it, the
                         // printed text must contain that comment.
                         const QString needle = qEnvironmentVariable("VQ_E2E_COMMENT");
                         Note("pdftotext: " + QString::number(text.size()) + " characters");
                         return !text.isEmpty() && (needle.isEmpty() || text.contains(needle));
                     },
                     5000});
    steps.push_back(
        {"a diagram square holds its piece at a readable size",
         [] {
             // Draws page 1 alone at 100 dots per inch, the scale on which the millimetres below
             // depend. pdftoppm adds the page number to the name, padded according to the page
             // count, hence the wildcard in the search.
             Run("pdftoppm", {"-r", "100", "-f", "1", "-l", "1", "-png", OutDir() + "/example.pdf",
                              OutDir() + "/example-page"});
             QDir dir(OutDir());
             const QStringList pages = dir.entryList({"example-page*.png"});
             if (pages.isEmpty()) return false;
             const QImage page(OutDir() + "/" + pages.first());
             if (page.isNull()) return false;
             // The board: the extent of the grey squares (a and h hold
             // some on every other rank).
             // The board: the extent of the dark squares' grey, the most
             // common plain grey of the page (a and h hold such squares).
             int counts[256] = {};
             for (int y = 0; y < page.height(); ++y)
                 for (int x = 0; x < page.width(); ++x) {
                     const QRgb c = page.pixel(x, y);
                     // Only pixels with equal red, green and blue are counted, by their level from
                     // 0 to 255.
                     if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) ++counts[qRed(c)];
                 }
             // The search covers levels 100 to 219, so black print and white paper cannot win.
             // Subtracting counts turns the pointer into the level itself: if counts[192] is the
             // largest, grey is 192.
             const int grey = static_cast<int>(std::max_element(counts + 100, counts + 220) - counts);
             // Rows and columns that hold many such pixels: the board's, not
             // a stray pixel of the text.
             std::vector<int> rows(static_cast<std::size_t>(page.height()));
             std::vector<int> cols(static_cast<std::size_t>(page.width()));
             for (int y = 0; y < page.height(); ++y)
                 for (int x = 0; x < page.width(); ++x) {
                     const QRgb c = page.pixel(x, y);
                     // An exact match leaves out the blended pixels at the edges of pieces and
                     // letters.
                     if (qRed(c) == grey && qGreen(c) == grey && qBlue(c) == grey) {
                         ++rows[static_cast<std::size_t>(y)];
                         ++cols[static_cast<std::size_t>(x)];
                     }
                 }
             // Starts empty and grows by each pixel whose row and column both hold at least 12
             // matches. If there are none it stays empty: the pitch is 0, the square loops read no
             // pixel and the final test fails.
             QRect board;
             for (int y = 0; y < page.height(); ++y)
                 for (int x = 0; x < page.width(); ++x)
                     if (rows[static_cast<std::size_t>(y)] >= 12 && cols[static_cast<std::size_t>(x)] >= 12)
                         board = board.united(QRect(x, y, 1, 1));
             // Eight squares share the width: a board of 160 px gives a pitch of 20.0.
             const double pitch = board.width() / 8.0;
             // The tallest piece: dark pixels in one square.
             int tallest = 0;
             for (int r = 0; r < 8; ++r)
                 for (int f = 0; f < 8; ++f) {
                     int top = -1, bottom = -1;
                     // The first and last pixel of a square are left out, so a border line is not
                     // taken for a piece. With a pitch of 20 and the board at 0, the first square
                     // is read from 1 to 18.
                     const int x0 = board.left() + static_cast<int>(f * pitch) + 1;
                     const int y0 = board.top() + static_cast<int>(r * pitch) + 1;
                     for (int y = y0; y < y0 + static_cast<int>(pitch) - 2; ++y)
                         for (int x = x0; x < x0 + static_cast<int>(pitch) - 2; ++x)
                             if (qGray(page.pixel(x, y)) < 90) {
                                 // Rows are scanned downwards, so top keeps the first dark row and
                                 // bottom ends at the last. Dark rows from 4 to 15 give a height
                                 // of 12. A square without dark pixels leaves top at -1 and is
                                 // skipped.
                                 if (top < 0) top = y;
                                 bottom = y;
                             }
                     if (top >= 0) tallest = std::max(tallest, bottom - top + 1);
                 }
             // An inch is 25.4 mm and holds 100 px here, so a pitch of 20 px is 5.08 mm.
             const double mm = pitch * 25.4 / 100;
             // The measurements are noted before the verdict, so a failed run shows which limit
             // was missed.
             Note(QString("diagram %1x%2 px at 100 dpi: square %3 px (%4 mm), tallest piece %5 px")
                      .arg(board.width())
                      .arg(board.height())
                      .arg(pitch, 0, 'f', 1)
                      .arg(mm, 0, 'f', 1)
                      .arg(tallest));
             // A square needs a pitch of about 13.8 px to reach 3.5 mm, so a board 111 px wide
             // passes and one of 110 px does not. At a pitch of 20 a piece 12 px tall is enough,
             // one of 10 px is not.
             return board.width() > 0 && mm >= 3.5 && tallest >= 0.55 * pitch;
         },
         5000});
    return steps;
}

std::vector<Step> OptionsScenario() {
    std::vector<Step> steps{LeaveNavigator("btStudy"), NoModal("the main window shows")};
    steps.push_back({"Options opens", [] {
                         QWidget* button = Child(MainWindow(), "btOptions");
                         if (button == nullptr) return false;
                         Later([button] { Click(button); });
                         return true;
                     }});
    steps.push_back({"the Playing modules tab shows the built-in engine",
                     [] {
                         QWidget* options = Window("Options");
                         auto* tabs = Child<QTabWidget>(options, "PageControl1");
                         if (tabs == nullptr) return false;
                         QTabBar* bar = tabs->tabBar();
                         // The tab itself is clicked, at the fourth position counted from 0. Its
                         // page must be current before the fields below count as visible and Child
                         // can find them.
                         Click(bar, bar->tabRect(3).center());
                         if (tabs->currentIndex() != 3) return false;
                         Shot(options, "options-engines");
                         auto* list = Child<QListWidget>(options, "lbPrograms");
                         auto* name = Child<QLineEdit>(options, "edName");
                         auto* type = Child<QComboBox>(options, "cbType");
                         auto* path = Child<QLineEdit>(options, "edPath");
                         // The count is tested before item(0) is used; an empty list means the
                         // step is tried again.
                         if (!list || !name || !type || !path || list->count() == 0) return false;
                         Note("engine: " + list->item(0)->text() + " | " + name->text() + " | " +
                              type->currentText() + " | " + path->text());
                         // Only the end of the path is compared, so the folder in which the
                         // program lies does not matter.
                         return list->item(0)->text() == "Crafty Built in" && name->text() == "Crafty" &&
                                type->currentText() == "Crafty" &&
                                path->text().endsWith("WCrafty/WCrafty.exe");
                     },
                     5000});
    steps.push_back({"Escape closes the options", [] {
                         QWidget* options = Window("Options");
                         if (options == nullptr) return true;
                         Key(options, Qt::Key_Escape);
                         return Window("Options") == nullptr;
                     }});
    return steps;
}

// Opens a window (`open` runs later, so that its modal loop does not hold
// the step), shoots it at its sizes and closes it with Escape.
std::vector<Step> EscapeCloses(const QString& name, std::function<void()> open) {
    // Written by the second step and read by the third, through copies of one shared pointer. The
    // QPointer inside turns null if the window is deleted on closing, so the third step does not
    // touch a dead widget.
    auto opened = std::make_shared<QPointer<QWidget>>();
    return {
        {name + " opens",
         [open] {
             // Passes a copy of the action. Success says only that it was posted; whether a window
             // came up is for the next step to find out.
             Later(open);
             return true;
         }},
        {name + " shows",
         [opened, name] {
             // Takes whichever modal window is active; the given name is just a label for the
             // report and the pictures. That is why the real object name and title are noted.
             QWidget* modal = QApplication::activeModalWidget();
             if (modal == nullptr || !modal->isVisible()) return false;
             *opened = modal;
             Note(name + " is " + modal->objectName() + " \"" + modal->windowTitle() + "\"");
             ShotSizes(modal, name);
             return true;
         }},
        {"Escape closes " + name,
         [opened] {
             QWidget* w = *opened;
             // Deleted and merely hidden both count as closed, also when that happened after an
             // earlier try.
             if (w == nullptr || !w->isVisible()) return true;
             Key(w, Qt::Key_Escape);
             return !w->isVisible();
         },
         5000},
    };
}

QAction* Action(const QString& name) {
    // An action is not a widget, so Child cannot find it. Hidden top-level windows are searched
    // too, and the first match is returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QAction* a = w->findChild<QAction*>(name)) return a;
    return nullptr;
}

std::vector<Step> EscapeScenario() {
    std::vector<Step> steps{LeaveNavigator("btStudy"), NoModal("the main window is in Study")};
    steps.push_back({"the main window at its sizes", [] {
                         ShotSizes(MainWindow(), "main");
                         return true;
                     }});
    // Adds four steps for each window: open, show, close with Escape, and a barrier. The barrier
    // matters because the next window is recognised only as the active modal one, and a leftover
    // would be mistaken for it.
    auto add = [&steps](const QString& name, std::function<void()> open) {
        for (Step& s : EscapeCloses(name, std::move(open))) steps.push_back(std::move(s));
        steps.push_back(NoModal("no window is left open after " + name));
    };
    add("the play window", [] {
        if (QAction* a = Action("miPlay")) a->trigger();
    });
    add("the options", [] { Click(Child(MainWindow(), "btOptions")); });
    add("the statistics", [] { Click(Child(MainWindow(), "btStatistics")); });
    add("the game browser", [] { Click(Child(MainWindow(), "btBrowser")); });
    add("the navigator", [] { Click(Child(MainWindow(), "btNavigator")); });
    add("the print choice", [] { Click(Child(MainWindow(), "BtPrint")); });
    steps.push_back({"Help answers", [] {
                         Later([] { Click(Child(MainWindow(), "btHelp")); });
                         return true;
                     }});
    steps.push_back({"Help's message shows and closes", [] {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (modal == nullptr) return false;
                         Shot(modal, "help");
                         auto* label = modal->findChild<QLabel*>("Lbl1");
                         Note("help: " + (label ? label->text() : QString("?")));
                         Key(modal, Qt::Key_Escape);
                         return label != nullptr && label->text().contains("Help");
                     }});
    steps.push_back(NoModal("the help message is gone"));
    return steps;
}

// "Your own position" of the second course: a set-up with Black to move,
// played against the built-in engine in the main window.
std::vector<Step> OwnPositionScenario() {
    // Holds the picture of the board with the set-up position; the step that starts the game fills
    // it and the step that waits for the engine compares against it.
    auto board = std::make_shared<QImage>();
    std::vector<Step> steps;
    steps.push_back({"the second course is chosen in the navigator", [] {
                         QWidget* nav = Window("NavigatorForm");
                         if (nav == nullptr) return false;
                         // Returning the result of the click repeats the step until the label is
                         // visible and enabled.
                         return Click(Child(nav, "lblCourse2"));
                     }});
    steps.push_back(LeaveNavigator("BtPractice"));
    steps.push_back(NoModal("the main window is in Practice"));
    steps.push_back({"the first exercise has loaded", [] {
                         auto* message = MainWindow()->findChild<QLabel*>("MessageLabel");
                         return message != nullptr && !message->text().isEmpty();
                     }});
    steps.push_back({"\"Your own position\" is clicked", [] {
                         QWidget* main = MainWindow();
                         QTreeWidget* tree =
                             main != nullptr ? main->findChild<QTreeWidget*>("ContentsPractice") : nullptr;
                         if (tree == nullptr) return false;
                         // Items under a collapsed branch have no rectangle on the screen and
                         // could not be clicked.
                         tree->expandAll();
                         // Without a further match flag the whole text must be equal, at any depth
                         // of the tree.
                         const auto found = tree->findItems("Your own position", Qt::MatchRecursive);
                         QTreeWidgetItem* item = nullptr;
                         for (QTreeWidgetItem* i : found)  // the theme or its one exercise
                             item = i->childCount() == 0 ? i : i->child(0);
                         if (item == nullptr) {
                             Note(QString("tree: %1 found, %2 top-level")
                                      .arg(found.size())
                                      .arg(tree->topLevelItemCount()));
                             return false;
                         }
                         tree->scrollToItem(item);
                         // Taken after the scrolling, which moves the items. The rectangle is in
                         // the viewport's coordinates, so the click goes to the viewport and not
                         // to the tree widget.
                         const QRect at = tree->visualItemRect(item);
                         Later([tree, at] { Click(tree->viewport(), at.center()); });
                         return true;
                     }});
    steps.push_back({"the set-up dialog takes a position with Black to move", [] {
                         QWidget* form = Window("GetPosForm");
                         if (form == nullptr) return false;
                         QWidget* grid = Child(form, "BoardGrid1");
                         auto* side = Child<QComboBox>(form, "ColorCBX");
                         if (grid == nullptr || side == nullptr) return false;
                         // The pawn of e2 is lifted and dropped off the board.
                         const QPoint e2(grid->width() * 9 / 16, grid->height() * 13 / 16);
                         const QPointF g(grid->mapToGlobal(e2));
                         // Click cannot do this, as it presses and releases at one point. The
                         // release goes to the same grid although it lies outside, because Qt
                         // keeps sending the mouse to the widget that was pressed.
                         QMouseEvent press(QEvent::MouseButtonPress, QPointF(e2), g, Qt::LeftButton,
                                           Qt::LeftButton, Qt::NoModifier);
                         QApplication::sendEvent(grid, &press);
                         const QPoint off(-20, -20);
                         QMouseEvent release(QEvent::MouseButtonRelease, QPointF(off),
                                             QPointF(grid->mapToGlobal(off)), Qt::LeftButton, Qt::NoButton,
                                             Qt::NoModifier);
                         QApplication::sendEvent(grid, &release);
                         side->setCurrentIndex(1);
                         Shot(form, "setup-black-to-move");
                         Later([form] { Click(Child(form, "btOK")); });
                         return true;
                     }});
    // The set-up position (Black to move) is on the board once the tree's
    // own-position exercise is current and the window waits for a move:
    // the computer's, or the pupil's, who then asks for it with Make move.
    steps.push_back({"the set-up starts without an engine error", [board] {
                         // A modal window at this stage ends the run at once with its text,
                         // instead of letting the bound run out on a message that nobody closes.
                         if (QWidget* modal = QApplication::activeModalWidget()) {
                             auto* label = modal->findChild<QLabel*>("Lbl1");
                             Finish(false, "a message: " + (label ? label->text() : modal->windowTitle()));
                         }
                         QWidget* main = MainWindow();
                         auto* tree = main->findChild<QTreeWidget*>("ContentsPractice");
                         auto* message = main->findChild<QLabel*>("MessageLabel");
                         QWidget* grid = Child(main, "theBoardGrid");
                         QWidget* make = Child(main, "btMakeMove");
                         if (tree == nullptr || tree->currentItem() == nullptr || message == nullptr ||
                             grid == nullptr || tree->currentItem()->childCount() != 0 ||
                             !tree->currentItem()->text(0).startsWith("Your own"))
                             return false;
                         Note("message: " + message->text());
                         // If the computer is already to move, nothing has to be clicked.
                         // Otherwise the move is asked for with the button below, once that is
                         // enabled and the message says it is the pupil's turn.
                         if (message->text().contains("Computer")) {
                             *board = grid->grab().toImage();
                             Shot(main, "own-position-start");
                             return true;
                         }
                         if (make == nullptr || !make->isEnabled() || !message->text().contains("Your move"))
                             return false;
                         *board = grid->grab().toImage();
                         Shot(main, "own-position-start");
                         // Posted after the board was grabbed, so the stored picture cannot
                         // already show the engine's move.
                         Later([make] { Click(make); });
                         return true;
                     }});
    steps.push_back({"the built-in engine plays Black's move",
                     [board] {
                         if (QWidget* modal = QApplication::activeModalWidget()) {
                             auto* label = modal->findChild<QLabel*>("Lbl1");
                             Finish(false, "a message: " + (label ? label->text() : modal->windowTitle()));
                         }
                         QWidget* grid = Child(MainWindow(), "theBoardGrid");
                         // The pixels are compared, so a changed drawing is the first sign of the
                         // move; the message tested below has to confirm it.
                         if (grid == nullptr || grid->grab().toImage() == *board) return false;
                         // The engine has answered when the window no longer waits for it.
                         auto* message = MainWindow()->findChild<QLabel*>("MessageLabel");
                         if (message == nullptr || !message->text().contains("Your move")) return false;
                         Note("message: " + message->text());
                         Shot(MainWindow(), "own-position-answered");
                         return true;
                     },
                     120000});
    return steps;
}

void Start() {
    const QString scenario = qEnvironmentVariable("VQ_E2E_SCENARIO");
    // Stays empty only for an unknown name, and then Finish ends the process before the Runner is
    // made.
    std::vector<Step> steps;
    if (scenario == "print")
        steps = PrintScenario();
    else if (scenario == "options")
        steps = OptionsScenario();
    else if (scenario == "escape")
        steps = EscapeScenario();
    else if (scenario == "own_position")
        steps = OwnPositionScenario();
    else
        Finish(false, "unknown scenario \"" + scenario + "\"");
    Note("scenario " + scenario);
    // Nobody deletes the Runner: it has to live until Finish ends the process.
    new Runner(std::move(steps));
    // The whole run is bounded.
    QTimer::singleShot(300000, qApp, [] { Finish(false, "the scenario did not end within 300 s"); });
}

void Install() {
    // At this point the application object is still being built and has no windows. The zero timer
    // puts Start off until the event loop runs.
    QTimer::singleShot(0, qApp, [] { Start(); });
}

}  // namespace

// Registers Install while the library is being loaded, so the program itself needs no call. A
// process that loads the library but creates no Qt application object does not run it.
Q_COREAPP_STARTUP_FUNCTION(Install)
