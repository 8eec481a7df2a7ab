// Constant text tables: row counts, texts as they stand, glyph bytes and the
// form of the opening rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chess/LiteralTables.h"

namespace vqchess {
namespace {

TEST(LiteralTables, SmallTables) {
    EXPECT_EQ(kMarkCommands[0], "&Mark all");
    EXPECT_EQ(kDeleteCommands[1], "&Undelete all");
    EXPECT_EQ(kAddCommands[0], "A&dd all");
    for (const auto* t : {&kMarkCommands, &kDeleteCommands, &kAddCommands})
        EXPECT_EQ((*t)[2], "&Invert selection");

    EXPECT_EQ(kAnnotationPhrases.size(), 45u);
    EXPECT_EQ(kAnnotationPhrases[0], "white stands slightly better");
    EXPECT_EQ(kAnnotationPhrases[7], "with compensation for the material");
    EXPECT_EQ(kAnnotationPhrases[19], "greater board room");
    EXPECT_EQ(kAnnotationPhrases[32], "king's side");
    EXPECT_EQ(kAnnotationPhrases[40], "a novelty");
    EXPECT_EQ(kAnnotationPhrases[43], "44-st comment");
    EXPECT_EQ(kAnnotationPhrases[44], "45-st comment");

    EXPECT_EQ(kTreeColumnNames[3], "Prob%");
    EXPECT_EQ(kTreeColumnNames[8], "Engine's");
    EXPECT_EQ(kTreeColumnNames[11], "Book update");
    for (std::size_t i = 0; i < kTreeKindNames.size(); ++i) {
        if (i == 3) continue;
        EXPECT_EQ(kTreeKindNames[i], kTreeKindNamesUserBook[i]) << i;
    }
    EXPECT_EQ(kTreeKindNames[3], "Engine book");
    EXPECT_EQ(kTreeKindNamesUserBook[3], "User Book");
    EXPECT_EQ(kTreeKindNames[5], "Indexer");

    EXPECT_EQ(kServerPlayerStates[3], "That player is \"idle\" for at least 5 minites");
    EXPECT_EQ(kServerPlayerStates[5], "That player is playing multiple games concurrently");

    EXPECT_EQ(EvalEngineName(1), "Tiger 12.0");
    EXPECT_EQ(EvalEngineName(16), "Chess Genius 4 for Windows");
    EXPECT_EQ(EvalEngineName(18), "Rebel 10");
    EXPECT_EQ(EvalEngineName(0), "");
    EXPECT_EQ(EvalEngineName(19), "");
}

TEST(LiteralTables, OpeningRowsAsTheyStand) {
    EXPECT_EQ(kOpeningNames[0], "1.g3, 1.b4, ...# A00");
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
        ASSERT_NE(hash, std::string::npos) << row;
        EXPECT_GT(hash, 0u) << "a name before the codes in " << row;
        EXPECT_TRUE(names.insert(text.substr(0, hash)).second) << "names are distinct: " << row;
        const std::string list = text.substr(hash + 1);
        EXPECT_TRUE(isCodeList(list)) << row << ": " << list;
        for (std::size_t i = 4; i < list.size(); i += 4)
            EXPECT_LT(list.substr(i - 3, 3), list.substr(i + 1, 3)) << "codes sorted and distinct in " << row;
    }
}

TEST(LiteralTables, OpeningRowsClassifiedFromPublicEcoFile) {
    // A few rows whose codes every ECO classification agrees on.
    EXPECT_EQ(kOpeningNames[13], "CARO-KANN# B10 B11 B12 B13 B14 B15 B16 B17 B18 B19");
    EXPECT_EQ(kOpeningNames[48], "QUEEN'S gam. CAMBRIDGE SPRINGS var.# D52");
    EXPECT_EQ(kOpeningNames[88], "SICILIAN def. NAJDORF var.# B90 B91 B92 B93 B94 B95 B96 B97 B98 B99");
    EXPECT_EQ(kOpeningNames[97], "VOLGA gam.# A57 A58 A59");
}

}  // namespace
}  // namespace vqchess
