// The process-wide cache of what a board needs to paint a square: the piece
// images at two sizes at once (the board's own and the size of its quarter
// pieces), the square backgrounds (plain, two colours, wood, marble), the
// six textures and the carrying cursors of pieces. Every board registers
// with it, so a change of piece set repaints all boards.
//
// Piece strips hold 38 square images: 0-5 the white pawn … king, 6 a white
// question mark, 7-12 the black pieces, 13 a black question mark, 14 a
// double question mark, 15 three dots, 16 a pointer arrow, 17 a hatched box,
// 18-35 images 0-17 on the hatched dark square of the black-and-white
// board, 36 that square empty, 37 a prohibition sign. RGB(128,128,0) is
// transparent. Sizes of 56 pixels and more come in two strips, images 0-17
// and 18-37.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/TBitmap.h"
#include "platform/TControl.h"
#include "platform/TCursorTable.h"
#include "platform/TImageList.h"
#include "platform/TResourceStore.h"
#include "views/BoardSizes.h"

namespace vqviews {

enum TBoardBackground : std::uint8_t { bbgBW, bbgColor, bbgWood, bbgMarble };
enum TBoardPiecePainting : std::uint8_t { PPSimple, PPWood, PPMarble };

inline constexpr vqplatform::TColor kPieceMaskColor = vqplatform::MakeColor(128, 128, 0);

// The strip image of a piece code: `dots` gives 15, else `prohibitedOnly`
// 37; else by the code (a single piece bit its piece, the special codes
// their pictures, any other code 0); on a hatched square 18 is added except
// to the prohibition sign of 0x4000.
int PieceImageIndex(std::uint16_t code, bool hatched, bool dots, bool prohibitedOnly);

class TBitmapCache {
public:
    static constexpr vqplatform::TColor kDarkColor = vqplatform::MakeColor(127, 127, 0);
    static constexpr vqplatform::TColor kLightColor = vqplatform::MakeColor(255, 255, 127);
    static constexpr vqplatform::TColor kWhite = vqplatform::MakeColor(255, 255, 255);
    static constexpr int kInitialSlots = 1001;

    // Piece set 0 at 32 pixels loaded, the other entry empty, the
    // black-and-white background in white, no piece painting, the textures
    // loaded. Needs the application object.
    explicit TBitmapCache(vqplatform::TResourceStore& store = vqplatform::Resources(),
                          vqplatform::TCursorTable& cursors = vqplatform::Cursors());
    TBitmapCache(const TBitmapCache&) = delete;
    TBitmapCache& operator=(const TBitmapCache&) = delete;

    // The first empty slot; the registry grows when all are taken.
    int RegisterBoard(vqplatform::TControl* board);
    // Empties the slot; nothing for a slot that does not exist.
    void UnregisterBoard(int slot);
    vqplatform::TControl* Board(int slot) const;
    int SlotCount() const { return static_cast<int>(boards_.size()); }

    void SetSize(int index);
    void SetPiecePainting(TBoardPiecePainting painting);
    void SetBackground(int kind);
    void SetPieceSet(int set);

    void DrawSquare(vqplatform::TCanvas& canvas, int x, int y, std::uint16_t code, bool dots, bool dark,
                    bool background, bool prohibited) const;
    // "CUR_" + name + "_32" at index, "CUR_" + name + "_16" at index - 100,
    // hot spot in the middle.
    void LoadPieceCursor(std::string_view name, int index);

    int PieceSet() const { return set_; }
    int CurrentSize() const { return current_.Index; }
    int CurrentPixels() const { return current_.Pixels; }
    int OtherSize() const { return other_.Index; }
    int OtherPixels() const { return other_.Pixels; }
    int Background() const { return background_; }
    TBoardPiecePainting PiecePainting() const { return painting_; }
    vqplatform::TColor PlainColor() const { return plain_; }
    void SetPlainColor(vqplatform::TColor color) { plain_ = color; }
    // Part 0 or 1 of the current or the other size.
    const vqplatform::TImageList& CurrentList(int part) const {
        return part == 0 ? current_.First : current_.Second;
    }
    const vqplatform::TImageList& OtherList(int part) const {
        return part == 0 ? other_.First : other_.Second;
    }
    // WOODDARK, WOODMED, WOODLITE, MARBLEDARK, MARBLEMED, MARBLELITE.
    const vqplatform::TBitmap& Texture(int i) const { return textures_[static_cast<std::size_t>(i)]; }

private:
    struct TEntry {
        int Index = bms32;
        int Pixels = 0;
        vqplatform::TImageList First;
        vqplatform::TImageList Second;
    };
    enum class TPainter : std::uint8_t { Plain, Colors, Wood, Marble };

    void Load(TEntry& entry, TBoardPiecePainting painting);
    void LoadCursors();
    // Each image of the strip with its black pixels on the dark texture and
    // its white pixels on the light one.
    void AddPainted(vqplatform::TImageList& list, const vqplatform::TBitmap& strip,
                    const vqplatform::TBitmap& dark, const vqplatform::TBitmap& light) const;
    void PaintBackground(vqplatform::TCanvas& canvas, int x, int y, bool dark) const;

    vqplatform::TResourceStore& store_;
    vqplatform::TCursorTable& cursors_;
    std::vector<vqplatform::TControl*> boards_;
    std::uint8_t set_ = 0;
    std::uint8_t background_ = bbgBW;
    TBoardPiecePainting painting_ = PPSimple;
    TEntry other_;
    TEntry current_;
    vqplatform::TColor plain_ = kWhite;
    std::vector<vqplatform::TBitmap> textures_;
    TPainter painter_ = TPainter::Plain;
};

// The program's cache, made on first use (after the application object).
TBitmapCache& BitmapCache();

}  // namespace vqviews
