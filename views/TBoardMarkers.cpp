// The marker layer: the markers text and the map texts, line masks,
// painting of one square's markers and the marker animation.
#include "views/TBoardMarkers.h"

#include <cmath>
#include <numbers>

#include "platform/TBitmap.h"
#include "platform/TResourceStore.h"
#include "views/TBoardGrid.h"

namespace vqviews {

using namespace vqplatform;
using vqchess::TPoint;

namespace {

// The marker layer is 8 by 8 whatever the size of the board, so squares beyond the eighth file or
// rank carry no markers.
constexpr int kSide = 8;
constexpr std::uint32_t kBits = 32;

bool OnBoard(int file, int rank) {
    return file >= 0 && file < kSide && rank >= 0 && rank < kSide;
}

// Runs file by file: e4 is (4, 3) and gives 4 * 8 + 3 = 35. There is no range check, so callers
// test OnBoard or the file first.
int Index(int file, int rank) {
    return file * kSide + rank;
}

// Character i of a token; 0 past its end, which puts a square off the board.
char At(std::string_view token, std::size_t i) {
    return i < token.size() ? token[i] : '\0';
}

// The square named by characters i and i + 1 ("e4"); off the board when
// they name none.
TPoint SquareAt(std::string_view token, std::size_t i) {
    const char f = At(token, i);
    const char r = At(token, i + 1);
    if (f < 'a' || f > 'h' || r < '1' || r > '8') return TPoint{-1, -1};
    return TPoint{f - 'a', r - '1'};
}

std::uint8_t KindOfLetter(char c) {
    switch (c) {
        case 'A':
            return kMarkA;
        case 'D':
            return kMarkD;
        case 'I':
            return kMarkI;
        case '+':
            return kMarkPlus;
        case '-':
            return kMarkMinus;
        case 'X':
            return kMarkX;
        default:
            return kMarkNone;
    }
}

char LetterOfKind(std::uint8_t kind) {
    // Indexed by the kind itself, so the order of the letters must follow the kMark constants.
    static const char letters[] = "??ADI+-X";
    return kind >= kMarkA && kind <= kMarkX ? letters[kind] : '?';
}

std::uint8_t LineKindOfLetter(char c) {
    return c == 'A' ? kLineA : c == 'D' ? kLineD : c == 'I' ? kLineI : 0;
}

// Walks a map text: ranks 8 to 1 separated by "/", a digit 1-8 skipping
// squares; `put` gets every other character with its square (on the board
// or past a rank's eighth file) and returns how many characters it used.
template <typename F>
void WalkMapText(std::string_view text, F&& put) {
    int rank = kSide - 1;
    int file = 0;
    for (std::size_t i = 0; i < text.size() && rank >= 0; ++i) {
        const char c = text[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit may push the file past the rank's end; the next "/" sets it back to 0.
            file += c - '0';
        } else {
            // `put` returns the characters used beyond the first, since the loop steps over that
            // one itself.
            i += put(text, i, file, rank);
            ++file;
        }
        // Stops once the last rank is full, because the data of a "#" token can run on into the
        // tokens behind it. In "8/8/8/8/4X3/8/8/8 A(a1)" the X lands on e4, and the walk ends at
        // the final 8 before the rest is taken for squares.
        if (rank == 0 && file >= kSide) break;
    }
}

// The reverse of WalkMapText: runs of empty squares become a digit, so a single X on e4 gives
// "8/8/8/8/4X3/8/8/8". `item` returns an empty string for an empty square.
template <typename F>
std::string MapText(F&& item) {
    std::string s;
    for (int rank = kSide - 1; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < kSide; ++file) {
            const std::string t = item(file, rank);
            if (t.empty()) {
                ++run;
                continue;
            }
            if (run > 0) s += static_cast<char>('0' + run);
            run = 0;
            s += t;
        }
        if (run > 0) s += static_cast<char>('0' + run);
        if (rank > 0) s += '/';
    }
    return s;
}

}  // namespace

