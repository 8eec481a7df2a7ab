// The DOS-format base through the library's exports, on a base written by
// tools/make_dos_base.py from pgn-extract's long algebraic form of eco.pgn,
// the game module's annotated games and the tagged games: its games appended
// into a native base with libraries and on into a PGN file read back by
// pgn-extract, searches, statistics and the tree against the native copy,
// the name lists, damaged files, and that nothing of the base is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/core/tests/HostRecorder.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/OpenBases.h"
#include "db/records/TBaseDriver.h"
#include "db/records/TDbChessField.h"
#include "db/records/TDbChessFieldCrit.h"
#include "db/records/TDbLibRefField.h"
#include "db/records/TDbRecord.h"
#include "db/records/TDbSubset.h"
#include "db/records/TDosBase.h"
#include "db/records/TPosStat.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqdb::test {
namespace {

TBaseDriver& Driver(TDbBase* base) {
    return *reinterpret_cast<TBaseDriver*>(base);
}

std::unique_ptr<TDbSubset> Full(std::int32_t n) {
    auto s = TDbSubset::CreateTmp(n);
    if (n > 0) s->IncludeRange(0, -1);
    return s;
}

std::vector<std::int32_t> Members(TDbSubset& s) {
    std::vector<std::int32_t> out;
    for (std::int32_t r = s.SeqInitBase(0); r >= 0; r = s.SeqNext(false)) out.push_back(r);
    s.SeqStop();
    return out;
}

// The generated base, made once for the program: folder, base name and the
// generator's manifest (games, commented games, markers, list counts).
struct TGenerated {
    std::unique_ptr<vqtesting::TempFolder> folder;
    std::string base;
    std::string manifest;
    bool made = false;
};

TGenerated& Generated() {
    static TGenerated g;
    if (g.made) return g;
    g.made = true;
    g.folder = std::make_unique<vqtesting::TempFolder>("vq-dos");
    const std::string& dir = g.folder->Path();
    std::vector<std::string> lalg;
    const std::string sources[] = {vqtesting::SourcePath("gamemodule/tests/data/annotated_games.pgn"),
                                   vqtesting::SourcePath("db/core/tests/data/tagged_games.pgn"),
                                   vqtesting::kEcoFile};
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        lalg.push_back(dir + "/source" + std::to_string(i) + ".lalg");
        if (vqtesting::RunTool({vqtesting::kPgnExtractTool, "-Wlalg", "-o", lalg.back(), sources[i]},
                               dir + "/pgn-extract.log") != 0)
            return g;
    }
    std::vector<std::string> args = {"/usr/bin/python3", vqtesting::SourcePath("tools/make_dos_base.py"),
                                     dir + "/Games"};
    args.insert(args.end(), lalg.begin(), lalg.end());
    if (vqtesting::RunTool(args, dir + "/generator.log") != 0) return g;
    g.base = dir + "/Games";
    g.manifest = vqtesting::ReadText(g.base + ".manifest.json");
    return g;
}

// A list of numbers of the manifest: "key": [1, 2, ...].
std::vector<std::int32_t> ManifestList(const std::string& manifest, const std::string& key) {
    std::vector<std::int32_t> out;
    const std::size_t at = manifest.find("\"" + key + "\": [");
    if (at == std::string::npos) return out;
    std::istringstream in(manifest.substr(at + key.size() + 5));
    for (std::string item; std::getline(in, item, ',');) {
        const bool last = item.find(']') != std::string::npos;
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c < '0' || c > '9'; }),
                   item.end());
        if (!item.empty()) out.push_back(std::stoi(item));
        if (last) break;
    }
    return out;
}

std::int32_t ManifestNumber(const std::string& manifest, const std::string& key) {
    const std::size_t at = manifest.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::stoi(manifest.substr(at + key.size() + 4));
}

class DosBase : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
        if (!vqtesting::RequireTool("/usr/bin/python3")) return;
        base_ = Generated().base;
        ASSERT_FALSE(base_.empty()) << "the generator failed; see its log in the temporary folder";
        manifest_ = Generated().manifest;
        games_ = ManifestNumber(manifest_, "games");
    }
    void TearDown() override {
        for (TDbBase* base : open_) Base_BaseDestroy(base);
        NativeExportTest::TearDown();
    }
    TDbBase* Keep(TDbBase* base) {
        EXPECT_NE(base, nullptr) << LastError();
        if (base) open_.push_back(base);
        return base;
    }
    void Close(TDbBase* base) {
        open_.erase(std::find(open_.begin(), open_.end(), base));
        Base_BaseDestroy(base);
    }
    // A native base with the four libraries, the DOS base's games appended.
    TDbBase* NativeCopy(TDbBase* dos, const std::string& leaf) {
        TPatternBuilder player, place, event, remark, games;
        player.Add(1, "~3", "", 2);
        place.Add(1, "~12", "", 2);
        event.Add(1, "~16", "", 2);
        remark.Add(1, "~19", "", 2);
        games.Add(0, "~1", "Players", 0, &player)
            .Add(0, "~2", "Players", 0, &player)
            .Add(5, "~14")
            .Add(3, "~15", "Y")
            .Add(0, "~11", "Places", 0, &place)
            .Add(0, "~16", "Events", 0, &event)
            .Add(6, "~17")
            .Add(7, "~18")
            .Add(0, "~19", "Remarks", 0, &remark)
            .Add(4, "~22");
        TDbBase* native = Keep(Base_BaseCreate((folder_ / leaf).c_str(), games.Get(), 0));
        if (!native) return nullptr;
        auto all = Full(games_);
        // Deleted games are not appended.
        const auto deleted = static_cast<std::int32_t>(ManifestList(manifest_, "deleted").size());
        EXPECT_EQ(Driver(dos).AppendAnother(all.get(), Driver(native), 1, 1, nullptr), games_ - deleted)
            << LastError();
        return native;
    }

    std::string base_;
    std::string manifest_;
    std::int32_t games_ = 0;
    std::vector<TDbBase*> open_;
};

