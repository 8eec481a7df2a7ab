// The base tree builder: the stream and game list it writes for small sets
// of lines (a driver of raw move codes), the cases where it writes nothing,
// cancelling each pass, the banner check and the tree path, and the same
// files from a native base (its fast reader) and from a PGN base of the
// same games, checked against the test writer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TReadAhead.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeBodySource.h"
#include "testing/TreeFileWriter.h"

namespace vqdb::test {
namespace {

// Each code becomes one byte and nothing is put between or after them, so an element of several
// bytes is spelled out: Codes({212, 7, b}) gives three bytes. The cast keeps the bit pattern of
// codes above 127.
std::string Codes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s.push_back(static_cast<char>(c));
    return s;
}

// One-byte codes in ascending order. The expected streams list sibling moves by code and not by
// record, so a, b, c, d also gives their order in the file.
constexpr int a = 10, b = 20, c = 30, d = 40;

// What FakeFreeSpace reports. It is a global because the fake is a plain function without state of
// its own; SetUp puts it back to the maximum, so a shortage set by one test does not reach the
// next.
std::uint64_t freeSpace = ~0ull;
std::uint64_t FakeFreeSpace(bool, std::string_view) {
    return freeSpace;
}

class TreeBuild : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        HostRecorder::RegisterProgress();
        freeSpace = ~0ull;
        SetFreeSpaceSource(FakeFreeSpace);
    }
    void TearDown() override {
        // Unhooks the fake, which would otherwise stay installed for later tests in the same
        // process.
        SetFreeSpaceSource(nullptr);
        NativeExportTest::TearDown();
    }
    std::string Path(const std::string& leaf) const { return folder_ / leaf; }
};