TBoardMarkers::TBoardMarkers(TBoardGrid& board)
    : board_(board),
      styles_{TBrushStyle::bsBDiagonal, TBrushStyle::bsBDiagonal, TBrushStyle::bsBDiagonal},
      colors_{MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(255, 255, 0)} {
    // A space stands for no block; Blocks and PaintBlock both test for it.
    blocks_.fill(" ");
    timer_.SetInterval(kTimerInterval);
    timer_.OnTimer = [this] { Tick(); };
    BuildPatterns();
}

TBoardMarkers::~TBoardMarkers() = default;

void TBoardMarkers::SetMarkersText(std::string_view text) {
    squares_.fill(0);
    masks_.fill(0);
    lines_.clear();
    chars_.fill(std::string());
    std::uint8_t kind = kMarkX;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        ReadToken(text, i, end, kind);
        i = end;
    }
    // Painting finds lines through the masks, so they are rebuilt once the lines are read. The
    // board is not invalidated here for the lines; redrawing is up to the caller.
    UpdateLineMasks();
}

// Reads one token by fixed character positions; brackets and colons are not checked. A square is
// "A(e4)", an area "A/e4:g6", a character "Cx(e4)" or "Cx/e4:g6", and a line "LA(e2:e4)". Squares
// that cannot be read are skipped.
void TBoardMarkers::ReadToken(std::string_view text, std::size_t start, std::size_t end, std::uint8_t& kind) {
    const std::string_view token = text.substr(start, end - start);
    const char first = token[0];
    if (first == '#') {
        // The data runs over 64 characters of the text, or to its end.
        const std::string_view data =
            start + 3 < text.size() ? text.substr(start + 3, 64) : std::string_view();
        // Each of these setters clears its own map first, so a "#S" token drops square marks read
        // before it, and "#C" does the same to characters. Tokens that follow add to the map.
        switch (At(token, 1)) {
            case 'B':
                SetBlocks(data);
                break;
            case 'C':
                SetChars(data);
                break;
            case 'S':
                SetSquares(data);
                break;
            default:
                break;
        }
        return;
    }
    if (first == 'C') {
        const std::string ch(1, At(token, 1));
        if (At(token, 2) == '/') {
            const TPoint a = SquareAt(token, 3);
            const TPoint b = SquareAt(token, 6);
            // Taking the minimum and maximum lets the corners come in either order: e4 and g6
            // cover the same 9 squares as g6 and e4.
            if (OnBoard(a.X, a.Y) && OnBoard(b.X, b.Y))
                for (int f = std::min(a.X, b.X); f <= std::max(a.X, b.X); ++f)
                    for (int r = std::min(a.Y, b.Y); r <= std::max(a.Y, b.Y); ++r) chars_[Index(f, r)] = ch;
        } else {
            const TPoint a = SquareAt(token, 3);
            if (OnBoard(a.X, a.Y)) chars_[Index(a.X, a.Y)] = ch;
        }
        return;
    }
    if (first == 'L') {
        const std::uint8_t k = LineKindOfLetter(At(token, 1));
        if (k != 0) kind = k;
        const TPoint a = SquareAt(token, 3);
        const TPoint b = SquareAt(token, 6);
        if (OnBoard(a.X, a.Y) && OnBoard(b.X, b.Y)) lines_.push_back(TMarkerLine{kind, a.X, a.Y, b.X, b.Y});
        return;
    }
    kind = KindOfLetter(first);
    if (At(token, 1) == '/') {
        const TPoint a = SquareAt(token, 2);
        const TPoint b = SquareAt(token, 5);
        if (OnBoard(a.X, a.Y) && OnBoard(b.X, b.Y))
            for (int f = std::min(a.X, b.X); f <= std::max(a.X, b.X); ++f)
                for (int r = std::min(a.Y, b.Y); r <= std::max(a.Y, b.Y); ++r) squares_[Index(f, r)] = kind;
    }
    // An area token comes through here too: it writes its first corner again, or marks that corner
    // alone if the second cannot be read.
    const TPoint a = SquareAt(token, 2);
    if (OnBoard(a.X, a.Y)) squares_[Index(a.X, a.Y)] = kind;
}

std::string TBoardMarkers::Squares() const {
    return MapText([this](int f, int r) {
        const std::uint8_t k = squares_[Index(f, r)];
        return k >= kMarkA && k <= kMarkX ? std::string(1, LetterOfKind(k)) : std::string();
    });
}

