// The DOS-format base through the library's exports, on a base written by
// tools/testbases/make_dos_base.py from pgn-extract's long algebraic form of eco.pgn,
// the game module's annotated games, the tagged games and a game at the
// format's limits (names of more than 63 bytes, a variation's last comment of
// more than 255 bytes): its games appended
// into a native base with libraries and on into a PGN file read back by
// pgn-extract, searches, statistics and the tree against the native copy,
// the name lists, damaged files, and that nothing of the base is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/bases/TDosBase.h"
#include "db/core/HostCallbacks.h"
#include "db/core/tests/HostRecorder.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"
#include "db/records/search/PositionStats.h"
#include "db/records/search/TPosStat.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/ModelBoard.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqdb::test {
namespace {

// A DOS base, made once per program run by external tools, is compared with a native copy of
// itself and with the generator's manifest. Generated makes it and the DosBase fixture hands its
// path and manifest to the tests, which open it through the exports and reach internals through
// this cast. NativeCopy leaves deleted games out, so CopyNumber translates record numbers before
// results of the two bases are compared; DosSearch keeps both open for that. Tests that rename,
// damage or erase files work on a SmallBase of their own, because the generated one is shared. If
// a tool is absent base_ stays empty, and tests check that first and return.
TBaseDriver& Driver(TDbBase* base) {
    return *reinterpret_cast<TBaseDriver*>(base);
}

std::unique_ptr<TDbSubset> Full(std::int32_t n) {
    auto s = TDbSubset::CreateTmp(n);
    // An empty subset has no range to include, so it is returned as it is; otherwise the range
    // from 0 with length -1 covers all n records.
    if (n > 0) s->IncludeRange(0, -1);
    return s;
}

std::vector<std::int32_t> Members(TDbSubset& s) {
    std::vector<std::int32_t> out;
    // The walk ends at the first negative number, and SeqStop closes it, so the subset can be
    // walked again later.
    for (std::int32_t r = s.SeqInitBase(0); r >= 0; r = s.SeqNext(false)) out.push_back(r);
    s.SeqStop();
    return out;
}

// The generated base, made once for the program: folder, base name and the
// generator's manifest (games, commented games, markers, list counts).
struct TGenerated {
    std::unique_ptr<vqtesting::TempFolder> folder;
    // The path without an extension; it stays empty if any step of the generation failed, which is
    // what SetUp tests.
    std::string base;
    std::string manifest;
    bool made = false;
};

TGenerated& Generated() {
    static TGenerated g;
    if (g.made) return g;
    // Set before the work starts, so a failed generation is not tried again for each test; they
    // all see the empty base path instead.
    g.made = true;
    g.folder = std::make_unique<vqtesting::TempFolder>("vq-dos");
    const std::string& dir = g.folder->Path();
    std::vector<std::string> lalg;
    // The order of the sources fixes the record numbers. The annotated games come first, which is
    // why tests can pick low numbers such as 6 from them.
    const std::string sources[] = {vqtesting::SourcePath("gamemodule/tests/data/annotated_games.pgn"),
                                   vqtesting::SourcePath("db/core/tests/data/tagged_games.pgn"),
                                   vqtesting::kEcoFile,
                                   vqtesting::SourcePath("db/exports/tests/data/dos_limits.pgn")};
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        lalg.push_back(dir + "/source" + std::to_string(i) + ".lalg");
        if (vqtesting::RunTool({vqtesting::kPgnExtractTool, "-Wlalg", "-o", lalg.back(), sources[i]},
                               dir + "/pgn-extract.log") != 0)
            return g;
    }
    std::vector<std::string> args = {
        "/usr/bin/python3", vqtesting::SourcePath("tools/testbases/make_dos_base.py"), dir + "/Games"};
    // The generator takes the converted files after the output name, in the same order as the
    // sources.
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
    // Skips the quote, the key and the four characters after it, which are key.size() + 5 in all.
    std::istringstream in(manifest.substr(at + key.size() + 5));
    for (std::string item; std::getline(in, item, ',');) {
        const bool last = item.find(']') != std::string::npos;
        // Everything but digits is removed, so blanks and the closing bracket do no harm. The list
        // [3, 17] gives 3 and 17, and [] gives an item without digits that adds nothing.
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c < '0' || c > '9'; }),
                   item.end());
        if (!item.empty()) out.push_back(std::stoi(item));
        if (last) break;
    }
    return out;
}

std::int32_t ManifestNumber(const std::string& manifest, const std::string& key) {
    const std::size_t at = manifest.find("\"" + key + "\": ");
    // stoi stops at the first character that is not a digit, so the rest of the manifest may
    // follow. A missing key gives -1, which tests can tell from a real number.
    return at == std::string::npos ? -1 : std::stoi(manifest.substr(at + key.size() + 4));
}

