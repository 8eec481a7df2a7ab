// The contents model: reading contents files, moving in the tree, marks,
// statistics and the choice of test exercises.
#include "school/core/TContentsModel.h"

#include <gtest/gtest.h>

#include "school/core/LangText.h"
#include "school/core/TCourseUser.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqschool;

namespace {

// Loads short contents texts into the model and checks the tree, the selection, the marks and the
// figures that come out. Texts, Keys and Find turn nodes and items into strings and back, so that
// the tests can compare whole lists and name a node by its text. Loading comes first, because it
// builds the nodes and items that the later calls work on. Marks and statistics join those items
// with a user's result slots, and test exercises are collected from one model and drawn into a
// second one.
std::vector<std::string> Texts(const std::vector<std::unique_ptr<TContentsNode>>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n->Text);
    return out;
}

std::vector<std::string> Keys(const std::vector<TContentsItem*>& items) {
    std::vector<std::string> out;
    for (const TContentsItem* i : items) out.push_back(i->Key);
    return out;
}

// Walks the tree in the order of First and Next and stops at the first node with this text, so a
// text used twice would give the earlier node. The result is null when nothing matches, and most
// callers here use it unchecked.
TContentsNode* Find(const TContentsModel& m, std::string_view text) {
    for (TContentsNode* n = m.First(); n; n = m.Next(n))
        if (n->Text == text) return n;
    return nullptr;
}

// Themes, a group of two sub-themes, study items.
constexpr std::string_view kNavigation =
    "@@Course\r\nAlpha\r\n@s a1 a2\r\nBeta\r\n>Beta one\r\n@S b1\r\n>Beta two\r\n@s b2 b3\r\nGamma\r\n@S "
    "g1\r\n";

// Practice items, a study item among them, a group of two sub-themes.
constexpr std::string_view kPractice =
    "@@Practice\nT1\n@p(10) k1\n@S s1\n@p(10) k2\nG\n>G1\n@P(20) k3\n>G2\n@p k4 k5\n";

}  // namespace

TEST(TContentsModel, ReadsThePartsExample) {
    TContentsModel m;
    ASSERT_TRUE(m.LoadFromText("Openings\r\n@P(12,3)e4e5\r\n>Sub\r\n@p a b c\r\n", 3));
    ASSERT_EQ(Texts(m.TopNodes()), (std::vector<std::string>{"Openings"}));
    const TContentsNode* openings = m.TopNodes()[0].get();
    ASSERT_EQ(Texts(openings->Children), (std::vector<std::string>{"e4e5", "Sub"}));
    const TContentsItem* e4e5 = openings->Children[0]->Item;
    EXPECT_EQ(openings->Children[0]->StateIndex, ciPractice);
    EXPECT_EQ(e4e5->Number, 1);
    EXPECT_EQ(e4e5->MaxPoints, 12);
    EXPECT_EQ(e4e5->Second, 3);
    // 1220 fits 1100 + 10 * 12.
    EXPECT_EQ(e4e5->Elo, 1220);
    const TContentsNode* sub = openings->Children[1].get();
    ASSERT_EQ(Texts(sub->Children), (std::vector<std::string>{"a", "b", "c"}));
    for (int i = 0; i < 3; ++i) {
        // One @p line with three keys gives three items, and the numbering runs on from e4e5 in
        // the parent theme: 2, 3, 4.
        EXPECT_EQ(sub->Children[static_cast<std::size_t>(i)]->Item->Number, i + 2);
        EXPECT_EQ(sub->Children[static_cast<std::size_t>(i)]->Item->MaxPoints, 0);
    }
    // ThemeNodes is a flat list in file order, so the sub-theme is in it although TopNodes holds
    // just its parent.
    ASSERT_EQ(m.ThemeNodes().size(), 2u);
    EXPECT_EQ(m.ThemeNodes()[0], openings);
    EXPECT_EQ(m.ThemeNodes()[1], sub);
    EXPECT_EQ(m.Selected(), openings);
    EXPECT_FALSE(openings->Expanded);
}

