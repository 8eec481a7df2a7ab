// The option records' defaults: size values by screen height, the tree
// configurations, the print accessors and the column names.
#include "client/OptionRecords.h"

#include <gtest/gtest.h>

#include "client/TClientHooks.h"

namespace vqclient {
namespace {

// Heights come in pairs on both sides of a limit, and the limit itself belongs to the lower band.
// So 768 still gives {6, 7, 7, 6, 5, 6}, while 769 raises the last two values to 6 and 7.
TEST(OptionRecords, SizeValuesByScreenHeight) {
    using V = std::array<std::uint8_t, 6>;
    struct Case {
        int Height;
        V Values;
    };
    const Case cases[] = {{480, {2, 4, 3, 2, 1, 3}}, {481, {3, 5, 5, 4, 3, 4}}, {600, {3, 5, 5, 4, 3, 4}},
                          {601, {6, 7, 7, 6, 5, 6}}, {768, {6, 7, 7, 6, 5, 6}}, {769, {6, 7, 7, 6, 6, 7}},
                          {864, {6, 7, 7, 6, 6, 7}}, {865, {8, 8, 8, 8, 8, 8}}};
    for (const Case& c : cases) {
        EXPECT_EQ(TGlobalOptions::SizeValuesFor(c.Height), c.Values) << c.Height;
        // The constructor must reach the same values as the static function, so a change to one
        // path that misses the other is caught here.
        EXPECT_EQ(TGlobalOptions(c.Height, "/p/").SizeValues, c.Values) << c.Height;
    }
}

TEST(OptionRecords, TreeConfigurations) {
    struct Item {
        int Kind;
        const char* File;
        int Flags;
        int Size;
    };
    struct Group {
        const char* Name;
        std::vector<Item> Items;
    };
    // These four items close the first three groups in this order. Items are compared by position,
    // so moving one here changes what is expected of all three groups.
    const std::vector<Item> tail = {{5, "userbook", 0x0B, 200},
                                    {6, "eval", 0x09, 500},
                                    {7, "cap", 0x0B, 500},
                                    {8, "Analyzed", 0x0F, 200}};
    // The head is taken by value, so the tail is appended to a copy that is then returned. Two
    // items of a head and four of the tail make six.
    auto with = [&](std::vector<Item> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Group expected[] = {
        {"Current base tree", with({{0, "", 0x1B, 1024}, {4, "", 0x18, 1024}})},
        {"Huge base tree", with({{0, "Huge", 0x1B, 1024}, {4, "Huge", 0x18, 1024}})},
        {"Direct tree", with({{0, "D1200000", 0x0B, 1024}, {4, "D1200000", 0x08, 1024}})},
        {"Engine book",
         {{0, "Vqbook", 0x0B, 1024},
          {2, "Vqbook", 0x09, 200},
          {3, "Vqbook", 0x09, 200},
          {11, "EbookUpd", 0x05, 200}}},
        {"Evaluations",
         {{0, "eval", 0x0B, 1024},
          {6, "eval", 0x09, 500},
          {7, "cap", 0x0B, 500},
          {8, "Analyzed", 0x0B, 200},
          {9, "medium", 0x09, 200},
          {10, "quick", 0x0B, 200}}},
        {"Indexer", {{0, "INDEX4", 0x0B, 1024}, {1, "INDEX4", 0x09, 200}}},
    };
    const TVqTreeConfigs configs("/opt/vq/");
    ASSERT_EQ(configs.Groups.size(), 6u);
    for (std::size_t g = 0; g < 6; ++g) {
        const auto& group = configs.Groups[g];
        EXPECT_EQ(group.Name, expected[g].Name);
        // This has to stop the test on a mismatch: the loop below runs over the actual items and
        // uses the same index on the expected ones, which would run past their end.
        ASSERT_EQ(group.Items.size(), expected[g].Items.size()) << group.Name;
        for (std::size_t i = 0; i < group.Items.size(); ++i) {
            const auto& item = group.Items[i];
            const Item& e = expected[g].Items[i];
            const std::string at = group.Name + " item " + std::to_string(i);
            EXPECT_EQ(item.ItemKind, e.Kind) << at;
            EXPECT_EQ(item.FileName, e.File) << at;
            EXPECT_EQ(item.Flags, e.Flags) << at;
            EXPECT_EQ(item.Size, e.Size) << at;
            EXPECT_EQ(item.Second, 0) << at;
            // Kind 8 alone carries a folder, made from the root given to the constructor followed
            // by "Bases/Temporary/". The other kinds leave it empty.
            EXPECT_EQ(item.Folder, e.Kind == 8 ? "/opt/vq/Bases/Temporary/" : "") << at;
            // The flag rules.
            const int k = e.Kind;
            const std::string file = e.File;
            // From here the flags are checked a second time, bit by bit, from kind, group and file
            // name. Kind 0 with an empty name gives 0x01 + 0x02 + 0x08 + 0x10 = 0x1B, and kind 4
            // with "Huge" gives 0x08 + 0x10 = 0x18.
            EXPECT_EQ((item.Flags & 0x01) != 0, k != 4) << at;
            EXPECT_EQ((item.Flags & 0x02) != 0, k == 0 || k == 5 || k == 7 || k == 8 || k == 10) << at;
            // Kind 8 is the one whose flags depend on the group: 0x0F in the first three, where it
            // comes from the tail, but 0x0B under "Evaluations", which has index 4.
            EXPECT_EQ((item.Flags & 0x04) != 0, (k == 8 && g < 3) || k == 11) << at;
            EXPECT_EQ((item.Flags & 0x08) != 0, k != 11) << at;
            EXPECT_EQ((item.Flags & 0x10) != 0, file.empty() || file == "Huge") << at;
        }
    }
}

TEST(OptionRecords, PrintAccessors) {
    struct Case {
        const char* Name;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a captured value would not convert to it.
        void (*Change)(TVQPrintOptions&);
        int StartMove, Depth;
        bool White, AtStart, AtFound, CommentsNewLine, VariationsNewLine, Brackets, Labels, AtMarks;
    };
    const Case cases[] = {
        {"defaults", [](TVQPrintOptions&) {}, 1, 10, true, false, true, false, false, true, true, true},
        {"start move 5 with Black",
         [](TVQPrintOptions& o) {
             o.StartMoveNumber = 5;
             o.StartWithBlack = 1;
         },
         5, 10, false, false, true, false, false, true, true, true},
        {"no start move",
         [](TVQPrintOptions& o) {
             o.StartMoveNumber = 5;
             o.StartWithBlack = 1;
             // With FromStartMove off, the stored 5 and the Black flag no longer count, so the
             // accessors answer 1 and White. The found position keeps its diagram although marks
             // are off; the next case, with FromStartMove on, loses it.
             o.FromStartMove = false;
             o.DiagramAtMarks = false;
         },
         1, 10, true, false, true, false, false, true, true, false},
        {"no marks, from the start move", [](TVQPrintOptions& o) { o.DiagramAtMarks = false; }, 1, 10, true,
         false, false, false, false, true, true, false},
        {"no variations",
         [](TVQPrintOptions& o) {
             // Hiding the variations overrules the settings that depend on them: the depth drops
             // from 10 to 0, and new lines, brackets and labels are all off, although
             // VariationEachOnNewLine is set.
             o.ShowVariations = false;
             o.VariationEachOnNewLine = true;
         },
         1, 0, true, false, true, false, false, false, false, true},
        {"variations on new lines", [](TVQPrintOptions& o) { o.VariationEachOnNewLine = true; }, 1, 10, true,
         false, true, false, true, true, true, true},
        {"no diagrams",
         [](TVQPrintOptions& o) {
             // ShowDiagrams is the master switch: without it the start, found and marked positions
             // all answer false, even with DiagramAtStart set.
             o.ShowDiagrams = false;
             o.DiagramAtStart = true;
         },
         1, 10, true, false, false, false, false, true, true, false},
        {"diagram at start", [](TVQPrintOptions& o) { o.DiagramAtStart = true; }, 1, 10, true, true, true,
         false, false, true, true, true},
        {"comments on new lines", [](TVQPrintOptions& o) { o.CommentEachOnNewLine = true; }, 1, 10, true,
         false, true, true, false, true, true, true},
        {"comments hidden",
         [](TVQPrintOptions& o) {
             // The new-line setting counts only while comments are shown, so this case expects
             // false where the one before expects true.
             o.CommentEachOnNewLine = true;
             o.ShowComments = false;
         },
         1, 10, true, false, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        TVQPrintOptions o;
        c.Change(o);
        EXPECT_EQ(o.GetStartMoveNumber(), c.StartMove) << c.Name;
        EXPECT_EQ(o.GetVariationDepth(), c.Depth) << c.Name;
        EXPECT_EQ(o.StartsWithWhite(), c.White) << c.Name;
        EXPECT_EQ(o.DiagramAtFragmentStart(), c.AtStart) << c.Name;
        EXPECT_EQ(o.DiagramAtFoundPosition(), c.AtFound) << c.Name;
        EXPECT_EQ(o.CommentsOnNewLine(), c.CommentsNewLine) << c.Name;
        EXPECT_EQ(o.VariationsOnNewLine(), c.VariationsNewLine) << c.Name;
        EXPECT_EQ(o.VariationsInBrackets(), c.Brackets) << c.Name;
        EXPECT_EQ(o.VariationLabels(), c.Labels) << c.Name;
        EXPECT_EQ(o.DiagramsAtMarkedMoves(), c.AtMarks) << c.Name;
        // The object still carries the changes of its case here, so the checks below show that
        // SetDefaults puts changed fields back, for example StartMoveNumber from 5 to 1.
        o.SetDefaults();
        EXPECT_EQ(o.GetStartMoveNumber(), 1) << c.Name;
        EXPECT_TRUE(o.ShowVariations && o.ShowDiagrams && o.FromStartMove && o.MoveCount == 999) << c.Name;
    }
    const TVQPrintOptions o;
    EXPECT_EQ(o.LineTemplates[1], "{~#1}{Tab}{Tab}{~I}");
    EXPECT_EQ(TStudyOpponentOptions().Options, (std::array<bool, 3>{false, false, true}));
}

TEST(OptionRecords, ColumnNamesAreAskedInListOrder) {
    std::vector<int> asked;
    // The hook holds a reference to the local vector, so it must be taken off before the test
    // ends. Answering code 13 alone makes it visible where that name lands.
    ClientHooks().ColumnName = [&](std::uint8_t code) {
        asked.push_back(code);
        return code == 13 ? std::string("Result") : std::string();
    };
    const TGlobalOptions options(768, "/");
    ClientHooks().ColumnName = nullptr;
    ASSERT_EQ(asked.size(), 34u);
    // The first 20 of the 34 calls are skipped and the last 14 compared in order, as many as
    // ListColumnsC has entries. Code 13 is third among them.
    EXPECT_EQ(std::vector<int>(asked.begin() + 20, asked.end()),
              (std::vector<int>{0, 1, 13, 17, 10, 14, 15, 21, 16, 19, 18, 20, 8, 9}));
    EXPECT_EQ(options.ListColumnsA[2], "Result");
    EXPECT_EQ(options.ListColumnsC.size(), 14u);
    // Unanswered: every name empty.
    const TGlobalOptions plain(768, "/");
    // The hook was cleared before this object was built, so the constructor has to cope with no
    // hook at all and leave the names empty.
    for (const std::string& name : plain.ListColumnsB) EXPECT_EQ(name, "");
}

}  // namespace
}  // namespace vqclient
