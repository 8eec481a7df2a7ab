// A developer's tool: opens the trainer's main window on a private copy of
// the demo course installed beside it, lets the first activation and the
// paint happen, opens the window asked for, grabs the X screen, checks a few
// pixels against what the window's controls hold, and writes the screen as
// a PNG.
//   school_shot [--window NAME] --png <file> [--pgn <file>]
// Windows: main (m1-1 played, the rook from d1 to d8, through the board's
// mouse handlers), question (q-open with its three answers), typed-question
// (q-square with its edit box), setup-question (setup1's dialog with a king
// placed), variation (t-fork after the drop Nd6+), navigator (the
// navigator on course 1), users (the list of users opened from it), new-user
// (the user dialog for a new pupil, a name and rating typed); for
// test-params (from the Test button), test-results, rating-graph and pupils
// the pupil of the private copy is first given two finished tests and 30
// exercises of rating history, then the window opens (the graph with the
// mouse over a column); browser ("Mates in one" browsed), statistics and
// practice-results (the hub and the practice results after m1-1 solved and
// m1-2 solved with one error); options, options-fonts, options-language
// and options-engines (the options dialog from the Options button on its
// preferences, notation fonts, language and playing modules pages);
// engine-game (course 2's e-kq at level 0 against the built-in engine, two
// moves of each side, the book and the engine beside the copy); play
// (t-fork played against the built-in engine at "Amateur level", the engine first,
// three moves of each side, the engine thinking on; with
// --pgn FILE the game is also saved through "&Save to PGN..."). Other
// dialogs that open
// meanwhile are answered with their first button and listed on standard
// output. Exit code 1 when a check fails, 2 for an unknown window name.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "base/TIniFile.h"
#include "chess/Pieces.h"
#include "chess/TChessPosition.h"
#include "chess/VVQGamer.h"
#include "platform/TApplication.h"
#include "platform/TFileDialogs.h"
#include "print/TNewPrintOptions.h"
#include "print/TPrinterDevice.h"
#include "school/CourseWindows.h"
#include "school/EngineGameServices.h"
#include "school/PlayEngineServices.h"
#include "school/TCourseForm.h"
#include "school/TELOgraphForm.h"
#include "school/TGameBrowser.h"
#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TOptions.h"
#include "school/TOptionsEngines.h"
#include "school/TOptionsFonts.h"
#include "school/TOptionsLanguage.h"
#include "school/TOptionsPrint.h"
#include "school/TPlayForm.h"
#include "school/TPractResultForm.h"
#include "school/TProgramClient.h"
#include "school/TQuestPosForm.h"
#include "school/TSchoolProgram.h"
#include "school/TStatisticsForm.h"
#include "school/TTestParamsForm.h"
#include "school/TTestResultForm.h"
#include "school/TUserOpenForm.h"
#include "school/TUserStatForm.h"
#include "school/TVariantForm.h"
#include "school/core/PlayRules.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TEngineGame.h"
#include "school/core/TExerciseRun.h"

