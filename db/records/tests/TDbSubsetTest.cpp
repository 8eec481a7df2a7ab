// Subsets against a plain vector of bits, their files, and the dropping scan.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TMemoryFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"

namespace vqdb {
namespace {

namespace fs = std::filesystem;

// Passes only when the action throws an fException with this code. A normal return is recorded as
// a failure without ending the test, and an exception of another type is not caught here.
void ExpectError(std::uint32_t code, const std::function<void()>& action, const std::string& what) {
    try {
        action();
        ADD_FAILURE() << what << ": no error, expected " << code;
    } catch (const fException& e) {
        EXPECT_EQ(e.GetCode(), code) << what;
    }
}

// A file that cannot be opened gives an empty vector, so a comparison with the expected bytes
// fails instead of throwing.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation removes the tail of a longer earlier file, and the stream closes on return, so the
// bytes are in place before a subset opens the path.
void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A private folder whose paths are filesystem paths.
class TempFolder : public vqtesting::TempFolder {
public:
    TempFolder() : vqtesting::TempFolder("subset") {}
    // Only joins the path; no file is created by it.
    fs::path operator/(const char* name) const { return fs::path(Path()) / name; }
};

// Every query of the subset against the model.
void ExpectSame(TDbSubset& subset, const std::vector<bool>& model, const std::string& what) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // its next step.
    ASSERT_EQ(subset.MaxLength(), static_cast<std::int32_t>(model.size())) << what;
    // Here set[k] is the record number of the k-th set record: a model of 0, 1, 0, 1 gives 1, 3.
    // It is the expected answer of BaseNum(k).
    std::vector<std::int32_t> set;
    for (std::size_t r = 0; r < model.size(); ++r)
        if (model[r]) set.push_back(static_cast<std::int32_t>(r));
    ASSERT_EQ(subset.CurLength(), static_cast<std::int32_t>(set.size())) << what;
    for (std::size_t r = 0; r < model.size(); ++r)
        ASSERT_EQ(subset.Item(static_cast<std::int32_t>(r)), model[r]) << what << " r " << r;
    for (std::size_t k = 0; k < set.size(); ++k)
        ASSERT_EQ(subset.BaseNum(static_cast<std::int32_t>(k)), set[k]) << what << " k " << k;
    std::int32_t before = 0;
    // The step grows with r to keep large models quick: each r is tried up to 50, then every
    // second one, and so on. The bound is inclusive because CountSetBefore accepts the length
    // itself. The running count only moves forward, which works because r rises.
    for (std::size_t r = 0; r <= model.size(); r += 1 + r / 50) {
        while (static_cast<std::size_t>(before) < set.size() && static_cast<std::size_t>(set[before]) < r)
            ++before;
        ASSERT_EQ(subset.CountSetBefore(static_cast<std::int32_t>(r)), before) << what << " r " << r;
    }
    // The last block is left out because it may hold a sentinel in place of a count. Its records
    // are then missing from the sum, so the sum can only be bounded by CurLength, not equal to it.
    std::int32_t blockSum = 0;
    for (std::int32_t b = 0; b < TDbSubset::kBlocks - 1; ++b) blockSum += subset.BlockCount(b);
    EXPECT_LE(blockSum, subset.CurLength()) << what;
}

TEST(TDbSubset, RangesOnTwentyRecords) {
    auto subset = TDbSubset::CreateTmp(20);
    // A count of -1 means up to the end: records 5 to 19, which is 15 records.
    subset->IncludeRange(5, -1);
    EXPECT_EQ(subset->CurLength(), 15);
    EXPECT_EQ(subset->Item(4), 0);
    EXPECT_EQ(subset->Item(19), 1);
    // Code 701 is for a first record outside 0 to 20, even with a count of 0, and 704 for a count
    // that does not fit. Starting at 20 is allowed but leaves no room for a single record, and of
    // the negative counts only -1 has a meaning.
    const struct {
        std::int32_t first, count;
        std::uint32_t code;
    } bad[] = {{5, 16, 704}, {-1, 1, 701}, {21, 0, 701}, {0, -2, 704}, {20, 1, 704}, {0, 21, 704}};
    for (const auto& c : bad) {
        ExpectError(
            c.code, [&] { subset->IncludeRange(c.first, c.count); },
            "IncludeRange " + std::to_string(c.first) + "," + std::to_string(c.count));
        ExpectError(
            c.code, [&] { subset->ToggleRange(c.first, c.count); }, "ToggleRange");
    }
    EXPECT_EQ(subset->CurLength(), 15);
    // Starting at the length itself is valid as long as nothing is to be changed, both with -1 and
    // with 0.
    subset->IncludeRange(20, -1);
    subset->ExcludeRange(20, 0);

    // Toggling over a half-set byte: records 0-4 clear, 5-7 set.
    subset->ToggleRange(0, 8);
    // The bits are counted one by one so that the stored count is checked against them. Toggling
    // sets 0-4 and clears 5-7, and 8-19 stay set: 5 + 12 = 17.
    std::int32_t set = 0;
    for (std::int32_t r = 0; r < 20; ++r) set += subset->Item(r);
    EXPECT_EQ(subset->CurLength(), set);
    EXPECT_EQ(set, 5 + 12);
    ExpectError(
        701, [&] { subset->Item(20); }, "Item 20");
    ExpectError(
        701, [&] { subset->Item(-1); }, "Item -1");
}

// A position equal to the length is accepted even when the length is 0, so a scan from 0 simply
// ends with -1. Asking for the first set record is an error, 702, because there is none, while a
// position past the length gives 701.
TEST(TDbSubset, EmptySubset) {
    auto subset = TDbSubset::CreateTmp(0);
    EXPECT_EQ(subset->MaxLength(), 0);
    EXPECT_EQ(subset->SeqInitBase(0), -1);
    EXPECT_EQ(subset->CountSetBefore(0), 0);
    ExpectError(
        702, [&] { subset->BaseNum(0); }, "BaseNum 0");
    ExpectError(
        702, [&] { subset->SeqInitSet(0); }, "SeqInitSet 0");
    ExpectError(
        701, [&] { subset->SeqInitBase(1); }, "SeqInitBase 1");
    ExpectError(
        704, [&] { TDbSubset::CreateTmp(-1); }, "CreateTmp -1");
}

TEST(TDbSubset, RandomChangesAgreeWithAModel) {
    std::mt19937 random(107);
    // The lengths lie on both sides of a whole byte (7, 8, 9), reach 8000, where a block grows to
    // two bytes, and include 1003 and 20011, which both leave 3 records in the last byte.
    for (std::int32_t n : {1, 7, 8, 9, 64, 100, 1003, 8000, 20011}) {
        auto subset = TDbSubset::CreateTmp(n);
        std::vector<bool> model(n);
        for (int step = 0; step < 60; ++step) {
            // The start may equal n, and the count is then 0, so each drawn range is valid and
            // empty ranges are tried too.
            const std::int32_t first = static_cast<std::int32_t>(random() % (n + 1));
            const std::int32_t count = static_cast<std::int32_t>(random() % (n - first + 1));
            const int op = static_cast<int>(random() % 3);
            if (op == 0) subset->IncludeRange(first, count);
            if (op == 1) subset->ExcludeRange(first, count);
            if (op == 2) subset->ToggleRange(first, count);
            for (std::int32_t r = first; r < first + count; ++r)
                model[r] = op == 0 ? true : op == 1 ? false : !model[r];
            // Twenty changes pass between checks, so an error in counts that are carried from
            // change to change has time to show.
            if (step % 20 == 19)
                ExpectSame(*subset, model, "n " + std::to_string(n) + " step " + std::to_string(step));
        }
        // A fresh copy counts its bits from scratch and agrees.
        auto copy = TDbSubset::CreateTmpCopy(*subset);
        ExpectSame(*copy, model, "copy of " + std::to_string(n));
    }
}

TEST(TDbSubset, BlockSizesAndTheLastBlock) {
    // The sizes follow n / 8000 + 1 in whole numbers: 7999 gives 1, 8000 gives 2 and 1000000 gives
    // 126. That is the number of bytes in each of 1000 blocks, so the table covers the whole
    // subset whatever its length.
    const struct {
        std::int32_t n, blockSize;
    } cases[] = {{0, 1}, {7999, 1}, {8000, 2}, {15999, 2}, {16000, 3}, {1000000, 126}};
    for (const auto& c : cases) {
        auto subset = TDbSubset::CreateTmp(c.n);
        subset->Expand(0);
        EXPECT_EQ(subset->BlockSize(), c.blockSize) << c.n;
        // An empty subset has no first or last record to include.
        if (c.n == 0) continue;
        // The last record is included before the first, and then looked up in that order too, so
        // BaseNum has to go from the far end back to the start.
        subset->IncludeRange(c.n - 1, 1);
        subset->IncludeRange(0, 1);
        EXPECT_EQ(subset->BaseNum(1), c.n - 1) << c.n;
        EXPECT_EQ(subset->BaseNum(0), 0) << c.n;
    }
    // After a recount the last block holds the sentinel; its record is still found.
    auto subset = TDbSubset::CreateTmp(7999);
    subset->IncludeRange(7990, 5);
    // The joined subset is empty, so no record changes; the call is made for the recount. With one
    // byte per block, block 998 covers records 7984 to 7991 and block 999 the rest, so the range
    // from 7990 to 7994 lies across both.
    subset->Join(*TDbSubset::CreateTmp(7999));
    EXPECT_EQ(subset->BlockCount(999), TDbSubset::kLastBlockSentinel);
    EXPECT_EQ(subset->BaseNum(4), 7994);
    EXPECT_EQ(subset->BaseNum(0), 7990);
    // Record 7990 is in the block before the last, so its count changes while the last block still
    // holds the sentinel.
    subset->ExcludeRange(7990, 1);
    EXPECT_EQ(subset->BaseNum(0), 7991);
}

// The queries go forward, back and forward again, since an answer must not depend on where the
// previous one ended.
TEST(TDbSubset, BaseNumCursorAndCountSetBefore) {
    auto subset = TDbSubset::CreateTmp(300);
    for (std::int32_t r : {3, 17, 18, 150, 299}) subset->IncludeRange(r, 1);
    EXPECT_EQ(subset->BaseNum(0), 3);
    EXPECT_EQ(subset->BaseNum(1), 17);
    EXPECT_EQ(subset->BaseNum(2), 18);
    EXPECT_EQ(subset->BaseNum(0), 3);
    EXPECT_EQ(subset->BaseNum(4), 299);
    EXPECT_EQ(subset->BaseNum(3), 150);
    EXPECT_EQ(subset->CountSetBefore(10), 1);
    EXPECT_EQ(subset->CountSetBefore(5), 1);
    // The record asked about is not counted itself: only 3 and 17 lie before 18, although 18 is
    // set.
    EXPECT_EQ(subset->CountSetBefore(18), 2);
    EXPECT_EQ(subset->CountSetBefore(300), 5);
    ExpectError(
        701, [&] { subset->CountSetBefore(301); }, "CountSetBefore 301");
    ExpectError(
        702, [&] { subset->BaseNum(5); }, "BaseNum 5");
}

// SeqInitBase gives the first set record at or after a position, and SeqNext moves on, dropping
// the record it leaves when its argument is true. SeqStop ends a scan before its end, and the
// counts are queried after it.
TEST(TDbSubset, DroppingScan) {
    auto subset = TDbSubset::CreateTmp(10);
    for (std::int32_t r : {1, 3, 4}) subset->IncludeRange(r, 1);
    EXPECT_EQ(subset->SeqInitBase(3), 3);
    EXPECT_EQ(subset->SeqNext(true), 4);
    subset->SeqStop();
    EXPECT_EQ(subset->CurLength(), 2);
    EXPECT_EQ(subset->Item(1), 1);
    EXPECT_EQ(subset->Item(3), 0);
    EXPECT_EQ(subset->Item(4), 1);
    // SeqInitSet starts from an index among the set records rather than from a record number:
    // records 1 and 4 remain, so index 1 is record 4.
    EXPECT_EQ(subset->SeqInitSet(1), 4);
    EXPECT_EQ(subset->SeqNext(false), -1);
    // Once the scan has ended, further steps keep returning -1.
    EXPECT_EQ(subset->SeqNext(false), -1);
    EXPECT_EQ(subset->SeqInitBase(10), -1);

    // Dropping every other record of a large subset while scanning it.
    std::mt19937 random(5);
    const std::int32_t n = 30000;
    auto big = TDbSubset::CreateTmp(n);
    std::vector<bool> model(n);
    for (std::int32_t r = 0; r < n; ++r)
        if (random() % 3 == 0) {
            big->IncludeRange(r, 1);
            model[r] = true;
        }
    bool drop = false;
    // The flag flips after each step, so the first record met is kept, the second dropped, and so
    // on. The model is changed before SeqNext because that call replaces r.
    for (std::int32_t r = big->SeqInitBase(0); r >= 0; drop = !drop) {
        ASSERT_TRUE(model[r]) << r;
        if (drop) model[r] = false;
        r = big->SeqNext(drop);
    }
    ExpectSame(*big, model, "after the dropping scan");
}

// What one run of mixed changes, scans and queries gives: every answer, the
// counts, and the file's bytes at the end.
std::vector<std::int64_t> MixedRun(std::uint32_t seed) {
    // One generator drives the whole run, and the answers decide how often it is asked. Two runs
    // with one seed stay in step only while their answers agree, so a single difference also shows
    // in what follows.
    std::mt19937 random(seed);
    std::vector<std::int64_t> trace;
    for (std::int32_t n : {1, 8, 13, 1000, 20011}) {
        // A comment area of 5 bytes ahead of the bits, and bits past the last
        // record set in the file (they are no records).
        const std::int32_t bytes = 5 + (n + 7) / 8;
        auto file = TMemoryFile::Create(bytes);
        file->SetRecordSize(1);
        std::vector<std::uint8_t> start(static_cast<std::size_t>(bytes));
        for (std::uint8_t& b : start) b = static_cast<std::uint8_t>(random());
        file->WriteAt(0, start.data(), static_cast<std::uint32_t>(bytes));
        TDbSubset subset;
        // Init takes over the file. What the bits do not need counts as the comment, so the 5
        // bytes in front need no mention in the call.
        subset.Init(std::move(file), 0, n, false);
        for (int step = 0; step < 40; ++step) {
            const std::int32_t first = static_cast<std::int32_t>(random() % (n + 1));
            const std::int32_t count = static_cast<std::int32_t>(random() % (n - first + 1));
            switch (random() % 6) {
                case 0:
                    subset.IncludeRange(first, count);
                    break;
                case 1:
                    subset.ExcludeRange(first, count);
                    break;
                case 2:
                    subset.ToggleRange(first, count);
                    break;
                case 3:
                    // A dropping scan from `first`, stopped early now and then.
                    for (std::int32_t r = subset.SeqInitBase(first); r >= 0;) {
                        trace.push_back(r);
                        if (random() % 50 == 0) {
                            subset.SeqStop();
                            break;
                        }
                        // About two of three records met are dropped.
                        r = subset.SeqNext(random() % 3 != 0);
                    }
                    break;
                case 4:
                    // Lengths from 0 to 8 make the comment area grow and shrink, which moves the
                    // bits to another place in the file between the other changes.
                    subset.SetComment(TString::Copy(std::string(random() % 9, 'c')));
                    break;
                default:
                    // The start may be n, which CountSetBefore accepts but Item does not.
                    if (first < n) trace.push_back(subset.Item(first));
                    trace.push_back(subset.CountSetBefore(first));
                    // Without set records there is nothing to look up, and the remainder by
                    // CurLength would divide by zero.
                    if (subset.CurLength() > 0)
                        trace.push_back(
                            subset.BaseNum(static_cast<std::int32_t>(random() % subset.CurLength())));
            }
            trace.push_back(subset.CurLength());
        }
        std::vector<std::uint8_t> end(static_cast<std::size_t>(subset.Array()->Count()));
        // The whole file is read, comment included, so two runs must agree on each stored byte and
        // not only on the answers.
        subset.Array()->File().ReadAt(0, end.data(), static_cast<std::uint32_t>(end.size()));
        trace.insert(trace.end(), end.begin(), end.end());
    }
    return trace;
}

// The switch belongs to the class, not to one subset, and stays as last set. It is therefore set
// before each run, and each round leaves it on true.
TEST(TDbSubset, BytesInPlaceAgreeWithThePlainReadsAndWrites) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        TDbSubset::SetBytesInPlace(false);
        const std::vector<std::int64_t> plain = MixedRun(seed);
        TDbSubset::SetBytesInPlace(true);
        const std::vector<std::int64_t> inPlace = MixedRun(seed);
        // Guards against two traces that agree only because hardly anything was recorded.
        EXPECT_GT(plain.size(), 1000u) << seed;
        EXPECT_EQ(inPlace, plain) << "seed " << seed;
    }
}

