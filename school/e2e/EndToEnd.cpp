// The scenario's side of the end-to-end harness: its thread, the calls it
// carries over to the window thread, the widget search, the events, the
// pictures and the result file.
#include "school/e2e/EndToEnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSemaphore>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace vqschool::e2e {

namespace {

// Set by the scenario's static initialiser, which may run before this
// file's: kept in a function's static.
struct TRegistered {
    // Stays null when no scenario has registered; StartEndToEnd then leaves the program to run as
    // usual.
    TScenarioFunction Function = nullptr;
    std::string Name;
};
TRegistered& Registered() {
    static TRegistered registered;
    return registered;
}
// Calls posted to this object run on the thread that created it. A non-null value also keeps
// StartEndToEnd from starting a second scenario thread.
QObject* gGui = nullptr;                     // lives on the window thread
std::atomic<bool> gScenarioDone{false};      // the scenario thread has ended
std::atomic<bool> gProgramQuitting{false};   // the window thread left its loop
std::atomic<bool> gServingEnded{false};      // and serves the scenario no more
std::atomic<bool> gRestartAfterExit{false};  // the pupil ends the program to start it again
// Keeps a line in the result file and its echo on stdout together when two threads write at once.
std::mutex gResultMutex;

// An unset or an empty variable both mean the current directory.
std::string OutputFolder() {
    const char* folder = std::getenv("VQ_E2E_OUT");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string(".");
}

// Opens, appends and closes the file for each line, so a line has left the process before the call
// returns. KillAndRestart depends on this: nothing buffered would survive SIGKILL.
void WriteLine(const std::string& line) {
    std::lock_guard lock(gResultMutex);
    std::ofstream out(OutputFolder() + "/result.txt", std::ios::app);
    out << line << '\n';
    std::printf("e2e: %s\n", line.c_str());
    std::fflush(stdout);
}

// Labels may hold markup, which a scenario should not have to spell out. Text that does not look
// like markup comes back untouched; the rest goes through a document, so a bold Mate reads as
// plain "Mate".
QString Plain(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

QString Caption(QString text) {
    // "&&" stands for one '&'; a single '&' marks the access key.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The doubled ampersands must be parked as \x01 before this line, or they would be lost with
    // the access keys. "Save && &Exit" becomes "Save \x01 &Exit", then "Save \x01 Exit", and last
    // "Save & Exit".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The order of the cases decides: a known widget class gives its own text even when it is a
// top-level window, and the window title comes next. Only widgets that fit none of these fall
// through to the generic property and the hints.
QString TextOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return Caption(b->text());
    if (const auto* l = qobject_cast<const QLabel*>(w)) return Plain(l->text());
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (const auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) return Caption(g->title());
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (w->isWindow()) return w->windowTitle();
    // An invalid value means the widget has no such property. A property that exists but is empty
    // still ends the search here, with an empty text.
    const QVariant text = w->property("text");
    if (text.isValid()) return text.toString();
    // Drawn controls (the skin buttons) carry their caption as the hint.
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (!w->accessibleDescription().isEmpty()) return w->accessibleDescription();
    return Caption(w->toolTip());
}

// An empty field puts no condition on the widget, and the filled ones must all hold. Text is
// compared with the trimmed caption, so it has to be given without spaces around it; Contains
// looks in the untrimmed caption.
bool Matches(const QWidget* w, const W& want) {
    if (!want.Name.isEmpty() && w->objectName() != want.Name) return false;
    // Derived classes match too, so asking for QLineEdit also finds a subclass of it.
    if (!want.Class.isEmpty() && !w->inherits(want.Class.toLatin1().constData())) return false;
    if (!want.Text.isEmpty() && TextOf(w).trimmed() != want.Text) return false;
    if (!want.Contains.isEmpty() && !TextOf(w).contains(want.Contains)) return false;
    return true;
}

// The visible top-level windows to search: the active modal dialog first.
QList<QWidget*> Windows(const QString& window) {
    QList<QWidget*> out;
    QWidget* modal = QApplication::activeModalWidget();
    // The dialog takes precedence only when no window was asked for. With a window given, it has
    // to match by name or title like the others and keeps its place in Qt's list.
    if (modal != nullptr && window.isEmpty()) out.push_back(modal);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || (w == modal && window.isEmpty())) continue;
        // Either the object name or the exact title will do.
        if (!window.isEmpty() && w->objectName() != window && w->windowTitle() != window) continue;
        out.push_back(w);
    }
    return out;
}

