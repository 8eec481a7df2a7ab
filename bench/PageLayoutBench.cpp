// Laying out and recording pages: 500 pages of numbered WriteLine lines and
// 200 pages of justified styled paragraphs with figurines, each as one
// document from BeginDoc to EndDoc (spooling included). Counters: pages per
// second and spool bytes per page.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <string>

#include "platform/TApplication.h"
#include "print/TPagePrinter.h"

namespace {

using namespace vqprint;

// Times the making of whole documents, plain lines in one benchmark and styled paragraphs in the
// other. Each iteration lays out a new TPagePrinter from BeginDoc to EndDoc and then, with the
// clock paused, has SpoolBytesPerPage measure the files of its pages. That happens inside the loop
// because the printer is destroyed at the end of the iteration. Application must run first; it
// chooses the offscreen platform unless one is set.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

// Adds up the file sizes and divides by the page count, so the document needs at least one page. A
// file that stat cannot find adds nothing but still counts as a page.
double SpoolBytesPerPage(TPagePrinter& p) {
    double bytes = 0;
    p.GetPage(p.PageCount());  // the last page to its file too
    // The store numbers its files from 0 while GetPage counts from 1, so page 501 is file 500.
    for (int i = 0; i < p.PageCount(); ++i) {
        struct stat st {};
        if (::stat(p.Store()->FileName(i).c_str(), &st) == 0) bytes += static_cast<double>(st.st_size);
    }
    return bytes / p.PageCount();
}

void BM_WriteLinePages(benchmark::State& state) {
    Application();
    const int pages = 500;
    const int lines = pages * 74;
    std::vector<std::string> texts;
    // The texts are made beforehand, so building the strings is not timed.
    for (int i = 1; i <= lines; ++i)
        texts.push_back(std::to_string(i) + ". The quick brown fox jumps over the lazy dog.");
    double spool = 0;
    for (auto _ : state) {
        TPagePrinter p;
        p.SetColumns(1);
        p.BeginDoc();
        for (const std::string& t : texts) p.WriteLine(t);
        p.EndDoc();
        // At 74 lines a page the 37,000 lines fill 500 pages, and one more is expected, 501 in
        // all. Another count means the page height has changed and pages/s is wrong.
        if (p.PageCount() != pages + 1) state.SkipWithError("unexpected page count");
        state.PauseTiming();
        spool = SpoolBytesPerPage(p);
        state.ResumeTiming();
    }
    // The library multiplies the value by the iterations and divides by the time: 500 pages, 4
    // iterations and 2 seconds give 1,000.
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["spool_bytes/page"] = spool;
}
BENCHMARK(BM_WriteLinePages)->Unit(benchmark::kMillisecond);

// The literal is split after each escape because a hex escape takes in all hex digits that follow:
// unsplit, the f and 3 of "f3" would become part of the character code.
constexpr const char* kMoves =
    "1.e4 e5 2.\xA4"
    "f3 \xA4"
    "c6 3.\xA5"
    "b5 a6 4.\xA5"
    "a4 \xA4"
    "f6 5.O-O \xA5"
    "e7 6.\xA6"
    "e1 b5 7.\xA5"
    "b3 d6 8.c3 O-O 9.h3 \xA4"
    "b8 10.d4 \xA4"
    "bd7 ";

void BM_StyledPages(benchmark::State& state) {
    Application();
    const int pages = 200;
    double spool = 0;
    for (auto _ : state) {
        TPagePrinter p;
        p.SetColumns(1);
        p.BeginDoc();
        p.Canvas().SetFont({"VQ Chess", 12, 2, 0, vqplatform::clBlack});
        p.UpdateFontMapper();
        const vqplatform::TPrintFont text{"Times New Roman", 12, 1, 0, vqplatform::clBlack};
        const vqplatform::TPrintFont bold{"Times New Roman", 12, 1, vqplatform::fsBold, vqplatform::clBlack};
        p.Canvas().SetFont(text);
        p.SetLineSpacing(TLineSpacing::lsSingleSpace);
        // Tested only between paragraphs; it stops once page 201 has begun, so 200 pages are
        // complete.
        while (p.PageCount() <= pages) {
            p.Canvas().SetFont(bold);
            p.AddStyledText("Game ");
            p.Canvas().SetFont(text);
            for (int i = 0; i < 4; ++i) p.AddStyledText(kMoves);
            p.FlushParagraph();
            p.NewLineKeepFont();
        }
        p.EndDoc();
        state.PauseTiming();
        spool = SpoolBytesPerPage(p);
        state.ResumeTiming();
    }
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["spool_bytes/page"] = spool;
}
BENCHMARK(BM_StyledPages)->Unit(benchmark::kMillisecond);

}  // namespace
