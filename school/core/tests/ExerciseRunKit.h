// Test helpers of the exercise run: a view that records what the run asks of
// the window (an 8 × 8 board of piece codes, labels, buttons, a call log),
// timers fired by hand, and a run over exercises written as game text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "chess/TextFunctions.h"
#include "chess/VVQGamer.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TCourseUser.h"
#include "school/core/TExerciseRun.h"
#include "testing/Files.h"

namespace vqschool::test {

using vqchess::TPoint;

// Reads a lower-case file letter and a rank digit into zero-based coordinates: "c4" gives X 2, Y
// 3.
inline TPoint Sq(const char* name) {
    return TPoint{name[0] - 'a', name[1] - '1'};
}

// The FEN placement letter of a piece code; '?' for none known.
inline char PieceLetter(std::uint16_t code) {
    // Letters in the order of piece types 1 to 6. The code is found by converting each type and
    // comparing, so nothing here depends on how codes are built. Adding 32 turns an ASCII capital
    // into its small letter: type 2 gives 'N' for White and 'n' for Black.
    static const std::string kLetters = "PNBRQK";
    for (int t = 1; t <= 6; ++t) {
        if (vqchess::PieceTypeToCode(t) == code) return kLetters[static_cast<std::size_t>(t - 1)];
        if (vqchess::PieceTypeToCode(t | vqchess::BlackBit) == code)
            return static_cast<char>(kLetters[static_cast<std::size_t>(t - 1)] + 32);
    }
    return '?';
}

// FEN placement of 64 codes indexed [rank][file].
inline std::string Placement(const std::array<std::array<std::int16_t, 8>, 8>& board) {
    std::string s;
    // FEN lists rank 8 first. Empty squares are counted until a piece or the end of the rank
    // writes the number: a lone white king on e1 gives "4", "K", then "3". No slash follows rank
    // 1.
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            // Cells are signed 16-bit values; the cast gives the unsigned form that PieceLetter
            // compares.
            const auto code =
                static_cast<std::uint16_t>(board[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)]);
            if (code == 0) {
                ++empty;
                continue;
            }
            if (empty) s += std::to_string(empty);
            empty = 0;
            s += PieceLetter(code);
        }
        if (empty) s += std::to_string(empty);
        if (r) s += '/';
    }
    return s;
}

// The placement of a position of the chess model.
inline std::string Placement(const vqchess::TGenerator& position) {
    // The model numbers squares 16 to a rank, so e4 is 3 * 16 + 4 = 52. Its piece types are turned
    // into view codes first, so both overloads give texts that can be compared directly.
    std::array<std::array<std::int16_t, 8>, 8> board{};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            board[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] =
                static_cast<std::int16_t>(vqchess::PieceTypeToCode(position.PieceAt(r * 16 + f)));
    return Placement(board);
}

// Stands in for the window: setters store their last value in public fields, selected calls also
// go to Log in order, and questions to the user are answered from fields the test fills
// beforehand. Nothing happens with time, so animations finish at once and a blink lasts until it
// is stopped.
class RecordingView : public ExerciseView {
public:
    // The game the notation list shows (the run's walker game).
    vqchess::VVQGamer* Game = nullptr;

    // Indexed [rank][file], that is [Y][X] of a TPoint, with 0 for an empty cell.
    std::array<std::array<std::int16_t, 8>, 8> Board{};
    std::vector<std::string> Log;
    std::string Markers;
    // Keeps the last text after HideMessage; MessageShown tells whether it is still up.
    std::string Message;
    bool MessageShown = false;
    std::string ButtonText;
    bool ButtonShown = false;
    // Indexed by the value of RunPicture, which must therefore be 0 or 1.
    std::array<bool, 2> Pictures{};
    int Answer = -1;  // 1 good, 0 bad, -1 hidden
    std::string Task;
    std::string Rating;
    std::string Time;
    bool TimeShown = false;
    bool Inverted = false;
    bool Busy = false;
    bool BlinkOn = false;
    bool AutoRedraw = true;
    // -1 means no step time is pending: it is the initial value and what ApplyBoardAnimation puts
    // back.
    int AnimationTime = -1;
    int Animations = 0;
    std::int16_t Cursor = 0;
    std::map<RunButton, bool> Enabled;
    std::map<RunButton, std::string> Captions;
    std::string Caption;
    int StatusPoints = 0, StatusErrors = 0;
    bool QuestionShown = false, Answered = false;
    TCourseGameQuestion* ShownQuestion = nullptr;
    std::vector<int> SetUpAnswers;  // AskSetUpPosition results in turn
    std::string SetUpPlacement;
    // Answers for SetUpPosition: whether a position is given, its FEN, and who moves first.
    bool OwnPositionGiven = true;
    std::string OwnPositionFen = "4k3/8/8/8/8/8/8/4K2R w K -";
    bool OwnComputerFirst = false;
    int Promotion = 4;
    int Variations = 0;
    int Rebuilds = 0;
    std::vector<std::string> SaveFailures;
    // Called with each message as it shows.
    std::function<void(const std::string&)> OnMessage;