// Searches depth first in column 0: the children of a row come before its next sibling, and the
// first item with exactly this text wins. With duplicate texts the later ones cannot be reached.
// No match gives an invalid index.
QModelIndex FindItem(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(Qt::DisplayRole).toString() == text) return index;
        const QModelIndex below = FindItem(model, index, text);
        if (below.isValid()) return below;
    }
    return {};
}

// Appends one line per item, indented by two spaces per level, so a grandchild of the root's item
// starts with four.
void ListItems(const QAbstractItemView* view, const QModelIndex& parent, int depth, bool all, QString& out) {
    const QAbstractItemModel* model = view->model();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        out +=
            QString(depth * 2, QLatin1Char(' ')) + index.data(Qt::DisplayRole).toString() + QLatin1Char('\n');
        // Without "all", the children of a collapsed tree node are left out, as on the screen.
        // Views that are not trees have no collapsed state and are always followed down.
        if (all || tree == nullptr || tree->isExpanded(index)) ListItems(view, index, depth + 1, all, out);
    }
}

// The centre of a square's cell on a board widget: eight equal square
// cells, centred in the widget.
QPoint SquareCentre(const QWidget* board, const std::string& square, bool flipped) {
    // Anything but a file a-h and a rank 1-8 gives a negative point, which the callers test before
    // they click or grab.
    if (square.size() != 2 || square[0] < 'a' || square[0] > 'h' || square[1] < '1' || square[1] > '8')
        return {-1, -1};
    // Whole pixels per cell; the remainder is split as a margin. On a 420x400 widget the cell is
    // 50, left is 10 and top is 0, so e4 (file 4, rank 3) lies at column 4, row 4 and its centre
    // is (235, 225). Flipped, it is at column 3, row 3 and the centre is (185, 175).
    const int cell = std::min(board->width(), board->height()) / 8;
    const int left = (board->width() - 8 * cell) / 2;
    const int top = (board->height() - 8 * cell) / 2;
    const int file = square[0] - 'a';
    const int rank = square[1] - '1';
    // Rows count from the top, so rank 8 is row 0 with White below; flipping turns both axes
    // round.
    const int col = flipped ? 7 - file : file;
    const int row = flipped ? rank : 7 - rank;
    return {left + col * cell + cell / 2, top + row * cell + cell / 2};
}

// Body of the scenario thread: runs the registered function, writes the verdict, asks the window
// thread to quit and then stays as a watchdog. In the normal case the process ends while this
// thread is asleep.
void RunScenario() {
    TPupil pupil;
    WriteLine("scenario " + Registered().Name);
    try {
        Registered().Function(pupil);
    } catch (const TScenarioEnd& end) {
        // Not counted as a failure here: Require has already counted its failed check before it
        // throws, and a program that has simply ended is no failed check.
        WriteLine("ended: " + end.Why);
    } catch (const std::exception& e) {
        pupil.Check(false, std::string("the scenario threw: ") + e.what());
    }
    const int failures = pupil.Failures();
    // A restart is announced only after a clean run; one failed check turns the result into
    // "failed" even if the pupil meant to start again.
    if (failures == 0 && gRestartAfterExit)
        WriteLine("restart");
    else
        WriteLine(failures == 0 ? "passed" : "failed: " + std::to_string(failures) + " check(s)");
    // The verdict has to be in the file before this is set. A quitting window thread waits for
    // this flag, and the process may be gone right after.
    gScenarioDone = true;
    // If the program is already quitting, it keeps its own exit code and no exit is posted.
    // Otherwise the window thread leaves its loop with 0 for a pass or 1 for a failure.
    if (!gProgramQuitting)
        QMetaObject::invokeMethod(
            gGui, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); }, Qt::QueuedConnection);
    // A program that does not end within a minute hangs at its end.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    WriteLine("the program did not end within 60 s of the scenario's end");
    // Leaves without destructors or exit handlers, since one of those may be what hangs. The code
    // 3 differs from the 0 and 1 of a finished scenario.
    std::_Exit(3);
}

