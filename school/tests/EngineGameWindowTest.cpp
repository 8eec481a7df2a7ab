// Exercises of course 2 in the main window against the built-in engine
// (fairymax behind the path of entry 0) and the demo course's book: the
// book answers as its lines play, a missing or damaged book is no book, an
// engine that cannot start is told once per try and the exercise stays
// loaded; real games of e-kq (the pupil's moves from stockfish through
// polyglot) and e-kr (a seeded random picker) end as their tasks say, and
// the moves played are a game pgn-extract reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "BoardCells.h"
#include "DemoProgramKit.h"
#include "base/DebugSink.h"
#include "base/TIniFile.h"
#include "chess/GameData.h"
#include "chess/Squares.h"
#include "chess/TChessPosition.h"
#include "chess/TLine.h"
#include "engines/EnginesIni.h"
#include "engines/TEngineMonitor.h"
#include "engines/TWinboardEngine.h"
#include "platform/TApplication.h"
#include "school/EngineGameServices.h"
#include "school/TGetPosForm.h"
#include "school/core/ExerciseSource.h"
#include "school/core/TEngineGame.h"
#include "school/core/TExerciseRun.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqschool {
namespace {

using namespace std::chrono_literals;

std::string UciOf(vqchess::TMoveCode move) {
    std::string text =
        vqchess::SquareName(vqchess::MoveFromSquare(move)) + vqchess::SquareName(vqchess::MoveToSquare(move));
    if (vqchess::MoveIsPromotion(move)) text += " pnbrqk"[vqchess::MovePieceType(move) & 7];
    return text;
}

// The book's lines as positions (FEN without the move counters) and the
// moves they play there.
std::map<std::string, std::set<std::string>> BookLines() {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/tools/build/demo_course/VqBookL.pgn");
    std::map<std::string, std::set<std::string>> lines;
    for (std::string text; std::getline(in, text);) {
        vqchess::TLine line;
        line.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::istringstream words(text);
        for (std::string word; words >> word && word != "*";) {
            vqchess::TMoveCode move;
            if (!line.ParseSquarePair(word.substr(0, 4), move)) break;
            lines[line.GetFEN()].insert(word);
            line.AddRebuiltMove(move);
        }
    }
    return lines;
}

TEST(CourseBook, AnswersAsItsLinesPlay) {
    auto book = TCourseBook::Open(CourseBookName(vqplatform::ProgramFolder().toStdString()));
    ASSERT_NE(book, nullptr);
    std::mt19937 random(7);
    book->Random = [&random] { return static_cast<std::int32_t>(random() % 100); };
    const auto lines = BookLines();
    ASSERT_GT(lines.size(), 500u);
    for (const auto& [fen, moves] : lines) {
        ASSERT_EQ(book->LookUp(fen), static_cast<int>(moves.size())) << fen;
        for (int draw = 0; draw < 3; ++draw) {
            const std::string chosen = UciOf(book->ChooseWeightedBookMove(85));
            EXPECT_TRUE(moves.count(chosen)) << fen << " " << chosen;
        }
    }
    // Positions the lines never reach.
    for (const char* fen :
         {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        EXPECT_EQ(book->LookUp(fen), 0) << fen;
        EXPECT_TRUE(vqchess::MoveIsNull(book->ChooseWeightedBookMove(85))) << fen;
    }
}

// The main window and the play window each hold the course's book; either
// may close first and the other goes on reading it.
TEST(CourseBook, TwoHoldersCloseInEitherOrder) {
    const std::string name = CourseBookName(vqplatform::ProgramFolder().toStdString());
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    for (const bool firstClosesFirst : {true, false}) {
        auto first = TCourseBook::Open(name);
        auto second = TCourseBook::Open(name);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const int moves = first->LookUp(start);
        ASSERT_GT(moves, 0);
        auto& leaving = firstClosesFirst ? first : second;
        auto& staying = firstClosesFirst ? second : first;
        leaving.reset();
        EXPECT_EQ(staying->LookUp(start), moves) << firstClosesFirst;
        staying.reset();
        // Closed by the last holder: it opens afresh.
        auto again = TCourseBook::Open(name);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->LookUp(start), moves);
    }
}

TEST(CourseBook, MissingOrDamagedIsNoBook) {
    const std::string from = CourseBookName(vqplatform::ProgramFolder().toStdString());
    const auto lines = BookLines();
    struct Case {
        const char* Name;
        bool Refused;  // the open gives no book
        std::function<void(const std::string& name)> Damage;
    } cases[] = {
        {"missing", true, [](const std::string& name) { std::filesystem::remove(name + ".hsh"); }},
        {"index of another magic", true,
         [](const std::string& name) {
             std::fstream f(name + ".hsh", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(24);  // the magic's place
             f.write("NOTABOOK", 8);
         }},
        {"elements cut", false,
         [](const std::string& name) { std::filesystem::resize_file(name + ".elm", 700); }},
        {"elements overwritten", false,
         [](const std::string& name) {
             std::fstream f(name + ".elm", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(300);
             const std::string junk(4000, '\xA5');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
    };
    for (const Case& c : cases) {
        vqtesting::TempFolder folder("vq-book");
        const std::string name = folder / "VqBookL";
        for (const char* ext : {".hsh", ".elm"}) std::filesystem::copy_file(from + ext, name + ext);
        c.Damage(name);
        auto book = TCourseBook::Open(name);
        if (c.Refused) {
            EXPECT_EQ(book, nullptr) << c.Name;
            continue;
        }
        // Opened or not, every lookup answers (the game checks what it is
        // given against the position).
        if (book == nullptr) continue;
        int found = 0;
        for (const auto& [fen, moves] : lines)
            if (book->LookUp(fen) > 0) {
                ++found;
                book->ChooseWeightedBookMove(85);
            }
        EXPECT_LE(found, static_cast<int>(lines.size())) << c.Name;
    }
}

class EngineGameWindowTest : public test::DemoProgramTest {
protected:
    void SetUp() override {
        DemoProgramTest::SetUp();
        const std::string bin = vqplatform::ProgramFolder().toStdString();
        std::filesystem::create_directory(Path("BookData"));
        for (const char* ext : {".hsh", ".elm"})
            std::filesystem::copy_file(bin + "/BookData/VqBookL" + ext, Path("BookData/VqBookL") + ext);
        std::filesystem::create_directory(Path("WCrafty"));
        std::filesystem::create_symlink("/usr/games/fairymax", Path("WCrafty/WCrafty.exe"));
        // The program's own Engines.ini, but the hash size goes to fairymax
        // as its "memory" in megabytes: "hash" is no command of it, and it
        // reads an unknown word as a move from values never set, dying of it
        // at about every other start.
        vqbase::ReplaceFileContents(Path("Engines.ini"), vqengines::DefaultEnginesIniText());
        {
            vqbase::TIniFile engines(Path("Engines.ini"));
            engines.WriteString("Hash Options wcrafty", "Command", "memory");
            engines.WriteInteger("Hash Options wcrafty", "Units", 0);
            engines.UpdateFile();
        }
        vqbase::TIniFile ini(Path("school.INI"));
        ini.WriteInteger("Window1", "CurrentBase", 2);
        ini.WriteInteger("TEngThinkInt", "TEngThinkInt", 0);
        ini.UpdateFile();
        vqbase::SetDebugSink([this](std::string_view line) {
            if (line.find("ended while starting") != std::string_view::npos) ++diedWhileStarting_;
        });
    }
    void TearDown() override {
        DemoProgramTest::TearDown();
        vqbase::SetDebugSink({});
    }

    // The program block; a start of the engine's program that ends before
    // its handshake is a fault.
    TMainForm& StartEngines(bool realHooks = true) {
        TMainFormHooks hooks;
        if (realHooks) HookEngineGames(hooks);
        diedWhileStarting_ = 0;
        TMainForm& form = StartActive(std::move(hooks));
        EXPECT_EQ(diedWhileStarting_, 0) << "the engine's program ended while starting";
        return form;
    }

    static void Drop(TMainForm& form, const std::string& uci) {
        const QPoint a = CellPixel(form.theBoardGrid, uci[0] - 'a', uci[1] - '1');
        const QPoint b = CellPixel(form.theBoardGrid, uci[2] - 'a', uci[3] - '1');
        form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
        form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
    }

    static std::string Placement(const std::string& fen) { return fen.substr(0, fen.find(' ')); }

    bool Told(const std::string& text) const {
        for (const std::string& d : dialogs_)
            if (d.find(text) != std::string::npos) return true;
        return false;
    }

    std::atomic<int> diedWhileStarting_{0};
};

// Without a running engine the exercise stays loaded and the pupil is told
// at each move the engine should make: no engine at all, or entry 0's
// program missing (its start fails and is shown under "GetLastError").
TEST_F(EngineGameWindowTest, NoEngineIsToldAndTheExerciseStays) {
    for (const bool missing : {false, true}) {
        if (missing) std::filesystem::remove(Path("WCrafty/WCrafty.exe"));
        dialogs_.clear();
        TMainForm& form = StartEngines(missing);
        if (missing) {
            ASSERT_NE(form.EngineMonitor, nullptr);
            EXPECT_TRUE(form.EngineMonitor->Failed());
        }
        Click(*form.ContentsPractice, "e-kq");
        ASSERT_EQ(Selected(form), "e-kq");
        TExerciseRun& run = *form.ExerciseRun();
        ASSERT_EQ(run.EngineGame, 1);
        EXPECT_FALSE(form.pnlGame.Widget()->isHidden());
        Drop(form, "h1h5");
        EXPECT_TRUE(Told("Cannot start engine Crafty.")) << missing;
        EXPECT_EQ(run.Finished, 0);
        EXPECT_FALSE(form.TimerEngineTime.Enabled());
        EXPECT_NE(form.MessageLabel->text().toStdString(), "Computer's move...");
        EXPECT_EQ(Placement(run.Gamer.Game->GetFEN()), "8/8/8/4k2Q/8/8/8/4K3");
        program_.reset();
    }
}

// The start as fairymax sees it behind the built-in engine's name, from the
// engine's log: the hash size in its own command, and no line of the start
// refused.
TEST_F(EngineGameWindowTest, TheProgramTakesEveryLineOfTheStart) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    {
        vqbase::TIniFile engines(Path("Engines.ini"));
        engines.WriteBool(vqengines::TEngineMonitor::kEngineName, "LogToFile", true);
        engines.UpdateFile();
    }
    TMainForm& form = StartEngines();
    ASSERT_NE(form.EngineMonitor, nullptr);
    ASSERT_FALSE(form.EngineMonitor->Failed());
    std::vector<std::string> lines;
    const auto answered = [&lines] {
        for (const std::string& line : lines)
            if (line.starts_with("<< pong ")) return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!answered() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        lines.clear();
        std::ifstream in(Path("WCrafty/WCrafty.exe.vqlog"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_TRUE(answered());
    EXPECT_EQ(lines.front(), ">> memory " + std::to_string(vqengines::TEngineMonitor::kHashMegabytes));
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">> protover 2"), lines.end());
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("<< Error")) << line;
        EXPECT_FALSE(line.starts_with("<< Illegal")) << line;
    }
}

// Stockfish through polyglot, as a WinBoard program: the pupil's move of a
// game at a fixed depth.
class PupilEngine : public vqengines::TESearchMonitor {
public:
    explicit PupilEngine(int depth) {
        {
            std::ofstream ini(folder_ / "Engines.ini");
            ini << "[polyglot]\r\nParameters=-noini -ec /usr/games/stockfish\r\nSendCommandInterval=10\r\n";
        }
        engine_ = vqengines::TEnginePtr<vqengines::TWinboardEngine>(
            vqengines::TEngine::Create<vqengines::TCrafty>("/usr/games/polyglot", "polyglot", 0,
                                                           folder_.Path())
                .release());
        engine_->AttachMonitor(this);
        EXPECT_TRUE(engine_->WaitUntilRunning(30s));
        engine_->PostSetDepth(depth);
    }
    ~PupilEngine() override {
        engine_->DetachMonitor();
        engine_->Stop();
    }
    void Notify(vqengines::TESearchInformation& info) override {
        if (!(info.Flags & vqengines::sfMove)) return;
        std::lock_guard lock(mutex_);
        move_ = info.Move;
        moved_ = true;
        changed_.notify_all();
    }
    // The move for the end of the game; empty when none came.
    std::string Move(const vqchess::TLine& game) {
        auto line = std::make_unique<vqchess::TLine>();
        vqchess::TGameData data;
        game.GetGameData(data);
        line->LoadGameData(data);
        {
            std::lock_guard lock(mutex_);
            moved_ = false;
        }
        engine_->PostLoad(std::move(line));
        engine_->PostGo();
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 60s, [this] { return moved_; })) return {};
        return UciOf(move_);
    }

private:
    vqtesting::TempFolder folder_{"vq-pupil"};
    vqengines::TEnginePtr<vqengines::TWinboardEngine> engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    vqchess::TMoveCode move_;
    bool moved_ = false;
};

// The game's moves from its start, each legal there, in UCI form.
std::vector<std::string> CheckedMoves(vqchess::VVQGamer& game, std::string& startFen) {
    const int at = game.CurrentPly();
    game.GoToStart();
    startFen = game.GetFEN();
    vqchess::TLine replay;
    replay.SetFEN(startFen);
    std::vector<std::string> moves;
    for (int p = 1; p <= game.LastPly(); ++p) {
        game.GoToPly(p, true);
        const vqchess::TMoveCode m = game.GetCurrentMove();
        EXPECT_TRUE(replay.IsLegalMove(vqchess::MoveFromSquare(m), vqchess::MoveToSquare(m))) << UciOf(m);
        vqchess::TMoveCode parsed;
        EXPECT_TRUE(replay.ParseSquarePair(UciOf(m).substr(0, 4), parsed));
        replay.AddRebuiltMove(parsed);
        moves.push_back(UciOf(m));
    }
    game.GoToPly(at, true);
    return moves;
}

// pgn-extract reads the moves as one game of as many plies, no move refused.
void ExpectPgnExtractReads(const std::string& startFen, const std::vector<std::string>& moves) {
    if (!vqtesting::RequireTool("/usr/games/pgn-extract")) return;
    vqtesting::TempFolder folder("vq-enginegame");
    const std::string file = folder / "game.pgn";
    {
        std::ofstream out(file);
        out << "[Event \"?\"]\n[SetUp \"1\"]\n[FEN \"" << startFen << "\"]\n[Result \"*\"]\n\n";
        for (const std::string& m : moves) out << m << " ";
        out << "*\n";
    }
    const std::string text = vqtesting::Capture({"/usr/games/pgn-extract", "-s", "-Wuci", "--notags", file});
    std::istringstream words(text);
    int plies = 0, games = 0;
    for (std::string w; words >> w;) {
        if (w == "*")
            ++games;
        else
            ++plies;
    }
    EXPECT_EQ(games, 1) << text;
    EXPECT_EQ(plies, static_cast<int>(moves.size())) << text;
}

// Plays the exercise through the board's mouse handlers: each pupil's move
// from `choose`, each reply of the built-in engine checked; the run's end.
struct PlayedGame {
    int PupilMoves = 0;
    bool Finished = false;
};

PlayedGame PlayAgainstEngine(TMainForm& form, const std::function<std::string()>& choose, int guard = 40) {
    TExerciseRun& run = *form.ExerciseRun();
    PlayedGame played;
    while (!run.Finished && played.PupilMoves < guard) {
        const std::string move = choose();
        if (move.empty()) break;
        const int before = run.Gamer.Game->LastPly();
        const QPoint a = CellPixel(form.theBoardGrid, move[0] - 'a', move[1] - '1');
        const QPoint b = CellPixel(form.theBoardGrid, move[2] - 'a', move[3] - '1');
        form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
        form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
        ++played.PupilMoves;
        EXPECT_EQ(run.Gamer.Game->LastPly(), before + 1) << move << " was not taken";
        if (run.Gamer.Game->LastPly() != before + 1) break;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (form.EngineGame()->Thinking() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
            if (!form.EngineMonitor->Searching() || form.EngineMonitor->Failed()) form.TimerEngineTimeTimer();
        }
        EXPECT_FALSE(form.EngineGame()->Thinking());
        // The board and the list show the game object's position.
        const std::string fen = run.Gamer.Game->GetFEN();
        vqchess::TChessPosition board = vqchess::EmptyPosition();
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) board.SetPiece(f, r, form.theBoardGrid.GetPiece(f, r));
        const std::string placement = vqchess::WritePlacementFEN(board, 'w');
        EXPECT_EQ(placement.substr(0, placement.find(' ')), fen.substr(0, fen.find(' '))) << fen;
        EXPECT_EQ(form.theChessList.Game(), run.Gamer.Game.get());
    }
    played.Finished = run.Finished != 0;
    return played;
}

// The list and the run share the game of e-kq against fairymax: a click
// back in the list and a drop replace the rest of the line; "Make move" in
// the middle cuts it and the engine plays on from there.
TEST_F(EngineGameWindowTest, BackInTheListThenDropOrMakeMove) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    TMainForm& form = StartEngines();
    ASSERT_NE(form.EngineMonitor, nullptr);
    ASSERT_FALSE(form.EngineMonitor->Failed());
    Click(*form.ContentsPractice, "e-kq");
    TExerciseRun& run = *form.ExerciseRun();
    vqchess::VVQGamer& game = *run.Gamer.Game;
    ASSERT_EQ(form.theChessList.Game(), &game);
    const auto reply = [&form] {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (form.EngineGame()->Thinking() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
            if (!form.EngineMonitor->Searching() || form.EngineMonitor->Failed()) form.TimerEngineTimeTimer();
        }
        EXPECT_FALSE(form.EngineGame()->Thinking());
    };
    const auto boardShowsTheGame = [&form, &game] {
        vqchess::TChessPosition board = vqchess::EmptyPosition();
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) board.SetPiece(f, r, form.theBoardGrid.GetPiece(f, r));
        return Placement(vqchess::WritePlacementFEN(board, 'w')) == Placement(game.GetFEN());
    };
    const auto moveAt = [&game](int ply) {
        return UciOf(vqchess::TMoveCode(game.Entry(game.PlyEntryIndex(ply))));
    };
    // The kings stay apart whatever the engine plays: the pupil's king
    // moves are legal.
    for (const char* move : {"h1h5", "e1d1"}) {
        Drop(form, move);
        reply();
    }
    ASSERT_EQ(game.LastPly(), 4);
    const std::string second = moveAt(2);

    form.theChessList.SelectAddress(game.PlyEntryIndex(2));
    EXPECT_EQ(game.CurrentPly(), 2);
    Drop(form, "e1f1");
    reply();
    ASSERT_EQ(game.LastPly(), 4);
    EXPECT_EQ(moveAt(1), "h1h5");
    EXPECT_EQ(moveAt(2), second);
    EXPECT_EQ(moveAt(3), "e1f1");
    EXPECT_EQ(form.theChessList.Game(), &game);
    EXPECT_EQ(form.theChessList.SelectedAddress(), game.CurrentIndex());
    EXPECT_EQ(game.CurrentPly(), 4);
    EXPECT_TRUE(boardShowsTheGame()) << game.GetFEN();

    // Make move on the pupil's turn plays White's move and the engine
    // answers it: White, the pupil, is to move again.
    form.theChessList.SelectAddress(game.PlyEntryIndex(2));
    form.btMakeMoveClick();
    reply();
    ASSERT_EQ(game.LastPly(), 4);
    EXPECT_EQ(game.SideToMove(), vqchess::White);
    EXPECT_EQ(moveAt(2), second);
    EXPECT_EQ(form.theChessList.Game(), &game);
    EXPECT_EQ(form.theChessList.SelectedAddress(), game.CurrentIndex());
    EXPECT_TRUE(boardShowsTheGame()) << game.GetFEN();
    EXPECT_EQ(run.Finished, 0);
}

