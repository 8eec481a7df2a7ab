// System utilities: fixed drives from a mounts file, the folder search
// against GNU find, and the file association checked with the desktop and
// MIME tools.
#include "client/SystemUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "base/DebugSink.h"
#include "client/TDatabaseClient.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

// Empty lines are dropped, so a tool that prints nothing gives an empty list and a closing newline
// adds no entry.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Makes the folder with its missing parents. The results of mkdir are ignored because parents
// usually exist already; a real failure shows in the asserted writes that follow.
void MakePath(const std::string& path) {
    // The search starts at 1 to pass over the root slash. For "/t/block/sdb" the loop makes "/t"
    // and "/t/block", and the call after it makes the whole path.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

TEST(SystemUtils, FixedDrivesOfAMountsFile) {
    vqtesting::TempFolder folder("vq-drives");
    const std::string sys = folder / "block";
    // The layout follows the kernel's block class folder: a partition lies inside the folder of
    // its disk, and the "removable" file belongs to the disk. For sdb1 the answer is therefore
    // found by way of the link to its parent.
    MakePath(sys + "/sdb/sdb1");
    ASSERT_TRUE(vqtesting::WriteText(sys + "/sdb/removable", "1\n"));
    ASSERT_EQ(::symlink("sdb/sdb1", (sys + "/sdb1").c_str()), 0);
    // A whole disk mounted without partitions has "removable" directly in its own folder, unlike
    // sdb1 above.
    MakePath(sys + "/sdc");
    ASSERT_TRUE(vqtesting::WriteText(sys + "/sdc/removable", "1\n"));
    MakePath(sys + "/sda/sda1");
    ASSERT_TRUE(vqtesting::WriteText(sys + "/sda/removable", "0\n"));
    const std::string mounts = folder / "mounts";
    // The lines mix real disks with pseudo file systems, loop, optical, RAM and removable devices.
    // The space in a mount point is written as the octal escape \040, the root appears twice, and
    // the last line lacks the needed fields.
    ASSERT_TRUE(vqtesting::WriteText(mounts,
                                     "/dev/sda1 / ext4 rw,relatime 0 0\n"
                                     "proc /proc proc rw 0 0\n"
                                     "tmpfs /tmp tmpfs rw 0 0\n"
                                     "/dev/nvme0n1p2 /home/my\\040files ext4 rw 0 0\n"
                                     "/dev/loop3 /snap/core squashfs ro 0 0\n"
                                     "/dev/sr0 /media/cd iso9660 ro 0 0\n"
                                     "/dev/sdb1 /media/stick vfat rw 0 0\n"
                                     "/dev/sdc /media/card exfat rw 0 0\n"
                                     "/dev/zram0 /zram ext4 rw 0 0\n"
                                     "/dev/ram1 /ram ext2 rw 0 0\n"
                                     "/dev/sdd1 /data xfs rw 0 0\n"
                                     "/dev/sde1 /udf udf ro 0 0\n"
                                     "/dev/sda1 / ext4 rw 0 0\n"
                                     "broken\n"));
    // The result keeps the order of the file, gives "/" once, decodes \040 to a space and ends the
    // paths with a slash. The nvme and sdd1 entries have nothing under the block folder, so a
    // missing "removable" file counts as fixed.
    EXPECT_EQ(ListFixedDrives(mounts, sys), (std::vector<std::string>{"/", "/home/my files/", "/data/"}));
    EXPECT_TRUE(ListFixedDrives(folder / "none", sys).empty());
}

TEST(SystemUtils, MountPointsAgreeWithFindmnt) {
    if (!vqtesting::RequireTool("/usr/bin/findmnt")) return;
    int code = -1;
    // The options ask for raw output without a heading and with the target column alone, so one
    // line is one mount point.
    std::vector<std::string> expected =
        SplitLines(vqtesting::Capture({"/usr/bin/findmnt", "-rn", "-o", "TARGET"}, &code));
    ASSERT_EQ(code, 0);
    // findmnt writes unsafe characters as \xHH.
    for (std::string& target : expected) {
        std::string plain;
        for (std::size_t i = 0; i < target.size(); ++i) {
            // The bound makes sure that two hex digits follow. For "\x20" they give a space, and i
            // += 3 together with the loop's own step passes all four characters.
            if (target[i] == '\\' && i + 3 < target.size() && target[i + 1] == 'x') {
                plain += static_cast<char>(std::stoi(target.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                plain += target[i];
            }
        }
        target = plain;
    }
    std::vector<std::string> ours;
    for (const TMountEntry& m : ReadMounts()) ours.push_back(m.Target);
    // Both lists are sorted because the two sources may order mounts differently. Duplicates stay,
    // so a folder mounted over twice must be counted twice by both.
    std::sort(expected.begin(), expected.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, expected);
}

TEST(SystemUtils, MasksMatchLikeFind) {
    struct Case {
        const char* Name;
        const char* Mask;
        bool Match;
    };
    // The cases fix the rules: letter case is ignored, the whole name must match, a star may stand
    // for nothing, and a question mark takes exactly one character. "game" fails "game.*" because
    // the dot is required, unlike in DOS.
    const Case cases[] = {{"Crafty.EXE", "crafty*.exe", true},
                          {"game.1", "game.*", true},
                          {"game", "game.*", false},
                          {"log.txt", "LOG.???", true},
                          {"log.tx", "log.???", false},
                          {"abc", "*", true},
                          {"a.b.c", "*.c", true},
                          {"ab", "a*b*", true},
                          {"", "*", true},
                          {"xgame.1", "game.*", false}};
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Match) << c.Name << " " << c.Mask;
}

TEST(SystemUtils, SearchDepthAndTags) {
    vqtesting::TempFolder folder("vq-search");
    std::string deep = folder.Path() + "/";
    // The chain is one level deeper than the search below may go, so target11.txt has to stay out
    // of the result.
    for (int level = 1; level <= 11; ++level) {
        deep += "l" + std::to_string(level) + "/";
        MakePath(deep);
        ASSERT_TRUE(vqtesting::WriteText(deep + "target" + std::to_string(level) + ".txt", "x"));
    }
    ASSERT_TRUE(vqtesting::WriteText(folder / "a.eng", "x"));
    // This link matches "*.eng" and the next one leads to l1 a second time. If links were reported
    // or followed, the count of 11 below would be exceeded.
    ASSERT_EQ(::symlink("a.eng", (folder / "link.eng").c_str()), 0);
    ASSERT_EQ(::symlink("l1", (folder / "dirlink").c_str()), 0);
    const std::vector<TFoundFile> found =
        SearchFolder(10, folder.Path() + "/", {{"*.eng", 7}, {"TARGET*.TXT", 9}});
    ASSERT_EQ(found.size(), 11u);  // a.eng and the targets of levels 1 to 10
    // The positions are fixed: a file of the start folder comes before those of deeper levels, and
    // the tag of the matching mask travels with the path.
    EXPECT_EQ(found[0].Path, folder / "a.eng");
    EXPECT_EQ(found[0].Tag, 7);
    EXPECT_EQ(found[1].Path, folder / "l1/target1.txt");
    EXPECT_EQ(found[1].Tag, 9);
    // The start folder was given with a closing slash, and no double slash may appear in the
    // joined path.
    EXPECT_EQ(found[10].Path, folder.Path() + "/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/target10.txt");
    EXPECT_TRUE(SearchFolder(10, folder / "missing/", {{"*", 0}}).empty());
    // Depth 0: the folder itself only.
    EXPECT_EQ(SearchFolder(0, folder.Path() + "/", {{"*", 0}}).size(), 1u);
}

TEST(SystemUtils, FilesOnFixedDrivesInDriveOrder) {
    vqtesting::TempFolder first("vq-drive"), second("vq-drive");
    ASSERT_TRUE(vqtesting::WriteText(first / "crafty.exe", "x"));
    ASSERT_TRUE(vqtesting::WriteText(second / "Crafty.EXE", "x"));
    const std::string mounts = first / "mounts";
    // The second folder stands first in the mounts text, so the expected order can come from that
    // text and not from the names or the order of creation.
    ASSERT_TRUE(vqtesting::WriteText(
        mounts, "/dev/sdz8 " + second.Path() + " ext4 rw 0 0\n/dev/sdz9 " + first.Path() + " ext4 rw 0 0\n"));
    // The mask ignores case, but the paths returned keep the spelling found on disk, "Crafty.EXE"
    // in the one folder and "crafty.exe" in the other.
    const std::vector<TFoundFile> found = FindFilesOnFixedDrives({{"crafty.exe", 3}}, mounts);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Path, second / "Crafty.EXE");
    EXPECT_EQ(found[1].Path, first / "crafty.exe");
    EXPECT_EQ(found[1].Tag, 3);
    EXPECT_TRUE(FindFilesOnFixedDrives({{"none", 0}}, mounts).empty());
}

TEST(SystemUtils, SearchStaysOnItsMount) {
    // Depth 2 from the root would reach /proc/1/status if the search crossed into another mount.
    // An empty result passes as well, since nothing is demanded beyond the absence of /proc paths.
    for (const TFoundFile& f : SearchFolder(2, "/", {{"status", 0}}))
        EXPECT_NE(f.Path.substr(0, 6), "/proc/") << f.Path;
}

TEST(SystemUtils, SearchAgreesWithFind) {
    if (!vqtesting::RequireTool("/usr/bin/find")) return;
    vqtesting::TempFolder folder("vq-search");
    // The fixed seed makes the same tree in each run. Taking remainders of the raw numbers,
    // instead of a library distribution, keeps it the same across standard libraries too.
    std::mt19937 random(5);
    const char* names[] = {"Game.PGN", "game.1", "log.txt", "LOG.1", "engine.exe", "readme", "x.pgn"};
    std::vector<std::string> folders = {folder.Path()};
    for (int i = 0; i < 300; ++i) {
        const std::string parent = folders[random() % folders.size()];
        if (random() % 3 == 0) {
            const std::string sub = parent + "/d" + std::to_string(i);
            ::mkdir(sub.c_str(), 0700);
            // A new folder may become the parent of later entries, which is how the tree gains
            // depth.
            folders.push_back(sub);
        } else {
            // The running number in front keeps the names unique, as in "12Game.PGN". This is why
            // the masks below begin with a star.
            ASSERT_TRUE(vqtesting::WriteText(parent + "/" + std::to_string(i) + names[random() % 7], "x"));
        }
    }
    // The link points back to the start folder, so a search that follows links would find the
    // files again and again.
    ASSERT_EQ(::symlink(folder.Path().c_str(), (folder / "loop").c_str()), 0);
    for (const char* mask : {"*.pgn", "*game*", "*LOG.?", "*"}) {
        int code = -1;
        // find counts the files of the start folder as depth 1, while SearchFolder counts the
        // folder itself as 0; hence 11 here against 10 below. The other options match its rules:
        // one file system, regular files, case ignored.
        std::vector<std::string> expected = SplitLines(vqtesting::Capture(
            {"/usr/bin/find", folder.Path(), "-xdev", "-maxdepth", "11", "-type", "f", "-iname", mask},
            &code));
        ASSERT_EQ(code, 0);
        std::vector<std::string> ours;
        for (const TFoundFile& f : SearchFolder(10, folder.Path() + "/", {{mask, 0}})) ours.push_back(f.Path);
        std::sort(expected.begin(), expected.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, expected) << mask;
        // Two empty lists would agree as well, so each mask must also have found something.
        EXPECT_FALSE(ours.empty()) << mask;
    }
}

TEST(SystemUtils, PrivateTemporaryFolder) {
    const std::string& folder = PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder is open to its owner alone, with no rights for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder is made once: a second call returns the same path, and PrivateTempFolderIfMade
    // reports it now that it exists.
    EXPECT_EQ(PrivateTempFolder(), folder);
    EXPECT_EQ(PrivateTempFolderIfMade(), folder);
}

// Points XDG_DATA_HOME at a folder of the test's own, so that registering types does not touch the
// user's desktop settings, and puts the old value back afterwards.
class FileAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Whether the variable was set is kept apart from its text, because unset and empty are
        // different states. The text is copied before setenv, which may invalidate the pointer
        // from getenv.
        hadXdg_ = old != nullptr;
        oldXdg_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (hadXdg_)
            ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // Must stay declared before home_, whose initializer uses it; members are initialized in the
    // order of their declaration.
    vqtesting::TempFolder folder_{"vq-xdg"};
    std::string home_ = folder_ / "data";
    bool hadXdg_ = false;
    std::string oldXdg_;
};