// Runs on the thread that constructs the application object, before its event loop starts. Calls
// the scenario makes early simply wait in the queue until that loop runs.
void StartEndToEnd() {
    if (Registered().Function == nullptr || gGui != nullptr) return;
    // Has to be created on this thread, since the thread an object belongs to is where its queued
    // calls are run.
    gGui = new QObject;
    // A restarted program goes on with the result file of the runs before.
    if (TPupil::Run() == 1) std::ofstream(OutputFolder() + "/result.txt", std::ios::trunc);
    WriteLine("run " + std::to_string(TPupil::Run()) +
              (TPupil::Role().empty() ? "" : " as " + TPupil::Role()));
    // When the program quits by itself (the pupil ended it), the scenario's
    // remaining calls are still served before the windows go.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, gGui, [] {
        // Set before the serving loop, so that a scenario ending during it does not ask for an
        // exit that is already under way.
        gProgramQuitting = true;
        QElapsedTimer t;
        t.start();
        // The scenario blocks in its calls until this thread handles them, so events are processed
        // here until it is done, for 60 seconds at most.
        while (!gScenarioDone && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // From now on nothing here answers, so InvokeOnGui throws instead of waiting for a reply
        // that would not come.
        gServingEnded = true;
    });
    // Nobody joins this thread; it lasts until the process ends, which lets it watch over the
    // shutdown.
    std::thread(RunScenario).detach();
}

}  // namespace

// Qt calls the function while it constructs the application object, so the program needs no call
// of its own.
Q_COREAPP_STARTUP_FUNCTION(StartEndToEnd)

// The program's own children (tools it runs) start without the scenario.
[[maybe_unused]] const bool kPreloadDropped = [] {
    // Happens while static objects are initialised. SecondCopyEnvironment puts the variable back
    // for a copy that is to run a scenario too.
    unsetenv("LD_PRELOAD");
    return true;
}();

// Keeps the file name up to its first dot, so "scenarios/Print.cpp" is reported as "Print". A
// later registration replaces an earlier one. The returned value lets a static variable's
// initialiser make the call.
int RegisterScenario(const char* name, TScenarioFunction fn) {
    Registered().Function = fn;
    Registered().Name = QFileInfo(QString::fromUtf8(name)).baseName().toStdString();
    return 1;
}

// Builds the wording used in check messages from the filled fields alone: Name "board" with Window
// "Lesson" gives "board in Lesson".
std::string W::Describe() const {
    QStringList parts;
    if (!Name.isEmpty()) parts << Name;
    if (!Class.isEmpty()) parts << "class " + Class;
    if (!Text.isEmpty()) parts << "\"" + Text + "\"";
    if (!Contains.isEmpty()) parts << "with \"" + Contains + "\"";
    if (!Window.isEmpty()) parts << "in " + Window;
    return parts.join(' ').toStdString();
}

// Returns once fn has finished on the window thread, so fn may use the caller's locals by
// reference. An fn that opens a dialog and waits for it would hold the scenario up; Start is for
// those.
void TPupil::InvokeOnGui(const std::function<void()>& fn) {
    // A blocking call queued to one's own thread would wait for itself for ever, so nested calls
    // run directly.
    if (QThread::currentThread() == gGui->thread()) {
        fn();
        return;
    }
    if (gServingEnded) throw TScenarioEnd{"the program has ended"};
    QMetaObject::invokeMethod(gGui, fn, Qt::BlockingQueuedConnection);
}

// Returns as soon as fn has begun, not when it ends. A click that opens a modal dialog does not
// come back until the dialog closes, and meanwhile the dialog's own event loop serves the
// scenario's next calls. As fn may outlive the caller, it must own what it captures. Call it from
// the scenario thread: on the window thread the wait below would keep fn from ever beginning.
void TPupil::Start(std::function<void()> fn) {
    // Shared by both threads, so it lives until the later of the two is finished with it.
    auto begun = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        gGui,
        [begun, fn = std::move(fn)] {
            // Released before fn runs; after it, the scenario would stay blocked behind an open
            // dialog.
            begun->release();
            fn();
        },
        Qt::QueuedConnection);
    begun->acquire();
}

