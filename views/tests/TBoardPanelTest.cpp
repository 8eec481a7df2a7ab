// The board panel: layouts and extents of every size, the coordinates and
// frame it paints, centring in its parent, resizing by the corner, and the
// diagram painter.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "platform/TResourceStore.h"
#include "testing/Files.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"

namespace vqviews {
namespace {

using namespace vqplatform;

// Fixture that owns both controls. The panel gets the board as a raw pointer through SetBoard, so
// the tests can read the board's place directly while the panel moves it.
class BoardPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources().SetFolder(QString::fromStdString(vqtesting::BinaryPath("bin/art")));
        board = std::make_unique<TBoardGrid>();
        panel = std::make_unique<TBoardPanel>();
        panel->SetBoard(board.get());
    }
    // The panel goes first so that it is not left holding a pointer to a destroyed board.
    void TearDown() override {
        panel.reset();
        board.reset();
    }
    std::unique_ptr<TBoardGrid> board;
    std::unique_ptr<TBoardPanel> panel;
};

// A parent form: a control with a white back buffer.
class TForm : public TControl {};

// The expected sizes build up from the board, which is 8 * 32 + 2 * 2 = 260 at bms32. The
// coordinate state adds a margin of 12 and a bevel of 1 on either side, 260 + 2 * 13 = 286; a
// border of 3 adds the same bevel, 260 + 2 * 4 = 268.
TEST_F(BoardPanelTest, LayoutsOfEveryStateAndSize) {
    EXPECT_EQ(panel->PanelState(), psCoordinate);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(286, 286));
    EXPECT_EQ(QPoint(board->Left(), board->Top()), QPoint(13, 13));

    const struct {
        const char* name;
        TBoardPanelState state;
        int border;
        TBorderStyle style;
        QPoint offset;
        int size;
    } cases[] = {
        {"coordinates", psCoordinate, 0, TBorderStyle::bsNone, {13, 13}, 286},
        {"border 3", psBorder, 3, TBorderStyle::bsNone, {4, 4}, 268},
        {"none", psNone, 0, TBorderStyle::bsNone, {0, 0}, 260},
        {"none, single border", psNone, 0, TBorderStyle::bsSingle, {0, 0}, 264},
    };
    // The last two cases differ just in the border style, so the width has to follow even though
    // SetPanelState receives the state the panel already has.
    for (const auto& c : cases) {
        panel->BorderWidth = c.border;
        panel->BorderStyle = c.style;
        panel->SetPanelState(c.state);
        const TBoardPanelLayout l = panel->Layout(bms32);
        EXPECT_EQ(l.BoardOffset, c.offset) << c.name;
        EXPECT_EQ(l.PanelSize, QSize(c.size, c.size)) << c.name;
        EXPECT_EQ(panel->Width(), c.size) << c.name;
    }
    EXPECT_EQ(board->Left(), 2) << "inside the panel's own border";

    panel->BorderStyle = TBorderStyle::bsNone;
    panel->SetPanelState(psCoordinate);
    const int margins[] = {9, 9, 12, 12, 15, 17, 22, 22, 27};
    const int extents[] = {136, 168, 222, 286, 356, 424, 498, 594, 700};
    // CoordinateMargin takes no size and answers for the one last passed to Layout, so Layout(i)
    // has to run first. The extent is eight squares + 4 + 2 * (margin + 1), for instance 8 * 14 +
    // 4 + 2 * 10 = 136 for size 0.
    for (int i = 0; i < kBoardSizeCount; ++i) {
        const TBoardPanelLayout l = panel->Layout(i);
        EXPECT_EQ(panel->CoordinateMargin(), margins[i]) << "size " << i;
        EXPECT_EQ(l.PanelSize.width(), extents[i]) << "size " << i;
    }
}

struct TText {
    int X, Y;
    std::string Text, Color;
};