// What a dropping scan gives through SeqNext or its plain twin: every
// record met, the queries asked between steps, and at the end the counts and
// the bytes of the file.
struct TScanCase {
    const char* name;
    std::int32_t n;
    // Record r is set when fill(r); the bits past the last record are set
    // too when junk.
    std::function<bool(std::int32_t)> fill;
    // Used only for subsets in memory, where the file's bytes are laid out by hand. A disk subset
    // is created empty and ignores it.
    bool junk;
};

// Makes four passes over one subset. The first starts at record 0 and drops most records, the
// second drops about a third, the third mixes in changes and queries, and the fourth may stop
// midway. With equal seeds the plain and the other run meet the same draws, so their traces can be
// compared entry by entry.
std::vector<std::int64_t> ScanRun(const TScanCase& c, std::int32_t comment, bool disk, bool plain,
                                  std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::int64_t> trace;
    // Declared before the subset and so destroyed after it: the file is closed before its folder
    // object goes away.
    TempFolder folder;
    std::unique_ptr<TDbSubset> subset;
    if (disk) {
        subset = TDbSubset::CreateInAFile(c.n, (folder / "scan.sub").string());
    } else {
        const std::int32_t bytes = comment + (c.n + 7) / 8;
        auto file = TMemoryFile::Create(bytes);
        file->SetRecordSize(1);
        std::vector<std::uint8_t> start(static_cast<std::size_t>(bytes), 0);
        for (std::int32_t i = 0; i < comment; ++i) start[static_cast<std::size_t>(i)] = 'c';
        // The highest bit of a byte is its first record, so the shift spares the records and sets
        // the rest. With 8195 records, 8195 % 8 = 3 and 0xFF >> 3 = 0x1F, five bits past the end.
        // A length in whole bytes has no such bits.
        if (c.junk && c.n % 8 != 0) start.back() = static_cast<std::uint8_t>(0xFF >> (c.n % 8));
        file->WriteAt(0, start.data(), static_cast<std::uint32_t>(bytes));
        subset = std::make_unique<TDbSubset>();
        subset->Init(std::move(file), 0, c.n, false);
    }
    for (std::int32_t r = 0; r < c.n; ++r)
        if (c.fill(r)) subset->IncludeRange(r, 1);
    const auto next = [&](bool exclude) {
        return plain ? subset->SeqNextPlain(exclude) : subset->SeqNext(exclude);
    };
    for (int pass = 0; pass < 4; ++pass) {
        // The start may be c.n, which gives a scan that ends at once. Adding 1 also keeps the
        // remainder defined for a subset without records.
        const std::int32_t from = pass == 0 ? 0 : static_cast<std::int32_t>(random() % (c.n + 1));
        for (std::int32_t r = subset->SeqInitBase(from); r >= 0;) {
            trace.push_back(r);
            const std::uint32_t roll = random() % 100;
            if (pass == 3 && roll == 0) {
                // Stopped midway, its clears written.
                subset->SeqStop();
                break;
            }
            if (pass == 2 && roll < 3) {
                // Changes and queries between steps, also of the current byte.
                const std::int32_t first = static_cast<std::int32_t>(random() % c.n);
                // A record has been met, so c.n is at least 1 here. The ranges are cut off at the
                // end because a count past it raises an error.
                const std::int32_t count = 1 + static_cast<std::int32_t>(random() % 40);
                if (roll == 0) subset->IncludeRange(first, std::min(count, c.n - first));
                // Starting at r clears the current record itself, so the next step has to go on
                // from a record that is no longer set.
                if (roll == 1) subset->ExcludeRange(r, std::min(count, c.n - r));
                trace.push_back(subset->Item(first));
                trace.push_back(subset->CountSetBefore(first));
                if (subset->CurLength() > 0)
                    trace.push_back(
                        subset->BaseNum(static_cast<std::int32_t>(random() % subset->CurLength())));
            }
            // The first pass drops about 90 percent of the records it meets, the others those
            // whose roll divides by three.
            r = next(pass == 0 ? roll < 90 : roll % 3 == 0);
        }
        // One step more than the scan has, to record what a finished or stopped scan answers.
        trace.push_back(next(false));
        trace.push_back(subset->CurLength());
        // All blocks are taken, the last one too: the two runs are compared with each other, so a
        // sentinel there does no harm.
        for (std::int32_t b = 0; b < TDbSubset::kBlocks; ++b) trace.push_back(subset->BlockCount(b));
        // The first two passes have thinned out the records; all are set again so that the last
        // two have enough to meet.
        if (pass == 1) subset->IncludeRange(0, -1);
    }
    // Changes still held by the subset go to the file first, since the bytes are read from the
    // file directly below.
    subset->Update();
    std::vector<std::uint8_t> end(static_cast<std::size_t>(subset->Array()->Count()));
    subset->Array()->File().ReadAt(0, end.data(), static_cast<std::uint32_t>(end.size()));
    trace.insert(trace.end(), end.begin(), end.end());
    return trace;
}

