// Keyed native bases under long runs of writes: appends by key, writes in
// key order, rewrites that change or keep a record's key, deletions,
// appends from other bases, library maintenance and reopening, checked
// against a model after every step — each write's position, every record
// read back, the key index in key order and, at the end, its file bytes.
// The driver keeps the key index and the stored keys in memory between
// writes; these runs catch a copy that misses a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/exports/tests/NativeTestSupport.h"

namespace vqdb::test {
namespace {

constexpr int kAppend = 0x10000000;
constexpr int kInKeyOrder = 0x10000001;

// Lower-case names of 1 to 3 letters from a small alphabet: many repeats.
std::string RandomName(std::mt19937& random) {
    std::string name(1 + random() % 3, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 5);
    return name;
}

// The report (a dialog, not fatal) of an append whose destination held
// `known` of the `offered` records' keys.
std::string ExistingKeysReport(int known, int offered) {
    return "1 4 Error # 2104\nRecords not appended: their keys are in the base\n" + std::to_string(known) +
           " of " + std::to_string(offered) + (offered == 1 ? " record" : " records") +
           " not appended: a record with an equal key is in the base";
}

struct Row {
    std::string name;
    int value = 0;
};

class NativeKeyedWrites : public NativeExportTest {
protected:
    // Record numbers in key order.
    static std::vector<int> KeyOrder(const std::vector<Row>& rows) {
        std::vector<int> order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return rows[static_cast<std::size_t>(a)].name < rows[static_cast<std::size_t>(b)].name;
        });
        return order;
    }
    static int PositionOf(const std::vector<Row>& rows, int record) {
        const std::vector<int> order = KeyOrder(rows);
        return static_cast<int>(std::find(order.begin(), order.end(), record) - order.begin());
    }
    // Every record of the source appended to the destination.
    static int AppendAll(TDbBase* source, TDbBase* destination, int flags) {
        TDbSubsetHandle* subset = Subset_CreateTmp(Base_GetBaseLength(source));
        if (Base_GetBaseLength(source) > 0) Subset_IncludeRange(subset, 0, -1);
        const int appended = Base_AppendAnother(source, destination, subset, 0, flags, nullptr);
        Subset_Destroy(subset);
        return appended;
    }
    static int RecordNamed(const std::vector<Row>& rows, const std::string& name) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // The base holds the rows, and its positions follow the key order.
    void Check(TDbBase* base, const std::vector<Row>& rows, TRecord& back, const std::string& step) {
        ASSERT_EQ(Base_GetBaseLength(base), static_cast<int>(rows.size())) << step;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(Base_Read(base, static_cast<int>(i), back.Get()), 1) << step << LastError();
            ASSERT_EQ(StringField_GetStrPtr(back.Field(0)), rows[i].name) << step << " record " << i;
            ASSERT_EQ(IntField_GetValue(back.Field(1)), rows[i].value) << step << " record " << i;
        }
        const std::vector<int> order = KeyOrder(rows);
        for (std::size_t p = 0; p < order.size(); ++p)
            ASSERT_EQ(Base_UnsortedFromSorted(base, static_cast<int>(p)), order[p])
                << step << " position " << p;
    }
};

