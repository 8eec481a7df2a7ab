// The users file at T = 2,000 exercises (20,206-byte records) for 30 and
// 300 pupils: Save, InsertUser + DeleteUser, ReorderUsers and UserNames,
// beside the floor of writing the same bytes once, synced and renamed.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "base/TIniFile.h"
#include "school/core/TCourseUser.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqschool;

constexpr int kTotal = 2000;

// A fresh users file filled with the given number of pupils, made before the timed loop. The
// folder is declared first, so it is constructed before the user object that writes into it and
// destroyed after it.
struct Users {
    vqtesting::TempFolder folder{"vq-bench-users"};
    TCourseUser user;
    std::vector<std::string> names;

    explicit Users(int pupils) {
        user.SetUsersFile(folder / "USERS.DAT");
        user.SetTotalGames(kTotal);
        user.SetupArrays();
        for (int i = 0; i < pupils; ++i) {
            // Kept in insertion order, so that ReorderUsers can be given the complete list.
            names.push_back("Pupil " + std::to_string(i));
            user.InsertUser(-1, names.back(), true, 1500);
        }
        // The middle pupil becomes the current name: "Pupil 15" of 30, "Pupil 150" of 300.
        user.SetUserName(names[static_cast<std::size_t>(pupils / 2)]);
    }
};

void BM_UsersFloor(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    // Takes the bytes the fixture left on disk, so the floor writes a file of the real size
    // without the work of composing it.
    const std::string bytes = vqtesting::ReadText(u.folder / "USERS.DAT");
    for (auto _ : state) vqbase::ReplaceFileContents(u.folder / "USERS.DAT", bytes);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_UsersFloor)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UsersSave(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    for (auto _ : state) u.user.Save();
}
BENCHMARK(BM_UsersSave)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UsersInsertUser(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        u.user.InsertUser(3, "New pupil", true, 1500);
        // The deletion is untimed and restores the number of pupils, so each insertion meets the
        // same list instead of a growing one.
        state.PauseTiming();
        u.user.DeleteUser("New pupil");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UsersInsertUser)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UsersDeleteUser(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The mirror case: the pupil to delete is put back off the clock, so each deletion finds
        // one.
        state.PauseTiming();
        u.user.InsertUser(3, "New pupil", true, 1500);
        state.ResumeTiming();
        u.user.DeleteUser("New pupil");
    }
}
BENCHMARK(BM_UsersDeleteUser)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UsersReorderUsers(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    std::vector<std::string> order = u.names;
    for (auto _ : state) {
        // Moving the first name to the end makes each requested order differ from the previous
        // one, so no call gets a list already in place. With 30 pupils the original order returns
        // after 30 iterations.
        std::rotate(order.begin(), order.begin() + 1, order.end());
        u.user.ReorderUsers(order);
    }
}
BENCHMARK(BM_UsersReorderUsers)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UsersUserNames(benchmark::State& state) {
    Users u(static_cast<int>(state.range(0)));
    // Keeps the compiler from dropping a result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(u.user.UserNames(true));
}
BENCHMARK(BM_UsersUserNames)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