class DosBase : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        // Without the tool SetUp returns early and base_ stays empty, so the test bodies return at
        // once and nothing is generated.
        if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
        if (!vqtesting::RequireTool("/usr/bin/python3")) return;
        base_ = Generated().base;
        ASSERT_FALSE(base_.empty()) << "the generator failed; see its log in the temporary folder";
        manifest_ = Generated().manifest;
        games_ = ManifestNumber(manifest_, "games");
    }
    void TearDown() override {
        // Closes whatever Keep registered and Close has not yet taken out, before the parent
        // fixture is torn down.
        for (TDbBase* base : open_) Base_BaseDestroy(base);
        NativeExportTest::TearDown();
    }
    // Reports a failed open with the library's error text, and registers the base for TearDown. A
    // null pointer is passed on, so the caller still has to check it.
    TDbBase* Keep(TDbBase* base) {
        EXPECT_NE(base, nullptr) << LastError();
        if (base) open_.push_back(base);
        return base;
    }
    void Close(TDbBase* base) {
        // Taken off the list before it is destroyed, or TearDown would destroy it a second time.
        // The base must have come from Keep, since the result of find is erased unchecked.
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
        // White and Black name the same library, so a player has one record there whichever side
        // he plays.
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
        // The subset holds the deleted games as well; leaving them out is the append's own work,
        // and the count it returns shows that it did so.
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
        // The result must be the whole line or follow a blank, so a longer word that merely ends
        // in the same characters does not close a game.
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
        // A moved-from string has no specified content, so it is cleared before the next game is
        // collected.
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
        // Four characters are the least that the arithmetic below can take; other lines, movetext
        // among them, are passed over.
        if (line.size() < 4 || line[0] != '[' || line.back() != ']') continue;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(1, blank - 1);
        // The Event tag opens a new game, so a file is split correctly only if that tag comes
        // first in each game. Tags before the first one are dropped.
        if (key == "Event") games.emplace_back();
        // The value starts after the blank and the quote and stops before the closing quote and
        // bracket. For [Event "X"] the size is 11 and the blank at 6, so one character is taken
        // from position 8.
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
    pgnPattern.Add(5, "~14").Add(7, "~18").Add(1, "~19").Add(4, "~22");
    TDbBase* pgn = Keep(Base_BaseCreate((folder_ / "out").c_str(), pgnPattern.Get(), 2));
    ASSERT_NE(pgn, nullptr) << LastError();
    const std::int32_t copied = Driver(native).RecordCount();
    auto all = Full(copied);
    // The driver is called directly and not through an export, so an error can arrive as an
    // exception; it is turned into a test failure with the library's text.
    try {
        EXPECT_EQ(Driver(native).AppendAnother(all.get(), Driver(pgn), 0, 0, nullptr), copied) << LastError();
    } catch (...) {
        FAIL() << LastError();
    }
    // The PGN base is closed before its file is read back, so that everything it has to write is
    // on disk.
    Close(pgn);

    std::vector<std::string> expected = MoveTexts(base_ + ".expected.pgn", folder_ / "");
    const std::vector<std::int32_t> deleted = ManifestList(manifest_, "deleted");
    // Deleted games are erased from the highest number down, because erasing a lower one first
    // would shift the numbers still to come.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) expected.erase(expected.begin() + *it);
    const std::vector<std::string> actual = MoveTexts(folder_ / "out.pgn", folder_ / "");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(copied));
    ASSERT_EQ(actual.size(), expected.size());
    // Limits the output when many games differ. The two later loops go on with the same counter
    // and raise the limit to 10 and then 15.
    int shown = 0;
    for (std::size_t g = 0; g < expected.size() && shown < 5; ++g)
        if (actual[g] != expected[g]) {
            ++shown;
            ADD_FAILURE() << "game " << g << "\n expected " << expected[g] << "\n actual   " << actual[g];
        }

    // White, Black, Event, Site, Round, ECO, Result, Remark and the year.
    std::vector<std::map<std::string, std::string>> expectedTags = TagsOf(base_ + ".expected.pgn");
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it)
        expectedTags.erase(expectedTags.begin() + *it);
    const std::vector<std::map<std::string, std::string>> actualTags = TagsOf(folder_ / "out.pgn");
    ASSERT_EQ(actualTags.size(), expectedTags.size());
    // The native copy's libraries keep one spelling of names that differ
    // only in case (eco.pgn has "Giuoco Piano" and "Giuoco piano" among its
    // openings), so the Remark is compared without case here and exactly
    // as the DOS base gives it below.
    const auto same = [](const std::string& key, const std::string& a, const std::string& b) {
        if (key != "Remark") return a == b;
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (std::size_t g = 0; g < expectedTags.size() && shown < 10; ++g) {
        for (const char* key :
             {"White", "Black", "Event", "Site", "Round", "ECO", "Result", "Remark", "Date"}) {
            const auto a = actualTags[g].find(key);
            // A tag missing from the output becomes "(none)", which then fails the comparison and
            // is reported like a wrong value.
            const std::string value = a == actualTags[g].end() ? "(none)" : a->second;
            if (!same(key, value, expectedTags[g].at(key))) {
                ++shown;
                ADD_FAILURE() << "game " << g << " " << key << ": " << value << ", expected "
                              << expectedTags[g].at(key);
            }
        }
    }

    // The Remark of every game as the DOS base gives it ("?" for none).
    const std::vector<std::map<std::string, std::string>> allTags = TagsOf(base_ + ".expected.pgn");
    ASSERT_EQ(allTags.size(), static_cast<std::size_t>(games_));
    // This loop reads the DOS base itself, deleted games included, so it uses the expected tags
    // before anything was erased from them.
    TRecord record(dos);
    for (std::int32_t g = 0; g < games_ && shown < 15; ++g) {
        ASSERT_TRUE(Base_Read(dos, g, record.Get())) << LastError();
        // Field 8 refers to a library record, and a game without a remark may have none. Both a
        // null reference and an empty text count as "?", the form the expected PGN uses.
        TDbRecordHandle* remark = LibRefField_GetRecord(record.Field(8));
        const char* text = remark ? StringField_GetStrPtr(Record_GetField(remark, 0)) : nullptr;
        const std::string value = text && *text ? text : "?";
        if (value != allTags[static_cast<std::size_t>(g)].at("Remark")) {
            ++shown;
            ADD_FAILURE() << "game " << g << " Remark: " << value << ", expected "
                          << allTags[static_cast<std::size_t>(g)].at("Remark");
        }
    }
}

