// The library records by their texts: the open-addressing table beside its
// plain twin, on texts that look alike in the plain key's own form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "db/records/record/TLibraryTexts.h"
#include "db/records/tests/FieldTestUtil.h"

namespace vqdb {
namespace {

using test::Desc;

// A name, a field packed by the field itself and a nested reference.
TDbRecordPattern PlayerPattern() {
    auto country = std::make_unique<TDbRecordPattern>();
    country->Add(Desc(kStringField, "Name"));
    TDbRecordPattern player;
    player.Add(Desc(kStringField, "~3"));
    player.Add(Desc(kSexField, "~6"));
    player.Add(Desc(kLibRefField, "~13", "countries", kFlagRefOnly)).subpattern = std::move(country);
    return player;
}

struct TPlayer {
    std::string name;
    std::int32_t sex;
    std::int32_t country;
};

TEST(LibraryTexts, FindsWhatThePlainTwinFinds) {
    std::vector<TPlayer> players = {
        {"", 0, -1},
        {"Tal", 0, -1},
        {"Tal", 0, -1},
        {"tal", 0, -1},
        {"Tal ", 0, -1},
        {"Tal", 1, -1},
        {"Tal", 0, 0},
        {"Tal", 0, 1},
        {"Tal", 2, 1},
        {"3:Tal\n", 0, -1},
        {"Tal\n0\n", 0, -1},
        {std::string("Tal\0x", 5), 0, -1},
        {std::string("Tal\0y", 5), 0, -1},
        {"Botvinnik, Mikhail", 0, -1},
        {"Botvinnik, Mikhail.", 0, -1},
        {"Botvinnik, Mikhaim", 0, -1},
        {"12345678", 0, -1},
        {"123456789", 0, -1},
        {"12345678", 0, -1},
        {std::string(300, 'x'), 0, 7},
        {std::string(299, 'x') + "y", 0, 7},
    };
    // Enough names for the table to grow several times, each seen twice.
    for (int i = 0; i < 1500; ++i) {
        const int k = i % 700;
        players.push_back({"Player " + std::to_string(k), k % 3, k % 5 - 1});
    }

    const TDbRecordPattern pattern = PlayerPattern();
    TDbRecord record(pattern);
    TLibraryTexts fast;
    TLibraryTextsPlain plain;
    std::int32_t next = 0;
    std::int32_t added = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const TPlayer& p = players[i];
        record.GetField(0).SetText(TString::Copy(p.name));
        record.GetField(1).SetInt(p.sex);
        record.GetField(2).SetInt(p.country);
        const std::int32_t* expected = plain.Find(record);
        const std::int32_t* found = fast.Find(record);
        ASSERT_EQ(found != nullptr, expected != nullptr) << "case " << i << " " << p.name;
        if (expected) {
            EXPECT_EQ(*found, *expected) << "case " << i << " " << p.name;
            continue;
        }
        // Numbers as a library gives them, not in the order of adding.
        next = (next + 7919) % 100003;
        fast.Add(next);
        plain.Add(next);
        ++added;
    }
    std::set<std::tuple<std::string, std::int32_t, std::int32_t>> distinct;
    for (const TPlayer& p : players) distinct.emplace(p.name, p.sex, p.country);
    EXPECT_EQ(added, static_cast<std::int32_t>(distinct.size()));
}

}  // namespace
}  // namespace vqdb
