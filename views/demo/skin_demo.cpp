// A developer's tool: draws the skin controls and the board's companions on
// one sheet, offscreen, and writes it as a PNG: board panels (wood, marble,
// inverted, with the size grip), diagrams, the piece palettes, a board hint
// and a text hint, every skin button kind on each panel tile and plain, the
// button states and caption styles, the labels plain and hovered, and a
// framed background panel.
//
//   skin_demo --png out.png
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chess/TChessPosition.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "platform/TResourceStore.h"
#include "views/PiecePalettes.h"
#include "views/SkinLabels.h"
#include "views/TBgrPanel.h"
#include "views/TBitmapCache.h"
#include "views/TBoardGrid.h"
#include "views/TBoardHintWindow.h"
#include "views/TBoardPanel.h"
#include "views/TMyBitBtn.h"

namespace {

using namespace vqviews;
using namespace vqplatform;

// One position for the board panels, the diagrams and the board hint, so their drawings can be
// compared with each other.
constexpr const char* kMiddleGame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";

// The picture everything is collected on. It owns a single bitmap; controls paint into their own
// buffers and are copied over, while the diagrams draw straight on its canvas.
class TSheet {
public:
    TSheet(int w, int h) : bitmap_(w, h) {
        TCanvas& c = bitmap_.Canvas();
        c.Brush = TBrush{MakeColor(236, 233, 216), TBrushStyle::bsSolid};
        c.FillRect(TRect{0, 0, w, h});
    }

    TCanvas& Canvas() { return bitmap_.Canvas(); }

    // Repaints first, so the copied buffer shows the control's latest settings. The place on the
    // sheet is x and y, not the control's own position. Since the pixels are copied, the control
    // may be destroyed right afterwards, as the loops below do with each button.
    void Put(TControl& control, int x, int y) {
        control.Repaint();
        Canvas().Draw(x, y, TBitmap(control.Screen().Image()));
    }

    void Heading(int x, int y, const std::string& text) {
        TCanvas& c = Canvas();
        // Starts from a fresh font, because the canvas is shared and may still carry the settings
        // of the drawing before.
        c.Font = TFont{};
        c.Font.Name = "Liberation Sans";
        c.Font.Size = 9;
        c.Font.Bold = true;
        c.Font.Color = clBlack;
        // Without a clear brush the text could be drawn on a box of the brush colour.
        c.Brush.Style = TBrushStyle::bsClear;
        c.TextOut(x, y, text);
    }

