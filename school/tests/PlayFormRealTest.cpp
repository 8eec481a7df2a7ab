// The play window against real engines: a set-up start played by a seeded
// random legal-move picker through the board's mouse handlers against the
// built-in engine and a WinBoard program; every reply legal and shown on
// the board and in the list; the games saved into one PGN file that
// pgn-extract reads back move for move. The pupil's wait from the drop to
// the engine's move on the board is printed beside the search itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "BoardCells.h"
#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "chess/TRules.h"
#include "chess/VVQGamer.h"
#include "platform/TFileDialogs.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "school/PlayEngineServices.h"
#include "school/TPlayForm.h"
#include "school/core/TCourseCfg.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "views/PiecePalettes.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr int kPupilMoves = 20;

// The game's moves in coordinates, each checked legal on a model of its own.
std::vector<std::string> CheckedMoves(vqchess::VVQGamer& game, const std::string& startFen, bool& legal) {
    // The model starts from the same FEN and is played forward beside the game, so each move is
    // judged in the position before it and not by the game that accepted it.
    vqchess::TRules model;
    model.SetFEN(startFen);
    std::vector<std::string> moves;
    legal = true;
    const int last = game.LastPly();
    // Ply 0 is the start position without a move, so the walk begins at 1. GoToPly moves the
    // game's own cursor, and GetCurrentMove then reads the move at that ply.
    for (int p = 1; p <= last; ++p) {
        game.GoToPly(p, true);
        const vqchess::TMoveCode m = game.GetCurrentMove();
        const int from = vqchess::MoveFromSquare(m), to = vqchess::MoveToSquare(m);
        if (!model.IsLegalMove(from, to)) legal = false;
        std::string text = vqchess::SquareName(from) + vqchess::SquareName(to);
        // Asked before the move is made on the model, because the pawn must still stand on its old
        // square. A promotion takes the new piece from the move record, any other move takes its
        // type from the model.
        const bool promotes = vqtesting::Promotes(model, from, to);
        const int type = promotes ? vqchess::MovePieceType(m) : vqtesting::TypeAfterMove(model, from, to);
        // A knight gives index 0 and so "n", and a type three above it gives "q", so a pawn from
        // a7 reads "a7a8q". The clamp keeps an unexpected type inside the four letters.
        if (promotes) text += "nbrq"[std::clamp(type - vqchess::ptKnight, 0, 3)];
        moves.push_back(text);
        // Made even when the move was found illegal: the flag is lowered but the walk goes on, so
        // the caller still gets the whole list.
        model.MakeMove(model.BuildMove(type, from, to));
    }
    // Leaves the cursor at the last ply wherever it stood before; with no moves the loop does not
    // run and this call alone sets it.
    game.GoToPly(last, true);
    return moves;
}

