// The classification names: defaults, what a file gives, and the file
// written at the end.
#include "client/TClassNames.h"

#include <gtest/gtest.h>

#include "client/TRegistry.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

// Checks the built-in names and slots: slot 0 holds -2, slots 1 to 3 hold classes 0 to 2, and
// slots 4 to 31 hold -3. A failed ASSERT_EQ leaves just this helper, which keeps the reads of
// Items[21] off a short list; the calling test goes on.
void ExpectDefaults(const TClassNames& c, const char* where) {
    ASSERT_EQ(c.Items.size(), 22u) << where;
    for (std::size_t i = 0; i < c.Items.size(); ++i)
        EXPECT_EQ(c.Items[i].Number, static_cast<int>(i)) << where;
    EXPECT_EQ(c.Items[0].Name, "Best game") << where;
    EXPECT_EQ(c.Items[21].Name, "User") << where;
    EXPECT_EQ(c.MaxIndex, 21) << where;
    EXPECT_EQ(c.GetActiveClass(0), -2) << where;
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(c.GetActiveClass(slot), slot - 1) << where;
    for (int slot = 4; slot < 32; ++slot) EXPECT_EQ(c.GetActiveClass(slot), -3) << where << slot;
}

TEST(TClassNames, NoFileGivesDefaultsAndWritesThem) {
    vqtesting::TempFolder folder("vq-classes");
    const std::string path = folder / "classes.ini";
    {
        // The block ends the object's life before the checks below: its destructor clears Global()
        // and writes the file that they read back.
        TClassNames c(path);
        ExpectDefaults(c, "no file");
        EXPECT_EQ(TClassNames::Global(), &c);
    }
    EXPECT_EQ(TClassNames::Global(), nullptr);
    const TRegistry written(path);
    const TEntry& root = written.Root();
    for (int i = 0; i < 22; ++i) {
        EXPECT_NE(root.Find("Entry" + std::to_string(i), ekString), nullptr) << i;
        EXPECT_EQ(root.Find("Index" + std::to_string(i), ekInteger, true)->IntValue, i);
    }
    EXPECT_EQ(root.Find("Entry22", ekString), nullptr);
    // The first five slots as four-byte little-endian integers: 254 255 255 255 is -2, then 0, 1
    // and 2, and 253 255 255 255 is -3. All 32 slots make the 128 bytes checked below.
    const std::vector<std::uint8_t> head = {254, 255, 255, 255, 0, 0, 0,   0,   1,   0,
                                            0,   0,   2,   0,   0, 0, 253, 255, 255, 255};
    const std::vector<std::uint8_t>& block = root.Find("ActiveClasses", ekBytes, true)->Bytes;
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 20), head);
    // The writer's order: the pairs, then MaxIndex, hClass, vClass and the slots.
    const std::string text = vqtesting::ReadText(path);
    EXPECT_EQ(text.substr(0, 32), "Entry0,3=Best game\r\nIndex0,0=0\r\n");
    // find() gives npos, the largest size_t, when the text is missing, so "less than" means found.
    EXPECT_LT(
        text.find("Index21,0=21\r\nMaxIndex,0=21\r\nhClass,0=2\r\nvClass,0=2\r\nActiveClasses,5=128,254 "),
        std::string::npos);
}

TEST(TClassNames, ReadsWhatTheFileHolds) {
    vqtesting::TempFolder folder("vq-classes");
    const std::string path = folder / "classes.ini";
    struct Case {
        const char* Name;
        std::string Text;
        std::size_t Items;
        std::int32_t hClass;
        std::vector<std::int32_t> Slots;  // the first slots; the rest are -3
    };
    // Case one: Entry1 is missing, so Entry2 is not reached, and twelve bytes give three slots.
    // Cases two and three lack ActiveClasses or MaxIndex, and Entry0 gives way to the 22 defaults,
    // though hClass is still taken where present. Case four: six bytes give one slot, and the last
    // two are dropped.
    const Case cases[] = {
        {"a gap in the numbering ends the list",
         "Entry0,3=Mine\nIndex0,0=7\nEntry2,3=Lost\nIndex2,0=9\nMaxIndex,0=30\nhClass,0=5\n"
         "ActiveClasses,5=12,255 255 255 255 7 0 0 0 9 0 0 0 \n",
         1,
         5,
         {-1, 7, 9}},
        {"no ActiveClasses: the defaults for the names as well",
         "Entry0,3=Mine\nIndex0,0=7\nMaxIndex,0=30\nhClass,0=6\n",
         22,
         6,
         {-2, 0, 1, 2}},
        {"no MaxIndex", "Entry0,3=Mine\nIndex0,0=7\nActiveClasses,5=4,1 0 0 0\n", 22, 2, {-2, 0, 1, 2}},
        {"a part of a slot is no slot", "MaxIndex,0=3\nActiveClasses,5=6,1 0 0 0 2 0\n", 0, 2, {1}},
    };
    for (const Case& c : cases) {
        // Written anew on each pass, as the previous object saved over the same path when it went
        // out of scope.
        ASSERT_TRUE(vqtesting::WriteText(path, c.Text));
        TClassNames names(path);
        EXPECT_EQ(names.Items.size(), c.Items) << c.Name;
        EXPECT_EQ(names.hClass, c.hClass) << c.Name;
        for (int slot = 0; slot < 32; ++slot) {
            const std::int32_t expected =
                slot < static_cast<int>(c.Slots.size()) ? c.Slots[static_cast<std::size_t>(slot)] : -3;
            EXPECT_EQ(names.GetActiveClass(slot), expected) << c.Name << " slot " << slot;
        }
        // Just the first case has one item. Number is 7 as in the file, not the position 0, and
        // MaxIndex stays 30 however short the list is.
        if (c.Items == 1) {
            EXPECT_EQ(names.Items[0].Name, "Mine");
            EXPECT_EQ(names.Items[0].Number, 7);
            EXPECT_EQ(names.MaxIndex, 30);
        }
    }
}

TEST(TClassNames, AFailedSaveKeepsTheOldFile) {
    vqtesting::TempFolder folder("vq-classes");
    // No new file can be made beside a name this long.
    const std::string path = folder / std::string(250, 'c');
    ASSERT_TRUE(vqtesting::WriteText(path, "MaxIndex,0=4\nActiveClasses,5=0,\n"));
    { TClassNames names(path); }
    // A save that worked would have added lines such as hClass and vClass, so unchanged text shows
    // that the old file was left alone.
    EXPECT_EQ(vqtesting::ReadText(path), "MaxIndex,0=4\nActiveClasses,5=0,\n");
}

}  // namespace
}  // namespace vqclient
