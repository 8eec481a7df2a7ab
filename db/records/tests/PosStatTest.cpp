// Position statistics: lines merged by their first n main-line steps
// (variations and annotations aside, short games continued by null moves),
// coded lines merged by their bytes and made into games, the entries'
// bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/core/GameHandle.h"
#include "db/core/MessageTable.h"
#include "db/records/search/TPosStat.h"
#include "db/records/tests/ChessSearchTestUtil.h"

namespace vqdb {
namespace {

using test::ErrorOf;

// A game of the moves (from, to; the piece after the move), with a
// variation after the first move when asked.
TGameHandle Game(const std::vector<test::Move>& moves, bool variation = false) {
    TGameHandle game = NewGame();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const VQGM_Element e = MoveElement(moves[i].piece, moves[i].from, moves[i].to);
        GameAppendElement(game.get(), &e);
        if (variation && i == 1) {
            const VQGM_Element open = KindElement(VQGM_VARIATION_START),
                               close = KindElement(VQGM_VARIATION_END);
            const VQGM_Element alt = MoveElement(1, 0x63, 0x43);
            GameAppendElement(game.get(), &open);
            GameAppendElement(game.get(), &alt);
            GameAppendElement(game.get(), &close);
        }
    }
    GameFinish(game.get());
    return game;
}

// "piece,from,to" of every item.
std::string Items(VQGM_Game* game) {
    std::string out;
    GameRewind(game);
    VQGM_Element e{};
    while (GameNextElement(game, &e))
        out += std::to_string(e.kind) + ":" + std::to_string(e.piece) + "," + std::to_string(e.from) + "," +
               std::to_string(e.to) + " ";
    return out;
}

const test::Move e4{1, 0x14, 0x34}, e5{1, 0x64, 0x44}, nf3{2, 0x06, 0x25}, nc6{2, 0x71, 0x52};

TEST(PosStat, GameLinesByTheirFirstSteps) {
    TPosStat stat;
    const TGameHandle a = Game({e4, e5, nf3, nc6});
    const TGameHandle b = Game({e4, e5, nf3}, true);  // a variation after 1...e5
    const TGameHandle shortGame = Game({e4});
    stat.AddGameContinuation(a.get(), 3, 2);
    stat.AddGameContinuation(b.get(), 3, 3);
    stat.AddGameContinuation(shortGame.get(), 3, 9);
    ASSERT_EQ(stat.GetPrevCount(), 2);
    const TPosStatEntry* first = stat.GetPrevItem(0);
    EXPECT_EQ(Items(first->game), "1:1,20,52 1:1,100,68 1:2,6,37 ");
    EXPECT_EQ(first->counts[2] + first->counts[3], 2u) << "variations aside, one line";
    const TPosStatEntry* second = stat.GetPrevItem(1);
    EXPECT_EQ(Items(second->game), "1:1,20,52 1:0,255,255 1:0,255,255 ") << "continued by null moves";
    EXPECT_EQ(second->counts[0], 1u) << "class 9 counts as 0";

    // A line of other length compares as the first n steps of the entries.
    stat.AddGameContinuation(a.get(), 1, 1);
    EXPECT_EQ(stat.GetPrevCount(), 2);
    EXPECT_EQ(stat.GetPrevItem(0)->counts[1], 1u);
    EXPECT_EQ(ErrorOf([&] { stat.GetPrevItem(2); }), 12u);
    EXPECT_EQ(ErrorOf([&] { stat.GetPrevItem(-1); }), 12u);
}

TEST(PosStat, CodedLinesMadeIntoGames) {
    auto field = test::ChessGameField();
    const TGameHandle a = Game({e4, e5});
    VQGM_GameData data{};
    GameGetPointers(a.get(), &data);
    GameRebuild(field->GetGame(), &data);
    const TByteBuffer body = field->PackForBase(kNativeBase, TString::Copy(""));
    TPosStat stat;
    stat.AddCodedContinuation(body.Data(), body.Length(), 1, 3);
    stat.AddCodedContinuation(body.Data(), body.Length(), 0, -1);
    const std::uint32_t counts[4] = {1, 2, 3, 4};
    stat.MergeCodedContinuation(body.Data(), 1, 0, counts);
    stat.MergeCodedContinuation(body.Data(), 1, 0, counts);
    EXPECT_EQ(stat.CodedCount(), 2);
    stat.MakeGames(kNativeBase);
    ASSERT_EQ(stat.GetPrevCount(), 2);
    EXPECT_EQ(Items(stat.GetPrevItem(0)->game), "1:1,20,52 1:1,100,68 1:0,255,255 ")
        << "the end flag as first given";
    EXPECT_EQ(stat.GetPrevItem(0)->counts[0], 1u);
    EXPECT_EQ(stat.GetPrevItem(0)->counts[3], 1u);
    EXPECT_EQ(Items(stat.GetPrevItem(1)->game), "1:1,20,52 ");
    EXPECT_EQ(stat.GetPrevItem(1)->counts[3], 8u);
}

}  // namespace
}  // namespace vqdb