TEST_F(TreeBuild, StreamAndIndexOfSmallTrees) {
    struct Case {
        const char* name;
        // An empty optional is a game from a set-up position. It takes a record number but gets no
        // line in the tree.
        std::vector<std::optional<std::string>> lines;
        std::vector<int> results;
        std::set<int> deleted;
        std::vector<std::uint32_t> stream;  // decoded; 231 with its two fields
        // One word for each game in the tree, in the order their lines end in the stream: the
        // result in the top byte, the record number in the low 24 bits. Record 2 with result 3 is
        // 3u << 24 | 2. Identical lines follow each other by record number.
        std::vector<std::uint32_t> index;
    };
    // In the first case 231 opens the branch of a, and its second field, 2, equals the two games
    // below it. The last sibling gets no 231: after b ends with 237, 232 leads back and c follows
    // directly. Each game ends with one 237. A line that is a prefix of another is placed by its
    // result: result 1 is below code 2, so its 237 comes before the move; result 3 is above, so
    // the move 2 gets a branch and the shorter game ends after it.
    const std::vector<Case> cases = {
        {"the example: (a,b), (a,c), (d)",
         {Codes({a, b}), Codes({a, c}), Codes({d})},
         {0, 0, 0},
         {},
         {231, 157, 2, a, 231, 154, 1, b, 237, 232, c, 237, 232, d, 237},
         {0, 1, 2}},
        {"the example's lines in another record order",
         {Codes({d}), Codes({a, c}), Codes({a, b})},
         {1, 2, 3},
         {},
         {231, 157, 2, a, 231, 154, 1, b, 237, 232, c, 237, 232, d, 237},
         {3u << 24 | 2, 2u << 24 | 1, 1u << 24 | 0}},
        {"two identical games, records 5 and 2",
         {Codes({a, b}), Codes({a, b}), Codes({a, b}), Codes({a, b}), Codes({a, b}), Codes({a, b})},
         {1, 1, 1, 1, 1, 1},
         {0, 1, 3, 4},
         {a, b, 237, 237},
         {1u << 24 | 2, 1u << 24 | 5}},
        {"a prefix line whose result is below the next move code",
         {Codes({a, 2}), Codes({a})},
         {0, 1},
         {},
         {a, 237, 2, 237},
         {1u << 24 | 1, 0}},
        {"a prefix line whose result is above the next move code",
         {Codes({a, 2}), Codes({a})},
         {0, 3},
         {},
         {a, 231, 145, 1, 2, 237, 232, 237},
         {0, 3u << 24 | 1}},
        {"a deleted game and a game from a set-up position",
         {Codes({a}), std::nullopt, Codes({b})},
         {0, 0, 0},
         {0},
         {b, 237},
         {2}},
        {"a three-byte and a two-byte element",
         {Codes({kCodePromotion, 1, 2, a}), Codes({kCodePromotion, 1, 3}), Codes({212, 7, b})},
         {0, 0, 0},
         {},
         {231, 147, 1,  kCodePromotion, 1, 2, a, 237, 232, 231, 161, 1, kCodePromotion, 1, 3, 237, 232, 212,
          7,   b,   237},
         {0, 1, 2}},
        {"only games from set-up positions", {std::nullopt}, {0}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        const std::string path = Path("raw");
        TRawLines base(path, k.lines, k.results, k.deleted);
        // The last case also expects 1: a base whose games all start from set-up positions still
        // gets a tree, with an empty stream and an empty list. Only a base without records gives
        // 0, as the next test shows.
        EXPECT_EQ(BuildBaseTree(base), 1) << k.name;
        const TTreeImage tree = ReadTree(path, 0);
        EXPECT_EQ(DecodeStream(tree.data), k.stream) << k.name;
        EXPECT_EQ(tree.index, k.index) << k.name;
        EXPECT_EQ(CheckBaseTree(base), 1) << k.name;
        // The test writer lays out the same files.
        vqtesting::TTreeWriter().Write(Path("writer"), base.Keys());
        EXPECT_EQ(FileText(path + ".td0"), FileText(Path("writer") + ".td0")) << k.name;
        EXPECT_EQ(FileText(path + ".ti0"), FileText(Path("writer") + ".ti0")) << k.name;
        // The build works under .new names, and neither may remain once it has succeeded.
        EXPECT_FALSE(vqbase::FileExists(path + ".td0.new") || vqbase::FileExists(path + ".ti0.new"))
            << k.name;
        DeleteBaseTree(base);
        // 0 means there is no tree, as opposed to 1 for a good one and -1 for one with a damaged
        // banner.
        EXPECT_EQ(CheckBaseTree(base), 0) << k.name;
    }
}

TEST_F(TreeBuild, WritesNothingWithoutRecordsOrWithTooMany) {
    {
        TRawLines none(Path("none"), {}, {});
        EXPECT_EQ(BuildBaseTree(none), 0);
        EXPECT_FALSE(vqbase::FileExists(Path("none") + ".td0"));
        EXPECT_EQ(CheckBaseTree(none), 0);
        // Even when there is nothing to do, the progress display is opened and closed as a pair,
        // and no error is set.
        EXPECT_EQ(HostRecorder::progress, (std::vector<std::string>{"start  1", "end"}));
        EXPECT_EQ(LastError(), "");
    }
    // Drops the entries of the first half, so that the last check sees the calls of the second
    // build alone.
    HostRecorder::progress.clear();
    // The count is 1 << 24, the first that no longer fits the 24 bits an index word has below the
    // result. No lines are supplied, because the builder has to refuse before it reads one.
    TRawLines many(Path("many"), {}, {}, {}, 16777216);
    EXPECT_EQ(BuildBaseTree(many), 0);
    // The refusal reaches the user as a single dialog; the error text stays empty.
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_NE(HostRecorder::dialogs[0].find(GetMessageText(924)), std::string::npos)
        << HostRecorder::dialogs[0];
    EXPECT_EQ(LastError(), "");
    EXPECT_FALSE(vqbase::FileExists(Path("many") + ".td0") || vqbase::FileExists(Path("many") + ".ti0"));
    EXPECT_EQ(HostRecorder::progress, (std::vector<std::string>{"start  1", "end"}));
}

TEST_F(TreeBuild, TooLittleSpaceAnsweredWithAbort) {
    TRawLines base(Path("space"), {Codes({a}), Codes({b})}, {0, 0});
    // This is 167 bytes, one less than 84 for each of the two records. The amount asked for is
    // under 1024 bytes, which is why the dialog text speaks of 0 KB.
    freeSpace = 2 * 84 - 1;
    HostRecorder::answer = 3;
    EXPECT_EQ(BuildBaseTree(base), 0);
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_EQ(HostRecorder::dialogs[0].substr(0, 5), "0 20 ");
    EXPECT_NE(HostRecorder::dialogs[0].find("0 KB required"), std::string::npos) << HostRecorder::dialogs[0];
    EXPECT_EQ(HostRecorder::progress, (std::vector<std::string>{"start  1", "end"}));
    EXPECT_FALSE(vqbase::FileExists(Path("space") + ".td0"));
    // Any other answer builds.
    HostRecorder::answer = 0;
    // The reported space is still 167 bytes, so the same question comes up and only the answer
    // differs. The aborted attempt must not have left anything that hinders this build.
    EXPECT_EQ(BuildBaseTree(base), 1);
    EXPECT_EQ(CheckBaseTree(base), 1);
}

// Cancels at the first step reported in the pass whose text holds `pass`.
const char* cancelPass = "";
// The step is recorded first, then the record is searched backwards for the latest "start " entry,
// which names the running pass. With cancelPass at "Pass 2", steps under a "Pass 1" heading return
// 0 and the first one under "Pass 2" returns 1. Without a start entry nothing is cancelled.
int CancelInPass(int position, int total) {
    HostRecorder::OnStep(position, total);
    for (auto it = HostRecorder::progress.rbegin(); it != HostRecorder::progress.rend(); ++it)
        if (it->rfind("start ", 0) == 0) return it->find(cancelPass) != std::string::npos ? 1 : 0;
    return 0;
}

TEST_F(TreeBuild, CancelInAnyPassKeepsTheOldFiles) {
    // Enough records for a step to be reported in every pass.
    std::vector<std::optional<std::string>> lines;
    std::vector<int> results;
    for (int i = 0; i < 6000; ++i) {
        // The three remainders repeat together after 7 * 11 * 13 = 1001 records, so every line
        // occurs five or six times among the 6000, and the sort has to deal with many equal lines.
        lines.push_back(Codes({i % 7, i % 11, i % 13}));
        results.push_back(i % 4);
    }
    const std::string path = Path("cancel");
    // The tree that must survive. It lies at the same path as the large base below, so a build
    // that went through would replace it.
    TRawLines old(path, {Codes({a, b})}, {1});
    ASSERT_EQ(BuildBaseTree(old), 1);
    const std::string data = FileText(path + ".td0"), index = FileText(path + ".ti0");
    TRawLines base(path, lines, results);
    for (const char* pass : {"Pass 1", "Pass 2", "Pass 3"}) {
        cancelPass = pass;
        // Only the step function differs from the recording ones. It is called during the build
        // and its return value of 1 is what stops the pass.
        SetMessageFunctions(HostRecorder::OnStart, HostRecorder::OnStartCursor, CancelInPass,
                            HostRecorder::OnEnd, HostRecorder::OnValue);
        // CancelInPass looks at the latest start entry, so entries of the previous round must be
        // gone before the build begins.
        HostRecorder::progress.clear();
        EXPECT_EQ(BuildBaseTree(base), 0) << pass;
        EXPECT_EQ(FileText(path + ".td0"), data) << pass;
        EXPECT_EQ(FileText(path + ".ti0"), index) << pass;
        EXPECT_FALSE(vqbase::FileExists(path + ".td0.new") || vqbase::FileExists(path + ".ti0.new")) << pass;
        EXPECT_EQ(HostRecorder::progress.back(), "end") << pass;
    }
    // Puts the plain recorder back, so the last build runs to its end and shows that three
    // cancelled builds did not spoil the base.
    HostRecorder::RegisterProgress();
    EXPECT_EQ(BuildBaseTree(base), 1);
    EXPECT_EQ(ReadTree(path, 0).index.size(), 6000u);
}

TEST_F(TreeBuild, BannerBytes) {
    const std::string path = Path("banner");
    TRawLines base(path, {Codes({a, b}), Codes({c})}, {0, 1});
    struct Case {
        const char* name;
        // The file opens with two banners of 64 bytes, at offsets 0 and 64, and the stream follows
        // at 128. Only the second banner decides whether the tree is valid, so damage at 0 or 63
        // goes unnoticed.
        std::size_t offset;
        int check;
        bool data;
    };
    for (const Case& k :
         {Case{"second banner, second byte", 65, -1, false}, Case{"first banner, first byte", 0, 1, true},
          Case{"first banner, last byte", 63, 1, true}}) {
        // Builds afresh for each case, so that exactly one byte is damaged at a time.
        ASSERT_EQ(BuildBaseTree(base), 1);
        std::string bytes = FileText(path + ".td0");
        // Flipping one bit changes the byte whatever its value was.
        bytes[k.offset] = static_cast<char>(bytes[k.offset] ^ 0x20);
        std::ofstream(path + ".td0", std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(CheckBaseTree(base), k.check) << k.name;
        std::unique_ptr<TArrayFile> file(OpenBaseTreeData(base));
        EXPECT_EQ(file != nullptr, k.data) << k.name;
        if (file) {
            // The opened file already stands behind both banners, 2 * 64 bytes in, ready for
            // reading the stream.
            EXPECT_EQ(file->Position(), 128) << k.name;
        }
    }
}

TEST_F(TreeBuild, PairOnlyAtTheTreePath) {
    const std::string q = Path("q");
    // Two records here against one in the base below: the index count of 2 then proves that the
    // opened pair is the one at the tree path.
    TRawLines at(q, {Codes({a}), Codes({b})}, {0, 2});
    ASSERT_EQ(BuildBaseTree(at), 1);
    TRawLines base(Path("p"), {Codes({a})}, {0});
    base.SetTreePath(q);
    EXPECT_EQ(CheckBaseTree(base), 1);
    std::unique_ptr<TArrayFile> data(OpenBaseTreeData(base));
    std::unique_ptr<TArrayFile> index(OpenBaseTreeIndex(base));
    ASSERT_TRUE(data && index);
    // The count is in bytes and covers the whole file, banners included.
    EXPECT_EQ(data->Count(), static_cast<std::int32_t>(FileText(q + ".td0").size()));
    EXPECT_EQ(index->Count(), 2);
    data.reset();
    index.reset();
    // Deletion goes by the base's own name, where there is no pair. The files at the tree path
    // stay and still pass the check.
    DeleteBaseTree(base);
    EXPECT_TRUE(vqbase::FileExists(q + ".td0") && vqbase::FileExists(q + ".ti0"));
    EXPECT_EQ(CheckBaseTree(base), 1);
}

TEST_F(TreeBuild, GameListOfBrokenEntries) {
    const std::string path = Path("list");
    TRawLines base(path, {Codes({a})}, {0});
    ASSERT_EQ(BuildBaseTree(base), 1);
    // Index entries are four bytes long, so two extra bytes leave a partial entry at the end, and
    // opening the list must throw.
    std::ofstream(path + ".ti0", std::ios::binary | std::ios::app) << "xy";
    EXPECT_THROW(std::unique_ptr<TArrayFile>(OpenBaseTreeIndex(base)), TBException);
}

// Natives and PGN: the same games give the same files, byte for byte as the
// test writer lays out the keys of the games in the tree.
TEST_F(TreeBuild, NativeAndPgnBasesOfTheSameGames) {
    const std::vector<TFixtureGame> games = SmallFixtureGames();
    const std::string pgn = Path("games.pgn");
    // The stream is a temporary, so the file is flushed and closed before the base is opened on
    // it.
    std::ofstream(pgn, std::ios::binary) << FixturePgn(games);
    TDbBase* fromPgn = Base_BaseOpen(Path("games").c_str(), 2);
    ASSERT_NE(fromPgn, nullptr) << LastError();
    TPatternBuilder pattern;
    pattern.Add(4, "~22").Add(5, "~14").Add(1, "Event");
    TDbBase* native = Base_BaseCreate(Path("native").c_str(), pattern.Get(), 0);
    ASSERT_NE(native, nullptr) << LastError();
    TDbSubsetHandle* all = Subset_CreateTmp(static_cast<int>(games.size()));
    Subset_IncludeRange(all, 0, static_cast<int>(games.size()));
    const int appended = Base_AppendAnother(fromPgn, native, all, 0, 2, nullptr);
    Subset_Destroy(all);
    // FAIL returns from the test at once, so both bases have to be destroyed here first.
    if (appended != static_cast<int>(games.size())) {
        Base_BaseDestroy(native);
        Base_BaseDestroy(fromPgn);
        FAIL() << appended << LastError();
    }
    Base_Update(native);
    // One deleted game in the native base.
    Base_ToggleDelete(native, 3);
    EXPECT_EQ(Base_BuildTree(native), 1) << LastError();
    EXPECT_EQ(Base_BuildTree(fromPgn), 1) << LastError();
    EXPECT_EQ(Base_CheckTree(native), 1);
    EXPECT_EQ(Base_CheckTree(fromPgn), 1);

    std::vector<vqtesting::TTreeWriter::TKey> keys = FixtureKeys(games);
    // Captures keys by reference and writes the expected files anew on each call, so a change to
    // keys between two calls changes what the next one expects.
    const auto same = [&](const std::string& path, int type, const char* what) {
        vqtesting::TTreeWriter().Write(Path("writer"), keys);
        const TTreeImage built = ReadTree(path, type), expected = ReadTree(Path("writer"), 0);
        EXPECT_EQ(built.index, expected.index) << what;
        // Compared as a boolean, so that a mismatch prints the two sizes and not the whole
        // streams.
        EXPECT_TRUE(built.data == expected.data)
            << what << ": " << built.data.size() << " bytes, expected " << expected.data.size();
    };
    same(Path("games"), 2, "PGN base");
    // The same with the records decoded ahead on worker threads.
    TReadAhead::OverrideForTests(2, 16);
    EXPECT_EQ(Base_BuildTree(fromPgn), 1) << LastError();
    // Ends the override, which would otherwise reach later builds in this process.
    TReadAhead::OverrideForTests(-1, 0);
    same(Path("games"), 2, "PGN base read ahead");
    // Record 3 was deleted in the native base only, so its key may go only after both comparisons
    // of the PGN base.
    std::erase_if(keys, [](const auto& k) { return k.record == 3; });
    same(Path("native"), 0, "native base");
    EXPECT_EQ(Base_DeleteTree(native), 1);
    EXPECT_EQ(Base_CheckTree(native), 0);
    Base_BaseDestroy(native);
    Base_BaseDestroy(fromPgn);
    EXPECT_EQ(LastError(), "");
}

TEST_F(TreeBuild, ExportsRejectAnUnknownHandle) {
    // A valid address that is no base handle. The exports must recognise this and fail with an
    // error text; the check returns -1, since 0 would mean a base without a tree.
    int junk = 0;
    auto* base = reinterpret_cast<TDbBase*>(&junk);
    EXPECT_EQ(Base_BuildTree(base), 0);
    EXPECT_NE(LastError(), "");
    EXPECT_EQ(Base_CheckTree(base), -1);
    EXPECT_NE(LastError(), "");
    EXPECT_EQ(Base_DeleteTree(base), 0);
    EXPECT_NE(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
