// The hook that asserts an invariant check after a change: in builds with
// assertions (NDEBUG not defined, as in the test build) a check that names
// a broken invariant stops the program with that text; in release builds
// the check is not even evaluated.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vqchess {

// Stops the program when broken is not empty.
inline void AssertSound(const std::string& broken, const char* check, const char* file, int line) {
    if (broken.empty()) return;
    std::fprintf(stderr, "%s:%d: %s: %s\n", file, line, check, broken.c_str());
    std::abort();
}

}  // namespace vqchess

#ifdef NDEBUG
#define VQ_ASSERT_SOUND(check) ((void)0)
#else
#define VQ_ASSERT_SOUND(check) ::vqchess::AssertSound((check), #check, __FILE__, __LINE__)
#endif
