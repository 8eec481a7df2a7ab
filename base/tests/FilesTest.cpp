// Path kinds, whole-file reads with their failures, and private folders
// under TMPDIR with the fall-back to /tmp.
#include "base/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqbase {
namespace {

// Files, links and folders are made in temporary folders, and the results of base/Files.h are
// compared with them, including the error numbers of failed calls. Path kinds follow symbolic
// links: a link to a file counts as a file and a dangling one as missing. The folder tests also
// check where a new folder lands, and the TMPDIR test changes the environment of the whole
// process, which TmpDir puts back after a case.
TEST(Files, PathKinds) {
    vqtesting::TempFolder folder;
    ASSERT_TRUE(vqtesting::WriteText(folder / "file", "x"));
    ASSERT_EQ(::symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "gone").c_str(), (folder / "dangling").c_str()), 0);
    const struct {
        std::string path;
        TPathKind kind;
        bool file, exists;
    } cases[] = {
        {folder / "file", TPathKind::File, true, true},
        {folder / "link", TPathKind::File, true, true},
        {folder / "dangling", TPathKind::Missing, false, false},
        {folder.Path(), TPathKind::Folder, false, true},
        {"/dev/null", TPathKind::Other, false, true},
        {folder / "none", TPathKind::Missing, false, false},
        {"", TPathKind::Missing, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathKind(c.path), c.kind) << c.path;
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
    }
}

TEST(Files, ReadWholeFile) {
    vqtesting::TempFolder folder;
    // The explicit length keeps the zero byte and what follows; a plain literal would stop after
    // "ab".
    const std::string bytes("ab\0\xFF\r\n", 6);
    ASSERT_TRUE(vqtesting::WriteText(folder / "f", bytes));
    ASSERT_TRUE(vqtesting::WriteText(folder / "empty", ""));
    // Starts non-empty to show that a read replaces the old contents instead of appending.
    std::vector<std::uint8_t> out{1, 2, 3};

    TReadResult r = ReadWholeFile(folder / "f", out);
    EXPECT_TRUE(r.Opened && r.Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes);

    r = ReadWholeFile(folder / "empty", out);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(out.empty());

    // A limit of 5 against 6 bytes: the file opens, but the read fails with EFBIG and leaves no
    // partial contents.
    r = ReadWholeFile(folder / "f", out, 5);
    EXPECT_TRUE(r.Opened);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, EFBIG);
    EXPECT_TRUE(out.empty());

    r = ReadWholeFile(folder / "missing", out);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.Error, ENOENT);

    // A folder can be opened for reading, and the failure comes from the read itself, hence Opened
    // without Ok.
    r = ReadWholeFile(folder.Path(), out);
    EXPECT_TRUE(r.Opened);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, EISDIR);
}

// Sets TMPDIR for one test and restores it.
class TmpDir {
public:
    // A null value removes the variable. The old value is copied before the change, because setenv
    // may invalidate the pointer from getenv.
    explicit TmpDir(const char* value) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpDir() {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string old_;
    // Tells an unset variable from one set to an empty string, so that the destructor restores the
    // right state.
    bool had_ = false;
};

TEST(Files, PrivateTempFolderHonoursTmpdir) {
    vqtesting::TempFolder root;
    // With set false the variable is removed and tmpdir is ignored. Trailing slashes are dropped,
    // and a relative path falls back to /tmp.
    const struct {
        std::string tmpdir;
        bool set;
        std::string parent;
    } cases[] = {
        {root.Path(), true, root.Path()}, {root.Path() + "///", true, root.Path()},
        {"relative/dir", true, "/tmp"},   {"", false, "/tmp"},
        {root / "missing", true, "/tmp"},  // cannot be made there: /tmp
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so the next case starts from the original environment.
        TmpDir env(c.set ? c.tmpdir.c_str() : nullptr);
        const std::string made = MakePrivateTempFolder("vq-base-");
        ASSERT_FALSE(made.empty()) << c.tmpdir;
        EXPECT_EQ(std::filesystem::path(made).parent_path().string(), c.parent) << c.tmpdir;
        EXPECT_EQ(std::filesystem::path(made).filename().string().rfind("vq-base-", 0), 0u) << made;
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the permission bits: access for the owner and nobody else.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        ::rmdir(made.c_str());
    }
}

// The same prefix twice must give two different folders, and a trailing slash on the parent makes
// no difference.
TEST(Files, PrivateFolderBesideAFile) {
    vqtesting::TempFolder root;
    const std::string a = MakePrivateFolder(root.Path(), "part");
    const std::string b = MakePrivateFolder(root.Path() + "/", "part");
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).parent_path(), root.Path());
    EXPECT_EQ(std::filesystem::path(b).parent_path(), root.Path());
    // Cleared so that ENOENT below must come from this call and not from an earlier one.
    errno = 0;
    EXPECT_EQ(MakePrivateFolder(root / "missing", "part"), "");
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace vqbase