// Sorts its own copy, so the caller's samples keep their order, and takes the nearest rank. With
// 20 values, p 0.5 gives 0.5 * 19 + 0.5 = 10, hence index 10, and p 0.99 gives 19.31, hence index
// 19, the largest. No samples give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Starts the course on temporary folders but with the installed play services, and lends the tests
// Play, which drives a whole game in an open window. The wait times gathered there stay in the
// fixture until the test prints them.
class PlayFormRealTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(home_.isValid());
        vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        TCourseStartup s;
        s.ProgramFile = folder_.path().toStdString() + "/school";
        s.DesktopWidth = 1280;
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        // The fixed clock calibrates the slowest slide: the pieces slide at once.
        AnimationSpeed = 1;
        CourseCfg->MoveTime = 1;
        // The program folder of the build: the built-in engine and the book.
        ProgramFolder = vqtesting::BinaryPath("bin") + "/";
        CourseCfg->Engines[0].Path = ProgramFolder + "WCrafty/WCrafty.exe";
        // Becomes entry 1, the index by which the table of games picks this program.
        CourseCfg->Engines.push_back({1, 2, "/usr/games/sjeng", "Sjeng"});
        CourseCfg->TypicalPositions[5] = 0;  // "Amateur level"
        CourseCfg->GamerActivated = true;
        // Comes before the OpenBook override below, so that the override has the last word on the
        // book.
        InstallPlayServices();
        // No book: its weighted draw would make each run's game another.
        PlayServices().OpenBook = [](const std::string&) { return std::unique_ptr<EngineGameBook>(); };
        // The old value is copied into a string at once, since the pointer from getenv need not
        // survive the setenv that follows.
        const char* home = std::getenv("HOME");
        if (home != nullptr) oldHome_ = home;
        ::setenv("HOME", home_.path().toUtf8().constData(), 1);
        // Each save gets the same path, which is what gathers all the games in one file. The hook
        // holds a pointer to the fixture, so TearDown has to clear it.
        vqplatform::SetFileDialogHook([this](const vqplatform::TFileDialogRequest&) {
            return std::optional(vqplatform::TFileDialogAnswer{Pgn(), 1});
        });
    }
    void TearDown() override {
        vqplatform::SetModalDialogHook({});
        vqplatform::SetFileDialogHook({});
        // The monitor goes while the course is still up; CourseShutdown comes last, after the
        // services are back to their defaults.
        FreePlayMonitor();
        PlayServices() = TPlayServices{};
        EngineMovesFirst = false;
        if (!oldHome_.empty()) ::setenv("HOME", oldHome_.c_str(), 1);
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
        CourseShutdown();
    }
    std::string Pgn() const { return folder_.path().toStdString() + "/played.pgn"; }

    // Plays the window's game: the pupil's random moves through the board's
    // mouse, the engine's replies taken once its search ends. Then saves it.
    void Play(TPlayForm& form, unsigned seed, int pupilMoves, const std::string& startFen) {
        // The standard fixes the sequence mt19937 yields for a seed, so the same positions bring
        // the same picks; the engine's replies may still differ between runs.
        std::mt19937 random(seed);
        vqchess::VVQGamer& game = *form.Game();
        // Waits for a pending reply and times it from the given moment. With the engine's timer
        // off nothing is pending, for instance when the pupil's move has ended the game, and no
        // sample is stored.
        const auto awaitReply = [&](Clock::time_point dropped) {
            if (!form.TimerEngineTime.Enabled()) return;
            TPlayEngine* monitor = SharedPlayMonitor();
            ASSERT_NE(monitor, nullptr);
            // Keeps a silent engine from hanging the test. Once the bound has passed with the
            // search still running, the tick below should leave the timer on, and the assertion
            // after it reports that.
            const auto bound = Clock::now() + std::chrono::seconds(60);
            while (monitor->Searching() && !monitor->Failed() && Clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Taken between the end of the search and the tick that plays the move. If the search
            // ends 1000 ms after the drop and the tick returns at 1004 ms, floor_ gets 1000 and
            // waited_ 1004; the 4 ms are the window's own share.
            const auto searched = Clock::now();
            form.TimerEngineTime.Fire();
            ASSERT_FALSE(form.TimerEngineTime.Enabled()) << "no reply within the bound";
            floor_.push_back(std::chrono::duration<double, std::milli>(searched - dropped).count());
            waited_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - dropped).count());
        };
        // Compares three things after a reply: the game against the rules, the board's 64 cells
        // against the game's position, and the selected list entry against the game's cursor.
        const auto checkShown = [&](const char* when) {
            bool legal = false;
            CheckedMoves(game, startFen, legal);
            EXPECT_TRUE(legal) << when;
            vqchess::TChessPosition shown;
            vqviews::LineToChessPosition(game, shown);
            for (int file = 0; file < 8; ++file)
                for (int rank = 0; rank < 8; ++rank)
                    EXPECT_EQ(shown.GetPiece(file, rank), form.theBoardGrid.GetPiece(file, rank))
                        << when << " ply " << game.LastPly() << " square " << file << rank;
            EXPECT_EQ(game.CurrentPly(), game.LastPly()) << when;
            EXPECT_EQ(form.theChessList.SelectedAddress(), game.CurrentIndex()) << when;
        };
        // Holds for a game the engine opens, whether its move is already made or still being
        // searched. A game the pupil opens has no ply and no running timer here, so it goes
        // straight to the loop.
        if (game.LastPly() > 0 || form.TimerEngineTime.Enabled()) {
            awaitReply(Clock::now());
            checkShown("the engine's first move");
        }
        // The mate label appears when the game is over, so a game may end with fewer pupil moves
        // than asked for.
        for (int i = 0; i < pupilMoves && form.lbMate->isHidden(); ++i) {
            // Moves are generated on a separate object, so the window's game is not disturbed.
            vqchess::TGenerator position = game;
            const auto moves = vqtesting::LegalSquarePairs(position);
            ASSERT_FALSE(moves.empty());
            const auto [from, to] = moves[random() % moves.size()];
            // Squares count 16 to a rank: e4 is 4 + 3 * 16 = 52, so 52 & 7 gives file 4 and 52 >>
            // 4 gives rank 3.
            const QPoint down = CellPixel(form.theBoardGrid, from & 7, from >> 4);
            const QPoint up = CellPixel(form.theBoardGrid, to & 7, to >> 4);
            const int plies = game.LastPly();
            // Read before the press, so the measured wait includes the handling of both mouse
            // events.
            const auto dropped = Clock::now();
            form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, down.x(), down.y());
            form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, up.x(), up.y());
            // Asks for more plies than before and not for exactly one more, as a reply may already
            // have been added when MouseUp returns.
            ASSERT_GT(game.LastPly(), plies) << "the pupil's drop made no move";
            awaitReply(dropped);
            checkShown("after a reply");
        }
        // Saved twice to show that a second save appends to the file and does not replace the
        // first.
        form.miSavePGNClick();
        form.miSavePGNClick();
    }

    QTemporaryDir folder_, home_;
    std::string oldHome_;
    // Milliseconds from the drop: to the reply on the board, and to the end of the search. Both
    // get one value per reply, so they stay equal in length.
    std::vector<double> waited_, floor_;
};