    // No range check is made, so both coordinates must lie in 0..7.
    std::int16_t& At(TPoint p) { return Board[static_cast<std::size_t>(p.Y)][static_cast<std::size_t>(p.X)]; }
    std::int16_t& At(const char* square) { return At(Sq(square)); }
    std::string BoardText() const { return Placement(Board); }
    // Matches a whole entry, not a part: "animate e2e4" is found, "animate" alone is not.
    bool Called(const std::string& entry) const {
        for (const std::string& l : Log)
            if (l == entry) return true;
        return false;
    }
    // Writes all 64 cells, so nothing of the earlier board remains.
    void FromPosition(const vqchess::TGenerator& position) {
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f)
                Board[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] =
                    static_cast<std::int16_t>(vqchess::PieceTypeToCode(position.PieceAt(r * 16 + f)));
    }

    bool BoardBusy() const override { return Busy; }
    // The call is counted and logged even when the start cell is empty, in which case the board
    // stays as it is. Otherwise the piece lands at once and replaces whatever stood on the target.
    // One piece moves per call.
    void AnimateMove(TPoint from, TPoint to) override {
        ++Animations;
        Log.push_back("animate " + vqchess::PointToSquareName(from.X, from.Y) +
                      vqchess::PointToSquareName(to.X, to.Y));
        if (At(from) == 0) return;
        At(to) = At(from);
        At(from) = 0;
    }
    void SetPiece(TPoint cell, std::int16_t code) override { At(cell) = code; }
    std::int16_t GetPiece(TPoint cell) const override {
        return Board[static_cast<std::size_t>(cell.Y)][static_cast<std::size_t>(cell.X)];
    }
    void SetMarkersText(const std::string& text) override { Markers = text; }
    void ShowMarkersReplay(vqchess::VVQGamer&, const std::string& text) override { Markers = text; }
    void SetAnimationTime(int stepTime) override { AnimationTime = stepTime; }
    void ApplyBoardAnimation() override { AnimationTime = -1; }
    void ShowLinePlyOnBoard(vqchess::TLine& line, int ply) override {
        // Plies past the end are cut to LastPly() + 1: with a last ply of 6, asking for 10 selects
        // 7. The caller's line is left standing on that ply.
        line.SelectPly(std::min(ply, line.LastPly() + 1));
        FromPosition(line);
    }
    void ClearBoardGrid() override {
        Board = {};
        Markers.clear();
    }
    void SetBoardEnabled(bool) override {}
    void SetBoardInverted(bool on) override { Inverted = on; }
    bool BoardInverted() const override { return Inverted; }
    void SetDragCursor(std::int16_t code) override { Cursor = code; }
    // The count and interval are only logged, as in "blink e4 3x200". Blinking() stays true until
    // StopBlink is called.
    void StartBlink(TPoint cell, int count, int intervalMs) override {
        BlinkOn = true;
        Log.push_back("blink " + vqchess::PointToSquareName(cell.X, cell.Y) + " " + std::to_string(count) +
                      "x" + std::to_string(intervalMs));
    }
    void StopBlink() override { BlinkOn = false; }
    bool Blinking() const override { return BlinkOn; }

    void Rebuild(bool nullDots) override {
        ++Rebuilds;
        Log.push_back(nullDots ? "rebuild ..." : "rebuild");
    }
    void RebuildTail() override { Log.push_back("tail"); }
    void RebuildVariation(int, int) override { Log.push_back("variation"); }
    void InsertMoveText(int, int, int) override { Log.push_back("insert"); }
    // The walker game moves in either case; the board follows only while automatic redraw is on.
    // This lets a test see a board that differs from the game's position.
    void SelectAddress(int entry) override {
        if (!Game) return;
        Game->GoToIndex(entry, true);
        if (AutoRedraw) FromPosition(*Game);
    }
    void ScrollListToTop() override {}
    int ListEntryCount() const override {
        if (!Game) return 0;
        // Starts at 1 for the start position, then adds the moves and skips the entries that open
        // or close a variation. For "e2e4 ( d2d4 ) e7e5" that is 1 + 3 = 4.
        int n = 1;
        for (int i = 1; i < Game->LastIndex(); ++i)
            if (!Game->IsVariationStartAt(i) && !Game->IsVariationEnd(i)) ++n;
        return n;
    }
    void SetAutoRedraw(bool on) override { AutoRedraw = on; }
    void SetListEnabled(bool) override {}
    void SetListPanelVisible(bool) override {}

    void ShowMessage(const std::string& text) override {
        Message = text;
        MessageShown = true;
        // Called after the fields are set, so the callback sees the message as shown.
        if (OnMessage) OnMessage(text);
    }
    void HideMessage() override { MessageShown = false; }
    void ShowMessageButton(const std::string& caption) override {
        ButtonText = caption;
        ButtonShown = true;
    }
    void HideMessageButton() override { ButtonShown = false; }
    bool MessageButtonVisible() const override { return ButtonShown; }
    void SetPicture(RunPicture picture, bool visible) override {
        Pictures[static_cast<std::size_t>(picture)] = visible;
    }
    bool PictureVisible(RunPicture picture) const override {
        return Pictures[static_cast<std::size_t>(picture)];
    }
    void ShowAnswer(bool good) override { Answer = good ? 1 : 0; }
    void HideAnswer() override { Answer = -1; }
    void ShowTask(const std::string& text) override { Task = text; }
    void HideTask() override { Task.clear(); }
    void SetRatingText(const std::string& text) override { Rating = text; }
    void SetMoveHint(const std::string&) override {}
    void SetTimeText(const std::string& text) override { Time = text; }
    void SetTimeVisible(bool on) override { TimeShown = on; }
    void ShowSideToMove(bool, bool) override {}
    void RepaintStatus(int points, int errors) override {
        StatusPoints = points;
        StatusErrors = errors;
    }
    void UpdateCaption(const std::string& name) override { Caption = name; }
    void ClearPanelCaption() override {}

    void SetButtonEnabled(RunButton button, bool on) override { Enabled[button] = on; }
    bool ButtonEnabled(RunButton button) const override {
        // A button that was never set counts as disabled; find is used because a const map has no
        // operator[].
        const auto it = Enabled.find(button);
        return it != Enabled.end() && it->second;
    }
    void SetButtonCaption(RunButton button, const std::string& caption) override {
        Captions[button] = caption;
    }
    void SetOptionsPanelEnabled(bool, bool) override {}
    void SetGame5x5Visible(bool) override {}
    void StopAnimation() override {}
    void ProcessMessages() override {}
    void CloseWindow() override { Log.push_back("close"); }

    void ShowQuestion(TCourseGameQuestion& question) override {
        // Keeps the address of the caller's question, also after HideQuestion, so it must not be
        // used once that question is gone.
        ShownQuestion = &question;
        QuestionShown = true;
        Answered = false;
    }
    bool QuestionVisible() const override { return QuestionShown; }
    bool QuestionAnswered() const override { return Answered; }
    void HideQuestion() override { QuestionShown = false; }

    bool SetUpPosition(vqchess::TLine& line, bool& computerFirst) override {
        // Refusing leaves the line and the computerFirst flag untouched.
        if (!OwnPositionGiven) return false;
        line.SetFEN(OwnPositionFen);
        computerFirst = OwnComputerFirst;
        return true;
    }
    int AskSetUpPosition(vqchess::TLine&, std::string& placement) override {
        // The placement is handed over whatever the answer. Answers are used up from the front,
        // and an empty list gives 0.
        placement = SetUpPlacement;
        if (SetUpAnswers.empty()) return 0;
        const int a = SetUpAnswers.front();
        SetUpAnswers.erase(SetUpAnswers.begin());
        return a;
    }
    void ShowVariation(const TVariationRequest& request) override {
        // The request is counted and logged; the view itself plays no variation.
        ++Variations;
        Log.push_back("show variation " + std::to_string(request.Variation));
    }
    int ChoosePromotion(bool) override { return Promotion; }
    // Each report with the message shown at that moment.
    void ReportSaveFailure(const std::string& reason) override {
        SaveFailures.push_back(reason);
        // Quoting the current message lets a test check at which point of the run the save failed.
        Log.push_back("not saved while showing \"" + Message + "\"");
    }
    void ContentsSelected(TContentsModel&, TContentsNode*) override {}
    void NodeChanged(TContentsModel&, TContentsNode*) override {}
};