// Each case loads one text and compares two views of it: the items kept for the first theme and
// the nodes shown in the tree. They differ when the kind hides items; kind 0 still keeps item a
// but shows just the sub-theme U.
TEST(TContentsModel, LineCases) {
    // Ten characters longer than the 80 that a key keeps.
    const std::string longKey(90, 'k');
    struct Case {
        const char* what;
        std::string text;
        // Selects which items become nodes: with 4 the @t item is shown, with 8 the items of all
        // four letters, with 0 none. ThemeItems is not filtered by it.
        std::uint8_t kind;
        // Number counts the practice items and is 0 for the others. It goes on over themes and
        // starts again at a second title; items before the first theme use up numbers too, so c
        // gets 3 after a and b. A practice group below 10 is raised to 10, which turns P(5) into
        // 10 points and 1200.
        std::vector<std::string> keys;   // items of the first theme, "key/Number/MaxPoints/Elo"
        std::vector<std::string> nodes;  // children of the first top-level node
    } cases[] = {
        {"group 5", "T\n@P(5)x\n", 3, {"x/1/10/1200"}, {"x"}},
        {"group 15", "T\n@P(15)x\n", 3, {"x/1/15/1250"}, {"x"}},
        {"study group", "T\n@S(15)x\n", 2, {"x/0/0/0"}, {"x"}},
        {"no key", "T\n@P\n", 3, {}, {"???"}},
        {"two blanks", "T\n@p  a  b \n", 3, {"a/1/0/0", "b/2/0/0"}, {"a", "b"}},
        {"one key keeps trailing blanks", "T\n@S   one key  \n", 2, {"one key  /0/0/0"}, {"one key  "}},
        {"key cut at 80",
         "T\n@S" + longKey + "\n",
         2,
         {std::string(80, 'k') + "/0/0/0"},
         {std::string(80, 'k')}},
        {"second title restarts",
         "T\n@p a b\n@@Two\n@p c\n",
         3,
         {"a/1/0/0", "b/2/0/0", "c/1/0/0"},
         {"a", "b", "c"}},
        {"items before any theme", "@p a b\nT\n@p c\n", 3, {"c/3/0/0"}, {"c"}},
        {"themes only", "T\n@p a\n>U\n@s b\n", 0, {"a/1/0/0"}, {"U"}},
        {"every item",
         "T\n@p a\n@s b\n@t c\n@x d\n",
         8,
         {"a/1/0/0", "b/0/0/0", "c/0/0/0", "d/0/0/0"},
         {"a", "b", "c", "d"}},
        {"tree letter only", "T\n@p a\n@s b\n@t c\n", 4, {"a/1/0/0", "b/0/0/0", "c/0/0/0"}, {"c"}},
        {"comments and empty lines", "%c\n\nT\r\n%x\r\n@S a\r", 2, {"a/0/0/0"}, {"a"}},
    };
    for (const Case& c : cases) {
        TContentsModel m;
        ASSERT_TRUE(m.LoadFromText(c.text, c.kind)) << c.what << ": " << m.LastError;
        ASSERT_FALSE(m.TopNodes().empty()) << c.what;
        std::vector<std::string> keys;
        // This index counts from 0, unlike the theme numbers given to SelectTheme and
        // ThemeStatistics.
        for (const TContentsItem* i : m.ThemeItems(0))
            keys.push_back(i->Key + "/" + std::to_string(i->Number) + "/" + std::to_string(i->MaxPoints) +
                           "/" + std::to_string(i->Elo));
        EXPECT_EQ(keys, c.keys) << c.what;
        EXPECT_EQ(Texts(m.TopNodes()[0]->Children), c.nodes) << c.what;
    }
    TContentsModel m;
    // The number of > signs sets the depth: D, with one sign after C with two, goes back up to be
    // a sibling of B, and E without any starts a new top-level theme. The title loses its outer
    // blanks.
    ASSERT_TRUE(m.LoadFromText("@@  The course  \nA\n>B\n>>C\n>D\nE\n", 0));
    EXPECT_EQ(m.TreeTitle, "The course");
    EXPECT_EQ(Texts(m.TopNodes()), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(Texts(m.TopNodes()[0]->Children), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(Texts(m.TopNodes()[0]->Children[0]->Children), (std::vector<std::string>{"C"}));
}

TEST(TContentsModel, BadGroupsGiveTheLineAndAnEmptyTree) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"not a number", "T\n@p a\nU\n@P(1x) b\n", "line 4 of course.CP"},
        {"overflow", "T\n@P(70000) b\n", "line 2 of course.CP"},
        {"second not a number", "T\n@P(12,) b\n", "line 2 of course.CP"},
        {"no closing bracket", "T\n@S(12 b\n", "line 2 of course.CP"},
    };
    for (const Case& c : cases) {
        TContentsModel m;
        // Set by hand, because LoadFromText gets no path and the error text names the file.
        m.FileName = "course.CP";
        EXPECT_FALSE(m.LoadFromText(c.text, 3)) << c.what;
        EXPECT_NE(m.LastError.find(c.error), std::string::npos) << c.what << ": " << m.LastError;
        EXPECT_TRUE(m.TopNodes().empty()) << c.what;
        EXPECT_TRUE(m.ThemeNodes().empty()) << c.what;
        EXPECT_EQ(m.Selected(), nullptr) << c.what;
        EXPECT_EQ(m.NodeCount(), 0) << c.what;
    }
}

