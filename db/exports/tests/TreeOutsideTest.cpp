// The base tree against outside references: the fixture's games as the PGN
// tool writes their move lines (its distinct move prefixes are the tree's
// nodes, and every game-list entry's path replays to its game's line), and
// the trees of the demo course bases, whose walks find every game that does
// not start from a set-up position.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/chess/TGamer.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/EcoReference.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

std::string SquareName(int square) {
    return std::string{static_cast<char>('a' + (square & 7)), static_cast<char>('1' + (square >> 4))};
}

// The moves of a tree path as from and to squares: the piece of each move
// that the replayer moves (the king of a castling).
class TLineGamer : public TGamer {
public:
    void PieceMoved(int entry, int offset) override {
        const int from = GetPieceList().Square(entry);
        moved_.push_back({entry, SquareName(from) + SquareName((from + offset) & 0x77)});
        TGamer::PieceMoved(entry, offset);
    }
    std::vector<std::string> Replay(const std::string& line) {
        std::vector<std::string> moves;
        SetStartPosition();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        for (std::size_t at = 0; at < line.size();) {
            moved_.clear();
            const int used = ExecuteMove(bytes + at, line.size() - at);
            if (used <= 0) return {"(unplayable)"};
            at += static_cast<std::size_t>(used);
            std::string move = moved_.empty() ? "" : moved_.front().second;
            // Castling moves two pieces: the king's move starts on the e file.
            for (const auto& [entry, text] : moved_)
                if (moved_.size() > 1 && text[0] == 'e') move = text;
            moves.push_back(move);
        }
        return moves;
    }

private:
    std::vector<std::pair<int, std::string>> moved_;
};

// Plain walk: per game-list entry the path of the node where it ends (the
// deepest node whose games hold it; ranges nest, so the last one met), the
// number of move elements of the stream and the games the walk ended.
std::vector<std::string> PathsOfEntries(TArrayFile& data, std::int32_t games, std::int64_t& moves,
                                        std::int64_t& ended) {
    TTreeStream s;
    std::vector<std::string> paths(static_cast<std::size_t>(games));
    moves = ended = 0;
    if (!s.Open(data, games)) return paths;
    s.Rewind();
    std::string node;
    std::vector<std::size_t> snapshots;
    std::uint8_t m[3];
    for (;;) {
        const std::int32_t flags = s.NextMove(m);
        ended += s.Ended();
        for (int i = 0; i < s.Pops() && !snapshots.empty(); ++i) {
            node.resize(snapshots.back());
            snapshots.pop_back();
        }
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < s.Pushes(); ++i) snapshots.push_back(node.size());
        ++moves;
        node.append(reinterpret_cast<const char*>(m), static_cast<std::size_t>(s.StepBytes()));
        for (std::int32_t j = s.GetListStart(); j < s.GetListStart() + s.GetGameCount(); ++j)
            paths[static_cast<std::size_t>(j)] = node;
    }
    return paths;
}

std::vector<std::uint32_t> Entries(const std::string& path) {
    return ReadTree(path, 0).index;
}

class TreeOutside : public NativeExportTest {};

