// The tree library loaded with dlopen from the program folder and its 21
// functions looked up by name, as the database library binds them.
#pragma once

#include <dlfcn.h>

#include <string>

#include "arbor.h"

namespace arbor::test {

struct ArborApi {
    void* module = nullptr;
#define ARBOR_FN(name) decltype(&::name) name = nullptr;
    ARBOR_FN(AddGamer)
    ARBOR_FN(AddMoveStat)
    ARBOR_FN(AddPosition)
    ARBOR_FN(CloseDirectTree)
    ARBOR_FN(CreateDirectTree)
    ARBOR_FN(GetNext)
    ARBOR_FN(StartSerialScanning)
    ARBOR_FN(AddInfo)
    ARBOR_FN(Search)
    ARBOR_FN(Add)
    ARBOR_FN(CloseFullTree)
    ARBOR_FN(OpenFullTree)
    ARBOR_FN(CreateFullTree)
    ARBOR_FN(CloseTree)
    ARBOR_FN(OpenTree)
    ARBOR_FN(CreateTree)
    ARBOR_FN(GetPackTab)
    ARBOR_FN(PackPosition)
    ARBOR_FN(CodeToPosition)
    ARBOR_FN(KeysToPosition)
    ARBOR_FN(AddPositionGam)
#undef ARBOR_FN

    // Loads the library file; false when it or one of the names is missing.
    bool Load(const std::string& file) {
        module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return false;
        bool all = true;
#define ARBOR_FN(name) all = Bind(name, #name) && all;
        ARBOR_FN(AddGamer)
        ARBOR_FN(AddMoveStat)
        ARBOR_FN(AddPosition)
        ARBOR_FN(CloseDirectTree)
        ARBOR_FN(CreateDirectTree)
        ARBOR_FN(GetNext)
        ARBOR_FN(StartSerialScanning)
        ARBOR_FN(AddInfo)
        ARBOR_FN(Search)
        ARBOR_FN(Add)
        ARBOR_FN(CloseFullTree)
        ARBOR_FN(OpenFullTree)
        ARBOR_FN(CreateFullTree)
        ARBOR_FN(CloseTree)
        ARBOR_FN(OpenTree)
        ARBOR_FN(CreateTree)
        ARBOR_FN(GetPackTab)
        ARBOR_FN(PackPosition)
        ARBOR_FN(CodeToPosition)
        ARBOR_FN(KeysToPosition)
        ARBOR_FN(AddPositionGam)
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