// A timer that counts its starts.
class FakeTimer : public TManualRunTimer {
public:
    void Start() override {
        // Counts calls, so starting a timer that already runs adds one as well.
        ++Starts;
        TManualRunTimer::Start();
    }
    int Starts = 0;
};

// One exercise game in the course game text.
inline std::string GameText(const std::string& key, const std::string& header, const std::string& fen,
                            const std::string& moves) {
    // The FEN tag is left out when empty. One blank line parts the tags from the moves and another
    // ends the game, so several results can be joined into one source text.
    std::string s = "[Key \"" + key + "\"]\n[Header \"" + header + "\"]\n";
    if (!fen.empty()) s += "[FEN \"" + fen + "\"]\n";
    return s + "\n" + moves + "\n\n";
}

// The course data of one named course whose contents file (written into
// `folder`) lists the keys in order: key i is global exercise i + 1.
inline std::unique_ptr<TCourseData> NamedCourse(const std::string& folder,
                                                const std::vector<std::string>& keys) {
    // One heading and one theme, then a "@P(10)" line for each key. Line order decides the
    // exercise numbers.
    std::string text = "@@ Course\r\nTheme\r\n";
    for (const std::string& key : keys) text += "@P(10) " + key + "\r\n";
    EXPECT_TRUE(vqtesting::WriteText(folder + "/one.CP", text));
    TCourseCfg cfg;
    cfg.CourseBases = {folder + "/one.rvx"};
    cfg.ContentsFiles = {folder + "/one.CP"};
    cfg.UsersFile = folder + "/COURSE-USERS.DAT";
    // Any message from the course data fails the test. The record opener returns null, so no
    // record source stands behind the .rvx name in the configuration.
    return std::make_unique<TCourseData>(
        cfg, [](const std::string& message) { ADD_FAILURE() << message; },
        [](const std::string&) -> std::unique_ptr<TCourseRecordSource> { return nullptr; });
}