// The TextOut lines of a recording canvas: "TextOut X,Y "TEXT" font NAME
// SIZE #RRGGBB ...".
std::vector<TText> Texts(const std::vector<std::string>& lines) {
    std::vector<TText> out;
    for (const std::string& l : lines) {
        std::istringstream in(l);
        std::string word, coordinates;
        // Records other than TextOut are dropped here, so the result holds captions alone, in the
        // order they were painted.
        if (!(in >> word >> coordinates) || word != "TextOut") continue;
        const std::size_t comma = coordinates.find(',');
        // The first and last quote bound the caption, so a quote inside it survives. The colour is
        // searched from the closing quote on, which keeps a " #" in the caption from being taken
        // for it. A line without quotes has open == close == npos and is skipped below.
        const std::size_t open = l.find('"'), close = l.rfind('"');
        const std::size_t hash = l.find(" #", close);
        if (comma == std::string::npos || open == close || hash == std::string::npos) continue;
        out.push_back({std::stoi(coordinates.substr(0, comma)), std::stoi(coordinates.substr(comma + 1)),
                       l.substr(open + 1, close - open - 1), l.substr(hash + 1, 7)});
    }
    return out;
}

TEST_F(BoardPanelTest, CoordinatesAndFrame) {
    TPainterCanvas measure;
    // Captions are recorded by their left and top edges. Measuring them in the same font lets the
    // checks below turn an edge back into the centre it was computed from.
    measure.Font.Name = "Arial";
    measure.Font.Bold = true;
    measure.Font.Size = 8;
    for (const bool inverted : {false, true}) {
        board->SetInverted(inverted);
        TRecordingCanvas canvas;
        panel->PaintOn(canvas);
        const std::vector<TText> texts = Texts(canvas.Lines());
        // A hard stop, because the loops below index 16 entries: eight letters first, then eight
        // digits.
        ASSERT_EQ(texts.size(), 16u);
        for (int c = 0; c < 8; ++c) {
            const TText& t = texts[c];
            EXPECT_EQ(t.Text, std::string(1, static_cast<char>(inverted ? 'h' - c : 'a' + c)));
            // The centre of the first column is 13 for the board's left edge, 2 for its border and
            // 16 for half a square, together 31. The digits run from the bottom up and start at 15
            // + 7 * 32 + 16 = 255.
            EXPECT_EQ(t.X + measure.TextWidth(t.Text) / 2, 31 + 32 * c) << t.Text;
            EXPECT_EQ(t.Y, 273) << t.Text;
            EXPECT_EQ(t.Color, "#000000") << "caption text on wood";
        }
        for (int n = 0; n < 8; ++n) {
            const TText& t = texts[8 + n];
            EXPECT_EQ(t.Text, std::to_string(inverted ? 8 - n : n + 1));
            EXPECT_EQ(t.Y + measure.TextHeight(t.Text) / 2, 255 - 32 * n) << t.Text;
            EXPECT_EQ(t.X, 4) << t.Text;
        }
    }
    board->SetBGType(bbgColor);
    TRecordingCanvas canvas;
    panel->PaintOn(canvas);
    EXPECT_EQ(Texts(canvas.Lines()).front().Color, "#000000") << "button text off wood";

    board->SetBGType(bbgWood);
    panel->Repaint();
    const TBitmap& wood = BitmapCache().Texture(0);
    // The wood begins with the texture's own first pixel in the panel's corner. The shadow lies in
    // column and row 285, the last of the 286.
    EXPECT_EQ(panel->Screen().Pixel(0, 0), wood.Pixel(0, 0));
    EXPECT_EQ(panel->Screen().Pixel(285, 100), clBtnShadow);
    EXPECT_EQ(panel->Screen().Pixel(100, 285), clBtnShadow);

    panel->SetResizable(true);
    TRecordingCanvas grip;
    panel->PaintOn(grip);
    // Compares the start of a record, so fields after the given ones do not matter.
    const auto has = [&](const std::string& line) {
        for (const std::string& l : grip.Lines())
            if (l.find(line) == 0) return true;
        return false;
    };
    // Diagonal k runs from (273 + k, 285) to (285, 273 + k): k = 8 starts at 281, close to the
    // corner.
    EXPECT_TRUE(has("Line 273,285 285,273 pen #A0A0A0 2")) << "k = 0";
    EXPECT_TRUE(has("Line 281,285 285,281 pen #A0A0A0 2")) << "k = 8";
    EXPECT_TRUE(has("Line 272,285 285,272 pen #FFFFFF 1")) << "k = -1";
    EXPECT_TRUE(has("Line 272,285 285,285 pen #F0F0F0 1")) << "the L";
}