TEST_F(PlayFormRealTest, RandomPupilAgainstTheBuiltInEngineAndSjeng) {
    if (!vqtesting::RequireTool("/usr/games/fairymax") || !vqtesting::RequireTool("/usr/games/sjeng") ||
        !vqtesting::RequireTool("/usr/games/pgn-extract"))
        return;
    // The entry is an index into the course's engines. The third game starts from a set-up
    // position with castling rights left and lets the engine move first, as White.
    const struct {
        int entry;
        const char* fen;
        bool engineFirst;
        unsigned seed;
        int pupilMoves;
    } games[] = {
        {0, kStart, false, 7, kPupilMoves},
        {1, kStart, false, 11, kPupilMoves},
        {0, "r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 12", true, 5, 4},
    };
    std::vector<std::vector<std::string>> played;
    std::vector<std::string> failures;
    for (const auto& g : games) {
        CourseCfg->Current = g.entry;
        bool shown = false;
        // The window runs as a modal dialog, so the whole game is played inside this hook while
        // PlaySetUpPosition has not yet returned. It is set again for each game because it refers
        // to that game's row.
        vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
            if (auto* form = dynamic_cast<TPlayForm*>(&dialog)) {
                shown = true;
                Play(*form, g.seed, g.pupilMoves, g.fen);
                bool legal = false;
                played.push_back(CheckedMoves(*form->Game(), g.fen, legal));
                form->done(1);
                return;
            }
            // Opens in the middle of a drop when the random move promotes; the click chooses a
            // piece so that MouseUp can finish.
            if (dialog.findChild<QWidget*>("PromotionPalette1") != nullptr) {
                vqplatform::ClickAt(dialog, "PromotionPalette1", QPoint(112, 16));
                return;
            }
            // Any other dialog is unexpected. Its title, labels and the position are kept for the
            // report, and it is closed so that the test cannot hang on it.
            std::string text =
                "game " + std::to_string(played.size()) + " " + dialog.windowTitle().toStdString();
            if (TPlayForm* open = CurrentPlayForm())
                text +=
                    " at ply " + std::to_string(open->Game()->LastPly()) + " " + open->Game()->GetFenText();
            for (QLabel* label : dialog.findChildren<QLabel*>()) text += " | " + label->text().toStdString();
            failures.push_back(text);
            dialog.done(2);
        });
        PlaySetUpPosition(nullptr, g.fen, false, g.engineFirst);
        EXPECT_TRUE(shown) << g.entry;
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(failures.empty()) << failures.front();
        failures.clear();
        EXPECT_EQ(SharedPlayMonitor(), nullptr) << "the monitor goes with the window";
    }
    ASSERT_EQ(played.size(), 3u);
    std::printf("plies played: %zu, %zu, %zu\n", played[0].size(), played[1].size(), played[2].size());
    // Each game saved twice: six games, the moves as played.
    int rc = 0;
    // The options silence the running report, drop comments, write moves in coordinates and make
    // lines long enough to keep a game's moves on one line, which the parsing below needs.
    const std::string out =
        vqtesting::Capture({"/usr/games/pgn-extract", "-s", "--nocomments", "-w30000", "-Wuci", Pgn()}, &rc);
    EXPECT_EQ(rc, 0);
    std::vector<std::string> read;
    // A blank line comes both before the moves and before the next game's tags. The line after
    // each one is kept unless it is empty or starts with "[", which leaves one line of moves per
    // game.
    for (std::size_t at = out.find("\n\n"); at != std::string::npos; at = out.find("\n\n", at + 2)) {
        const std::size_t end = out.find('\n', at + 2);
        std::string line = out.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        if (!line.empty() && line[0] != '[') read.push_back(line);
    }
    ASSERT_EQ(read.size(), 6u) << out;
    for (std::size_t i = 0; i < 6; ++i) {
        std::string expected;
        for (const std::string& m : played[i / 2]) expected += m + " ";
        std::string got = read[i];
        // Lower case on both sides lets "a7a8Q" equal "a7a8q". The unsigned char matters because
        // tolower is undefined for negative values.
        std::transform(got.begin(), got.end(), got.begin(), [](unsigned char c) { return std::tolower(c); });
        // Only the beginning is compared, since the result follows the moves. The space after each
        // expected move makes the last one match as a whole word.
        EXPECT_TRUE(got.starts_with(expected)) << read[i] << "\n" << expected;
    }
    EXPECT_NE(out.find("[FEN \"r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 12\"]"), std::string::npos)
        << out;
    // Printed for the reader; no limit is set on the times.
    std::printf(
        "drop to the engine's move on the board: p50 %.1f ms, p99 %.1f ms; the search alone: p50 %.1f "
        "ms, p99 %.1f ms (%zu replies)\n",
        Percentile(waited_, 0.5), Percentile(waited_, 0.99), Percentile(floor_, 0.5),
        Percentile(floor_, 0.99), waited_.size());
}

}  // namespace
}  // namespace vqschool