TEST(TDbSubset, ScanAgreesWithItsPlainTwin) {
    const auto none = [](std::int32_t) { return false; };
    const auto all = [](std::int32_t) { return true; };
    // The shapes aim at the places where a scan changes its way: whole empty blocks in the long
    // gaps, full bytes, a last byte with a single record (8192 is the first bit of byte 1024), and
    // a last byte with bits past the end. The multiplication in the random case wraps as unsigned
    // arithmetic, so it gives the same records everywhere.
    const TScanCase cases[] = {
        {"empty", 1000, none, false},
        {"no records", 0, all, false},
        {"one record", 1, all, false},
        {"full", 20011, all, false},
        {"full, whole bytes", 20000, all, false},
        {"sparse", 20011, [](std::int32_t r) { return r % 97 == 5; }, false},
        {"long gaps", 30000, [](std::int32_t r) { return r % 2999 == 0 || r > 29990; }, false},
        {"last record only", 8193, [](std::int32_t r) { return r == 8192; }, true},
        {"last byte partial", 8195, [](std::int32_t r) { return r >= 8180; }, true},
        {"first and last", 777, [](std::int32_t r) { return r == 0 || r == 776; }, true},
        {"random", 5003, [](std::int32_t r) { return (r * 2654435761u) % 7 < 3; }, true},
    };
    for (const TScanCase& c : cases) {
        for (std::int32_t comment : {0, 3}) {
            for (bool disk : {false, true}) {
                // A disk subset starts without a comment, so a second round with 3 would only
                // repeat the first.
                if (disk && comment != 0) continue;
                for (bool inPlace : {true, false}) {
                    TDbSubset::SetBytesInPlace(inPlace);
                    const auto plain = ScanRun(c, comment, disk, true, 7);
                    const auto fast = ScanRun(c, comment, disk, false, 7);
                    // Restored before the check, so that the subsets of later tests use the bytes
                    // in place again.
                    TDbSubset::SetBytesInPlace(true);
                    EXPECT_EQ(fast, plain)
                        << c.name << " comment " << comment << " disk " << disk << " in place " << inPlace;
                }
            }
        }
    }
}