TEST_F(DosBase, CommentedGamesAreThoseWithADescriptorBlock) {
    if (base_.empty()) return;
    TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
    ASSERT_NE(dos, nullptr);
    auto all = Full(games_);
    // The search narrows the subset it is given, so it starts from all games and the members left
    // over are the answer.
    SearchCommented(Driver(dos), *all);
    const std::vector<std::int32_t> commented = ManifestList(manifest_, "commented");
    EXPECT_EQ(Members(*all), commented);
    // A game listed with offset 0 only is not commented; one listed with 0,
    // then its block, then another block reads its own block.
    const std::int32_t zero = ManifestNumber(manifest_, "zero_offset");
    const std::int32_t twice = ManifestNumber(manifest_, "listed_twice");
    // The manifest gives -1 for a missing key, so these checks make sure the two special games
    // really exist in the generated base.
    ASSERT_GE(zero, 0);
    ASSERT_GE(twice, 0);
    EXPECT_EQ(std::count(commented.begin(), commented.end(), zero), 0);
    EXPECT_EQ(std::count(commented.begin(), commented.end(), twice), 1);
    TDbRecordPattern pattern;
    Driver(dos).GetRecordPattern(pattern);
    TDbRecord record(pattern);
    Driver(dos).Read(twice, record);
    const char* text = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(GameWritePgn(static_cast<TDbChessField&>(record.GetField(9)).GetGame(), &text, &length));
    // This phrase belongs to the other block listed for the game; finding it would mean that the
    // wrong block had been read.
    EXPECT_EQ(std::string(text, length).find("not this one"), std::string::npos);
}

// The native copy leaves the deleted games out: a DOS record number as the
// copy's, -1 for a deleted game.
std::int32_t CopyNumber(std::int32_t record, const std::vector<std::int32_t>& deleted) {
    // Counts the deleted games before this one. With 3 and 17 deleted, record 5 becomes 4, record
    // 20 becomes 18, and record 3 gives -1.
    std::int32_t before = 0;
    for (std::int32_t d : deleted) {
        if (d == record) return -1;
        before += d < record;
    }
    return record - before;
}

std::vector<std::int32_t> AsCopyNumbers(const std::vector<std::int32_t>& records,
                                        const std::vector<std::int32_t>& deleted) {
    std::vector<std::int32_t> out;
    for (std::int32_t r : records)
        if (const std::int32_t c = CopyNumber(r, deleted); c >= 0) out.push_back(c);
    return out;
}

// The library record of a name, found by reading every record.
std::int32_t LibraryRecordOf(TBaseDriver& base, const char* list, const std::string& name) {
    // The opened library must be given back with CloseBase, so its count is fetched before that
    // call.
    TBaseDriver* library = base.OpenEmbeddedBase(TString::Copy(list));
    TDbRecordPattern pattern;
    library->GetRecordPattern(pattern);
    TDbRecord record(pattern);
    std::int32_t found = -1;
    // Reads straight through and does not use the library's own search, so the answer does not
    // depend on the sorting that other tests examine. The first equal name wins.
    for (std::int32_t r = 0; r < library->RecordCount() && found < 0; ++r) {
        library->Read(r, record);
        if (record.GetField(0).AsText().ToStdString() == name) found = r;
    }
    const std::int32_t count = library->RecordCount();
    CloseBase(library);
    return count > 0 ? found : -1;
}

// Criteria of one field each, by meaning name and type.
std::unique_ptr<TDbRecord> Criteria(const char* name, std::int32_t type) {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    // The added bit makes the field a search criterion and not a value field of the same type.
    desc.type = kCritTypeBit + type;
    desc.name = TString::Copy(name);
    pattern.Add(desc);
    return std::make_unique<TDbRecord>(pattern);
}

class DosSearch : public DosBase {
protected:
    void SetUp() override {
        DosBase::SetUp();
        if (base_.empty()) return;
        dos_ = Keep(Base_BaseOpen(base_.c_str(), 1));
        // Both bases stay open for the whole test and are registered with Keep, so DosBase's
        // TearDown closes them.
        native_ = NativeCopy(dos_, "copy");
        deleted_ = ManifestList(manifest_, "deleted");
    }
    // The games of both bases that pass; the DOS ones as copy numbers.
    void Both(const std::function<std::unique_ptr<TDbRecord>(TBaseDriver&)>& make, const std::string& name) {
        auto dosSet = Full(games_);
        // The criteria are built once per base because a player's library record number need not
        // be the same in both.
        auto dosCriteria = make(Driver(dos_));
        SearchBase(Driver(dos_), *dosSet, *dosCriteria, *NoCriteria());
        auto nativeSet = Full(Driver(native_).RecordCount());
        auto nativeCriteria = make(Driver(native_));
        SearchBase(Driver(native_), *nativeSet, *nativeCriteria, *NoCriteria());
        const std::vector<std::int32_t> found = Members(*nativeSet);
        // The DOS numbers are translated and deleted games dropped, after which both lists must
        // agree entry for entry.
        EXPECT_EQ(AsCopyNumbers(Members(*dosSet), deleted_), found) << name;
        // The two size checks rule out a criterion that matches nothing or everything, since equal
        // answers would prove little then.
        EXPECT_GT(found.size(), 0u) << name;
        EXPECT_LT(found.size(), static_cast<std::size_t>(Driver(native_).RecordCount())) << name;
    }

