// The game holder of the notation lists.
#include "views/EstimationGamer.h"

#include "views/PiecePalettes.h"

namespace vqviews {

// The pointer taken from own_ is valid here because own_ is declared before game_ and members are
// initialised in declaration order.
EstimationGamer::EstimationGamer(bool withBook)
    : own_(std::make_unique<vqchess::VVQGamer>()), game_(own_.get()) {
    if (withBook) BindBook();
}

EstimationGamer::~EstimationGamer() {
    ReleaseGame();
}

void EstimationGamer::NewOwnGame() {
    // The new game is made before TakeBackGame frees the old one, so pointers obtained earlier
    // from Game() to an owned game are invalid afterwards.
    TakeBackGame(std::make_unique<vqchess::VVQGamer>());
    game_->GoToStart();
    vqchess::SetPromotionCallback(&EstimationGamer::PromotionCallback);
    BindBook();
}

void EstimationGamer::ReleaseGame() {
    TakeBackGame(nullptr);
    UnbindBook();
}

std::unique_ptr<vqchess::VVQGamer> EstimationGamer::LendGame(vqchess::VVQGamer* game) {
    // Emptying own_ is what makes OwnsGame false and keeps the destructor from freeing the lent
    // game.
    std::unique_ptr<vqchess::VVQGamer> own = std::move(own_);
    game_ = game;
    return own;
}

void EstimationGamer::TakeBackGame(std::unique_ptr<vqchess::VVQGamer> game) {
    // This assignment frees any game held before, so game_ has to be set again right after it; a
    // null argument leaves both empty.
    own_ = std::move(game);
    game_ = own_.get();
}

void EstimationGamer::BindBook() {
    if (!bookBound_) bookBound_ = true;
    // Runs on each call, so binding again while already bound still clears the cached values to
    // -1.
    ResetCachedValues();
}

namespace {

// Remembers the cursor and its before-or-after state and restores it.
struct TCursorKeeper {
    vqchess::VVQGamer& g;
    int index;
    // True only when the board stands after the current move; at ply 0 there is no move to stand
    // after, so it is false.
    bool after;
    explicit TCursorKeeper(vqchess::VVQGamer& game)
        : g(game),
          index(game.CurrentIndex()),
          after(game.BoardPly() == game.CurrentPly() && game.CurrentPly() > 0) {}
    // Runs after the return expression has been evaluated, so the tests below read the game at the
    // entry and still leave the cursor restored.
    ~TCursorKeeper() { g.GoToIndex(index, after); }
};

}  // namespace

bool EstimationGamer::HasVariationsAt(int entry) {
    if (!game_ || game_->LastIndex() < 2) return false;
    TCursorKeeper keep(*game_);
    game_->GoToIndex(entry, false);
    return game_->GetVariationCount() > 0;
}

bool EstimationGamer::IsLastPlyAt(int entry) {
    if (!game_) return false;
    TCursorKeeper keep(*game_);
    game_->GoToIndex(entry, true);
    // True on the last ply and on the one before it: with a last ply of 40, board plies 39 and 40
    // pass and 38 does not.
    return game_->BoardPly() + 1 >= game_->LastPly();
}

bool EstimationGamer::HasMovesAt(int entry) {
    if (!game_) return false;
    TCursorKeeper keep(*game_);
    game_->GoToIndex(entry, false);
    return game_->LineDepth() > 0;
}

int EstimationGamer::PromotionCallback(int white) {
    return AskPromotionChoice(white);
}

}  // namespace vqviews