TEST(TDbSubset, SetOperations) {
    std::mt19937 random(3);
    // 9001 records leave one record in the last byte, 1125 * 8 + 1, and need blocks of two bytes.
    const std::int32_t n = 9001;
    auto a = TDbSubset::CreateTmp(n);
    auto b = TDbSubset::CreateTmp(n);
    std::vector<bool> ma(n), mb(n);
    for (std::int32_t r = 0; r < n; ++r) {
        if (random() % 2) a->IncludeRange(r, 1), ma[r] = true;
        if (random() % 2) b->IncludeRange(r, 1), mb[r] = true;
    }
    // The operations change the subset they are called on, so each gets its own copy of a.
    auto join = TDbSubset::CreateTmpCopy(*a);
    auto meet = TDbSubset::CreateTmpCopy(*a);
    auto rest = TDbSubset::CreateTmpCopy(*a);
    join->Join(*b);
    meet->Intersect(*b);
    rest->Subtract(*b);
    std::vector<bool> mj(n), mm(n), mr(n);
    for (std::int32_t r = 0; r < n; ++r) {
        mj[r] = ma[r] || mb[r];
        mm[r] = ma[r] && mb[r];
        mr[r] = ma[r] && !mb[r];
    }
    ExpectSame(*join, mj, "join");
    ExpectSame(*meet, mm, "intersection");
    ExpectSame(*rest, mr, "difference");

    // Both lengths take 13 bytes, so the error must come from the number of records and not from
    // the size of the bits.
    auto hundred = TDbSubset::CreateTmp(100);
    auto hundredOne = TDbSubset::CreateTmp(101);
    ExpectError(
        705, [&] { hundred->Intersect(*hundredOne); }, "Intersect 100 and 101");
    ExpectError(
        705, [&] { hundred->Join(*hundredOne); }, "Join 100 and 101");
}

