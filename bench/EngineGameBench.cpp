// Exercises against the built-in engine in the main window (offscreen, on a
// private copy of the demo course, level 0): what the pupil waits for from
// the drop to the engine's move on the board, with the window's one-second
// engine timer as it runs, over three games of e-kq with seeded random
// moves for the pupil; beside it the engine monitor's own time from the
// search's start to its move for the same positions (the floor). A book
// answer: the lookup, the weighted choice and the check against the
// position, for the positions of the book's first plies.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "BenchDemoCourse.h"
#include "base/TIniFile.h"
#include "chess/TLine.h"
#include "school/EngineGameServices.h"
#include "school/core/TEngineGame.h"
#include "school/core/TExerciseRun.h"
#include "views/TBoardGrid.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the values by copy, so sorting leaves the caller's order alone. The rank is rounded to the
// nearest index: for 100 values and p = 0.99, 0.99 * 99 + 0.5 = 98.51 picks index 98. The empty
// case returns first because size() - 1 would wrap around.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Finds a square's pixels by asking the board itself which square lies under a point, in steps of
// 4 pixels, so it needs no knowledge of cell size or orientation. The first hit is near the cell's
// upper left corner, and the 6 pixels move the point inside. A square that is not found gives (-1,
// -1).
QPoint Cell(const vqviews::TBoardGrid& board, int file, int rank) {
    for (int y = 0; y < board.Height(); y += 4)
        for (int x = 0; x < board.Width(); x += 4) {
            std::uint16_t piece = 0;
            const vqchess::TPoint p = board.PieceAtMouse(x, y, piece);
            if (p.X == file && p.Y == rank) return {x + 6, y + 6};
        }
    return {-1, -1};
}

// Every node is compared, so with equal texts the last match ends up selected. Without a match the
// selection stays as it was.
void SelectExercise(vqschool::TMainForm& form, const std::string& key) {
    vqschool::TContents& tree = *form.ContentsPractice;
    for (vqschool::TContentsNode* n = tree.Model().First(); n != nullptr; n = tree.Model().Next(n))
        if (n->Text == key) tree.setCurrentItem(tree.ItemOf(n));
}