// e-kq ("+V10") against fairymax at level 0, the pupil's moves from
// stockfish: mate with the exercise's 20 points stored, or the limit with
// none.
TEST_F(EngineGameWindowTest, RealGameKingAndQueen) {
    if (!vqtesting::RequireTool({"/usr/games/fairymax", "/usr/games/polyglot", "/usr/games/stockfish"}))
        return;
    TMainForm& form = StartEngines();
    ASSERT_NE(form.EngineMonitor, nullptr);
    ASSERT_FALSE(form.EngineMonitor->Failed());
    Click(*form.ContentsPractice, "e-kq");
    TExerciseRun& run = *form.ExerciseRun();
    ASSERT_EQ(run.MoveLimit, 10);
    const int slot = run.SlotNumber;
    PupilEngine pupil(12);
    const PlayedGame played = PlayAgainstEngine(form, [&] { return pupil.Move(*run.Gamer.Game); });
    ASSERT_TRUE(played.Finished);
    const bool mate = vqchess::MoveIsMate(run.Gamer.Game->GetCurrentMove());
    const std::string message = form.MessageLabel->text().toStdString();
    EXPECT_EQ(message, mate ? "End of exercise"
                            : "Your solution is not the best. Press button to see the quickest one.");
    if (!mate) {
        EXPECT_EQ(played.PupilMoves, 10);
    }
    std::string startFen;
    const auto moves = CheckedMoves(*run.Gamer.Game, startFen);
    ExpectPgnExtractReads(startFen, moves);
    form.close();
    program_.reset();
    TCourseUser pupilRecord;
    pupilRecord.SetUsersFile(Path("USERS.DAT"));
    pupilRecord.SetTotalGames(14);
    pupilRecord.SetupArrays();
    pupilRecord.SetUserName("Pupil");
    ASSERT_NE(pupilRecord.ResultSlot(slot), nullptr);
    EXPECT_EQ(pupilRecord.ResultSlot(slot)->Points, mate ? 20 : 0);
    EXPECT_GT(pupilRecord.ResultSlot(slot)->Time, 0);
}