TEST_F(TreeOutside, MoveLinesOfThePgnTool) {
    if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
    // The games the tree holds, as one PGN file, in a PGN base.
    std::vector<TFixtureGame> games = SmallFixtureGames();
    std::erase_if(games, [](const TFixtureGame& g) { return !g.fen.empty(); });
    const std::string pgn = folder_ / "games.pgn";
    std::ofstream(pgn, std::ios::binary) << FixturePgn(games);
    TDbBase* base = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(base, nullptr) << LastError();
    ASSERT_EQ(Base_BuildTree(base), 1) << LastError();
    Base_BaseDestroy(base);

    const std::string lines = folder_ / "lines.txt";
    ASSERT_EQ(vqtesting::RunTool({vqtesting::kPgnExtractTool, "-Wlalg", "--notags", "-C", "-N", "-V", "-w",
                                  "100000", "-o", lines, pgn},
                                 folder_ / "log.txt"),
              0);
    std::vector<std::vector<std::string>> reference;
    {
        std::ifstream in(lines);
        std::string text;
        while (std::getline(in, text)) {
            std::istringstream words(text);
            std::vector<std::string> moves;
            for (std::string w; words >> w;)
                if (w.size() >= 4 && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8')
                    moves.push_back(w.substr(0, 4));
            if (!text.empty()) reference.push_back(moves);
        }
    }
    ASSERT_EQ(reference.size(), games.size()) << "one move line per game";
    std::set<std::vector<std::string>> prefixes;
    for (const auto& moves : reference)
        for (std::size_t k = 1; k <= moves.size(); ++k) prefixes.emplace(moves.begin(), moves.begin() + k);

    std::unique_ptr<TArrayFile> data =
        TDiskFile::OpenNamed(-1, folder_ / "games.td2", kAccessRead, kShareRead);
    data->SetRecordSize(1);
    const std::vector<std::uint32_t> index = ReadTree(folder_ / "games", 2).index;
    std::int64_t moves = 0, ended = 0;
    const std::vector<std::string> paths =
        PathsOfEntries(*data, static_cast<std::int32_t>(index.size()), moves, ended);
    EXPECT_EQ(moves, static_cast<std::int64_t>(prefixes.size()));
    EXPECT_EQ(ended, static_cast<std::int64_t>(index.size()));
    ASSERT_EQ(index.size(), games.size());
    TLineGamer gamer;
    for (std::size_t j = 0; j < index.size(); ++j) {
        const std::uint32_t record = index[j] & 0xFFFFFF;
        ASSERT_LT(record, reference.size());
        const std::vector<std::string> replayed = gamer.Replay(paths[j]);
        const auto diff = std::mismatch(replayed.begin(), replayed.end(), reference[record].begin(),
                                        reference[record].end());
        EXPECT_TRUE(replayed == reference[record])
            << "game " << record << ", ply " << (diff.first - replayed.begin()) << ": "
            << (diff.first != replayed.end() ? *diff.first : "") << " against "
            << (diff.second != reference[record].end() ? *diff.second : "");
        EXPECT_EQ(static_cast<int>(index[j] >> 24), games[record].result) << "game " << record;
    }
}

// The demo course bases beside the program: every game that does not start
// from a set-up position ends at one node of the walk.
TEST_F(TreeOutside, DemoCourseBases) {
    const std::filesystem::path folder = std::filesystem::path(VQ_BINARY_DIR) / "bin" / "BASESZ";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int bases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".rvx") continue;
        // A copy, so that the tree files land in the scratch folder.
        const std::string stem = entry.path().stem().string();
        for (const auto& file : std::filesystem::directory_iterator(folder))
            if (file.path().stem() == stem)
                std::filesystem::copy_file(file.path(),
                                           std::filesystem::path(folder_ / "") / file.path().filename());
        const std::string name = folder_ / stem;
        TDbBase* base = Base_BaseOpen(name.c_str(), 0);
        ASSERT_NE(base, nullptr) << stem << LastError();
        ASSERT_EQ(Base_BuildTree(base), 1) << stem << LastError();
        ASSERT_EQ(Base_CheckTree(base), 1) << stem;
        // The games from the initial position, read through the driver.
        TBaseDriver& driver = *reinterpret_cast<TBaseDriver*>(base);
        TDbRecordPattern pattern;
        TFieldDesc d;
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        pattern.Add(d);
        TDbRecord record(pattern);
        std::set<std::uint32_t> expected;
        for (std::int32_t i = 0; i < driver.RecordCount(); ++i) {
            driver.Read(i, record);
            if (!driver.IsDeleted(i) && !static_cast<TDbChessField&>(record.GetField(0)).StartsWithPosition())
                expected.insert(static_cast<std::uint32_t>(i));
        }
        std::unique_ptr<TArrayFile> data(OpenBaseTreeData(driver));
        std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(driver));
        ASSERT_TRUE(data && list) << stem;
        const std::vector<std::uint32_t> index = Entries(name);
        std::int64_t moves = 0, ended = 0;
        PathsOfEntries(*data, list->Count(), moves, ended);
        EXPECT_EQ(ended, static_cast<std::int64_t>(expected.size())) << stem;
        std::set<std::uint32_t> found;
        for (const std::uint32_t e : index) found.insert(e & 0xFFFFFF);
        EXPECT_EQ(found, expected) << stem;
        EXPECT_EQ(index.size(), expected.size()) << stem;
        data.reset();
        list.reset();
        Base_BaseDestroy(base);
        ++bases;
    }
    EXPECT_GT(bases, 0);
}

}  // namespace
}  // namespace vqdb::test
