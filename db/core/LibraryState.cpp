// The phase of the library's life and the program folder.
#include "db/core/LibraryState.h"

#include <cstring>

#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Keeps the library's phase, which only moves forward from Loaded through Running to Done, and a
// bounded copy of the host's program path. A start after Done is refused, and RequireRunning
// raises a fatal error outside Running.
TLibraryPhase phase = TLibraryPhase::Loaded;
char programPath[kProgramPathSize] = {};

}  // namespace

TLibraryPhase LibraryPhase() {
    return phase;
}

bool BeginRunning() {
    if (phase != TLibraryPhase::Loaded) return false;
    phase = TLibraryPhase::Running;
    return true;
}

void EndRunning() {
    if (phase == TLibraryPhase::Running) phase = TLibraryPhase::Done;
}

void RequireRunning() {
    if (phase != TLibraryPhase::Running) FatalError(Err::UnexpectedException, "library not started");
}

void SetProgramPath(const char* path) {
    // The cap leaves room for the terminating zero; a null path is stored as empty.
    const std::size_t n = path ? ::strnlen(path, kProgramPathSize - 1) : 0;
    std::memcpy(programPath, path ? path : "", n);
    programPath[n] = 0;
}

void ClearProgramPath() {
    programPath[0] = 0;
}

std::string_view GetProgramPath() {
    return programPath;
}

}  // namespace vqdb
