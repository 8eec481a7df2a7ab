// The cost of going through the library's exports: a million Subset_Item
// calls through the loaded library against direct calls, and 10,000 small
// files written and read through the Volume_ exports against the same files
// written and read as plain files in a /dev/shm folder. The library is
// loaded as a host loads it, from the program folder.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"
#include "vq41db.h"

namespace {

// Shared by the direct and the library case, so both do the same number of lookups per iteration.
constexpr std::int32_t kRecords = 1000000;
constexpr int kFiles = 10000;
constexpr int kFileBytes = 200;

// The exports used here, looked up in the loaded library.
struct TLibrary {
    // There is no destructor that closes it: the library stays loaded until the process ends, and
    // the pointers below stay valid as long.
    void* handle = nullptr;
    // Each pointer takes its type from the declaration in vq41db.h, so calls through it are
    // checked against the header. decltype does not evaluate its operand and thus needs no linked
    // definition.
    decltype(&Core_Startup) startup = nullptr;
    decltype(&Subset_CreateTmp) createTmp = nullptr;
    decltype(&Subset_IncludeRange) includeRange = nullptr;
    decltype(&Subset_Item) item = nullptr;
    decltype(&Subset_Destroy) destroy = nullptr;
    decltype(&Volume_Create) volumeCreate = nullptr;
    decltype(&Volume_Close) volumeClose = nullptr;
    decltype(&Volume_CreateFile) createFile = nullptr;
    decltype(&Volume_OpenFile) openFile = nullptr;
    decltype(&Volume_CloseFile) closeFile = nullptr;
    decltype(&Volume_BlockWriteFile) writeFile = nullptr;
    decltype(&Volume_BlockReadFile) readFile = nullptr;

    // dlsym returns an untyped address and the cast is not checked, so the name must be that of
    // the function whose type F has. A name that is not found leaves f null.
    template <class F>
    void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(handle, name));
    }

    TLibrary() {
        // Resolved from the running executable, so the current directory does not matter.
        const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        // RTLD_NOW resolves the symbols here and not during a timed call. RTLD_LOCAL keeps them
        // from other libraries, and RTLD_DEEPBIND makes the library prefer its own definitions to
        // same-named ones in this program, which links TDbSubset directly as well.
        handle = ::dlopen((folder + "/libVQ41DB.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        // After a failed load the pointers stay null; the benchmarks test one of them and skip.
        if (!handle) return;
        Bind(startup, "Core_Startup");
        Bind(createTmp, "Subset_CreateTmp");
        Bind(includeRange, "Subset_IncludeRange");
        Bind(item, "Subset_Item");
        Bind(destroy, "Subset_Destroy");
        Bind(volumeCreate, "Volume_Create");
        Bind(volumeClose, "Volume_Close");
        Bind(createFile, "Volume_CreateFile");
        Bind(openFile, "Volume_OpenFile");
        Bind(closeFile, "Volume_CloseFile");
        Bind(writeFile, "Volume_BlockWriteFile");
        Bind(readFile, "Volume_BlockReadFile");
        // Called once, before the benchmarks use the other exports.
        startup();
    }
};

// The first call loads the library; callers fetch it before their loop, so loading is not timed.
TLibrary& Library() {
    static TLibrary library;
    return library;
}

void BM_SubsetItemDirect(benchmark::State& state) {
    auto subset = vqdb::TDbSubset::CreateTmp(kRecords);
    // The same range as in the library case, so the two differ only in how Item is reached.
    subset->IncludeRange(0, kRecords / 2);
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (std::int32_t r = 0; r < kRecords; ++r) sum += subset->Item(r);
        // The sum is handed over so that the compiler cannot remove the loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SubsetItemDirect)->Unit(benchmark::kMillisecond);

void BM_SubsetItemThroughLibrary(benchmark::State& state) {
    TLibrary& lib = Library();
    if (!lib.item) return state.SkipWithError("libVQ41DB.so not loaded");
    TDbSubsetHandle* subset = lib.createTmp(kRecords);
    lib.includeRange(subset, 0, kRecords / 2);
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (std::int32_t r = 0; r < kRecords; ++r) sum += lib.item(subset, r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // The handle goes back to the library that made it, not to the TDbSubset code linked into this
    // program.
    lib.destroy(subset);
}
BENCHMARK(BM_SubsetItemThroughLibrary)->Unit(benchmark::kMillisecond);

// Writes all files, then reads them back through the same open volume. /dev/shm is held in memory,
// so disk speed stays out of the comparison.
void BM_SmallFilesThroughVolume(benchmark::State& state) {
    TLibrary& lib = Library();
    if (!lib.volumeCreate) return state.SkipWithError("libVQ41DB.so not loaded");
    const vqtesting::TempFolder shm("vqbench-volume", "/dev/shm");
    const std::string& folder = shm.Path();
    const std::vector<char> data(kFileBytes, 'v');
    std::vector<char> back(kFileBytes);
    for (auto _ : state) {
        const std::string name = folder + "/files.vol";
        // Each iteration starts without the volume of the last one; the removal counts in the
        // time.
        std::filesystem::remove(name);
        TDbVolume* volume = lib.volumeCreate(name.c_str());
        for (int i = 0; i < kFiles; ++i) {
            TDbVolumeFile* file = lib.createFile(volume, std::to_string(i).c_str(), 0, 0);
            lib.writeFile(file, data.data(), kFileBytes);
            lib.closeFile(file);
        }
        for (int i = 0; i < kFiles; ++i) {
            TDbVolumeFile* file = lib.openFile(volume, std::to_string(i).c_str(), 0);
            lib.readFile(file, back.data(), kFileBytes);
            lib.closeFile(file);
        }
        // Inside the timed loop, so work left until closing is counted too.
        lib.volumeClose(volume);
    }
    // An item is one file both written and read, 10,000 per iteration and not 20,000.
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SmallFilesThroughVolume)->Unit(benchmark::kMillisecond);

// The plain counterpart, with the same count, size and order: all writes, then all reads.
void BM_SmallFilesInShmFolder(benchmark::State& state) {
    const vqtesting::TempFolder shm("vqbench-files", "/dev/shm");
    const std::string& folder = shm.Path();
    const std::vector<char> data(kFileBytes, 'f');
    std::vector<char> back(kFileBytes);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = folder + "/" + std::to_string(i);
            // The folder outlives the iterations, so the first one creates the files and later
            // ones truncate and rewrite them.
            const int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            benchmark::DoNotOptimize(::write(fd, data.data(), kFileBytes));
            ::close(fd);
        }
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = folder + "/" + std::to_string(i);
            const int fd = ::open(name.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(::read(fd, back.data(), kFileBytes));
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SmallFilesInShmFolder)->Unit(benchmark::kMillisecond);

}  // namespace