TEST_F(FileAssociation, TextsOfTheEntries) {
    // The media type is the lowered name behind a fixed prefix, with the space, the slash and the
    // underscore each turned into a hyphen.
    EXPECT_EQ(ChessMediaType("VQ Win"), "application/x-chess-vq-win");
    EXPECT_EQ(ChessMediaType("CD/Ref_1"), "application/x-chess-cd-ref-1");
    struct Case {
        const char* Path;
        const char* Exec;
    };
    // Two layers of escaping meet in the last case. Inside the quotes a quote, dollar, backtick or
    // backslash gets a backslash, and the desktop file's string rules then double the backslashes.
    // One backslash thus becomes four, a quote gets two before it, and a percent sign is doubled.
    const Case cases[] = {{"/opt/vq/school", "\"/opt/vq/school\""},
                          {"/opt/my vq/school", "\"/opt/my vq/school\""},
                          {"/o/a\"b$c`d\\e%f", "\"/o/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\""}};
    for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.Path), c.Exec) << c.Path;
    // The %f stands outside the quotes, because the desktop rules do not allow field codes inside
    // a quoted argument. The number and the extension of the type do not appear in this text.
    EXPECT_EQ(DesktopEntryText({0, "VQ Win base", "VQ Win", ".rvx"}, "/opt/vq/school"),
              "[Desktop Entry]\nType=Application\nName=VQ Win base\nExec=\"/opt/vq/school\" %f\n"
              "MimeType=application/x-chess-vq-win;\nNoDisplay=true\n");
}

