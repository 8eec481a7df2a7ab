// The game print walker: element sequences of games with variations, start
// moves, null moves, comments and diagrams, variation labels, the game's
// own texts, and the diagram text of a position.
#include <gtest/gtest.h>

#include "chess/NotationSettings.h"
#include "chess/TLine.h"
#include "print/TGamerPrint.h"

namespace vqprint {
namespace {

using Sequence = std::vector<std::string>;

// "kind move number depth state label": kind o (open), c (close) or m.
std::string Describe(const TPrintElement& e) {
    const char kind = e.Kind == ekOpen ? 'o' : e.Kind == ekClose ? 'c' : 'm';
    std::string s(1, kind);
    // Only moves carry number and move text into the string, so an open or close shows just depth,
    // state and label.
    if (e.Kind == ekMove) s += " " + e.NumberText + e.MoveText;
    s += " d" + std::to_string(e.Depth) + " s" + std::to_string(e.State);
    if (!e.Label.empty()) s += " [" + e.Label + "]";
    // A move must have an Index above 0 and a bracket must not. A mismatch adds a mark that no
    // expected string contains, so every row also checks Index without listing it.
    if ((e.Kind == ekMove) != (e.Index > 0)) s += " bad-index";
    return s;
}

// Plays the text into a fresh game and returns the described walk. A given FEN is set before the
// text is parsed, because the moves are read from that position. The checks are EXPECTs, so after
// a failure the walk still runs and its output appears too.
Sequence Walk(const std::string& text, TPrintMode mode = {}, const std::string& fen = {}) {
    vqchess::TLine game;
    if (!fen.empty()) {
        EXPECT_EQ(game.SetFEN(fen), 1) << fen;
    }
    EXPECT_EQ(game.ParseMovesText(text), 0) << text;
    TGamerPrint walker;
    walker.Setup(game, mode);
    Sequence out;
    TPrintElement e;
    // The guard ends the walk after 1000 elements, so a walker that never returns false fails the
    // comparison instead of hanging the test.
    for (int guard = 0; guard < 1000 && walker.NextElement(e); ++guard) out.push_back(Describe(e));
    return out;
}

class GamerPrint : public ::testing::Test {
protected:
    // Notation settings are shared by the whole process, so the reset comes first; done last, it
    // would undo the style and language the expected strings such as "Nf3" depend on.
    void SetUp() override {
        vqchess::ResetNotationSettings();
        vqchess::SetNotationStyle(1);  // USCF, English letters
        vqchess::SetPieceLanguage(2);
        vqchess::ApplyPieceLanguage();
    }
    // Puts the shared settings back so that tests run later in the process do not inherit this
    // style.
    void TearDown() override { vqchess::ResetNotationSettings(); }
};

TEST_F(GamerPrint, ElementSequences) {
    // Move 5 with Black to move skips the nine half-moves up to 5.O-O, so the walk opens with
    // "5...Be7", its number written out although it is Black's move.
    TPrintMode fromFive;
    fromFive.StartMove = 5;
    fromFive.BlackToMove = 1;
    // In these rows a move's state is 1 before an opening variation, 2 at the end of a variation,
    // 3 at the end of the game and otherwise 0. A close has 1 when a sibling follows, 2 after the
    // last of several siblings and 0 for a lone variation. Labels nest, so variations inside b are
    // b1 to b4; three siblings of one move each get none, but one longer line among them brings a,
    // b and c back.
    struct Row {
        const char* name;
        std::string text;
        TPrintMode mode;
        std::string fen;
        Sequence expected;
    } const rows[] = {
        {"one variation",
         "1.e4 e5 2.Nf3 (2.f4 exf4) 2...Nc6",
         {},
         {},
         {"m 1.e4 d0 s0", "m e5 d0 s0", "m 2.Nf3 d0 s1", "o d1 s0", "m 2.f4 d1 s0", "m exf4 d1 s2", "c d1 s0",
          "m 2...Nc6 d0 s3"}},
        {"start at Black's fifth move",
         "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1",
         fromFive,
         {},
         {"m 5...Be7 d0 s0", "m 6.Re1 d0 s3"}},
        {"set-up game, Black to move",
         "12...Kd7 13.Kd2",
         {},
         "4k3/8/8/8/8/8/8/4K3 b - - 0 12",
         {"m 12...Kd7 d0 s0", "m 13.Kd2 d0 s3"}},
        {"null move", "1.e4 Z0 2.d4", {}, {}, {"m 1.e4 d0 s0", "m [...] d0 s0", "m 2.d4 d0 s3"}},
        {"comment after the previous move",
         "1.e4 {%04good} e5 2.Nf3 Nc6",
         {},
         {},
         {"m 1.e4 d0 s0", "m 1...e5 d0 s0", "m 2.Nf3 d0 s0", "m Nc6 d0 s3"}},
        {"diagram before the move",
         "1.e4 {%09} e5 2.Nf3",
         {},
         {},
         {"m 1.e4 d0 s0", "m e5 d0 s0", "m 2.Nf3 d0 s3"}},
        {"four siblings at depth 2 and a group of four inside b",
         "1.e4 e5 (1...c5 2.Nf3 (2.c3) (2.d4 cxd4 (2...e6) (2...g6) (2...d5) (2...Nc6)) (2.Nc3) (2.Bc4)) "
         "2.Nf3",
         {},
         {},
         {"m 1.e4 d0 s0",   "m e5 d0 s1",      "o d1 s0",        "m 1...c5 d1 s0", "m 2.Nf3 d1 s1",
          "o d2 s0 [a]",    "m 2.c3 d2 s2",    "c d2 s1",        "o d2 s0 [b]",    "m 2.d4 d2 s0",
          "m cxd4 d2 s1",   "o d3 s0 [b1]",    "m 2...e6 d3 s2", "c d3 s1",        "o d3 s0 [b2]",
          "m 2...g6 d3 s2", "c d3 s1",         "o d3 s0 [b3]",   "m 2...d5 d3 s2", "c d3 s1",
          "o d3 s0 [b4]",   "m 2...Nc6 d3 s2", "c d3 s2",        "c d2 s1",        "o d2 s0 [c]",
          "m 2.Nc3 d2 s2",  "c d2 s1",         "o d2 s0 [d]",    "m 2.Bc4 d2 s2",  "c d2 s2",
          "c d1 s0",        "m 2.Nf3 d0 s3"}},
        {"three plain siblings lose their labels",
         "1.e4 e5 (1...c5 2.Nf3 (2.c3) (2.d4) (2.Nc3)) 2.Nf3",
         {},
         {},
         {"m 1.e4 d0 s0", "m e5 d0 s1", "o d1 s0", "m 1...c5 d1 s0", "m 2.Nf3 d1 s1", "o d2 s0",
          "m 2.c3 d2 s2", "c d2 s1", "o d2 s0", "m 2.d4 d2 s2", "c d2 s1", "o d2 s0", "m 2.Nc3 d2 s2",
          "c d2 s2", "c d1 s0", "m 2.Nf3 d0 s3"}},
        {"three siblings with a longer line keep them",
         "1.e4 e5 (1...c5 2.Nf3 (2.c3 d5) (2.d4) (2.Nc3)) 2.Nf3",
         {},
         {},
         {"m 1.e4 d0 s0", "m e5 d0 s1", "o d1 s0", "m 1...c5 d1 s0", "m 2.Nf3 d1 s1", "o d2 s0 [a]",
          "m 2.c3 d2 s0", "m d5 d2 s2", "c d2 s1", "o d2 s0 [b]", "m 2.d4 d2 s2", "c d2 s1", "o d2 s0 [c]",
          "m 2.Nc3 d2 s2", "c d2 s2", "c d1 s0", "m 2.Nf3 d0 s3"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Walk(r.text, r.mode, r.fen), r.expected) << r.name;
}

TEST_F(GamerPrint, TextsDiagramsAndGameTexts) {
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText("{%05Opening words} 1.e4 {%03before} ! {%08} e5 2.Nf3 {%09} {%04after} "
                                  "{%04Closing}"),
              0);
    TPrintMode mode;
    // Kinds is a bit mask by text kind: 828 is 512 + 256 + 32 + 16 + 8 + 4, bits 9, 8, 5, 4, 3 and
    // 2. Bits 6 and 7 are off, which is why Texts[7] stays empty below.
    mode.Kinds = 828;
    TGamerPrint walker;
    walker.Setup(game, mode);
    TPrintElement e;
    // The text ahead of 1.e4 belongs to the game, so it comes from GameTexts and not from the
    // first move's element.
    ASSERT_TRUE(walker.GameTexts(e));
    ASSERT_TRUE(e.Texts[5].has_value());
    EXPECT_EQ(*e.Texts[5], std::vector<std::string>{"Opening words"});

    ASSERT_TRUE(walker.NextElement(e));  // 1.e4
    ASSERT_TRUE(e.Texts[3].has_value());
    EXPECT_EQ(*e.Texts[3], std::vector<std::string>{"before"});
    ASSERT_TRUE(e.Texts[2].has_value());
    EXPECT_EQ(*e.Texts[2], std::vector<std::string>{"!"});
    EXPECT_TRUE(e.DiagramAfter);
    // rfind with position 0 tests for a prefix, so the castling, en passant and counter fields of
    // the FEN are left open.
    EXPECT_EQ(e.PositionAfter.rfind("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", 0), 0u)
        << e.PositionAfter;
    EXPECT_FALSE(e.DiagramBefore);
    ASSERT_TRUE(walker.NextElement(e));  // e5, after a diagram after 1.e4
    EXPECT_EQ(e.NumberText, "1...");
    ASSERT_TRUE(walker.NextElement(e));  // 2.Nf3, a diagram before it
    // The {%09} stands after 2.Nf3 in the text but asks for the position before that move, so
    // PositionBefore has White to move after 1...e5.
    EXPECT_TRUE(e.DiagramBefore);
    EXPECT_EQ(e.PositionBefore.rfind("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w", 0), 0u)
        << e.PositionBefore;
    ASSERT_TRUE(e.Texts[4].has_value());
    EXPECT_FALSE(e.Texts[7].has_value());  // not collected
    EXPECT_FALSE(walker.NextElement(e));

    // Kinds 6 and 7 become one-line symbol texts.
    vqchess::TLine evaluated;
    ASSERT_EQ(evaluated.ParseMovesText("1.e4 {+1.25|d12 Deep} {0.00}"), 0);
    mode.Kinds = (1u << 6) | (1u << 7);
    // The same walker is set up again with another game and mode, and must start over from that
    // game's first move.
    walker.Setup(evaluated, mode);
    ASSERT_TRUE(walker.NextElement(e));
    ASSERT_TRUE(e.Texts[6].has_value());
    ASSERT_TRUE(e.Texts[7].has_value());
    EXPECT_EQ(e.Texts[6]->size(), 1u);
    EXPECT_EQ(e.Texts[7]->size(), 1u);
    EXPECT_NE(e.Texts[7]->front().find("Deep"), std::string::npos) << e.Texts[7]->front();
}

// Every evaluation of a move gives a line of its kind; those given before
// the first move are the game's own, as display texts.
TEST_F(GamerPrint, EveryEvaluationIsText) {
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText("{+0.31|d9 Start} 1.e4 {+1.25|d12 Deep} {-0.40|d14 Other} {0.00} e5"), 0);
    TPrintMode mode;
    mode.Kinds = 828 | (1u << 6) | (1u << 7);
    TGamerPrint walker;
    walker.Setup(game, mode);
    TPrintElement e;
    ASSERT_TRUE(walker.GameTexts(e));
    ASSERT_TRUE(e.Texts[7].has_value());
    // Only the evaluation written ahead of 1.e4 may be here; the later ones belong to the move.
    ASSERT_EQ(e.Texts[7]->size(), 1u);
    EXPECT_NE(e.Texts[7]->front().find("+0.31|d9 Start"), std::string::npos) << e.Texts[7]->front();
    ASSERT_TRUE(walker.NextElement(e));  // 1.e4
    ASSERT_TRUE(e.Texts[7].has_value());
    ASSERT_EQ(e.Texts[7]->size(), 2u);
    // Lines of one kind keep the order of the game text: +1.25 first, then -0.40. The {0.00} goes
    // to kind 6 instead.
    EXPECT_NE((*e.Texts[7])[0].find("+1.25|d12 Deep"), std::string::npos) << (*e.Texts[7])[0];
    EXPECT_NE((*e.Texts[7])[1].find("-0.40|d14 Other"), std::string::npos) << (*e.Texts[7])[1];
    ASSERT_TRUE(e.Texts[6].has_value());
    EXPECT_EQ(e.Texts[6]->size(), 1u);
}

TEST_F(GamerPrint, DiagramTextOfTheInitialPosition) {
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText("1.e4"), 0);
    // The diagram shows the game's current position, so the game is taken back to the start after
    // parsing 1.e4.
    game.GoToStart();
    // The separator stands between the ten lines of ten characters, a frame line above and below
    // the eight ranks, with none after the last.
    const std::string text = BuildDiagramText(game, "\r");
    EXPECT_EQ(text,
              "MKKKKKKKKN\rI/(+47,'0J\rI$#$#$#$#J\rI?@?@?@?@J\rI@?@?@?@?J\rI?@?@?@?@J\rI@?@?@?@?J\r"
              "I!\"!\"!\"!\"J\rI.%*16)&-J\rPLLLLLLLLO");
}

TEST_F(GamerPrint, VariationsBeyondTheLevelsAreLeftOut) {
    std::string text = "1.e4 e5";
    std::string close;
    // Builds 60 variations, one inside the other, each replacing Black's first move. c5 and c6
    // take turns so that a variation differs from the one it stands in.
    for (int i = 0; i < 60; ++i) {
        text += i % 2 == 0 ? " (1...c5" : " (1...c6";
        close += ")";
    }
    vqchess::TLine game;
    ASSERT_EQ(game.ParseMovesText(text + close + " 2.Nf3"), 0);
    TGamerPrint walker;
    walker.Setup(game, {});
    TPrintElement e;
    int deepest = 0, opens = 0, closes = 0, count = 0;
    // NextElement runs before the count is tested, and the count stops a walk that would not end;
    // the check after the loop tells the two endings apart.
    while (walker.NextElement(e) && ++count < 10000) {
        deepest = std::max(deepest, e.Depth);
        opens += e.Kind == ekOpen;
        closes += e.Kind == ekClose;
    }
    EXPECT_LT(count, 10000);
    // A variation that is too deep must lose both its open and its close, or the brackets would no
    // longer pair up.
    EXPECT_EQ(opens, closes);
    EXPECT_LE(deepest, TGamerPrint::kLevels - 1);
    // The main line goes on with 2.Nf3 after the last close, so the walk must end on a move and
    // not on a bracket.
    EXPECT_EQ(e.Kind, ekMove);
}

}  // namespace
}  // namespace vqprint