    TDbBase* dos_ = nullptr;
    TDbBase* native_ = nullptr;
    std::vector<std::int32_t> deleted_;
};

TEST_F(DosSearch, PlayerResultDateAndPositionFindTheSameGames) {
    if (base_.empty()) return;
    // The White player of one game of the annotated games.
    TRecord record(dos_);
    ASSERT_TRUE(Base_Read(dos_, 6, record.Get())) << LastError();
    TDbRecordHandle* white = LibRefField_GetRecord(record.Field(0));
    ASSERT_NE(white, nullptr);
    // The name is copied into a string of its own, because it is used after further records and
    // libraries have been read.
    const std::string player = StringField_GetStrPtr(Record_GetField(white, 0));
    Both(
        [&](TBaseDriver& base) {
            auto c = Criteria("~1", kLibRefField);
            auto& crit = static_cast<TDbLibRefFieldCrit&>(c->GetField(0));
            TBaseDriver* library = base.OpenEmbeddedBase(TString::Copy("Players"));
            const std::int32_t n = library->RecordCount();
            CloseBase(library);
            // The subset is widened to the library's size before the one player's record is
            // included; a record outside its range could not be marked.
            crit.GetSubsetBody().Expand(n);
            crit.GetSubsetBody().IncludeRange(LibraryRecordOf(base, "Players", player), 1);
            return c;
        },
        "White " + player);
    Both(
        [](TBaseDriver&) {
            auto c = Criteria("~14", kResultField);
            // Each result has its own bit, and bit 2 stands for a win by White.
            c->GetField(0).SetInt(1 << 2);
            return c;
        },
        "White won");
    Both(
        [](TBaseDriver&) {
            auto c = Criteria("~15", kDateField);
            auto& crit = static_cast<TDbRangeCrit&>(c->GetField(0));
            crit.SetLength(1);
            // The upper end comes first in the pair. Month and day 0 make the lower end the bare
            // year 1990, so games dated by the year alone fall inside as well.
            crit.SetPair(0, PackDate(1995, 12, 31), PackDate(1990, 0, 0));
            return c;
        },
        "1990-1995");
    for (const char* fen : {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
                            "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2"})
        Both([&](TBaseDriver&) { return ChessCriteria(*ExactCriterion(fen, 3)); }, fen);
}

// A cancel half way keeps what the pass found before it: a part of the
// full answer that ends before its last game.
TEST_F(DosSearch, ACancelKeepsThePassesBeforeIt) {
    if (base_.empty()) return;
    // Made afresh for each search, so the cancelled pass cannot be influenced by the state of the
    // full one.
    const auto criteria = [] {
        return ChessCriteria(
            *ExactCriterion("rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1", 3));
    };
    auto full = Full(games_);
    SearchBase(Driver(dos_), *full, *criteria(), *NoCriteria());
    // The last function answers 1 once half of the total is reached, and that stops the search.
    SetMessageFunctions([](const char*, int) { return 0; }, nullptr, nullptr, [] { return 0; },
                        [](int position, int total, int) { return position >= total / 2 ? 1 : 0; });
    auto cancelled = Full(games_);
    SearchBase(Driver(dos_), *cancelled, *criteria(), *NoCriteria());
    // The callbacks are global to the library, so they are removed before the assertions, which
    // could leave the test early.
    SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::vector<std::int32_t> all = Members(*full), kept = Members(*cancelled);
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), all.size());
    // Being a plain prefix of the full answer shows that nothing was skipped or added before the
    // cancel. The earlier size checks make sure the prefix is neither empty nor complete.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin()));
}

TEST_F(DosSearch, PositionStatisticsEqualTheNativeCopys) {
    if (base_.empty()) return;
    for (const auto& [fen, side] : std::vector<std::pair<std::string, int>>{
             {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 2},
             {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1}}) {
        const vqtesting::TModelBoard board = vqtesting::BoardOfFen(fen);
        auto dosSet = Full(games_);
        // The native copy has no deleted games, so they must not add to the counts on the DOS
        // side.
        for (std::int32_t r : deleted_) dosSet->ExcludeRange(r, 1);
        // The call also narrows the subset to the games that reach the position, which is compared
        // below. The statistics object belongs to the caller.
        std::unique_ptr<TPosStat> a(BasePositionStats(Driver(dos_), dosSet.get(), board.data(), side));
        auto nativeSet = Full(Driver(native_).RecordCount());
        std::unique_ptr<TPosStat> b(BasePositionStats(Driver(native_), nativeSet.get(), board.data(), side));
        EXPECT_EQ(AsCopyNumbers(Members(*dosSet), deleted_), Members(*nativeSet)) << fen;
        EXPECT_GT(a->GetPrevCount(), 1) << fen;
        // A multiset ignores the order in which the two bases list their entries but still notices
        // one that occurs twice.
        std::multiset<std::tuple<std::string, unsigned, unsigned, unsigned, unsigned>> sa, sb;
        for (auto [stat, out] : {std::pair{a.get(), &sa}, std::pair{b.get(), &sb}})
            for (std::int32_t i = 0; i < stat->GetPrevCount(); ++i) {
                const TPosStatEntry* e = stat->GetPrevItem(i);
                std::string line;
                // The entry's game is rewound first so that its line is read from the first
                // element.
                GameRewind(e->game);
                for (VQGM_Element x{}; GameNextElement(e->game, &x);)
                    line += std::to_string(x.kind) + ":" + std::to_string(x.from) + "," +
                            std::to_string(x.to) + " ";
                out->emplace(line, e->counts[0], e->counts[1], e->counts[2], e->counts[3]);
            }
        EXPECT_EQ(sa, sb) << fen;
    }
}