TEST(TDbSubset, ExpandAddsClearRecords) {
    auto subset = TDbSubset::CreateTmp(7995);
    subset->IncludeRange(7990, -1);
    // 7998 records still fit blocks of one byte. The next call passes 8000, so the block size
    // doubles and the counts have to be made anew, while the five set records stay where they are.
    subset->Expand(3);
    EXPECT_EQ(subset->BlockSize(), 1);
    subset->Expand(10);
    EXPECT_EQ(subset->MaxLength(), 8008);
    EXPECT_EQ(subset->BlockSize(), 2);
    std::vector<bool> model(8008);
    for (std::int32_t r = 7990; r < 7995; ++r) model[r] = true;
    ExpectSame(*subset, model, "expanded");
    // The last of the added records can be used like the others and becomes the sixth set one.
    subset->IncludeRange(8007, 1);
    EXPECT_EQ(subset->BaseNum(5), 8007);
    ExpectError(
        704, [&] { subset->Expand(-1); }, "Expand -1");
}

// Limits the size of files the process may write, for writes that fail as
// on a full disk; the signal of such a write is ignored, so the write
// returns an error instead.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object lives only around the call that is to
    // fail. By default SIGXFSZ ends the process, which is why it is ignored before the limit is
    // lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, and the signal's handling only after it, so no write meets the
    // lowered limit with the old handling in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    // A copy would restore the limit and the signal a second time, perhaps in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