// Tests the condition on the window thread, at least once, and about every 25 ms after that.
// Success writes no line; a timeout is a failed check and returns false, but the scenario goes on.
bool TPupil::WaitFor(const std::string& what, const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (Gui([&] { return condition(); })) return true;
        if (t.elapsed() > ms) {
            Check(false, "waited " + std::to_string(ms) + " ms for " + what);
            return false;
        }
        // Sleeps on the scenario thread, which leaves the window thread free to bring the
        // condition about.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// Like WaitFor, except that running out of time is a plain answer and not a failed check.
bool TPupil::Poll(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (Gui([&] { return condition(); })) return true;
        if (t.elapsed() > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// Counts from 1, also when the variable is missing or empty. Run 1 empties the result file; other
// runs append to it.
int TPupil::Run() {
    const char* run = std::getenv("VQ_E2E_RUN");
    return run != nullptr && *run != '\0' ? std::atoi(run) : 1;
}

std::string TPupil::Role() {
    const char* role = std::getenv("VQ_E2E_ROLE");
    return role != nullptr ? std::string(role) : std::string();
}

void TPupil::KillAndRestart() {
    // Written before the kill, as SIGKILL ends the process with no handler, destructor or
    // aboutToQuit after it.
    WriteLine("restart");
    ::kill(::getpid(), SIGKILL);
    std::_Exit(9);
}

void TPupil::ExitAndRestart(const W& exitButton) {
    // Set before the click, since the click may end the program and RunScenario reads the flag
    // when it picks the last line.
    gRestartAfterExit = true;
    Click(exitButton);
}

QStringList TPupil::SecondCopyEnvironment(const std::string& folder, const std::string& role) {
    QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
    // The old values are taken out first, so each of the three names appears once in the list. The
    // other variables pass to the copy unchanged.
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const QString& v) {
                                 return v.startsWith("VQ_E2E_OUT=") || v.startsWith("VQ_E2E_ROLE=") ||
                                        v.startsWith("LD_PRELOAD=");
                             }),
              env.end());
    env << "VQ_E2E_OUT=" + QString::fromStdString(folder) << "VQ_E2E_ROLE=" + QString::fromStdString(role)
        << "LD_PRELOAD=" + QString::fromLocal8Bit(qgetenv("VQ_E2E_PRELOAD"));
    return env;
}

void TPupil::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The empty call comes back only when the window thread serves it, so the pause stretches over
    // work still going on there.
    Gui([] {});
}

// Records the result and counts a failure, but does not stop the scenario. The result is handed
// back so that callers can leave early; Require is the form that ends the scenario.
bool TPupil::Check(bool ok, const std::string& what) {
    WriteLine((ok ? "ok: " : "FAILED: ") + what);
    if (!ok) ++failures_;
    return ok;
}

bool TPupil::CheckText(const QString& shown, const QString& expected, const std::string& what) {
    if (shown == expected) return Check(true, what + ": \"" + shown.toStdString() + "\"");
    return Check(
        false, what + ": shows \"" + shown.toStdString() + "\", expected \"" + expected.toStdString() + "\"");
}

bool TPupil::CheckContains(const QString& shown, const QString& part, const std::string& what) {
    if (shown.contains(part)) return Check(true, what + ": \"" + shown.toStdString() + "\"");
    return Check(
        false, what + ": shows \"" + shown.toStdString() + "\", which lacks \"" + part.toStdString() + "\"");
}

void TPupil::Require(bool ok, const std::string& what) {
    // The exception unwinds to RunScenario, which still writes the verdict.
    if (!Check(ok, what)) throw TScenarioEnd{what};
}

void TPupil::Note(const std::string& line) {
    WriteLine("note: " + line);
}

// Must run on the window thread, as it walks live widgets. A window is tested before its children,
// and the first visible match wins, so a loose description may pick an outer widget.
QWidget* TPupil::FindNow(const W& w) {
    for (QWidget* window : Windows(w.Window)) {
        if (Matches(window, w)) return window;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->isVisible() && Matches(child, w)) return child;
    }
    return nullptr;
}

bool TPupil::WaitForWidget(const W& w, int ms) {
    return WaitFor(
        w.Describe(), [&] { return FindNow(w) != nullptr; }, ms);
}

bool TPupil::WaitNoModal(int ms) {
    return WaitFor(
        "no modal dialog", [] { return QApplication::activeModalWidget() == nullptr; }, ms);
}

bool TPupil::Exists(const W& w) {
    return Gui([&] { return FindNow(w) != nullptr; });
}

// A missing widget reads as an empty text; use Exists where the two must be told apart.
QString TPupil::Text(const W& w) {
    return Gui([&] {
        const QWidget* found = FindNow(w);
        return found != nullptr ? TextOf(found) : QString();
    });
}

QString TPupil::ModalTitle() {
    return Gui([] {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr ? modal->windowTitle() : QString();
    });
}

QString TPupil::ModalText() {
    return Gui([] {
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return QString();
        QStringList texts;
        // Only labels are read, so the captions of the dialog's buttons are not part of the text.
        for (const QLabel* label : modal->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) texts << Plain(label->text());
        return texts.join(QLatin1Char('\n'));
    });
}

