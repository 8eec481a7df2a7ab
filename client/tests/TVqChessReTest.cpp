// The notation settings: comment markers of the game module, evaluation
// display, the classification lookup and the clean-up of engine leftovers.
#include "client/TVqChessRe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "chess/CommonX.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace vqclient {
namespace {

using vqtesting::Exists;

// Follows what a TVqChessRe object changes while it lives: it makes itself the global settings,
// lets the game module write comment markers, and decides whether evaluations show as signs or as
// numbers. The tests read these effects from outside, through written games, decoded display texts
// and files in a temporary folder. The marker setting belongs to the game module and not to the
// object, so the tests put it back with SetPGNMarkups(0). The helper reads a game and writes it
// again, copying the text by its length before the game is destroyed.
std::string WrittenPgn(const char* text) {
    VQGM_Game* game = GameCreate();
    EXPECT_NE(GameReadPgn(game, text, static_cast<std::uint32_t>(std::strlen(text))), 0);
    const char* out = nullptr;
    std::uint32_t length = 0;
    EXPECT_NE(GameWritePgn(game, &out, &length), 0);
    std::string written(out, static_cast<std::size_t>(length));
    GameDestroy(game);
    return written;
}

TEST(TVqChessRe, CommentsCarryTheirKindMarkers) {
    // A comment of kind 7, and one with trailing blanks.
    const char* game = "1. e4 {%07note} e5 {hello  } *";
    // The baseline without markers: the kind prefix goes and trailing blanks are trimmed. The same
    // game inside the scope below keeps both, so the settings object makes the difference.
    SetPGNMarkups(0);
    const std::string plain = WrittenPgn(game);
    EXPECT_EQ(plain.find("{%"), std::string::npos) << plain;
    EXPECT_NE(plain.find("{hello}"), std::string::npos) << plain;
    {
        // The inner scope ends the object's life, so that Global() can be seen to fall back to
        // null after it.
        const TVqChessRe settings("");
        EXPECT_EQ(TVqChessRe::Global(), &settings);
        EXPECT_FALSE(settings.ScoreAsNumberA);
        EXPECT_FALSE(settings.ScoreAsNumberB);
        ASSERT_NE(settings.DefaultStyles, nullptr);
        EXPECT_EQ(settings.DefaultStyles->FindByKind(16)->Name, "main body");
        const std::string written = WrittenPgn(game);
        EXPECT_NE(written.find("{%07note}"), std::string::npos) << written;
        EXPECT_NE(written.find("{hello  }"), std::string::npos) << written;
    }
    EXPECT_EQ(TVqChessRe::Global(), nullptr);
    SetPGNMarkups(0);
}

TEST(TVqChessRe, EvaluationsForDisplay) {
    // Kind 29: score 125, depth 12, engine given by name; kind 6: percent 50.
    const std::vector<std::uint8_t> kind29 = {125, 0, 12, 0, 'D', 'e', 'e', 'p'};
    const std::vector<std::uint8_t> kind6 = {50, 0, 0, 'M', 'i', 'n', 'e'};
    // The expected signs come from the same conversion functions, so the test fixes the route from
    // score to percent to sign, not a certain sign text.
    const std::string sign29 =
        vqchess::SignClassToText(vqchess::PercentToSignClass(vqchess::EvaluationToPercent(125)));
    const std::string sign6 = vqchess::SignClassToText(vqchess::PercentToSignClass(50));
    TEvalDisplay d;
    DecodeSymbolForDisplay(29, kind29, d, true);  // no settings object: scores
    EXPECT_EQ(d.Text, " +1.25|d12 Deep");

    SetPGNMarkups(0);
    TVqChessRe settings("");
    DecodeSymbolForDisplay(29, kind29, d, true);
    EXPECT_EQ(d.Text, sign29 + " Deep");
    EXPECT_EQ(d.ScoreText, sign29);
    DecodeSymbolForDisplay(6, kind6, d, true);
    EXPECT_EQ(d.Text, sign6 + " Mine");
    // The last argument of the decoder picks the flag: true goes by ScoreAsNumberA, false by the
    // other one. With only A set, the same bytes give a number first and a sign next.
    settings.ScoreAsNumberA = true;
    DecodeSymbolForDisplay(29, kind29, d, true);
    EXPECT_EQ(d.Text, " +1.25|d12 Deep");
    DecodeSymbolForDisplay(29, kind29, d, false);  // the second flag is still off
    EXPECT_EQ(d.Text, sign29 + " Deep");
    // The score is signed with its low byte first: 0xFF38 is 65336, less 65536 gives -200. The
    // data may end right after the score; then neither depth nor name is shown.
    DecodeSymbolForDisplay(29, std::vector<std::uint8_t>{0x38, 0xFF}, d, true);  // -200, no engine
    EXPECT_EQ(d.Text, " -2.00");

    vqchess::TEvaluation longest;
    longest.ScoreText = std::string(15, '1');
    longest.Engine = std::string(30, 'E');
    DecodeSymbolForDisplay(longest, d, true);
    // The engine name is cut, not the score: 1 + 15 + 1 + 28 makes 45 characters, so two of the 30
    // letters are lost.
    EXPECT_EQ(d.Text, " " + std::string(15, '1') + " " + std::string(28, 'E'));
    EXPECT_EQ(d.Text.size(), 45u);
    SetPGNMarkups(0);
}

TEST(TVqChessRe, ClassificationLookup) {
    const std::vector<std::string> list = {"A00#Polish", "no hash", "#empty"};
    struct Case {
        int Index;
        const char* Text;
    };
    // Without a hash, or with nothing before it, the result is empty, as it is for indexes on
    // either side of the list.
    for (const Case& c : {Case{0, "A00"}, Case{1, ""}, Case{2, ""}, Case{3, ""}, Case{-1, ""}})
        EXPECT_EQ(ListItemBeforeHash(c.Index, &list), c.Text) << c.Index;
    EXPECT_EQ(ListItemBeforeHash(0), "");  // the program keeps no list
}

TEST(TVqChessRe, EngineLeftoversGoFromThePrivateFolderOnly) {
    vqtesting::TempFolder folder("vq-leftovers");
    const std::string root = folder.Path() + "/";
    ::mkdir((root + "engine1").c_str(), 0700);
    ::mkdir((root + "engine1/deeper").c_str(), 0700);
    // The first three names should go: case does not matter, and one folder level down is
    // included. The others stay: one lies two levels down, "games.txt" lacks the dot after "game",
    // and "log" has no extension.
    for (const char* name : {"game.1", "engine1/log.txt", "engine1/GAME.PGN", "engine1/deeper/game.2",
                             "games.txt", "engine1/log"})
        ASSERT_TRUE(vqtesting::WriteText(root + name, "x"));
    // A user's file beside the program stays.
    const std::string beside =
        vqchess::GetProgramFolder() + "game.leftover-probe-" + std::to_string(::getpid());
    // The process id in the name keeps test runs at the same time from sharing this file.
    ASSERT_TRUE(vqtesting::WriteText(beside, "x"));
    { const TVqChessRe settings(root); }
    SetPGNMarkups(0);
    EXPECT_TRUE(Exists(beside));
    ::unlink(beside.c_str());
    EXPECT_FALSE(Exists(root + "game.1"));
    EXPECT_FALSE(Exists(root + "engine1/log.txt"));
    EXPECT_FALSE(Exists(root + "engine1/GAME.PGN"));
    EXPECT_TRUE(Exists(root + "engine1/deeper/game.2"));
    EXPECT_TRUE(Exists(root + "games.txt"));
    EXPECT_TRUE(Exists(root + "engine1/log"));
    // A further pass finds nothing left to delete.
    EXPECT_EQ(DeleteEngineLeftovers(root), 0);
}

}  // namespace
}  // namespace vqclient