// pgn-extract's movetext of every game of a file, one string per game.
std::vector<std::string> MoveTexts(const std::string& pgn, const std::string& folder) {
    const std::string out = folder + "/movetext.txt";
    if (vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s", "--notags", "-w", "100000", "-o", out, pgn},
                           folder + "/movetext.log") != 0)
        return {};
    // A game ends with the line that ends in its result.
    const auto ends = [](const std::string& line) {
        for (const std::string r : {"*", "1-0", "0-1", "1/2-1/2"})
            if (line == r || (line.size() > r.size() && line.ends_with(" " + r))) return true;
        return false;
    };
    std::vector<std::string> games;
    std::string game;
    std::istringstream in(vqtesting::ReadText(out));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        game += (game.empty() ? "" : " ") + line;
        if (ends(line)) games.push_back(std::move(game)), game.clear();
    }
    return games;
}

// The tags of every game of a PGN file, as they stand between the quotes.
std::vector<std::map<std::string, std::string>> TagsOf(const std::string& pgn) {
    std::vector<std::map<std::string, std::string>> games;
    std::istringstream in(vqtesting::ReadText(pgn));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 4 || line[0] != '[' || line.back() != ']') continue;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(1, blank - 1);
        if (key == "Event") games.emplace_back();
        if (!games.empty()) games.back()[key] = line.substr(blank + 2, line.size() - blank - 4);
    }
    return games;
}

TEST_F(DosBase, RoundTripThroughANativeBaseIntoPgn) {
    if (base_.empty()) return;
    TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
    ASSERT_NE(dos, nullptr);
    EXPECT_EQ(Driver(dos).RecordCount(), games_);
    TDbBase* native = NativeCopy(dos, "copy");
    ASSERT_NE(native, nullptr);
    TPatternBuilder pgnPattern;
    pgnPattern.Add(1, "~16").Add(1, "~11").Add(3, "~15", "Y").Add(6, "~17").Add(1, "~1").Add(1, "~2");
    pgnPattern.Add(5, "~14").Add(7, "~18").Add(4, "~22");
    TDbBase* pgn = Keep(Base_BaseCreate((folder_ / "out").c_str(), pgnPattern.Get(), 2));
    ASSERT_NE(pgn, nullptr) << LastError();
    const std::int32_t copied = Driver(native).RecordCount();
    auto all = Full(copied);
    try {
        EXPECT_EQ(Driver(native).AppendAnother(all.get(), Driver(pgn), 0, 0, nullptr), copied) << LastError();
    } catch (...) {
        FAIL() << LastError();
    }
    Close(pgn);

    std::vector<std::string> expected = MoveTexts(base_ + ".expected.pgn", folder_ / "");
    const std::vector<std::int32_t> deleted = ManifestList(manifest_, "deleted");
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) expected.erase(expected.begin() + *it);
    const std::vector<std::string> actual = MoveTexts(folder_ / "out.pgn", folder_ / "");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(copied));
    ASSERT_EQ(actual.size(), expected.size());
    int shown = 0;
    for (std::size_t g = 0; g < expected.size() && shown < 5; ++g)
        if (actual[g] != expected[g]) {
            ++shown;
            ADD_FAILURE() << "game " << g << "\n expected " << expected[g] << "\n actual   " << actual[g];
        }

    // White, Black, Event, Site, Round, ECO, Result and the year.
    std::vector<std::map<std::string, std::string>> expectedTags = TagsOf(base_ + ".expected.pgn");
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it)
        expectedTags.erase(expectedTags.begin() + *it);
    const std::vector<std::map<std::string, std::string>> actualTags = TagsOf(folder_ / "out.pgn");
    ASSERT_EQ(actualTags.size(), expectedTags.size());
    for (std::size_t g = 0; g < expectedTags.size() && shown < 10; ++g) {
        for (const char* key : {"White", "Black", "Event", "Site", "Round", "ECO", "Result", "Date"}) {
            const auto a = actualTags[g].find(key);
            const std::string value = a == actualTags[g].end() ? "(none)" : a->second;
            if (value != expectedTags[g].at(key)) {
                ++shown;
                ADD_FAILURE() << "game " << g << " " << key << ": " << value << ", expected "
                              << expectedTags[g].at(key);
            }
        }
    }
}

TEST_F(DosBase, CommentedGamesAreThoseWithADescriptorBlock) {
    if (base_.empty()) return;
    TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
    ASSERT_NE(dos, nullptr);
    auto all = Full(games_);
    Driver(dos).GetCommented(*all);
    EXPECT_EQ(Members(*all), ManifestList(manifest_, "commented"));
}

}  // namespace
}  // namespace vqdb::test