QString TPupil::Texts(const W& w) {
    return Gui([&] {
        const QWidget* root = FindNow(w);
        if (root == nullptr) return QString();
        struct TPlaced {
            QPoint At;
            QString Text;
        };
        // Positions are taken relative to the window, because labels with different parents could
        // not be compared in their own coordinates.
        std::vector<TPlaced> labels;
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                labels.push_back(
                    {label->mapTo(root->window(), QPoint(0, 0)), Plain(label->text()).trimmed()});
        // One row: tops within half a line of each other.
        std::sort(labels.begin(), labels.end(), [](const TPlaced& a, const TPlaced& b) {
            // Tops at 40 and 44 differ by 4 and count as one row, read from left to right; tops at
            // 40 and 47 differ by 7 and are two rows.
            if (std::abs(a.At.y() - b.At.y()) > 6) return a.At.y() < b.At.y();
            return a.At.x() < b.At.x();
        });
        QStringList texts;
        for (const TPlaced& p : labels) texts << p.Text;
        return texts.join(QLatin1Char(' '));
    });
}

QImage TPupil::ItemIcon(const W& view, const QString& item) {
    return Gui([&] {
        auto* v = qobject_cast<QAbstractItemView*>(FindNow(view));
        if (v == nullptr || v->model() == nullptr) return QImage();
        const QModelIndex index = FindItem(v->model(), {}, item);
        // An item that was not found has an invalid index, whose data is empty, so the icon is
        // null and the result is an empty image, the same as for a missing view.
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        return icon.isNull() ? QImage() : icon.pixmap(v->iconSize()).toImage();
    });
}

QImage TPupil::Picture(const W& w) {
    return Gui([&] {
        QWidget* found = FindNow(w);
        // The widget paints itself into the picture, so windows lying over it do not show.
        return found != nullptr ? found->grab().toImage() : QImage();
    });
}

QImage TPupil::SquarePicture(const W& board, const std::string& square, bool flipped) {
    return Gui([&] {
        QWidget* found = FindNow(board);
        if (found == nullptr) return QImage();
        const QPoint centre = SquareCentre(found, square, flipped);
        const int cell = std::min(found->width(), found->height()) / 8;
        if (centre.x() < 0 || cell <= 2) return QImage();
        // Leaves out one pixel on each side, so lines between squares and neighbouring cells stay
        // out. A 50-pixel cell centred at (235, 225) gives a 48x48 picture from (211, 201). Cells
        // of 2 pixels or less would leave nothing and are turned away above.
        const QRect rect(centre.x() - cell / 2 + 1, centre.y() - cell / 2 + 1, cell - 2, cell - 2);
        return found->grab(rect).toImage();
    });
}

// A missing view, a widget that is no item view and an empty model all give an empty text.
QString TPupil::Items(const W& view, bool all) {
    return Gui([&] {
        QString out;
        if (const auto* v = qobject_cast<const QAbstractItemView*>(FindNow(view)); v != nullptr && v->model())
            ListItems(v, {}, 0, all, out);
        return out;
    });
}

namespace {

// The widget found now, or a failed check.
QPointer<QWidget> Found(TPupil& pupil, const W& w, const char* action) {
    // The guarded pointer turns null when the widget is deleted, which can happen between this
    // search and the action. The actions therefore test it again on the window thread.
    QPointer<QWidget> found = pupil.Gui([&] { return QPointer<QWidget>(TPupil::FindNow(w)); });
    if (found.isNull()) pupil.Check(false, std::string(action) + ": no " + w.Describe());
    return found;
}

}  // namespace

void TPupil::Click(const W& w) {
    QPointer<QWidget> target = Found(*this, w, "click");
    if (target.isNull()) return;
    // The pointer is captured by value, as Click may have returned while the handler of the click
    // is still running.
    Start([target] {
        if (target) QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    });
}

void TPupil::DoubleClick(const W& w) {
    QPointer<QWidget> target = Found(*this, w, "double click");
    if (target.isNull()) return;
    Start([target] {
        if (target) QTest::mouseDClick(target, Qt::LeftButton, {}, target->rect().center());
    });
}