TEST_F(DosSearch, TheTreeStreamEqualsTheNativeCopys) {
    if (base_.empty()) return;
    ASSERT_EQ(Base_BuildTree(dos_), 1) << LastError();
    ASSERT_EQ(Base_BuildTree(native_), 1) << LastError();
    const TTreeImage dos = ReadTree(base_, 1);
    const TTreeImage native = ReadTree(folder_ / "copy", 0);
    EXPECT_EQ(DecodeStream(dos.data), DecodeStream(native.data));
    // Equal lengths mean that the DOS tree leaves out the deleted games too; the loop below relies
    // on this when it uses one index for both lists.
    ASSERT_EQ(dos.index.size(), native.index.size());
    for (std::size_t i = 0; i < dos.index.size(); ++i) {
        // The low 24 bits are the record number and need translating; the top byte has to be the
        // same in both bases.
        EXPECT_EQ(CopyNumber(static_cast<std::int32_t>(dos.index[i] & 0xFFFFFF), deleted_),
                  static_cast<std::int32_t>(native.index[i] & 0xFFFFFF))
            << i;
        EXPECT_EQ(dos.index[i] >> 24, native.index[i] >> 24) << i;
    }
    for (const char* ext : {".td1", ".ti1"}) std::filesystem::remove(base_ + ext);
}

// The elements of a game of the base as "kind" or "kind:first data byte",
// main line and variations alike.
std::vector<std::string> ElementsOf(TBaseDriver& base, std::int32_t record) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    TDbRecord into(pattern);
    base.Read(record, into);
    VQGM_Game* game = static_cast<TDbChessField&>(into.GetField(9)).GetGame();
    std::vector<std::string> out;
    GameRewind(game);
    for (VQGM_Element e{}; GameNextElement(game, &e);)
        out.push_back(std::to_string(e.kind) +
                      (e.kind == VQGM_ANNOTATION && e.length > 0 ? ":" + std::to_string(e.data[0]) : ""));
    return out;
}

TEST_F(DosBase, CommentsMarkersAndSymbolsAsElements) {
    if (base_.empty()) return;
    TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
    ASSERT_NE(dos, nullptr);
    TDbBase* native = NativeCopy(dos, "copy");
    ASSERT_NE(native, nullptr);
    const std::vector<std::int32_t> deleted = ManifestList(manifest_, "deleted");
    const std::vector<std::int32_t> commented = ManifestList(manifest_, "commented");
    // A marker on the first move: one annotation of kind 9, in both bases.
    const std::vector<std::int32_t> markers = ManifestList(manifest_, "markers");
    ASSERT_FALSE(markers.empty());
    for (std::int32_t g : markers) {
        // A deleted game has no counterpart in the native copy to compare with.
        if (CopyNumber(g, deleted) < 0) continue;
        const std::vector<std::string> elements = ElementsOf(Driver(dos), g);
        EXPECT_EQ(std::count(elements.begin(), elements.end(), "4:9"), 1) << "game " << g;
        EXPECT_EQ(ElementsOf(Driver(native), CopyNumber(g, deleted)), elements) << "game " << g;
    }
    // Two symbol descriptors on one ply: one sign annotation, the later one.
    const std::vector<std::int32_t> twice = ManifestList(manifest_, "symbols_twice");
    // This list is a pair and not a list of games: the game number first, then the ply counted
    // from 0.
    ASSERT_EQ(twice.size(), 2u);
    const std::vector<std::string> elements = ElementsOf(Driver(dos), twice[0]);
    // Starts at -1 so that the first move element brings it to 0. Annotations follow their move,
    // so those met while ply equals twice[1] belong to that move.
    std::int32_t ply = -1, signs = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        ply += elements[i] == "1";
        if (ply == twice[1] && (elements[i] == "4:2" || elements[i] == "4:3")) ++signs;
        if (ply > twice[1]) break;
    }
    EXPECT_EQ(signs, 1);
    // Games without an index record, or listed with offset 0, have moves only.
    for (std::int32_t g = 0; g < 40; ++g)
        if (std::find(commented.begin(), commented.end(), g) == commented.end()) {
            for (const std::string& e : ElementsOf(Driver(dos), g)) EXPECT_EQ(e, "1") << "game " << g;
        }
}

