// Tables of the page printer: 10,000 three-column rows with wrapping cells
// and page macros laid out and recorded; 1,000 diagram tables recorded and
// 100 played into a PDF file. The floors write the same cell texts with
// Write, one after the other (no format parsing, no wrapping, no macros).
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/TApplication.h"
#include "print/StringsTable.h"
#include "print/TPagePlayer.h"
#include "print/TPagePrinter.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqprint;

// Measures tables in two stages, recording them into pages and playing recorded pages into a PDF
// file, each beside a floor that writes the same cell texts plainly. The recording benchmarks lay
// out a new document in each iteration on a TFakePrinter kept across iterations. The playing ones
// share PlayLaidDiagrams, which lays out once untimed and takes the layout function as its
// argument. A benchmark and its floor report the same unit, rows or diagrams per second, so the
// two can be compared directly.
constexpr int kRows = 10000;
constexpr int kDiagrams = 1000;
constexpr int kPlayed = 100;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

// The number in the last column repeats every 1,000 rows; row 143 gives 143 * 7 % 1000 = 1. The
// texts must not contain '|', because BM_TableRows joins the cells with it.
std::string Cell(int row, int col) {
    switch (col) {
        case 0:
            return "Game " + std::to_string(row) + " of the tournament played in the autumn";
        case 1:
            return "page {$PAGE}";
        default:
            return std::to_string(row * 7 % 1000) + " moves, a long note on the opening and its ideas";
    }
}

void BM_TableRows(benchmark::State& state) {
    Application();
    std::vector<std::string> rows;
    // Joined before the loop, so the string work is not part of the time.
    for (int i = 0; i < kRows; ++i) rows.push_back(Cell(i, 0) + "|" + Cell(i, 1) + "|" + Cell(i, 2));
    // Declared outside the loop because each TPagePrinter is given its address and must not
    // outlive it.
    TFakePrinter printer;
    for (auto _ : state) {
        TPagePrinter p(&printer);
        p.SetTableFormat("<2.5|^1|>3");
        p.SetColumns(1);
        p.BeginDoc();
        for (const std::string& row : rows) p.WriteTableLine(row);
        p.EndDoc();
        benchmark::DoNotOptimize(p.PageCount());
    }
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableRows)->Unit(benchmark::kMillisecond);

void BM_TableRowsFloor(benchmark::State& state) {
    Application();
    std::vector<std::string> cells;
    for (int i = 0; i < kRows; ++i)
        for (int c = 0; c < 3; ++c) cells.push_back(Cell(i, c));
    TFakePrinter printer;
    for (auto _ : state) {
        TPagePrinter p(&printer);
        // Wrapping is turned off so that a row costs just three writes and a line end.
        p.SetWordWrap(false);
        p.SetColumns(1);
        p.BeginDoc();
        // The cells lie row after row, so i, i + 1 and i + 2 form one row. There are 30,000 of
        // them, a multiple of three, which keeps i + 2 in range.
        for (std::size_t i = 0; i < cells.size(); i += 3) {
            p.Write(cells[i]);
            p.Write(cells[i + 1]);
            p.Write(cells[i + 2]);
            p.NewLine();
        }
        p.EndDoc();
        benchmark::DoNotOptimize(p.PageCount());
    }
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableRowsFloor)->Unit(benchmark::kMillisecond);

// The diagram table of the initial position, sized by its fonts.
struct TDiagram {
    TStringsTable Table;
    // The table's cells are given the addresses of these attributes, so the object must stay in
    // place while its table is used. The benchmarks therefore hand it on by reference.
    TCellAttribute Board{"KVDiagram", 24, 2, 0, vqplatform::clWhite, vqplatform::clBlack, 0};
    // Each of the four edge attributes has its border on the side facing the board, here the
    // bottom one, so that together they frame the 8 by 8 squares.
    TCellAttribute Above{"Arial", 22, 1, 0, vqplatform::clWhite, vqplatform::clBlack, cbBottom};
    TCellAttribute Left{"Arial", 22, 1, 0, vqplatform::clWhite, vqplatform::clBlack, cbRight};
    TCellAttribute Right{"Arial", 22, 1, 0, vqplatform::clWhite, vqplatform::clBlack, cbLeft};
    TCellAttribute Below{"Arial", 22, 1, 0, vqplatform::clWhite, vqplatform::clBlack, cbTop};