// Accepts small letters as well. A character that names no kind still takes up its square, so the
// squares behind it stay in step.
void TBoardMarkers::SetSquares(std::string_view text) {
    squares_.fill(0);
    WalkMapText(text, [this](std::string_view t, std::size_t i, int f, int r) -> std::size_t {
        const char c = static_cast<char>(t[i] >= 'a' && t[i] <= 'z' ? t[i] - 'a' + 'A' : t[i]);
        // The walker can pass files past the eighth, for which Index would run beyond the array.
        if (f < kSide) squares_[Index(f, r)] = KindOfLetter(c);
        return 0;
    });
    board_.Invalidate();
}

std::string TBoardMarkers::Blocks() const {
    return MapText([this](int f, int r) {
        const std::string& b = blocks_[Index(f, r)];
        return b == " " ? std::string() : b;
    });
}

// The letter keeps its case. PaintBlock uses the same pattern for "A" and "a", but treats them as
// different blocks when it draws the outlines.
void TBoardMarkers::SetBlocks(std::string_view text) {
    blocks_.fill(" ");
    WalkMapText(text, [this](std::string_view t, std::size_t i, int f, int r) -> std::size_t {
        const char c = t[i];
        if (f < kSide && (c == 'A' || c == 'D' || c == 'I' || c == 'a' || c == 'd' || c == 'i'))
            blocks_[Index(f, r)] = std::string(1, c);
        return 0;
    });
    board_.Invalidate();
}

std::string TBoardMarkers::Chars() const {
    return MapText([this](int f, int r) {
        const std::string& c = chars_[Index(f, r)];
        if (c.empty()) return std::string();
        // "/", "0" and the digits 1-8 would read as the frame.
        if (c[0] == '/' || (c[0] >= '0' && c[0] <= '8')) return "0" + c.substr(0, 1);
        return c.substr(0, 1);
    });
}

void TBoardMarkers::SetChars(std::string_view text) {
    chars_.fill(std::string());
    WalkMapText(text, [this](std::string_view t, std::size_t i, int f, int r) -> std::size_t {
        std::size_t used = 0;
        char c = t[i];
        // A "0" takes the following character literally and reports one more character used; a "0"
        // at the very end of the text stands for itself.
        if (c == '0' && i + 1 < t.size()) {
            c = t[i + 1];
            used = 1;
        }
        if (f < kSide) chars_[Index(f, r)] = std::string(1, c);
        return used;
    });
    board_.Invalidate();
}

// Writes the same tokens ReadToken takes, such as "LA(e2:e4) ", each followed by a space, so the
// result can go back through SetLines.
std::string TBoardMarkers::Lines() const {
    static const char* const names[] = {"LA(", "LD(", "LI("};
    std::string s;
    for (const TMarkerLine& l : lines_) {
        // Keeps the index into `names` within its three entries.
        if (l.Kind < kLineA || l.Kind > kLineI) continue;
        s += names[l.Kind - kLineA];
        s += static_cast<char>('a' + l.X1);
        s += static_cast<char>('1' + l.Y1);
        s += ':';
        s += static_cast<char>('a' + l.X2);
        s += static_cast<char>('1' + l.Y2);
        s += ") ";
    }
    return s;
}

void TBoardMarkers::SetLines(std::string_view text) {
    lines_.clear();
    std::size_t i = 0;
    std::uint8_t kind = kMarkX;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        // Tokens other than lines are passed over, so a full markers text can be given without
        // touching the other maps.
        if (text[i] == 'L') ReadToken(text, i, end, kind);
        i = end;
    }
    UpdateLineMasks();
    board_.Invalidate();
}

// Squares outside the 8 by 8 layer read as unmarked here, and the accessors below do likewise, so
// callers may ask about a square of a larger board.
std::uint8_t TBoardMarkers::SquareKind(int file, int rank) const {
    return OnBoard(file, rank) ? squares_[Index(file, rank)] : 0;
}

void TBoardMarkers::SetSquareKind(int file, int rank, std::uint8_t kind) {
    if (OnBoard(file, rank)) squares_[Index(file, rank)] = kind;
}