TEST_F(BoardPanelTest, CentresInItsParent) {
    TForm form;
    form.SetBounds(0, 0, 400, 300);
    panel->SetParentControl(&form);
    panel->SetParentCenterH(true);
    panel->SetParentCenterV(true);
    // (400 - 286) / 2 = 57 and (300 - 286) / 2 = 7.
    EXPECT_EQ(QPoint(panel->Left(), panel->Top()), QPoint(57, 7));
    form.SetBounds(0, 0, 200, 200);
    // A parent smaller than the panel is enlarged to fit it, which leaves no space to share out
    // and puts the panel at 0, 0.
    panel->Realign();
    EXPECT_EQ(QSize(form.Width(), form.Height()), QSize(286, 286));
    EXPECT_EQ(QPoint(panel->Left(), panel->Top()), QPoint(0, 0));
    // The form is a local and dies before the fixture's panel, so the panel has to let go of it
    // first.
    panel->SetParentControl(nullptr);
}

TEST_F(BoardPanelTest, BoardRealignsItsPanelOnSizeAndOrientation) {
    TForm form;
    form.SetBounds(0, 0, 600, 400);
    panel->SetParentControl(&form);
    panel->SetParentCenterH(true);
    EXPECT_EQ(panel->Left(), 157);
    // Nothing is called on the panel here: the change of the board alone has to lay it out again,
    // to 8 * 40 + 4 + 2 * 16 = 356, and centre it at (600 - 356) / 2 = 122.
    board->SetBmpSize(bms40);
    EXPECT_EQ(QSize(panel->Width(), panel->Height()), QSize(356, 356));
    EXPECT_EQ(panel->Left(), 122);
    EXPECT_EQ(QPoint(board->Left(), board->Top()), QPoint(16, 16)) << "bevel 1, margin 15";
    form.SetBounds(0, 0, 700, 400);
    board->SetInverted(true);
    EXPECT_EQ(panel->Left(), 172) << "re-centred when the board turned";
    board->SetBorderStyle(TBorderStyle::bsNone);
    // The board loses its border of 2 on either side, 356 - 4 = 352.
    EXPECT_EQ(panel->Width(), 352);
    panel->SetParentControl(nullptr);
    // Either may go first.
    panel.reset();
    // With the panel destroyed, this change must not reach it through a pointer the board kept.
    board->SetBmpSize(bms32);
}