// One keyed base on disk and its model through random writes, deletions,
// appends from a second keyed base, and reopening.
TEST_F(NativeKeyedWrites, RandomWritesFollowTheModel) {
    TPatternBuilder p;
    p.Add(2, "N", "4").Add(1, "Name", "", 2);
    // The key is the second stored field of its group: fields are found by
    // name, so the record's own order is name, value.
    TPatternBuilder r;
    r.Add(1, "Name", "", 2).Add(2, "N", "4");
    const std::string name = folder_ / "K";
    TDbBase* base = Base_BaseCreate(name.c_str(), p.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    std::vector<Row> rows;
    std::set<int> deleted;
    std::mt19937 random(39);
    TRecord record(r.Get());
    TRecord back(r.Get());
    int others = 0;
    for (int step = 0; step < 400; ++step) {
        const std::string what = "step " + std::to_string(step);
        const unsigned kind = random() % 20;
        if (kind == 0) {
            // Reopened: the copies are taken again from the files.
            Base_BaseDestroy(base);
            base = Base_BaseOpen(name.c_str(), 0);
            ASSERT_NE(base, nullptr) << what << LastError();
        } else if (kind == 1 && !rows.empty()) {
            const int n = static_cast<int>(random() % rows.size());
            Base_ToggleDelete(base, n);
            if (!deleted.erase(n)) deleted.insert(n);
            ASSERT_EQ(Base_IsDeleted(base, n), deleted.count(n) ? 1 : 0) << what;
        } else if (kind == 2) {
            // A second keyed base appended: its new names arrive as new
            // records, its names already here are skipped.
            const std::string otherName = folder_ / ("O" + std::to_string(others++));
            TDbBase* other = Base_BaseCreate(otherName.c_str(), p.Get(), 0);
            ASSERT_NE(other, nullptr) << LastError();
            std::map<std::string, int> added;
            for (int i = 0; i < 6; ++i) {
                const std::string n = RandomName(random);
                const int value = static_cast<int>(random() % 1000);
                StringField_SetStr(record.Field(0), n.c_str());
                IntField_SetValue(record.Field(1), value);
                ASSERT_GE(Base_Write(other, kAppend, record.Get()), 0) << LastError();
                added.emplace(n, value);
            }
            // Flags 0 copies the stored bytes, 2 writes record by record.
            const int flags = static_cast<int>(random() % 2) * 2;
            const int appended = AppendAll(other, base, flags);
            Base_BaseDestroy(other);
            ASSERT_GE(appended, 0) << what << " flags " << flags << LastError();
            int fresh = 0;
            for (const auto& [n, value] : added) fresh += RecordNamed(rows, n) < 0 ? 1 : 0;
            ASSERT_EQ(Base_GetBaseLength(base), static_cast<int>(rows.size()) + fresh)
                << what << " flags " << flags;
            const int known = static_cast<int>(added.size()) - fresh;
            EXPECT_EQ(LastDialog(),
                      known == 0 ? "" : ExistingKeysReport(known, static_cast<int>(added.size())))
                << what << " flags " << flags;
            // The new records take numbers in an order of the append's own:
            // the model takes them as read.
            for (int i = static_cast<int>(rows.size()); i < Base_GetBaseLength(base); ++i) {
                ASSERT_EQ(Base_Read(base, i, back.Get()), 1) << what;
                Row row{StringField_GetStrPtr(back.Field(0)), IntField_GetValue(back.Field(1))};
                ASSERT_EQ(RecordNamed(rows, row.name), -1) << what << " " << row.name << " twice";
                ASSERT_EQ(added.at(row.name), row.value) << what;
                rows.push_back(row);
            }
        } else {
            Row row{RandomName(random), static_cast<int>(random() % 1000)};
            StringField_SetStr(record.Field(0), row.name.c_str());
            IntField_SetValue(record.Field(1), row.value);
            const int existing = RecordNamed(rows, row.name);
            const bool rewrite = !rows.empty() && random() % 3 == 0;
            const int request =
                rewrite ? static_cast<int>(random() % rows.size()) : (random() % 2 ? kAppend : kInKeyOrder);
            const int got = Base_Write(base, request, record.Get());
            int want;
            if (existing >= 0 && existing != (rewrite ? request : -1)) {
                // An equal key elsewhere: nothing written.
                want = PositionOf(rows, existing);
            } else if (rewrite) {
                rows[static_cast<std::size_t>(request)] = row;
                want = PositionOf(rows, request);
            } else {
                rows.push_back(row);
                want = PositionOf(rows, static_cast<int>(rows.size()) - 1);
            }
            ASSERT_EQ(got, want) << what << " " << row.name << " request " << request << LastError();
        }
        Check(base, rows, back, what);
        if (HasFatalFailure()) break;
    }
    record.Reset();
    back.Reset();
    Base_Update(base);
    std::vector<int> stored(rows.size());
    const std::vector<std::uint8_t> index = ReadWholeFile(name + ".iii");
    ASSERT_EQ(index.size(), stored.size() * 4);
    std::memcpy(stored.data(), index.data(), index.size());
    EXPECT_EQ(stored, KeyOrder(rows));
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// A player library filled through games: names found again after library
// maintenance dropped names no game uses and renumbered it in new files, after an append from another
// base brought names of its own, and after reopening.
TEST_F(NativeKeyedWrites, LibraryKeysSurviveMaintenanceAndAppends) {
    TPatternBuilder player;
    player.Add(1, "~12").Add(1, "~3", "", 2);
    TPatternBuilder games;
    games.Add(0, "~1", "Players", 0, &player).Add(0, "~2", "Players", 0, &player).Add(2, "N", "4");
    const std::string name = folder_ / "G";
    TDbBase* base = Base_BaseCreate(name.c_str(), games.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> played;
    const auto player_of = [](TDbFieldHandle* field) {
        return std::string(StringField_GetStrPtr(Record_GetField(LibRefField_GetRecord(field), 1)));
    };
    // n games appended, or with `over` games 0 to n - 1 written over with
    // names of other letters.
    const auto write = [&](TDbBase* into, int n, std::vector<std::pair<std::string, std::string>>& list,
                           bool over = false) {
        TRecord record(games.Get());
        for (int i = 0; i < n; ++i) {
            std::pair<std::string, std::string> g{RandomName(random), RandomName(random)};
            if (over)
                for (std::string* name : {&g.first, &g.second})
                    for (char& c : *name) c = static_cast<char>(c + 5);
            const int at = over ? i : static_cast<int>(list.size());
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(record.Field(0)), 1), g.first.c_str());
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(record.Field(1)), 1), g.second.c_str());
            IntField_SetValue(record.Field(2), at);
            ASSERT_EQ(Base_Write(into, over ? at : kAppend, record.Get()), at) << LastError();
            if (over)
                list[static_cast<std::size_t>(at)] = g;
            else
                list.push_back(g);
        }
    };
    // Every game reads back its names, and the library holds each name
    // once, in key order (with `unused`, names no game uses may stay).
    const auto check = [&](const std::string& step, bool unused = false) {
        std::set<std::string> names;
        TRecord back(games.Get());
        ASSERT_EQ(Base_GetBaseLength(base), static_cast<int>(played.size())) << step;
        for (std::size_t i = 0; i < played.size(); ++i) {
            ASSERT_EQ(Base_Read(base, static_cast<int>(i), back.Get()), 1) << step << LastError();
            ASSERT_EQ(player_of(back.Field(0)), played[i].first) << step << " game " << i;
            ASSERT_EQ(player_of(back.Field(1)), played[i].second) << step << " game " << i;
            names.insert(played[i].first);
            names.insert(played[i].second);
        }
        back.Reset();
        TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
        ASSERT_NE(library, nullptr) << LastError();
        TRecord entry(player.Get());
        std::vector<std::string> inOrder;
        for (int pos = 0; pos < Base_GetBaseLength(library); ++pos) {
            ASSERT_EQ(Base_Read(library, Base_UnsortedFromSorted(library, pos), entry.Get()), 1) << step;
            inOrder.push_back(StringField_GetStrPtr(Record_GetField(entry.Get(), 1)));
        }
        entry.Reset();
        Base_BaseDestroy(library);
        if (unused) {
            EXPECT_EQ(std::adjacent_find(inOrder.begin(), inOrder.end(), std::greater_equal<>()),
                      inOrder.end())
                << step << ": not in strict key order";
            for (const std::string& n : names)
                EXPECT_TRUE(std::binary_search(inOrder.begin(), inOrder.end(), n)) << step << " " << n;
        } else {
            EXPECT_EQ(inOrder, std::vector<std::string>(names.begin(), names.end())) << step;
        }
    };

    write(base, 150, played);
    check("written");
    // Names that only the games written over used go in the compress, which
    // renumbers the library in new files and the games' references.
    write(base, 40, played, true);
    check("written over", true);
    ASSERT_NE(Base_LibraryCompress(base), nullptr) << LastError();
    check("compressed");
    write(base, 100, played);
    check("after the compress");

    const std::string otherName = folder_ / "H";
    TDbBase* other = Base_BaseCreate(otherName.c_str(), games.Get(), 0);
    ASSERT_NE(other, nullptr);
    std::vector<std::pair<std::string, std::string>> theirs;
    write(other, 80, theirs);
    ASSERT_EQ(AppendAll(other, base, 1), 80) << LastError();
    Base_BaseDestroy(other);
    for (auto& g : theirs) played.push_back(g);
    write(base, 60, played);
    check("after the append");

    Base_BaseDestroy(base);
    base = Base_BaseOpen(name.c_str(), 0);
    ASSERT_NE(base, nullptr);
    write(base, 60, played);
    check("reopened");
    Base_BaseDestroy(base);
    base = nullptr;
    EXPECT_EQ(LastError(), "");
}