std::string TBoardMarkers::Block(int file, int rank) const {
    return OnBoard(file, rank) ? blocks_[Index(file, rank)] : std::string();
}

std::string TBoardMarkers::Char(int file, int rank) const {
    return OnBoard(file, rank) ? chars_[Index(file, rank)] : std::string();
}

std::uint32_t TBoardMarkers::LineMask(int file, int rank) const {
    return OnBoard(file, rank) ? masks_[Index(file, rank)] : 0;
}

// Leaves the masks as they are. Call UpdateLineMasks after adding, or PaintSquare will not find
// the line.
void TBoardMarkers::AddLine(const TMarkerLine& line) {
    lines_.push_back(line);
}

// Removes the first line with the same start and end; the reverse direction does not match. The
// lines behind it move down one place and so change their mask bit, which is why the masks must be
// rebuilt afterwards.
bool TBoardMarkers::RemoveLine(int x1, int y1, int x2, int y2) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->X1 == x1 && it->Y1 == y1 && it->X2 == x2 && it->Y2 == y2) {
            lines_.erase(it);
            return true;
        }
    return false;
}

void TBoardMarkers::ClearSquares() {
    squares_.fill(0);
}

// The masks keep their old bits until UpdateLineMasks, but PaintSquare loops over the lines and so
// draws none.
void TBoardMarkers::ClearLines() {
    lines_.clear();
}

bool TBoardMarkers::HasSquareMarkers() const {
    for (std::uint8_t k : squares_)
        if (k != 0) return true;
    return false;
}

// Gives each square a bit set of the lines that may touch it, so that PaintSquare can skip the
// others. A line is followed along its longer axis, and at each step the square on it and its two
// neighbours across are marked, since the pen width and arrowhead can reach into them.
void TBoardMarkers::UpdateLineMasks() {
    masks_.fill(0);
    const auto mark = [this](int file, int rank, std::uint32_t bit) {
        if (OnBoard(file, rank)) masks_[Index(file, rank)] |= bit;
    };
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const TMarkerLine& l = lines_[k];
        const std::uint32_t bit = 1u << (k % kBits);
        // The interpolated coordinate is kept as a fraction n ÷ d, so its
        // integer part is exact.
        if (std::abs(l.X1 - l.X2) < std::abs(l.Y1 - l.Y2)) {
            // Starts from the lower rank whichever way the line points, so both directions mark
            // the same squares.
            const bool up = l.Y1 < l.Y2;
            const int ya = up ? l.Y1 : l.Y2;
            const int xa = up ? l.X1 : l.X2;
            const int d = std::abs(l.Y2 - l.Y1);
            const int dx = (up ? l.X2 : l.X1) - xa;
            for (int j = 0; j <= d; ++j) {
                // For a1 to c5, d is 4 and dx is 2, so the files are 0, 0, 1, 1, 2. The numerator
                // is not negative for squares on the board, so the division rounds down.
                const int t = (xa * d + dx * j) / d;
                for (int o = -1; o <= 1; ++o) mark(t + o, ya + j, bit);
            }
        } else if (l.X1 == l.X2 && l.Y1 == l.Y2) {
            // A line that starts and ends on one square needs its own case: d would be 0 in the
            // branch below and the division would fail.
            mark(l.X1, l.Y1, bit);
        } else {
            const bool right = l.X1 < l.X2;
            const int xa = right ? l.X1 : l.X2;
            const int ya = right ? l.Y1 : l.Y2;
            const int d = std::abs(l.X2 - l.X1);
            const int dy = (right ? l.Y2 : l.Y1) - ya;
            for (int j = 0; j <= d; ++j) {
                const int t = (ya * d + dy * j) / d;
                for (int o = -1; o <= 1; ++o) mark(xa + j, t + o, bit);
            }
        }
    }
}

// Must follow a change of the board's square size, as patterns and frames are made for one size.
// The frames restart at 0 and the next tick moves them on to 1.
void TBoardMarkers::SetSquareSize() {
    squareSize_ = board_.PixSize();
    BuildPatterns();
    for (auto& m : animated_)
        if (m) {
            LoadFrames(*m);
            m->CurrentFrame = 0;
        }
}