// A change whose write fails half-way leaves the subset as it was: its
// counts, its records and what a reopened file holds.
TEST(TDbSubset, FailedWritesLeaveTheSubsetAsItWas) {
    TempFolder folder;
    const fs::path disk = folder / "disk.sub";
    const fs::path dos = folder / "dos.sub";
    // The older format has 89 bytes ahead of the bits, and 8000 records take 1000 bytes. The count
    // is stored from byte 85 on, low byte first: 0x1F40 = 8000.
    std::vector<std::uint8_t> dosBytes(89 + 1000, 0);
    dosBytes[85] = 0x40;  // 8000 records
    dosBytes[86] = 0x1F;
    WriteFileBytes(dos, dosBytes);
    {
        auto made = TDbSubset::CreateInAFile(8000, disk.string());
        made->IncludeRange(7990, 10);
    }
    std::vector<bool> model(8000);
    for (std::int32_t r = 7990; r < 8000; ++r) model[r] = true;

    const struct {
        const char* what;
        // Called twice for each case, before the failing change and again to read what the file
        // holds afterwards.
        std::function<std::unique_ptr<TDbSubset>()> open;
        std::function<void(TDbSubset&)> fail;
        bool closed;
    } cases[] = {
        {"expand of a closed subset", [&] { return TDbSubset::OpenInAFile(8000, disk.string()); },
         [](TDbSubset& s) {
             s.Close();
             s.Expand(100000);
         },
         true},
        {"copy into a closed subset", [&] { return TDbSubset::OpenInAFile(8000, disk.string()); },
         [](TDbSubset& s) {
             s.Close();
             auto other = TDbSubset::CreateTmp(3);
             s.CopyFrom(*other);
         },
         true},
        {"expand past what the disk takes", [&] { return TDbSubset::OpenInAFile(8000, disk.string()); },
         [&](TDbSubset& s) {
             // The limit is the present size of the file, so existing bytes can be rewritten but
             // no byte can be added. When the error leaves this function, the limit is lifted
             // before the checks run.
             const FileSizeLimit limit(fs::file_size(disk));
             s.Expand(100000);
         },
         false},
        {"expand of a DOS file past what the disk takes",
         [&] {
             auto s = TDbSubset::OpenForOldBase(dos.string());
             // The file was written with all bits clear, so the records are set at each opening;
             // setting them again changes nothing.
             s->IncludeRange(7990, 10);
             return s;
         },
         [&](TDbSubset& s) {
             const FileSizeLimit limit(fs::file_size(dos));
             s.Expand(100000);
         },
         false},
    };
    for (const auto& c : cases) {
        auto subset = c.open();
        ExpectSame(*subset, model, c.what);
        // Closed before the lengths are noted, because closing sets them to 0. The lambda closes
        // the subset once more, which is allowed.
        if (c.closed) subset->Close();
        const std::int32_t records = subset->MaxLength(), set = subset->CurLength();
        try {
            c.fail(*subset);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const fException& e) {
            EXPECT_NE(e.GetCode(), 0u) << c.what;
        }
        EXPECT_EQ(subset->MaxLength(), records) << c.what;
        EXPECT_EQ(subset->CurLength(), set) << c.what;
        if (c.closed) {
            // A closed subset has no records: nothing is read past the block table.
            ExpectError(
                701, [&] { subset->Item(0); }, c.what);
            ExpectError(
                701, [&] { subset->CountSetBefore(1); }, c.what);
        } else {
            ExpectSame(*subset, model, c.what);
        }
        // The first subset must let go of the file before it is opened again, so that the second
        // one sees only what was stored.
        subset.reset();
        auto reopened = c.open();
        ExpectSame(*reopened, model, std::string(c.what) + ", reopened");
    }
}

// A damaged file may have bits set past the last record; they are not
// records, and growing the subset does not turn them into records.
TEST(TDbSubset, BitsPastTheLastRecordAreNotRecords) {
    TempFolder folder;
    const fs::path path = folder / "stray.sub";
    // One byte for 4 records: the upper half of 0xFF is records 0 to 3, the lower half lies past
    // the end. In the next file, 0x0F, only bits past the end are set.
    WriteFileBytes(path, {0xFF});
    const fs::path strayOnly = folder / "strayonly.sub";
    WriteFileBytes(strayOnly, {0x0F});
    const fs::path old = folder / "stray.old";
    std::vector<std::uint8_t> oldBytes(89 + 1, 0);
    // The count of 4 stands at byte 85 and the bits start at 89, so both formats hold the same
    // records and the same extra bits.
    oldBytes[85] = 4;
    oldBytes[89] = 0xFF;
    WriteFileBytes(old, oldBytes);

    const std::vector<bool> four(4, true);
    std::vector<bool> eight(8, false);
    for (int r = 0; r < 4; ++r) eight[r] = true;
    for (bool dos : {false, true}) {
        const std::string what = dos ? "DOS file" : "new-format file";
        auto subset =
            dos ? TDbSubset::OpenForOldBase(old.string()) : TDbSubset::OpenInAFile(4, path.string());
        ExpectSame(*subset, four, what);
        std::vector<std::int32_t> scanned;
        for (std::int32_t r = subset->SeqInitBase(1); r >= 0; r = subset->SeqNext(false))
            scanned.push_back(r);
        // The scan ends after record 3 although the next bit of the same byte is set.
        EXPECT_EQ(scanned, (std::vector<std::int32_t>{1, 2, 3})) << what;
        ExpectError(
            702, [&] { subset->BaseNum(4); }, what + ": BaseNum past the set records");

        auto empty = TDbSubset::OpenInAFile(4, strayOnly.string());
        EXPECT_EQ(empty->CurLength(), 0) << what;
        auto joined = TDbSubset::CreateTmp(4);
        // The joined subsets both have bits past record 3. Growing by 4 makes exactly those
        // positions into records, so a bit carried over by Join would turn up here.
        joined->Join(*empty);
        joined->Join(*subset);
        joined->Expand(4);
        ExpectSame(*joined, eight, what + " joined and expanded");

        // The growth stays within the one byte there is, so its lower half has to be cleared: 0xFF
        // stands for records 0 to 7 with only the first four set.
        subset->Expand(4);
        ExpectSame(*subset, eight, what + " expanded");
    }
}