TEST(TContentsModel, FilesByKind) {
    vqtesting::TempFolder folder{"vq-contents"};
    ASSERT_TRUE(vqtesting::WriteText(folder / "COURSE.CS", "Study\n@S s\n"));
    ASSERT_TRUE(vqtesting::WriteText(folder / "course.cp", "Practice\n@P p\n"));
    SetInterfaceTexts(true);
    TContentsModel m;
    // The kind overrides the extension in the path: kind 2 opens COURSE.CS although COURSE.CP was
    // asked for.
    ASSERT_TRUE(m.LoadFromFile(folder / "COURSE.CP", 2)) << m.LastError;
    EXPECT_EQ(m.TopNodes()[0]->Text, "Study");
    // An empty path goes on with the file name the model holds and changes its extension for kind
    // 3. FileName then takes the spelling found on disk, course.cp.
    ASSERT_TRUE(m.LoadFromFile("", 3)) << "found ignoring case";
    EXPECT_EQ(m.TopNodes()[0]->Text, "Practice");
    EXPECT_EQ(m.FileName, folder / "course.cp");
    EXPECT_FALSE(m.LoadFromFile(folder / "none.CT", 4));
    EXPECT_EQ(m.LastError, "Unable to read file " + folder / "none.CT");
    // The Practice tree of the load before must not survive a failed one.
    EXPECT_TRUE(m.TopNodes().empty());
}