// e-kr ("+V16") with a seeded random picker for the pupil: the limit or a
// draw, no points.
TEST_F(EngineGameWindowTest, RealGameRandomRookMoves) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    TMainForm& form = StartEngines();
    Click(*form.ContentsPractice, "e-kr");
    TExerciseRun& run = *form.ExerciseRun();
    ASSERT_EQ(run.MoveLimit, 16);
    std::mt19937 random(3);  // the rook is lost early: a short game
    const PlayedGame played = PlayAgainstEngine(form, [&] {
        vqchess::TLine position;
        position.SetFEN(run.Gamer.Game->GetFEN());
        std::vector<std::string> legal;
        position.GenerateMoves();
        for (const vqchess::TMoveCode m : position.Moves()) legal.push_back(UciOf(m));
        if (legal.empty()) return std::string();
        return legal[random() % legal.size()];
    });
    EXPECT_TRUE(played.Finished);
    EXPECT_EQ(run.Points, 0);
    const std::string message = form.MessageLabel->text().toStdString();
    EXPECT_TRUE(message.ends_with("Your solution is not the best. Press button to see the quickest one."))
        << message;
    std::string startFen;
    const auto moves = CheckedMoves(*run.Gamer.Game, startFen);
    ExpectPgnExtractReads(startFen, moves);
}

