// The folder search over a generated tree of 100,000 files (1,110 folders
// three levels deep) against GNU find on the same tree, with the same mask.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include "client/SystemUtils.h"
#include "testing/Files.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

// Builds one tree of empty files in a temporary folder and times two searches of it, SearchFolder
// within the process and the find program. Both benchmarks share the tree through Fixture, which
// makes it on the first call, ahead of the timed loops. Each gives its rate in files of the tree,
// not files found.
constexpr int kFilesPerFolder = 90;

struct TFixture {
    vqtesting::TempFolder Folder{"vq-bench-search"};
    int Files = 0;

    void Fill(const std::string& folder, int level) {
        for (int i = 0; i < kFilesPerFolder; ++i) {
            // Two names in ten fit the mask, in two spellings: 18 of a folder's 90. Over 1 + 10 +
            // 100 + 1000 = 1111 folders that makes 19,998 of 99,990 files when case is ignored,
            // 9,999 when it is not.
            const char* ext = i % 10 == 0 ? ".PGN" : i % 10 == 1 ? ".pgn" : ".txt";
            vqtesting::WriteText(folder + "/f" + std::to_string(i) + ext, "");
            ++Files;
        }
        // Folders at level 3 get files but no subfolders, which ends the recursion.
        if (level == 3) return;
        for (int d = 0; d < 10; ++d) {
            const std::string sub = folder + "/d" + std::to_string(d);
            ::mkdir(sub.c_str(), 0700);
            Fill(sub, level + 1);
        }
    }
    TFixture() { Fill(Folder.Path(), 0); }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_SearchFolder(benchmark::State& state) {
    TFixture& f = Fixture();
    std::size_t found = 0;
    for (auto _ : state) found = vqclient::SearchFolder(11, f.Folder.Path() + "/", {{"*.pgn", 0}}).size();
    state.SetItemsProcessed(state.iterations() * f.Files);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchFolder)->Unit(benchmark::kMillisecond);

void BM_FindTool(benchmark::State& state) {
    // Checked before Fixture, so a skipped run does not build the tree.
    if (!vqtesting::ToolExists("/usr/bin/find")) {
        state.SkipWithError("find is not installed");
        return;
    }
    TFixture& f = Fixture();
    std::size_t bytes = 0;
    // The deepest files lie four levels below the root, within -maxdepth 11, and -iname takes both
    // spellings. Starting the process is part of the time.
    for (auto _ : state)
        bytes = vqtesting::Capture({"/usr/bin/find", f.Folder.Path(), "-xdev", "-maxdepth", "11", "-type",
                                    "f", "-iname", "*.pgn"})
                    .size();
    state.SetItemsProcessed(state.iterations() * f.Files);
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FindTool)->Unit(benchmark::kMillisecond);

}  // namespace