TEST_F(DosBase, NameListsAreSortedLibraries) {
    if (base_.empty()) return;
    TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
    ASSERT_NE(dos, nullptr);
    const std::pair<const char*, const char*> lists[] = {
        {"Players", "PNE"}, {"Places", "PLE"}, {"Events", "TCE"}, {"Remarks", "COE"}};
    for (const auto& [list, prefix] : lists) {
        const std::int32_t count = ManifestNumber(manifest_, prefix);
        EXPECT_EQ(Driver(dos).GetEmbeddedShortInfo(TString::Copy(list)).count, count) << list;
        // A base path followed by a comma and a list name opens that list as a base of its own.
        TDbBase* library = Keep(Base_BaseOpen((base_ + "," + list).c_str(), 1));
        ASSERT_NE(library, nullptr) << list;
        TBaseDriver& lib = Driver(library);
        ASSERT_EQ(lib.RecordCount(), count);
        ASSERT_TRUE(lib.IsSorted());
        TDbRecordPattern pattern;
        lib.GetRecordPattern(pattern);
        TDbRecord record(pattern), previous(pattern);
        std::set<std::int32_t> seen;
        std::int32_t firstEqual = 0;
        for (std::int32_t p = 0; p < count; ++p) {
            const std::int32_t r = lib.UnsortedFromSorted(p);
            // Each record number may appear only once. Together with the range check this makes
            // the sorted order a permutation of all records.
            ASSERT_TRUE(r >= 0 && r < count && seen.insert(r).second) << list << " position " << p;
            lib.Read(r, record);
            if (p > 0) {
                EXPECT_LE(previous.Compare(record), 0) << list << " position " << p;
                // Stays at the start of a run of equal names: if positions 4, 5 and 6 are equal,
                // it is 4 for all three.
                if (previous.Compare(record) != 0) firstEqual = p;
            }
            // The binary search finds the first position of an equal name.
            std::int32_t exact = 0;
            const std::int32_t found = lib.Find(record, &exact, nullptr);
            EXPECT_EQ(exact, 1) << list << " position " << p;
            EXPECT_EQ(found, firstEqual) << list << " position " << p;
            // Kept for the comparison at the next position, so it must be read after this
            // position's checks.
            lib.Read(r, previous);
        }
    }
    // The list names are case-sensitive, and the four lists have the indices 0 to 3, so 4 is the
    // first one out of range.
    for (const auto& [probe, code] : std::vector<std::pair<std::function<void()>, std::uint32_t>>{
             {[&] { Driver(dos).OpenEmbedded(TString::Copy("players")); }, 909},
             {[&] { Driver(dos).GetEmbeddedName(4); }, 908}}) {
        try {
            probe();
            ADD_FAILURE() << "no error " << code;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), code);
        }
    }
    // Asking for the short information of an unknown list answers with -1 and raises no error,
    // unlike opening one.
    EXPECT_EQ(Driver(dos).GetEmbeddedShortInfo(TString::Copy("Annotators")).count, -1);
}