void TBoardMarkers::SetColor(int i, TColor c) {
    colors_[static_cast<std::size_t>(i)] = c;
    BuildPatterns();
    board_.Invalidate();
}

void TBoardMarkers::SetBlockStyle(int i, TBrushStyle s) {
    styles_[static_cast<std::size_t>(i)] = s;
    BuildPatterns();
    board_.Invalidate();
}

// Draws each hatch over black and then makes black transparent, so the square shows through the
// gaps; a hatch coloured black would vanish too. The images are added in the order A, D, I, which
// PaintBlock relies on when it picks one by index.
void TBoardMarkers::BuildPatterns() {
    const int s = squareSize_;
    patterns_.SetSize(s, s);
    for (int i = 0; i < 3; ++i) {
        TBitmap b(s, s);
        TCanvas& c = b.Canvas();
        c.Brush = TBrush{clBlack, TBrushStyle::bsSolid};
        c.FillRect(Bounds(0, 0, s, s));
        c.Brush = TBrush{colors_[static_cast<std::size_t>(i)], styles_[static_cast<std::size_t>(i)]};
        c.FillRect(Bounds(0, 0, s, s));
        patterns_.AddMasked(b, clBlack);
    }
}

// The resource name joins the prefix, the marker's name and the square size: a name "X" at 32
// pixels looks for "MRKX32", then for "MRKUNDEF32". If neither loads, no frames are added.
void TBoardMarkers::LoadFrames(TAnimatedMarker& marker) const {
    const std::string size = std::to_string(squareSize_);
    TBitmap strip = Resources().LoadBitmap("MRK" + marker.Name + size);
    if (strip.Empty()) strip = Resources().LoadBitmap("MRKUNDEF" + size);
    // Frames are square, so the strip's height is also the width of one frame.
    const int h = strip.Empty() ? squareSize_ : strip.Height();
    marker.Frames.SetSize(h, h);
    if (!strip.Empty()) marker.Frames.AddMasked(strip, clBlack);
}

// Takes a kind letter, a picture name and an optional third word, separated by single spaces, as
// in "X NAME +". Just "+" puts the picture over the piece. Without a name or with an unknown
// letter the command is ignored; a valid one replaces the earlier picture of that kind.
void TBoardMarkers::AddAnimatedMarker(std::string_view command) {
    const std::size_t a = command.find(' ');
    if (a == std::string_view::npos) return;
    const std::string_view kindWord = command.substr(0, a);
    const std::size_t b = command.find(' ', a + 1);
    const std::string_view name = command.substr(a + 1, b == std::string_view::npos ? b : b - a - 1);
    const std::string_view order = b == std::string_view::npos ? std::string_view() : command.substr(b + 1);
    const std::uint8_t kind = kindWord.size() == 1 ? KindOfLetter(kindWord[0]) : std::uint8_t{kMarkNone};
    if (kind == kMarkNone) return;
    auto m = std::make_unique<TAnimatedMarker>();
    m->Name = std::string(name);
    m->OverPiece = order == "+";
    LoadFrames(*m);
    // Frame 0 is kept for the stopped state; the running cycle begins at 1.
    m->CurrentFrame = 1;
    animated_[kind - kMarkA] = std::move(m);
}

const TAnimatedMarker* TBoardMarkers::AnimatedMarker(int slot) const {
    // Slots count from 1, while the array starts at 0 with the kind A.
    return slot >= 1 && slot <= 6 ? animated_[static_cast<std::size_t>(slot - 1)].get() : nullptr;
}

// The timer runs while the animation is active and not stopped. Both setters keep to this, so they
// can be called in either order.
void TBoardMarkers::SetAnimationActive(bool on) {
    active_ = on;
    if (!stopped_) timer_.SetEnabled(on);
}

void TBoardMarkers::SetAnimationStopped(bool on) {
    stopped_ = on;
    if (on) {
        timer_.SetEnabled(false);
        // Stopping shows the rest frame. As active_ stays set, PaintMark still draws the picture
        // and not the plain mark.
        for (auto& m : animated_)
            if (m) m->CurrentFrame = 0;
    } else if (active_) {
        timer_.SetEnabled(true);
    }
}

