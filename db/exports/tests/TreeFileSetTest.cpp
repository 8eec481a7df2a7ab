// The tree file set: status masks, checks and deletion of a base's trees and
// their indexes under its own and its alternative name, and the exports for
// trees named by the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/Files.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeFileSet.h"

namespace vqdb::test {
namespace {

// One byte is enough, because the index files count by their presence in these tests. An existing
// file is overwritten.
void Touch(const std::string& name) {
    std::ofstream(name, std::ios::binary) << "x";
}

class TreeFileSet : public NativeExportTest {
protected:
    std::string Path(const std::string& leaf) const { return folder_ / leaf; }
};

TEST_F(TreeFileSet, StatusChecksAndDeletion) {
    struct Case {
        const char* name;
        // Whether the base gets "alt" as its tree path. If not, files under that name play no
        // part.
        bool alternative;
        std::vector<std::string> ownFiles, altFiles;  // extensions ("*" builds the own tree)
        // Three bytes of the same four bits: 1 tree, 2 user index, 4 full index, 8 direct tree.
        // The second byte tells what lies under the own name, the third what lies under a
        // different alternative name, and the lowest joins both. An own tree with a full index
        // under the alternative gives 0x100 | 0x40000 | 5 = 0x40105.
        std::uint32_t status;
        // 1 needs a tree and an index, under either name; 0 means one of them is missing. A
        // damaged tree gives -1, which has its own test below.
        std::int32_t check;
        bool full;
        std::vector<std::string> leftAfterDelete;  // own and alternative names
    };
    // An index counts only with both its files, yet a lone .ue0 is still deleted. Direct tree
    // files survive deletion. An index under the alternative name is deleted when the base has
    // none of its own; when both exist, only the own one goes and alt.ue0 and alt.uh0 stay.
    const std::vector<Case> cases = {
        {"nothing", false, {}, {}, 0, 0, false, {}},
        {"own tree alone", false, {"*"}, {}, 0x101, 0, false, {}},
        {"own tree and user index", false, {"*", ".ue0", ".uh0"}, {}, 0x303, 1, false, {}},
        {"own tree and full index", false, {"*", ".fe0", ".fh0"}, {}, 0x505, 1, true, {}},
        {"a user element file without its index", false, {"*", ".ue0"}, {}, 0x101, 0, false, {}},
        {"an index without a tree", false, {".ue0", ".uh0"}, {}, 0x202, 0, false, {}},
        {"direct tree files carry no digit",
         false,
         {".elm", ".hsh"},
         {},
         0x808,
         0,
         false,
         {"own.elm", "own.hsh"}},
        {"a direct tree file with a digit is none",
         false,
         {".elm0", ".hsh0"},
         {},
         0,
         0,
         false,
         {"own.elm0", "own.hsh0"}},
        {"alternative equal to the own source",
         false,
         {"*", ".ue0", ".uh0", ".elm", ".hsh"},
         {},
         0xB0B,
         1,
         false,
         {"own.elm", "own.hsh"}},
        {"tree and index only under the alternative", true, {}, {"*", ".ue0", ".uh0"}, 0x30003, 1, false, {}},
        {"own tree, full index under the alternative", true, {"*"}, {".fe0", ".fh0"}, 0x40105, 1, true, {}},
        {"indexes under both: the own ones are deleted",
         true,
         {"*", ".ue0", ".uh0"},
         {".ue0", ".uh0"},
         0x20303,
         1,
         false,
         {"alt.ue0", "alt.uh0"}},
    };
    for (const Case& k : cases) {
        // A new folder for each case, so no file of an earlier case can show up in the status.
        ScratchFolder folder;
        const auto make = [&](const std::string& stem, const std::vector<std::string>& files) {
            for (const std::string& f : files) {
                // The tree has to be built for real, because the check reads its banner; a file
                // made by Touch would not pass.
                if (f == "*") {
                    TRawLines lines(stem, {std::string(1, '\x0a')}, {0});
                    BuildBaseTree(lines);
                } else {
                    Touch(stem + f);
                }
            }
        };
        const std::string own = folder / "own", alt = folder / "alt";
        make(own, k.ownFiles);
        make(alt, k.altFiles);
        TRawLines base(own, {std::string(1, '\x0a')}, {0});
        if (k.alternative) base.SetTreePath(alt);
        const TTreeFileSet set;
        // The three queries come before DeleteTree, which removes the files they look at.
        EXPECT_EQ(set.GetTreeStatus(base), k.status) << k.name;
        EXPECT_EQ(set.CheckTree(base), k.check) << k.name;
        EXPECT_EQ(set.IsFullTree(base), k.full) << k.name;
        // The result is 1 even in the first case, where there is nothing to delete.
        EXPECT_EQ(set.DeleteTree(base), 1) << k.name;
        std::vector<std::string> left;
        for (const std::string& stem : {std::string("own"), std::string("alt")})
            for (const char* e :
                 {".td0", ".ti0", ".ue0", ".uh0", ".fe0", ".fh0", ".elm", ".hsh", ".elm0", ".hsh0"})
                if (vqbase::FileExists(folder / (stem + e))) left.push_back(stem + e);
        // The tree under the alternative name stays: the base deletes only
        // its own pair.
        std::vector<std::string> expected = k.leftAfterDelete;
        if (k.alternative && std::count(k.altFiles.begin(), k.altFiles.end(), "*")) {
            expected.push_back("alt.td0");
            expected.push_back("alt.ti0");
        }
        // The files were collected stem by stem and the expected names were appended to, so both
        // lists are sorted before they are compared.
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << k.name;
    }
}

TEST_F(TreeFileSet, AnInvalidOwnTree) {
    TRawLines base(Path("own"), {std::string(1, '\x0a')}, {0});
    ASSERT_EQ(BuildBaseTree(base), 1);
    Touch(Path("own.ue0"));
    Touch(Path("own.uh0"));
    std::string data = FileText(Path("own.td0"));
    // Offset 70 lies in the second banner, bytes 64 to 127, which is the one the check reads.
    data[70] = '?';
    std::ofstream(Path("own.td0"), std::ios::binary | std::ios::trunc) << data;
    const TTreeFileSet set;
    EXPECT_EQ(set.CheckTree(base), -1);
    EXPECT_FALSE(set.IsFullTree(base));
    // The status goes by the presence of the files and so still names tree and index, although the
    // check rejects the tree.
    EXPECT_EQ(set.GetTreeStatus(base), 0x303u);
}

TEST_F(TreeFileSet, TreesNamedByTheCaller) {
    const std::string name = Path("alone");
    TRawLines lines(name, {std::string(1, '\x0a')}, {0});
    BuildBaseTree(lines);
    struct Case {
        const char* name;
        std::string tree;
        // The digit that ends the file extensions, as a number from 0 to 9. The character '0' is
        // 48 and therefore out of range, like -1 and 10.
        int digit;
        bool index;
        bool bannerAtZero;
        int check;
        unsigned status;
    };
    const std::vector<Case> cases = {
        {"tree without an index", name, 0, false, false, 0, 0x101},
        {"tree with a user index", name, 0, true, false, 1, 0x303},
        {"the banner at offset 0", name, 0, true, true, -1, 0x303},
        {"another digit", name, 1, true, false, 0, 0},
        {"digit -1", name, -1, true, false, 0, 0},
        {"digit 10", name, 10, true, false, 0, 0},
        {"the character '0' is no digit", name, '0', true, false, 0, 0},
        {"a name that is a folder prefix", Path(""), 0, true, false, 0, 0},
        {"an empty name", "", 0, true, false, 0, 0},
    };
    const std::string good = FileText(name + ".td0");
    for (const Case& k : cases) {
        // Every case starts from the intact bytes, since the cases share one file and one of them
        // damages it.
        std::string data = good;
        if (k.bannerAtZero) {
            // Moves the 35 bytes of banner text from offset 64 to offset 0 and clears the rest of
            // both banners. The first is cleared before the copy and the second after it, because
            // the second is the source. The length stays the same, so only the place of the text
            // is wrong.
            data.replace(0, 64, std::string(64, '\0'));
            data.replace(0, 35, data.substr(64, 35));
            data.replace(64, 64, std::string(64, '\0'));
        }
        std::ofstream(name + ".td0", std::ios::binary | std::ios::trunc) << data;
        if (k.index) {
            Touch(name + ".ue0");
            Touch(name + ".uh0");
        } else {
            // Index files left by an earlier case would change the result. Where there are none,
            // remove fails and that is ignored.
            std::remove((name + ".ue0").c_str());
            std::remove((name + ".uh0").c_str());
        }
        EXPECT_EQ(Base_CheckUTreeAlone(k.tree.c_str(), k.digit), k.check) << k.name;
        EXPECT_EQ(Base_GetAloneTreeStatus(k.tree.c_str(), k.digit), k.status) << k.name;
    }
    EXPECT_EQ(Base_CheckUTreeAlone(nullptr, 0), 0);
    EXPECT_EQ(Base_GetAloneTreeStatus(nullptr, 0), 0u);
    // Bad names, digits and null pointers are answered with 0 and leave no error text, unlike an
    // unknown base handle.
    EXPECT_EQ(LastError(), "");
}

TEST_F(TreeFileSet, ExportsOverANativeBase) {
    TPatternBuilder pattern;
    pattern.Add(4, "~22").Add(5, "~14");
    TDbBase* base = Base_BaseCreate(Path("native").c_str(), pattern.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    {
        // The inner block ends the record's life before the base it was made from is destroyed.
        TRecord r(base);
        Base_Write(base, 0x10000000, r.Get());
    }
    Base_Update(base);
    EXPECT_EQ(Base_GetTreeStatus(base), 0u);
    EXPECT_EQ(Base_CheckUTree(base), 0);
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    EXPECT_EQ(Base_GetTreeStatus(base), 0x101u);
    EXPECT_EQ(Base_CheckUTree(base), 0);
    // Both kinds of index at once: 1 + 2 + 4 = 7, in the joined byte and in the byte of the own
    // name, gives 0x707.
    for (const char* e : {".ue0", ".uh0", ".fe0", ".fh0"}) Touch(Path("native") + e);
    EXPECT_EQ(Base_GetTreeStatus(base), 0x707u);
    EXPECT_EQ(Base_CheckUTree(base), 1);
    // One call removes the tree and both indexes, as the status and the file names below confirm.
    EXPECT_EQ(Base_DeleteUTree(base), 1);
    EXPECT_EQ(Base_GetTreeStatus(base), 0u);
    for (const char* e : {".td0", ".ti0", ".ue0", ".uh0", ".fe0", ".fh0"})
        EXPECT_FALSE(vqbase::FileExists(Path("native") + e)) << e;
    Base_BaseDestroy(base);
    int junk = 0;
    EXPECT_EQ(Base_GetTreeStatus(reinterpret_cast<TDbBase*>(&junk)), 0u);
    // A status of 0 is also the answer for a base without a tree, so only the error text tells the
    // two apart.
    EXPECT_NE(LastError(), "");
    EXPECT_EQ(Base_CheckUTree(reinterpret_cast<TDbBase*>(&junk)), -1);
    EXPECT_EQ(Base_DeleteUTree(reinterpret_cast<TDbBase*>(&junk)), 0);
}

}  // namespace
}  // namespace vqdb::test