// Member files of a base and their bytes and modification times.
std::map<std::string, std::pair<std::string, std::int64_t>> Snapshot(const std::string& base) {
    std::map<std::string, std::pair<std::string, std::int64_t>> out;
    for (const char* ext : {".BFI", ".BGH", ".BBA", ".BGB", ".NDX", ".DSC", ".BDY", ".LIB", ".BID"}) {
        // Zeroed so that a file that cannot be queried gives a fixed time and not leftover memory.
        struct stat st {};
        ::stat((base + ext).c_str(), &st);
        // Seconds and nanoseconds are joined into one number, so even a rewrite with the same
        // bytes within a second would show.
        out[ext] = {vqtesting::ReadText(base + ext),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return out;
}

TEST_F(DosBase, OpeningAndReadingChangeNoFile) {
    if (base_.empty()) return;
    const auto before = Snapshot(base_);
    {
        TDbBase* dos = Keep(Base_BaseOpen(base_.c_str(), 1));
        ASSERT_NE(dos, nullptr);
        TRecord record(dos);
        for (std::int32_t r = 0; r < games_; ++r) ASSERT_TRUE(Base_Read(dos, r, record.Get())) << LastError();
        auto all = Full(games_);
        SearchCommented(Driver(dos), *all);
        EXPECT_EQ(Driver(dos).GetBaseInfo().description.ToStdString(), "A generated base");
        // The base is closed before the second snapshot, so that anything written on closing would
        // be noticed as well.
        Close(dos);
    }
    const auto after = Snapshot(base_);
    for (const auto& [ext, state] : before) {
        EXPECT_EQ(after.at(ext).first, state.first) << ext;
        EXPECT_EQ(after.at(ext).second, state.second) << ext;
    }
}

// A small base of the annotated games, made for one test in its own folder.
std::string SmallBase(const std::string& folder, const std::vector<std::string>& options) {
    // Returns an empty string if either tool fails, and callers assert on that before they use the
    // path.
    const std::string lalg = folder + "/annotated.lalg";
    if (vqtesting::RunTool({vqtesting::kPgnExtractTool, "-Wlalg", "-o", lalg,
                            vqtesting::SourcePath("gamemodule/tests/data/annotated_games.pgn")},
                           folder + "/pgn-extract.log") != 0)
        return {};
    std::vector<std::string> args = {"/usr/bin/python3",
                                     vqtesting::SourcePath("tools/testbases/make_dos_base.py"),
                                     folder + "/Small", "--limit", "12"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(lalg);
    return vqtesting::RunTool(args, folder + "/generator.log") == 0 ? folder + "/Small" : std::string();
}

void Patch(const std::string& file, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> data = vqtesting::ReadBytes(file);
    // A patch never extends the file. A failed check here leaves only this function, and the
    // calling test runs on with the failure recorded.
    ASSERT_LE(offset + bytes.size(), data.size()) << file;
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
    ASSERT_TRUE(vqtesting::WriteBytes(file, data));
}

std::vector<std::uint8_t> LE32(std::uint32_t v) {
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The code of the error that `f` stops with; 0 for none.
std::uint32_t ErrorOf(const std::function<void()>& f, std::string* report = nullptr) {
    try {
        f();
    } catch (const fException& e) {
        if (report) *report = e.Report();
        return e.GetCode();
    }
    return 0;
}

TEST_F(DosBase, InformationFileBannerAndDescription) {
    if (base_.empty()) return;
    const std::string small = SmallBase(folder_ / "", {"--description-255"});
    ASSERT_FALSE(small.empty());
    const TShortInfo info = TDosBase::ShortInfo(TString::Copy(small));
    // The short information and the opened base must agree on 254 characters for a base made with
    // this option.
    EXPECT_EQ(info.text.Length(), 254u);
    EXPECT_EQ(info.count, 12);
    {
        // The inner block ends the base's life before its files are renamed below.
        TDosBase base(TString::Copy(small));
        EXPECT_EQ(base.GetBaseInfo().description.Length(), 254u);
        EXPECT_EQ(base.GetBaseInfo().flags, 1);
    }
    // Lower-case member names are found too.
    for (const char* ext : {".BFI", ".BGH", ".LIB"}) {
        std::string lower = ext;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::filesystem::rename(small + ext, small + lower);
    }
    EXPECT_EQ(TDosBase::ShortInfo(TString::Copy(small)).count, 12);
    TDbBase* opened = Keep(Base_BaseOpen(small.c_str(), 1));
    ASSERT_NE(opened, nullptr);
    Close(opened);
    // Another version's banner.
    Patch(small + ".bfi", 40, {'1', '.', '3'});
    EXPECT_EQ(ErrorOf([&] { TDosBase base(TString::Copy(small)); }), 904u);
    // The short information does not raise the error that opening does; it answers with an empty
    // text and -1.
    const TShortInfo foreign = TDosBase::ShortInfo(TString::Copy(small));
    EXPECT_EQ(foreign.text.Length(), 0u);
    EXPECT_EQ(foreign.count, -1);
}

// The byte offset in the container of a member's first block.
std::size_t MemberStart(const std::string& lib, const std::string& member) {
    const std::vector<std::uint8_t> bytes = vqtesting::ReadBytes(lib);
    // The number of entries stands at byte 260, and the entries of 23 bytes each follow from byte
    // 262. Within an entry, byte 4 starts the map's block number, byte 6 is the length of the name
    // and byte 7 its first character.
    const std::uint16_t entries = vqbytes::LoadLE16(&bytes[260]);
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = &bytes[262 + 23 * std::size_t{i}];
        if (std::string(reinterpret_cast<const char*>(entry + 7), entry[6]) != member) continue;
        // Two steps lead to the data, both in blocks of 1024 bytes: the entry names a map block,
        // and the map's first number names the member's first block. Map block 2 holding a 5 gives
        // 2048 and then 5120.
        const std::size_t map = vqbytes::LoadLE16(entry + 4) * std::size_t{1024};
        return vqbytes::LoadLE16(&bytes[map]) * std::size_t{1024};
    }
    // 0 means not found. It cannot be confused with a member, because the container's own header
    // stands there, and the caller checks for it.
    return 0;
}

// A name's text offset past ".#01" and a range that ends below its start:
// Error 517 for that name or for the sorted order; other names read.
TEST_F(DosBase, DamagedNameLists) {
    if (base_.empty()) return;
    const std::string small = SmallBase(folder_ / "", {});
    ASSERT_FALSE(small.empty());
    const std::size_t offsets = MemberStart(small + ".LIB", "PNE.#00");
    const std::size_t ranges = MemberStart(small + ".LIB", "PNE.#02");
    ASSERT_GT(offsets, 0u);
    ASSERT_GT(ranges, 0u);
    Patch(small + ".LIB", offsets + 25, LE32(0xFFFFFF));
    // Two 16-bit numbers, 5 and 2, form the range that ends before it starts.
    Patch(small + ".LIB", ranges + 510, {5, 0, 2, 0});
    TDosBase base(TString::Copy(small));
    const std::unique_ptr<TBaseDriver> players = base.OpenEmbedded(TString::Copy("Players"));
    TDbRecordPattern pattern;
    players->GetRecordPattern(pattern);
    TDbRecord record(pattern);
    std::string report;
    EXPECT_EQ(ErrorOf([&] { players->Read(0, record); }, &report), 517u);
    EXPECT_NE(report.find("PNE.#01, record 0"), std::string::npos) << report;
    // The damage to the first name must not spread: the second is read through the same library
    // object right after the error.
    EXPECT_EQ(ErrorOf([&] { players->Read(1, record); }), 0u);
    EXPECT_FALSE(record.GetField(0).AsText().ToStdString().empty());
    // The sorted order is first asked for here, after single names were read, so its damage did
    // not get in the way of those reads.
    EXPECT_EQ(ErrorOf([&] { players->UnsortedFromSorted(0); }, &report), 517u);
    EXPECT_NE(report.find("PNE.#02"), std::string::npos) << report;
}

// Erasing a DOS base removes its members in whatever case they stand.
TEST_F(DosBase, EraseFindsUpperCaseMembers) {
    if (base_.empty()) return;
    const std::string small = SmallBase(folder_ / "", {});
    ASSERT_FALSE(small.empty());
    // Neither upper nor lower case, so the erase has to match names without regard to case and not
    // merely try two spellings.
    std::filesystem::rename(small + ".BDY", small + ".Bdy");
    EraseBaseFiles(1, small);
    for (const char* ext : {".BFI", ".BGH", ".BBA", ".BGB", ".NDX", ".DSC", ".Bdy", ".LIB", ".BID"})
        EXPECT_FALSE(std::filesystem::exists(small + ext)) << ext;
    EXPECT_TRUE(std::filesystem::exists(small + ".expected.pgn")) << "not a member";
}

// Offsets and lengths past their files: Error 517 naming the file and the
// game, and the next game reads.
TEST_F(DosBase, DamagedOffsetsStopOneGame) {
    if (base_.empty()) return;
    const std::string small = SmallBase(folder_ / "", {});
    ASSERT_FALSE(small.empty());
    const std::string dsc = vqtesting::ReadText(small + ".DSC");
    const std::string ndx = vqtesting::ReadText(small + ".NDX");
    // The descriptor address of the first indexed game.
    const auto* n = reinterpret_cast<const std::uint8_t*>(ndx.data()) + 64;
    // The index numbers games from 1, so one is taken off to get the record number. The address
    // points into .DSC.
    const std::uint32_t game = vqbytes::LoadLE32(n) - 1, address = vqbytes::LoadLE32(n + 4);
    ASSERT_GT(address, 0u);
    const auto* block = reinterpret_cast<const std::uint8_t*>(dsc.data()) + address + 59;
    // Its first text descriptor's body offset.
    std::uint32_t text = 0;
    for (std::uint16_t i = 0; i < vqbytes::LoadLE16(block) && text == 0; ++i) {
        // Entries are 6 bytes long and follow the 16-bit count, with a 32-bit value at byte 2 of
        // each.
        const std::uint32_t v = vqbytes::LoadLE32(block + 2 + 6 * i + 2);
        // The top two bits give the kind, with 1 for text, and the lower 30 bits the offset, to
        // which 40 is added. A value of 0x40000064 is a text at 100 + 40 = 140.
        if ((v >> 30) == 1) text = (v & 0x3FFFFFFF) + 40;
    }
    ASSERT_GT(text, 0u);
    // One more than this size is the smallest offset that lies past the end of the file.
    const std::uint32_t bgb = static_cast<std::uint32_t>(vqtesting::ReadText(small + ".BGB").size());
    // `offset` and `bytes` describe one patch to `file`, and `game` is the record that must then
    // fail to read, numbered from 0.
    struct TCase {
        const char* name;
        const char* file;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::int32_t game;
    };
    const std::vector<TCase> cases = {
        {"body offset past .BGB", ".BBA", 4 * 5, LE32(bgb + 1), 5},
        {"body offset below the previous one", ".BBA", 4 * 6, LE32(1), 5},
        {"descriptor count past .DSC", ".DSC", address + 59, {0xFF, 0xFF}, static_cast<std::int32_t>(game)},
        {"block length past .DSC", ".DSC", address + 57, {0xFF, 0x7F}, static_cast<std::int32_t>(game)},
        {"text length past .BDY", ".BDY", text, {0xFF, 0x7F}, static_cast<std::int32_t>(game)},
    };
    for (const TCase& c : cases) {
        // Every case damages a fresh copy, so the patches do not add up. The pointer difference
        // gives the case's number and works because c refers to the vector's own element.
        const std::string copy = folder_ / (std::string("case") + std::to_string(&c - cases.data()));
        for (const char* ext : {".BFI", ".BGH", ".BBA", ".BGB", ".NDX", ".DSC", ".BDY", ".LIB", ".BID"})
            std::filesystem::copy_file(small + ext, copy + ext);
        Patch(copy + c.file, c.offset, c.bytes);
        // The open itself must succeed with the damage in place; the error may come only when the
        // affected game is read.
        TDosBase base(TString::Copy(copy));
        std::string report;
        EXPECT_EQ(ErrorOf([&] { ElementsOf(base, c.game); }, &report), 517u) << c.name;
        EXPECT_NE(report.find(c.file), std::string::npos) << c.name << ": " << report;
        // Reports number games from 1, one higher than the record number.
        EXPECT_NE(report.find("game " + std::to_string(c.game + 1)), std::string::npos)
            << c.name << ": " << report;
        // Two games on and not one, because neighbouring games share an offset: entry 6 of .BBA
        // ends game 5 and starts game 6, so game 7 is the first one clear of that patch.
        EXPECT_FALSE(ElementsOf(base, c.game + 2).empty()) << c.name;
    }
    // A short index stops the open.
    std::filesystem::resize_file(small + ".NDX", 7 * 8);
    // 56 bytes end before byte 64, where the first game entry was read above, so here the open
    // fails and not a single game.
    EXPECT_EQ(ErrorOf([&] { TDosBase base(TString::Copy(small)); }), 517u);
}

}  // namespace
}  // namespace vqdb::test
