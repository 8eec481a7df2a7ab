// The key tree against the INI file: loading and saving a tree of 100,000
// entries (1,000 sections of integers, texts and long byte blocks, about
// 5 MB) and an INI file of the same entries (byte blocks as one line of
// numbers), in the same run.
#include <benchmark/benchmark.h>

#include "base/TIniFile.h"
#include "client/TRegistry.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace {

constexpr int kSections = 1000;
constexpr int kPerSection = 100;
constexpr int kBlockBytes = 32;

// Both files are written from the same generated values in one pass, so the tree and the INI
// benchmarks load equal content. Folder must stay the first member: the two paths are initialised
// from it, in declaration order.
struct TFixture {
    vqtesting::TempFolder Folder{"vq-bench-keytree"};
    std::string TreeFile = Folder / "tree.ini";
    std::string IniFile = Folder / "plain.ini";
    std::size_t TreeBytes = 0;
    std::size_t IniBytes = 0;

    TFixture() {
        vqclient::TRegistry tree;
        std::string ini;
        std::uint32_t seed = 12345;
        // A linear congruential generator; the unsigned arithmetic wraps at 2^32 by definition,
        // and the fixed seed gives the same entries on every run.
        const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int s = 0; s < kSections; ++s) {
            const std::string section = "Section" + std::to_string(s);
            vqclient::TEntry* e = tree.Root().AddSection(section);
            ini += "[" + section + "]\r\n";
            for (int i = 0; i < kPerSection; ++i) {
                const std::string name = "Key" + std::to_string(i);
                std::string value;
                // The last digit of i picks the kind: 0 to 3 an integer, 4 to 6 a text, 7 to 9 a
                // byte block. A section of 100 keys thus holds 40, 30 and 30 of them.
                if (i % 10 < 4) {
                    const auto v = static_cast<std::int32_t>(next());
                    e->SetInteger(name, v);
                    value = std::to_string(v);
                } else if (i % 10 < 7) {
                    value = "text value " + std::to_string(next() % 100000);
                    e->SetString(name, value);
                } else {
                    std::vector<std::uint8_t> bytes(kBlockBytes);
                    // The top byte is taken because the low bits of such a generator repeat after
                    // short periods.
                    for (auto& b : bytes) b = static_cast<std::uint8_t>(next() >> 24);
                    e->SetLongBytes(name, bytes.size(), bytes.data());
                    // In the INI file a block is decimal numbers, each followed by a space, so 32
                    // bytes take between 64 and 128 characters.
                    for (std::uint8_t b : bytes) value += std::to_string(b) + " ";
                }
                ini += name + "=" + value + "\r\n";
            }
        }
        tree.SaveToFile(TreeFile);
        vqtesting::WriteText(IniFile, ini);
        // The size is taken from the saved file, since only the tree's own writer determines it;
        // the INI text is already at hand.
        TreeBytes = vqtesting::ReadText(TreeFile).size();
        IniBytes = ini.size();
    }
};

// The files are made at the first call and shared by all the benchmarks here, so none of them may
// write to TreeFile or IniFile.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_KeyTreeLoad(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        vqclient::TRegistry tree(f.TreeFile);
        benchmark::DoNotOptimize(tree.Root().FirstChild());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.TreeBytes));
    state.counters["file_bytes"] = static_cast<double>(f.TreeBytes);
}
BENCHMARK(BM_KeyTreeLoad)->Unit(benchmark::kMillisecond);

void BM_KeyTreeSave(benchmark::State& state) {
    TFixture& f = Fixture();
    // The tree is loaded once, untimed, and saved under another name, which leaves the shared file
    // as it was for the load benchmarks.
    const vqclient::TRegistry tree(f.TreeFile);
    const std::string out = f.Folder / "saved.ini";
    for (auto _ : state) tree.SaveToFile(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.TreeBytes));
}
BENCHMARK(BM_KeyTreeSave)->Unit(benchmark::kMillisecond);

// The INI file read into its lines.
void BM_IniLoad(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        vqbase::TIniFile ini(f.IniFile);
        benchmark::DoNotOptimize(ini.LineCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.IniBytes));
    state.counters["file_bytes"] = static_cast<double>(f.IniBytes);
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMillisecond);

// Read, and every section's keys and values taken, as a load into memory.
void BM_IniLoadAndReadAll(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        vqbase::TIniFile ini(f.IniFile);
        // Adding up the sizes gives the loop a result that depends on every section, which keeps
        // the reads from being optimised away.
        std::size_t values = 0;
        for (const std::string& section : ini.ReadSections()) values += ini.ReadSectionValues(section).size();
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.IniBytes));
}
BENCHMARK(BM_IniLoadAndReadAll)->Unit(benchmark::kMillisecond);

void BM_IniSave(benchmark::State& state) {
    TFixture& f = Fixture();
    const std::string out = f.Folder / "saved-plain.ini";
    // The object is bound to the output path and gets its lines as text, so UpdateFile is not
    // aimed at the shared IniFile.
    vqbase::TIniFile ini(out);
    ini.LoadFromText(vqtesting::ReadText(f.IniFile));
    for (auto _ : state) ini.UpdateFile();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.IniBytes));
}
BENCHMARK(BM_IniSave)->Unit(benchmark::kMillisecond);

}  // namespace