namespace {

// Copies the demo course's files from the program folder into `to`.
bool CopyDemoCourse(const QString& from, const QString& to) {
    for (const char* name : {"school.INI", "USERS.DAT"})
        if (!QFile::copy(from + "/" + name, to + "/" + name)) return false;
    QDir bases(from + "/BASESZ");
    if (!bases.exists() || !QDir(to).mkdir("BASESZ")) return false;
    for (const QString& f : bases.entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(bases.filePath(f), to + "/BASESZ/" + f)) return false;
    return true;
}

// A client pixel of the board's cell that shows the square.
QPoint CellPixel(const vqviews::TBoardGrid& board, int file, int rank) {
    for (int y = 0; y < board.Height(); y += 4)
        for (int x = 0; x < board.Width(); x += 4) {
            std::uint16_t piece = 0;
            const vqchess::TPoint p = board.PieceAtMouse(x, y, piece);
            if (p.X == file && p.Y == rank) return {x + 6, y + 6};
        }
    return {-1, -1};
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

// The screen pixel and the control's back buffer agree at a point of it.
void CheckControl(const QImage& screen, vqplatform::TControl& control, QPoint at, const std::string& what) {
    const QPoint global = control.Widget()->mapToGlobal(at);
    const QRgb shown = screen.pixel(global);
    const QRgb held = control.Screen().Image().pixel(at);
    Check((shown & 0xFFFFFF) == (held & 0xFFFFFF), what);
}

QImage GrabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// "--size min" or "--size large": a window that can be resized is shot at
// its smallest size, or nearly as large as the screen.
std::string gShotSize;

bool SaveFrame(const QImage& screen, const QWidget& window, const QString& png) {
    QImage shot = screen;
    auto& w = const_cast<QWidget&>(window);
    if (!gShotSize.empty() && w.minimumSize() != w.maximumSize()) {
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize smallest = w.minimumSize().expandedTo(w.minimumSizeHint()).expandedTo(QSize(1, 1));
        const QSize large = QSize(room.width() - 40, room.height() - 60).boundedTo(w.maximumSize());
        w.move(0, 0);
        w.resize(gShotSize == "min" ? smallest : large.expandedTo(smallest));
        Pump(500);
        shot = GrabScreen();
        std::printf("shot at %dx%d\n", w.width(), w.height());
    }
    const QRect frame = window.frameGeometry().intersected(shot.rect());
    return shot.copy(frame).save(png);
}

// Selects an exercise of the Practice tree as the pupil does.
void SelectExercise(vqschool::TMainForm& form, const std::string& key) {
    vqschool::TContents& tree = *form.ContentsPractice;
    for (vqschool::TContentsNode* n = tree.Model().First(); n != nullptr; n = tree.Model().Next(n))
        if (n->Text == key) tree.setCurrentItem(tree.ItemOf(n));
    for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
    Pump(300);
}

void ShotMain(vqschool::TMainForm& form, const QString& png) {
    // m1-1: the pupil drags the rook from d1 to d8.
    for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
    const QPoint d1 = CellPixel(form.theBoardGrid, 3, 0);
    const QPoint d8 = CellPixel(form.theBoardGrid, 3, 7);
    form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, d1.x(), d1.y());
    form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, d8.x(), d8.y());
    for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
    Pump(500);
    Check(form.theBoardGrid.GetPiece(3, 7) == vqchess::PieceCode::WhiteRook, "the rook stands on d8");
    Check(form.MessageLabel->text() == "End of exercise", "\"End of exercise\"");
    const QImage screen = GrabScreen();
    CheckControl(screen, form.theBoardGrid, QPoint(5, form.theBoardGrid.Height() - 5),
                 "the board's a1 square");
    CheckControl(screen, form.theBoardGrid, QPoint(form.theBoardGrid.Width() - 5, 5),
                 "the board's h8 square");
    CheckControl(screen, form.StatusBar1, QPoint(3, 3), "the status bar");
    Check((screen.pixel(form.StatusBar1.Widget()->mapToGlobal(QPoint(form.StatusBar1.Width() - 3, 3))) &
           0xFFFFFF) == 0x000080,
          "the status bar is navy across");
    CheckControl(screen, form.theBoardGrid, d8 - QPoint(4, 4), "the rook on d8");
    CheckControl(screen, form.Panel1, QPoint(form.Panel1.Width() - 3, 10), "the tool bar's background");
    Check(SaveFrame(screen, form, png), "the PNG is written");
}

// Course 2's e-kq against the built-in engine: two moves of each side, the
// pupil's through the board's mouse handlers, the engine's on its timer.
void ShotEngineGame(vqschool::TMainForm& form, const QString& png) {
    SelectExercise(form, "e-kq");
    Check(form.EngineMonitor != nullptr && !form.EngineMonitor->Failed(), "the built-in engine runs");
    vqschool::TExerciseRun& run = *form.ExerciseRun();
    Check(run.EngineGame == 1, "e-kq is played against the engine");
    for (const char* move : {"h1h5", "e1e2"}) {
        const QPoint from = CellPixel(form.theBoardGrid, move[0] - 'a', move[1] - '1');
        const QPoint to = CellPixel(form.theBoardGrid, move[2] - 'a', move[3] - '1');
        form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, from.x(), from.y());
        form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, to.x(), to.y());
        QElapsedTimer waited;
        waited.start();
        while (form.EngineGame()->Thinking() && waited.elapsed() < 30000) Pump(50);
        Check(!form.EngineGame()->Thinking(), std::string("the engine answered ") + move);
    }
    Pump(500);
    Check(run.Gamer.Game->LastPly() == 4, "two moves of each side");
    Check(form.MessageLabel->text() == "Your move...", "\"Your move...\"");
    Check(form.pnlGame.Widget()->isVisible(), "the game block shows");
    const QString clock = form.TimeEngineLabel->text();
    Check(clock.size() == 7 && clock[1] == ':' && clock[4] == ':',
          "the engine clock: " + clock.toStdString());
    const QImage screen = GrabScreen();
    CheckControl(screen, form.theBoardGrid, QPoint(5, form.theBoardGrid.Height() - 5),
                 "the board's a1 square");
    CheckControl(screen, form.btMakeMove, QPoint(form.btMakeMove.Width() / 2, 3), "the \"Make move\" button");
    Check(SaveFrame(screen, form, png), "the PNG is written");
}