TEST_F(BoardPanelTest, ResizingByTheCorner) {
    // On a panel of 286 by 286 these points lie in the corner, on the bottom edge, on the right
    // edge and inside.
    const struct {
        int x, y, cursor;
    } zones[] = {{280, 280, -8}, {100, 283, -7}, {283, 100, -9}, {100, 100, 0}};
    for (const auto& z : zones) EXPECT_EQ(panel->ZoneCursor(z.x, z.y), z.cursor) << z.x << "," << z.y;

    TForm form;
    form.SetBounds(0, 0, 800, 800);
    // Painting the form first gives it the white pixels that the XOR checks below start from.
    form.Repaint();
    panel->SetParentControl(&form);
    panel->MouseDown(TMouseButton::mbLeft, ssLeft, 283, 283);
    EXPECT_FALSE(panel->Resizing()) << "not resizable";
    panel->SetResizable(true);
    std::vector<int> ended;
    panel->OnEndResize = [&](TBoardPanel&, TBMPSize s) { ended.push_back(s); };
    // The handler's lo and hi bound the drag: 700 with an upper bound of bms24 stops at 222, and
    // 100 with a lower bound of bms32 stays at 286. The square is the panel's extent at the size
    // reached, not the board's.
    const struct {
        QPoint to;
        int square;
        TBMPSize size;
        TBMPSize lo, hi;
    } drags[] = {
        {{400, 300}, 356, bms40, bms14, bms80},
        {{100, 50}, 136, bms14, bms14, bms80},
        {{700, 700}, 222, bms24, bms14, bms24},
        {{100, 50}, 286, bms32, bms32, bms56},
    };
    for (const auto& d : drags) {
        panel->OnStartResize = [&d](TBoardPanel&, TBMPSize& lo, TBMPSize& hi) {
            lo = d.lo;
            hi = d.hi;
        };
        ended.clear();
        panel->MouseDown(TMouseButton::mbLeft, ssLeft, 283, 283);
        ASSERT_TRUE(panel->Resizing());
        panel->MouseMove(ssLeft, d.to.x(), d.to.y());
        EXPECT_EQ(panel->ResizeSquare(), d.square) << d.to.x();
        // The frame is drawn on the parent. White XOR white gives 0, and drawing the same frame
        // again brings the white back. The mask leaves the top byte out of the comparison.
        EXPECT_EQ(form.Screen().Pixel(0, d.square / 2) & 0xFFFFFF, 0u) << "XOR white on white";
        panel->MouseUp(TMouseButton::mbLeft, 0, d.to.x(), d.to.y());
        EXPECT_FALSE(panel->Resizing());
        EXPECT_EQ(panel->ResizeSquare(), 0);
        EXPECT_EQ(form.Screen().Pixel(0, d.square / 2), clWhite) << "erased";
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0], d.size) << d.to.x();
        EXPECT_EQ(board->BmpSize(), bms32) << "the panel leaves the board's size";
    }
    panel->SetParentControl(nullptr);
}

TEST_F(BoardPanelTest, DiagramOnAnyCanvas) {
    const vqchess::TChessPosition start;
    TBitmap image(230, 230);
    image.Canvas().Brush.Color = clBlack;
    image.Canvas().FillRect(TRect{0, 0, 230, 230});
    DrawPositionOnCanvas(image.Canvas(), QPoint(10, 10), start, bms24, bbgColor, false, true);
    // Eight squares of 24 and a frame line on either side make 194, so from 10 the frame reaches
    // 203 and the squares start at 11.
    for (const QPoint p :
         {QPoint(10, 10), QPoint(203, 10), QPoint(10, 203), QPoint(203, 203), QPoint(100, 10)})
        EXPECT_EQ(image.Pixel(p.x(), p.y()), MakeColor(127, 127, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(image.Pixel(11, 11), MakeColor(255, 255, 127)) << "a8";
    EXPECT_EQ(image.Pixel(11, 179), MakeColor(127, 127, 0)) << "a1";
    EXPECT_EQ(image.Pixel(9, 9), clBlack) << "nothing outside the frame";

    TRecordingCanvas plain;
    DrawPositionOnCanvas(plain, QPoint(0, 0), start, bms24, bbgBW, false, true);
    EXPECT_EQ(plain.Lines().front().rfind("Rectangle 0,0,194,194 pen #FFFFFF", 0), 0u)
        << plain.Lines().front();

    TBitmap turned(230, 230);
    // h1 lies 7 * 24 = 168 pixels right of and below the first square when the board is straight.
    // Turned, it has to appear in the first square pixel for pixel, with its piece.
    DrawPositionOnCanvas(turned.Canvas(), QPoint(10, 10), start, bms24, bbgColor, true, true);
    int differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (turned.Pixel(11 + x, 11 + y) != image.Pixel(11 + 7 * 24 + x, 11 + 7 * 24 + y)) ++differing;
    EXPECT_EQ(differing, 0) << "inverted, h1 is top left";
}

}  // namespace
}  // namespace vqviews
