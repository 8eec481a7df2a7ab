// End-to-end scenarios of the trainer: a scenario drives the real `school`
// program as a pupil does, through its widgets and events, and checks what
// the pupil sees.
//
// Use: write one file in school/e2e/scenarios/ with
//     VQ_END_TO_END_SCENARIO(Pupil) { ...steps... }
// It becomes the CTest test school_end_to_end_<file name>: the file is built
// into a shared library that run_scenario.sh loads (LD_PRELOAD) into the
// program, started on a private copy of the demo course under a virtual X
// screen (offscreen without Xvfb). The scenario runs on a thread of its own,
// so a step may open a modal dialog and the next step answer it: every look
// at the widgets and every event is carried out on the window thread. A
// failed Check is listed and the scenario goes on; a failed Require ends
// it. The program then quits with code 0 when every check held and 1
// otherwise. Results and screenshots go to the scenario's folder in the
// build tree (end_to_end/<name>/: result.txt, <shot>.png, the program's
// output).
#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace vqschool::e2e {

// What a widget is found by: its object name, the class it inherits, its
// text (a button's caption without '&', a label's text, a window's title;
// `Text` is matched whole, `Contains` as a part), and the top-level window it
// lies in (by object name or title; empty: the active modal dialog first,
// then every visible window). Only visible widgets are found.
struct W {
    QString Name;
    QString Class;
    QString Text;
    QString Contains;
    QString Window;

    static W Named(QString name) {
        W w;
        w.Name = std::move(name);
        return w;
    }
    static W Titled(QString text) {
        W w;
        w.Text = std::move(text);
        return w;
    }
    static W Containing(QString part) {
        W w;
        w.Contains = std::move(part);
        return w;
    }
    W In(QString window) const {
        W w = *this;
        w.Window = std::move(window);
        return w;
    }
    W Of(QString className) const {
        W w = *this;
        w.Class = std::move(className);
        return w;
    }
    std::string Describe() const;
};

// Thrown by Require; ends the scenario.
struct TScenarioEnd {
    std::string Why;
};

