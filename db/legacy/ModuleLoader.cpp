// Loading the tree library by file name.
#include "db/legacy/ModuleLoader.h"

#include <dlfcn.h>

#include <atomic>

#include "db/core/LibraryState.h"

namespace vqdb {
namespace {

// Wraps the dynamic loader and keeps count of the modules it holds. LoadTreeLibrary builds the
// path and opens the file; binders then resolve entries through GetProcAddress and give the module
// back to FreeLibrary. gLoaded rises only on a successful load and falls on each release of a
// non-null module.
std::atomic<std::int32_t> gLoaded{0};

}  // namespace

void* LoadLibraryA(const char* file) {
    // RTLD_NOW resolves the library's undefined symbols here, so an unusable file fails at load
    // and not at a later call.
    void* module = file ? ::dlopen(file, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (module) ++gLoaded;
    return module;
}

void* GetProcAddress(void* module, const char* name) {
    return module && name ? ::dlsym(module, name) : nullptr;
}

void FreeLibrary(void* module) {
    if (!module) return;
    ::dlclose(module);
    --gLoaded;
}

std::int32_t LoadedModules() {
    return gLoaded.load();
}

std::string TreeLibraryFile() {
    std::string file(GetProgramPath());
    // Both "/opt/db" and "/opt/db/" give "/opt/db/arbor.dll"; an empty program path leaves the
    // bare file name.
    if (!file.empty() && file.back() != '/') file += '/';
    return file + "arbor.dll";
}

void* LoadTreeLibrary() {
    void* module = LoadLibraryA(TreeLibraryFile().c_str());
    if (!module) FatalError(Err::CannotLoadArbor);
    return module;
}

}  // namespace vqdb
