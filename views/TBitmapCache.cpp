// The bitmap cache: loading piece images per size and piece set, the
// two-entry size cache, the square painters and the board registry.
#include "views/TBitmapCache.h"

#include <string>
#include <utility>

#include "chess/TChessPosition.h"
#include "platform/TClock.h"

namespace vqviews {

using vqplatform::MakeRect;
using vqplatform::TBitmap;
using vqplatform::TCanvas;
using vqplatform::TColor;
using vqplatform::TImageList;

namespace {

// Holds piece images for two square sizes and paints squares from them. A caller selects size,
// painting and background, then calls DrawSquare, which paints the background and finds the strip
// image through PieceImageIndex. These settings are shared by the registered boards, so they have
// to be selected again before a board draws. When the wanted size is the one in the other entry,
// the two entries are swapped and nothing is loaded, which keeps switching between full and
// quarter pieces cheap.
constexpr const char* kTextureNames[] = {"WOODDARK",   "WOODMED",   "WOODLITE",
                                         "MARBLEDARK", "MARBLEMED", "MARBLELITE"};
constexpr int kFirstPartImages = 18;

// Load and DrawSquare both ask this function, and they must agree: it decides whether images from
// 18 on lie in the second list or further along in the first.
bool SplitStrips(int pixels) {
    return pixels >= 56;
}

}  // namespace

// The order of the tests matters: dots win over the code, and the prohibition sign returns at
// once, so the hatched offset is not added to it. A black queen is 7 + 4 = 11, and 11 + 18 = 29 on
// a hatched square.
int PieceImageIndex(std::uint16_t code, bool hatched, bool dots, bool prohibitedOnly) {
    namespace pc = vqchess::PieceCode;
    static constexpr std::uint16_t kWhite[] = {pc::WhitePawn, pc::WhiteKnight, pc::WhiteBishop,
                                               pc::WhiteRook, pc::WhiteQueen,  pc::WhiteKing};
    static constexpr std::uint16_t kBlack[] = {pc::BlackPawn, pc::BlackKnight, pc::BlackBishop,
                                               pc::BlackRook, pc::BlackQueen,  pc::BlackKing};
    int index = 0;
    if (dots) {
        index = 15;
    } else if (prohibitedOnly || code == pc::Prohibited) {
        return 37;
    } else if (code == pc::AnyBlack) {
        index = 13;
    } else if (code == pc::Pointer) {
        index = 16;
    } else if (code == pc::AnyWhite) {
        index = 6;
    } else if (code == pc::HatchedBox) {
        index = 17;
    } else if (code == pc::AnyPiece) {
        index = 14;
    } else if (code == pc::Empty) {
        // Hatched, this 18 and the 18 added at the end make 36, the empty hatched square.
        // Unhatched, 0 is also the number of the white pawn, so DrawSquare skips drawing for code
        // 0 without hatching.
        index = hatched ? 18 : 0;
    } else {
        for (int k = 0; k < 6; ++k) {
            if (code == kWhite[k]) index = k;
            if (code == kBlack[k]) index = 7 + k;
        }
    }
    return hatched ? index + 18 : index;
}

TBitmapCache::TBitmapCache(vqplatform::TResourceStore& store, vqplatform::TCursorTable& cursors)
    : store_(store), cursors_(cursors), boards_(kInitialSlots, nullptr) {
    // The entry is filled by hand, because SetSize(bms32) would return early: a new entry already
    // carries that index.
    current_.Index = bms32;
    current_.Pixels = SizeIndexToPixels(bms32);
    Load(current_, painting_);
    for (const char* name : kTextureNames) textures_.push_back(store_.LoadBitmap(name));
}

// ---- registry

int TBitmapCache::RegisterBoard(vqplatform::TControl* board) {
    for (std::size_t i = 0; i < boards_.size(); ++i)
        if (boards_[i] == nullptr) {
            boards_[i] = board;
            return static_cast<int>(i);
        }
    boards_.push_back(board);
    return static_cast<int>(boards_.size()) - 1;
}

// The slot is emptied and not erased, since erasing would shift the slot numbers that other boards
// hold.
void TBitmapCache::UnregisterBoard(int slot) {
    if (slot >= 0 && slot < SlotCount()) boards_[static_cast<std::size_t>(slot)] = nullptr;
}

vqplatform::TControl* TBitmapCache::Board(int slot) const {
    return slot >= 0 && slot < SlotCount() ? boards_[static_cast<std::size_t>(slot)] : nullptr;
}

// ---- loading

void TBitmapCache::LoadPieceCursor(std::string_view name, int index) {
    const std::string base = "CUR_" + std::string(name);
    const std::pair<const char*, int> variants[] = {{"_32", index}, {"_16", index - 100}};
    for (const auto& [suffix, at] : variants) {
        const QImage image = store_.LoadImage(base + suffix);
        // An image that is not found leaves its cursor entry as it was.
        if (!image.isNull()) cursors_.SetImage(at, image, QPoint(image.width() / 2, image.height() / 2));
    }
}

void TBitmapCache::LoadCursors() {
    static constexpr const char* kNames[] = {"P", "N", "B", "R", "Q", "K"};
    const std::string suffix = set_ == 0 ? "" : "1";
    for (int k = 0; k < 6; ++k) {
        // White pieces take -20 to -25 and black ones -40 to -45. The small variants lie 100
        // lower, at -120 to -125 and -140 to -145, so the ranges do not meet.
        LoadPieceCursor(std::string("W") + kNames[k] + suffix, -20 - k);
        LoadPieceCursor(std::string("B") + kNames[k] + suffix, -40 - k);
    }
}

// Black pixels of each image take the dark texture, white ones the light
// texture; the mask colour and every other colour stay.
void TBitmapCache::AddPainted(TImageList& list, const TBitmap& strip, const TBitmap& dark,
                              const TBitmap& light) const {
    const int s = list.Width();
    TImageList work(s, s);
    work.AddMasked(strip, kPieceMaskColor);
    TBitmap a(s, s), b(s, s);
    for (int i = 0; i < work.Count(); ++i) {
        // Refilled for each image, so pixels the strip leaves transparent come out in the mask
        // colour again and not as the previous picture.
        a.Canvas().Brush.Color = kPieceMaskColor;
        a.Canvas().FillRect(MakeRect(0, 0, s, s));
        work.Draw(a.Canvas(), 0, 0, i);
        b.Canvas().CopyRect(MakeRect(0, 0, s, s), dark, MakeRect(0, 0, s, s));
        // First pass: black is keyed out while the piece is drawn over the dark texture, so the
        // texture shows through where the piece was black.
        a.Transparent = true;
        a.TransparentColor = vqplatform::clBlack;
        b.Canvas().Draw(0, 0, a);
        a.Transparent = false;
        // Second pass with the roles exchanged: a becomes the light texture, and the first result
        // goes over it with white keyed out.
        a.Canvas().CopyRect(MakeRect(0, 0, s, s), light, MakeRect(0, 0, s, s));
        b.Transparent = true;
        b.TransparentColor = vqplatform::clWhite;
        a.Canvas().Draw(0, 0, b);
        b.Transparent = false;
        list.AddMasked(a, kPieceMaskColor);
    }
}

void TBitmapCache::Load(TEntry& entry, TBoardPiecePainting painting) {
    LoadCursors();
    const int s = entry.Pixels;
    entry.First.SetSize(s, s);
    entry.Second.SetSize(s, s);
    // At 32 pixels set 0 gives PIECES_32 and set 1 gives PIECES32. A split size adds _1 and _2 to
    // the name.
    const std::string base = (set_ == 0 ? "PIECES_" : "PIECES") + std::to_string(s);
    std::vector<std::pair<TImageList*, std::string>> strips;
    if (SplitStrips(s)) {
        strips = {{&entry.First, base + "_1"}, {&entry.Second, base + "_2"}};
    } else {
        strips = {{&entry.First, base}};
    }
    // Set 0 is loaded as it is, whatever painting is asked for.
    const bool painted = set_ != 0 && painting != PPSimple;
    TBitmap dark, light;
    if (painted) {
        const bool wood = painting == PPWood;
        dark = store_.LoadBitmap(wood ? "WoodDark" : "MarbleDark");
        light = store_.LoadBitmap(wood ? "WoodLITE" : "MarbleLITE");
    }
    for (auto& [list, name] : strips) {
        const TBitmap strip = store_.LoadBitmap(name);
        if (strip.Empty()) continue;
        if (painted)
            AddPainted(*list, strip, dark, light);
        else
            list->AddMasked(strip, kPieceMaskColor);
    }
}

// ---- settings

void TBitmapCache::SetSize(int index) {
    // The current entry has to be tested first: after construction the empty entry carries bms32
    // too, and a swap would bring in an entry without images.
    if (index == current_.Index) return;
    if (index == other_.Index) {
        std::swap(current_, other_);
        return;
    }
    // The size in use moves to the other entry and the one there is dropped, so a third size
    // displaces the one used longest ago.
    other_ = std::move(current_);
    current_ = TEntry{};
    current_.Index = index;
    current_.Pixels = SizeIndexToPixels(index);
    Load(current_, painting_);
}

void TBitmapCache::SetPiecePainting(TBoardPiecePainting painting) {
    if (painting == painting_) return;
    painting_ = painting;
    Load(current_, painting_);
}

void TBitmapCache::SetBackground(int kind) {
    // Comes before the early return, so a colour from SetPlainColor lasts until the next call
    // here, even one with the same kind.
    plain_ = kWhite;
    if (kind == background_) return;
    background_ = static_cast<std::uint8_t>(kind);
    switch (kind) {
        case bbgBW:
            painter_ = TPainter::Plain;
            break;
        case bbgColor:
            painter_ = TPainter::Colors;
            break;
        case bbgWood:
            painter_ = TPainter::Wood;
            break;
        case bbgMarble:
            painter_ = TPainter::Marble;
            break;
        default:
            break;
    }
}

void TBitmapCache::SetPieceSet(int set) {
    const std::uint8_t value = set != 0 ? 1 : 0;
    if (value == set_) return;
    set_ = value;
    Load(current_, painting_);
    vqplatform::Clock().ProcessMessages();
    // Zero pixels mark an entry that was never loaded, so it has nothing to renew.
    if (other_.Pixels > 0) Load(other_, PPSimple);
    for (vqplatform::TControl* board : boards_)
        if (board != nullptr) board->Invalidate();
}

// ---- painting

void TBitmapCache::PaintBackground(TCanvas& canvas, int x, int y, bool dark) const {
    const int s = current_.Pixels;
    // One pixel more than the piece image on each side. For s = 32 at (0, 0) it runs from -1 to
    // 33, which is the s + 2 = 34 pixels taken from the texture.
    const vqplatform::TRect area = MakeRect(x - 1, y - 1, x + s + 1, y + s + 1);
    const auto fill = [&](TColor color) {
        canvas.Brush.Color = color;
        canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
        canvas.FillRect(area);
    };
    const auto texture = [&](int i) {
        canvas.CopyRect(area, textures_[static_cast<std::size_t>(i)], MakeRect(0, 0, s + 2, s + 2));
    };
    switch (painter_) {
        case TPainter::Plain:
            fill(plain_);
            break;
        case TPainter::Colors:
            fill(dark ? kDarkColor : kLightColor);
            break;
        case TPainter::Wood:
            // Dark squares take the medium wood and light squares the light one; AddPainted uses
            // the darkest for pieces.
            texture(dark ? 1 : 2);
            break;
        case TPainter::Marble:
            texture(dark ? 4 : 5);
            break;
    }
}

void TBitmapCache::DrawSquare(TCanvas& canvas, int x, int y, std::uint16_t code, bool dots, bool dark,
                              bool background, bool prohibited) const {
    if (background) PaintBackground(canvas, x, y, dark);
    // Without a background there is no hatching either, so quarter pieces use the plain images.
    const bool hatched = dark && background && background_ == bbgBW;
    const auto draw = [&](int index) {
        // In a split size, index 19 is image 1 of the second list.
        if (index >= kFirstPartImages && SplitStrips(current_.Pixels))
            current_.Second.Draw(canvas, x, y, index - kFirstPartImages);
        else
            current_.First.Draw(canvas, x, y, index);
    };
    if (dots || code != 0 || hatched) draw(PieceImageIndex(code, hatched, dots, false));
    // Drawn last, so that the sign lies over the piece.
    if (prohibited) draw(37);
}

TBitmapCache& BitmapCache() {
    static TBitmapCache cache;
    return cache;
}

}  // namespace vqviews