    bool Save(const std::string& file) const { return bitmap_.SaveToFile(QString::fromStdString(file)); }

private:
    TBitmap bitmap_;
};

// A board panel of a bms24 board, drawn with its board.
int BoardPanel(TSheet& sheet, int x, int y, TBoardBackground background, bool inverted, bool grip,
               const std::string& title) {
    TBoardGrid board;
    vqchess::TChessPosition position;
    position.ReadFEN(kMiddleGame);
    board.SetPosition(position);
    board.SetBmpSize(bms24);
    board.SetBGType(background);
    board.SetInverted(inverted);
    TBoardPanel panel;
    // Ties the two together; the board's Left and Top are read below as its place within the
    // panel.
    panel.SetBoard(&board);
    panel.SetResizable(grip);
    sheet.Heading(x, y, title);
    sheet.Put(panel, x, y + 16);
    // The board goes on after the panel, which would otherwise paint over it.
    sheet.Put(board, x + board.Left(), y + 16 + board.Top());
    // Read while the board is still attached. The caller adds it to its x to place the next panel.
    const int width = panel.Width();
    // Detached while both objects still exist, so the panel does not keep the address of a local
    // board.
    panel.SetBoard(nullptr);
    return width;
}

TBitmap Tile(const char* name) {
    return Resources().LoadBitmap(name);
}

// A frame piece for the background panel: a darker wood, black (the
// transparent colour) outside a rounded corner.
TBitmap FramePiece(int w, int h, bool corner) {
    const TBitmap wood = Tile("WOOD1_BACK");
    TBitmap piece(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Takes every fifth pixel of the tile, wrapped at 96: x = 7 reads column 35 and x = 20
            // reads column 4, since 100 % 96 is 4. The tile must be at least 96 pixels each way.
            // An empty one is replaced by a plain brown.
            const TColor c = wood.Empty() ? MakeColor(120, 80, 40) : wood.Pixel(x * 5 % 96, y * 5 % 96);
            // The distance is measured from the bottom right pixel and cuts only the upper left
            // quarter. In an 8 x 8 piece (1, 1) gives 36 + 36 = 72 and turns black, while (2, 2)
            // gives 25 + 25 = 50 and stays wood.
            const bool outside = corner && (w - 1 - x) * (w - 1 - x) + (h - 1 - y) * (h - 1 - y) > 60 &&
                                 x < w / 2 && y < h / 2;
            // Two thirds of each channel, rounded down: the plain brown 120, 80, 40 becomes 80,
            // 53, 26.
            piece.SetPixel(
                x, y, outside ? clBlack : MakeColor(RedOf(c) * 2 / 3, GreenOf(c) * 2 / 3, BlueOf(c) * 2 / 3));
        }
    return piece;
}

// Indexed by the value of TBitBtnKind from 0 to bkAll, so the order must follow the enumerators
// and a new kind needs its name here.
const char* const kKindNames[] = {"Custom", "OK",    "Cancel", "Help",   "Yes", "No",
                                  "Close",  "Abort", "Retry",  "Ignore", "All"};

// Board panels: wood, marble, colour inverted, black and white with the
// size grip.
void DrawBoardPanels(TSheet& sheet) {
    int x = 8;
    // Each call returns the panel's width, so the next one starts 12 pixels to the right of it
    // whatever the size.
    x += BoardPanel(sheet, x, 8, bbgWood, false, false, "Wood") + 12;
    x += BoardPanel(sheet, x, 8, bbgMarble, false, false, "Marble") + 12;
    x += BoardPanel(sheet, x, 8, bbgColor, true, false, "Colour, inverted") + 12;
    BoardPanel(sheet, x, 8, bbgBW, false, true, "Black and white, size grip");
}

// Diagrams, the palettes and the hints, side by side.
void DrawDiagramsPalettesHints(TSheet& sheet) {
    vqchess::TChessPosition position;
    position.ReadFEN(kMiddleGame);
    sheet.Heading(8, 262, "Diagrams (bms18, framed)");
    DrawPositionOnCanvas(sheet.Canvas(), QPoint(8, 280), position, bms18, bbgColor, false, true);
    DrawPositionOnCanvas(sheet.Canvas(), QPoint(164, 280), position, bms18, bbgWood, true, true);
    DrawPositionOnCanvas(sheet.Canvas(), QPoint(320, 280), position, bms18, bbgBW, false, true);

    sheet.Heading(480, 262, "Play palette, promotion palettes");
    TPlayPalette play;
    sheet.Put(play, 480, 280);
    // Only the white palette is switched; the black one keeps the state it is built with.
    TPromotionPalette black, white;
    white.SetWhite(true);
    sheet.Put(white, 480, 360);
    sheet.Put(black, 620, 360);

    sheet.Heading(760, 262, "Hints");
    // A fixed desktop area, so the hints are not placed by the screen of the machine the tool runs
    // on.
    SetHintDesktop(QRect(0, 0, 1600, 1200));
    TBoardHintWindow hint;
    // The rectangle is worked out for the same text the hint is then activated with. This text is
    // a FEN and gives the board hint; the words passed to the second window give the text hint.
    hint.ActivateHint(hint.CalcHintRect(300, kMiddleGame).translated(10, 10), kMiddleGame);
    sheet.Put(hint, 760, 280);
    TBoardHintWindow text;
    text.ActivateHint(text.CalcHintRect(200, "Next exercise").translated(10, 10), "Next exercise");
    sheet.Put(text, 760, 440);
    // Released only after both pictures have been copied to the sheet.
    hint.ReleaseHandle();
    text.ReleaseHandle();
}

// The null entry is not an end mark: the loops run over all four entries and leave the background
// unset for it, which gives the plain row.
const char* const kTiles[] = {"WOOD1_BACK", "MARBLE1_BACK", "MARBLE2_BACK", nullptr};

// Every button kind on each tile and plain, from y on; the y below them.
int DrawButtonKinds(TSheet& sheet, int y) {
    sheet.Heading(8, y, "Button kinds on WOOD1_BACK, MARBLE1_BACK, MARBLE2_BACK and plain");
    y += 18;
    for (const char* tile : kTiles) {
        for (int k = 0; k <= bkAll; ++k) {
            TMyBitBtn button;
            button.SetBounds(0, 0, 84, 25);
            button.Caption = kKindNames[k];
            button.SetKind(static_cast<TBitBtnKind>(k));
            if (tile != nullptr) button.SetBackGround(Tile(tile));
            // Steps of 89 leave 5 pixels between buttons; the last of the eleven starts at 898 and
            // ends at 982, inside the 1000-pixel sheet.
            sheet.Put(button, 8 + k * 89, y);
        }
        y += 30;
    }
    return y;
}

// The button states and caption styles on each tile and plain.
int DrawButtonStates(TSheet& sheet, int y) {
    sheet.Heading(8, y, "Up, pressed, disabled, default, default with focus, recessed, raised, single frame");
    y += 18;
    for (const char* tile : kTiles) {
        // The number s follows the order of the heading, from 0 for up to 7 for single frame. A
        // new state needs a higher bound, its own line below and a word in the heading.
        for (int s = 0; s < 8; ++s) {
            TMyBitBtn button;
            button.SetBounds(0, 0, 100, 25);
            button.SetKind(s == 3 || s == 4 ? bkYes : bkOK);
            button.Caption = s == 3 || s == 4 ? "Yes" : "OK";
            if (tile != nullptr) button.SetBackGround(Tile(tile));
            if (s == 1) button.Pressed = true;
            if (s == 2) button.Enabled = false;
            if (s == 3) button.SetActiveDefault(true);
            if (s == 4) button.FocusChanged(true);
            if (s == 5) button.SetCaption3dStyle(Resit);
            if (s == 6) button.SetCaption3dStyle(Raised);
            if (s == 7) button.SetSingleFrame(true);
            sheet.Put(button, 8 + s * 106, y);
        }
        y += 30;
    }
    return y;
}

// The labels, plain and hovered.
int DrawLabels(TSheet& sheet, int y) {
    sheet.Heading(8, y, "Labels: plain and hovered");
    y += 18;
    // Builds, draws and drops one label at the given x. It captures y by reference and so uses the
    // value at the time of the call; the calls must come before y moves on to the next row.
    const auto zeplo = [&](TTextStyle style, bool hovered, int at) {
        TZeploLabel label;
        label.Caption = "Openings";
        label.SetTextStyle(style);
        label.Font.Color = clNavy;
        label.SetBounds(0, 0, 180, 34);
        // Offscreen there is no pointer to move, so the hover state is brought about by calling
        // the handler directly.
        if (hovered) label.MouseEnter();
        sheet.Put(label, at, y);
    };
    zeplo(tsNone, false, 8);
    zeplo(tsNone, true, 198);
    zeplo(tsRaised, false, 388);
    zeplo(taShadow, false, 578);
    y += 40;
    const T3DEffect effects[] = {Normal3d, Resit3d, Raised3d, Shadowed3d};
    // Five labels but four effects: the tests for i < 4 keep the fifth from reading past the end
    // of the array.
    for (int i = 0; i < 5; ++i) {
        TmyLabel3d label;
        label.Caption = i < 4 ? "Endgames" : "Active";
        label.Font.Name = "Liberation Sans";
        label.Font.Size = 16;
        label.Font.Bold = true;
        label.Font.Color = clTeal;
        label.AStyle3D = i < 4 ? effects[i] : Raised3d;
        label.SetBounds(0, 0, 150, 34);
        // The active colours and border are set before MouseEnter, so they are in place when the
        // label becomes hovered.
        if (i == 4) {
            label.Active = true;
            label.ActiveColor = clRed;
            label.ActiveBorderWidth = 1;
            label.ActiveBorderColor = clYellow;
            label.MouseEnter();
        }
        sheet.Put(label, 8 + i * 160, y);
    }
    // 34 pixels of label and a gap of 10.
    return y + 44;
}

// The framed background panel beside a plain one.
void DrawBackgroundPanels(TSheet& sheet, int y) {
    sheet.Heading(8, y, "Background panel: MARBLE2_BACK with a frame of corners and edges");
    y += 18;
    TBgrPanel panel;
    panel.SetBounds(0, 0, 320, 120);
    panel.Background = Tile("MARBLE2_BACK");
    panel.showBackground = true;
    panel.showFrame = true;
    // FramePiece rounds only an upper left corner, so just this one is cut; the other three share
    // a square piece.
    panel.CornerLeftTop = FramePiece(8, 8, true);
    TBitmap corner = FramePiece(8, 8, false);
    panel.CornerLeftBottom = corner;
    panel.CornerRightTop = corner;
    panel.CornerRightBottom = corner;
    panel.FrameLeft = FramePiece(4, 16, false);
    panel.FrameRight = FramePiece(4, 16, false);
    panel.FrameTop = FramePiece(16, 4, false);
    panel.FrameBottom = FramePiece(16, 4, false);
    sheet.Put(panel, 8, y);
    TBgrPanel plain;
    plain.SetBounds(0, 0, 200, 120);
    plain.Background = Tile("WOOD1_BACK");
    plain.showBackground = true;
    sheet.Put(plain, 340, y);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--png") {
        std::fprintf(stderr, "usage: skin_demo --png out.png\n");
        return 2;
    }
    EnsureApplication();
    // The height must hold the last row. The button kinds start at 470 and end at 608, the states
    // at 750 and the labels at 856; the background panels then stand from 874 to 994.
    TSheet sheet(1000, 1120);
    DrawBoardPanels(sheet);
    DrawDiagramsPalettesHints(sheet);
    // The parts above stand at fixed places. From here each part returns the y below itself, so a
    // taller one pushes the rest down.
    int y = DrawButtonKinds(sheet, 470);
    y = DrawButtonStates(sheet, y + 4);
    y = DrawLabels(sheet, y + 4);
    DrawBackgroundPanels(sheet, y);
    if (!sheet.Save(argv[2])) {
        std::fprintf(stderr, "skin_demo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