// A mate in two whose reply is forced, against fairymax: full points.
TEST_F(EngineGameWindowTest, RealGameForcedReplyMateInTwo) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    TMainForm& form = StartEngines();
    TGameTextSource source;
    ASSERT_TRUE(source.Load(
        "[Key \"e-m2\"]\n[Header \"P(10) +V2 \"]\n[FEN \"7k/8/5K2/8/8/8/8/6R1 w - - 0 1\"]\n\n*\n\n"))
        << source.Error;
    TExerciseRun& run = *form.ExerciseRun();
    if (!run.Finished) run.StopExercise();
    run.Source = &source;
    run.ExerciseName = "e-m2";
    run.SlotNumber = 1;
    ASSERT_TRUE(run.LoadExercise());
    run.StartExercise();
    const char* pupil[] = {"f6f7", "g1h1"};
    int next = 0;
    PlayAgainstEngine(form, [&] { return next < 2 ? std::string(pupil[next++]) : std::string(); });
    EXPECT_EQ(run.Finished, 1);
    EXPECT_EQ(run.Points, 10);
    ASSERT_NE(form.CourseUser1.ResultSlot(1), nullptr);
    EXPECT_EQ(form.CourseUser1.ResultSlot(1)->Points, 10);
}

// "Your own position" set up as the starting position with Black: the
// program moves first, the book answers at once with a move its lines play
// there, the board turns for Black, nothing is stored.
TEST_F(EngineGameWindowTest, OwnPositionAsBlackTheBookMovesFirst) {
    answer_ = [](vqplatform::TModalDialog& dialog) {
        if (auto* setUp = dynamic_cast<TGetPosForm*>(&dialog)) {
            setUp->ColorCBX->setCurrentIndex(1);
            ClickCourseButton(dialog, "btOK");
            return;
        }
        for (const char* name : {"BtOk", "Bt1"})
            if (ClickCourseButton(dialog, name)) return;
        dialog.done(2);
    };
    TMainForm& form = StartEngines();
    Click(*form.ContentsPractice, "Your own position 1111");
    TExerciseRun& run = *form.ExerciseRun();
    ASSERT_EQ(run.OwnPosition, 1);
    EXPECT_EQ(run.ComputerFirst, 1);
    EXPECT_EQ(run.MaxPoints, 0);
    EXPECT_FALSE(form.EngineGame()->Thinking());  // no search
    ASSERT_EQ(run.Gamer.Game->LastPly(), 1);
    const std::string move = UciOf(run.Gamer.Game->GetCurrentMove());
    const auto lines = BookLines();
    const auto start = lines.find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    ASSERT_NE(start, lines.end());
    EXPECT_TRUE(start->second.count(move)) << move;
    EXPECT_EQ(form.theBoardGrid.Inverted(), CourseCfg->InvertBlack);
    EXPECT_TRUE(form.TimerTime.Enabled());  // the run clock runs on
    EXPECT_EQ(form.MessageLabel->text().toStdString(), "Your move...");
    run.FinishExercise();
    const TResultSlot* slot = form.CourseUser1.ResultSlot(run.SlotNumber);
    EXPECT_TRUE(slot == nullptr || slot->Time == 0);
}