// A run over exercises in game text with a recording view and fake timers.
struct RunRig {
    explicit RunRig(const std::string& text, int mode = 3) {
        // Fixes the interface language first, since PlayThrough compares a message with the text
        // "Bad move".
        SetInterfaceTexts(false);
        cfg.CurrentConfig.Mode = static_cast<std::uint8_t>(mode);
        cfg.MoveDelay = 10;
        EXPECT_TRUE(source.Load(text)) << source.Error;
        // No users file: the saves at the ends write nothing.
        user.SetUsersFile(::testing::TempDir() + "/no-such-folder/USERS.DAT");
        // The count has to be set before SetupArrays. A test with more exercises repeats both
        // calls, as PlayCourse does with 20.
        user.SetTotalGames(5);
        user.SetupArrays();
        run = std::make_unique<TExerciseRun>(view, script, time, error, cfg);
        run->Source = &source;
        run->User = &user;
        // A plain pointer into the run, set once the run exists; it is good only while the run
        // keeps this game object.
        view.Game = run->Gamer.Game.get();
    }

    // Loads and starts the exercise of the key (result slot 1).
    bool Start(const std::string& key) {
        // An exercise still in progress is stopped before the key and slot change.
        if (!run->Finished) run->StopExercise();
        run->ExerciseName = key;
        run->SlotNumber = 1;
        // When loading fails, nothing is started and the caller gets false.
        if (!run->LoadExercise()) return false;
        run->StartExercise();
        return true;
    }

    // Fires the script timer until it stops; the ticks fired.
    int Ticks(int limit = 10000) {
        // No real time passes. A result equal to the limit means the script may still have been
        // running when the loop gave up.
        int n = 0;
        while (script.Enabled() && n < limit) {
            run->TimerScriptTimer();
            ++n;
        }
        return n;
    }

    // Drags the piece from one square to another.
    void Drop(const char* from, const char* to) {
        // The piece code is read from the view's board at the moment of the press, as a window
        // would pass it.
        run->CellMouseDown(Sq(from), view.At(from));
        run->CellMouseUp(Sq(to));
    }

    TCourseCfg cfg;
    RecordingView view;
    FakeTimer script, time, error;
    TGameTextSource source;
    TCourseUser user;
    // Declared last, so it is destroyed first, while the source and user it points to still exist.
    std::unique_ptr<TExerciseRun> run;
};

}  // namespace vqschool::test