void TBoardMarkers::Tick() {
    if (!active_) return;
    if (!stopped_)
        for (auto& m : animated_)
            if (m) {
                ++m->CurrentFrame;
                // With 4 frames the sequence is 1, 2, 3, 1; frame 0 is left out.
                if (m->CurrentFrame >= m->Frames.Count()) m->CurrentFrame = 1;
            }
    for (int f = 0; f < kSide; ++f)
        for (int r = 0; r < kSide; ++r) {
            const std::uint8_t k = squares_[Index(f, r)];
            // Redraws just the squares whose kind has a picture, so plain marks cost nothing at
            // each tick.
            if (k >= kMarkA && k <= kMarkX && animated_[k - kMarkA]) board_.RedrawSquare(TPoint{f, r});
        }
}

// Paints one square in its own coordinates, with (0, 0) at its top left corner. Later layers cover
// earlier ones: block, mark, character, then lines.
void TBoardMarkers::PaintSquare(TCanvas& canvas, TPoint square) {
    const int f = square.X;
    const int r = square.Y;
    if (!OnBoard(f, r)) return;
    PaintBlock(canvas, f, r);
    PaintMark(canvas, f, r);
    const std::string& ch = chars_[Index(f, r)];
    if (!ch.empty()) {
        const int s = squareSize_;
        canvas.Font = TFont{};
        canvas.Font.Height = s - 4;
        canvas.Font.Bold = true;
        canvas.Font.Color = MakeColor(128, 0, 0);
        // A clear brush keeps the text from filling the ground behind it, which would hide the
        // piece.
        canvas.Brush.Style = TBrushStyle::bsClear;
        const std::string text = ch.substr(0, 1);
        // Centred across the square: at 32 pixels a character 15 wide starts at (32 - 15 + 1) / 2
        // = 9.
        canvas.TextOut((s - canvas.TextWidth(text) + 1) / 2, 2, text);
    }
    const std::uint32_t mask = masks_[Index(f, r)];
    // A set bit means that the line may pass here, not that it does; PaintLine works out the
    // pixels.
    if (mask != 0)
        for (std::size_t k = 0; k < lines_.size(); ++k)
            if ((mask & (1u << (k % kBits))) != 0) PaintLine(canvas, lines_[k], f, r);
}

// Fills the square with the hatch and draws an edge just where the neighbour holds another block
// or none, so adjoining squares with the same letter appear as one outlined area.
void TBoardMarkers::PaintBlock(TCanvas& canvas, int f, int r) {
    const std::string& b = blocks_[Index(f, r)];
    if (b.empty() || b == " ") return;
    const char letter = static_cast<char>(b[0] >= 'a' ? b[0] - 'a' + 'A' : b[0]);
    const int i = letter == 'A' ? 0 : letter == 'D' ? 1 : letter == 'I' ? 2 : -1;
    if (i < 0) return;
    const int s = squareSize_;
    canvas.DrawImage(0, 0, patterns_, i);
    canvas.Pen = TPen{colors_[static_cast<std::size_t>(i)], 1, TPenStyle::psSolid, TPenMode::pmCopy};
    // The neighbours as displayed: an inverted board shows the files and
    // ranks the other way round.
    const int across = board_.Inverted() ? -1 : 1;
    // The rim of the layer counts as a different neighbour, which closes the outline there.
    const auto differs = [&](int nf, int nr) { return !OnBoard(nf, nr) || blocks_[Index(nf, nr)] != b; };
    if (differs(f - across, r)) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(0, s);
    }
    if (differs(f, r - across)) {
        canvas.MoveTo(0, s - 1);
        canvas.LineTo(s, s - 1);
    }
    if (differs(f + across, r)) {
        canvas.MoveTo(s - 1, 0);
        canvas.LineTo(s - 1, s - 1);
    }
    if (differs(f, r + across)) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(s - 1, 0);
    }
}

