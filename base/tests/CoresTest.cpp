// The usable cores follow the affinity mask: a thread pinned to one, two or
// every allowed core sees that many.
#include "base/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace {

TEST(UsableCores, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(vqbase::UsableCores(), std::min<int>(static_cast<int>(cpus.size()),
                                                   static_cast<int>(std::thread::hardware_concurrency())));

    // Pinned on a thread of its own, so that the test's thread keeps its mask.
    for (const std::size_t want : {std::size_t{1}, std::size_t{2}}) {
        if (cpus.size() < want) continue;
        int seen = 0;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < want; ++i) CPU_SET(cpus[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0) seen = vqbase::UsableCores();
        }).join();
        EXPECT_EQ(seen, static_cast<int>(want)) << want << " cores in the mask";
    }
}

}  // namespace
