// Searching any base: the criteria pass over a PGN base, a native base (its
// own pass and the generic one) and an in-memory driver give one set per
// criterion; empty criteria read nothing; a cancel keeps what was judged
// before it; a keyed base keeps positions; the commented games.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/GameHandle.h"
#include "db/exports/tests/ExportTestSupport.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/search/BaseSearch.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RandomMoves.h"
#include "testing/RequireTool.h"

namespace vqdb::test {
namespace {

// The members of a subset.
std::vector<std::int32_t> Members(TDbSubset& s) {
    // SeqInitBase gives the first member and SeqNext the following ones. A negative number ends
    // the walk, so an empty subset gives an empty vector, and SeqStop closes the walk in either
    // case. As a vector, the members can be printed by gtest when two results differ.
    std::vector<std::int32_t> out;
    for (std::int32_t r = s.SeqInitBase(0); r >= 0; r = s.SeqNext(false)) out.push_back(r);
    s.SeqStop();
    return out;
}

// A subset of n places with 0 to n-1 as members. IncludeRange takes a start and a length, where -1
// reaches to the end of the subset; with n = 0 there is no place to start from, so the call is
// left out. A search narrows the subset it is given, so the tests build a new one before a pass.
std::unique_ptr<TDbSubset> Full(std::int32_t n) {
    auto s = TDbSubset::CreateTmp(n);
    if (n > 0) s->IncludeRange(0, -1);
    return s;
}

// The eco.pgn games as a PGN base, a native base appended from it and an
// in-memory driver holding the same records.
class SearchAcrossDrivers : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        // Without the reference games the handles stay null and memory_ empty, which TearDown
        // allows for.
        if (!vqtesting::RequireEcoReference()) return;
        vqtesting::WriteText(folder_ / "eco.pgn", vqtesting::ReadText(vqtesting::kEcoFile));
        pgn_ = Base_BaseOpen((folder_ / "eco").c_str(), 2);
        ASSERT_NE(pgn_, nullptr) << LastError();
        TExportPattern* pattern = Base_GetRecordPattern(pgn_);
        // Made from the PGN base's own pattern, so a criterion names the same fields in both
        // bases. The pattern is the caller's to free and can go once the base exists.
        native_ = Base_BaseCreate((folder_ / "native").c_str(), pattern, 0);
        Core_DestroyRP(pattern);
        ASSERT_NE(native_, nullptr) << LastError();
        auto all = Full(Pgn().RecordCount());
        // 2014 is the number of games in eco.pgn. SearchAll sizes its subsets with the same
        // number, so the two have to change together.
        ASSERT_EQ(Pgn().AppendAnother(all.get(), Native(), 0, 0, nullptr), 2014) << LastError();
        memory_ = std::make_unique<TMemoryGames>(Pgn());
    }
    void TearDown() override {
        // Undone in reverse order of building. The null checks matter because gtest runs TearDown
        // also when an ASSERT has stopped SetUp half way.
        memory_.reset();
        if (native_) Base_BaseDestroy(native_);
        if (pgn_) Base_BaseDestroy(pgn_);
        NativeExportTest::TearDown();
    }
    // An export handle is the driver's own address, so a cast alone leads from one to the other.
    // This holds as long as the exports hand out the driver pointer unwrapped.
    TBaseDriver& Pgn() { return *reinterpret_cast<TBaseDriver*>(pgn_); }
    TBaseDriver& Native() { return *reinterpret_cast<TBaseDriver*>(native_); }

    // The members found by each driver (the native base twice: its own pass
    // and the generic one).
    std::vector<std::vector<std::int32_t>> SearchAll(TDbRecord& c1, TDbRecord& c2) {
        std::vector<std::vector<std::int32_t>> found;
        // The order is fixed, as callers take found[0], the PGN base, as the reference: 1 is the
        // native base's own pass, 2 the generic pass over it and 3 the in-memory driver. A pass
        // drops the members that do not match, so each one gets a full subset of its own.
        for (int d = 0; d < 4; ++d) {
            auto s = Full(2014);
            if (d == 0) SearchBase(Pgn(), *s, c1, c2);
            if (d == 1) SearchBase(Native(), *s, c1, c2);
            if (d == 2) GenericSearchPass(Native(), *s, c1, c2);
            if (d == 3) SearchBase(*memory_, *s, c1, c2);
            found.push_back(Members(*s));
        }
        return found;
    }

    TDbBase* pgn_ = nullptr;
    TDbBase* native_ = nullptr;
    std::unique_ptr<TMemoryGames> memory_;
};