namespace vqschool {
namespace {

TEST_F(PlayFormRealTest, MissingProgramTakesTheStartFailureRoad) {
    CourseCfg->Engines.push_back({1, 2, folder_.path().toStdString() + "/no-such-engine", "Ghost"});
    // The entry just added is the last one, so the game is set to use the program that does not
    // exist.
    CourseCfg->Current = static_cast<int>(CourseCfg->Engines.size()) - 1;
    std::vector<std::string> messages;
    bool played = false;
    vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& dialog) {
        if (auto* form = dynamic_cast<TPlayForm*>(&dialog)) {
            // Files and ranks count from 0, so e2 is file 4, rank 1.
            const vqchess::TPoint e2{4, 1}, e4{4, 3};
            form->theBoardGridCellMouseDown(vqplatform::TMouseButton::mbLeft, e2,
                                            form->theBoardGrid.GetPiece(e2.X, e2.Y));
            form->theBoardGridCellMouseUp(vqplatform::TMouseButton::mbLeft, e4);
            // Judged inside the hook, while the window still exists. The pupil's ply stands, the
            // pupil's clock runs, no search is awaited and the list can be used again.
            played = form->Game()->LastPly() == 1 && form->TimerTime.Enabled() &&
                     !form->TimerEngineTime.Enabled() && form->theChessList.Widget()->isEnabled();
            form->done(1);
            return;
        }
        // Every dialog other than the play window lands here; its label texts are collected so
        // that the start failure can be looked for afterwards.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty()) messages.push_back(label->text().toStdString());
        dialog.done(2);
    });
    PlaySetUpPosition(nullptr, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false, false);
    EXPECT_TRUE(played) << "the pupil keeps the move";
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Cannot start engine Ghost."), messages.end())
        << (messages.empty() ? "" : messages.front());
}

}  // namespace
}  // namespace vqschool
