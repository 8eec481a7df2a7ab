// Run-time libraries over dlopen, dlsym and dlclose.
#include "platform/dynlib/TDynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace vqplatform {

namespace {

// Every return path of LoadLibrary, GetProcAddress and FreeLibrary sets or clears this text, so it
// describes the calling thread's latest such call.
thread_local std::string lastError;

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// dlerror hands out its text once and then forgets it. The callers clear it just before their dl
// call, so an older failure is not reported as theirs.
std::string DlError(const std::string& fallback) {
    const char* text = ::dlerror();
    return text ? std::string(text) : fallback;
}

bool EndsWithDll(const std::string& path) {
    // Without this check size() - 4 would wrap around for a shorter path and substr would throw.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

}  // namespace

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the string below is built from the count n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    const std::string exe(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string ResolveLibraryPath(const std::string& path) {
    std::string file = path;
    // dlopen searches the system's library folders for a name without a slash; the prefix rules
    // that out and ensures that rfind below finds one.
    if (file.find('/') == std::string::npos) file = ProgramFolder() + "/" + file;
    if (IsFile(file) || !EndsWithDll(file)) return file;
    const std::size_t slash = file.rfind('/');
    const std::string folder = file.substr(0, slash + 1);
    // For "/opt/app/Tiger.DLL" the slash is at 8 and the size 18, so the stem has 18 - 8 - 1 - 4 =
    // 5 letters and the twin is "/opt/app/libtiger.so".
    std::string stem = file.substr(slash + 1, file.size() - slash - 1 - 4);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string twin = folder + "lib" + stem + ".so";
    return IsFile(twin) ? twin : file;
}

std::string UndecoratedName(std::string_view name) {
    if (!name.empty() && (name.front() == '_' || name.front() == '?')) name.remove_prefix(1);
    const std::size_t at = name.find('@');
    if (at != std::string_view::npos) name = name.substr(0, at);
    return std::string(name);
}

TModuleHandle LoadLibrary(const std::string& path) {
    if (path.empty()) {
        lastError = "no library named";
        return nullptr;
    }
    const std::string file = ResolveLibraryPath(path);
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
    // library's symbols out of later loads.
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    lastError = module ? std::string() : DlError(file + ": cannot be loaded");
    return module;
}

void* GetProcAddress(TModuleHandle module, std::string_view name) {
    // A null handle is RTLD_DEFAULT to dlsym on Linux, which would search the whole program.
    if (!module) {
        lastError = "no library loaded";
        return nullptr;
    }
    // A string_view need not end in a zero, which dlsym requires.
    const std::string given(name);
    ::dlerror();
    void* entry = ::dlsym(module, given.c_str());
    if (entry) {
        lastError.clear();
        return entry;
    }
    std::string error = DlError(given + ": no such entry");
    const std::string plain = UndecoratedName(name);
    if (plain != given && !plain.empty()) {
        ::dlerror();
        entry = ::dlsym(module, plain.c_str());
        if (entry) {
            lastError.clear();
            return entry;
        }
        error = DlError(plain + ": no such entry");
    }
    lastError = error;
    return nullptr;
}

bool FreeLibrary(TModuleHandle module) {
    if (!module) {
        lastError = "no library loaded";
        return false;
    }
    ::dlerror();
    if (::dlclose(module) != 0) {
        lastError = DlError("the library could not be unloaded");
        return false;
    }
    lastError.clear();
    return true;
}

std::string LastLibraryError() {
    return lastError;
}

bool TDynamicLibrary::Load(const std::string& path) {
    Free();
    module_ = LoadLibrary(path);
    path_ = module_ ? ResolveLibraryPath(path) : std::string();
    // A copy, so later calls on this thread through other objects leave Error() alone.
    error_ = module_ ? std::string() : LastLibraryError();
    return module_ != nullptr;
}

void* TDynamicLibrary::Find(std::string_view name) {
    void* entry = GetProcAddress(module_, name);
    error_ = entry ? std::string() : LastLibraryError();
    return entry;
}

void TDynamicLibrary::Free() {
    if (!module_) return;
    if (!FreeLibrary(module_)) error_ = LastLibraryError();
    // The handle is dropped even when dlclose refused, so the destructor does not try it again.
    module_ = nullptr;
    path_.clear();
}

}  // namespace vqplatform
