// The probing library's entries over Debian's Gaviota tables: starting on a
// folder, table numbers by material, the index and its bad inputs, the cache,
// and probes from two threads at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "platform/tablebase/TbProbe.h"
#include "testing/RequireTool.h"

namespace {

namespace fs = std::filesystem;

const std::string kRoot = "/usr/share/gaviotatb/";

// IInitializeTb takes a writable char pointer, so the folder goes into a local string first and
// that copy's buffer is passed.
int Initialize(const std::string& folder) {
    std::string path = folder;
    return IInitializeTb(path.data());
}

// Counters: White pawns, knights, bishops, rooks, queens, then Black's.
int Table(std::vector<int> counters) {
    // Tests write just the leading counters and the rest become 0: {0, 0, 0, 0, 1} is a lone white
    // queen, {} is bare kings. The entry gets a bare pointer without a length, so the ten slots
    // must exist before the call.
    counters.resize(10);
    return IDescFindFromCounters(counters.data());
}

// Gives a test the gtb4 tables opened and a cache of 1 << 20 bytes, both needed before a probe can
// return a value. Tests that start again add starts on top of this one.
class TbStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vqtesting::RequireInstalled({kRoot + "gtb4/kqk.gtb.cp4"}, false)) return;
        ASSERT_EQ(Initialize(kRoot + "gtb4"), 3);
        ASSERT_EQ(FTbSetCacheSize(nullptr, 1 << 20), 1);
    }
    void TearDown() override {
        // Some tests have already closed the tables themselves, so these two calls must also work
        // with nothing left open.
        FTbSetCacheSize(nullptr, 0);
        VTbCloseFiles();
    }
};

// SetUp's start on gtb4 is still open in this test, so a round on another scheme also checks that
// the latest start decides which folder is counted and answered for.
TEST_F(TbStandInTest, StartsOnEachSchemeAndCountsTheTablesBytes) {
    for (const char* scheme : {"gtb1", "gtb2", "gtb3", "gtb4"}) {
        const std::string folder = kRoot + scheme + "/";
        // The sum takes in whatever lies in the folder, so the comparison holds just as long as
        // the folder contains table files and nothing else.
        long long bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            bytes += static_cast<long long>(entry.file_size());
        EXPECT_EQ(Initialize(folder), 3) << scheme;
        EXPECT_EQ(GetcbEGTBCompBytes(), bytes) << scheme;
        EXPECT_GT(Table({0, 0, 0, 0, 1}), 0) << scheme;
        VTbCloseFiles();
    }
    const std::string empty = vqbase::MakePrivateTempFolder("tbempty");
    const struct {
        const char* Name;
        // The second folder is a path below a freshly made private one and was not created, so it
        // cannot exist by chance.
        std::string Folder;
    } none[] = {{"empty folder", empty}, {"missing folder", empty + "/missing"}};
    for (const auto& c : none) {
        // A start that finds no tables must also clear what the earlier starts left: the byte
        // count and the table numbers go back to 0.
        EXPECT_EQ(Initialize(c.Folder), 0) << c.Name;
        EXPECT_EQ(GetcbEGTBCompBytes(), 0) << c.Name;
        EXPECT_EQ(Table({0, 0, 0, 0, 1}), 0) << c.Name;
    }
    EXPECT_EQ(IInitializeTb(nullptr), 0);
    fs::remove_all(empty);
}

// A folder of two schemes uses the one most of its tables have.
TEST_F(TbStandInTest, MixedFolderUsesTheCommonScheme) {
    // Two cp4 tables stand against one valid cp1 table. The fourth link points to a cp1 file but
    // lacks the scheme's ending; if it counted, the vote would be two to two.
    const std::string folder = vqbase::MakePrivateTempFolder("tbmixed");
    fs::create_symlink(kRoot + "gtb4/kqk.gtb.cp4", folder + "/kqk.gtb.cp4");
    fs::create_symlink(kRoot + "gtb4/krk.gtb.cp4", folder + "/krk.gtb.cp4");
    fs::create_symlink(kRoot + "gtb1/kbk.gtb.cp1", folder + "/kbk.gtb.cp1");
    fs::create_symlink(kRoot + "gtb1/knk.gtb.cp1", folder + "/knk.gtb");  // not a table name
    // The result is 3 with two usable tables as well as with a full folder, so it is no count of
    // the files found.
    EXPECT_EQ(Initialize(folder), 3);
    EXPECT_NE(Table({0, 0, 0, 0, 1}), 0);
    EXPECT_NE(Table({0, 0, 0, 1, 0}), 0);
    // KBK is in the folder but belongs to the scheme that lost, so it has no table number, as if
    // it were absent.
    EXPECT_EQ(Table({0, 0, 1, 0, 0}), 0);
    EXPECT_EQ(Table({0, 1, 0, 0, 0}), 0);
    VTbCloseFiles();
    fs::remove_all(folder);
}