TEST_F(FileAssociation, RegisteredTypesAreSeenByTheDesktopTools) {
    // The numbers have a gap on purpose: the file names follow the number and not the position, so
    // the third entry is Chess.Database.4.desktop. The angle brackets in the last name would break
    // the XML of the MIME description if written as they are.
    const std::vector<TFileTypeInfo> types = {{0, "VQ Win base", "VQ Win", ".rvx"},
                                              {1, "VQ DOS base", "VQ DOS", ".bfi"},
                                              {4, "CD <ref>", "CD Ref", ".ror"}};
    // The desktop tools show an entry only when its program exists.
    const std::string program = folder_ / "my programs/school";
    MakePath(folder_ / "my programs");
    ASSERT_TRUE(vqtesting::WriteText(program, "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    EXPECT_EQ(RegisterFileTypes(types, program, home_), 4);
    const std::string desktop = home_ + "/applications/Chess.Database.0.desktop";
    // Registering again writes nothing.
    struct stat before {};
    ASSERT_EQ(::stat(desktop.c_str(), &before), 0);
    EXPECT_EQ(RegisterFileTypes(types, program, home_), 0);
    struct stat after {};
    ASSERT_EQ(::stat(desktop.c_str(), &after), 0);
    // Inode and time are both compared: replacing the file by a rename would change the inode, and
    // writing it in place would change the time.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    if (vqtesting::RequireTool("/usr/bin/desktop-file-validate")) {
        for (int n : {0, 1, 4}) {
            int code = -1;
            const std::string path = home_ + "/applications/Chess.Database." + std::to_string(n) + ".desktop";
            // The validator prints nothing for a correct entry, so any output is shown as the
            // difference.
            EXPECT_EQ(vqtesting::Capture({"/usr/bin/desktop-file-validate", path}, &code), "") << n;
            EXPECT_EQ(code, 0) << n;
        }
    }
    // The rest of the test depends on these tools, so checks that can do without them must come
    // before this return.
    if (!vqtesting::RequireTool({"/usr/bin/gio", "/usr/bin/update-mime-database"})) return;
    // The extension is in capitals although ".rvx" was registered, so the match has to ignore
    // case. The space also shows that a plain user file name works.
    const std::string base = folder_ / "Game base.RVX";
    ASSERT_TRUE(vqtesting::WriteText(base, "x"));
    const std::string info =
        vqtesting::Capture({"/usr/bin/gio", "info", "-a", "standard::content-type", base});
    EXPECT_NE(info.find("standard::content-type: application/x-chess-vq-win"), std::string::npos) << info;
    const std::string mime = vqtesting::Capture({"/usr/bin/gio", "mime", "application/x-chess-vq-win"});
    EXPECT_NE(mime.find("Chess.Database.0.desktop"), std::string::npos) << mime;
}

// A registration that fails throws no further than the call, and says why
// on the debug sink.
TEST_F(FileAssociation, FailedRegistrationGoesToTheDebugSink) {
    // A regular file stands where the data folder should be, so making folders below it fails.
    // This holds for root as well, which missing permissions would not ensure.
    ASSERT_TRUE(vqtesting::WriteText(folder_ / "a file", "x"));
    ::setenv("XDG_DATA_HOME", (folder_ / "a file").c_str(), 1);
    std::vector<std::string> lines;
    vqbase::SetDebugSink([&lines](std::string_view line) { lines.emplace_back(line); });
    {
        // The client lives in this block alone, so lines written while it is destroyed are counted
        // too. Exactly one is expected.
        TDatabaseClient client;
        EXPECT_NO_THROW(RegisterDatabaseFileTypes(folder_ / "school"));
    }
    // The sink refers to the local vector and has to be taken off before that goes out of scope.
    vqbase::SetDebugSink({});
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match at the start only, so this tests for the
    // prefix. The next line wants the path in the way to be named as well.
    EXPECT_EQ(lines[0].rfind("Cannot register the database file types: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("a file"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vqclient
