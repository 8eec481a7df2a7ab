// Libraries loaded at run time: LoadLibrary, GetProcAddress and FreeLibrary
// over dlopen (RTLD_NOW | RTLD_LOCAL), dlsym and dlclose, and TDynamicLibrary,
// which owns one loaded library. A bare name is looked for in the program
// folder only; a path ending in ".dll" that does not exist is tried as
// "lib" + its stem in lower case + ".so" in the same folder. An entry name is
// looked up as given, then undecorated ("_CT_Init@0" -> "CT_Init"). Failures
// keep dlerror's text, per thread, for LastLibraryError.
#pragma once

#include <string>
#include <string_view>

namespace vqplatform {

using TModuleHandle = void*;

// The folder of the running program, without a trailing "/".
std::string ProgramFolder();

// The file a library path names: a bare name inside the program folder, a
// missing ".dll" as its "lib<stem>.so" twin when that exists; else the path.
std::string ResolveLibraryPath(const std::string& path);

// "_CT_Init@0" -> "CT_Init", "?Name@@YAXXZ" -> "Name": one leading "_" or
// "?" dropped, cut at the first "@"; other names as they stand.
std::string UndecoratedName(std::string_view name);

// Null on failure, with the reason for LastLibraryError.
TModuleHandle LoadLibrary(const std::string& path);
// The entry's address, or null with the reason for LastLibraryError.
void* GetProcAddress(TModuleHandle module, std::string_view name);
// False (with the reason) when dlclose refused; a null handle is refused.
bool FreeLibrary(TModuleHandle module);
// The text of the calling thread's last failure above, "" when none.
std::string LastLibraryError();

class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Free(); }
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // Frees a library loaded before; false with Error() set on failure.
    bool Load(const std::string& path);
    void* Find(std::string_view name);
    void Free();
    bool Loaded() const { return module_ != nullptr; }
    TModuleHandle Handle() const { return module_; }
    // The file that was loaded.
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    TModuleHandle module_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace vqplatform
