// The game holder: ownership and lent games (clean under the sanitizers),
// the ply tests with the cursor put back, and the promotion choices of the
// holder and the list, where a cancel or a click beside the palette makes no
// move.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "chess/TNotaMoveText.h"
#include "platform/TModalDialog.h"
#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/EstimationGamer.h"
#include "views/TChessList.h"

namespace vqviews {
namespace {

using vqplatform::TModalDialog;

TEST(EstimationGamer, OwnsAndFreesItsGames) {
    const int live = vqchess::TLine::LiveCount();
    {
        EstimationGamer holder;
        EXPECT_TRUE(holder.OwnsGame());
        EXPECT_EQ(vqchess::TLine::LiveCount(), live + 1);
        holder.NewOwnGame();  // the first game is freed
        EXPECT_EQ(vqchess::TLine::LiveCount(), live + 1);
        holder.ReleaseGame();
        EXPECT_EQ(holder.Game(), nullptr);
        EXPECT_FALSE(holder.BookBound());
        holder.NewOwnGame();
        EXPECT_TRUE(holder.BookBound());
        holder.CachedValues[2] = 5;
        holder.ResetCachedValues();
        EXPECT_EQ(holder.CachedValues, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    }
    EXPECT_EQ(vqchess::TLine::LiveCount(), live);
}

// A lent game is shown but never freed by the holder, whatever frees the
// holder's games; its own game goes to the caller and comes back. Freeing a
// lent game, or the holder touching it after the caller freed it, shows
// under AddressSanitizer.
TEST(EstimationGamer, LentGameStaysTheCallers) {
    const int live = vqchess::TLine::LiveCount();
    const struct {
        const char* name;
        void (*drop)(EstimationGamer&);
    } cases[] = {
        {"holder freed", [](EstimationGamer&) {}},
        {"ReleaseGame", [](EstimationGamer& h) { h.ReleaseGame(); }},
        {"NewOwnGame", [](EstimationGamer& h) { h.NewOwnGame(); }},
        {"TakeBackGame(none)", [](EstimationGamer& h) { h.TakeBackGame(nullptr); }},
    };
    for (const auto& c : cases) {
        vqchess::VVQGamer lent;
        ASSERT_EQ(lent.ParseMovesText("1.e4 e5 2.Nf3"), 0);
        std::unique_ptr<vqchess::VVQGamer> own;
        {
            EstimationGamer holder(true);
            vqchess::VVQGamer* first = holder.Game();
            own = holder.LendGame(&lent);
            EXPECT_EQ(own.get(), first) << c.name;
            EXPECT_EQ(holder.Game(), &lent) << c.name;
            EXPECT_FALSE(holder.OwnsGame()) << c.name;
            EXPECT_TRUE(holder.IsLastPlyAt(3)) << c.name;
            c.drop(holder);
        }
        EXPECT_EQ(lent.LastPly(), 3) << c.name;
        EXPECT_EQ(vqchess::TLine::LiveCount(), live + 2) << c.name;
    }
    EXPECT_EQ(vqchess::TLine::LiveCount(), live);

    // The holder's own game back: owned and freed with it; a second lend
    // of a lent game hands out nothing.
    EstimationGamer holder;
    vqchess::VVQGamer lent;
    std::unique_ptr<vqchess::VVQGamer> own = holder.LendGame(&lent);
    EXPECT_EQ(holder.LendGame(&lent), nullptr);
    vqchess::VVQGamer* ownGame = own.get();
    holder.TakeBackGame(std::move(own));
    EXPECT_EQ(holder.Game(), ownGame);
    EXPECT_TRUE(holder.OwnsGame());
}

// The list shows a lent game and leaves it to its owner when it goes.
TEST(EstimationGamer, ListShowsALentGame) {
    vqchess::VVQGamer lent;
    ASSERT_EQ(lent.ParseMovesText("1.d4 d5 2.c4"), 0);
    std::unique_ptr<vqchess::VVQGamer> own;
    {
        TChessList list;
        auto holder = std::make_unique<EstimationGamer>(true);
        own = holder->LendGame(&lent);
        list.Attach(false, std::move(holder), nullptr);
        EXPECT_EQ(list.Game(), &lent);
        list.Rebuild(10, 1);
        EXPECT_GT(list.Nodes().Count(), 0);
    }
    EXPECT_EQ(lent.LastPly(), 3);
    ASSERT_NE(own, nullptr);
}

TEST(EstimationGamer, PlyTestsPutTheCursorBack) {
    EstimationGamer holder;
    vqchess::VVQGamer& g = *holder.Game();
    ASSERT_EQ(g.ParseMovesText("1.e4 e5 (1...c5 2.Nf3) 2.Nf3 Nc6"), 0);
    // Entries: 1 e4, 2 start, 3 c5, 4 Nf3, 5 end, 6 e5, 7 Nf3, 8 Nc6.
    g.GoToStart();
    g.GoToIndex(7, true);
    const struct {
        int entry;
        bool variations, last, inside;
    } cases[] = {
        {1, false, false, false}, {6, true, false, false}, {3, false, true, true},
        {4, false, true, true},   {7, false, true, false}, {8, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holder.HasVariationsAt(c.entry), c.variations) << c.entry;
        EXPECT_EQ(holder.IsLastPlyAt(c.entry), c.last) << c.entry;
        EXPECT_EQ(holder.HasMovesAt(c.entry), c.inside) << c.entry;
        EXPECT_EQ(g.CurrentIndex(), 7) << c.entry;
        EXPECT_EQ(g.BoardPly(), 3) << c.entry;
    }
    EstimationGamer empty;
    EXPECT_FALSE(empty.HasVariationsAt(1));
}

class PromotionChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        vqplatform::Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        previous_ = vqchess::GetPromotionCallback();
    }
    void TearDown() override {
        vqplatform::SetModalDialogHook({});
        vqchess::SetPromotionCallback(previous_);
    }
    vqchess::TPromotionCallback previous_ = nullptr;
};

TEST_F(PromotionChoiceTest, CancelMakesNoMove) {
    EstimationGamer holder;
    holder.NewOwnGame();
    const vqchess::TPromotionCallback holderChoice = vqchess::GetPromotionCallback();
    EXPECT_EQ(holderChoice, &EstimationGamer::PromotionCallback);
    TChessList list;
    list.Attach(false, std::make_unique<EstimationGamer>(), nullptr);
    const vqchess::TPromotionCallback listChoice = vqchess::GetPromotionCallback();
    ASSERT_NE(listChoice, nullptr);
    for (const vqchess::TPromotionCallback choice : {holderChoice, listChoice}) {
        vqplatform::SetModalDialogHook([](TModalDialog& d) { vqplatform::PressKey(d, Qt::Key_Escape); });
        EXPECT_EQ(choice(1), 0) << "Escape";
        vqplatform::SetModalDialogHook(
            [](TModalDialog& d) { vqplatform::ClickAt(d, "PromotionPalette1", QPoint(-3, -3)); });
        EXPECT_EQ(choice(1), 0) << "beside the palette";
        vqplatform::SetModalDialogHook(
            [](TModalDialog& d) { vqplatform::ClickAt(d, "PromotionPalette1", QPoint(112, 16)); });
        EXPECT_EQ(choice(0), 4) << "queen";
    }
    // A cancelled choice makes no move.
    vqchess::SetPromotionCallback(listChoice);
    vqchess::TRules position;
    position.SetFEN("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    vqchess::TMoveCode move;
    vqplatform::SetModalDialogHook([](TModalDialog& d) { vqplatform::PressKey(d, Qt::Key_Escape); });
    EXPECT_EQ(vqchess::MatchMoveInput(position, vqchess::TPieceLetters(), "e7e8", move),
              vqchess::mtPromotionChoice);
}

}  // namespace
}  // namespace vqviews