void TPupil::ClickItem(const W& view, const QString& item, bool twice) {
    QPointer<QWidget> target = Found(*this, view, "click item");
    if (target.isNull()) return;
    const QPoint at = Gui([&] {
        auto* v = qobject_cast<QAbstractItemView*>(target.data());
        if (v == nullptr || v->model() == nullptr) return QPoint(-1, -1);
        const QModelIndex index = FindItem(v->model(), {}, item);
        if (!index.isValid()) return QPoint(-1, -1);
        const QRect rect = v->visualRect(index);
        // An item hidden in a collapsed branch has an empty rectangle, and one scrolled away lies
        // outside the viewport. Neither could be clicked by a pupil, so both fail the check below.
        if (rect.isEmpty() || !v->viewport()->rect().contains(rect.center())) return QPoint(-1, -1);
        return rect.center();
    });
    if (!Check(at.x() >= 0, "the item \"" + item.toStdString() + "\" is shown in " + view.Describe())) return;
    Start([target, at, twice] {
        // The position is in viewport coordinates, so the click has to go to the viewport and not
        // to the view around it.
        auto* v = qobject_cast<QAbstractItemView*>(target.data());
        if (v == nullptr) return;
        if (twice)
            QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    });
}

void TPupil::ClickExpander(const W& view, const QString& item) {
    QPointer<QWidget> target = Found(*this, view, "open item");
    if (target.isNull()) return;
    const QPoint at = Gui([&] {
        auto* v = qobject_cast<QTreeView*>(target.data());
        if (v == nullptr || v->model() == nullptr) return QPoint(-1, -1);
        const QModelIndex index = FindItem(v->model(), {}, item);
        if (!index.isValid()) return QPoint(-1, -1);
        const QRect rect = v->visualRect(index);
        if (rect.isEmpty()) return QPoint(-1, -1);
        // The expander is drawn in the indentation to the left of the item. With the item at x 40
        // and an indentation of 20, the click lands at x 30, halfway down the row.
        return QPoint(rect.left() - v->indentation() / 2, rect.center().y());
    });
    if (!Check(at.x() >= 0, "the item \"" + item.toStdString() + "\" can be opened in " + view.Describe()))
        return;
    Start([target, at] {
        if (auto* v = qobject_cast<QTreeView*>(target.data()))
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    });
}

void TPupil::Key(const W& w, int key, Qt::KeyboardModifiers modifiers) {
    QPointer<QWidget> target = Found(*this, w, "key");
    if (target.isNull()) return;
    Start([target, key, modifiers] {
        if (target) QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    });
}

void TPupil::KeyToFocus(const W& window, int key) {
    QPointer<QWidget> target = Found(*this, window, "key");
    if (target.isNull()) return;
    Start([target, key] {
        if (!target) return;
        // The window's focus widget is known even while the window is not the active one. Without
        // any, the key goes to the widget that was found.
        QWidget* focus = target->window()->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : target.data(), static_cast<Qt::Key>(key));
    });
}

// Sends the text key by key and removes nothing first, so it adds to what the field already holds.
void TPupil::Type(const W& w, const QString& text) {
    QPointer<QWidget> target = Found(*this, w, "type");
    if (target.isNull()) return;
    Start([target, text] {
        if (target) QTest::keyClicks(target, text);
    });
}

// Finds the command by its object name in any top-level window, hidden ones included, and triggers
// it without going through a menu.
void TPupil::Trigger(const QString& actionName) {
    QPointer<QAction> action = Gui([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* a = window->findChild<QAction*>(actionName)) return QPointer<QAction>(a);
        return QPointer<QAction>();
    });
    if (!Check(!action.isNull(), "the command " + actionName.toStdString() + " exists")) return;
    Start([action] {
        if (action) action->trigger();
    });
}

void TPupil::Drag(const W& board, const std::string& from, const std::string& to, bool flipped) {
    QPointer<QWidget> target = Found(*this, board, "drag");
    if (target.isNull()) return;
    const auto [a, b] = Gui([&] {
        // Both centres are worked out in one call, so they belong to the same size of the board.
        return std::pair{SquareCentre(target, from, flipped), SquareCentre(target, to, flipped)};
    });
    if (!Check(a.x() >= 0 && b.x() >= 0, "squares " + from + " and " + to)) return;
    Start([target, a, b] {
        if (!target) return;
        // Press, moves and release run in one go. The move by way of the midpoint lets the board
        // see the pointer travel: on a 400x400 board e2 to e4 goes from (225, 325) over (225, 275)
        // to (225, 225). Each event may delete the widget, hence the test before the next one.
        QTest::mousePress(target, Qt::LeftButton, {}, a);
        if (target) QTest::mouseMove(target, (a + b) / 2);
        if (target) QTest::mouseMove(target, b);
        if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, b);
    });
}

