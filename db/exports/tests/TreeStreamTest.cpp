// The tree stream: its edge cases on small hand-made streams, every node of
// the fixture's tree reached in each mode against a brute-force tree of the
// sorted lines (through a 16-byte window, so that codes and fields straddle
// its edges), and damaged streams that must give Error 1020.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/TreeFileWriter.h"

namespace vqdb::test {
namespace {

constexpr int a = 10, b = 20, c = 30;

std::unique_ptr<TArrayFile> OpenData(const std::string& name) {
    std::unique_ptr<TArrayFile> file = TDiskFile::OpenNamed(-1, name, kAccessRead, kShareRead);
    file->SetRecordSize(1);
    return file;
}

std::string ElementOf(const std::uint8_t move[3]) {
    const int extra = move[0] == kCodePromotion                                         ? 2
                      : move[0] == kCodeEnPassant || (move[0] >= 212 && move[0] <= 229) ? 1
                                                                                        : 0;
    return std::string(reinterpret_cast<const char*>(move), static_cast<std::size_t>(1 + extra));
}

class TreeStream : public NativeExportTest {
protected:
    std::unique_ptr<TArrayFile> Write(const std::vector<std::uint32_t>& tokens, std::uint32_t bound = 8) {
        const std::string name = folder_ / "hand.td0";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << EncodeStream(tokens, bound);
        return OpenData(name);
    }
};

TEST_F(TreeStream, EdgeCases) {
    std::uint8_t m[3];
    {
        // No moves: the walk ends at once.
        auto file = Write({});
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 0));
        s.Rewind();
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
    }
    {
        // A 232 at the root ends the walk.
        auto file = Write({a, 237, 232, b, 237});
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 2));
        s.Rewind();
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        EXPECT_TRUE(s.AtEnd());
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
    }
    {
        // Two identical games and a longer one: several ends in one step.
        auto file = Write({a, 237, 237, b, 237});
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 3));
        s.Rewind();
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(s.GetGameCount(), 3);
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(m[0], b);
        EXPECT_EQ(s.Ended(), 2);
        EXPECT_EQ(s.FirstEnded(), 0);
        EXPECT_EQ(s.GetListStart(), 2);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        EXPECT_EQ(s.Ended(), 1);
        EXPECT_EQ(s.FirstEnded(), 2);
    }
    {
        // A line end after a closed branch: (a,b) and (a) with its result
        // above b.
        auto file = Write({a, 231, 145, 1, b, 237, 232, 237}, 3);
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 2));
        s.Rewind();
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kOpened);
        EXPECT_EQ(s.Pushes(), 1);
        EXPECT_EQ(s.GetGameCount(), 1);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        EXPECT_EQ(s.Ended(), 2);
        EXPECT_EQ(s.Pops(), 1);
        // Peek on the node a, followed by a branch open: fails, offset kept.
        s.Rewind();
        s.NextMove(m);
        const std::int32_t at = s.GetOffset();
        s.BeginPeek();
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd | TTreeStream::kPeekFailed);
        EXPECT_EQ(s.GetOffset(), at);
        // Children of a: b of several (a line end follows), then no more.
        s.BeginChildren();
        EXPECT_EQ(s.NextMove(m), TTreeStream::kOpened);
        EXPECT_EQ(m[0], b);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        s.EndChildren();
        EXPECT_EQ(s.GetOffset(), at);
    }
    {
        // One child: returned with bit 3, then the end.
        auto file = Write({a, b, 237});
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 1));
        s.Rewind();
        s.NextMove(m);
        s.BeginChildren();
        EXPECT_EQ(s.NextMove(m), TTreeStream::kLastChild);
        EXPECT_EQ(m[0], b);
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        s.EndChildren();
        s.BeginPeek();
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(m[0], b);
        s.EndPeek();
        EXPECT_EQ(s.NextMove(m), 0);
        EXPECT_EQ(m[0], b);
    }
    {
        // Three children: two of several, the third last (not wrapped) with
        // bit 3, then the end.
        auto file = Write({231, 144, 1, a, 237, 232, 231, 156, 1, b, 237, 232, c, 237});
        TTreeStream s(16);
        ASSERT_TRUE(s.Open(*file, 3));
        s.Rewind();
        s.BeginChildren();
        const int expected[3][2] = {
            {a, TTreeStream::kOpened}, {b, TTreeStream::kOpened}, {c, TTreeStream::kLastChild}};
        for (const auto& e : expected) {
            EXPECT_EQ(s.NextMove(m) & (TTreeStream::kOpened | TTreeStream::kLastChild), e[1]) << e[0];
            EXPECT_EQ(m[0], e[0]);
        }
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
        s.EndChildren();
        // Node mode to c: the games of c.
        s.GoToNode(157);
        std::vector<int> path;
        while (!(s.NextMove(m) & TTreeStream::kEnd)) path.push_back(m[0]);
        s.EndGoToNode();
        EXPECT_EQ(path, std::vector<int>{c});
        EXPECT_EQ(s.GetListStart(), 2);
        EXPECT_EQ(s.GetGameCount(), 1);
    }
    {
        // A wrong banner: not opened.
        std::string data = EncodeStream({a, 237}, 2);
        data[64] = 'x';
        std::ofstream(folder_ / "banner.td0", std::ios::binary) << data;
        auto file = OpenData(folder_ / "banner.td0");
        TTreeStream s;
        EXPECT_FALSE(s.Open(*file, 1));
        EXPECT_EQ(s.NextMove(m), TTreeStream::kEnd);
    }
}

