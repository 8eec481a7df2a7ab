// The node list of the styled-text view, on small lists and against a plain
// vector under random operations.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chess/TextStyles.h"
#include "views/TTextNodeList.h"

namespace vqviews {
namespace {

// Even an empty word goes through MakeStyledText, so Word("") tests styled text without
// characters, while a plain "" tests an empty string.
std::string Word(const char* w, std::uint8_t style = 1, std::uint8_t sw = 1) {
    return vqchess::MakeStyledText(style, sw, w);
}

// Addresses along Next, checking links and numbering.
std::vector<std::int32_t> Addresses(const TTextNodeList& list) {
    std::vector<std::int32_t> out;
    const TTextNode* prev = nullptr;
    std::uint32_t line = 1;
    for (const TTextNode* n = list.First(); n; prev = n, n = n->Next) {
        EXPECT_EQ(n->Prev, prev);
        EXPECT_EQ(n->LineNumber, line++);
        out.push_back(n->Address);
    }
    // After the loop prev is the last node reached, or null for an empty list, so Last() is
    // checked in both cases.
    EXPECT_EQ(list.Last(), prev);
    EXPECT_EQ(list.Count(), out.size());
    return out;
}

// A list with the addresses given, as Move nodes.
void Fill(TTextNodeList& list, std::initializer_list<std::int32_t> addresses) {
    // Each node takes the level set on the list at the time, so callers use SetLevel first when
    // levels matter.
    for (std::int32_t a : addresses) list.AppendStyled(Word("m"), a, ntMove);
}

// Counts live pictures in an int owned by the test, which shows when the list destroys a picture
// it was given. The int must outlive the picture, as the destructor writes to it.
struct TCountingPicture : TTextPicture {
    explicit TCountingPicture(int& alive) : alive_(alive) { ++alive_; }
    ~TCountingPicture() override { --alive_; }
    int Width() const override { return 10; }
    int Height() const override { return 12; }
    void Draw(vqplatform::TCanvas&, int, int) const override {}
    int& alive_;
};

TEST(TTextNodeList, AppendRules) {
    struct Case {
        const char* name;
        std::string text;
        std::uint8_t type;
        bool added;
        bool payload;
    };
    // Move, text and open nodes with nothing to show are not added and give null. Break, header
    // and footer nodes are added even so, with HasText() false.
    const Case cases[] = {
        {"move compacting to nothing", Word(""), ntMove, false, false},
        {"text compacting to nothing", Word(""), ntText, false, false},
        {"open compacting to nothing", "", ntOpen, false, false},
        {"break without text", "", ntBreak, true, false},
        {"header without text", "", ntHeader, true, false},
        {"footer without text", Word(""), ntFooter, true, false},
        {"move", Word("e4"), ntMove, true, true},
    };
    for (const Case& c : cases) {
        TTextNodeList list;
        // A level other than zero shows that the new node copies it from the list.
        list.SetLevel(3);
        TTextNode* node = list.AppendStyled(c.text, 7, c.type);
        EXPECT_EQ(node != nullptr, c.added) << c.name;
        EXPECT_EQ(list.Count(), c.added ? 1u : 0u) << c.name;
        if (node) {
            EXPECT_EQ(node->HasText(), c.payload) << c.name;
            EXPECT_EQ(node->Level, 3) << c.name;
            EXPECT_EQ(node->Type, c.type) << c.name;
        }
    }
    TTextNodeList list;
    std::string diagram(100, '!');
    EXPECT_EQ(list.AppendText(diagram, 3, ntDiagramAfter)->Text, diagram);
    int alive = 0;
    list.AppendObject(std::make_unique<TCountingPicture>(alive), 0, ntPicture);
    EXPECT_EQ(alive, 1);
    // The picture is the last node, so it alone moves to the detached tail. Clear must then
    // destroy detached nodes as well as attached ones for alive to fall to 0.
    list.DetachTail(list.Last());
    list.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.DetachedCount(), 0u);
}

TEST(TTextNodeList, DeleteFindAndNearest) {
    TTextNodeList list;
    Fill(list, {1, 2, 3, 4, 5});
    // The arguments are a first line and a count, not addresses. Later nodes are renumbered, which
    // Addresses checks.
    list.DeleteRange(3, 1);
    EXPECT_EQ(Addresses(list), (std::vector<std::int32_t>{1, 2, 4, 5}));
    list.DeleteRange(4, 2);  // end missing
    list.DeleteRange(0, 1);
    list.DeleteRange(5, 1);
    EXPECT_EQ(list.Count(), 4u);
    list.DeleteRange(1, 4);
    EXPECT_EQ(Addresses(list), std::vector<std::int32_t>{});

    TTextNodeList big;
    for (int i = 1; i <= 1000; ++i) big.AppendStyled(Word("m"), i, ntMove);
    EXPECT_EQ(big.FindByLine(1000), big.Last());
    EXPECT_EQ(big.FindByLine(1)->Address, 1);
    EXPECT_EQ(big.FindByLine(501)->Address, 501);
    EXPECT_EQ(big.FindByLine(0), nullptr);
    EXPECT_EQ(big.FindByLine(1001), nullptr);

    TTextNodeList n;
    Fill(n, {65532, 3, 65534, -1, 65534, 65533, 4, 65534});
    EXPECT_EQ(n.NearestAddress(false, n.FindByLine(3)), 4);
    EXPECT_EQ(n.NearestAddress(true, n.FindByLine(6)), 3);
    EXPECT_EQ(n.NearestAddress(true, nullptr), 4);
    EXPECT_EQ(n.NearestAddress(false, nullptr), 3);
    EXPECT_EQ(n.NearestAddress(false, n.FindByLine(8)), -1);
    // The move lookups do not skip the large values, so 65532 and 65534 come back here. The
    // argument is returned when no move is found, as with the empty list below.
    EXPECT_EQ(n.FirstMoveAddress(-5), 65532);
    EXPECT_EQ(n.LastMoveAddress(-5), 65534);
    EXPECT_EQ(n.NextMoveAddress(3), 65534);
    EXPECT_EQ(n.NextMoveAddress(99), 99);
    EXPECT_EQ(TTextNodeList().FirstMoveAddress(-5), -5);
}

TEST(TTextNodeList, DetachAndReattach) {
    TTextNodeList list;
    Fill(list, {1, 2, 3, 4});
    ASSERT_TRUE(list.DetachTail(list.First()));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.DetachedCount(), 4u);
    EXPECT_FALSE(list.DetachTail(list.DetachedFirst()));  // one tail at a time
    // The shift reaches the detached nodes too: 3 and 4 become 13 and 14, while 1 and 2 lie below
    // the starting address and stay.
    list.ShiftAddresses(3, 10);
    list.ReattachTail();
    EXPECT_EQ(Addresses(list), (std::vector<std::int32_t>{1, 2, 13, 14}));