TEST_F(TbStandInTest, TableNumbersBySideOfTheMaterial) {
    // Sign is the expected sign of the table number: 1 when the extra piece is White's, -1 when it
    // is Black's, 0 when the material has no table. The four-man cases give 0 because the start
    // reported 3.
    const struct {
        const char* Name;
        std::vector<int> Counters;
        int Sign;
    } cases[] = {
        {"KQK", {0, 0, 0, 0, 1}, 1},
        {"KKQ", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -1},
        {"KRK", {0, 0, 0, 1, 0}, 1},
        {"KKR", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, -1},
        {"KBK", {0, 0, 1}, 1},
        {"KNK", {0, 1}, 1},
        {"KPK", {1}, 1},
        {"KKP", {0, 0, 0, 0, 0, 1}, -1},
        {"bare kings", {}, 0},
        {"KQKR", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 0},
        {"KQQK", {0, 0, 0, 0, 2}, 0},
        {"a negative counter", {0, 0, 0, 0, 1, -1}, 0},
    };
    for (const auto& c : cases) {
        const int table = Table(c.Counters);
        // The two comparisons reduce a number to its sign: for -5 they give 0 - 1 = -1, for 0 they
        // give 0.
        EXPECT_EQ((table > 0) - (table < 0), c.Sign) << c.Name;
    }
    // Swapping the colours must name the same table, so the two numbers differ in sign alone.
    EXPECT_EQ(Table({0, 0, 0, 0, 1}), -Table({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(IDescFindFromCounters(nullptr), 0);
}

TEST_F(TbStandInTest, IndexAndProbeRefuseWhatDoesNotFit) {
    const int kqk = Table({0, 0, 0, 0, 1});
    // Squares run from a1 = 0 along the ranks, so e1 is 4, d1 is 3 and e8 is 60. Slot 0 holds the
    // king and slot 5 the queen; the KRK test below puts its rook in slot 4.
    int white[16] = {4, 0, 0, 0, 0, 3};  // Ke1, Qd1
    int black[16] = {60};                // Ke8
    // The 64 is one past the last square and means that there is no en passant square; 65 is
    // refused further down.
    const int index = SearchIndex(kqk, 0, white, black, 64, 0);
    ASSERT_GE(index, 0);
    // One index serves both sides. Side 0 gets a win, kTbMateValue less a distance of 15; side 1
    // gets the negative of such a value, a loss with distance 16.
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, static_cast<unsigned long>(index)), kTbMateValue - 15);
    EXPECT_EQ(L_TbtProbeTable(kqk, 1, static_cast<unsigned long>(index)), -(kTbMateValue - 16));
    int offBoard[16] = {4, 0, 0, 0, 0, 64};
    int negative[16] = {-1, 0, 0, 0, 0, 3};
    const struct {
        const char* Name;
        int Index;
    } refused[] = {
        {"table 0", SearchIndex(0, 0, white, black, 64, 0)},
        {"table beyond the last", SearchIndex(99, 0, white, black, 64, 0)},
        {"no first array", SearchIndex(kqk, 0, nullptr, black, 64, 0)},
        {"no second array", SearchIndex(kqk, 0, white, nullptr, 64, 0)},
        {"square 64", SearchIndex(kqk, 0, offBoard, black, 64, 0)},
        {"square -1", SearchIndex(kqk, 0, negative, black, 64, 0)},
        {"e.p. square 65", SearchIndex(kqk, 0, white, black, 65, 0)},
    };
    for (const auto& c : refused) EXPECT_EQ(c.Index, -1) << c.Name;
    // An index packs three squares of six bits: 4 + 4 * 64 + 60 * 4096 = 246020 puts the first two
    // pieces on e1. It is within the range but describes no position.
    const unsigned long same = 4u | (4u << 6) | (60u << 12);  // two pieces on e1
    // Three squares take 18 bits, so 1ul << 18 = 262144 is the first index past the table. The -1
    // passes through unsigned and arrives as 4294967295, which is what a failed SearchIndex
    // becomes when kept in 32 bits.
    const struct {
        const char* Name;
        int Table;
        int Side;
        unsigned long Index;
    } noValue[] = {
        {"table 0", 0, 0, static_cast<unsigned long>(index)},
        {"side 2", kqk, 2, static_cast<unsigned long>(index)},
        {"index beyond the table", kqk, 0, 1ul << 18},
        {"the index -1", kqk, 0, static_cast<unsigned long>(static_cast<unsigned>(-1))},
        {"two pieces on a square", kqk, 0, same},
    };
    for (const auto& c : noValue) EXPECT_EQ(L_TbtProbeTable(c.Table, c.Side, c.Index), kTbNoValue) << c.Name;
    // Entries that are only bound.
    EXPECT_EQ(FReadTableToMemory(kqk, 0, nullptr), 0);
    EXPECT_EQ(FMapTableToMemory(kqk, 0), 0);
    EXPECT_EQ(FRegisteredFun(kqk, 0), 0);
    // These two return nothing to compare; the test shows that they link and come back.
    EnableCRC();
    DisableCRC();
}

TEST_F(TbStandInTest, WithoutCacheNoValueAndClosedNoValue) {
    const int kqk = Table({0, 0, 0, 0, 1});
    int white[16] = {4, 0, 0, 0, 0, 3};
    int black[16] = {60};
    // The index is computed while the table is open, so the later probes differ in the state of
    // cache and files and in nothing else.
    const auto index = static_cast<unsigned long>(SearchIndex(kqk, 0, white, black, 64, 0));
    // Setting the size to 0 succeeds, yet from then on a probe has no value although the files are
    // still open.
    EXPECT_EQ(FTbSetCacheSize(nullptr, 0), 1);
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, index), kTbNoValue);
    // A new cache brings the values back without another start.
    EXPECT_EQ(FTbSetCacheSize(nullptr, 2u << 20), 1);
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, index), kTbMateValue - 15);
    VTbCloseFiles();
    // The position was probed just before, so this also shows that the cache does not answer for
    // closed tables.
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, index), kTbNoValue);
}