TEST_F(TreeStream, DamagedStreamsGive1020) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> tokens;
        std::uint32_t bound;
        std::int32_t games;
        std::int32_t cut = 0;  // bytes cut from the end
    };
    const std::vector<Case> cases = {
        {"a bound beyond the file", {a, 237}, 1000, 1},
        {"an end offset at its 231", {231, 132, 1, a, 237, 232, b, 237}, 8, 2},
        {"an end offset before its 231", {a, 231, 100, 1, b, 237, 232, c, 237}, 8, 2},
        {"an end offset past the file", {231, 5000, 1, a, 237, 232, b, 237}, 8, 2},
        {"an end offset past the enclosing branch",
         {231, 155, 2, a, 231, 200, 1, b, 237, 232, c, 237, 232, c, 237},
         8,
         3},
        {"a game count beyond the game list", {231, 142, 5, a, 237, 232, b, 237}, 8, 2},
        {"a game count beyond the enclosing branch",
         {231, 157, 1, a, 231, 154, 2, b, 237, 232, c, 237, 232, c, 237},
         8,
         3},
        {"a push beyond the bound", {231, 157, 2, a, 231, 154, 1, b, 237, 232, c, 237, 232, c, 237}, 1, 3},
        {"more line ends than games", {a, 237, 237}, 8, 1},
        {"a stream cut inside a branch record", {231, 142, 1, a, 237, 232, b, 237}, 8, 2, 12},
        {"a stream cut inside a move", {kCodePromotion, 1, 2}, 8, 0, 1},
        {"code 230", {230, 237}, 8, 1},
        {"code 233", {a, 233, 237}, 8, 1},
        {"code 255", {a, 255}, 8, 1},
        {"a branch that closes early", {231, 143, 1, a, 232, 237, b, 237}, 8, 2},
    };
    for (const Case& k : cases) {
        std::string data = EncodeStream(k.tokens, k.bound);
        data.resize(data.size() - static_cast<std::size_t>(k.cut));
        const std::string name = folder_ / "damaged.td0";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
        // Every mode, from every node the walk reaches before the damage.
        for (int mode = 0; mode < 5; ++mode) {
            auto file = OpenData(name);
            TTreeStream s(16);
            bool thrown = false;
            try {
                if (!s.Open(*file, k.games)) break;
                s.Rewind();
                std::uint8_t m[3];
                for (int step = 0; step < 100; ++step) {
                    std::int32_t start = 0, count = 0;
                    switch (mode) {
                        case 1:
                            s.BeginChildren();
                            while (!(s.NextMove(m) & TTreeStream::kEnd)) {}
                            s.EndChildren();
                            break;
                        case 2:
                            s.BeginPeek();
                            s.NextMove(m);
                            s.EndPeek();
                            break;
                        case 3:
                            s.CountToNode(static_cast<std::int32_t>(data.size()), start, count);
                            s.Rewind();
                            break;
                        case 4:
                            s.Rewind();
                            s.GoToNode(static_cast<std::int32_t>(data.size()));
                            while (!(s.NextMove(m) & TTreeStream::kEnd)) {}
                            s.EndGoToNode();
                            s.Rewind();
                            break;
                    }
                    if (s.NextMove(m) & TTreeStream::kEnd) break;
                }
            } catch (const TBException&) {
                thrown = true;
            }
            // Counting and node mode skip whole branches: they must stay
            // inside the file, but need not meet the damage.
            EXPECT_TRUE(thrown || mode >= 3) << k.name << ", mode " << mode;
        }
    }
}