    TDiagram() {
        // One string for each board row, the top one first. Character c - 1 of string i - 1 goes
        // to column c of row i, since row and column 0 belong to the edge.
        const char* ranks[8] = {"\x2F\x28\x2B\x34\x37\x2C\x27\x30",
                                "\x24\x23\x24\x23\x24\x23\x24\x23",
                                "?@?@?@?@",
                                "@?@?@?@?",
                                "?@?@?@?@",
                                "@?@?@?@?",
                                "\x21\x22\x21\x22\x21\x22\x21\x22",
                                "\x2E\x25\x2A\x31\x36\x29\x26\x2D"};
        Table.SetColCount(10);
        Table.SetRowCount(10);
        for (int i = 1; i <= 8; ++i) {
            for (int c = 1; c <= 8; ++c) {
                Table.SetCell(c, i, std::string(1, ranks[i - 1][c - 1]));
                Table.SetCellObject(c, i, &Board);
            }
            // Here i counts rows for the left and right edges and columns for the upper and lower
            // ones. Row 1 is labelled 9 - 1 = 8 and row 8 is labelled 1; the letters run from a to
            // h. The right and upper edges get an attribute but no text, and the four corners get
            // neither.
            Table.SetCell(0, i, std::to_string(9 - i));
            Table.SetCellObject(0, i, &Left);
            Table.SetCellObject(9, i, &Right);
            Table.SetCellObject(i, 0, &Above);
            Table.SetCell(i, 9, std::string(1, static_cast<char>('a' + i - 1)));
            Table.SetCellObject(i, 9, &Below);
        }
        for (int i = 0; i < 10; ++i) {
            // The edges are 60 wide and 92 high, the squares 100 each way, so the table measures
            // 920 by 984.
            Table.SetColWidth(i, i == 0 || i == 9 ? 60 : 100);
            Table.SetRowHeight(i, i == 0 || i == 9 ? 92 : 100);
        }
    }
};

// Lays out a complete document, so p must not have one open already. The solid setting is switched
// on just around each table and is off again for the line between two of them.
void LayDiagrams(TPagePrinter& p, const TDiagram& d, int count) {
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 0; i < count; ++i) {
        p.NewLine();
        p.SetKeepTableSolid(true);
        p.PrintTable(d.Table, 2);
        p.SetKeepTableSolid(false);
    }
    p.EndDoc();
}

void BM_DiagramTables(benchmark::State& state) {
    Application();
    // Built once outside the loop, so filling the cells is not timed.
    TDiagram d;
    TFakePrinter printer;
    for (auto _ : state) {
        TPagePrinter p(&printer);
        LayDiagrams(p, d, kDiagrams);
        benchmark::DoNotOptimize(p.PageCount());
    }
    state.counters["diagrams/s"] =
        benchmark::Counter(kDiagrams, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DiagramTables)->Unit(benchmark::kMillisecond);

// The floor of a diagram: its cell texts written row by row in the diagram
// face, without attributes, borders or clipping.
void WriteDiagramCells(TPagePrinter& p, const TDiagram& d, int count) {
    p.SetWordWrap(false);
    p.SetFont({"KVDiagram", 24, 2, 0, vqplatform::clBlack});
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 0; i < count; ++i) {
        // The edge cells are written too, so one diagram takes 100 writes and 10 line ends.
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 10; ++c) p.Write(d.Table.Cell(c, r));
            p.NewLine();
        }
    }
    p.EndDoc();
}

void BM_DiagramTablesFloor(benchmark::State& state) {
    Application();
    TDiagram d;
    TFakePrinter printer;
    for (auto _ : state) {
        TPagePrinter p(&printer);
        WriteDiagramCells(p, d, kDiagrams);
        benchmark::DoNotOptimize(p.PageCount());
    }
    state.counters["diagrams/s"] =
        benchmark::Counter(kDiagrams, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DiagramTablesFloor)->Unit(benchmark::kMillisecond);

// Plays pages laid out by `lay` into a PDF, once an iteration.
template <typename Lay>
void PlayLaidDiagrams(benchmark::State& state, Lay lay) {
    Application();
    vqtesting::TempFolder folder("vq-bench");
    TDiagram d;
    // Uses the resolution and paper of the PDF printer in the loop, so the recorded positions fit
    // it. It must outlive p, which is given its address.
    TPdfPrinter layout(folder / "layout.pdf", 300, QPageSize::A4);
    TPagePrinter p(&layout);
    lay(p, d, kPlayed);
    for (auto _ : state) {
        TPdfPrinter pdf(folder / "play.pdf", 300, QPageSize::A4);
        // Runs to the actual page count because the two layouts need not fill the same number of
        // pages. The rate counts diagrams, which keeps them comparable.
        for (int n = 1; n <= p.PageCount(); ++n) {
            if (n > 1) pdf.NewSheet();
            PlayPage(p.GetPage(n), pdf.Painter());
        }
        pdf.Finish();
    }
    state.counters["diagrams/s"] = benchmark::Counter(kPlayed, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlayDiagrams(benchmark::State& state) {
    PlayLaidDiagrams(state, [](TPagePrinter& p, TDiagram& d, int n) { LayDiagrams(p, d, n); });
}
BENCHMARK(BM_PlayDiagrams)->Unit(benchmark::kMillisecond);

// Differs from BM_PlayDiagrams only in the recorded pages, so the gap between the two is what
// playing the attributes and borders costs.
void BM_PlayDiagramsFloor(benchmark::State& state) {
    PlayLaidDiagrams(state, [](TPagePrinter& p, TDiagram& d, int n) { WriteDiagramCells(p, d, n); });
}
BENCHMARK(BM_PlayDiagramsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