void ShotQuestion(vqschool::TMainForm& form, const QString& png, bool typed) {
    SelectExercise(form, typed ? "q-square" : "q-open");
    vqschool::TQuestion& q = form.Question1;
    Check(q.Showing(), "the question panel shows");
    Check(typed ? q.Edit() != nullptr : q.AnswerLabels().size() == 3,
          typed ? "the edit box" : "three answer labels");
    if (typed && q.Edit() != nullptr) q.Edit()->setText("f7");
    Pump(300);
    const QImage screen = GrabScreen();
    CheckControl(screen, q, QPoint(3, q.Height() - 3), "the question panel's background");
    CheckControl(screen, q.QuestionLabel, QPoint(2, 2), "the question label");
    CheckControl(screen, q.btDontKnow, QPoint(q.btDontKnow.Width() / 2, 3), "the \"I don't know\" button");
    if (!typed && !q.AnswerLabels().empty()) {
        vqschool::TQuestionLabel& first = *q.AnswerLabels().front();
        CheckControl(screen, first, QPoint(first.Width() - 3, first.Height() / 2), "the first answer");
    }
    Check(SaveFrame(screen, form, png), "the PNG is written");
}

void ShotSetUpQuestion(vqschool::TMainForm& form, const QString& png) {
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* ask = dynamic_cast<vqschool::TQuestPosForm*>(&dialog);
        if (ask == nullptr) return dialog.done(2);
        shown = true;
        ask->BoardGrid1.SetPiece(1, 5, vqchess::PieceCode::WhiteKing);  // Kb6
        Pump(500);
        const QImage screen = GrabScreen();
        CheckControl(screen, ask->BoardGrid1, CellPixel(ask->BoardGrid1, 1, 5) + QPoint(6, 6),
                     "the king on b6");
        CheckControl(screen, ask->BoardGrid1, CellPixel(ask->BoardGrid1, 0, 0), "the a1 square");
        Check(ask->lblWhitePieces->text() == "Kb6 Qc8", "the white pieces to place");
        Check(SaveFrame(screen, *ask, png), "the PNG is written");
        ask->btCancel->Click();
    });
    SelectExercise(form, "setup1");
    Check(shown, "the set-up dialog showed");
}

void ShotVariation(vqschool::TMainForm& form, const QString& png) {
    SelectExercise(form, "t-fork");
    const QPoint b5 = CellPixel(form.theBoardGrid, 1, 4);
    const QPoint d6 = CellPixel(form.theBoardGrid, 3, 5);
    form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, b5.x(), b5.y());
    form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, d6.x(), d6.y());
    Pump(300);
    Check(form.MessageBtn.Caption == "Show &variation", "the \"Show variation\" button");
    const QString message = form.MessageLabel->text();
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* v = dynamic_cast<vqschool::TVariantForm*>(&dialog);
        if (v == nullptr) return dialog.done(2);
        shown = true;
        v->NextMoveBtnClick();
        Pump(800);
        const QImage screen = GrabScreen();
        CheckControl(screen, v->BoardGrid1, CellPixel(v->BoardGrid1, 3, 5) + QPoint(6, 6),
                     "the knight on d6");
        CheckControl(screen, v->ChessList1, QPoint(3, 3), "the notation list");
        Check(v->windowTitle() == message, "the caption is the message");
        Check(SaveFrame(screen, *v, png), "the PNG is written");
        v->BtClose->Click();
    });
    form.MessageBtn.Click();
    Check(shown, "the variation window showed");
}