    // Detaching, deleting, appending and reattaching together replace the middle of the list. The
    // tail 13, 14 is put aside, 2 is deleted, 20 and 21 are appended, and the tail comes back
    // after them with new line numbers.
    ASSERT_TRUE(list.DetachTail(list.FindByLine(3)));
    EXPECT_EQ(list.Count(), 2u);
    list.DeleteRange(2, 1);
    list.AppendStyled(Word("x"), 20, ntMove);
    list.AppendStyled(Word("y"), 21, ntMove);
    list.ReattachTail();
    EXPECT_EQ(Addresses(list), (std::vector<std::int32_t>{1, 20, 21, 13, 14}));
    EXPECT_FALSE(list.DetachTail(nullptr));
}

TEST(TTextNodeList, InsertLevels) {
    struct Case {
        const char* name;
        std::uint32_t line;
        int mode;
        std::uint8_t level;
    };
    // Levels along the list: 2, 0, 0.
    const Case cases[] = {
        {"mode 0", 2, 0, 1},      {"mode 1", 2, 1, 2},       {"mode 2", 2, 2, 3},
        {"mode 0 at 0", 3, 0, 0}, {"at the front", 1, 2, 0}, {"below 1 is the front", 0, 1, 0},
    };
    for (const Case& c : cases) {
        TTextNodeList list;
        list.SetLevel(2);
        Fill(list, {1});
        list.SetLevel(0);
        Fill(list, {2, 3});
        TTextNode* node = list.InsertText(c.line, Word("i"), c.mode, ntMove, 9);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->Level, c.level) << c.name;
        EXPECT_EQ(node->LineNumber, std::max(c.line, 1u)) << c.name;
        // Called for its checks of links and numbering after the insertion; the result is not
        // needed.
        Addresses(list);
    }
    TTextNodeList list;
    Fill(list, {1});
    list.SetLevel(4);
    TTextNode* appended = list.InsertText(5, Word(""), 2, ntMove, 9);
    EXPECT_EQ(appended, nullptr);  // beyond the count: appended as styled text
    appended = list.InsertText(5, Word("z"), 2, ntMove, 9);
    // The appended node has the list's level 4. Mode 2 plays no part, or the level would be 1, one
    // above the node before it.
    EXPECT_EQ(appended->Level, 4);
    EXPECT_EQ(Addresses(list), (std::vector<std::int32_t>{1, 9}));
    // The level goes from 4 to 3 and then up to 5. Below, lowering it at 0 leaves 0.
    list.DecLevel();
    list.IncLevel();
    list.IncLevel();
    EXPECT_EQ(list.Level(), 5);
    list.SetLevel(0);
    list.DecLevel();
    EXPECT_EQ(list.Level(), 0);
}