TEST(TDbSubset, CommentAreaOfANewFormatFile) {
    // 10 bytes for 16 records: an 8-byte comment, then the bits.
    auto file = TMemoryFile::Create(10);
    file->SetRecordSize(1);
    // 0x80 is record 0, and 0x41 has its second and eighth bits set, which are records 8 + 1 = 9
    // and 8 + 7 = 15: three set records.
    file->WriteAt(0, "comment!\x80\x41", 10);
    TDbSubset subset;
    subset.Init(std::move(file), 0, 16, false);
    EXPECT_EQ(subset.HeaderSize(), 8);
    EXPECT_EQ(subset.GetComment().ToStdString(), "comment!");
    EXPECT_EQ(subset.CurLength(), 3);
    subset.SetComment(TString::Copy("abc"));
    EXPECT_EQ(subset.HeaderSize(), 3);
    // 3 bytes of comment and 2 of bits. The bits have moved forward in the file, and the queries
    // below still find them.
    EXPECT_EQ(subset.Array()->Count(), 5);
    EXPECT_EQ(subset.GetComment().ToStdString(), "abc");
    EXPECT_EQ(subset.BaseNum(2), 15);
    EXPECT_EQ(subset.Item(0), 1);

    // CopyFrom keeps this subset's comment.
    auto other = TDbSubset::CreateTmp(40);
    other->IncludeRange(39, 1);
    subset.CopyFrom(*other);
    EXPECT_EQ(subset.GetComment().ToStdString(), "abc");
    EXPECT_EQ(subset.MaxLength(), 40);
    EXPECT_EQ(subset.BaseNum(0), 39);
    // 40 records take 5 bytes, behind the 3 of the kept comment.
    EXPECT_EQ(subset.Array()->Count(), 8);

    // 16 records need 2 bytes and the file has one.
    auto tooShort = TMemoryFile::Create(1);
    TDbSubset bad;
    ExpectError(
        703, [&] { bad.Init(std::move(tooShort), 0, 16, false); }, "bits past the file");
    ExpectError(
        520, [&] { bad.Init(nullptr, 0, 16, false); }, "no file");
    // A failed Init leaves an object with no records and no file, so calls that need the file give
    // 520, the same code as after Close.
    EXPECT_EQ(bad.MaxLength(), 0);
    ExpectError(
        520, [&] { bad.Update(); }, "after a failed Init");
    subset.Close();
    EXPECT_EQ(subset.MaxLength(), 0);
    EXPECT_EQ(subset.CurLength(), 0);
    ExpectError(
        520, [&] { subset.GetComment(); }, "closed");
    ExpectError(
        520, [&] { subset.Expand(8); }, "closed");
}

TEST(TDbSubset, DiskFileHoldsTheBitsMostSignificantFirst) {
    TempFolder folder;
    const fs::path path = folder / "marks.sub";
    {
        auto subset = TDbSubset::CreateInAFile(16, path.string());
        subset->IncludeRange(0, 1);
        subset->IncludeRange(9, 1);
        subset->Update();
        // Record 0 is the top bit of the first byte, and record 9 the second bit of the next one,
        // 0x40. Update has put the bits in the file although the subset is still open.
        EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{0x80, 0x40}));
        subset->SetComment(TString::Copy("hi"));
    }
    EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{'h', 'i', 0x80, 0x40}));
    auto reopened = TDbSubset::OpenInAFile(16, path.string());
    EXPECT_EQ(reopened->CurLength(), 2);
    EXPECT_EQ(reopened->BaseNum(1), 9);
    EXPECT_EQ(reopened->GetComment().ToStdString(), "hi");

    const fs::path copyPath = folder / "copy.sub";
    auto copy = TDbSubset::CreateCopyInAFile(*reopened, copyPath.string());
    copy->Update();
    // The copy takes the bits only; the comment stays with the source.
    EXPECT_EQ(FileBytes(copyPath), (std::vector<std::uint8_t>{0x80, 0x40}));
    reopened.reset();
    // 40 records need 5 bytes and the file has 4, comment included.
    ExpectError(
        703, [&] { TDbSubset::OpenInAFile(40, path.string()); }, "file shorter than 40 records");
}

TEST(TDbSubset, DiskSubsetsPast64KB) {
    // 600,000 records take 75,000 bytes: copies, recounts and comments move
    // more than 65535 bytes.
    TempFolder folder;
    const std::int32_t n = 600000;
    auto memory = TDbSubset::CreateTmp(n);
    std::vector<bool> model(n);
    for (std::int32_t r = 3; r < n; r += 7919) {
        memory->IncludeRange(r, 1);
        model[r] = true;
    }
    // Gives the last bytes of the file some set records, so a move that ends too early changes the
    // result. The multiples of the step reach only single records.
    memory->IncludeRange(n - 20, -1);
    for (std::int32_t r = n - 20; r < n; ++r) model[r] = true;
    const fs::path path = folder / "big.sub";
    {
        auto disk = TDbSubset::CreateCopyInAFile(*memory, path.string());
        disk->SetComment(TString::Copy("long list"));
    }
    // 9 characters of comment and 600000 / 8 bytes of bits.
    EXPECT_EQ(fs::file_size(path), 9u + 75000u);
    auto reopened = TDbSubset::OpenInAFile(n, path.string());
    EXPECT_EQ(reopened->GetComment().ToStdString(), "long list");
    ExpectSame(*reopened, model, "reopened");
    // Both hold the same records, so the union changes none of them and the recount must give the
    // same number.
    reopened->Join(*memory);
    EXPECT_EQ(reopened->CurLength(), memory->CurLength());
}