// The brute-force tree of the sorted keys: per node (its element bytes)
// the first line through it, the number of lines, and its children.
struct TBruteNode {
    std::int32_t start = -1;
    std::int32_t count = 0;
    std::set<std::string> children;
};

std::map<std::string, TBruteNode> BruteTree(std::vector<vqtesting::TTreeWriter::TKey> keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return x.line + static_cast<char>(x.result) < y.line + static_cast<char>(y.result);
    });
    std::map<std::string, TBruteNode> nodes;
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const std::string& line = keys[j].line;
        for (std::size_t at = 0;;) {
            TBruteNode& n = nodes[line.substr(0, at)];
            if (n.start < 0) n.start = static_cast<std::int32_t>(j);
            ++n.count;
            if (at >= line.size()) break;
            const std::size_t size =
                ElementSize(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), at);
            n.children.insert(line.substr(at, size));
            at += size;
        }
    }
    return nodes;
}

TEST_F(TreeStream, EveryNodeOfTheFixtureInEveryMode) {
    const std::vector<vqtesting::TTreeWriter::TKey> keys = FixtureKeys(SmallFixtureGames());
    const std::string path = folder_ / "fixture";
    vqtesting::TTreeWriter().Write(path, keys);
    const std::map<std::string, TBruteNode> brute = BruteTree(keys);
    auto file = OpenData(path + ".td0");
    TTreeStream s(16);
    const auto games = static_cast<std::int32_t>(keys.size());
    ASSERT_TRUE(s.Open(*file, games));

    // The plain walk: every node once, with its games; the path follows the
    // pops and pushes.
    std::map<std::string, std::int32_t> offsets;
    std::string node;
    std::vector<std::size_t> snapshots;
    std::int32_t ends = 0;
    s.Rewind();
    std::uint8_t m[3];
    for (;;) {
        const std::int32_t flags = s.NextMove(m);
        ends += s.Ended();
        for (int i = 0; i < s.Pops() && !snapshots.empty(); ++i) {
            node.resize(snapshots.back());
            snapshots.pop_back();
        }
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < s.Pushes(); ++i) snapshots.push_back(node.size());
        node += ElementOf(m);
        ASSERT_TRUE(brute.count(node)) << "a node the lines do not have";
        const TBruteNode& n = brute.at(node);
        EXPECT_EQ(s.GetListStart(), n.start);
        EXPECT_EQ(s.GetGameCount(), n.count);
        EXPECT_TRUE(offsets.emplace(node, s.GetOffset()).second) << "a node met twice";
    }
    EXPECT_EQ(ends, games);
    EXPECT_EQ(offsets.size() + 1, brute.size());

    for (const auto& [line, offset] : offsets) {
        const TBruteNode& n = brute.at(line);
        // Node mode: the moves of the path, then the node's games.
        s.Rewind();
        s.GoToNode(offset);
        std::string walked;
        while (!(s.NextMove(m) & TTreeStream::kEnd)) walked += ElementOf(m);
        s.EndGoToNode();
        ASSERT_EQ(walked, line);
        ASSERT_EQ(s.GetListStart(), n.start);
        ASSERT_EQ(s.GetGameCount(), n.count);
        // Children mode there: the children in ascending code.
        s.BeginChildren();
        std::vector<std::string> children;
        while (!(s.NextMove(m) & TTreeStream::kEnd)) children.push_back(ElementOf(m));
        s.EndChildren();
        ASSERT_EQ(children, std::vector<std::string>(n.children.begin(), n.children.end()));
        // Counting.
        std::int32_t start = -1, count = -1;
        s.CountToNode(offset, start, count);
        ASSERT_EQ(start, n.start);
        ASSERT_EQ(count, n.count);
        // The subtree walk: exactly the node's games.
        s.StartAtNode(offset);
        std::int32_t subtreeEnds = 0;
        for (;;) {
            const std::int32_t flags = s.NextMove(m);
            if (s.Ended() > 0) {
                ASSERT_GE(s.FirstEnded(), n.start);
                ASSERT_LE(s.FirstEnded() + s.Ended(), n.start + n.count);
            }
            subtreeEnds += s.Ended();
            if (flags & TTreeStream::kEnd) break;
        }
        ASSERT_EQ(subtreeEnds, n.count) << "subtree of a node at " << offset;
    }
}

}  // namespace
}  // namespace vqdb::test