// The navigator opened by its button, as the pupil does.
void ShotNavigator(vqschool::TMainForm& form, const QString& png) {
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* nav = dynamic_cast<vqschool::TNavigatorForm*>(&dialog);
        if (nav == nullptr) return dialog.done(2);
        shown = true;
        Pump(500);
        const QImage screen = GrabScreen();
        CheckControl(screen, nav->Background, QPoint(355, 5), "the navigator's background");
        CheckControl(screen, *nav->lblCourse1, QPoint(2, 2), "the first course label");
        CheckControl(screen, *nav->btUsers, QPoint(nav->btUsers->Width() / 2, 3),
                     "the \"List of users\" button");
        Check(nav->lblCourse1->Caption == "Demo course", "course 1's title");
        Check(nav->lblCourse3->Widget()->isHidden(), "no third course");
        Check(nav->cbUser->currentText() == "Pupil", "the pupil");
        Check(nav->Contents1->Model().TopNodes().size() == 2, "course 1's two themes");
        Check(SaveFrame(screen, *nav, png), "the PNG is written");
        nav->btCancel->Click();
    });
    vqschool::InstallNavigator(form);
    form.btNavigator.Click();
    Check(shown, "the navigator showed");
}

// The list of users, from the navigator; or the user dialog for a new pupil.
void ShotUsers(vqschool::TMainForm& form, const QString& png, bool newPupil) {
    bool shown = false;
    const auto shoot = [&](vqschool::TUserOpenForm& users) {
        shown = true;
        if (newPupil) {
            users.edNewUserName->setText("Anna");
            users.edELO->setText("1500");
        }
        Pump(500);
        const QImage screen = GrabScreen();
        vqviews::TBgrPanel& panel = newPupil ? *users.pnlNewUser : *users.pnlButtons;
        CheckControl(screen, panel, QPoint(panel.Width() - 3, panel.Height() / 2), "the panel's background");
        vqviews::TMyBitBtn& button = newPupil ? *users.btNewOK : *users.btSelect;
        CheckControl(screen, button, QPoint(button.Width() / 2, 3), "the first button");
        Check(users.Names() == std::vector<std::string>{"Pupil"}, "the demo course's pupil listed");
        Check(users.pnlNewUser->Widget()->isVisible() == newPupil, "the panel of the mode");
        Check(SaveFrame(screen, users, png), "the PNG is written");
        (newPupil ? users.btNewCancel : users.btCancel)->Click();
    };
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        if (auto* users = dynamic_cast<vqschool::TUserOpenForm*>(&dialog)) return shoot(*users);
        if (auto* nav = dynamic_cast<vqschool::TNavigatorForm*>(&dialog)) {
            nav->btUsers->Click();
            nav->btCancel->Enabled = true;
            nav->btCancel->Click();
            return;
        }
        dialog.done(2);
    });
    if (newPupil) {
        vqschool::ShowUserDialog(&form, *form.CourseData, true);
    } else {
        vqschool::InstallNavigator(form);
        form.btNavigator.Click();
    }
    Check(shown, "the user dialog showed");
}

// The pupil's two finished tests and 30 exercises of rating history, saved
// into the private copy's users file. The history holds at most one entry
// per exercise of the course set (14 in the demo course): a full history
// drops its oldest entries.
void GivePupilResults(vqschool::TMainForm& form) {
    vqschool::TCourseUser& pupil = form.CourseUser1;
    int rating = 1400;
    for (int i = 0; i < 30; ++i) {
        pupil.Rating = static_cast<std::int16_t>(rating);
        pupil.AppendHistory(i % 14 + 1);
        rating += (i % 3 == 0) ? 25 : (i % 3 == 1) ? -10 : 0;
    }
    pupil.Rating = static_cast<std::int16_t>(rating);
    pupil.CurrentTest = {0, 1, 0, 1000, 2000, 6, 12, 50, 1480};
    pupil.AppendTestRecord();
    pupil.CurrentTest = {2, 0, 1, 1200, 1800, 4, 4, 75, 1530};
    pupil.AppendTestRecord();
    Check(pupil.Save(), "the pupil's results are saved");
}