// Appends into a base keyed by a unique date: the records whose dates the
// base holds are refused, and each append reports how many (Error 2104, not
// fatal) beside the number it appended, on every path: from a PGN base,
// from an unkeyed native base (stored bytes, or record by record), from a
// keyed native base into one that holds some of its keys.
TEST_F(NativeKeyedWrites, RefusedKeysAreReported) {
    // 40 games on 13 dates.
    std::string pgn;
    for (int i = 0; i < 40; ++i)
        pgn += "[Event \"E" + std::to_string(i) + "\"]\n[Date \"2001.01." + (i % 13 < 9 ? "0" : "") +
               std::to_string(i % 13 + 1) + "\"]\n[Result \"*\"]\n\n1. e4 e5 *\n\n";
    WriteWholeFile(folder_ / "games.pgn", std::vector<std::uint8_t>(pgn.begin(), pgn.end()));
    TDbBase* games = Base_BaseOpen((folder_ / "games").c_str(), 2);
    ASSERT_NE(games, nullptr) << LastError();
    ASSERT_EQ(Base_GetBaseLength(games), 40);
    TPatternBuilder keyed, plain;
    keyed.Add(3, "~15", "F", 2).Add(4, "~22");
    plain.Add(3, "~15", "F").Add(4, "~22");
    const auto create = [&](const std::string& leaf, TPatternBuilder& p) {
        TDbBase* base = Base_BaseCreate((folder_ / leaf).c_str(), p.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    };
    // The games' dates in an unkeyed native base, and the first five
    // dates in a keyed one.
    TDbBase* unkeyed = create("unkeyed", plain);
    ASSERT_EQ(AppendAll(games, unkeyed, 0), 40) << LastError();
    TDbBase* firstDates = create("first", keyed);
    {
        TDbSubsetHandle* five = Subset_CreateTmp(40);
        Subset_IncludeRange(five, 0, 5);
        ASSERT_EQ(Base_AppendAnother(games, firstDates, five, 0, 0, nullptr), 5) << LastError();
        Subset_Destroy(five);
    }
    TDbBase* allDates = create("all", keyed);
    ASSERT_EQ(AppendAll(games, allDates, 0), 13);
    EXPECT_EQ(LastDialog(), ExistingKeysReport(27, 40));

    struct Case {
        const char* name;
        TDbBase* source;
        bool seeded;  // the destination holds the first five dates
        int flags;
        int appended;
        int known;
        int offered;
    };
    const Case cases[] = {
        {"PGN games", games, false, 0, 13, 27, 40},
        {"PGN games into a base holding five dates", games, true, 0, 8, 32, 40},
        {"unkeyed native base", unkeyed, false, 0, 13, 27, 40},
        {"unkeyed native base, record by record", unkeyed, false, 2, 13, 27, 40},
        {"keyed native base into one holding five dates", allDates, true, 0, 8, 5, 13},
        {"keyed native base into one holding five dates, record by record", allDates, true, 2, 8, 5, 13},
        {"keyed native base into an empty one", allDates, false, 0, 13, 0, 13},
    };
    int n = 0;
    for (const Case& c : cases) {
        TDbBase* destination = create("d" + std::to_string(n++), keyed);
        ASSERT_NE(destination, nullptr);
        if (c.seeded) {
            ASSERT_EQ(AppendAll(firstDates, destination, 0), 5) << c.name << LastError();
        }
        EXPECT_EQ(AppendAll(c.source, destination, c.flags), c.appended) << c.name;
        EXPECT_EQ(LastDialog(), c.known == 0 ? "" : ExistingKeysReport(c.known, c.offered)) << c.name;
        EXPECT_EQ(LastError(), "") << c.name;
        EXPECT_EQ(Base_GetBaseLength(destination), 13) << c.name;
        Base_BaseDestroy(destination);
    }
    for (TDbBase* base : {allDates, firstDates, unkeyed, games}) Base_BaseDestroy(base);
}

// Text keys are compared with their stored bytes; their plain twin decodes
// each key into a field first. The same writes, with reopening (keys taken
// again from the files), under both give the same positions, errors, order
// and index bytes, over texts where collation and byte order differ: case,
// Cyrillic letters (Windows-1251) and ё, spaces, signs, digits, the empty
// text.
TEST_F(NativeKeyedWrites, StoredTextKeysCompareAsTheirDecodedTwin) {
    const char letters[] = {'a', 'A', 'b',    'B',    'z',    ' ',    '-',    '.',
                            '1', '9', '\xe0', '\xc0', '\xb8', '\xa8', '\xff', '\xdf'};
    struct Run {
        std::vector<std::string> steps;
        std::vector<int> order;
        std::vector<std::uint8_t> index;
    };
    const auto run = [&](bool decode, const std::string& file) {
        TNativeBase::DecodeTextKeysForTests(decode);
        Run out;
        TPatternBuilder p;
        p.Add(2, "N", "4").Add(1, "Name", "", 2);
        TPatternBuilder r;
        r.Add(1, "Name", "", 2).Add(2, "N", "4");
        const std::string name = folder_ / file;
        TDbBase* base = Base_BaseCreate(name.c_str(), p.Get(), 0);
        if (!base) {
            ADD_FAILURE() << LastError();
            return out;
        }
        std::mt19937 random(2026);
        TRecord record(r.Get());
        for (int step = 0; step < 600; ++step) {
            if (random() % 50 == 0) {
                Base_BaseDestroy(base);
                base = Base_BaseOpen(name.c_str(), 0);
                if (!base) {
                    ADD_FAILURE() << "step " << step << LastError();
                    return out;
                }
            }
            std::string text(random() % 5, 'a');
            for (char& c : text) c = letters[random() % sizeof letters];
            StringField_SetStr(record.Field(0), text.c_str());
            IntField_SetValue(record.Field(1), step);
            const int count = Base_GetBaseLength(base);
            const unsigned kind = random() % 3;
            const int request = kind == 0                 ? kAppend
                                : kind == 1 || count == 0 ? kInKeyOrder
                                                          : static_cast<int>(random() % count);
            const int got = Base_Write(base, request, record.Get());
            out.steps.push_back(text + " " + std::to_string(request) + " -> " + std::to_string(got) +
                                LastError());
        }
        for (int k = 0; k < Base_GetBaseLength(base); ++k)
            out.order.push_back(Base_UnsortedFromSorted(base, k));
        record.Reset();
        Base_BaseDestroy(base);
        out.index = ReadWholeFile(name + ".iii");
        return out;
    };
    const Run stored = run(false, "S");
    const Run decoded = run(true, "D");
    TNativeBase::DecodeTextKeysForTests(false);
    ASSERT_EQ(stored.steps.size(), decoded.steps.size());
    for (std::size_t i = 0; i < stored.steps.size(); ++i)
        ASSERT_EQ(stored.steps[i], decoded.steps[i]) << "step " << i;
    EXPECT_GT(stored.order.size(), 100u);
    EXPECT_EQ(stored.order, decoded.order);
    EXPECT_EQ(stored.index, decoded.index);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