void TPupil::ClickSquare(const W& board, const std::string& square, bool flipped) {
    QPointer<QWidget> target = Found(*this, board, "click square");
    if (target.isNull()) return;
    const QPoint at = Gui([&] { return SquareCentre(target, square, flipped); });
    if (!Check(at.x() >= 0, "square " + square)) return;
    Start([target, at] {
        if (target) QTest::mouseClick(target, Qt::LeftButton, {}, at);
    });
}

void TPupil::ClickCell(const W& grid, int col, int row, int cols, int rows) {
    QPointer<QWidget> target = Found(*this, grid, "click cell");
    // Without columns or rows there is no cell to aim at, and the division below would be by zero.
    if (target.isNull() || cols <= 0 || rows <= 0) return;
    const QPoint at = Gui([&] {
        // The centre of a cell counted from 0: with a width of 300 and 3 columns, column 1 gives
        // 300 * 3 / 6 = 150 and column 0 gives 50.
        return QPoint(target->width() * (2 * col + 1) / (2 * cols),
                      target->height() * (2 * row + 1) / (2 * rows));
    });
    Start([target, at] {
        if (target) QTest::mouseClick(target, Qt::LeftButton, {}, at);
    });
}

bool TPupil::ClickTab(const W& tabs, int index) {
    const QPoint tab = Gui([&] {
        auto* widget = qobject_cast<QTabWidget*>(FindNow(tabs));
        return widget != nullptr && widget->count() > index ? widget->tabBar()->tabRect(index).center()
                                                            : QPoint(-1, -1);
    });
    // A missing widget or an index past the last tab returns false without a failed check, so a
    // caller can step through the tabs until there are no more.
    if (tab.x() < 0) return false;
    Start([tabs, tab] {
        if (auto* widget = qobject_cast<QTabWidget*>(FindNow(tabs)))
            QTest::mouseClick(widget->tabBar(), Qt::LeftButton, {}, tab);
    });
    // The click is only begun when Start returns, so the change of tab has to be waited for. A tab
    // that does not become current is a failed check.
    return WaitFor("tab " + std::to_string(index) + " of " + tabs.Describe(), [&] {
        auto* widget = qobject_cast<QTabWidget*>(FindNow(tabs));
        return widget != nullptr && widget->currentIndex() == index;
    });
}

// Expects the file dialog to be open already: fills in its name field, confirms with Return and
// waits for the file.
bool TPupil::PrintToFile(const QString& path, int ms) {
    const W name = W::Named("fileNameEdit").Of("QLineEdit");
    // Type adds to the field, so a suggested name has to go first.
    Gui([&] {
        if (auto* edit = qobject_cast<QLineEdit*>(FindNow(name))) edit->clear();
    });
    Type(name, path);
    Pause(200);
    Key(name, Qt::Key_Return);
    WaitFor(
        QFileInfo(path).fileName().toStdString() + " written",
        [path] {
            // All three must hold: the file has grown past 1000 bytes, the progress window is gone
            // and no file dialog is in front. A missing file has size 0.
            return QFile(path).size() > 1000 && FindNow(W::Named("Print Progress")) == nullptr &&
                   qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) == nullptr;
        },
        ms);
    // Judges by the file alone; a dialog that stayed open shows up as the failed check of the wait
    // above.
    return QFile(path).size() > 1000;
}

void TPupil::CloseWindow(const W& window) {
    QPointer<QWidget> target = Found(*this, window, "close");
    if (target.isNull()) return;
    // Closing may bring up a question and wait for its answer, so it is started and not waited
    // for.
    Start([target] {
        if (target) target->window()->close();
    });
}

