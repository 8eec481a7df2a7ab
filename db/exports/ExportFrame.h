// What every export of the library shares: the guard that turns a fatal
// error into the export's failure value, the check that the library runs,
// the handles the exports handed out (checked on every call), and the
// buffer of text results.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "db/core/ExportGuard.h"
#include "db/core/LibraryState.h"
#include "db/core/MessageTable.h"
#include "db/core/TString.h"

namespace vqdb {

enum class THandleKind : std::uint8_t {
    Record,
    Field,
    Subset,
    Volume,
    VolumeSearch,
    VolumeFile,
    Pattern,
    PosStat,
    CopyMan,
    BranchList,
    // User trees and their pools (db/exports/UserTreeExports.cpp).
    UserTree,
    BranchPool,
    MovesInPool,
};

// Frees an object whose handle the host may give back.
using THandleDestroy = void (*)(void* object);

// The name of the export running now: the detail of Error 7.
const char* CurrentExport();
void SetCurrentExport(const char* name);

// Runs the body of export `name` under the guard: Error 50 unless the
// library runs, then the body; the failure value after a fatal error.
template <class F>
auto RunExport(const char* name, std::type_identity_t<std::invoke_result_t<F&>> failure, F&& body) {
    SetCurrentExport(name);
    return GuardExport(failure, [&] {
        RequireRunning();
        return body();
    });
}
template <class F>
void RunExport(const char* name, F&& body) {
    SetCurrentExport(name);
    GuardExport([&] {
        RequireRunning();
        body();
    });
}
// The same for the exports allowed before start-up and after shut-down.
template <class F>
auto RunAnytime(const char* name, std::type_identity_t<std::invoke_result_t<F&>> failure, F&& body) {
    SetCurrentExport(name);
    return GuardExport(failure, body);
}

// Error 7 "RAM: Illegal pointer" with the running export's name.
[[noreturn]] void IllegalHandle();

// Registers a handle given out. `owner` (may be null) is the handle whose
// release takes this one with it; `destroy` (may be null) frees the object
// when the host gives the handle back or its owner goes. Registering a
// handle that is already known changes nothing.
void AddHandle(const void* object, THandleKind kind, const void* owner, THandleDestroy destroy);
// The object of a handle of that kind; Error 7 for null, unknown or of
// another kind.
void* CheckHandle(const void* object, THandleKind kind);
// Whether the host may free the handle itself.
bool IsDestroyable(const void* object);
// Forgets the handle and every handle it owns, freeing those that have a
// destroy function (deepest first), and then the handle's own object.
void ReleaseHandle(const void* object);
// Forgets the handle without freeing it (the object changes owner).
void ForgetHandle(const void* object);
// Everything owned by the object: forgotten, and freed where destroyable.
void ReleaseOwnedBy(const void* object);

template <class T>
T& Checked(const void* handle, THandleKind kind) {
    return *static_cast<T*>(CheckHandle(handle, kind));
}

// The text copied into the result buffer (65,521 bytes at one address),
// valid until the next text result.
const char* ResultText(const TString& text);
const char* ResultText(std::string_view text);
// At most size - 1 bytes of the text and a terminator.
void CopyBounded(const TString& text, char* out, std::uint32_t size);

// A caller's text as a view for the call; null reads as empty.
inline TString InText(const char* text) {
    return TString::TStringFromText(text);
}
inline std::string_view InView(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

}  // namespace vqdb
