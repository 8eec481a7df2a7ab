// The process-wide state of the library's life: whether it was started,
// whether it runs now (between Core_Startup and Core_Done), and the program
// folder that the host hands in.
#pragma once

#include <cstdint>
#include <string_view>

namespace vqdb {

enum class TLibraryPhase : std::uint8_t { Loaded, Running, Done };

TLibraryPhase LibraryPhase();
// Loaded becomes Running; false (and nothing changes) in any other phase,
// since the library starts once per process.
bool BeginRunning();
// Running becomes Done.
void EndRunning();
// Error 50 with the detail "library not started" unless the library runs.
void RequireRunning();

inline constexpr std::uint32_t kProgramPathSize = 261;
// At most 260 characters of the path, terminated.
void SetProgramPath(const char* path);
void ClearProgramPath();
std::string_view GetProgramPath();

}  // namespace vqdb
