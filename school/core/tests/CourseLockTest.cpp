// The course lock: one holder per folder, taken again once it is given
// back, and a second process refused while the first holds it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "school/core/CourseLock.h"

namespace vqschool {
namespace {

// Checks the lock that gives a course folder one holder at a time, and two functions that work on
// the paths of files. The lock tests take a folder, try it again from the same process or from a
// forked child, then give it back and try once more. Folders are named by test and process id, so
// runs side by side do not meet, and each test removes its own at the end.
std::string LockTestFolder(const char* name) {
    const std::string folder =
        ::testing::TempDir() + "/course_lock_" + name + "_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(CourseLock, OneHolderPerFolder) {
    const std::string a = LockTestFolder("a");
    const std::string b = LockTestFolder("b");
    std::string refusal;
    auto first = TCourseLock::Take(a, refusal);
    ASSERT_TRUE(first);
    EXPECT_EQ(refusal, "");
    // Another open of the same folder (as a second copy makes) is refused
    // and told why; another folder is free.
    EXPECT_FALSE(TCourseLock::Take(a, refusal));
    EXPECT_NE(refusal.find("\"" + a + "\" is open in another copy"), std::string::npos) << refusal;
    // The lock returned here is a temporary that ends with the statement, so b is free again at
    // once.
    EXPECT_TRUE(TCourseLock::Take(b, refusal));
    first.reset();
    EXPECT_TRUE(TCourseLock::Take(a, refusal));
    EXPECT_EQ(refusal, "");
    // A folder that is not there holds nothing and refuses nothing.
    EXPECT_TRUE(TCourseLock::Take(a + "/missing", refusal));
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

TEST(CourseLock, SecondProcessRefusedUntilTheFirstEnds) {
    const std::string folder = LockTestFolder("process");
    std::string refusal;
    auto held = TCourseLock::Take(folder, refusal);
    ASSERT_TRUE(held);
    auto childTakes = [&folder] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The exit code carries the answer: 7 for refused, 0 for taken. _exit ends the child
            // without running destructors or the rest of the tests in it.
            std::string why;
            ::_exit(TCourseLock::Take(folder, why) ? 0 : 7);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 stands for a child that did not exit by itself, so a crash passes neither check.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childTakes(), 7);
    held.reset();
    EXPECT_EQ(childTakes(), 0);
    std::filesystem::remove_all(folder);
}

// A leftover is the given file's whole name, then ".vqsave~" and exactly six letters or digits.
// Five, seven or a hyphen among them keep the file, as does another file's name in front.
TEST(CourseLock, SaveLeftoversRemovedOthersKept) {
    const std::string folder = LockTestFolder("leftovers");
    const struct {
        const char* Name;
        bool Removed;
    } files[] = {{"USERS.DAT.vqsave~a1B2c3", true},
                 {"USERS.DAT.vqsave~XXXXXX", true},
                 {"USERS.DAT", false},
                 {"USERS.DAT.backup", false},
                 {"USERS.DAT.201226", false},
                 {"USERS.DAT.a1B2c3", false},
                 {"USERS.DAT.vqsave~a1B2c", false},
                 {"USERS.DAT.vqsave~a1B2c3d", false},
                 {"USERS.DAT.vqsave~a1-2c3", false},
                 {"school.INI.vqsave~Q9w8e7", false},
                 {"school.INI.backup", false},
                 {"OTHERS.DAT.vqsave~a1B2c3", false}};
    for (const auto& f : files) {
        std::FILE* out = std::fopen((folder + "/" + f.Name).c_str(), "w");
        ASSERT_NE(out, nullptr) << f.Name;
        std::fclose(out);
    }
    std::vector<std::string> removed = RemoveSaveLeftovers(folder + "/USERS.DAT");
    // Sorted because a folder is listed in no fixed order; upper case comes before lower, so
    // XXXXXX is first.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"USERS.DAT.vqsave~XXXXXX", "USERS.DAT.vqsave~a1B2c3"}));
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(folder + "/" + f.Name), !f.Removed) << f.Name;
    EXPECT_TRUE(RemoveSaveLeftovers(folder + "/missing/USERS.DAT").empty());
    std::filesystem::remove_all(folder);
}

// A bare name gives "." and a file in the root keeps "/", so neither yields an empty path.
TEST(CourseLock, FolderOfFile) {
    const struct {
        const char* Path;
        const char* Folder;
    } cases[] = {{"/c/USERS.DAT", "/c"}, {"USERS.DAT", "."}, {"/USERS.DAT", "/"}, {"a/b/U", "a/b"}};
    for (const auto& c : cases) EXPECT_EQ(FolderOfFile(c.Path), c.Folder) << c.Path;
}

}  // namespace
}  // namespace vqschool