void TPupil::Shot(const std::string& name) {
    Pause(200);
    const bool saved = Gui([&] {
        QImage picture;
        QScreen* screen = QGuiApplication::primaryScreen();
        // Under X11 the real screen is taken, window 0 standing for all of it. On other platforms
        // the picture is put together from the visible windows.
        if (QGuiApplication::platformName() == QLatin1String("xcb") && screen != nullptr) {
            picture = screen->grabWindow(0).toImage();
        } else {
            const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
            picture = QImage(area.size(), QImage::Format_RGB32);
            picture.fill(QColor(0x40, 0x40, 0x40));
            QPainter painter(&picture);
            QWidget* modal = QApplication::activeModalWidget();
            QList<QWidget*> windows;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != modal) windows.push_back(w);
            // Drawn last, so that the dialog lies over the other windows.
            if (modal != nullptr) windows.push_back(modal);
            // Window positions are global, so the screen's corner is subtracted: on a screen that
            // starts at x 1920, a window at x 2000 is drawn at 80.
            for (QWidget* w : windows)
                painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        }
        return picture.save(QString::fromStdString(Folder() + "/" + name + ".png"));
    });
    Check(saved, "screenshot " + name + ".png written");
}

// A window of fixed size gets one picture under the plain name. Any other gets "-min" and "-large"
// and then its old place and size back.
void TPupil::ShotSizes(const W& window, const std::string& name) {
    QPointer<QWidget> target = Found(*this, window, "shoot");
    if (target.isNull()) return;
    const auto [fixed, before] = Gui([&] {
        QWidget* w = target->window();
        return std::pair{w->minimumSize() == w->maximumSize(), w->geometry()};
    });
    if (fixed) {
        Shot(name);
        return;
    }
    const auto sizeTo = [&](const std::string& label, const std::function<QSize(const QWidget*)>& size) {
        const QSize wanted = Gui([&] {
            if (!target) return QSize();
            QWidget* w = target->window();
            w->resize(size(w));
            // The whole window on the screen.
            if (const QScreen* screen = w->screen();
                screen != nullptr && !screen->availableGeometry().contains(w->frameGeometry()))
                w->move(screen->availableGeometry().topLeft() + QPoint(10, 10));
            // The size the window really took, which its limits may have made different from the
            // one asked for; this is what the note reports.
            return w->size();
        });
        // Gives the window time to lay out and paint at the new size before the picture.
        Pause(300);
        Note(name + label + ": " + std::to_string(wanted.width()) + "x" + std::to_string(wanted.height()));
        Shot(name + label);
    };
    sizeTo("-min", [](const QWidget* w) {
        // Takes the larger value in each direction: a minimum of 200x0 and a hint of 150x120 give
        // 200x120. The hint can be negative when there is no layout, hence the floor of 1x1.
        return w->minimumSize().expandedTo(w->minimumSizeHint()).expandedTo(QSize(1, 1));
    });
    sizeTo("-large", [](const QWidget* w) {
        const QScreen* screen = w->screen();
        const QSize room = screen != nullptr ? screen->availableGeometry().size() : QSize(1024, 768);
        // On a free area of 1920x1080 this asks for 1880x1020, which leaves some room for the
        // frame, and never for more than the window allows.
        return QSize(room.width() - 40, room.height() - 60).boundedTo(w->maximumSize());
    });
    Gui([&] {
        if (target) target->window()->setGeometry(before);
    });
    Pause(200);
}

// The argument "under" names the dialog that is already open, so that it is not taken for the new
// one on top. The returned name can be used to find the dialog afterwards; an empty one means that
// it did not open or has no name.
QString TPupil::ShootModal(const std::string& name, const QString& under, int ms) {
    const auto topName = [] {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr ? modal->objectName() : QString();
    };
    if (!WaitFor(
            name + " opened",
            [&] { return QApplication::activeModalWidget() != nullptr && topName() != under; }, ms))
        return {};
    Pause(300);
    const QString objectName = Gui(topName);
    Note(name + " is " + objectName.toStdString() + " \"" + ModalTitle().toStdString() + "\"");
    if (!Check(!objectName.isEmpty(), name + " has a name to be found by")) {
        Shot(name);
        return {};
    }
    ShotSizes(W::Named(objectName), name);
    return objectName;
}

bool TPupil::EscapeModal(int ms) {
    const QPointer<QWidget> modal = Gui([] { return QPointer<QWidget>(QApplication::activeModalWidget()); });
    // With no dialog open there is nothing to close, and this is not a failed check.
    if (modal.isNull()) return false;
    Start([modal] {
        if (!modal) return;
        QWidget* focus = modal->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : modal.data(), Qt::Key_Escape);
    });
    return WaitFor(
        "Escape to close " + Gui([&] { return modal ? modal->objectName().toStdString() : std::string(); }),
        [modal] { return modal.isNull() || !modal->isVisible(); }, ms);
}

std::string TPupil::Folder() const {
    return OutputFolder();
}

}  // namespace vqschool::e2e
