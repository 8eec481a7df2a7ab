// The game holder of the notation lists: a display game, whether the holder
// owns it (an owned game is freed with the holder, a lent one never), four
// values the views keep here, and three ply tests. The book binding stays
// empty: no program-wide book holder exists in this program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chess/VVQGamer.h"

namespace vqviews {

class EstimationGamer {
public:
    // A holder with a new game of its own.
    explicit EstimationGamer(bool withBook = false);
    EstimationGamer(const EstimationGamer&) = delete;
    EstimationGamer& operator=(const EstimationGamer&) = delete;
    ~EstimationGamer();

    vqchess::VVQGamer* Game() const { return game_; }
    bool OwnsGame() const { return game_ != nullptr && game_ == own_.get(); }
    bool BookBound() const { return bookBound_; }
    std::array<std::int32_t, 4> CachedValues{-1, -1, -1, -1};

    // A fresh owned game at its start (the previous one is freed), with the
    // holder's promotion choice installed.
    void NewOwnGame();
    // Frees the game when owned (a lent one is let go), then the book binding.
    void ReleaseGame();
    // Shows a game the holder does not own (none for no game); its own game,
    // if any, goes to the caller, who gives it back with TakeBackGame.
    [[nodiscard]] std::unique_ptr<vqchess::VVQGamer> LendGame(vqchess::VVQGamer* game);
    // The holder owns the game again (none for no game); a lent game is let
    // go, an owned one freed.
    void TakeBackGame(std::unique_ptr<vqchess::VVQGamer> game);
    void BindBook();
    void UnbindBook() { bookBound_ = false; }
    void ResetCachedValues() { CachedValues.fill(-1); }

    // Each moves the cursor back to where it was.
    bool HasVariationsAt(int entry);
    bool IsLastPlyAt(int entry);
    bool HasMovesAt(int entry);

    // The promotion choice: the promotion dialog at the screen's top left;
    // 1 knight … 4 queen, 0 for no choice (no move is made).
    static int PromotionCallback(int white);

private:
    std::unique_ptr<vqchess::VVQGamer> own_;  // the owned game, when it is shown
    vqchess::VVQGamer* game_ = nullptr;       // the game shown: owned or lent
    bool bookBound_ = false;
};

}  // namespace vqviews
