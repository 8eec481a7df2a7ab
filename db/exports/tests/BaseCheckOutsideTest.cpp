// The check and the repair on a real base: the PGN tool's eco.pgn imported
// into a native base, damaged in three records, checked, repaired, and the
// repaired games exported to PGN compared with the source's games as the
// tool writes both.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

constexpr int kEcoGames = 2014;

// The games of a PGN text as the tool writes them: from one "[" at the
// start of a line after a blank line (or the start) to the next.
std::vector<std::string> Games(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = text.find('[');
    while (at != std::string::npos) {
        std::size_t next = text.find("\n\n[", at);
        if (next == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, next + 2 - at));
        at = next + 2;
    }
    return out;
}

std::vector<std::string> ToolGames(const std::string& pgn, const std::string& out, const std::string& log) {
    EXPECT_EQ(vqtesting::RunTool({vqtesting::kPgnExtractTool, "-s", "-o", out, pgn}, log), 0);
    return Games(vqtesting::ReadText(out));
}

// The group of the chess field and the number of fields.
int MovesGroup(const std::string& b) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(b + ".rvx");
    TNativeHeader header;
    std::string found;
    EXPECT_EQ(ParseNativeHeader(bytes.data(), bytes.size(), header, found), THeaderParse::Ok);
    for (const TNativeFieldRecord& f : header.fields)
        if (f.type == 4) return f.group;
    return -1;
}

void PutEntry(const std::string& file, std::int32_t entry, std::int32_t value) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(file);
    ASSERT_LE(static_cast<std::size_t>(entry) * 4 + 4, bytes.size());
    vqbytes::StoreLE32(bytes.data() + entry * 4, static_cast<std::uint32_t>(value));
    WriteWholeFile(file, bytes);
}

class BaseCheckOutside : public NativeExportTest {
protected:
    std::string CheckLog(const std::string& b, int& result) {
        const std::string log = folder_ / "check.log";
        fs::remove(log);
        TDbSubsetHandle* s = Subset_CreateTmp(kEcoGames);
        result = Base_BaseRVXTest(b.c_str(), log.c_str(), s);
        Subset_Destroy(s);
        return vqtesting::ReadText(log);
    }
};