TEST(TTextNodeList, Sections) {
    TTextNodeList list;
    // 1 header text, 2 Header, 3 Break, 4 move, 5 Open, 6 move, 7 Close,
    // 8 move, 9 Footer, 10 footer text.
    list.AppendStyled(Word("h"), kHeaderAddress, ntText);
    list.AppendStyled("", kHeaderAddress, ntHeader);
    list.AppendStyled("", kBreakAddress, ntBreak);
    list.AppendStyled(Word("e4"), 1, ntMove);
    list.AppendStyled(Word("("), kLabelAddress, ntOpen);
    list.AppendStyled(Word("d4"), 2, ntMove);
    list.AppendStyled(Word(")"), kLabelAddress, ntClose);
    list.AppendStyled(Word("e5"), 3, ntMove);
    list.AppendStyled("", kFooterAddress, ntFooter);
    list.AppendStyled(Word("f"), kFooterAddress, ntText);
    auto line = [&](std::uint32_t n) { return list.FindByLine(n); };
    EXPECT_EQ(list.SectionStart(line(4)), line(4));  // after the Header, one Break skipped
    EXPECT_EQ(list.SectionStart(line(1)), list.First());
    EXPECT_EQ(list.SectionStart(line(8)), line(8));
    EXPECT_EQ(list.SectionEnd(line(4)), line(4));
    EXPECT_EQ(list.SectionEnd(line(6)), line(8));
    EXPECT_EQ(list.SectionEnd(line(10)), list.Last());
    // Unlike SectionEnd from the same node, BodyEnd runs past the Open and Close and stops just
    // before the Footer.
    EXPECT_EQ(list.BodyEnd(line(4)), line(8));
    // Address and type must both match: address 2 exists only as a move.
    EXPECT_EQ(list.FindNode(2, ntMove), line(6));
    EXPECT_EQ(list.FindNode(2, ntText), nullptr);
}

// Random operations against a vector of (address, level) pairs.
TEST(TTextNodeList, RandomOperationsMatchAVector) {
    // The seed is fixed and the raw generator output is used, so a failing round and step can be
    // repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        TTextNodeList list;
        // model holds the attached nodes in line order, so line n is model[n - 1]. tail holds the
        // detached ones and counts only while detached is true, as reattaching does not empty it.
        std::vector<std::pair<std::int32_t, int>> model, tail;
        bool detached = false;
        std::int32_t next = 1;
        for (int step = 0; step < 300; ++step) {
            int op = static_cast<int>(rng() % 7);
            std::uint32_t count = static_cast<std::uint32_t>(model.size());
            if (op <= 1) {
                list.AppendStyled(Word("a"), next, ntMove);
                model.push_back({next++, list.Level()});
            } else if (op == 2 && count > 0) {
                std::uint32_t first = 1 + rng() % count;
                std::uint32_t n = 1 + rng() % 3;
                list.DeleteRange(first, n);
                if (first + n - 1 <= count)
                    model.erase(model.begin() + first - 1, model.begin() + first - 1 + n);
            } else if (op == 3) {
                // The line can lie one or two past the end, to reach the case where InsertText
                // appends at the list's own level.
                std::uint32_t at = 1 + rng() % (count + 2);
                int mode = static_cast<int>(rng() % 3);
                TTextNode* node = list.InsertText(at, Word("i"), mode, ntMove, next);
                if (at > count) {
                    model.push_back({next, list.Level()});
                } else {
                    int level = at == 1 ? 0 : model[at - 2].second;
                    if (at > 1) level = mode == 0 ? std::max(level - 1, 0) : mode == 2 ? level + 1 : level;
                    model.insert(model.begin() + at - 1, {next, level});
                }
                ASSERT_EQ(node->Address, next);
                ++next;
            } else if (op == 4) {
                if (!detached && count > 0) {
                    std::uint32_t at = 1 + rng() % count;
                    ASSERT_TRUE(list.DetachTail(list.FindByLine(at)));
                    // The node on line at belongs to the tail, so it must be copied before resize
                    // cuts the model down to the lines before it.
                    tail.assign(model.begin() + at - 1, model.end());
                    model.resize(at - 1);
                    detached = true;
                } else if (detached) {
                    list.ReattachTail();
                    model.insert(model.end(), tail.begin(), tail.end());
                    detached = false;
                }
            } else if (op == 5) {
                // from ranges from 0, which shifts every node, to next, which is above all
                // addresses in use and shifts none.
                std::int32_t from = static_cast<std::int32_t>(rng() % (next + 1));
                list.ShiftAddresses(from, 3);
                for (auto* v : {&model, &tail})
                    for (auto& [a, l] : *v)
                        if (a > 0 && a >= from) a += 3;
                // Shifted addresses can reach next - 1 + 3, so next moves up by the same amount to
                // keep new addresses unique.
                next += 3;
            } else if (op == 6) {
                // Only nodes appended later take the new level, so the model is left alone.
                list.SetLevel(static_cast<std::uint8_t>(rng() % 4));
            }
            std::vector<std::int32_t> addresses = Addresses(list);
            // The sizes must agree before the loop below indexes addresses by positions in the
            // model.
            ASSERT_EQ(addresses.size(), model.size()) << "round " << round << " step " << step;
            std::uint32_t line = 1;
            for (std::size_t i = 0; i < model.size(); ++i, ++line) {
                ASSERT_EQ(addresses[i], model[i].first) << "round " << round << " step " << step;
                ASSERT_EQ(list.FindByLine(line)->Level, model[i].second)
                    << "round " << round << " step " << step;
            }
            ASSERT_EQ(list.DetachedCount(), detached ? tail.size() : 0u);
        }
    }
}

}  // namespace
}  // namespace vqviews
