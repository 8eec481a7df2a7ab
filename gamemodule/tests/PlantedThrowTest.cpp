// A throw planted in the game module: this test program's operator new fails
// its n-th allocation once armed, so the exports meet std::bad_alloc at every
// depth of reading and writing a game. Each run is in a child process: the
// export gives its failure value (or its result, when the allocation came
// after the work), and the exception never leaves it. The thread sanitizer's
// runtime defines new and delete itself, so its build leaves this test out
// (the address sanitizer build runs it).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VQ_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VQ_THREAD_SANITIZER 1
#endif

#ifndef VQ_THREAD_SANITIZER
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "testing/InChild.h"
#include "vq20gm.h"

namespace {

// Allocations left before the planted failure; below 0 nothing fails.
std::atomic<long> gAllocationsLeft{-1};

}  // namespace

namespace {

void* Allocate(std::size_t size) {
    if (gAllocationsLeft.load(std::memory_order_relaxed) >= 0 && gAllocationsLeft.fetch_sub(1) == 0) {
        gAllocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every plain form of new and delete, so that memory always goes back the way
// it came (malloc and free).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

TEST(GameModulePlantedThrow, NoExportLetsAFailedAllocationOut) {
    const char* pgn = "1. e4 {a comment} e5 (1... c5 2. Nf3 $1) 2. Nf3 Nc6 3. Bb5 a6 *";
    std::set<std::string> outcomes;
    for (long n = 0; n < 60; ++n) {
        const std::string outcome = vqtesting::InChild([&] {
            VQGM_Game* game = GameCreate();
            if (!game) return std::string("no game");
            gAllocationsLeft = n;
            const int read = GameReadPgn(game, pgn, static_cast<uint32_t>(std::strlen(pgn)));
            const char* text = nullptr;
            uint32_t length = 0;
            const int written = GameWritePgn(game, &text, &length);
            gAllocationsLeft = -1;
            GameDestroy(game);
            return "read " + std::to_string(read) + " written " + std::to_string(written);
        });
        EXPECT_TRUE(outcome.starts_with("read ")) << "failing allocation " << n << ": " << outcome;
        outcomes.insert(outcome);
    }
    EXPECT_TRUE(std::any_of(outcomes.begin(), outcomes.end(), [](const std::string& o) {
        return o.starts_with("read 0");
    })) << "a read that failed";
    EXPECT_TRUE(outcomes.count("read 1 written 1")) << "a read past every planted failure";
}

}  // namespace

#endif  // VQ_THREAD_SANITIZER