void ShotResults(vqschool::TMainForm& form, const QString& png, const std::string& window) {
    GivePupilResults(form);
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        shown = true;
        if (auto* graph = dynamic_cast<vqschool::TELOgraphForm*>(&dialog)) {
            const int width = graph->PaintBox1.Width();
            graph->PaintBox1MouseMove(width * 3 / 4, 50);
            Check(graph->seNumberPos->Value() == form.CourseUser1.HistoryCount(), "the whole history");
            Check(graph->ELOinfo.rfind("&Dynamics : ", 0) == 0, "the readout");
        }
        Pump(500);
        const QImage screen = GrabScreen();
        if (auto* graph = dynamic_cast<vqschool::TELOgraphForm*>(&dialog))
            CheckControl(screen, graph->PaintBox1, QPoint(3, graph->PaintBox1.Height() / 3), "the graph");
        if (auto* results = dynamic_cast<vqschool::TTestResultForm*>(&dialog)) {
            Check(results->Shown.Heading == "Test 2", "the latest test");
            CheckControl(screen, *results->btOK, QPoint(results->btOK->Width() / 2, 3), "the Close button");
        }
        if (auto* params = dynamic_cast<vqschool::TTestParamsForm*>(&dialog)) {
            Check(params->ThemeEntries().size() == 5, "course 1's five themes");
            Check(params->lblTestMaxGames->text().startsWith("Max = "), "the candidates counted");
            CheckControl(screen, *params->TestStartBtn, QPoint(params->TestStartBtn->Width() / 2, 3),
                         "the Test Start button");
        }
        if (auto* pupils = dynamic_cast<vqschool::TUserStatForm*>(&dialog)) {
            Check(pupils->Rows.size() == 1 && pupils->Rows[0][0] == "Pupil", "the pupil's row");
            CheckControl(screen, *pupils->Bt1, QPoint(3, 3), "the name button");
        }
        Check(SaveFrame(screen, dialog, png), "the PNG is written");
        dialog.done(2);
    });
    vqschool::TCourseData& data = *form.CourseData;
    if (window == "test-results") vqschool::ShowTestResults(&form, data, form.CourseUser1);
    if (window == "rating-graph") vqschool::ShowRatingGraph(&form, data, form.CourseUser1);
    if (window == "pupils") vqschool::ShowPupilsTable(&form, data);
    if (window == "test-params") {
        vqschool::InstallCourseWindows(form);
        form.btTestClick();
    }
    Check(shown, "the window showed");
}

void ShotBrowser(vqschool::TMainForm& form, const QString& png) {
    vqschool::TContents& tree = *form.ContentsPractice;
    tree.setCurrentItem(tree.ItemOf(tree.Model().TopNodes().front().get()));
    Pump(300);
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* b = dynamic_cast<vqschool::TGameBrowser*>(&dialog);
        if (b == nullptr) return dialog.done(2);
        shown = true;
        Pump(800);
        const QImage screen = GrabScreen();
        for (int i = 0; i < 4; ++i) {
            const vqschool::TGameBrowser::TSlot& s = b->Slots[static_cast<std::size_t>(i)];
            const QPoint at = s.Image->mapToGlobal(QPoint(40, 40));
            Check((screen.pixel(at) & 0xFFFFFF) == (s.Picture.Image().pixel(40, 40) & 0xFFFFFF),
                  "slot " + std::to_string(i + 1) + "'s diagram");
        }
        Check(b->Slots[4].Panel->Widget()->isHidden() && b->Slots[7].Panel->Widget()->isHidden(),
              "slots 5 to 8 hidden");
        Check(!b->ScrollBar1.Visible(), "no scroll bar for four exercises");
        Check(SaveFrame(screen, *b, png), "the PNG is written");
        b->done(2);
    });
    form.btBrowseClick();
    Check(shown, "the browser showed");
}

// m1-1 solved, then m1-2 with one wrong drop before the mate.
void PlayTwo(vqschool::TMainForm& form) {
    const auto run = [&form] {
        for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
    };
    const auto drop = [&form](int f1, int r1, int f2, int r2) {
        const QPoint a = CellPixel(form.theBoardGrid, f1, r1);
        const QPoint b = CellPixel(form.theBoardGrid, f2, r2);
        form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
        form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
    };
    run();
    for (int i = 0; i < 5; ++i) form.TimerTime.Fire();
    drop(3, 0, 3, 7);  // Rd1-d8#
    run();
    SelectExercise(form, "m1-2");
    for (int i = 0; i < 4; ++i) form.TimerTime.Fire();
    drop(2, 0, 2, 1);  // Qc1-c2, a bad move
    run();
    for (int i = 0; i < 8; ++i) form.BlinkBoardCell1.Timer().Fire();
    drop(2, 0, 2, 7);  // Qc1-c8#
    run();
    Pump(300);
    Check(form.CourseUser1.ResultSlot(2) != nullptr && form.CourseUser1.ResultSlot(2)->Errors == 1,
          "m1-2 solved with one error");
    SelectExercise(form, "Mates in one");
}

