// The usable cores follow the affinity mask: a thread pinned to one, two or
// every allowed core sees that many. A child started on one core, and its
// own children, get the starter's cores back.
#include "base/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ChildProcess.h"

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

// The cores of a process, or an empty set when it cannot be read.
cpu_set_t CoresOf(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
}
int CountOf(pid_t pid) {
    const cpu_set_t set = CoresOf(pid);
    return CPU_COUNT(&set);
}
bool SameCores(pid_t pid, const cpu_set_t& want) {
    const cpu_set_t set = CoresOf(pid);
    return CPU_EQUAL(&set, &want);
}

TEST(OneCoreStart, ChildStartsOnOneCoreAndGetsTheOthersBack) {
    const cpu_set_t mine = CoresOf(0);
    if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "one core only";
    // A shell that starts a child of its own in the same group.
    vqbase::TSpawnOptions options{.Args = {"/bin/sh", "-c", "sleep 30 & wait"}, .OwnGroup = true};
    std::unique_ptr<vqbase::TChildProcess> child;
    cpu_set_t saved;
    {
        vqbase::TOneCoreStart oneCore;
        ASSERT_TRUE(oneCore.Pinned());
        EXPECT_EQ(CountOf(0), 1);
        saved = oneCore.Saved();
        child = std::make_unique<vqbase::TChildProcess>(options);
    }
    EXPECT_TRUE(SameCores(0, mine)) << "the starting thread's cores come back";
    EXPECT_TRUE(CPU_EQUAL(&saved, &mine));
    const pid_t shell = child->Pid();
    EXPECT_EQ(CountOf(shell), 1);
    // The grandchild, once the shell has started it.
    pid_t sleeper = -1;
    for (int i = 0; i < 200 && sleeper < 0; ++i) {
        std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                               "/children");
        if (!(children >> sleeper)) {
            sleeper = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(CountOf(sleeper), 1);
    vqbase::SetGroupCores(shell, saved);
    EXPECT_TRUE(SameCores(shell, mine));
    EXPECT_TRUE(SameCores(sleeper, mine));
    child->KillAndWait();
}

}  // namespace