class TPupil {
public:
    // --- running on the window thread ---
    // Runs `fn` on the window thread (nested modal loops included) and
    // returns its result.
    template <class F>
    auto Gui(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            InvokeOnGui([&] { fn(); });
        } else {
            R result{};
            InvokeOnGui([&] { result = fn(); });
            return result;
        }
    }
    // Starts `fn` on the window thread and returns once it has begun: `fn`
    // may open a modal dialog, which the following steps then see.
    void Start(std::function<void()> fn);

    // --- waiting and checking ---
    // Waits until `condition` (run on the window thread) holds; false after
    // `ms` milliseconds.
    bool WaitFor(const std::string& what, const std::function<bool()>& condition, int ms = 20000);
    // Like WaitFor, but a timeout is no failed check: for steps retried
    // until the program takes them.
    bool Poll(const std::function<bool()>& condition, int ms);
    // Lets the program run for a while (animations, timers).
    void Pause(int ms);
    // Records a check; the scenario goes on.
    bool Check(bool ok, const std::string& what);
    // Compares texts, listing both on a mismatch.
    bool CheckText(const QString& shown, const QString& expected, const std::string& what);
    bool CheckContains(const QString& shown, const QString& part, const std::string& what);
    // A failed Require ends the scenario.
    void Require(bool ok, const std::string& what);
    // A line of the result file.
    void Note(const std::string& line);

    // --- finding and reading widgets (on the window thread) ---
    // The widget, or null; call only inside Gui.
    static QWidget* FindNow(const W& w);
    // Waits for the widget to be shown; false after `ms`.
    bool WaitForWidget(const W& w, int ms = 20000);
    // Waits until no modal dialog is open.
    bool WaitNoModal(int ms = 20000);
    bool Exists(const W& w);
    // A label's text, a button's caption, an edit's contents, a window's
    // title, plain text of rich text; empty when the widget is missing.
    QString Text(const W& w);
    // The title and texts of the labels of the active modal dialog (empty
    // without one): what the pupil reads in a message.
    QString ModalText();
    QString ModalTitle();
    // The texts of the visible labels inside a widget (a panel, a dialog),
    // read row by row, left to right, joined by blanks.
    QString Texts(const W& w);
    // The texts of the items of a tree or list view, one per line, depth by
    // indentation ("  " per level); expanded items only unless `all`.
    QString Items(const W& view, bool all = false);
    // The icon an item of a view shows (null when there is none): marks
    // are compared as pictures.
    QImage ItemIcon(const W& view, const QString& item);
    // What a widget shows, and the cell of one square of a board widget.
    QImage Picture(const W& w);
    QImage SquarePicture(const W& board, const std::string& square, bool flipped = false);

    // --- acting (each through mouse or key events; may open a modal) ---
    void Click(const W& w);
    void DoubleClick(const W& w);
    // Clicks the item of a tree or list view whose text is `item` (it must
    // be shown: expand its parents first).
    void ClickItem(const W& view, const QString& item, bool twice = false);
    // The little arrow before a tree item: opens or closes it.
    void ClickExpander(const W& view, const QString& item);
    void Key(const W& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key to the widget that has the focus in a window (the window itself
    // without one), as the keyboard sends it.
    void KeyToFocus(const W& window, int key);
    void Type(const W& w, const QString& text);
    // Triggers a menu command by the object name of its action.
    void Trigger(const QString& actionName);
    // Drags with the left button on a chess board widget, from one square
    // to another ("e2", "e4"); `flipped` when Black is at the bottom.
    void Drag(const W& board, const std::string& from, const std::string& to, bool flipped = false);
    // Clicks a square of a board widget.
    void ClickSquare(const W& board, const std::string& square, bool flipped = false);
    // Clicks cell (col, row) of a widget cut into cols x rows equal cells
    // (a piece palette), counted from the top left.
    void ClickCell(const W& grid, int col, int row, int cols, int rows);
    // Clicks tab `index` of a tab widget on its tab bar; true when its page
    // shows.
    bool ClickTab(const W& tabs, int index);
    // In the open file dialog of printing to a PDF file: the full path typed
    // over the suggested name, Enter; waits until the file is written and
    // the dialog and the progress window are gone. True when the file
    // holds a printout (more than 1000 bytes).
    bool PrintToFile(const QString& path, int ms = 60000);
    // Closes a top-level window by its frame, as the pupil's close box does.
    void CloseWindow(const W& window);

    // --- pictures ---
    // Writes the screen (or, offscreen, the visible windows laid on a
    // screen-sized picture) as <folder>/<name>.png.
    void Shot(const std::string& name);
    // A resizable window shot at its smallest size (<name>-min) and nearly
    // as large as the screen (<name>-large), then given its size back; a
    // window of fixed size shot once (<name>).
    void ShotSizes(const W& window, const std::string& name);
    // The modal window on top: waits for one whose object name is not
    // `under` (the window it was opened from), shoots it at its sizes as
    // <name> and returns its object name (empty when none came).
    QString ShootModal(const std::string& name, const QString& under = QString(), int ms = 20000);
    // Escape to the modal window on top; true when it closed.
    bool EscapeModal(int ms = 5000);
    // The folder of the results; the program's copy of the course lies in
    // its program/ folder.
    std::string Folder() const;

    // --- runs of several programs ---
    // The run of the program in the scenario: 1 at first, one more after
    // each KillAndRestart.
    static int Run();
    // Ends the program at once with SIGKILL, as a crash or a power cut
    // does (nothing is saved, no window closes); run_scenario.sh then
    // starts it again on the same folder, where the scenario goes on with
    // Run() one higher.
    [[noreturn]] void KillAndRestart();
    // Ends the program as the pupil does (its Exit button: everything is
    // saved); when every check held, it is started again as after
    // KillAndRestart. The scenario returns after this step.
    void ExitAndRestart(const W& exitButton);
    // The environment that loads this scenario into another `school`
    // (LD_PRELOAD as the harness set it), with VQ_E2E_OUT `folder` and
    // VQ_E2E_ROLE `role`: a second copy started by the scenario runs the
    // same scenario function, which tells the copies apart by Role().
    static QStringList SecondCopyEnvironment(const std::string& folder, const std::string& role);
    // The role given to this copy; empty for the one the harness started.
    static std::string Role();

    int Failures() const { return failures_; }

private:
    void InvokeOnGui(const std::function<void()>& fn);
    int failures_ = 0;
};

using TScenarioFunction = void (*)(TPupil&);
// Registers the scenario of the library; called by the macro below.
int RegisterScenario(const char* name, TScenarioFunction fn);

}  // namespace vqschool::e2e

#define VQ_END_TO_END_SCENARIO(pupil)                                     \
    static void VqEndToEndScenario(::vqschool::e2e::TPupil& pupil);       \
    [[maybe_unused]] static const int vqEndToEndRegistered =              \
        ::vqschool::e2e::RegisterScenario(__FILE__, &VqEndToEndScenario); \
    static void VqEndToEndScenario(::vqschool::e2e::TPupil& pupil)