void ShotStatistics(vqschool::TMainForm& form, const QString& png, bool practice) {
    PlayTwo(form);
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        if (auto* hub = dynamic_cast<vqschool::TStatisticsForm*>(&dialog)) {
            if (!practice) {
                shown = true;
                Pump(500);
                const QImage screen = GrabScreen();
                CheckControl(screen, *hub->BtPractice, QPoint(3, 3), "the practice results button");
                Check(SaveFrame(screen, *hub, png), "the PNG is written");
            } else {
                hub->BtPractice->Click();
            }
            hub->btCancel->Click();
            return;
        }
        auto* f = dynamic_cast<vqschool::TPractResultForm*>(&dialog);
        if (f == nullptr) return dialog.done(2);
        shown = true;
        f->move(0, 0);
        f->Contents->expandItem(f->Contents->topLevelItem(0));
        for (vqschool::TContentsNode* n = f->Contents->Model().First(); n; n = f->Contents->Model().Next(n))
            if (n->Text == "m1-2") f->Contents->setCurrentItem(f->Contents->ItemOf(n));
        Pump(800);
        const QImage screen = GrabScreen();
        CheckControl(screen, f->UserStatThemes1, QPoint(3, f->UserStatThemes1.RowHeight() - 3),
                     "the first theme's bars");
        Check(f->lblScore->text() == "5" && f->lblPenalty->text() == "1", "m1-2: 5 points, 1 error");
        Check(SaveFrame(screen, *f, png), "the PNG is written");
        f->done(2);
    });
    form.btStatisticsClick();
    Check(shown, practice ? "the practice results showed" : "the statistics hub showed");
}

}  // namespace

// The options dialog on one of its pages, opened by the Options button.
void ShotOptions(vqschool::TMainForm& form, const QString& png, const std::string& window) {
    const int page = window == "options-fonts"      ? 1
                     : window == "options-language" ? 2
                     : window == "options-engines"  ? 3
                     : window == "options-print"    ? 4
                                                    : 0;
    vqschool::CourseCfg->PageIndex = page;
    // The program's print options, as its start makes them.
    static vqprint::TNewPrintOptions printOptions;
    if (vqprint::PrintOptions() == nullptr) vqprint::SetPrintOptions(&printOptions);
    if (page == 4) {
        // "PDF file", two columns and the line between them; printing is
        // enabled as in the program, whose printer always exists.
        form.PrintingEnabled = 1;
        vqprint::PrintOptions()->PrinterName = vqprint::kPdfPrinterName;
        vqprint::PrintOptions()->Columns = 2;
        vqprint::PrintOptions()->ColumnLines = true;
    }
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* o = dynamic_cast<vqschool::TOptions*>(&dialog);
        if (o == nullptr) return dialog.done(2);
        shown = true;
        Pump(600);
        Check(o->PageControl1->currentIndex() == page, "the page asked for");
        Check(o->PageControl1->isTabVisible(4) == (form.PrintingEnabled != 0), "the Print tab when printing");
        if (page == 4) {
            Check(o->Print->cbxPrinters->currentText() == vqprint::kPdfPrinterName, "\"PDF file\" chosen");
            Check(o->Print->cbLineBetweenColumns->isVisible() && o->Print->cbLineBetweenColumns->isChecked(),
                  "the line box");
            Check(o->Print->lblPageSize->text() == "A4 Sheet 210mm x 297mm", "the page size");
        }
        const QImage screen = GrabScreen();
        if (page == 1) CheckControl(screen, o->Fonts->ChessList1, QPoint(3, 3), "the preview");
        if (page == 2) CheckControl(screen, o->Language->LanguagesXGrid, QPoint(10, 30), "the language grid");
        if (page == 3) Check(o->Engines->lbPrograms->count() >= 1, "the built-in program listed");
        Check(SaveFrame(screen, *o, png), "the PNG is written");
        o->done(1);
    });
    vqschool::InstallCourseWindows(form);
    form.btOptionsClick();
    Check(shown, "the window showed");
}

// t-fork played at "Amateur level" against the built-in engine: the engine
// moves first, then three moves of each side; the picture with the engine's thinking on its next move shown
// as two seconds of its timer show it (its move held back).
// The legal moves of the side to move as (from, to) squares.
std::vector<std::pair<int, int>> LegalSquarePairs(vqchess::TGenerator& g) {
    std::vector<std::pair<int, int>> moves;
    const int colour = vqchess::ColourBit(g.SideToMove());
    for (int sq = 0; sq < 128; ++sq) {
        const int piece = g.PieceAt(sq);
        if (!vqchess::IsPieceValue(piece) || vqchess::KindColour(piece) != colour) continue;
        g.GenerateLegalTargets(sq);
        for (int i = 1; i <= g.TargetCount(); ++i) moves.emplace_back(sq, g.Target(i));
    }
    return moves;
}

