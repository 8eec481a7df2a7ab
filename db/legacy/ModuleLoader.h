// The older build's loader of the tree library: LoadLibraryA,
// GetProcAddress and FreeLibrary over dlopen, dlsym and dlclose, the file
// it loads (the program folder's "arbor.dll") and the binding steps its
// three binders share. Each binder keeps its own module and entries.
#pragma once

#include <cstdint>
#include <string>

#include "db/core/MessageTable.h"

namespace vqdb {

void* LoadLibraryA(const char* file);
void* GetProcAddress(void* module, const char* name);
// Nothing happens for no module.
void FreeLibrary(void* module);
// Modules loaded through LoadLibraryA and not yet freed (tests).
std::int32_t LoadedModules();

// The program folder given by the host followed by "arbor.dll".
std::string TreeLibraryFile();
// The tree library loaded; Error 1080 when it does not load.
void* LoadTreeLibrary();

// The entry of that name into `entry`; Error 1081 when the module lacks it.
template <class F>
void BindEntry(void* module, const char* name, F& entry) {
    void* address = GetProcAddress(module, name);
    if (!address) FatalError(Err::InvalidArborModule);
    entry = reinterpret_cast<F>(address);
}

}  // namespace vqdb
