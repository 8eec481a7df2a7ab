// The tree library loaded with dlopen from the program folder and its 21
// functions looked up by name, as the database library binds them.
#pragma once

#include <dlfcn.h>

#include <string>

#include "arbor.h"

namespace arbor::test {

// The 21 exports, in ordinal order.
// clang-format off
#define ARBOR_FUNCTIONS(X) \
    X(AddGamer) \
    X(AddMoveStat) \
    X(AddPosition) \
    X(CloseDirectTree) \
    X(CreateDirectTree) \
    X(GetNext) \
    X(StartSerialScanning) \
    X(AddInfo) \
    X(Search) \
    X(Add) \
    X(CloseFullTree) \
    X(OpenFullTree) \
    X(CreateFullTree) \
    X(CloseTree) \
    X(OpenTree) \
    X(CreateTree) \
    X(GetPackTab) \
    X(PackPosition) \
    X(CodeToPosition) \
    X(KeysToPosition) \
    X(AddPositionGam)
// clang-format on

struct ArborApi {
    void* module = nullptr;
#define ARBOR_FN(name) decltype(&::name) name = nullptr;
    ARBOR_FUNCTIONS(ARBOR_FN)
#undef ARBOR_FN

    // Loads the library file; false when it or one of the names is missing.
    bool Load(const std::string& file) {
        module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return false;
        bool all = true;
#define ARBOR_FN(name) all = Bind(name, #name) && all;
        ARBOR_FUNCTIONS(ARBOR_FN)
#undef ARBOR_FN
        return all;
    }
    void Unload() {
        if (module) ::dlclose(module);
        module = nullptr;
    }

private:
    template <class F>
    bool Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(::dlsym(module, name));
        return f != nullptr;
    }
};

}  // namespace arbor::test