void ShotPlay(vqschool::TMainForm& form, const QString& png, const std::string& pgn) {
    using vqschool::TPlayForm;
    vqschool::InstallCourseWindows(form);
    vqschool::InstallPlayServices();
    // The built-in engine of the program folder beside the copy.
    vqschool::CourseCfg->Engines[0].Path =
        (vqplatform::ProgramFolder() + "/WCrafty/WCrafty.exe").toStdString();
    vqschool::CourseCfg->Current = 0;
    vqschool::CourseCfg->TypicalPositions[5] = 0;
    vqschool::CourseCfg->GamerActivated = true;
    vqschool::LastSetUpEngineFirst = true;
    if (!pgn.empty())
        vqplatform::SetFileDialogHook([pgn](const vqplatform::TFileDialogRequest&) {
            return std::optional(vqplatform::TFileDialogAnswer{pgn, 1});
        });
    SelectExercise(form, "t-fork");
    bool shown = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        auto* p = dynamic_cast<TPlayForm*>(&dialog);
        if (p == nullptr) {
            std::printf("dialog: %s\n", dialog.windowTitle().toStdString().c_str());
            return dialog.done(2);
        }
        shown = true;
        p->move(0, 0);
        Pump(300);
        vqchess::VVQGamer& game = *p->Game();
        const auto awaitReply = [&] {
            vqschool::TPlayEngine* monitor = vqschool::SharedPlayMonitor();
            for (int i = 0; i < 3000 && monitor != nullptr && monitor->Searching() && !monitor->Failed(); ++i)
                QThread::msleep(10);
            if (p->TimerEngineTime.Enabled()) p->TimerEngineTime.Fire();
            Pump(200);
        };
        awaitReply();
        std::mt19937 random(1);
        for (int i = 0; i < 3 && p->lbMate->isHidden(); ++i) {
            for (int s = 0; s < 4; ++s) p->TimerTime.Fire();
            vqchess::TGenerator position = game;
            const auto moves = LegalSquarePairs(position);
            if (moves.empty()) break;
            const auto [from, to] = moves[random() % moves.size()];
            const QPoint down = CellPixel(p->theBoardGrid, from & 7, from >> 4);
            const QPoint up = CellPixel(p->theBoardGrid, to & 7, to >> 4);
            p->theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, down.x(), down.y());
            p->theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, up.x(), up.y());
            Pump(200);
            if (i < 2) awaitReply();
        }
        Check(game.LastPly() == 6, "three moves of each side");
        Check(p->TimerEngineTime.Enabled(), "the engine thinks");
        // Two seconds of the engine's thinking as its timer shows them; the
        // window's own timer is held so that the move waits for the picture.
        p->TimerEngineTime.SetEnabled(false);
        vqschool::TPlayEngine* monitor = vqschool::SharedPlayMonitor();
        for (int i = 0;
             i < 30000 && monitor != nullptr && monitor->VariationText().empty() && monitor->Searching(); ++i)
            QThread::usleep(100);
        p->ShowThinking();
        p->ShowThinking();
        Pump(300);
        Check(!p->lblGamerInfo->text().isEmpty(), "the variation line shows");
        Check(p->TimeEngineLabel->text() != "0:00:00", "the engine clock runs");
        Check(p->windowTitle() == "Crafty - (Play current position)", "the caption");
        const QImage screen = GrabScreen();
        CheckControl(screen, p->theBoardGrid, QPoint(5, p->theBoardGrid.Height() - 5), "the board's corner");
        CheckControl(screen, p->theChessList, QPoint(3, 3), "the notation list");
        Check(SaveFrame(screen, *p, png), "the PNG is written");
        std::printf("list: %s\nclocks: %s / %s\nvariation: %s\n", vqchess::LineMovesToText(game).c_str(),
                    p->lblTime->text().toStdString().c_str(),
                    p->TimeEngineLabel->text().toStdString().c_str(),
                    p->lblGamerInfo->text().toStdString().c_str());
        if (!pgn.empty()) {
            p->miSavePGNClick();
            Check(QFile::exists(QString::fromStdString(pgn)), "the game is saved");
        }
        p->done(1);
    });
    form.miPlayClick();
    Check(shown, "the play window showed");
    vqplatform::SetFileDialogHook({});
}