TEST_F(BaseCheckOutside, DamagedEcoBaseIsCheckedAndRepaired) {
    if (!vqtesting::RequireEcoReference()) return;
    const std::string source = folder_ / "eco";
    fs::copy_file(vqtesting::kEcoFile, source + ".pgn");
    TDbBase* pgn = Base_BaseOpen(source.c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    ASSERT_EQ(Base_GetBaseLength(pgn), kEcoGames);
    TExportPattern* pattern = Base_GetRecordPattern(pgn);
    const std::string b = folder_ / "Native";
    TDbBase* native = Base_BaseCreate(b.c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    ASSERT_NE(native, nullptr) << LastError();
    TDbSubsetHandle* all = Subset_CreateTmp(kEcoGames);
    Subset_IncludeRange(all, 0, -1);
    ASSERT_EQ(Base_AppendAnother(pgn, native, all, 0, 0, nullptr), kEcoGames) << LastError();
    Subset_Destroy(all);
    Base_BaseDestroy(native);
    Base_BaseDestroy(pgn);

    // Records 5 and 9 have no data in the moves' group (games without
    // moves, for the reader and the check alike); record 100's moves lie
    // past the end of their data file.
    const int g = MovesGroup(b);
    ASSERT_GE(g, 0);
    const std::string address = b + ".a" + (g < 10 ? "0" : "") + std::to_string(g);
    const std::string data = b + ".d" + (g < 10 ? "0" : "") + std::to_string(g);
    PutEntry(address, 5, INT32_MIN);
    PutEntry(address, 9, INT32_MIN);
    PutEntry(address, 100, static_cast<std::int32_t>(fs::file_size(data)) + 16);

    int result = -1;
    const std::string log = CheckLog(b, result);
    EXPECT_EQ(result, 0);
    for (const char* game : {"6", "10"})
        EXPECT_EQ(log.find("\r\nUnable to read game: " + std::string(game) + "\r\n"), std::string::npos)
            << game;
    EXPECT_NE(log.find("\r\nUnable to read game: 101\r\nError (C013): Record data outside data file #" +
                       std::to_string(g)),
              std::string::npos)
        << "data offsets are checked";
    EXPECT_EQ(log.find("Waring (CW01)"), std::string::npos);
    EXPECT_TRUE(log.ends_with("\r\nOverall: Base contains errors\r\nChecking done")) << log;

    TDbBase* damaged = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(damaged, nullptr) << LastError();
    pattern = Base_GetRecordPattern(damaged);
    struct Case {
        int flags;
        int written;
        std::set<int> dropped;
    } cases[] = {{1, 2011, {5, 9, 100}}, {0, 2013, {100}}};
    for (const Case& c : cases) {
        const std::string copy = folder_ / ("Copy" + std::to_string(c.flags));
        TDbBase* destination = Base_BaseCreate(copy.c_str(), pattern, 0);
        ASSERT_NE(destination, nullptr) << LastError();
        EXPECT_EQ(Base_Repair(damaged, destination, nullptr, c.flags, 0), kEcoGames) << c.flags;
        EXPECT_EQ(Base_GetBaseLength(destination), c.written) << c.flags;
        EXPECT_EQ(LastError(), "") << "the failed read is not reported";
        Base_BaseDestroy(destination);
        EXPECT_EQ(CheckLog(copy, result),
                  "\r\nChecking base: " + copy + "\r\nOverall: Base free from errors\r\nChecking done");
        EXPECT_EQ(result, 1);
        if (c.flags != 1) continue;

        // The copy's games as PGN equal the kept games of the damaged base,
        // as the tool writes both, and their movetexts equal the tool's of
        // the opening file.
        const auto exportGames = [&](TDbBase* from, const std::set<int>& skip, const std::string& name) {
            const std::string exported = folder_ / name;
            TDbBase* to = Base_BaseCreate(exported.c_str(), pattern, 2);
            EXPECT_NE(to, nullptr) << LastError();
            const int n = Base_GetBaseLength(from);
            TDbSubsetHandle* kept = Subset_CreateTmp(n);
            Subset_IncludeRange(kept, 0, -1);
            for (int r : skip) Subset_Exclude(kept, r);
            EXPECT_EQ(Base_AppendAnother(from, to, kept, 0, 2, nullptr), c.written) << LastError();
            Subset_Destroy(kept);
            Base_BaseDestroy(to);
            return ToolGames(exported + ".pgn", folder_ / (name + ".tool.pgn"), folder_ / "tool.log");
        };
        TDbBase* repaired = Base_BaseOpen(copy.c_str(), 0);
        const std::vector<std::string> mine = exportGames(repaired, {}, "mine");
        Base_BaseDestroy(repaired);
        const std::vector<std::string> kept = exportGames(damaged, c.dropped, "kept");
        ASSERT_EQ(mine.size(), static_cast<std::size_t>(c.written));
        EXPECT_TRUE(mine == kept);
        std::vector<std::string> eco =
            ToolGames(source + ".pgn", folder_ / "eco.tool.pgn", folder_ / "tool.log");
        ASSERT_EQ(eco.size(), static_cast<std::size_t>(kEcoGames));
        for (auto it = c.dropped.rbegin(); it != c.dropped.rend(); ++it) eco.erase(eco.begin() + *it);
        const auto movetext = [](const std::string& game) { return game.substr(game.find("\n\n")); };
        int differing = 0;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (movetext(mine[i]) != movetext(eco[i]) && differing++ < 3)
                ADD_FAILURE() << i << "\n" << mine[i] << "\n" << eco[i];
        EXPECT_EQ(differing, 0);
    }
    Core_DestroyRP(pattern);
    Base_BaseDestroy(damaged);
}

}  // namespace
}  // namespace vqdb::test
