// The fast reader of native bases: fast reads equal plain reads on bases with
// relocated records, empty groups, empty values and long bodies; window
// moves and transfers; the refusals that keep the plain path; the in-place
// library-reference rewriter; the tree reader; and damaged addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbField.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutInt32(const std::string& file, std::size_t at, std::int32_t value) {
    Bytes bytes = ReadWholeFile(file);
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(bytes.data() + at, &value, 4);
    WriteWholeFile(file, bytes);
}

std::int32_t GetInt32(const std::string& file, std::size_t at) {
    const Bytes bytes = ReadWholeFile(file);
    std::int32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TDbRecord& Rec(const TRecord& record) {
    return *reinterpret_cast<TDbRecord*>(record.Get());
}

// Field f's value as text: the game's PGN, a library reference's number and
// name, or the field's text; emptiness shown.
std::string Describe(const TRecord& record, int f) {
    TDbFieldHandle* handle = record.Field(f);
    TDbField& field = Rec(record).GetField(f);
    std::string text;
    if (field.Type() == kChessField) {
        text = GamePgn(handle);
    } else if (field.Type() == kLibRefField) {
        TDbRecordHandle* library = LibRefField_GetRecord(handle);
        const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
        text = std::to_string(LibRefField_GetIndex(handle)) + ":" + (name ? name : "(null)");
    } else {
        text = field.AsText().ToStdString();
    }
    return (field.IsEmpty() ? "<empty>" : "") + text;
}

// The slot of record n: the n-th set bit of the slot map's bytes.
std::size_t SlotOf(const Bytes& axx, int n) {
    for (std::size_t bit = 0; bit < axx.size() * 8; ++bit)
        if ((axx[bit / 8] & (0x80 >> (bit % 8))) && n-- == 0) return bit;
    return 0;
}

class NativeFastAccess : public NativeExportTest {
protected:
    void SetUp() override {
        NativeExportTest::SetUp();
        player_.Add(1, "~3", "", 2);
        games_.Add(0, "~1", "Players", 0, &player_)
            .Add(0, "~2", "Players", 0, &player_)
            .Add(3, "Date", "F")
            .Add(5, "Result")
            .Add(1, "Event")
            .Add(4, "~22");
    }
    TDbBase* Create(const std::string& leaf, TPatternBuilder& p) {
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), p.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    TDbBase* Open(const std::string& leaf) {
        TDbBase* base = Base_BaseOpen((folder_ / leaf).c_str(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    std::string File(const std::string& leaf, const char* extension) { return folder_ / (leaf + extension); }
    static TNativeBase& Driver(TDbBase* base) { return *reinterpret_cast<TNativeBase*>(base); }
    void SetPlayer(TDbFieldHandle* field, const std::string& name) {
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(field), 0), name.c_str());
    }

    // A base of games: records with relocated Event bodies (so that slots
    // and record numbers part), empty players and events, and one game with
    // a comment of 300,000 bytes; closed again.
    void MakeGames(const std::string& leaf, int count) {
        TDbBase* base = Create(leaf, games_);
        TRecord record(games_.Get());
        Record_LinkToBase(record.Get(), base);
        std::mt19937 random(25);
        for (int i = 0; i < count; ++i) {
            SetPlayer(record.Field(0), i % 7 == 3 ? "" : "Player " + std::to_string(random() % 12));
            SetPlayer(record.Field(1), "Player " + std::to_string(random() % 12));
            auto& date = static_cast<TDbDateField&>(Rec(record).GetField(2));
            date.SetEmpty();
            if (i % 5) {
                date.SetYear(1950 + i % 60);
                date.SetMonth(3);
                date.SetDay(1 + i % 9);
            }
            ResultField_SetValue(record.Field(3), i % 4);
            StringField_SetStr(record.Field(4), i % 6 == 0 ? "" : ("Event " + std::to_string(i)).c_str());
            if (i == count / 2 + 2) {
                SetGame(record.Field(5), ("1. e4 {" + std::string(300000, 'c') + "} e5 2. Nf3").c_str());
            } else {
                SetGame(record.Field(5), i % 9 == 0 ? "" : "1. d4 d5 2. c4 e6 3. Nc3 Nf6");
            }
            ASSERT_EQ(Base_Write(base, 0x10000000, record.Get()), i) << LastError();
            if (i % 4 == 1) {
                // A longer event moves the string group of the record before
                // to the end.
                StringField_SetStr(record.Field(4), ("A longer event name " + std::to_string(i)).c_str());
                ASSERT_EQ(Base_Write(base, i - 1, record.Get()), i - 1) << LastError();
            }
        }
        record.Reset();
        Base_BaseDestroy(base);
    }

    TPatternBuilder player_;
    TPatternBuilder games_;
};

// Every record read by both paths in record order and in random order, field
// by field, on a base with relocated records, empty values, a 300,000-byte
// body and two string groups made empty by 0x80000000.
TEST_F(NativeFastAccess, FastReadsEqualPlainReads) {
    constexpr int kCount = 120;
    MakeGames("G", kCount);
    const std::string a01 = File("G", ".a01");
    const std::int32_t entries = static_cast<std::int32_t>(ReadWholeFile(a01).size() / 4);
    ASSERT_GT(entries, kCount) << "relocations add overflow entries";
    const Bytes axx = ReadWholeFile(File("G", ".axx"));
    ASSERT_NE(SlotOf(axx, 10), 10u) << "slots and record numbers part";
    PutInt32(a01, 4 * SlotOf(axx, 10), INT32_MIN);
    PutInt32(a01, 4 * SlotOf(axx, 20), INT32_MIN);

    TDbBase* base = Open("G");
    TNativeBase& driver = Driver(base);
    TRecord plain(games_.Get());
    TRecord fast(games_.Get());
    Record_LinkToBase(plain.Get(), base);
    Record_LinkToBase(fast.Get(), base);
    driver.EnableFastAccess(&Rec(fast));
    ASSERT_TRUE(driver.FastAccess().IsOn());
    EXPECT_EQ(driver.FastAccess().TouchedGroups(), (std::vector<std::int32_t>{0, 1, 2}));

    std::vector<int> order(kCount);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    int emptyEvents = 0;
    for (const std::vector<int>* run : {&order, &shuffled}) {
        for (const int n : *run) {
            // Stale values in the fast record must be overwritten.
            Rec(fast).GetField(4).SetText(TString::Copy("stale"));
            Rec(plain).GetField(4).SetText(TString::Copy("stale"));
            driver.Read(n, Rec(plain));
            driver.Read(n, Rec(fast));
            for (int f = 0; f < 6; ++f)
                ASSERT_EQ(Describe(fast, f), Describe(plain, f)) << "record " << n << " field " << f;
            emptyEvents += Rec(fast).GetField(4).IsEmpty();
        }
    }
    // Every sixth event is empty unless a longer one replaced it, and the
    // two emptied groups.
    EXPECT_EQ(emptyEvents, 2 * (10 + 2));
    EXPECT_GT(driver.FastAccess().DataWindows().Stats().oversized, 0) << "the long body is read whole";
    Rec(fast).GetField(4).SetText(TString::Copy("stale"));
    driver.Read(10, Rec(fast));
    EXPECT_EQ(Describe(fast, 4), "<empty>") << "0x80000000";

    // A record of the date and the game touches only their groups' files.
    TPatternBuilder some;
    some.Add(3, "Date", "F").Add(4, "~22");
    TRecord part(some.Get());
    driver.EnableFastAccess(&Rec(part));
    ASSERT_TRUE(driver.FastAccess().IsOn());
    EXPECT_EQ(driver.FastAccess().TouchedGroups(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(driver.FastAccess().DataWindows().Count(), 2);
    EXPECT_EQ(driver.FastAccess().AddressWindows().Count(), 1);
    driver.Read(3, Rec(part));
    driver.Read(3, Rec(plain));
    EXPECT_EQ(Describe(part, 0), Describe(plain, 2));
    EXPECT_EQ(Describe(part, 1), Describe(plain, 5));

    // Another record object goes by the plain path while fast access is on.
    Rec(plain).GetField(4).SetText(TString::Copy("stale"));
    driver.Read(2, Rec(plain));
    EXPECT_EQ(Describe(plain, 4), "Event 2");

    Base_DisableFastAccess(base);
    EXPECT_FALSE(driver.FastAccess().IsOn());
    part.Reset();
    plain.Reset();
    fast.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// Reading 0, 1, 2 ... moves a window only when a body crosses its end;
// windows larger than their files shrink to them; fills move at most 65535
// bytes per transfer; writes made while the reader is on are seen.
TEST_F(NativeFastAccess, WindowsMoveOnlyWhenABodyCrossesTheirEnd) {
    TPatternBuilder p;
    p.Add(1, "S");
    TDbBase* base = Create("W", p);
    TRecord record(p.Get());
    // 5000 records of a 1-byte length and a 100-byte string: 505,000 bytes.
    for (int i = 0; i < 5000; ++i) {
        const std::string text(100, static_cast<char>('a' + i % 26));
        StringField_SetStr(record.Field(0), text.c_str());
        ASSERT_EQ(Base_Write(base, 0x10000000, record.Get()), i);
    }
    TNativeBase& driver = Driver(base);
    driver.EnableFastAccess(&Rec(record));
    const TNativeRecordIO& io = driver.FastAccess();
    ASSERT_TRUE(io.IsOn());
    // The window starts at the data file's current position (its end after
    // the writes): the first read moves it to 0.
    const std::int64_t startFills = io.DataWindows().Stats().fills;
    EXPECT_EQ(io.AddressWindows().Size(0), 5000) << "the address window shrinks to its file";
    EXPECT_EQ(io.AddressWindows().First(0), 0);
    EXPECT_EQ(io.DataWindows().Size(0), TNativeRecordIO::kDataWindow);
    for (int i = 0; i < 5000; ++i) {
        driver.Read(i, Rec(record));
        ASSERT_EQ(std::string(StringField_GetStrPtr(record.Field(0))),
                  std::string(100, static_cast<char>('a' + i % 26)))
            << i;
    }
    // [0, 250000), then at the body of record 2475 (249,976) and at that of
    // record 4950 (499,951), where it shrinks to the rest of the file.
    EXPECT_EQ(io.DataWindows().Stats().fills - startFills, 3);
    EXPECT_EQ(io.DataWindows().First(0), 499951);
    EXPECT_EQ(io.DataWindows().End(0), 505000);
    EXPECT_EQ(io.AddressWindows().Stats().fills, 1);
    EXPECT_LE(io.DataWindows().Stats().largestTransfer, 65535);
    EXPECT_GE(io.DataWindows().Stats().transfers, 2 * 4 + 1) << "250,000 bytes take four transfers";

    // A rewrite while the reader is on reads back new.
    StringField_SetStr(record.Field(0), "rewritten past the window");
    ASSERT_EQ(Base_Write(base, 7, record.Get()), 7);
    driver.Read(7, Rec(record));
    EXPECT_STREQ(StringField_GetStrPtr(record.Field(0)), "rewritten past the window");
    driver.Read(8, Rec(record));
    EXPECT_EQ(std::string(StringField_GetStrPtr(record.Field(0))), std::string(100, 'i'));
    record.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// A string field named by the meaning of a stored library reference keeps
// fast access off; Read goes on by the plain path.
TEST_F(NativeFastAccess, AStringForALibraryFieldKeepsFastAccessOff) {
    MakeGames("S", 5);
    TDbBase* base = Open("S");
    TRecord full(games_.Get());
    ASSERT_EQ(Base_Read(base, 1, full.Get()), 1);
    const std::string white = Describe(full, 0);
    TPatternBuilder p;
    p.Add(1, "~1").Add(5, "Result");
    TRecord strings(p.Get());
    Base_EnableFastAccess(base, strings.Get());
    EXPECT_FALSE(Driver(base).FastAccess().IsOn());
    EXPECT_EQ(Driver(base).FastAccess().DataWindows().Count(), 0) << "the refused plan is freed";
    ASSERT_EQ(Base_Read(base, 1, strings.Get()), 1) << LastError();
    EXPECT_EQ(std::string(StringField_GetStrPtr(strings.Field(0))), white.substr(white.find(':') + 1));
    EXPECT_NE(white.find(":Player"), std::string::npos);
    strings.Reset();
    full.Reset();
    Base_BaseDestroy(base);
}

class NativeLibRefRemap : public NativeFastAccess {
protected:
    // The references of every record, plain.
    std::vector<std::pair<int, int>> References(TDbBase* base) {
        std::vector<std::pair<int, int>> refs;
        TPatternBuilder p;
        p.Add(0, "~1", "Players", 0, &player_).Add(0, "~2", "Players", 0, &player_);
        TRecord r(p.Get());
        for (int n = 0; n < Base_GetBaseLength(base); ++n) {
            EXPECT_EQ(Base_Read(base, n, r.Get()), 1) << LastError();
            refs.emplace_back(LibRefField_GetIndex(r.Field(0)), LibRefField_GetIndex(r.Field(1)));
        }
        return refs;
    }
};

TEST_F(NativeLibRefRemap, RewritesReferencesInPlace) {
    MakeGames("R", 40);
    std::vector<std::int32_t> table(12);
    for (int i = 0; i < 12; ++i) table[static_cast<std::size_t>(i)] = 11 - i;
    table[5] = 100;

    TDbBase* base = Open("R");
    const std::vector<std::pair<int, int>> before = References(base);
    TPatternBuilder p;
    p.Add(0, "~1", "Players", 0, &player_).Add(0, "~2", "Players", 0, &player_);
    TRecord refs(p.Get());
    TNativeBase& driver = Driver(base);
    driver.EnableFastAccess(&Rec(refs));
    TNativeRecordIO& io = driver.FastAccess();
    // The window holds the old bytes before the rewrite.
    for (int n = 0; n < 40; ++n) driver.Read(n, Rec(refs));
    ASSERT_TRUE(io.BeginLibRefRemap(table.data(), 12));
    for (int n = 0; n < 40; ++n) io.RemapLibRefs(n);
    io.EndLibRefRemap();
    const auto mapped = [&](int v) {
        if (v < 0) return -1;
        return table[static_cast<std::size_t>(v)];
    };
    // Read through the fast path: the window follows what was written.
    // (Number 100 lies past the library and reads as no reference.)
    for (int n = 0; n < 40; ++n) {
        driver.Read(n, Rec(refs));
        const int white = LibRefField_GetIndex(refs.Field(0));
        const int expected = mapped(before[static_cast<std::size_t>(n)].first);
        EXPECT_EQ(white, expected == 100 ? -1 : expected) << n;
    }
    Base_DisableFastAccess(base);
    const std::vector<std::pair<int, int>> after = References(base);
    int none = 0;
    for (int n = 0; n < 40; ++n) {
        const auto [w, b] = before[static_cast<std::size_t>(n)];
        none += w < 0;
        const int expected = mapped(w);
        EXPECT_EQ(after[static_cast<std::size_t>(n)].first, expected == 100 ? -1 : expected) << n;
        EXPECT_EQ(after[static_cast<std::size_t>(n)].second, mapped(b) == 100 ? -1 : mapped(b)) << n;
    }
    EXPECT_GT(none, 0) << "stored FF FF FF stays";
    refs.Reset();
    Base_BaseDestroy(base);

    // The stored bytes: FF FF FF stays, 05 00 00 becomes table[5] = 100.
    const Bytes fixed = ReadWholeFile(File("R", ".d00"));
    bool sawNone = false, saw100 = false;
    for (std::size_t at = 0; at + 10 <= fixed.size(); at += 10) {
        sawNone |= fixed[at] == 0xFF && fixed[at + 1] == 0xFF && fixed[at + 2] == 0xFF;
        saw100 |= (fixed[at] == 100 || fixed[at + 3] == 100) && fixed[at + 1] == 0 && fixed[at + 2] == 0;
    }
    EXPECT_TRUE(sawNone);
    EXPECT_TRUE(saw100);
}

TEST_F(NativeLibRefRemap, OrderAndJumpsGiveTheSameFilesAndUnfitPlansChangeNothing) {
    MakeGames("A", 60);
    std::vector<std::int32_t> table = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind("A.", 0) == 0)
            std::filesystem::copy_file(entry.path(), folder_ / ("B" + leaf.substr(1)));
    }
    const Bytes original = ReadWholeFile(File("A", ".d00"));

    TPatternBuilder refsWithEvent, eventOnly, refsWithResult, none;
    refsWithEvent.Add(0, "~1", "Players", 0, &player_).Add(1, "Event");
    eventOnly.Add(1, "Event");
    refsWithResult.Add(0, "~1", "Players", 0, &player_).Add(5, "Result");
    none.Add(1, "Nothing stored");
    TDbBase* base = Open("A");
    TNativeBase& driver = Driver(base);
    for (auto [name, builder] :
         {std::pair{"two groups", &refsWithEvent}, std::pair{"variable group", &eventOnly},
          std::pair{"not 3 bytes wide", &refsWithResult}, std::pair{"no field", &none}}) {
        TRecord r(builder->Get());
        driver.EnableFastAccess(&Rec(r));
        EXPECT_FALSE(driver.FastAccess().BeginLibRefRemap(table.data(), 12)) << name;
        driver.FastAccess().RemapLibRefs(3);
        Base_DisableFastAccess(base);
        r.Reset();
    }
    Base_Update(base);
    EXPECT_EQ(ReadWholeFile(File("A", ".d00")), original) << "refused plans change nothing";

    TPatternBuilder p;
    p.Add(0, "~1", "Players", 0, &player_).Add(0, "~2", "Players", 0, &player_);
    const auto remap = [&](TDbBase* b, const std::vector<int>& order) {
        TRecord refs(p.Get());
        Driver(b).EnableFastAccess(&Rec(refs));
        TNativeRecordIO& io = Driver(b).FastAccess();
        ASSERT_TRUE(io.BeginLibRefRemap(table.data(), 12));
        for (const int n : order) io.RemapLibRefs(n);
        io.EndLibRefRemap();
        Base_DisableFastAccess(b);
        refs.Reset();
    };
    std::vector<int> inOrder(60);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    remap(base, inOrder);
    Base_BaseDestroy(base);
    base = Open("B");
    std::vector<int> jumps = inOrder;
    std::shuffle(jumps.begin(), jumps.end(), std::mt19937(3));
    // 0 starts a walk in the middle of the jumps, which then goes on.
    remap(base, jumps);
    Base_BaseDestroy(base);
    EXPECT_NE(ReadWholeFile(File("A", ".d00")), original);
    EXPECT_EQ(ReadWholeFile(File("A", ".d00")), ReadWholeFile(File("B", ".d00")));
    EXPECT_EQ(LastError(), "");
}

class NativeTreeRead : public NativeFastAccess {};

TEST_F(NativeTreeRead, BodiesAndResultBytes) {
    TPatternBuilder p;
    p.Add(3, "Date", "Y").Add(5, "Result").Add(4, "~22");
    TDbBase* base = Create("T", p);
    TRecord record(p.Get());
    const char* games[] = {
        "1. e4 e5 2. Nf3", "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7", "",
        "1. d4 d5",
        nullptr,  // 300,000-byte comment
        "1. c4",
    };
    for (int i = 0; i < 6; ++i) {
        ResultField_SetValue(record.Field(1), i % 4);
        const std::string text = games[i] ? games[i] : "1. e4 {" + std::string(300000, 'x') + "} e5";
        SetGame(record.Field(2), text.c_str());
        ASSERT_EQ(Base_Write(base, 0x10000000, record.Get()), i) << LastError();
    }
    record.Reset();
    Base_BaseDestroy(base);
    // Record 5's address entry says "no data".
    PutInt32(File("T", ".a02"), 5 * 4, INT32_MIN);
    const Bytes data = ReadWholeFile(File("T", ".d02"));

    base = Open("T");
    TNativeBase& driver = Driver(base);
    TPatternBuilder tree;
    tree.Add(5, "Result").Add(4, "~22");
    TRecord r(tree.Get());
    driver.EnableFastAccess(&Rec(r));
    TNativeRecordIO& io = driver.FastAccess();
    std::int32_t length = -1;
    ASSERT_TRUE(io.BeginTreeRead(&length));
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(io.ReadTreeFixedByte(n), n % 4) << n;
        const std::uint8_t* body = io.ReadTreeGameBody(n);
        if (n == 1 || n == 5) {
            EXPECT_EQ(body, nullptr) << n << ": a set-up game, no data";
            continue;
        }
        ASSERT_NE(body, nullptr) << n;
        const std::int32_t entry = GetInt32(File("T", ".a02"), static_cast<std::size_t>(n) * 4);
        std::size_t pos = static_cast<std::size_t>(entry);
        std::uint32_t stored = 0;
        ASSERT_TRUE(DecodeBodyLength(data.data(), data.size(), &pos, &stored));
        EXPECT_EQ(length, static_cast<std::int32_t>(stored)) << n;
        EXPECT_TRUE(std::equal(body, body + length, data.begin() + static_cast<std::ptrdiff_t>(pos))) << n;
        if (n == 4) {
            EXPECT_GT(length, 300000) << "read whole past the window";
        }
    }
    Base_DisableFastAccess(base);

    // Plans that do not fit.
    TPatternBuilder one, three, strings;
    one.Add(5, "Result");
    three.Add(3, "Date", "Y").Add(5, "Result").Add(4, "~22");
    strings.Add(4, "~22");
    for (TPatternBuilder* b : {&one, &three, &strings}) {
        TRecord unfit(b->Get());
        driver.EnableFastAccess(&Rec(unfit));
        EXPECT_FALSE(driver.FastAccess().BeginTreeRead(&length));
        EXPECT_EQ(driver.FastAccess().ReadTreeGameBody(0), nullptr);
        Base_DisableFastAccess(base);
        unfit.Reset();
    }
    r.Reset();
    Base_BaseDestroy(base);

    // An offset past the data file.
    PutInt32(File("T", ".a02"), 3 * 4, static_cast<std::int32_t>(data.size() + 1));
    base = Open("T");
    TRecord again(tree.Get());
    Driver(base).EnableFastAccess(&Rec(again));
    ASSERT_TRUE(Driver(base).FastAccess().BeginTreeRead(&length));
    EXPECT_EQ(ReportOf([&] { Driver(base).FastAccess().ReadTreeGameBody(3); }),
              "Error # 945\nBase corrupted!\nRecord Number: 4, invalid address");
    again.Reset();
    Base_BaseDestroy(base);
}

// Damaged addresses and length headers stop the fast reader as they stop the
// plain one, without reading outside a window or a file.
TEST_F(NativeFastAccess, DamagedAddressesAreReportedAsByThePlainPath) {
    TPatternBuilder p;
    p.Add(1, "S").Add(1, "T");
    TDbBase* base = Create("D", p);
    TRecord record(p.Get());
    for (int i = 0; i < 4; ++i) {
        StringField_SetStr(record.Field(0), "abc");
        StringField_SetStr(record.Field(1), "defgh");
        ASSERT_EQ(Base_Write(base, 0x10000000, record.Get()), i);
    }
    record.Reset();
    Base_BaseDestroy(base);
    const Bytes addresses = ReadWholeFile(File("D", ".a01"));
    const Bytes data = ReadWholeFile(File("D", ".d01"));
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"offset past the file", [&] { PutInt32(File("D", ".a01"), 8, 1000); }},
        {"overflow entry negative",
         [&] {
             PutInt32(File("D", ".a01"), 8, -1);
             PutInt32(File("D", ".a01"), 4, -3);
         }},
        {"bodies past the file",
         [&] {
             Bytes d = data;
             d[d.size() - 10] = 0x7F;  // record 3's first length: 127
             WriteWholeFile(File("D", ".d01"), d);
             PutInt32(File("D", ".a01"), 8, static_cast<std::int32_t>(d.size() - 10));
         }},
        {"header at the end",
         [&] { PutInt32(File("D", ".a01"), 8, static_cast<std::int32_t>(data.size())); }},
        {"header cut short",
         [&] {
             Bytes d = data;
             d.back() = 0x85;
             WriteWholeFile(File("D", ".d01"), d);
             PutInt32(File("D", ".a01"), 8, static_cast<std::int32_t>(d.size() - 1));
         }},
    };
    for (const Case& c : cases) {
        WriteWholeFile(File("D", ".a01"), addresses);
        WriteWholeFile(File("D", ".d01"), data);
        c.damage();
        base = Open("D");
        TRecord plain(p.Get());
        TRecord fast(p.Get());
        Driver(base).EnableFastAccess(&Rec(fast));
        const std::string expected = ReportOf([&] { Driver(base).Read(2, Rec(plain)); });
        EXPECT_EQ(expected, "Error # 945\nBase corrupted!\nRecord Number: 2, invalid address") << c.name;
        EXPECT_EQ(ReportOf([&] { Driver(base).Read(2, Rec(fast)); }), expected) << c.name;
        Driver(base).Read(0, Rec(fast));
        EXPECT_STREQ(StringField_GetStrPtr(fast.Field(1)), "defgh") << c.name << ": the reader goes on";
        plain.Reset();
        fast.Reset();
        Base_BaseDestroy(base);
    }
}

}  // namespace
}  // namespace vqdb::test