int main(int argc, char** argv) {
    QString png = "school_shot.png";
    std::string window = "main";
    std::string pgn;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--png")
            png = argv[++i];
        else if (std::string(argv[i]) == "--window")
            window = argv[++i];
        else if (std::string(argv[i]) == "--pgn")
            pgn = argv[++i];
        else if (std::string(argv[i]) == "--size")
            gShotSize = argv[++i];
    }
    const char* const windows[] = {
        "main",         "question",      "typed-question",   "setup-question",  "variation",
        "navigator",    "users",         "new-user",         "test-params",     "test-results",
        "rating-graph", "pupils",        "browser",          "statistics",      "practice-results",
        "options",      "options-fonts", "options-language", "options-engines", "options-print",
        "engine-game",  "play"};
    if (std::find(std::begin(windows), std::end(windows), window) == std::end(windows)) {
        std::printf("unknown window \"%s\"\n", window.c_str());
        return 2;
    }
    vqplatform::EnsureApplication();
    QTemporaryDir folder;
    if (!folder.isValid() || !CopyDemoCourse(vqplatform::ProgramFolder(), folder.path())) {
        std::printf("FAILED: the demo course beside the program could not be copied\n");
        return 1;
    }
    vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) {
        std::printf("dialog: %s\n", dialog.windowTitle().toStdString().c_str());
        for (const char* name : {"BtOk", "Bt1", "btOK", "btCancel"})
            if (vqschool::ClickCourseButton(dialog, name)) return;
        dialog.done(2);
    });
    std::unique_ptr<vqschool::TProgramClient> client;
    vqschool::TProgramStart start;
    start.ProgramFile = (folder.path() + "/school").toStdString();
    // The file types the application state registers go to the private folder.
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    start.BeforeWindows = [&client, file = start.ProgramFile] {
        client = std::make_unique<vqschool::TProgramClient>(file);
    };
    start.Opener = vqschool::ClientCourseBaseOpener();
    if (window == "engine-game") {
        // Course 2 at level 0, with the book and the built-in engine.
        const std::string to = folder.path().toStdString();
        const std::string bin = vqplatform::ProgramFolder().toStdString();
        std::error_code error;
        std::filesystem::create_directory(to + "/BookData", error);
        for (const char* ext : {".hsh", ".elm"})
            std::filesystem::copy_file(bin + "/BookData/VqBookL" + ext, to + "/BookData/VqBookL" + ext,
                                       error);
        std::filesystem::create_directory(to + "/WCrafty", error);
        std::filesystem::copy_file(bin + "/WCrafty/WCrafty.exe", to + "/WCrafty/WCrafty.exe", error);
        vqbase::TIniFile ini(to + "/school.INI");
        ini.WriteInteger("Window1", "CurrentBase", 2);
        ini.WriteInteger("TEngThinkInt", "TEngThinkInt", 0);
        ini.UpdateFile();
        vqschool::HookEngineGames(start.Hooks);
    }
    {
        vqschool::TSchoolProgram program(std::move(start));
        vqschool::TMainForm& form = program.MainForm();
        form.move(0, 0);
        form.show();
        Pump(1500);
        Check(form.Activated(), "the first activation ran");
        Check(form.ActivePage() == "Practice", "the Practice page shows");
        if (window == "main") ShotMain(form, png);
        if (window == "question") ShotQuestion(form, png, false);
        if (window == "typed-question") ShotQuestion(form, png, true);
        if (window == "setup-question") ShotSetUpQuestion(form, png);
        if (window == "variation") ShotVariation(form, png);
        if (window == "navigator") ShotNavigator(form, png);
        if (window == "users") ShotUsers(form, png, false);
        if (window == "new-user") ShotUsers(form, png, true);
        if (window == "test-params" || window == "test-results" || window == "rating-graph" ||
            window == "pupils")
            ShotResults(form, png, window);
        if (window == "browser") ShotBrowser(form, png);
        if (window == "statistics") ShotStatistics(form, png, false);
        if (window == "practice-results") ShotStatistics(form, png, true);
        if (window.starts_with("options")) ShotOptions(form, png, window);
        if (window == "engine-game") ShotEngineGame(form, png);
        if (window == "play") ShotPlay(form, png, pgn);
        std::printf("window %dx%d, caption \"%s\"\n", form.width(), form.height(),
                    form.windowTitle().toStdString().c_str());
        form.close();
    }
    return failures == 0 ? 0 : 1;
}
