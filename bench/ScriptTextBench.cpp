// Reading and writing exercise script text: a 500-line script of one-line
// blocks, texts and nested error scripts.
#include <benchmark/benchmark.h>

#include "school/core/CourseGameComponents.h"

namespace {

using namespace vqschool;

// 500 lines when written.
TScriptLines MakeScriptText() {
    TScriptLines lines;
    int n = 0;
    // A full turn of the five cases adds 1 + 1 + 1 + 4 + 9 = 16 lines. Thirty turns give 480, and
    // the next one passes 490 only with its last block, ending at 496. The largest block has 9
    // lines, so the loop can't go beyond 489 + 9 = 498, and the filler below brings the count to
    // exactly 498 before the two SCRIPT lines make it 500.
    while (lines.size() < 490) {
        switch (n++ % 5) {
            case 0:
                lines.push_back("{#DELAY 500 DELAY#}");
                break;
            case 1:
                lines.push_back("{#MARKERS * #B e4 d5 #C f7 MARKERS#}");
                break;
            case 2:
                lines.push_back("{#QUESTION 10 3 + K Which piece wins? |Knight |!Bishop |Rook QUESTION#}");
                break;
            case 3:
                lines.insert(lines.end(),
                             {"{#TEXT", "White threatens mate in two.", "Find the defence.", "TEXT#}"});
                break;
            default:
                lines.insert(lines.end(), {"{#ERROR", "{#TEXT", "Not this one.", "TEXT#}", "{# #}", "{# #}",
                                           "{# #}", "{# #}", "ERROR#}"});
                break;
        }
    }
    while (lines.size() < 498) lines.push_back("{#BLINK e4 320 4 BLINK#}");
    lines.insert(lines.begin(), "{#SCRIPT");
    lines.push_back("SCRIPT#}");
    return lines;
}

void BM_ScriptRead(benchmark::State& state) {
    TScriptLines text = MakeScriptText();
    // The whole text is one SCRIPT block: one component holding the rest.
    for (auto _ : state) {
        // A fresh script for each pass keeps components of the previous pass out; its construction
        // and destruction are therefore part of the measured time.
        TCourseGameScript script;
        script.Read(text);
        benchmark::DoNotOptimize(script.Components.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptRead)->Unit(benchmark::kMicrosecond);

void BM_ScriptWrite(benchmark::State& state) {
    TCourseGameScript outer;
    outer.Read(MakeScriptText());
    // A reference into outer, which has to stay alive and unchanged while the loop writes from it.
    const auto& script = *outer.Components.at(0);
    TScriptLines out;
    for (auto _ : state) {
        script.Write(out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts lines by what the last pass left in out, so the rate relies on a single Write leaving
    // one script there.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_ScriptWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
