// The tree benchmarks' shared pieces: a shared library beside the program
// with its exports bound by name, and the counts of a written direct tree.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "arbor/TBookData5.h"

namespace vqbench {

// A shared library loaded from the program's own folder.
struct TBoundModule {
    void* module = nullptr;

    explicit TBoundModule(const char* file) {
        const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        module = ::dlopen((folder + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~TBoundModule() {
        if (module) ::dlclose(module);
    }
    TBoundModule(const TBoundModule&) = delete;
    TBoundModule& operator=(const TBoundModule&) = delete;

    template <class F>
    void Bind(F& f, const char* name) {
        f = module ? reinterpret_cast<F>(::dlsym(module, name)) : nullptr;
    }
};

// The written tree's positions and (position, move) pairs as counters.
inline void CountTree(const std::string& name, benchmark::State& state) {
    arbor::TBookData5* book = arbor::OpenBookTree5(256 << 20, name, true);
    std::int64_t positions = 0, pairs = 0;
    if (book) {
        for (bool more = book->Path()->First(); more; more = book->Next()) {
            if (!book->Loaded()) {
                book->KeyToPosition();
                book->LoadRecord();
            }
            ++positions;
            pairs += book->GetMoveCount();
        }
        arbor::CloseBookTree5(book);
    }
    state.counters["positions"] = static_cast<double>(positions);
    state.counters["pairs"] = static_cast<double>(pairs);
}

}  // namespace vqbench