void BM_EngineGameReplyWait(benchmark::State& state) {
    QTemporaryDir folder;
    if (!vqbench::PrepareDemoCourse(state, folder)) return;
    const std::string to = folder.path().toStdString(), bin = vqplatform::ProgramFolder().toStdString();
    std::filesystem::create_directory(to + "/BookData");
    // The files go into the private folder, and copy_file throws if the target already exists, so
    // the folder must not hold them beforehand.
    for (const char* ext : {".hsh", ".elm"})
        std::filesystem::copy_file(bin + "/BookData/VqBookL" + ext, to + "/BookData/VqBookL" + ext);
    std::filesystem::create_directory(to + "/WCrafty");
    std::filesystem::copy_file(bin + "/WCrafty/WCrafty.exe", to + "/WCrafty/WCrafty.exe");
    {
        // The settings must be on disk before StartProgram runs on this folder, hence the explicit
        // UpdateFile in a scope of its own.
        vqbase::TIniFile ini(to + "/school.INI");
        ini.WriteInteger("Window1", "CurrentBase", 2);
        ini.WriteInteger("TEngThinkInt", "TEngThinkInt", 0);
        ini.UpdateFile();
    }
    vqschool::TMainFormHooks hooks;
    // The hooks have to be filled in here, since StartProgram below takes them over by move.
    vqschool::HookEngineGames(hooks);
    auto program = vqbench::StartProgram(folder, std::move(hooks));
    vqschool::TMainForm& form = program->MainForm();
    if (form.EngineMonitor == nullptr || form.EngineMonitor->Failed()) {
        state.SkipWithError("the built-in engine does not run");
        return;
    }
    // Each reply that the engine had to search for adds one entry to waits and one to positions,
    // so the floor is measured on the same positions as the waits.
    std::vector<double> waits, floors;
    std::vector<std::unique_ptr<vqchess::TLine>> positions;
    std::mt19937 random(108);
    for (auto _ : state) {
        for (int game = 0; game < 3; ++game) {
            // Going to another exercise first makes the selection of e-kq a real change each time;
            // selecting the current item again would start no new game.
            SelectExercise(form, "e-kr");
            SelectExercise(form, "e-kq");
            vqschool::TExerciseRun& run = *form.ExerciseRun();
            while (!run.Finished) {
                // The moves are generated on a separate line built from the FEN, which leaves the
                // running game untouched.
                vqchess::TLine here;
                here.SetFEN(run.Gamer.Game->GetFEN());
                here.GenerateMoves();
                // Mate or stalemate: there is nothing to play, and the modulo below would divide
                // by zero.
                if (here.MoveCount() == 0) break;
                const vqchess::TMoveCode m = here.Move(static_cast<int>(random() % here.MoveCount()));
                const QPoint a = Cell(form.theBoardGrid, vqchess::SquareFile(vqchess::MoveFromSquare(m)),
                                      vqchess::SquareRank(vqchess::MoveFromSquare(m)));
                const QPoint b = Cell(form.theBoardGrid, vqchess::SquareFile(vqchess::MoveToSquare(m)),
                                      vqchess::SquareRank(vqchess::MoveToSquare(m)));
                // The clock starts after both Cell scans, so the search for pixels is not part of
                // the pupil's wait.
                const auto start = Clock::now();
                form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
                form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
                if (!form.EngineGame()->Thinking()) continue;  // the run ended, or the book answered
                // Keeps the position the engine is thinking about, after the pupil's move and
                // before the reply. It is a copy because the game goes on.
                auto searched = std::make_unique<vqchess::TLine>();
                vqchess::TGameData data;
                run.Gamer.Game->GetGameData(data);
                searched->LoadGameData(data);
                positions.push_back(std::move(searched));
                while (form.EngineGame()->Thinking()) {
                    // The window's engine timer fires only while events are processed, so without
                    // this call the reply would never reach the board. The short sleep keeps the
                    // loop from taking a whole core.
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    QThread::msleep(1);
                }
                waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
    }
    // The floor: the monitor alone, polled every millisecond.
    vqschool::TMonitorEngine& engine = static_cast<vqschool::TMonitorEngine&>(*form.EngineMonitor);
    for (const auto& line : positions) {
        // Set anew for each position, before the clock starts.
        for (const vqschool::TEngineTimeControl& r : vqschool::EngineTimeControls(0, false, 0))
            engine.SetTimeControl(r);
        const auto start = Clock::now();
        // The wait below sleeps 200 microseconds at a time, so a floor can exceed the true search
        // time by about that much. A failed engine also ends it.
        engine.StartSearch(line->GetFEN(), *line);
        while (engine.Searching() && !engine.Failed()) QThread::usleep(200);
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["replies"] = static_cast<double>(waits.size());
    state.counters["wait_p50_ms"] = Percentile(waits, 0.5);
    state.counters["wait_p99_ms"] = Percentile(waits, 0.99);
    state.counters["floor_p50_ms"] = Percentile(floors, 0.5);
    state.counters["floor_p99_ms"] = Percentile(floors, 0.99);
    form.close();
}
// One iteration already plays three games, and the results are in the counters; the time reported
// for the iteration also includes the floor searches' share of work outside the loop in no way.
BENCHMARK(BM_EngineGameReplyWait)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EngineGameBookAnswer(benchmark::State& state) {
    auto book =
        vqschool::TCourseBook::Open(vqschool::CourseBookName(vqplatform::ProgramFolder().toStdString()));
    if (book == nullptr) {
        state.SkipWithError("the demo course's book is not installed");
        return;
    }
    std::mt19937 random(5);
    // Replaces the book's random source with a seeded one from 0 to 99, so runs repeat. The
    // generator is captured by reference and must live as long as choices are made.
    book->Random = [&random] { return static_cast<std::int32_t>(random() % 100); };
    std::vector<std::unique_ptr<vqchess::TLine>> positions;
    const char* lines[] = {"", "e2e4", "e2e4 c7c5", "d2d4 g8f6"};
    std::vector<std::string> fens;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        positions.push_back(std::make_unique<vqchess::TLine>());
        vqchess::TLine& line = *positions.back();
        line.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::istringstream words(lines[i]);
        for (std::string w; words >> w;) {
            vqchess::TMoveCode move;
            // Each move is added before the next pair is parsed, so "e2e4 c7c5" is read as White's
            // move and then Black's reply.
            line.ParseSquarePair(w, move);
            line.AddRebuiltMove(move);
        }
        // Prepared here so that the timed loop does not pay for writing FENs. The index is the
        // same as in positions.
        fens.push_back(line.GetFEN());
    }
    std::size_t i = 0, answered = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % positions.size();
        // The lookup comes first because the choice below draws from the entries it found. No
        // entries means no answer.
        if (book->LookUp(fens[k]) > 0) {
            const vqchess::TMoveCode m =
                vqschool::LegalMoveOf(*positions[k], book->ChooseWeightedBookMove(85));
            // A book move that does not fit the position comes back as the null move and is not
            // counted.
            answered += vqchess::MoveIsNull(m) ? 0 : 1;
        }
    }
    // A share and not a rate: three answers in four lookups give 0.75. The maximum guards against
    // division by zero.
    state.counters["answered"] =
        static_cast<double>(answered) / static_cast<double>(std::max<std::size_t>(i, 1));
}
BENCHMARK(BM_EngineGameBookAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace
