// The tree processor over the fixture's base tree: every node in walk
// order with its ply depth and position, the null-move nodes without a
// position, the ended games, skipped branches, stopped and cancelled
// passes and the pass texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/trees/TTreeProcessor.h"
#include "testing/GmMoveElement.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"

namespace vqdb::test {
namespace {

struct TNode {
    int depth;
    std::string board;
    bool null;
};

class TRecorder : public TTreeProcessor {
public:
    std::vector<TNode> nodes;
    int positions = 0, ended = 0, skipAt = 1000, stopAt = -1, finished = 0;
    void OnNode() override {
        nodes.push_back({Depth(), Board(), NullMove()});
        if (static_cast<int>(nodes.size()) == stopAt) stop_ = true;
    }
    void OnPosition() override { ++positions; }
    bool KeepsSkipping() override { return Depth() >= skipAt; }
    void OnGamesEnded(std::int32_t, std::int32_t n) override { ended += n; }
    void Finish() override { ++finished; }
    std::string Board() const {
        return std::string(reinterpret_cast<const char*>(replayer_.GetBoard()), 128) +
               static_cast<char>(replayer_.SideToMove());
    }
};

class TreeProcessor : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        SetMessageFunctions(HostRecorder::OnStart, HostRecorder::OnStartCursor, HostRecorder::OnStep,
                            HostRecorder::OnEnd, HostRecorder::OnValue);
        std::vector<TFixtureGame> games = SmallFixtureGames();
        // A null move.
        vqchess::TGenerator g = vqtesting::InitialModel();
        TFixtureGame null;
        for (const char* m : {"e2e4", "--", "d2d4"}) {
            VQGM_Element e{};
            e.kind = VQGM_MOVE;
            if (std::string(m) == "--")
                e.from = e.to = 0xFF;
            else
                e = vqtesting::GmMoveElement(m, g.GetFEN());
            null.moves.push_back(e);
            g.MakeMove(vqchess::test::UciMove(g, m));
        }
        games.push_back(null);
        const auto keys = FixtureKeys(games);
        path_ = folder_ / "fixture";
        vqtesting::TTreeWriter().Write(path_, keys);
        std::vector<std::optional<std::string>> lines(games.size());
        std::vector<int> results;
        for (const TFixtureGame& game : games) results.push_back(game.result);
        for (const auto& k : keys) lines[static_cast<std::size_t>(k.record)] = k.line;
        base_ = std::make_unique<TRawLines>(path_, lines, results);
        games_ = static_cast<int>(keys.size());

        // The plain walk.
        std::unique_ptr<TArrayFile> data = TDiskFile::OpenNamed(-1, path_ + ".td0", kAccessRead, kShareRead);
        data->SetRecordSize(1);
        TTreeStream s;
        ASSERT_TRUE(s.Open(*data, games_));
        TTreeGamer r;
        std::vector<int> depth{0};
        s.Rewind();
        brute_.push_back({0, Board(r), false});
        std::uint8_t m[3];
        for (;;) {
            const std::int32_t flags = s.NextMove(m);
            for (int i = 0; i < s.Pops(); ++i) r.PopPosition(), depth.pop_back();
            if (flags & TTreeStream::kEnd) break;
            ended_ += s.Ended();
            for (int i = 0; i < s.Pushes(); ++i) r.PushPosition(), depth.push_back(depth.back());
            r.ExecuteMove(m, 3);
            brute_.push_back({++depth.back(), Board(r), m[0] == kCodeNullMove});
        }
    }
    static std::string Board(TTreeGamer& r) {
        return std::string(reinterpret_cast<const char*>(r.GetBoard()), 128) +
               static_cast<char>(r.SideToMove());
    }
    static void ExpectSame(const std::vector<TNode>& got, const std::vector<TNode>& want, const char* name) {
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].depth, want[i].depth) << name << " node " << i;
            ASSERT_EQ(got[i].board, want[i].board) << name << " node " << i;
        }
    }

    std::string path_;
    std::unique_ptr<TRawLines> base_;
    int games_ = 0, ended_ = 0;
    std::vector<TNode> brute_;
};

TEST_F(TreeProcessor, EveryNodeInWalkOrder) {
    TRecorder p;
    ASSERT_TRUE(p.Open(*base_));
    ASSERT_TRUE(p.Run(2, 4, 3, true));
    EXPECT_EQ(p.finished, 1);
    const std::vector<TNode> once(p.nodes.begin(),
                                  p.nodes.begin() + static_cast<std::ptrdiff_t>(brute_.size()));
    ExpectSame(once, brute_, "first pass");
    EXPECT_EQ(p.nodes.size(), 2 * brute_.size()) << "two passes";
    int nulls = 0;
    for (const TNode& n : brute_) nulls += n.null;
    EXPECT_EQ(nulls, 1);
    EXPECT_EQ(p.positions, 2 * static_cast<int>(brute_.size() - 1)) << "no position after the null move";
    EXPECT_EQ(p.ended, 2 * ended_);
    for (const char* text :
         {"start Processing Tree, pass 3 of 4... 1", "start Processing Tree, pass 4 of 4... 1"})
        EXPECT_NE(std::find(HostRecorder::progress.begin(), HostRecorder::progress.end(), text),
                  HostRecorder::progress.end())
            << text;
}

TEST_F(TreeProcessor, SkipStopAndCancel) {
    const struct {
        const char* name;
        int skipAt, stopAt, answer;
        bool result;
        std::size_t nodes;  // 0: the nodes down to the skip depth
    } cases[] = {
        {"skipping below ply 2", 2, -1, 0, true, 0},
        {"skipping below ply 5", 5, -1, 0, true, 0},
        {"stopped at the tenth node", 1000, 10, 0, true, 10},
        {"cancelled", 1000, -1, 1, false, 0},
    };
    for (const auto& c : cases) {
        TRecorder p;
        p.skipAt = c.skipAt;
        p.stopAt = c.stopAt;
        HostRecorder::answer = c.answer;
        ASSERT_TRUE(p.Open(*base_));
        EXPECT_EQ(p.Run(1, 1, 1, true), c.result) << c.name;
        EXPECT_EQ(p.finished, 1) << c.name;
        if (c.answer) {
            EXPECT_LT(p.nodes.size(), brute_.size()) << c.name;
            continue;
        }
        if (c.nodes) {
            EXPECT_EQ(p.nodes.size(), c.nodes) << c.name;
            continue;
        }
        std::vector<TNode> want;
        for (const TNode& n : brute_)
            if (n.depth <= c.skipAt) want.push_back(n);
        ExpectSame(p.nodes, want, c.name);
    }
}

}  // namespace
}  // namespace vqdb::test