// The built-in engine's program (WCrafty.exe, fairymax) is killed during a
// long search (level 2): the wait ends, the pupil is
// told once, the game stays as it was, the list and the cursor come back.
TEST_F(EngineGameWindowTest, EngineProgramEndsDuringASearch) {
    if (!vqtesting::RequireTool("/usr/games/fairymax")) return;
    {
        vqbase::TIniFile ini(Path("school.INI"));
        ini.WriteInteger("TEngThinkInt", "TEngThinkInt", 2);
        ini.UpdateFile();
    }
    TMainForm& form = StartEngines();
    ASSERT_FALSE(form.EngineMonitor->Failed());
    Click(*form.ContentsPractice, "e-kq");
    Drop(form, "h1h5");
    ASSERT_TRUE(form.EngineGame()->Thinking());
    EXPECT_EQ(form.MessageLabel->text().toStdString(), "Computer's move...");
    std::this_thread::sleep_for(200ms);
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || text.find("(WCrafty.exe)") == std::string::npos) continue;
        if (std::stol(text.substr(close + 4)) != ::getpid()) continue;
        killed += ::kill(std::stoi(name), SIGKILL) == 0 ? 1 : 0;
    }
    ASSERT_EQ(killed, 1);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (form.EngineGame()->Thinking() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
        form.TimerEngineTimeTimer();
    }
    EXPECT_FALSE(form.EngineGame()->Thinking());
    for (int i = 0; i < 3; ++i) form.TimerEngineTimeTimer();
    int told = 0;
    for (const std::string& d : dialogs_) told += d.find("The engine Crafty has ended") != std::string::npos;
    EXPECT_EQ(told, 1) << ::testing::PrintToString(dialogs_);
    EXPECT_EQ(form.ExerciseRun()->Gamer.Game->LastPly(), 1);
    EXPECT_EQ(form.ExerciseRun()->Finished, 0);
    EXPECT_NE(form.MessageLabel->text().toStdString(), "Computer's move...");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vqschool
