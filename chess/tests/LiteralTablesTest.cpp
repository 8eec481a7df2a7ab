// Constant text tables: every table pinned by a frozen checksum, engine
// numbers, and the form of the opening rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chess/LiteralTables.h"
#include "testing/Files.h"
#include "testing/Sha256.h"

namespace vqchess {
namespace {

// Every table, its rows one a line, against its SHA-256 in the frozen list.
TEST(LiteralTables, EachTableMatchesItsFrozenChecksum) {
    // Brings tables of different lengths to one type. The views point into the tables' own text
    // and copy nothing.
    const auto rows = [](const auto& table) {
        return std::vector<std::string_view>(table.begin(), table.end());
    };
    const struct {
        const char* name;
        std::vector<std::string_view> rows;
    } tables[] = {
        {"kMarkCommands", rows(kMarkCommands)},
        {"kDeleteCommands", rows(kDeleteCommands)},
        {"kAddCommands", rows(kAddCommands)},
        {"kAnnotationPhrases", rows(kAnnotationPhrases)},
        {"kTreeColumnNames", rows(kTreeColumnNames)},
        {"kTreeKindNames", rows(kTreeKindNames)},
        {"kTreeKindNamesUserBook", rows(kTreeKindNamesUserBook)},
        {"kServerPlayerStates", rows(kServerPlayerStates)},
        {"kOpeningNames", rows(kOpeningNames)},
        {"kEvalEngineNames", rows(kEvalEngineNames)},
    };
    std::map<std::string, std::string> frozen;
    std::istringstream in(vqtesting::ReadText(vqtesting::SourcePath("chess/tests/data/literal_tables.sums")));
    // Reads pairs of name and checksum separated by white space, so neither may contain a blank. A
    // name listed twice keeps its last sum.
    for (std::string name, sum; in >> name >> sum;) frozen[name] = sum;
    // Catches a line left behind for a table that is no longer listed here, which the loop below
    // would not notice.
    EXPECT_EQ(frozen.size(), std::size(tables)) << "literal_tables.sums";
    for (const auto& t : tables) {
        std::string text;
        // The line feed after each row makes the row borders part of the sum: "ab", "c" and "a",
        // "bc" give different texts.
        for (std::string_view row : t.rows) text.append(row).push_back('\n');
        const std::string sum = vqtesting::Sha256Hex(std::vector<unsigned char>(text.begin(), text.end()));
        // A table without a line in the list yields an empty sum and fails as well, and the
        // message then prints the line to add.
        EXPECT_EQ(frozen[t.name], sum) << t.name << " changed; after a deliberate change its line is\n"
                                       << t.name << " " << sum;
    }
}

// Engine numbers 1…18 name rows 0…17; others name none.
TEST(LiteralTables, EvalEngineNumbers) {
    EXPECT_EQ(EvalEngineName(0), "");
    EXPECT_EQ(EvalEngineName(-1), "");
    EXPECT_EQ(EvalEngineName(19), "");
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(EvalEngineName(n), kEvalEngineNames[n - 1]) << n;
}

TEST(LiteralTables, OpeningRowsAsTheyStand) {
    EXPECT_EQ(kOpeningNames[0], "1.g3, 1.b4, ...# A00");
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the f and the 6 would become part of the escape.
    EXPECT_EQ(kOpeningNames[3],
              "1.d4 \xA4"
              "f6# A45");
    EXPECT_EQ(kOpeningNames[7],
              "BENONI def.# A44 A56 A60 A61 A62 A63 A64 A65 A66 A67 A68 A69 A70 A71 A72 A73 A74 A75 A76 "
              "A77 A78 A79");
    EXPECT_EQ(kOpeningNames[58],
              "QUEEN'S gam. var. WITH 5.\xA5"
              "F4# D37");

    // " A00 B12 …": blank-separated codes A00…E99.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Every code takes four characters, a blank, a letter and two digits, so the length must be a
    // multiple of four. An empty list is refused too, as each row needs at least one code.
    const auto isCodeList = [&](const std::string& list) {
        if (list.empty() || list.size() % 4 != 0) return false;
        for (std::size_t i = 0; i < list.size(); i += 4)
            if (list[i] != ' ' || list[i + 1] < 'A' || list[i + 1] > 'E' || !digit(list[i + 2]) ||
                !digit(list[i + 3]))
                return false;
        return true;
    };
    ASSERT_EQ(kOpeningNames.size(), 98u);
    std::set<std::string> names;
    for (std::size_t row = 0; row < kOpeningNames.size(); ++row) {
        const std::string text(kOpeningNames[row]);
        const auto hash = text.find('#');
        // Has to stop the test, since the name and the codes below are cut at this position.
        ASSERT_NE(hash, std::string::npos) << row;
        EXPECT_GT(hash, 0u) << "a name before the codes in " << row;
        EXPECT_TRUE(names.insert(text.substr(0, hash)).second) << "names are distinct: " << row;
        const std::string list = text.substr(hash + 1);
        EXPECT_TRUE(isCodeList(list)) << row << ": " << list;
        // Compares each code with the one before it: at i = 4 these are characters 1 to 3 and 5 to
        // 7. Codes of equal length sort as text, and the strict comparison also rules out
        // duplicates.
        for (std::size_t i = 4; i < list.size(); i += 4)
            EXPECT_LT(list.substr(i - 3, 3), list.substr(i + 1, 3)) << "codes sorted and distinct in " << row;
    }
}

TEST(LiteralTables, OpeningRowsClassifiedFromPublicEcoFile) {
    // A few rows whose codes every ECO classification agrees on.
    EXPECT_EQ(kOpeningNames[13], "CARO-KANN# B10 B11 B12 B13 B14 B15 B16 B17 B18 B19");
    // The row number is pinned along with the text, so inserting or reordering rows fails here
    // even if every row is intact.
    EXPECT_EQ(kOpeningNames[48], "QUEEN'S gam. CAMBRIDGE SPRINGS var.# D52");
    EXPECT_EQ(kOpeningNames[88], "SICILIAN def. NAJDORF var.# B90 B91 B92 B93 B94 B95 B96 B97 B98 B99");
    EXPECT_EQ(kOpeningNames[97], "VOLGA gam.# A57 A58 A59");
}

}  // namespace
}  // namespace vqchess
