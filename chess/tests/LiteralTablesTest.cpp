// Constant text tables: row counts, texts as they stand, glyph bytes and the
// form of the opening rows.
#include <gtest/gtest.h>

#include <string>

#include "chess/EngineDecls.h"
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
    EXPECT_EQ(kDefaultEngine.Name, EvalEngineName(1));
    EXPECT_EQ(kDefaultEngine.LibraryFile, "Tiger.dll");
    EXPECT_EQ(std::make_pair(kDefaultEngine.Setting1, kDefaultEngine.Setting2), std::make_pair(0, 2));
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

    const char* const names[98] = {
        "1.g3, 1.b4, ...",
        "1.b3",
        "1.d4",
        "1.d4 \xA4"
        "f6",
        "1.d4 \xA4"
        "f6 2.\xA4"
        "f3",
        "1.d4 \xA4"
        "f6 2.c4 b6",
        "ALEKHINE'S def.",
        "BENONI def.",
        "BIRD'S OPENING",
        "BISHOP'S OPENING",
        "BLUMENFELD counter-gam.",
        "BOGO-INDIAN def.",
        "BUDAPEST gam.",
        "CARO-KANN",
        "CATALAN SYSTEM",
        "CENTER gam.",
        "DUTCH def.",
        "DUTCH def. ILJIN GENEVSKY SYSTEM",
        "DUTCH def. LENINGRAD SYSTEM",
        "DUTCH def. STAUNTON gam.",
        "DUTCH def. STONEWALL var.",
        "ENGLISH OPENING",
        "EVANS gam.",
        "FOUR KNIGHTS' GAME",
        "FRENCH def.",
        "FRENCH def. CLASSICAL var.",
        "FRENCH def. TARRASCH var.",
        "FRENCH def. WINAWER var.",
        "GRUNFELD def.",
        "ITALIAN GAME & HUNGARIAN def.",
        "KING'S gam.",
        "KING'S INDIAN def.",
        "KING'S INDIAN def. CLASSICAL var.",
        "KING'S INDIAN def. FIANCHETTO var.",
        "KING'S INDIAN def. FOUR PAWNS' ATTACK",
        "KING'S INDIAN def. SAEMISCH var.",
        "LATVIAN gam.",
        "NIMZO-INDIAN def.",
        "NIMZO-INDIAN def. LENIGRAD var.",
        "NIMZO-INDIAN def. RUBINSTEIN var.",
        "NIMZO-INDIAN def. SAEMISCH var.",
        "NIMZOWITSCH def.",
        "OLD INDIAN def.",
        "PHILIDOR'S def.",
        "PIRC-ROBATSCH def.",
        "QUEEN'S gam.",
        "QUEEN'S gam. ACCEPTED",
        "QUEEN'S gam. ALBIN COUNTER gam.",
        "QUEEN'S gam. CAMBRIDGE SPRINGS var.",
        "QUEEN'S gam. EXCHANGE VARIATON",
        "QUEEN'S gam. ORT def.",
        "QUEEN'S gam. ORT def. LASKER def.",
        "QUEEN'S gam. ORT def. TARTAKOWER def.",
        "QUEEN'S gam. RAGOZIN SYSTEM",
        "QUEEN'S gam. SEMI-SLAV def.",
        "QUEEN'S gam. SEMI-TARRASCH def.",
        "QUEEN'S gam. SLAV def.",
        "QUEEN'S gam. TARRASCH def.",
        "QUEEN'S gam. var. WITH 5.\xA5"
        "F4",
        "QUEEN'S INDIAN def.",
        "QUEEN'S PAWN GAME",
        "RETI OPENING",
        "PETROFF'S def.",
        "RUY LOPEZ",
        "RUY LOPEZ. BERLIN def.",
        "RUY LOPEZ. BIRD'S def.",
        "RUY LOPEZ. BREYER var.",
        "RUY LOPEZ. CHIGORIN def.",
        "RUY LOPEZ. CLASSICAL def.",
        "RUY LOPEZ. EXCHANGE var.",
        "RUY LOPEZ. MARSHALL ATTACK",
        "RUY LOPEZ. STEINITZ def. DEFERRED ",
        "RUY LOPEZ. STEINITZ def.",
        "RUY LOPEZ. OPEN def.",
        "RUY LOPEZ. SCHLIEMANN var.",
        "RUY LOPEZ. SMYSLOV var.",
        "RUY LOPEZ. ZAITSEV var.",
        "SCANDINAVIAN def.",
        "SCOTCH gam. & PONZIANI'S OPENING",
        "SCOTCH GAME",
        "SICILIAN def.",
        "SICILIAN def. ALAPIN var.",
        "SICILIAN def. BOLESLAVSKY def.",
        "SICILIAN def. CLOSED SYSTEM",
        "SICILIAN def. DRAGON var.",
        "SICILIAN def. LABOURDONNAIS var.",
        "SICILIAN def. LASKER var.",
        "SICILIAN def. MAROCZY BIND",
        "SICILIAN def. NAJDORF var.",
        "SICILIAN def. PAULSEN var.",
        "SICILIAN def. RICHTER ATTACK",
        "SICILIAN def. SCHEVENINGEN var.",
        "SICILIAN def. SIMAGIN var.",
        "SICILIAN def. SOZIN ATTACK",
        "THREE KNIGHTS' GAME",
        "TWO KNIGHTS' def.",
        "VIENNA GAME",
        "VOLGA gam.",
    };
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
    for (std::size_t row = 0; row < kOpeningNames.size(); ++row) {
        const std::string text(kOpeningNames[row]);
        const auto hash = text.find('#');
        ASSERT_NE(hash, std::string::npos) << row;
        EXPECT_EQ(text.substr(0, hash), names[row]) << row;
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
