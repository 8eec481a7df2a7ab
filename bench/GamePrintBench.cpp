// The game printer: laying out and recording every game of the PGN tool's
// opening file with the default options, and one long game (300 plies, 50
// variations, comments, 10 diagrams), against the floor: the same main
// lines written as plain WriteLine calls of the page printer.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "platform/TApplication.h"
#include "print/TVQPrinter.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"

namespace {

using namespace vqprint;

// An existing QT_QPA_PLATFORM is left alone; otherwise Qt runs without a display. The variable
// must be set before the application object exists, because Qt picks its platform plugin when that
// object is constructed.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

// The page is A4 at 300 dots per inch: 210 mm / 25.4 * 300 gives 2480 dots and 297 mm gives 3508.
// With zero offsets the printable area starts at the paper's corner.
TPrinterCaps A4() {
    TPrinterCaps c;
    c.PhysicalWidth = 2480;
    c.PhysicalHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    return c;
}

// Games whose text does not parse (a non-zero result) are dropped, so the count may be lower than
// the number of texts in the file, and callers take their rates from the returned size. Each game
// is left at its start position.
std::vector<std::unique_ptr<vqchess::TLine>> EcoGames() {
    std::vector<std::unique_ptr<vqchess::TLine>> games;
    for (const std::string& text : vqtesting::PgnMovetexts(vqtesting::ReadText(vqtesting::kEcoFile), "\n")) {
        auto g = std::make_unique<vqchess::TLine>();
        if (g->ParseMovesText(text) != 0) continue;
        g->GoToStart();
        games.push_back(std::move(g));
    }
    return games;
}

// Every iteration builds a new printer over the same options and fake device, so no pages carry
// over from the previous pass. Both objects are declared before the loop because the printer is
// handed their addresses.
void LayOutAll(benchmark::State& state, const std::vector<std::unique_ptr<vqchess::TLine>>& games) {
    TNewPrintOptions options;
    TFakePrinter fake(A4());
    for (auto _ : state) {
        TVQPrinter printer({}, &options, &fake);
        printer.BeginDocument();
        for (std::size_t i = 0; i < games.size(); ++i)
            printer.PrintGame(*games[i], "Game " + std::to_string(i));
        printer.EndDocumentAndPreview(false);
        // This is overwritten on each pass, so the last document's page count is reported.
        state.counters["pages"] = printer.Pages().PageCount();
    }
    // The library multiplies the value by the iterations and divides by the time: 500 games in 10
    // iterations over 2 s give 2500 games/s.
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(games.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PrintEcoGames(benchmark::State& state) {
    Application();
    vqchess::SetNotationStyle(1);
    vqchess::SetPieceLanguage(2);
    vqchess::ApplyPieceLanguage();
    const auto games = EcoGames();
    if (games.empty()) {
        state.SkipWithError("the opening file is missing");
        return;
    }
    LayOutAll(state, games);
}
BENCHMARK(BM_PrintEcoGames)->Unit(benchmark::kMillisecond);

void BM_PrintEcoMainLinesFloor(benchmark::State& state) {
    Application();
    vqchess::SetNotationStyle(1);
    const auto games = EcoGames();
    std::vector<std::string> lines;
    // The text of each main line is built here, before the timed loop, so the floor measures page
    // output and no move replay or notation.
    for (const auto& g : games) {
        std::string line;
        vqchess::VVQGamer gamer;
        vqchess::TGameData data;
        g->GetGameData(data);
        gamer.LoadGameData(data);
        for (int ply = 1; ply <= gamer.LastPly(); ++ply) {
            // The gamer has to stand on the ply before CurrentMoveText is read, since that call
            // takes no ply of its own.
            gamer.GoToPly(ply, true);
            line += gamer.MoveNumberText(ply) + gamer.CurrentMoveText() + " ";
        }
        lines.push_back(line);
    }
    TFakePrinter fake(A4());
    for (auto _ : state) {
        TPagePrinter p(&fake);
        p.SetMeasureUnit(TMeasureUnit::muMillimeters);
        p.ColumnGap = 12;
        p.SetColumns(2);
        p.BeginDoc();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            p.WriteLine("Game " + std::to_string(i));
            p.WriteLine(lines[i]);
        }
        p.EndDoc();
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PrintEcoMainLinesFloor)->Unit(benchmark::kMillisecond);

void BM_PrintLongAnnotatedGame(benchmark::State& state) {
    Application();
    vqchess::SetNotationStyle(1);
    // A random game of 300 plies as the model writes it, with variations
    // (repeating the move), comments and diagrams added to its text.
    vqchess::TLine base;
    std::mt19937 rng(11);
    for (int ply = 1; ply <= 300; ++ply) {
        base.GenerateMoves();
        // A finished game has no moves, and the modulo below would then divide by zero.
        if (base.MoveCount() == 0) break;
        base.AddMove(base.Move(static_cast<int>(rng() % static_cast<unsigned>(base.MoveCount()))), true);
    }
    base.GoToStart();
    std::istringstream written{std::string(base.WriteGameText())};
    std::string text;
    int ply = 0, variations = 0, diagrams = 0;
    for (std::string token; written >> token;) {
        text += token + " ";
        // Move numbers and results are copied but not counted, so ply advances on moves only.
        if (token.back() == '.' || token == "*" || token == "1-0" || token == "0-1" || token == "1/2-1/2")
            continue;
        ++ply;
        // Two plies share a number: ply 5 gives "3. " and ply 6 gives "3... ".
        const std::string number = std::to_string((ply + 1) / 2) + (ply % 2 ? ". " : "... ");
        // Every sixth of 300 plies gives exactly the 50 variations, as every thirtieth below gives
        // the 10 diagrams. A game that ends early has fewer, which is why the label prints the
        // real counts.
        if (ply % 6 == 0 && variations < 50) {
            text += "(" + number + token + ") ";
            ++variations;
        }
        if (ply % 5 == 0) text += "{%04A comment on this move.} ";
        if (ply % 30 == 0 && diagrams < 10) {
            text += "{%08} ";
            ++diagrams;
        }
    }
    vqchess::SetNotationStyle(1);
    auto game = std::make_unique<vqchess::TLine>();
    if (game->ParseMovesText(text) != 0) {
        state.SkipWithError("the long game does not read");
        return;
    }
    game->GoToStart();
    state.SetLabel(std::to_string(game->LastPly()) + " plies, " + std::to_string(variations) +
                   " variations, " + std::to_string(diagrams) + " diagrams");
    std::vector<std::unique_ptr<vqchess::TLine>> games;
    games.push_back(std::move(game));
    LayOutAll(state, games);
}
BENCHMARK(BM_PrintLongAnnotatedGame)->Unit(benchmark::kMillisecond);

}  // namespace