TEST_F(SearchAcrossDrivers, OneSetPerCriterion) {
    // A null second criterion becomes an empty criteria record. Only the PGN result is checked
    // against the expected count; the other three must equal it member by member, so a wrong set
    // of the right size fails too.
    struct Case {
        const char* name;
        std::unique_ptr<TDbChessFieldCrit> first, second;
        std::size_t expected;
    };
    std::vector<Case> cases;
    cases.push_back({"Ruy Lopez 3...a6",
                     ExactCriterion("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3),
                     nullptr, 131});
    // Two criteria records widen the result: a game stays when either one holds. The first alone
    // finds 131 games, so the Najdorf position adds 20.
    cases.push_back({"Ruy Lopez or Najdorf",
                     ExactCriterion("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3),
                     ExactCriterion("rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 3),
                     151});
    // Squares are written with the rank in the high digit and the file in the low one, both
    // counted from 0: 0x25 is rank 3, file f.
    cases.push_back({"knight on f3", PatternCriterion({{0x25, WhiteCode(2)}}, 0), nullptr, 1294});
    cases.push_back({"zone material", MaterialCriterion(0), nullptr, 662});
    cases.push_back({"a pawn up", DifferenceCriterion(1, 0), nullptr, 275});
    for (Case& c : cases) {
        auto c1 = ChessCriteria(*c.first);
        auto c2 = c.second ? ChessCriteria(*c.second) : NoCriteria();
        const auto found = SearchAll(*c1, *c2);
        EXPECT_EQ(found[0].size(), c.expected) << c.name;
        for (std::size_t d = 1; d < found.size(); ++d)
            EXPECT_EQ(found[d], found[0]) << c.name << " driver " << d;
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(SearchAcrossDrivers, StringAndChessCriteriaTogether) {
    // ECO codes C70-C99 that reach the Ruy Lopez position.
    TDbRecordPattern pattern;
    // Fields inside one criteria record must hold together, unlike the two records of a search.
    // The order of the Add calls fixes the indices used below: 0 for the position, 1 for the ECO
    // codes.
    TFieldDesc moves;
    moves.type = kCritTypeBit + kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    TFieldDesc eco;
    eco.type = kCritTypeBit + kECOField;
    eco.name = TString::Copy("~18");
    pattern.Add(eco);
    TDbRecord c1(pattern);
    static_cast<TDbChessFieldCrit&>(c1.GetField(0))
        .Assign(*ExactCriterion("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3));
    static_cast<TDbChessFieldCrit&>(c1.GetField(0)).Prepare();
    TDbField& ecoCrit = c1.GetField(1);
    // Codes count from A00 = 0 with a hundred to a letter: C70 is 2 * 100 + 70 = 270 and C99 is
    // 299.
    for (int code = 270; code <= 299; ++code) SetEcoCode(ecoCrit, code);
    auto none = NoCriteria();
    const auto found = SearchAll(c1, *none);
    EXPECT_GT(found[0].size(), 50u);
    EXPECT_LT(found[0].size(), 131u);
    for (std::size_t d = 1; d < found.size(); ++d) EXPECT_EQ(found[d], found[0]) << "driver " << d;
}

// Progress reports of a search; the value report at `cancelAt` cancels.
struct SearchProgress {
    // Static, because the progress functions are plain function pointers with no argument to carry
    // an object. The vector has no lock, so reports must come from one thread at a time.
    static inline std::vector<std::string> events;
    static inline int cancelAt = -1;
    static int Start(const char* text, int) {
        events.push_back(std::string("start ") + text);
        return 0;
    }
    static int Step(int position, int total) {
        events.push_back("step " + std::to_string(position) + "/" + std::to_string(total));
        return 0;
    }
    // The only report here that can answer nonzero, which cancels the search. The comparison is
    // exact, so cancelAt must be a position that really gets reported, such as 400 where reports
    // come every 200 records; the default -1 matches none.
    static int Value(int position, int, int) {
        events.push_back("value " + std::to_string(position));
        return position == cancelAt;
    }
    static int End() {
        events.push_back("end");
        return 0;
    }
    // Has to run before a search whose events are compared, since it empties the list as well as
    // setting the cancel. The null entry is a progress function that these tests leave out.
    static void Register(int cancel = -1) {
        events.clear();
        cancelAt = cancel;
        SetMessageFunctions(Start, nullptr, Step, End, Value);
    }
};

TDbRecordPattern IntPattern(bool keyed) {
    TDbRecordPattern pattern;
    TFieldDesc key;
    key.type = kIntField;
    key.name = TString::Copy("Key");
    key.subtype = TString::Copy("4");
    key.flags = keyed ? kFlagKey : 0;
    pattern.Add(key);
    // Copied from the key for its type and subtype. The flags must be cleared again, or N would be
    // a second key field in a keyed pattern.
    TFieldDesc n = key;
    n.name = TString::Copy("N");
    n.flags = 0;
    pattern.Add(n);
    return pattern;
}

// An integer criterion on N holding the multiples of 3 below n.
std::unique_ptr<TDbRecord> MultiplesOfThree(std::int32_t n) {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kIntField;
    // The name ties the criterion to the field N of IntPattern, so Key plays no part in the match.
    desc.name = TString::Copy("N");
    desc.subtype = TString::Copy("4");
    pattern.Add(desc);
    auto record = std::make_unique<TDbRecord>(pattern);
    auto& crit = static_cast<TDbIntFieldCrit&>(record->GetField(0));
    // Rounded up so that the last multiple below n is included: n = 1000 gives 334 ranges, the
    // last one from 999 to 999, and n = 0 gives none. Each range holds a single value.
    crit.SetLength((n + 2) / 3);
    for (std::int32_t i = 0; i < crit.GetLength(); ++i) crit.SetPair(i, 3 * i, 3 * i);
    return record;
}

class SearchRules : public ExportTest {};

TEST_F(SearchRules, EmptyCriteriaReadNothing) {
    TTestBases::Plan(folder_ / "K").keys = {5, 6, 7, 8};
    TDbBase* base = Base_BaseOpen(MakeBase("K").c_str(), 0);
    ASSERT_NE(base, nullptr);
    TDbSubsetHandle* subset = Subset_CreateTmp(4);
    Subset_IncludeRange(subset, 1, 2);
    // A record without fields counts as no criterion, and as the second criterion so does a null
    // pointer. The search then gives the closing report alone and leaves the subset {1, 2} as it
    // was.
    TExportPattern nothing{0, nullptr};
    TDbRecordHandle* empty = Record_CreateRecord(&nothing);
    SearchProgress::Register();
    Base_Search(base, subset, empty, nullptr);
    Base_Search(base, subset, empty, empty);
    EXPECT_EQ(SearchProgress::events, (std::vector<std::string>{"end", "end"}));
    EXPECT_TRUE(TTestBases::reads.empty());
    EXPECT_EQ(Subset_CurLength(subset), 2);
    EXPECT_EQ(Subset_Item(subset, 1), 1);
    Record_Destroy(empty);
    Subset_Destroy(subset);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(SearchRules, CancelKeepsTheVerdictsBeforeIt) {
    const TDbRecordPattern pattern = IntPattern(false);
    TMemoryGames memory(pattern);
    TDbRecord record(pattern);
    for (int r = 0; r < 1000; ++r) {
        record.GetField(1).SetInt(r);
        memory.Write(kWriteAppend, record);
    }
    auto crit = MultiplesOfThree(1000);
    auto none = NoCriteria();
    auto s = Full(1000);
    SearchProgress::Register(400);
    SearchBase(memory, *s, *crit, *none);
    EXPECT_EQ(SearchProgress::events,
              (std::vector<std::string>{"start Searching ...", "value 200", "value 400", "end"}));
    std::vector<std::int32_t> expected;
    // Of the judged records 0 to 399 the 134 multiples of 3 stay. Records 400 to 999 were not
    // judged and are dropped from the subset, so what remains after a cancel is matches only.
    for (int r = 0; r < 400; r += 3) expected.push_back(r);
    EXPECT_EQ(Members(*s), expected);
    // The report at 400 comes before record 400 is read, so the count of reads stops at the 400
    // records judged.
    EXPECT_EQ(memory.reads, 400);
}

class NativeSearch : public NativeExportTest {};

TEST_F(NativeSearch, CancelAtTheReportOfTwentyThousand) {
    const TDbRecordPattern pattern = IntPattern(false);
    auto base = TNativeBase::CreateOnDisk(TString::Copy(folder_ / "many"), pattern);
    TDbRecord record(pattern);
    for (int r = 0; r < 30000; ++r) {
        record.GetField(1).SetInt(r);
        base->Write(kWriteAppend, record);
    }
    auto crit = MultiplesOfThree(30000);
    auto none = NoCriteria();
    auto s = Full(30000);
    // The native pass reports every 10000 records, against 200 for the in-memory driver, so the
    // cancel position has to be a multiple of 10000.
    SearchProgress::Register(20000);
    SearchBase(*base, *s, *crit, *none);
    EXPECT_EQ(SearchProgress::events,
              (std::vector<std::string>{"start Searching ...", "value 10000", "value 20000", "end"}));
    // Records 0 to 19999 were judged: 19998 / 3 + 1 = 6667 matches, the last at index 6666.
    // BaseNum turns an index within the subset into the number it stands for.
    EXPECT_EQ(s->CurLength(), 6667);
    EXPECT_EQ(s->BaseNum(6666), 19998);
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeSearch, AKeyedBaseKeepsPositions) {
    // The same 600 records in a keyed and in an unkeyed base; the key runs
    // against the record numbers.
    std::vector<std::int32_t> found[2];
    for (bool keyed : {false, true}) {
        const TDbRecordPattern pattern = IntPattern(keyed);
        auto base = TNativeBase::CreateOnDisk(TString::Copy(folder_ / (keyed ? "keyed" : "plain")), pattern);
        TDbRecord record(pattern);
        for (int r = 0; r < 600; ++r) {
            // 7 and 600 share no factor, so the keys are a permutation of 0 to 599: no two are
            // equal and the sorted order is fixed. Record 0 has key 3, record 1 key 10, and record
            // 86 with key 5 sorts between them.
            record.GetField(0).SetInt((r * 7 + 3) % 600);
            record.GetField(1).SetInt(r);
            base->Write(kWriteAppend, record);
        }
        auto crit = MultiplesOfThree(600);
        auto none = NoCriteria();
        for (int generic = 0; generic < 2; ++generic) {
            auto s = Full(600);
            s->ExcludeRange(0, 100);
            if (generic)
                GenericSearchPass(*base, *s, *crit, *none);
            else
                SearchBase(*base, *s, *crit, *none);
            std::vector<std::int32_t> values;
            for (std::int32_t p : Members(*s)) {
                // A member is a position in key order, while Read takes a record number. Without
                // the conversion the keyed base would give back the values of other records; in
                // the unkeyed base both numbers are the same.
                base->Read(base->UnsortedFromSorted(p), record);
                values.push_back(record.GetField(1).GetInt());
                EXPECT_EQ(record.GetField(1).GetInt() % 3, 0);
                EXPECT_GE(p, 100) << "a position outside the subset";
            }
            // In key order the values of N come out mixed. Sorting makes them comparable as sets,
            // between the passes and between the two bases.
            std::sort(values.begin(), values.end());
            if (generic)
                EXPECT_EQ(values, found[keyed]) << "the generic pass";
            else
                found[keyed] = values;
        }
    }
    // Unkeyed, position and N agree: 200 multiples of 3 lie below 600 and 34 of them below 100,
    // which leaves 166.
    EXPECT_EQ(found[0].size(), 166u);
    EXPECT_NE(found[0], found[1]) << "positions 100-599 name other records in key order";
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeSearch, SubsetsWithGapsFindWhatTheGenericPassFinds) {
    // Runs and gaps of every length, short steps and jumps, in a keyed and
    // an unkeyed base; records of a run read in turn.
    for (bool keyed : {false, true}) {
        const TDbRecordPattern pattern = IntPattern(keyed);
        auto base = TNativeBase::CreateOnDisk(TString::Copy(folder_ / (keyed ? "gapsk" : "gaps")), pattern);
        TDbRecord record(pattern);
        constexpr int kRecords = 2000;
        for (int r = 0; r < kRecords; ++r) {
            // 11 and 2000 share no factor, so the keys are again a permutation. Neighbours in key
            // order lie 1091 records apart, counted round the end (11 * 1091 = 12001), so a run of
            // positions is no run of records in the keyed base.
            record.GetField(0).SetInt((r * 11 + 5) % kRecords);
            record.GetField(1).SetInt(r);
            base->Write(kWriteAppend, record);
        }
        auto crit = MultiplesOfThree(kRecords);
        auto none = NoCriteria();
        std::vector<std::int32_t> found[2];
        for (int generic = 0; generic < 2; ++generic) {
            auto s = Full(kRecords);
            s->ExcludeRange(0, kRecords);
            // Each pair is a start and a length. 300-301 and 302 touch and so form one run of
            // three, 39 and 41 have a gap of one position between them, and 1999 is the last
            // position of the base. Together they hold 138 of the 2000 positions.
            const std::int32_t runs[][2] = {{0, 40},  {41, 1},   {45, 3},  {300, 2},
                                            {302, 1}, {700, 90}, {1999, 1}};
            for (const auto& run : runs) s->IncludeRange(run[0], run[1]);
            if (generic)
                GenericSearchPass(*base, *s, *crit, *none);
            else
                SearchBase(*base, *s, *crit, *none);
            found[generic] = Members(*s);
        }
        // Both passes ran over the same base, so positions can be compared without reading the
        // records back. In the unkeyed base 46 members are left: 14 in the first run, one at 45,
        // one at 300 and 30 from 702 to 789.
        EXPECT_EQ(found[0], found[1]) << keyed;
        EXPECT_GT(found[0].size(), 30u) << keyed;
    }
    EXPECT_EQ(LastError(), "");
}

// The passes over an open base read through mappings of its files, the
// first one touching them fresh: each finds what the generic pass finds, on
// the base just written and on it opened anew.
TEST_F(NativeSearch, FirstAndLaterPassesFindTheSame) {
    const TDbRecordPattern pattern = IntPattern(false);
    const TString name = TString::Copy(folder_ / "passes");
    constexpr int kRecords = 12000;
    std::vector<std::int32_t> expected;
    {
        auto base = TNativeBase::CreateOnDisk(name, pattern);
        TDbRecord record(pattern);
        for (int r = 0; r < kRecords; ++r) {
            // 7 and 12000 share no factor, so N takes each value from 0 to 11999 once, and 4000 of
            // them are multiples of 3, the size checked at the end.
            record.GetField(1).SetInt((r * 7) % kRecords);
            base->Write(kWriteAppend, record);
        }
        auto crit = MultiplesOfThree(kRecords);
        auto none = NoCriteria();
        auto s = Full(kRecords);
        GenericSearchPass(*base, *s, *crit, *none);
        expected = Members(*s);
        for (int pass = 0; pass < 3; ++pass) {
            auto again = Full(kRecords);
            SearchBase(*base, *again, *crit, *none);
            EXPECT_EQ(Members(*again), expected) << "written, pass " << pass;
        }
    }
    auto base = TNativeBase::OpenOnDisk(name);
    ASSERT_TRUE(base);
    auto crit = MultiplesOfThree(kRecords);
    auto none = NoCriteria();
    for (int pass = 0; pass < 3; ++pass) {
        auto s = Full(kRecords);
        SearchBase(*base, *s, *crit, *none);
        EXPECT_EQ(Members(*s), expected) << "opened, pass " << pass;
    }
    EXPECT_EQ(expected.size(), 4000u);
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeSearch, ADamagedAddressIsReportedNotFollowed) {
    TDbRecordPattern pattern;
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    const std::string name = folder_ / "damaged";
    {
        auto base = TNativeBase::CreateOnDisk(TString::Copy(name), pattern);
        TDbRecord record(pattern);
        auto& game = static_cast<TDbChessField&>(record.GetField(0));
        for (const char* text : {"1. e4 e5", "1. d4 d5", "1. c4 e5"}) {
            GameClear(game.GetGame());
            GameReadPgn(game.GetGame(), text, static_cast<std::uint32_t>(std::strlen(text)));
            GameFinish(game.GetGame());
            base->Write(kWriteAppend, record);
        }
    }
    // The address of record 1 points far past the data file.
    std::vector<std::uint8_t> addresses = ReadWholeFile(name + ".a02");
    // Four bytes a record, lowest byte first, so record 1 has bytes 4 to 7. Setting the lowest to
    // 0xF0 and the highest to 0x7F makes the address huge while its top bit stays clear, so it
    // still reads as a positive number when taken as signed.
    ASSERT_EQ(addresses.size(), 12u);
    addresses[4] = 0xF0;
    addresses[7] = 0x7F;
    WriteWholeFile(name + ".a02", addresses);
    auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
    auto crit = ChessCriteria(*ExactCriterion("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3));
    auto none = NoCriteria();
    for (int generic = 0; generic < 2; ++generic) {
        auto s = Full(3);
        const std::uint32_t code = ErrorOf([&] {
            if (generic)
                GenericSearchPass(*base, *s, *crit, *none);
            else
                SearchBase(*base, *s, *crit, *none);
        });
        EXPECT_EQ(code, 945u) << generic;
    }
}

// A native base of one chess field: `distinct` seeded random games of
// 30-60 plies, each opening with one of four lines, written in turn
// `repeats` times (record r holds game r % distinct).
void WriteRandomGames(const std::string& name, int distinct, int repeats) {
    TDbRecordPattern pattern;
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    auto base = TNativeBase::CreateOnDisk(TString::Copy(name), pattern);
    TDbRecord record(pattern);
    VQGM_Game* game = static_cast<TDbChessField&>(record.GetField(0)).GetGame();
    // 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6, 1.d4 d5 2.c4, 1.e4 c5, none.
    const std::vector<std::vector<std::pair<int, int>>> openings = {
        {{0x14, 0x34}, {0x64, 0x44}, {0x06, 0x25}, {0x71, 0x52}, {0x05, 0x41}, {0x60, 0x50}},
        {{0x13, 0x33}, {0x63, 0x43}, {0x12, 0x32}},
        {{0x14, 0x34}, {0x62, 0x42}},
        {}};
    // std::mt19937 with a fixed seed gives the same sequence with every standard library, so the
    // random choices repeat from run to run.
    std::mt19937 random(91);
    std::vector<std::vector<VQGM_Element>> games;
    for (int i = 0; i < distinct; ++i) {
        vqchess::TGenerator g;
        g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        std::vector<VQGM_Element> played;
        // Notes the move only. The board g is moved on separately, by MakeMove for the opening and
        // by PlayRandomMove for the rest. The two have to stay in step, as the next move is picked
        // from the board.
        const auto play = [&](int piece, int from, int to) {
            played.push_back(vqdb::MoveElement(static_cast<std::uint8_t>(piece),
                                               static_cast<std::uint8_t>(from),
                                               static_cast<std::uint8_t>(to)));
        };
        for (const auto& [from, to] : openings[static_cast<std::size_t>(i) % openings.size()]) {
            // Asked before MakeMove, while the piece still stands on its from square.
            const int type = vqtesting::TypeAfterMove(g, from, to);
            g.MakeMove(g.BuildMove(type, from, to));
            play(type, from, to);
        }
        // 30 to 60 plies, the opening included. A false answer of PlayRandomMove ends the game
        // sooner.
        const std::size_t plies = 30 + random() % 31;
        vqtesting::TPlayedMove m;
        while (played.size() < plies && vqtesting::PlayRandomMove(g, random, m)) play(m.piece, m.from, m.to);
        games.push_back(std::move(played));
    }
    // One record serves for all the games, so each round starts with GameClear. With 400 distinct
    // games, record 400 holds game 0 again. A failing ASSERT leaves only this function; the
    // calling test goes on.
    for (int r = 0; r < distinct * repeats; ++r) {
        GameClear(game);
        for (const VQGM_Element& e : games[static_cast<std::size_t>(r % distinct)])
            ASSERT_TRUE(GameAppendElement(game, &e)) << r;
        GameFinish(game);
        base->Write(kWriteAppend, record);
    }
}

// Sets the threads of the native pass for a test and back to the automatic
// choice after it.
struct SearchThreads {
    // The setting is static and so is not tied to one base. The destructor also runs when an
    // ASSERT returns early. It sets 0 and not the former value, so two of these objects should not
    // be nested.
    explicit SearchThreads(int n) { TNativeBase::SetSearchThreads(n); }
    ~SearchThreads() { TNativeBase::SetSearchThreads(0); }
};

// The pass on several threads finds what the serial pass finds, for every
// count of threads: the same members, the same progress reports and the
// same cancel, on subsets with and without gaps, also for criteria that
// keep it serial (a material difference). The generic pass agrees.
TEST_F(NativeSearch, ThreadedPassesFindWhatTheSerialPassFinds) {
    constexpr int kDistinct = 400, kRepeats = 30, kRecords = kDistinct * kRepeats;
    const std::string name = folder_ / "threads";
    WriteRandomGames(name, kDistinct, kRepeats);
    auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
    ASSERT_TRUE(base);
    ASSERT_EQ(base->RecordCount(), kRecords);
    auto& native = static_cast<TNativeBase&>(*base);
    struct Case {
        const char* name;
        std::unique_ptr<TDbChessFieldCrit> first, second;
        // Whether the criteria let the pass take the threads it is given.
        bool threaded;
    };
    std::vector<Case> cases;
    cases.push_back({"after 2...Nc6",
                     ExactCriterion("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 3),
                     nullptr, true});
    cases.push_back({"knight on f3 or after 2.c4", PatternCriterion({{0x25, WhiteCode(2)}}, 0),
                     ExactCriterion("rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2", 3),
                     true});
    cases.push_back({"zone material, mirrored", MaterialCriterion(3), nullptr, true});
    cases.push_back({"a pawn up (kept serial)", DifferenceCriterion(1, 0), nullptr, false});
    // Takes out 0 to 36, a long stretch from 1500 to 4099, and then three of every seven positions
    // from 5000 up to 9000, which leaves runs of four such as 5003 to 5006.
    const auto gaps = [](TDbSubset& s) {
        s.ExcludeRange(0, 37);
        s.ExcludeRange(1500, 2600);
        for (std::int32_t r = 5000; r < 9000; r += 7) s.ExcludeRange(r, 3);
    };
    for (const Case& c : cases) {
        auto c1 = ChessCriteria(*c.first);
        auto c2 = c.second ? ChessCriteria(*c.second) : NoCriteria();
        for (bool withGaps : {false, true}) {
            // A cancel at the report of 10000 (once).
            const bool cancels = &c == &cases.front() && !withGaps;
            for (int cancel : {-1, 10000}) {
                if (cancel > 0 && !cancels) continue;
                // Here 0 threads stands for the generic pass, which has no thread count to check.
                // The events are copied out before the next search clears them.
                const auto search = [&](int threads, std::vector<std::string>& events) {
                    SearchThreads use(threads);
                    auto s = Full(kRecords);
                    if (withGaps) gaps(*s);
                    SearchProgress::Register(cancel);
                    if (threads == 0)
                        GenericSearchPass(*base, *s, *c1, *c2);
                    else
                        SearchBase(*base, *s, *c1, *c2);
                    if (threads > 0) {
                        // Criteria that keep the pass serial must show 1 however many threads were
                        // set; the others must show the full number asked for, even 8.
                        EXPECT_EQ(native.LastSearchThreads(), c.threaded ? threads : 1) << c.name;
                    }
                    events = SearchProgress::events;
                    return Members(*s);
                };
                std::vector<std::string> serialEvents, events;
                const std::vector<std::int32_t> serial = search(1, serialEvents);
                // The serial pass is the reference for this case, subset and cancel. The bounds
                // keep the comparisons from passing on an empty or an untouched subset.
                EXPECT_GT(serial.size(), 20u) << c.name;
                EXPECT_LT(serial.size(), static_cast<std::size_t>(kRecords)) << c.name;
                if (cancel < 0 && !withGaps) {
                    EXPECT_EQ(search(0, events), serial) << c.name << " generic pass";
                }
                // A thread may have searched beyond the point of a cancel before it comes. Neither
                // the members nor the reports may show it, so both are compared.
                for (int threads : {2, 3, 8}) {
                    EXPECT_EQ(search(threads, events), serial) << c.name << ", threads " << threads;
                    EXPECT_EQ(events, serialEvents) << c.name << ", threads " << threads;
                }
                if (cancel > 0) {
                    EXPECT_EQ(serialEvents,
                              (std::vector<std::string>{"start Searching ...", "value 10000", "end"}));
                }
            }
        }
    }
    SearchProgress::Register();
    EXPECT_EQ(LastError(), "");
}

// A record whose address is out of place is reported as the serial pass
// reports it, whichever thread meets it first, after the same reports and
// with the same members left.
TEST_F(NativeSearch, ADamagedRecordIsReportedAsByTheSerialPass) {
    // 3000 records are the 500 games six times over. Record 2345 lies well inside, so members
    // before it have been judged when the error comes, and records behind it may have been
    // searched by another thread first.
    constexpr int kRecords = 3000, kDamaged = 2345;
    const std::string name = folder_ / "damagedgames";
    WriteRandomGames(name, 500, kRecords / 500);
    std::vector<std::uint8_t> addresses = ReadWholeFile(name + ".a02");
    ASSERT_EQ(addresses.size(), 4u * kRecords);
    addresses[4 * kDamaged] = 0xF0;
    addresses[4 * kDamaged + 3] = 0x7F;
    WriteWholeFile(name + ".a02", addresses);
    auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
    ASSERT_TRUE(base);
    auto crit = ChessCriteria(*PatternCriterion({{0x25, WhiteCode(2)}}, 0));
    auto none = NoCriteria();
    std::vector<std::int32_t> serialMembers;
    std::vector<std::string> serialEvents;
    for (int threads : {1, 2, 4}) {
        SearchThreads use(threads);
        // The first serial pass sets the reference, so 1 must come first in the list of threads.
        // The second serial pass and the threaded ones are measured against it; a second pass over
        // the open base also shows that an error does not change the next result.
        for (int pass = 0; pass < 2; ++pass) {
            auto s = Full(kRecords);
            SearchProgress::Register();
            EXPECT_EQ(ErrorOf([&] { SearchBase(*base, *s, *crit, *none); }), 945u) << threads;
            if (threads == 1 && pass == 0) {
                serialMembers = Members(*s);
                serialEvents = SearchProgress::events;
                continue;
            }
            EXPECT_EQ(static_cast<TNativeBase&>(*base).LastSearchThreads(), threads);
            EXPECT_EQ(Members(*s), serialMembers) << "threads " << threads << ", pass " << pass;
            EXPECT_EQ(SearchProgress::events, serialEvents) << "threads " << threads << ", pass " << pass;
        }
    }
    // Fewer members than records shows that games without a match were dropped before the error,
    // so the equal sets above are not just untouched subsets.
    EXPECT_LT(serialMembers.size(), static_cast<std::size_t>(kRecords));
    SearchProgress::Register();
}

// What one pass over a native base gave: the members left, the progress
// reports, the error reported (0: none) and whether the stored games were
// judged directly.
struct PassOutcome {
    std::vector<std::int32_t> members;
    std::vector<std::string> events;
    // Kept as a value and not thrown on, so that two passes that fail can be compared like two
    // that succeed.
    std::uint32_t error = 0;
    bool direct = false;
};

// The pass with the direct judging of stored games on or off (the plain
// twin), on `threads` threads, over the members `subset` leaves.
PassOutcome NativePass(TBaseDriver& base, TDbRecord& c1, TDbRecord& c2, bool direct, int threads,
                       const std::function<void(TDbSubset&)>& subset) {
    SearchThreads use(threads);
    // A static switch like the thread count. ErrorOf turns what the search throws into a code, so
    // the line that sets the switch back to true is reached after a failure too.
    TNativeBase::SetDirectBodySearch(direct);
    auto s = Full(base.RecordCount());
    subset(*s);
    SearchProgress::Register();
    PassOutcome out;
    out.error = ErrorOf([&] { SearchBase(base, *s, c1, c2); });
    TNativeBase::SetDirectBodySearch(true);
    out.members = Members(*s);
    out.events = SearchProgress::events;
    out.direct = static_cast<TNativeBase&>(base).LastSearchDirect();
    SearchProgress::Register();
    return out;
}

// Every pass the direct judging serves gives what the plain twin gives,
// serial and threaded, first and later passes: the same members, reports
// and errors; on random games with deleted records and gaps, on
// games from set-up positions with variations and comments, and on bases
// with a damaged address or a damaged game. Passes it does not serve (two
// criteria) read through the record.
TEST_F(NativeSearch, DirectPassFindsWhatThePlainPassFinds) {
    const std::string name = folder_ / "direct";
    constexpr int kDistinct = 300, kRepeats = 20, kRecords = kDistinct * kRepeats;
    WriteRandomGames(name, kDistinct, kRepeats);
    // Set-up games, variations, comments and an empty game, appended from
    // game text into a base of the full pattern.
    vqtesting::WriteText(folder_ / "setups.pgn",
                         "[FEN \"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\"]\n"
                         "[SetUp \"1\"]\n\n3. Bb5 a6 4. Ba4 *\n\n"
                         "[White \"v\"]\n\n1. e4 (1. d4 d5) e5 {c} 2. Nf3 Nc6 (2... d6) 3. Bb5 a6 *\n\n"
                         "[White \"e\"]\n\n*\n\n"
                         "[FEN \"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. e4 Kd6 *\n\n"
                         "[White \"p\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *\n\n");
    TDbBase* pgn = Base_BaseOpen((folder_ / "setups").c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    TExportPattern* pattern = Base_GetRecordPattern(pgn);
    // This base takes over the whole PGN pattern, while the base of random games has the chess
    // field alone, so the direct pass is tried on both shapes of record.
    TDbBase* full = Base_BaseCreate((folder_ / "setupsn").c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    ASSERT_NE(full, nullptr) << LastError();
    {
        auto all = Full(5);
        ASSERT_EQ(reinterpret_cast<TBaseDriver*>(pgn)->AppendAnother(
                      all.get(), *reinterpret_cast<TBaseDriver*>(full), 0, 0, nullptr),
                  5)
            << LastError();
    }
    auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
    ASSERT_TRUE(base);
    base->ToggleDelete(17, 40);
    base->ToggleDelete(4000, 3);

    const char* ruy = "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4";
    auto exact = ExactCriterion(ruy, 3);
    auto inVariations = ExactCriterion("rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", 3);
    // Set before ChessCriteria takes the criterion over into a record. In the set-up games the
    // position after 1.d4 d5 comes up only inside the variation of the second one, while a quarter
    // of the random games open with it.
    inVariations->SetRestInfo(1, 0, 0, 0, 3, 1);
    struct Case {
        const char* name;
        std::unique_ptr<TDbRecord> c1, c2;
        bool direct;
    };
    // The exact position is used as cases[0] further down, so it has to stay first.
    std::vector<Case> cases;
    cases.push_back({"exact", ChessCriteria(*exact), NoCriteria(), true});
    cases.push_back({"in variations", ChessCriteria(*inVariations), NoCriteria(), true});
    cases.push_back(
        {"knight on f3", ChessCriteria(*PatternCriterion({{0x25, WhiteCode(2)}}, 0)), NoCriteria(), true});
    cases.push_back({"zone material, mirrored", ChessCriteria(*MaterialCriterion(3)), NoCriteria(), true});
    cases.push_back({"a pawn up", ChessCriteria(*DifferenceCriterion(1, 0)), NoCriteria(), true});
    cases.push_back({"two criteria", ChessCriteria(*exact),
                     ChessCriteria(*PatternCriterion({{0x25, WhiteCode(2)}}, 0)), false});
    using TMembers = std::function<void(TDbSubset&)>;
    const TMembers all = [](TDbSubset&) {};
    // Made for the 6000 random games: 0 to 36, 1500 to 2099, and three of every seven positions
    // from 3000 up to 5000. The first range alone would empty the base of five set-up games, so
    // the loop below skips it there.
    const TMembers gaps = [](TDbSubset& s) {
        s.ExcludeRange(0, 37);
        s.ExcludeRange(1500, 600);
        for (std::int32_t r = 3000; r < 5000; r += 7) s.ExcludeRange(r, 3);
    };
    for (const Case& c : cases) {
        for (TBaseDriver* b : {base.get(), reinterpret_cast<TBaseDriver*>(full)}) {
            for (int threads : {1, 3}) {
                for (const TMembers* subset : {&all, &gaps}) {
                    if (b != base.get() && subset == &gaps) continue;
                    const TMembers& members = *subset;
                    // The plain pass comes before the direct one each time, so neither direct pass
                    // here can start from what the one before it kept; that case follows further
                    // down.
                    for (int pass = 0; pass < 2; ++pass) {
                        const PassOutcome plain = NativePass(*b, *c.c1, *c.c2, false, threads, members);
                        const PassOutcome direct = NativePass(*b, *c.c1, *c.c2, true, threads, members);
                        const std::string at = std::string(c.name) + ", records " +
                                               std::to_string(b->RecordCount()) + ", threads " +
                                               std::to_string(threads) + ", pass " + std::to_string(pass);
                        EXPECT_FALSE(plain.direct) << at;
                        EXPECT_EQ(direct.direct, c.direct) << at;
                        EXPECT_EQ(direct.members, plain.members) << at;
                        EXPECT_EQ(direct.events, plain.events) << at;
                        // Equal codes would also come from two passes that fail alike, so the
                        // absence of an error is checked on its own.
                        EXPECT_EQ(direct.error, 0u) << at;
                        EXPECT_EQ(plain.error, 0u) << at;
                    }
                }
            }
        }
    }
    // The set-up games and the plain ones: after 3...a6 in games 0, 1 and 4.
    EXPECT_EQ(
        NativePass(*reinterpret_cast<TBaseDriver*>(full), *cases[0].c1, *cases[0].c2, true, 1, all).members,
        (std::vector<std::int32_t>{0, 1, 4}));

    // Direct passes in a row under one criterion start from the decided
    // beginnings of the pass before, serial and threaded, and find what the
    // plain twin finds; a written game, an appended one, a changed
    // criterion or a plain pass in between drop them.
    auto& kept = static_cast<TNativeBase&>(*base);
    for (int threads : {1, 3}) {
        for (const Case& c : cases) {
            if (!c.direct) continue;
            // The plain pass drops what an earlier case or thread count kept, so pass 0 starts
            // with nothing and passes 1 and 2 start from the kept beginnings.
            const PassOutcome plain = NativePass(*base, *c.c1, *c.c2, false, threads, all);
            for (int pass = 0; pass < 3; ++pass) {
                const PassOutcome direct = NativePass(*base, *c.c1, *c.c2, true, threads, all);
                const std::string at = std::string(c.name) + ", threads " + std::to_string(threads) +
                                       ", pass " + std::to_string(pass);
                EXPECT_EQ(direct.members, plain.members) << at;
                EXPECT_EQ(direct.events, plain.events) << at;
                EXPECT_EQ(kept.LastSearchKeptDecided(), pass > 0) << at;
            }
        }
    }
    {
        TBaseDriver& small = *reinterpret_cast<TBaseDriver*>(full);
        auto& native = static_cast<TNativeBase&>(small);
        auto c1 = ChessCriteria(*exact);
        auto c2 = NoCriteria();
        // Plain, direct, direct: the plain pass drops the kept beginnings, the first direct pass
        // builds them anew and the second starts from them. They are still in place when the
        // lambda returns, so the step that follows has something to drop.
        const auto again = [&](const std::vector<std::int32_t>& expected, const char* at) {
            const PassOutcome plain = NativePass(small, *c1, *c2, false, 1, all);
            const PassOutcome first = NativePass(small, *c1, *c2, true, 1, all);
            EXPECT_EQ(native.LastSearchKeptDecided(), false) << at << ": after the plain pass";
            const PassOutcome second = NativePass(small, *c1, *c2, true, 1, all);
            EXPECT_TRUE(native.LastSearchKeptDecided()) << at;
            EXPECT_EQ(plain.members, expected) << at;
            EXPECT_EQ(first.members, expected) << at;
            EXPECT_EQ(second.members, expected) << at;
        };
        again({0, 1, 4}, "as made");
        // Game 3 (a king and pawn ending) overwritten by game 4, which
        // reaches the position: found from the next pass on, kept tables
        // or not.
        TDbRecordPattern pattern;
        small.GetRecordPattern(pattern);
        TDbRecord game(pattern);
        // Game 4 is 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6, so a copy of it matches the
        // criterion wherever it is written.
        small.Read(4, game);
        NativePass(small, *c1, *c2, true, 1, all);
        small.Write(3, game);
        const PassOutcome written = NativePass(small, *c1, *c2, true, 1, all);
        EXPECT_FALSE(native.LastSearchKeptDecided()) << "after a write";
        EXPECT_EQ(written.members, (std::vector<std::int32_t>{0, 1, 3, 4}));
        again({0, 1, 3, 4}, "written");
        // A game appended.
        small.Write(small.RecordCount(), game);
        const PassOutcome appended = NativePass(small, *c1, *c2, true, 1, all);
        EXPECT_FALSE(native.LastSearchKeptDecided()) << "after an append";
        EXPECT_EQ(appended.members, (std::vector<std::int32_t>{0, 1, 3, 4, 5}));
        // The criterion changed: it no longer asks for 3...a6 but for the
        // position before it.
        NativePass(small, *c1, *c2, true, 1, all);
        // The same criteria object gets new content, so comparing its address would not be enough
        // to notice the change. The position is now that after 3. Bb5 with Black to move. Game 0
        // reaches it with the first move after its set-up position, games 1, 3, 4 and 5 from the
        // initial position; game 2 has no moves.
        static_cast<TDbChessFieldCrit&>(c1->GetField(0))
            .Assign(*ExactCriterion("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 3));
        static_cast<TDbChessFieldCrit&>(c1->GetField(0)).Prepare();
        const PassOutcome changed = NativePass(small, *c1, *c2, true, 1, all);
        EXPECT_FALSE(native.LastSearchKeptDecided()) << "after the criterion changed";
        EXPECT_EQ(changed.members, NativePass(small, *c1, *c2, false, 1, all).members);
        EXPECT_EQ(changed.members, (std::vector<std::int32_t>{0, 1, 3, 4, 5}));
    }
    Base_BaseDestroy(full);
    Base_BaseDestroy(pgn);

    // A damaged address, then a damaged game: the same error after the same
    // reports, with the same members left.
    base.reset();
    // The files are still sound here. Each pass opens the base anew, so the direct pass is tried
    // with nothing kept from an earlier one. More than 20 members show that the equal results are
    // not empty ones.
    for (int threads : {1, 3}) {
        PassOutcome first[2];
        for (int direct = 0; direct < 2; ++direct) {
            auto fresh = TNativeBase::OpenOnDisk(TString::Copy(name));
            ASSERT_TRUE(fresh);
            first[direct] = NativePass(*fresh, *cases[0].c1, *cases[0].c2, direct == 1, threads, all);
        }
        EXPECT_TRUE(first[1].direct) << "first pass, threads " << threads;
        EXPECT_EQ(first[1].error, 0u) << "first pass, threads " << threads;
        EXPECT_EQ(first[1].members, first[0].members) << "first pass, threads " << threads;
        EXPECT_EQ(first[1].events, first[0].events) << "first pass, threads " << threads;
        EXPECT_GT(first[1].members.size(), 20u) << "first pass, threads " << threads;
    }
    std::vector<std::uint8_t> addresses = ReadWholeFile(name + ".a02");
    ASSERT_EQ(addresses.size(), 4u * kRecords);
    // The two sound copies allow one damage at a time: the second round puts the addresses back
    // before it damages the data, and the data file is restored after the loop.
    const std::vector<std::uint8_t> sound = addresses;
    addresses[4 * 2345] = 0xF0;
    addresses[4 * 2345 + 3] = 0x7F;
    WriteWholeFile(name + ".a02", addresses);
    std::vector<std::uint8_t> data = ReadWholeFile(name + ".d02");
    const std::vector<std::uint8_t> soundData = data;
    for (int damage = 0; damage < 2; ++damage) {
        if (damage == 1) {
            // Record 3456's game opens with a set-up element whose piece
            // list cannot be sound.
            WriteWholeFile(name + ".a02", sound);
            const std::uint32_t at = vqbytes::LoadLE32(sound.data() + 4 * 3456);
            // The stored length comes first, in bytes whose top bit says that another one follows.
            // A length of two bytes, the first with 0x80 set, puts the body two bytes after the
            // address.
            std::size_t body = at;
            while (data.at(body) & 0x80) ++body;
            ++body;
            // The first byte of the body becomes the set-up mark and the seven after it 0xEE, as
            // far as the file reaches. The length in front is left alone, so the damage lies in
            // the game itself and not in the way to it, as in the first round.
            data.at(body) = TNativeRecordIO::kSetUpGame;
            for (std::size_t i = body + 1; i < body + 8 && i < data.size(); ++i) data[i] = 0xEE;
            WriteWholeFile(name + ".d02", data);
        }
        // The first pass over a fresh open: direct (through fresh mappings)
        // and plain (copied through the files) give the same.
        for (int threads : {1, 3}) {
            PassOutcome first[2];
            for (int direct = 0; direct < 2; ++direct) {
                auto fresh = TNativeBase::OpenOnDisk(TString::Copy(name));
                ASSERT_TRUE(fresh);
                first[direct] = NativePass(*fresh, *cases[0].c1, *cases[0].c2, direct == 1, threads, all);
            }
            const std::string at =
                "first pass, damage " + std::to_string(damage) + ", threads " + std::to_string(threads);
            EXPECT_TRUE(first[1].direct) << at;
            // The plain pass must fail, or the damage did not reach the search and the equal
            // results below would mean nothing. The code itself is left open; the direct pass has
            // to give the same one.
            EXPECT_NE(first[0].error, 0u) << at;
            EXPECT_EQ(first[1].error, first[0].error) << at;
            EXPECT_EQ(first[1].members, first[0].members) << at;
            EXPECT_EQ(first[1].events, first[0].events) << at;
        }
        auto damaged = TNativeBase::OpenOnDisk(TString::Copy(name));
        ASSERT_TRUE(damaged);
        for (const Case& c : cases) {
            for (int threads : {1, 2, 4}) {
                const PassOutcome plain = NativePass(*damaged, *c.c1, *c.c2, false, threads, all);
                const PassOutcome direct = NativePass(*damaged, *c.c1, *c.c2, true, threads, all);
                const std::string at = std::string(c.name) + ", damage " + std::to_string(damage) +
                                       ", threads " + std::to_string(threads);
                EXPECT_EQ(direct.direct, c.direct) << at;
                EXPECT_NE(plain.error, 0u) << at;
                EXPECT_EQ(direct.error, plain.error) << at;
                EXPECT_EQ(direct.members, plain.members) << at;
                EXPECT_EQ(direct.events, plain.events) << at;
            }
        }
    }
    WriteWholeFile(name + ".d02", soundData);
    EXPECT_EQ(LastError(), "");
}

// Games whose stored lengths take one, two and more bytes, among them
// empty games, read in place by the direct pass: it finds what the plain
// twin finds, first pass and later; a data file cut inside the last game
// or inside its length gives both the same error after the same reports.
TEST_F(NativeSearch, LengthsOfEveryWidthAsThePlainPass) {
    const std::string name = folder_ / "widths";
    TDbRecordPattern pattern;
    TFieldDesc moves;
    moves.type = kChessField;
    moves.name = TString::Copy("~22");
    pattern.Add(moves);
    const std::vector<std::pair<int, int>> ruy = {{0x14, 0x34}, {0x64, 0x44}, {0x06, 0x25},
                                                  {0x71, 0x52}, {0x05, 0x41}, {0x60, 0x50}};
    constexpr int kRecords = 900;
    {
        auto base = TNativeBase::CreateOnDisk(TString::Copy(name), pattern);
        TDbRecord record(pattern);
        VQGM_Game* game = static_cast<TDbChessField&>(record.GetField(0)).GetGame();
        std::mt19937 random(7);
        for (int r = 0; r < kRecords; ++r) {
            GameClear(game);
            vqtesting::TPlayedMove m;
            vqchess::TGenerator g;
            g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
            // Gives back whether the game took the move. The ASSERT stands at the call, because in
            // a lambda that returns a value it would not compile.
            const auto play = [&](int piece, int from, int to) {
                const VQGM_Element e =
                    vqdb::MoveElement(static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(from),
                                      static_cast<std::uint8_t>(to));
                return GameAppendElement(game, &e);
            };
            // Plies from none to 400, the lengths about one byte a ply.
            const int plies = r % 9 == 0 ? 0 : static_cast<int>(random() % 400);
            int played = 0;
            if (r % 3 == 0 && plies > 0)
                for (const auto& [from, to] : ruy) {
                    const int type = vqtesting::TypeAfterMove(g, from, to);
                    g.MakeMove(g.BuildMove(type, from, to));
                    ASSERT_TRUE(play(type, from, to));
                    ++played;
                }
            while (played < plies && vqtesting::PlayRandomMove(g, random, m)) {
                ASSERT_TRUE(play(m.piece, m.from, m.to));
                ++played;
            }
            GameFinish(game);
            base->Write(kWriteAppend, record);
        }
    }
    // The first byte of each stored length: records with lengths of one
    // byte, of more, and the last one of more.
    const std::vector<std::uint8_t> addresses = ReadWholeFile(name + ".a02");
    const std::vector<std::uint8_t> data = ReadWholeFile(name + ".d02");
    ASSERT_EQ(addresses.size(), 4u * kRecords);
    int longer = 0, shorter = 0;
    std::size_t lastLong = 0;
    for (int r = 0; r < kRecords; ++r) {
        // The address file has four bytes a record. An address that is negative as a signed number
        // gives no place in the data file and is passed over.
        const std::uint32_t at = vqbytes::LoadLE32(addresses.data() + 4 * r);
        if (static_cast<std::int32_t>(at) < 0) continue;
        // A set top bit in the first byte means that more length bytes follow. lastLong ends as
        // the address of the last record of this kind, where the cuts below are made.
        if (data.at(at) & 0x80) {
            ++longer;
            lastLong = at;
        } else {
            ++shorter;
        }
    }
    ASSERT_GT(longer, 100);
    ASSERT_GT(shorter, 100);

    auto crit = ChessCriteria(
        *ExactCriterion("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3));
    auto none = NoCriteria();
    const auto all = [](TDbSubset&) {};
    // Sound; cut inside the body of the last long game; cut after the first
    // byte of its length.
    const std::vector<std::size_t> cuts = {data.size(), lastLong + 5, lastLong + 1};
    // The second cut keeps five bytes from the start of that game's length, the third only one,
    // whose top bit announces a byte that is gone. The bases of the round before are out of scope
    // when the file is written again.
    for (std::size_t cut : cuts) {
        WriteWholeFile(name + ".d02", std::vector<std::uint8_t>(data.begin(), data.begin() + cut));
        for (int threads : {1, 3}) {
            // The first pass over a fresh open, then later passes over one.
            std::vector<PassOutcome> plain, direct;
            // The round with on = 0 fills plain[0] and the one with on = 1 direct[0], each from a
            // fresh open. The shared base below adds plain[1], direct[1] and direct[2].
            for (int on = 0; on < 2; ++on) {
                auto fresh = TNativeBase::OpenOnDisk(TString::Copy(name));
                ASSERT_TRUE(fresh);
                (on ? direct : plain).push_back(NativePass(*fresh, *crit, *none, on == 1, threads, all));
            }
            auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
            ASSERT_TRUE(base);
            plain.push_back(NativePass(*base, *crit, *none, false, threads, all));
            for (int pass = 0; pass < 2; ++pass)
                direct.push_back(NativePass(*base, *crit, *none, true, threads, all));
            for (std::size_t i = 0; i < direct.size(); ++i) {
                // direct[0] is compared with plain[0], the fresh open; direct[1] and direct[2]
                // both with plain[1], the only plain pass over the shared base.
                const PassOutcome& twin = plain[std::min<std::size_t>(i, 1)];
                const std::string at = "cut " + std::to_string(cut) + " of " + std::to_string(data.size()) +
                                       ", threads " + std::to_string(threads) + ", pass " + std::to_string(i);
                EXPECT_TRUE(direct[i].direct) << at;
                EXPECT_EQ(direct[i].error, twin.error) << at;
                EXPECT_EQ(direct[i].members, twin.members) << at;
                EXPECT_EQ(direct[i].events, twin.events) << at;
                if (cut == data.size()) {
                    EXPECT_EQ(direct[i].error, 0u) << at;
                    EXPECT_GT(direct[i].members.size(), 50u) << at;
                } else {
                    EXPECT_NE(direct[i].error, 0u) << at;
                }
            }
        }
        // Each record's stored bytes as the reader's walk gives them in line
        // and as its plain twin does, through mapped and small windows: the
        // same bytes, or the same error.
        for (bool mapped : {true, false}) {
            std::vector<std::string> walked[2];
            for (int inLine = 0; inLine < 2; ++inLine) {
                auto base = TNativeBase::OpenOnDisk(TString::Copy(name));
                ASSERT_TRUE(base);
                const std::unique_ptr<TDbRecord> record = MakeSearchRecord(*base, *crit, *none);
                TNativeRecordIO reader;
                // The calls build on each other: Plan fits the reader to the base and the search
                // record, then mapped or small windows are chosen, then comes Load, and the bodies
                // are walked only once BodyWalkable agrees. EndWalk comes while the base and the
                // record still exist.
                ASSERT_TRUE(reader.Plan(static_cast<TNativeBase&>(*base), *record));
                if (mapped)
                    reader.MapFiles();
                else
                    reader.SmallWindows();
                ASSERT_TRUE(reader.Load(*record));
                ASSERT_TRUE(reader.BodyWalkable());
                for (int r = 0; r < kRecords; ++r) {
                    // Three outcomes share one text: the stored bytes, "none" for a null body, and
                    // "error" with its code. A body of length 0 gives an empty text and so differs
                    // from "none". The bytes are copied at once, so the comparison does not depend
                    // on how long the pointer stays good.
                    std::string bytes = "none";
                    const std::uint32_t error = ErrorOf([&] {
                        std::int32_t length = -1;
                        const std::uint8_t* body =
                            inLine ? reader.WalkBody(r, length) : reader.WalkBodyPlain(r, length);
                        if (body)
                            bytes.assign(reinterpret_cast<const char*>(body),
                                         static_cast<std::size_t>(length));
                    });
                    walked[inLine].push_back(error ? "error " + std::to_string(error) : bytes);
                }
                reader.EndWalk();
            }
            for (int r = 0; r < kRecords; ++r)
                EXPECT_EQ(walked[1][static_cast<std::size_t>(r)], walked[0][static_cast<std::size_t>(r)])
                    << "record " << r << ", cut " << cut << ", mapped " << mapped;
        }
    }
    WriteWholeFile(name + ".d02", data);
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeSearch, SidesToMove) {
    // The board after 1.e4 e5 arises with White to move in the first game
    // and with Black to move in the second.
    vqtesting::WriteText(folder_ / "sides.pgn",
                         "[White \"a\"]\n\n1. e4 e5 *\n\n[White \"b\"]\n\n1. e3 e5 2. e4 *\n\n");
    TDbBase* pgn = Base_BaseOpen((folder_ / "sides").c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    TExportPattern* pattern = Base_GetRecordPattern(pgn);
    TDbBase* native = Base_BaseCreate((folder_ / "sides").c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    TDbSubsetHandle* all = Subset_CreateTmp(2);
    Subset_IncludeRange(all, 0, -1);
    ASSERT_EQ(Base_AppendAnother(pgn, native, all, 0, 0, nullptr), 2) << LastError();
    Subset_Destroy(all);
    const char* fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
    for (TDbBase* base : {pgn, native}) {
        // 1 finds the game with White to move, 2 the one with Black to move, and 3 = 1 + 2 finds
        // both. The FEN says White in all three rounds, so it is the sides argument that decides
        // and not the letter in the FEN.
        for (const auto& [sides, expected] :
             {std::pair{1, std::vector<std::int32_t>{0}}, {2, {1}}, {3, {0, 1}}}) {
            auto crit = ChessCriteria(*ExactCriterion(fen, sides));
            auto none = NoCriteria();
            auto s = Full(2);
            SearchBase(*reinterpret_cast<TBaseDriver*>(base), *s, *crit, *none);
            EXPECT_EQ(Members(*s), expected) << "sides " << sides << " base type " << Base_GetBaseType(base);
        }
    }
    Base_BaseDestroy(native);
    Base_BaseDestroy(pgn);
    EXPECT_EQ(LastError(), "");
}

TEST_F(NativeSearch, CommentedGames) {
    // By index, 1 has a comment, 2 a variation, 4 a move sign, and 5 a comment and a variation. 0
    // and 3 are bare moves and must drop out.
    const char* games[] = {"1. e4 e5 *",       "1. e4 {a comment} e5 *", "1. e4 (1. d4 d5) e5 *",
                           "1. d4 d5 2. c4 *", "1. e4 $1 e5 *",          "1. c4 {c} (1. e4) e5 *"};
    std::string text;
    for (const char* g : games) text += std::string("[White \"x\"]\n\n") + g + "\n\n";
    vqtesting::WriteText(folder_ / "commented.pgn", text);
    TDbBase* pgn = Base_BaseOpen((folder_ / "commented").c_str(), 2);
    ASSERT_NE(pgn, nullptr) << LastError();
    TExportPattern* pattern = Base_GetRecordPattern(pgn);
    TDbBase* native = Base_BaseCreate((folder_ / "commented").c_str(), pattern, 0);
    Core_DestroyRP(pattern);
    auto all = Full(6);
    reinterpret_cast<TBaseDriver*>(pgn)->AppendAnother(all.get(), *reinterpret_cast<TBaseDriver*>(native), 0,
                                                       0, nullptr);
    for (TDbBase* base : {pgn, native}) {
        TDbSubsetHandle* subset = Subset_CreateTmp(6);
        Subset_IncludeRange(subset, 0, -1);
        Base_GetCommented(base, subset);
        std::vector<int> kept;
        for (int i = 0; i < 6; ++i)
            if (Subset_Item(subset, i)) kept.push_back(i);
        EXPECT_EQ(kept, (std::vector<int>{1, 2, 4, 5})) << Base_GetBaseType(base);
        Subset_Destroy(subset);
    }
    Base_BaseDestroy(native);
    Base_BaseDestroy(pgn);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