TEST(TDbSubset, OlderDosFormat) {
    TempFolder folder;
    const fs::path path = folder / "old.sub";
    std::vector<std::uint8_t> bytes(89 + 3, 0);
    // Byte 43 is the comment's length and its text follows at 44. The stored 40 is more than the
    // area holds, and reading stops after 30 characters, at the second D.
    bytes[43] = 40;  // only 30 characters count
    for (int i = 0; i < 30; ++i) bytes[44 + i] = static_cast<std::uint8_t>('A' + i % 26);
    bytes[85] = 20;  // 20 records, 3 bytes of bits
    // The bits are 0x81, records 0 and 7, and 0x10 in the third byte, record 16 + 3 = 19. That is
    // the lowest bit in use, as 20 records fill only half of the third byte.
    bytes[89] = 0x81;
    bytes[91] = 0x10;
    WriteFileBytes(path, bytes);

    auto subset = TDbSubset::OpenForOldBase(path.string());
    EXPECT_TRUE(subset->IsOldFormat());
    EXPECT_EQ(subset->MaxLength(), 20);
    EXPECT_EQ(subset->CurLength(), 3);
    EXPECT_EQ(subset->BaseNum(2), 19);
    EXPECT_EQ(subset->GetComment().ToStdString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
    subset->SetComment(TString::Copy("new"));
    subset->IncludeRange(1, 1);
    subset.reset();
    std::vector<std::uint8_t> after = FileBytes(path);
    bytes[89] = 0xC1;
    // Only the bits differ: 0x81 with record 1 added is 0xC1. The new comment leaves no mark in a
    // file of this format.
    EXPECT_EQ(after, bytes);

    // A record count whose bits the file does not hold, or a negative one.
    for (std::uint8_t high : {0x00, 0x80}) {
        bytes[85] = 200;
        bytes[88] = high;
        WriteFileBytes(path, bytes);
        ExpectError(
            703, [&] { TDbSubset::OpenForOldBase(path.string()); }, "bad count");
    }
    // 50 bytes end before the count at 85, let alone the bits.
    WriteFileBytes(path, std::vector<std::uint8_t>(50, 0));
    ExpectError(
        703, [&] { TDbSubset::OpenForOldBase(path.string()); }, "short header");
    ExpectError(
        506, [&] { TDbSubset::OpenForOldBase((folder / "missing.sub").string()); }, "missing file");
}

// The count at 85 follows the bits, so the file opens again as it was left.
TEST(TDbSubset, DosFileKeepsItsRecordCountThroughCopyAndExpand) {
    TempFolder folder;
    const fs::path path = folder / "old.sub";
    std::vector<std::uint8_t> bytes(89 + 4, 0);
    bytes[85] = 32;  // 32 records, 4 bytes of bits
    bytes[89] = 0x80;
    WriteFileBytes(path, bytes);
    auto small = TDbSubset::CreateTmp(9);
    small->IncludeRange(8, 1);
    auto large = TDbSubset::CreateTmp(70000);
    large->IncludeRange(69990, 5);

    // The cases build on one another through the one file, so their order matters: the second
    // opens the 9 records left by the first, grows them by 16 to 25 and adds record 20 to record
    // 8.
    const struct {
        const char* what;
        std::function<void(TDbSubset&)> change;
        std::int32_t records, set, last;
    } cases[] = {
        {"copy of fewer records", [&](TDbSubset& s) { s.CopyFrom(*small); }, 9, 1, 8},
        {"expanded",
         [](TDbSubset& s) {
             s.Expand(16);
             s.IncludeRange(20, 1);
         },
         25, 2, 20},
        {"copy of more records", [&](TDbSubset& s) { s.CopyFrom(*large); }, 70000, 5, 69994},
    };
    for (const auto& c : cases) {
        auto subset = TDbSubset::OpenForOldBase(path.string());
        c.change(*subset);
        subset.reset();
        const auto after = FileBytes(path);
        // The file shrinks as well as grows: 9 records give 89 + 2 = 91 bytes, fewer than the 93
        // it started with, and 70000 give 89 + 8750.
        ASSERT_EQ(after.size(), 89u + (c.records + 7) / 8) << c.what;
        // The shifts bind before the bitwise or, so the four bytes form one number with the low
        // byte first. 70000 is above 65535 and needs the third byte.
        EXPECT_EQ(after[85] | after[86] << 8 | after[87] << 16 | after[88] << 24, c.records) << c.what;
        auto reopened = TDbSubset::OpenForOldBase(path.string());
        EXPECT_EQ(reopened->MaxLength(), c.records) << c.what;
        EXPECT_EQ(reopened->CurLength(), c.set) << c.what;
        EXPECT_EQ(reopened->BaseNum(c.set - 1), c.last) << c.what;
    }
}

TEST(TDbSubset, KeptInAVolume) {
    TempFolder folder;
    const std::string path = (folder / "marks.vol").string();
    {
        TVolumeContainer volume(path, 0, true);
        volume.CreateEntry("lists", 1, 0);
        // The id of the new directory is what places the subset in it; the copy below goes to
        // directory 0 instead.
        const std::int32_t id = volume.ChangeDir("lists", 0);
        auto created = TDbSubset::CreateInAVolume(5000, "wins", id, volume);
        created->IncludeRange(4000, 999);
        created->SetComment(TString::Copy("white wins"));
        auto copy = TDbSubset::CreateCopyInAVolume(*created, "copy", 0, volume);
        EXPECT_EQ(copy->CurLength(), 999);
        // Both subsets are closed before the volume is updated, while the volume they live in
        // still exists.
        created->Close();
        copy->Close();
        volume.Update();
    }
    TVolumeContainer volume(path, 0, false);
    const std::int32_t id = volume.ChangeDir("lists", 0);
    auto opened = TDbSubset::OpenInAVolume(5000, "wins", id, volume);
    EXPECT_EQ(opened->GetComment().ToStdString(), "white wins");
    EXPECT_EQ(opened->CurLength(), 999);
    // The range started at 4000 with 999 records, so the last index, 998, is record 4998.
    EXPECT_EQ(opened->BaseNum(998), 4998);
    auto copy = TDbSubset::OpenInAVolume(5000, "copy", 0, volume);
    EXPECT_EQ(copy->HeaderSize(), 0);
    EXPECT_EQ(copy->BaseNum(0), 4000);
    ExpectError(
        503, [&] { TDbSubset::OpenInAVolume(5000, "none", 0, volume); }, "missing entry");
    // 50000 records need 6250 bytes, and the entry holds the 625 bytes of 5000 records.
    ExpectError(
        703, [&] { TDbSubset::OpenInAVolume(50000, "copy", 0, volume); }, "entry too short");
}

}  // namespace
}  // namespace vqdb