// Each start on the folder is ended by its own close; the last one closes.
TEST_F(TbStandInTest, SecondStartOutlivesTheFirstClose) {
    const int kqk = Table({0, 0, 0, 0, 1});
    int white[16] = {4, 0, 0, 0, 0, 3};
    int black[16] = {60};
    const auto index = static_cast<unsigned long>(SearchIndex(kqk, 0, white, black, 64, 0));
    // SetUp gave the same folder without the final slash; both spellings must count as one folder
    // for the two starts to add up.
    ASSERT_EQ(Initialize(kRoot + "gtb4/"), 3);
    EXPECT_EQ(FTbSetCacheSize(nullptr, 0), 1);  // the first user's cache stays
    VTbCloseFiles();
    // One of two starts has ended, so the tables and the cache must still be there.
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, index), kTbMateValue - 15);
    EXPECT_EQ(FTbSetCacheSize(nullptr, 0), 1);
    VTbCloseFiles();
    EXPECT_EQ(L_TbtProbeTable(kqk, 0, index), kTbNoValue);
}

// Two threads probing at once get what one thread gets.
TEST_F(TbStandInTest, ProbesFromTwoThreadsStayWhole) {
    const int krk = Table({0, 0, 0, 1, 0});
    std::vector<unsigned long> indices;
    // The steps give 22 white and 13 black king squares, 286 placements. The rook stands 17
    // squares on, modulo 64, so it cannot share the white king's square: from 60 it goes to 77 -
    // 64 = 13.
    for (int wk = 0; wk < 64; wk += 3)
        for (int bk = 0; bk < 64; bk += 5) {
            int white[16] = {wk, 0, 0, 0, (wk + 17) % 64};
            int black[16] = {bk};
            const int index = SearchIndex(krk, 0, white, black, 64, 0);
            if (index >= 0) indices.push_back(static_cast<unsigned long>(index));
        }
    // The expected values are read before the threads start, with the side taken from the lowest
    // bit of the index: 0 for even, 1 for odd.
    std::vector<int> expected;
    for (const unsigned long i : indices)
        expected.push_back(L_TbtProbeTable(krk, static_cast<int>(i & 1), i));
    // Each thread appends to its own vector and the indices are just read, so the probing library
    // is the one thing both threads share and no lock is needed here.
    std::vector<int> got[2];
    auto run = [&](int k) {
        for (int round = 0; round < 4; ++round)
            for (const unsigned long i : indices)
                got[k].push_back(L_TbtProbeTable(krk, static_cast<int>(i & 1), i));
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    // A thread goes through the indices four times, so its results repeat with the length of
    // expected; the modulo maps a probe of a later round back to its index.
    for (int k = 0; k < 2; ++k)
        for (std::size_t j = 0; j < got[k].size(); ++j)
            ASSERT_EQ(got[k][j], expected[j % expected.size()]) << "thread " << k << " probe " << j;
}

}  // namespace