void TBoardMarkers::PaintMark(TCanvas& canvas, int f, int r) {
    const std::uint8_t k = squares_[Index(f, r)];
    if (k < kMarkA || k > kMarkX) return;
    const int s = squareSize_;
    canvas.Pen = TPen{clBlack, 3, TPenStyle::psSolid, TPenMode::pmCopy};
    canvas.Brush.Style = TBrushStyle::bsClear;
    // Pictures are used while the animation is active; otherwise, or when the kind has none, the
    // plain mark below is drawn.
    const TAnimatedMarker* m = active_ ? animated_[k - kMarkA].get() : nullptr;
    if (m != nullptr) {
        canvas.DrawImage(0, 0, m->Frames, m->CurrentFrame);
        // The picture has covered the piece by now, so the piece is drawn again on top unless the
        // marker belongs over it.
        if (!m->OverPiece) board_.DrawPieceOnly(TPoint{f, r}, canvas);
        return;
    }
    const auto line = [&](int x1, int y1, int x2, int y2) {
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    switch (k) {
        case kMarkA:
        case kMarkD:
        case kMarkI: {
            static const TColor fixed[] = {clRed, clLime, clYellow};
            const std::size_t i = k - kMarkA;
            // With the animation active, a kind without a picture gets the fixed colours in place
            // of those set by SetColor.
            canvas.Pen.Color = active_ ? fixed[i] : colors_[i];
            canvas.Rectangle(MakeRect(0, 0, s, s));
            break;
        }
        case kMarkPlus:
            canvas.Pen.Color = clLime;
            line(4, s / 2, s - 4, s / 2);
            line(s / 2, 4, s / 2, s - 4);
            break;
        case kMarkMinus:
            canvas.Pen.Color = clRed;
            line(4, s / 2, s - 4, s / 2);
            break;
        // The range check at the top leaves the X cross for this case.
        default:
            canvas.Pen.Color = clRed;
            line(0, 0, s, s);
            line(0, s, s, 0);
            break;
    }
}

// Draws the whole line relative to the square being painted; the part inside the cell is what
// shows, and the neighbouring squares supply the rest.
void TBoardMarkers::PaintLine(TCanvas& canvas, const TMarkerLine& l, int f, int r) {
    const int s = squareSize_;
    const int h = s / 2;
    const bool inv = board_.Inverted();
    const auto px = [&](int file) { return inv ? h + s * (f - file) : h + s * (file - f); };
    // Pixel rows grow downwards while ranks grow upwards, hence the minus on a normal board. At 32
    // pixels, e2 to e4 painted on e3 runs from (16, 48) to (16, -16), straight through the cell.
    const auto py = [&](int rank) { return inv ? h + s * (rank - r) : h - s * (rank - r); };
    // Red remains for a line whose kind is none of the three below.
    TColor color = clRed;
    if (l.Kind == kLineA) color = MakeColor(0, 255, 0);
    if (l.Kind == kLineD) color = colors_[1];
    if (l.Kind == kLineI) color = colors_[2];
    canvas.Pen = TPen{color, 2, TPenStyle::psSolid, TPenMode::pmCopy};
    canvas.Brush.Style = TBrushStyle::bsClear;
    const int xs = px(l.X1);
    const int ys = py(l.Y1);
    const int xe = px(l.X2);
    const int ye = py(l.Y2);
    canvas.MoveTo(xs, ys);
    canvas.LineTo(xe, ye);
    // Without a length there is no direction to point the arrowhead in, and the slope would be 0 /
    // 0.
    if (xs == xe && ys == ye) return;
    double theta = 0;
    // A vertical line has no finite slope, so its angle is set by hand from the direction.
    if (xe == xs)
        theta = ye > ys ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    else
        theta = std::atan(static_cast<double>(ye - ys) / (xe - xs));
    const double len = s / 2.8;
    // The arctangent gives the same angle for a line and its reverse. The sign restores the
    // direction, so that the two strokes lead back from the tip.
    const int sigma = xe < xs ? 1 : -1;
    // Two strokes 0.4 radians to either side of the line. At 32 pixels their length is about 11.4,
    // so on a line running right they end 11 pixels behind the tip and 4 above or below it.
    for (double turn : {0.4, -0.4}) {
        canvas.MoveTo(xe, ye);
        canvas.LineTo(xe + sigma * static_cast<int>(std::lround(std::cos(theta + turn) * len)),
                      ye + sigma * static_cast<int>(std::lround(std::sin(theta + turn) * len)));
    }
}

}  // namespace vqviews
