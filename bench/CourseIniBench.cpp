// The trainer's INI file: loading the configuration from it and saving the
// configuration into it (a full file of two window sections and engines).
#include <benchmark/benchmark.h>

#include "base/TIniFile.h"
#include "school/core/TCourseCfg.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqschool;

std::string SavedText(const std::string& folder) {
    ProgramFolder = folder + "/";
    IniFileName = folder + "/school.INI";
    TCourseCfg cfg;
    cfg.Load();
    for (int n = 0; n < 2; ++n) cfg.WindowConfigs.push_back(std::make_unique<TCourseUserCfg>());
    cfg.Engines.push_back({1, 2, "/opt/engine", "Engine"});
    cfg.Number = 1;
    cfg.Save();
    return vqbase::TIniFile(IniFileName).Text();
}

void BM_CourseIniLoad(benchmark::State& state) {
    vqtesting::TempFolder folder("vq-bench-ini");
    const std::string text = SavedText(folder.Path());
    for (auto _ : state) {
        vqbase::TIniFile ini(IniFileName);
        TCourseCfg cfg;
        cfg.Load(ini);
        benchmark::DoNotOptimize(cfg.WindowConfigs.size());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CourseIniLoad)->Unit(benchmark::kMicrosecond);

void BM_CourseIniSave(benchmark::State& state) {
    vqtesting::TempFolder folder("vq-bench-ini");
    SavedText(folder.Path());
    TCourseCfg cfg;
    cfg.Load();
    for (auto _ : state) cfg.Save();
}
BENCHMARK(BM_CourseIniSave)->Unit(benchmark::kMicrosecond);

// The part of Save that is not the synced rewrite.
void BM_CourseIniSaveInMemory(benchmark::State& state) {
    vqtesting::TempFolder folder("vq-bench-ini");
    SavedText(folder.Path());
    TCourseCfg cfg;
    cfg.Load();
    for (auto _ : state) {
        vqbase::TIniFile ini(IniFileName);
        cfg.Save(ini);
        benchmark::DoNotOptimize(ini.Text());
    }
}
BENCHMARK(BM_CourseIniSaveInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