TEST(TContentsModel, Navigation) {
    TContentsModel m;
    ASSERT_TRUE(m.LoadFromText(kNavigation, 2));
    TContentsNode* alpha = Find(m, "Alpha");
    TContentsNode* beta = Find(m, "Beta");
    TContentsNode* betaTwo = Find(m, "Beta two");

    // Themes count from 1 among the top-level nodes and sub-themes from 1 within their theme, so
    // 2, 2 is Beta two. The theme is expanded together with both of its sub-themes.
    m.SelectTheme(2, 2);
    EXPECT_EQ(m.Selected(), betaTwo);
    EXPECT_TRUE(beta->Expanded && betaTwo->Expanded && Find(m, "Beta one")->Expanded);
    m.SelectTheme(2, 5);
    EXPECT_EQ(m.Selected(), betaTwo) << "fewer sub-themes: nothing selected anew";
    alpha->Expanded = true;
    // Sub-theme 0 selects the theme itself.
    m.SelectTheme(3, 0);
    EXPECT_EQ(m.Selected(), Find(m, "Gamma"));
    EXPECT_FALSE(alpha->Expanded || beta->Expanded || betaTwo->Expanded) << "themes before it collapse";
    m.SelectTheme(1, 1);
    EXPECT_EQ(m.Selected(), alpha) << "its first child has no children";
    EXPECT_TRUE(Find(m, "Gamma")->Expanded) << "themes after it are left alone";

    struct Where {
        const char* node;
        const char* name;
        int theme;
        // The place below the top-level theme, from 1, and 0 for that theme itself. An exercise
        // directly under the theme counts by its own place, as a2 does with 2; b3 takes the place
        // of its sub-theme.
        int sub;
        // The place among the siblings and their number: Alpha is the first of 3 top-level nodes,
        // a2 the second of 2 exercises.
        std::pair<int, int> position;
    } wheres[] = {{"Alpha", "Alpha", 1, 0, {1, 3}}, {"a2", "Alpha", 1, 2, {2, 2}},
                  {"b3", "Beta two", 2, 2, {2, 2}}, {"Beta two", "Beta two", 2, 2, {2, 2}},
                  {"Beta", "Beta", 2, 0, {2, 3}},   {"g1", "Gamma", 3, 1, {1, 1}}};
    for (const Where& w : wheres) {
        m.Select(Find(m, w.node));
        EXPECT_EQ(m.SelectedThemeName(), w.name) << w.node;
        EXPECT_EQ(m.SelectedThemeNumber(), w.theme) << w.node;
        EXPECT_EQ(m.SelectedSubThemeNumber(), w.sub) << w.node;
        EXPECT_EQ(m.SelectionPosition(), w.position) << w.node;
    }
    m.Select(nullptr);
    EXPECT_EQ(m.SelectionPosition(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(m.SelectedThemeName(), "");
    EXPECT_EQ(m.SelectedThemeNumber(), 0);

    m.Select(beta);
    m.SelectSubTheme(2);
    EXPECT_EQ(m.Selected(), betaTwo);
    // Beta has two sub-themes, so 3 finds nothing and the selection stays.
    m.SelectSubTheme(3);
    EXPECT_EQ(m.Selected(), betaTwo);

    // Worked exercises are passed over.
    Find(m, "a1")->StateIndex = ciWorked;
    Find(m, "a2")->StateIndex = ciTestDone;
    Find(m, "b1")->StateIndex = ciTestDone;
    // The walk starts at theme 1, passes a1 and a2 as done and goes on in tree order to Beta,
    // which counts as open because it is a theme and not a worked exercise.
    m.OpenTheme(1, true, true);
    EXPECT_EQ(m.Selected(), beta) << "the walk leaves the theme";
    EXPECT_TRUE(alpha->Expanded);
    Find(m, "a2")->StateIndex = ciPointsLost;
    m.OpenTheme(1, true, true);
    EXPECT_EQ(m.Selected(), Find(m, "a2")) << "image 8 is open here";
    Find(m, "g1")->StateIndex = ciWorked;
    m.OpenTheme(3, true, true);
    EXPECT_EQ(m.Selected(), Find(m, "Gamma")) << "the walk reaches the end";
    EXPECT_FALSE(alpha->Expanded);
    // With both flags false the theme is expanded one level deep and the selection does not move.
    m.OpenTheme(2, false, false);
    EXPECT_EQ(m.Selected(), Find(m, "Gamma"));
    EXPECT_TRUE(beta->Expanded);
    EXPECT_FALSE(betaTwo->Expanded);

    m.Select(Find(m, "b2"));
    EXPECT_EQ(m.NextOpenNode(), Find(m, "b3"));
    // Themes are stops as well: going back from b2 leads to its own sub-theme node.
    EXPECT_EQ(m.PrevOpenNode(), betaTwo);
    m.Select(Find(m, "Beta one"));
    EXPECT_EQ(m.PrevOpenNode(), beta);
    EXPECT_EQ(m.NextOpenNode(), betaTwo) << "b1 is done";
    m.Select(Find(m, "Gamma"));
    EXPECT_FALSE(m.HasNextOpen()) << "g1 is worked";
    m.Select(alpha);
    EXPECT_FALSE(m.HasPrevOpen());
    // Here a node with ciPointsLost is passed over, although OpenTheme above stopped at the same
    // a2. The two walks differ in what they take as open.
    EXPECT_EQ(m.NextOpenNode(), beta) << "a1 worked, a2 lost points";
}

TEST(TContentsModel, MarksAndStatistics) {
    TContentsModel m;
    ASSERT_TRUE(m.LoadFromText(kPractice, 3));
    // Shifts the slots: an item's slot is its Number plus the offset, so k1 with Number 1 uses
    // slot 3 and k5 with Number 5 would need slot 7.
    m.ExerciseOffset = 2;
    TCourseUser user;
    user.SetTotalGames(6);  // k5 (slot 7) has no slot
    user.SetupArrays();
    *user.ResultSlot(3) = {5, 1, 10};  // k1
    *user.ResultSlot(4) = {0, 2, 20};  // k2
    *user.ResultSlot(5) = {20, 0, 5};  // k3
    *user.ResultSlot(6) = {0, 0, 7};   // k4
    *user.ResultSlot(1) = {9, 9, 9};   // what a k-th pairing of s1 (Number 0) would read
    // A slot with results gives ciPracticeDone, and points above zero add the ciPointsLost
    // picture, even for k3 with its full 20 of 20. k4 has a time but no points and is marked done
    // without a picture. k5 has no slot and keeps its first state.
    m.MarkForPractice(user);
    struct Mark {
        const char* node;
        int overlay;
        int state;
    } practice[] = {{"k1", ciPointsLost, ciPracticeDone},
                    {"k2", ciNone, ciPracticeDone},
                    {"k3", ciPointsLost, ciPracticeDone},
                    {"k4", ciNone, ciPracticeDone},
                    {"k5", ciNone, ciPractice}},
      statistics[] = {{"k1", ciTestDone, ciWorked},
                      {"k2", ciNone, ciWorked},
                      {"k3", ciTestDone, ciWorked},
                      {"k4", ciNone, ciWorked},
                      {"k5", ciNone, ciPractice}};
    for (const Mark& k : practice) {
        EXPECT_EQ(Find(m, k.node)->OverlayIndex, k.overlay) << k.node;
        EXPECT_EQ(Find(m, k.node)->StateIndex, k.state) << k.node;
    }
    // Runs on the nodes just marked for practice, so it also shows that the new marks replace the
    // old ones.
    m.MarkForStatistics(user);
    for (const Mark& k : statistics) {
        EXPECT_EQ(Find(m, k.node)->OverlayIndex, k.overlay) << k.node;
        EXPECT_EQ(Find(m, k.node)->StateIndex, k.state) << k.node;
    }

    struct Stat {
        // Counts the themes that hold items: 1 is T1, 2 is G1, 3 is G2. The heading G has no items
        // of its own and gets no number, so 4 is past the end and gives zeros.
        int t;
        TThemeStatistics expected;
    } stats[] = {{1, {3, 2, 25, 1}}, {2, {1, 1, 100, 1}}, {3, {2, 1, 50, 0}}, {4, {0, 0, 0, 0}}};
    for (const Stat& s : stats) {
        const TThemeStatistics got = m.ThemeStatistics(user, s.t);
        EXPECT_EQ(got.Count, s.expected.Count) << "theme " << s.t;
        // s1 belongs to the Count of T1 but has no Number and so no result: 3 items, 2 worked.
        EXPECT_EQ(got.Worked, s.expected.Worked) << "theme " << s.t;
        // The mean over the worked items: in T1 k1 has 5 of 10 and k2 has 0 of 10, so (50 + 0) / 2
        // = 25. In G2 only k4 is worked; its maximum is 0 and it counts as 50.
        EXPECT_EQ(got.Percent, s.expected.Percent) << "theme " << s.t;
        // A failed exercise (time but no points) is worked, not solved.
        EXPECT_EQ(got.Solved, s.expected.Solved) << "theme " << s.t;
    }
    // A heading sums up its sub-themes: k3, k4 and k5 are counted, k3 and k4 are worked, and (100
    // + 50) / 2 = 75.
    const auto group = m.NodeStatistics(user, Find(m, "G"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Count, 3);
    EXPECT_EQ(group->Worked, 2);
    EXPECT_EQ(group->Solved, 1);
    EXPECT_EQ(group->Percent, 75);
    const auto theme = m.NodeStatistics(user, Find(m, "T1"));
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->Percent, 25);
    // Statistics exist for themes; an exercise node gives an empty optional.
    EXPECT_FALSE(m.NodeStatistics(user, Find(m, "k1")));
    m.Select(Find(m, "G1"));
    EXPECT_EQ(m.SelectionStatistics(user)->Percent, 100);
}

// Collects candidates from the practice contents, draws a test from them into a second model and
// computes its percentage from the user's results. The offset stays unset here, so k1 to k4 use
// slots 1 to 4.
TEST(TContentsModel, TestCandidatesDrawAndPercent) {
    TContentsModel m;
    ASSERT_TRUE(m.LoadFromText(kPractice, 3));
    TCourseUser user;
    user.SetTotalGames(5);
    user.SetupArrays();
    *user.ResultSlot(1) = {5, 0, 10};
    *user.ResultSlot(2) = {0, 1, 20};
    *user.ResultSlot(3) = {20, 0, 5};
    *user.ResultSlot(4) = {0, 0, 7};
    struct Case {
        const char* what;
        // Null in the cases that do not filter by results.
        TCourseUser* user;
        // Passes items without a result: s1, which has no Number, and k5, whose slot is untouched.
        // k4 has a time and so is not new.
        bool newOnly;
        // Passes k2 but not k4, which has no points either.
        bool errorsOnly;
        // Chooses what the band is compared with, the Elo or the maximum points. s1, k4 and k5
        // have 0 for both, so the band 1200 to 1300 drops them and the band 0 to 10 takes them.
        bool useElo;
        // 0 stands for the whole course; other numbers count as in ThemeStatistics, so 2 is G1
        // with k3.
        int theme;
        std::uint16_t from;
        // Both ends belong to the band: k1 and k2 lie on 1200 and k3 on 1300. A band with its ends
        // reversed matches nothing.
        std::uint16_t to;
        std::vector<std::string> keys;
    } cases[] = {
        {"ELO band", nullptr, false, false, true, 0, 1200, 1300, {"k1", "k2", "k3"}},
        {"points band", nullptr, false, false, false, 0, 0, 10, {"k1", "s1", "k2", "k4", "k5"}},
        {"one theme", nullptr, false, false, false, 2, 0, 65535, {"k3"}},
        {"new only", &user, true, false, false, 0, 0, 65535, {"s1", "k5"}},
        {"erroneous only", &user, false, true, false, 0, 0, 65535, {"k2"}},
        {"all, unsigned top",
         &user,
         false,
         false,
         true,
         0,
         0,
         static_cast<std::uint16_t>(-1),
         {"k1", "s1", "k2", "k3", "k4", "k5"}},
        {"empty band", nullptr, false, false, true, 0, 1300, 1200, {}},
        {"no such theme", nullptr, false, false, true, 9, 0, 65535, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Keys(CollectTestCandidates(m, c.user, c.newOnly, c.errorsOnly, c.useElo, c.theme, c.from, c.to)),
            c.keys)
            << c.what;

    TContentsModel test;
    auto candidates = CollectTestCandidates(m, nullptr, false, false, true, 0, 1200, 1300);
    // A mark left on the items, so that the zero checked after the draw shows that drawing resets
    // it.
    for (TContentsItem* i : candidates) i->Reserved = 7;
    DrawTestExercises(test, candidates, 0, [](std::size_t) { return 0; });
    EXPECT_TRUE(test.TopNodes().empty()) << "count 0 draws nothing";
    // Positions in the shrinking list: 2 takes k3 out of k1, k2, k3, then 0 takes k1 out of k1,
    // k2, and k2 remains.
    std::vector<std::size_t> picks = {2, 0};
    std::size_t next = 0;
    DrawTestExercises(test, candidates, 2, [&](std::size_t) { return picks[next++]; });
    EXPECT_EQ(Texts(test.TopNodes()), (std::vector<std::string>{"k3", "k1"}));
    EXPECT_EQ(Keys(candidates), (std::vector<std::string>{"k2"}));
    EXPECT_EQ(test.TopNodes()[0]->StateIndex, ciTest);
    EXPECT_EQ(test.TopNodes()[0]->Item->Reserved, 0);
    EXPECT_EQ(test.Selected(), test.TopNodes()[0].get());

    struct Percent {
        const char* what;
        int state1;
        int state2;
        // The percentage of the possible points, then the points per exercise, both rounded down.
        // k3 has 20 of 20 and k1 has 5 of 10: with k3 done it is 20 / 30 = 66 and 20 / 2 = 10,
        // with both done 25 / 30 = 83 and 25 / 2 = 12.
        std::pair<int, int> expected;
    } percents[] = {{"none done", ciTest, ciTest, {0, 0}},
                    {"k3 done", ciTestDone, ciTest, {66, 10}},
                    {"both done", ciTestDone, ciPointsLost, {83, 12}}};
    for (const Percent& p : percents) {
        test.TopNodes()[0]->StateIndex = p.state1;
        test.TopNodes()[1]->StateIndex = p.state2;
        // The state decides whether a stored result counts: the user's slots are the same in the
        // three cases, and both ciTestDone and ciPointsLost count as done.
        EXPECT_EQ(test.TestPercent(user), p.expected) << p.what;
    }
    auto rest = CollectTestCandidates(m, nullptr, false, false, false, 0, 0, 10);
    // The picker gets the number of candidates left and must return an index below it. Taking the
    // last one each time reverses the order, and the draw stops after five although 99 were asked
    // for.
    DrawTestExercises(test, rest, 99, [](std::size_t n) { return n - 1; });
    EXPECT_EQ(Texts(test.TopNodes()), (std::vector<std::string>{"k5", "k4", "k2", "s1", "k1"}))
        << "at most all";
    EXPECT_TRUE(rest.empty());
    // The new test replaced the earlier one with its finished states, so nothing is done yet.
    EXPECT_EQ(test.TestPercent(user), (std::pair<int, int>{0, 0}));
    test.TopNodes()[0]->StateIndex = ciTestDone;
    EXPECT_EQ(test.TestPercent(user).first, 0) << "max 20 (k1, k2), k5 no points";
}
