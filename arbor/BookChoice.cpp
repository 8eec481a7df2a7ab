// Book-move choice: weights by style, percentages and the draw.
#include "arbor/BookChoice.h"

#include <cmath>
#include <mutex>
#include <random>

#include "chess/Pieces.h"

namespace arbor {

namespace {

// A move's stored value as a score for the weights: 101 counts as 50, no
// value as a loss for the side to move.
int32_t Score(int32_t value, bool white) {
    if (value == 101) return 50;
    // Scores are seen from White's side, so the worst score is 0 for White and 100 for Black.
    if (value == -1) return white ? 0 : 100;
    return value;
}

int32_t DefaultDraw() {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    // Each call advances the one shared generator, so threads must take turns.
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int32_t>(generator() % 100);
}

}  // namespace

int32_t BookStyleIndex(int32_t style) {
    for (int32_t i = 0; i < 5; ++i)
        if (kBookStyles[i] == style) return i;
    return -1;
}

int32_t BookStyleValue(int32_t index) {
    return index >= 0 && index < 5 ? kBookStyles[index] : 0;
}

std::vector<double> BookMoveWeights(const TChessData& book, int32_t style) {
    const int32_t n = book.GetMoveCount();
    const bool white = book.Generator().SideToMove() == vqchess::White;
    // A negative count is raised to 0 here, since the cast would turn it into a huge size.
    std::vector<double> weights(static_cast<size_t>(std::max(n, 0)), 0.0);
    if (style <= 0) {
        // The search starts from the worst score, so when every move scores that, they all still
        // match and weigh 1.
        int32_t best = white ? 0 : 100;
        for (int32_t m = 1; m <= n; ++m) {
            const int32_t d = Score(book.GetMoveValue(m), white);
            if (white ? d > best : d < best) best = d;
        }
        for (int32_t m = 1; m <= n; ++m)
            weights[static_cast<size_t>(m - 1)] = Score(book.GetMoveValue(m), white) == best ? 1.0 : 0.0;
        return weights;
    }
    // The weight is style / 100 raised to the power 50 - d for White, d - 50 for Black. With style
    // 80 and White to move, a score of 60 weighs 0.8^-10, about 9.3, a score of 50 weighs 1 and a
    // score of 40 about 0.11. The nearer the style is to 100, the flatter the weights.
    const double logR = std::log2(style / 100.0);
    const int32_t sign = white ? 1 : -1;
    const int32_t worst = white ? 0 : 100;
    for (int32_t m = 1; m <= n; ++m) {
        const int32_t d = Score(book.GetMoveValue(m), white);
        // Below style 99 a move with the worst score can never be drawn; from 99 on it keeps its
        // small weight.
        weights[static_cast<size_t>(m - 1)] =
            style < 99 && d == worst ? 0.0 : std::exp2(logR * sign * (50 - d));
    }
    return weights;
}

std::vector<int32_t> ComputeBookPercentages(const TChessData& book, int32_t style) {
    const std::vector<double> w = BookMoveWeights(book, style);
    const size_t n = w.size();
    std::vector<int32_t> p(n, 0);
    double total = 0;
    for (double x : w) total += x;
    // Written as a negation so that a total that is not a number also ends here.
    if (n == 0 || !(total > 0) || !std::isfinite(total)) return p;
    int32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<int32_t>(std::nearbyint(100.0 * w[i] / total));
        sum += p[i];
    }
    // Each round moves the sum one step towards 100, so the loops end.
    while (sum < 100) {
        size_t pick = n;
        // The point goes to the move that ends up least above its exact share. Three equal moves
        // start at 33 each, and the first becomes 34. A share of 0.4 percent would give a ratio of
        // 2.5, so it is passed over.
        double least = 2;
        for (size_t i = 0; i < n; ++i) {
            // Skipping weight 0 keeps excluded moves at 0 percent and avoids a division by zero.
            if (w[i] <= 0) continue;
            const double ratio = (p[i] + 1) / 100.0 / (w[i] / total);
            if (ratio < least) {
                least = ratio;
                pick = i;
            }
        }
        // When every ratio is 2 or more, the heaviest move takes the point.
        if (pick == n) {
            pick = 0;
            for (size_t i = 1; i < n; ++i)
                if (w[i] > w[pick]) pick = i;
        }
        ++p[pick];
        ++sum;
    }
    while (sum > 100) {
        size_t pick = n;
        // The point comes from the move left closest to its share. Shares of 37.5, 37.5 and 25
        // round to 38, 38 and 25, and the first drops to 37. A move at 1 percent gives ratio 0 and
        // is not picked here.
        double most = 0;
        for (size_t i = 0; i < n; ++i) {
            if (w[i] <= 0) continue;
            const double ratio = (p[i] - 1) / 100.0 / (w[i] / total);
            if (ratio > most) {
                most = ratio;
                pick = i;
            }
        }
        if (pick == n) {
            pick = 0;
            for (size_t i = 1; i < n; ++i)
                if (p[i] > p[pick]) pick = i;
        }
        --p[pick];
        --sum;
    }
    return p;
}

vqchess::TMoveCode ChooseWeightedBookMove(const TChessData& book, int32_t style, const TBookRandom& random) {
    const std::vector<int32_t> p = ComputeBookPercentages(book, style);
    int32_t x = random ? random() : DefaultDraw();
    // Brings any number a source returns into 0..99, negative ones included: -7 becomes 93.
    x = ((x % 100) + 100) % 100;
    int32_t running = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        running += p[i];
        if (running > x) return book.GetMove(static_cast<int32_t>(i) + 1);
    }
    // The percentages add up to 100 or are all 0, and x is at most 99, so only the all-zero or
    // empty case gets here.
    return vqchess::NullMove;
}

}  // namespace arbor