// Resident memory of this process in kilobytes.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    // The number starts after the six characters of "VmRSS:"; atol skips the blanks before it and
    // stops at the unit behind it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Writes the lowest byte first, so 50 becomes 50, 0, 0, 0. The string must already reach to at +
// 3, since nothing is appended.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Damaged table files are refused before the prober reads them: the start
// uses the sound tables beside them, the damaged one has no table number,
// nothing crashes and memory stays bounded. The damages are to the real
// KQK table: its frame (ten words, the block offsets up to the first block,
// the last one the file's end) or its whole content.
TEST(TbStandInDamage, DamagedTablesAreRefusedAndTheRestStarts) {
    if (!vqtesting::RequireInstalled({kRoot + "gtb4/kqk.gtb.cp4", kRoot + "gtb4/krk.gtb.cp4"}, false)) return;
    std::ifstream in(kRoot + "gtb4/kqk.gtb.cp4", std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The patches below reach up to byte 59, so the copy has to be longer than that.
    ASSERT_GT(sound.size(), 100u);
    auto with = [&sound](std::size_t at, std::uint32_t value) {
        std::string bytes = sound;
        PutWord(bytes, at, value);
        return bytes;
    };
    std::string random(sound.size(), '\0');
    std::uint32_t seed = 12345;
    // A fixed seed gives the same bytes in each run. The unsigned product wraps by definition, and
    // the byte comes from bits 16 to 23 of the state.
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    // The ten words fill bytes 0 to 39, so offsets 8, 16 and 32 hit words 2, 4 and 8 counted from
    // 0, while 44 and 56 hit the block offsets behind them.
    const struct {
        const char* Name;
        std::string Bytes;
        bool Refused;
    } cases[] = {
        {"sound copy", sound, false},
        {"zero bytes of the same size", std::string(sound.size(), '\0'), true},
        {"random bytes", random, true},
        {"truncated", sound.substr(0, sound.size() / 2), true},
        {"header only", sound.substr(0, 40), true},
        {"empty", "", true},
        {"block size of 4 GB", with(8, 0xFFFFFFF0u), true},
        {"block size 0", with(8, 0), true},
        {"first block beyond the end", with(32, 0x7FFFFFF0u), true},
        {"block offsets falling", with(44, 50), true},
        {"last offset short of the end", with(56, static_cast<std::uint32_t>(sound.size() - 1)), true},
        {"a count of 4 G positions", with(16, 0xFFFFFFFFu), true},
    };
    // Taken after the cases are built, so their copies of the table are not counted as growth.
    const long before = ResidentKilobytes();
    for (const auto& c : cases) {
        const std::string folder = vqbase::MakePrivateTempFolder("tbdamage");
        std::ofstream(folder + "/kqk.gtb.cp4", std::ios::binary) << c.Bytes;
        fs::copy_file(kRoot + "gtb4/krk.gtb.cp4", folder + "/krk.gtb.cp4");
        // The sound KRK table lies beside the damaged one, which is why the start must succeed in
        // the refused cases too.
        EXPECT_EQ(Initialize(folder), 3) << c.Name;
        EXPECT_EQ(FTbSetCacheSize(nullptr, 1 << 20), 1) << c.Name;
        EXPECT_GT(Table({0, 0, 0, 1, 0}), 0) << c.Name;
        // Checks both directions: a damaged table must have no number, and the sound copy must
        // have one.
        EXPECT_EQ(Table({0, 0, 0, 0, 1}) == 0, c.Refused) << c.Name;
        // Probes of every table number answer, with a value or without.
        int white[16] = {4, 64, 64, 64, 64, 3};  // Ke1, Rd1 or Qd1
        int black[16] = {60, 64};                // Ke8
        for (int table = 1; table <= 2; ++table) {
            const int index = SearchIndex(table, 0, white, black, 64, 0);
            if (index >= 0) {
                const int value = L_TbtProbeTable(table, 0, static_cast<unsigned long>(index));
                EXPECT_TRUE(value == kTbNoValue || (value > -kTbMateValue && value < kTbMateValue)) << c.Name;
            }
        }
        FTbSetCacheSize(nullptr, 0);
        VTbCloseFiles();
        fs::remove_all(folder);
    }
    // The limit is 262144 kilobytes, or 256 MB; a buffer of the claimed 4 GB, once filled, would
    // go far beyond it.
    EXPECT_LT(ResidentKilobytes() - before, 256 * 1024) << "kilobytes grown";
}