namespace vqschool::test {

// Plays a run to its end the way a pupil who knows the solution does: the
// expected move at each awaited move (after `wrongFirst` a legal move of no
// variation), right answers to questions, every message button pressed.
// Each stop of the message button adds "caption|message" to `stops`.
struct PlayThrough {
    // Affects awaited moves only; where WrongMove finds nothing, the right move is played
    // directly.
    bool WrongFirst = false;
    std::vector<std::string> Stops;
    // One budget for timer ticks and rounds of Run together, used up over the object's life. When
    // it runs out, Run returns with the exercise unfinished, so a stuck run shows as a failed
    // Finished check instead of a hanging test.
    int Guard = 2000;

    // A legal move of the game's position that is neither the expected move
    // nor the first move of one of its variations; false when none.
    static bool WrongMove(vqchess::VVQGamer& game, const TCourseGameMove& m, TPoint& from, TPoint& to) {
        // Moves are generated on a separate line set from the game's FEN, so the game under test
        // keeps its state.
        vqchess::TLine scratch;
        scratch.SetFEN(game.GetFEN());
        scratch.GenerateMoves();
        for (int i = 0; i < scratch.MoveCount(); ++i) {
            const vqchess::TMoveCode move = scratch.Move(i);
            const TPoint f{vqchess::SquareFile(vqchess::MoveFromSquare(move)),
                           vqchess::SquareRank(vqchess::MoveFromSquare(move))};
            const TPoint t{vqchess::SquareFile(vqchess::MoveToSquare(move)),
                           vqchess::SquareRank(vqchess::MoveToSquare(move))};
            // Each generated move is tested for legality before it is considered.
            if (!scratch.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move))) continue;
            // Squares alone are compared, so promoting to another piece on the expected squares
            // does not count as wrong. With e2e4 expected and d2d4 a variation, both are skipped
            // and the first other legal move is taken.
            if (f == m.From && t == m.To) continue;
            bool variation = false;
            for (int v = 0; v < m.VariationCount; ++v)
                variation = variation || (f == m.VarFrom[static_cast<std::size_t>(v)] &&
                                          t == m.VarTo[static_cast<std::size_t>(v)]);
            if (variation) continue;
            from = f;
            to = t;
            return true;
        }
        // Nothing suitable was found, for example when the expected move is the only legal one;
        // from and to are left unchanged.
        return false;
    }

    // Called after each tick and each drop.
    std::function<void()> AfterStep;

    void Tick(RunRig& rig) {
        // The timer is tested first, so a stopped script costs nothing from Guard.
        while (rig.script.Enabled() && Guard-- > 0) {
            rig.run->TimerScriptTimer();
            if (AfterStep) AfterStep();
        }
    }

    void Run(RunRig& rig) {
        TExerciseRun& run = *rig.run;
        // Each round lets the script run until it stops, then deals with one reason for the stop:
        // a message button first, then a question, then an awaited move.
        while (Guard-- > 0 && !run.Finished) {
            Tick(rig);
            if (run.Finished) break;
            if (rig.view.ButtonShown) {
                Stops.push_back(rig.view.ButtonText + "|" + rig.view.Message);
                run.MessageBtnClick();
            } else if (rig.view.QuestionShown && !rig.script.Enabled()) {
                run.QuestionRight();
                // The view has no answer controls, so the flag behind QuestionAnswered() is set by
                // hand between the right answer and its completion.
                rig.view.Answered = true;
                run.QuestionDone();
                run.QuestionContinue();
            } else if (run.CurrentMove && run.Gamer.Game->CurrentIndex() == run.AwaitPly) {
                const TCourseGameMove& m = *run.CurrentMove;
                TPoint from, to;
                // The wrong drop and the right one happen in the same round with no tick between
                // them, so the run must accept the expected move straight after refusing the
                // other.
                if (WrongFirst && WrongMove(*run.Gamer.Game, m, from, to)) {
                    run.CellMouseDown(from, rig.view.At(from));
                    run.CellMouseUp(to);
                    // A failed ASSERT leaves Run only; the calling test goes on and reads the
                    // unfinished run.
                    ASSERT_EQ(rig.view.Message, "Bad move");
                }
                run.CellMouseDown(m.From, rig.view.At(m.From));
                run.CellMouseUp(m.To);
                // The mouse-up must have ended the drag, whatever the run made of the move.
                ASSERT_FALSE(run.Dragging);
                if (AfterStep) AfterStep();
            } else {
                // The script has stopped and nothing waits for input, so another round would
                // change nothing. Callers notice this by checking Finished.
                break;
            }
        }
    }
};

}  // namespace vqschool::test
