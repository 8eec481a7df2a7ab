// The skin button's picture and caption layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ImageChecksum.h"
#include "platform/SystemColors.h"
#include "platform/TImageList.h"
#include "platform/TModalDialog.h"
#include "views/TButtonGlyph.h"
#include "views/TMyBitBtn.h"

namespace vqviews {
namespace {

// Along the layout's direction, picture, spacing and caption are centred as one block; across it,
// each is centred by itself. In the first case 18 + 4 + 20 = 42, the picture starts at (75 - 42 +
// 1) / 2 = 17 and the caption at 17 + 18 + 4 = 39. Heights follow the same rounding: (23 - 18 + 1)
// / 2 = 3 and (23 - 13 + 1) / 2 = 5.
TEST(SkinButtonLayout, PictureAndCaption) {
    const QSize picture(18, 18);
    const QSize text(20, 13);
    // In "30 wide" the block is wider than the button: (30 - 42 + 1) / 2 is -5 after rounding
    // towards zero, so the picture starts left of the edge. When the picture or the caption is
    // empty the spacing drops out: "no caption" expects 29 + 18 = 47 for the text, not 51.
    const struct {
        const char* name;
        QSize client;
        QSize picture, text;
        TButtonLayout layout;
        // -1 asks for a computed value. With both at -1 the free width is split in three: (75 -
        // 38) / 3 = 12, which puts the caption at 12 + 18 + 12 = 42. With margin 2 only the
        // spacing is computed: 55 pixels remain after the picture, (55 - 20) / 2 = 17, so the
        // caption starts at 2 + 18 + 17 = 37.
        int margin, spacing;
        QPoint pictureAt, textAt;
    } cases[] = {
        {"left", {75, 23}, picture, text, blGlyphLeft, -1, 4, {17, 3}, {39, 5}},
        {"left, both computed", {75, 23}, picture, text, blGlyphLeft, -1, -1, {12, 3}, {42, 5}},
        {"left, margin 2", {75, 23}, picture, text, blGlyphLeft, 2, -1, {2, 3}, {37, 5}},
        {"right", {75, 23}, picture, text, blGlyphRight, -1, 4, {40, 3}, {16, 5}},
        {"top", {75, 60}, picture, text, blGlyphTop, -1, 4, {29, 13}, {28, 35}},
        {"bottom", {75, 60}, picture, text, blGlyphBottom, -1, 4, {29, 29}, {28, 12}},
        {"no caption", {75, 23}, picture, {0, 0}, blGlyphLeft, -1, 4, {29, 3}, {47, 12}},
        {"no picture", {75, 23}, {0, 0}, text, blGlyphLeft, -1, 4, {28, 12}, {28, 5}},
        {"30 wide", {30, 23}, picture, text, blGlyphLeft, -1, 4, {-5, 3}, {17, 5}},
    };
    for (const auto& c : cases) {
        const TGlyphPlacement p = ComputeLayout(QRect(QPoint(0, 0), c.client), QPoint(0, 0), c.picture,
                                                c.text, c.layout, c.margin, c.spacing);
        EXPECT_EQ(p.Picture, c.pictureAt) << c.name;
        EXPECT_EQ(p.Text.topLeft(), c.textAt) << c.name;
        EXPECT_EQ(p.Text.size(), c.text) << c.name;
    }
    // The first case again, now with a client corner of (2, 3) and an offset of (1, 1). Both are
    // added to the old place (17, 3), giving (20, 7).
    const TGlyphPlacement moved =
        ComputeLayout(QRect(2, 3, 75, 23), QPoint(1, 1), picture, text, blGlyphLeft, -1, 4);
    EXPECT_EQ(moved.Picture, QPoint(20, 7)) << "by the client's corner and the offset";
}

using namespace vqplatform;

TEST(SkinButton, KindsAndProperties) {
    TMyBitBtn button;
    // Set before the kind, so that the check after SetKind can tell a kept caption from one
    // replaced by the kind.
    button.Caption = "Go on";
    button.SetKind(bkOK);
    EXPECT_EQ(button.Caption, "Go on") << "a kind keeps the caption";
    EXPECT_TRUE(button.Default);
    EXPECT_FALSE(button.Cancel);
    EXPECT_EQ(button.ModalResult, 1);
    EXPECT_EQ(button.NumGlyphs(), 2);
    EXPECT_EQ(button.Kind(), bkOK);
    // The kind isn't simply the last value given to SetKind: once the modal result no longer fits
    // bkOK, Kind() answers bkCustom.
    button.ModalResult = 5;
    EXPECT_EQ(button.Kind(), bkCustom) << "a new modal result";
    button.SetKind(bkCancel);
    EXPECT_TRUE(button.Cancel);
    EXPECT_EQ(button.ModalResult, 2);

    TMyBitBtn strip;
    // The image count is derived from the strip's shape when its width is a whole multiple of its
    // height. 90 / 18 = 5 is more than the four images a button can have, so the strip counts as a
    // single picture.
    strip.SetGlyph(TBitmap(90, 18));
    EXPECT_EQ(strip.NumGlyphs(), 1) << "a 5:1 strip is one image";
    strip.SetNumGlyphs(3);
    // 40 is not a multiple of 18, so the shape says nothing and the 3 set just before must
    // survive.
    strip.SetGlyph(TBitmap(40, 18));
    EXPECT_EQ(strip.NumGlyphs(), 3) << "not a multiple keeps the count";
    // A count above the limit is cut to 4, not refused.
    strip.SetNumGlyphs(6);
    EXPECT_EQ(strip.NumGlyphs(), 4);
    // Values below -1 have no meaning as a margin, so the former -1, a computed margin, stays in
    // place.
    strip.SetMargin(-2);
    EXPECT_EQ(strip.Margin(), -1) << "-2 ignored";
    strip.SetMargin(3);
    EXPECT_EQ(strip.Margin(), 3);
}

TEST(SkinButton, Clicks) {
    TMyBitBtn button;
    button.SetBounds(0, 0, 75, 23);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    // These call the mouse handlers directly, without Qt events. The second press carries
    // ssDouble, as the second press of a double click does, and has to count like an ordinary one.
    button.MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    button.MouseUp(TMouseButton::mbLeft, 0, 10, 10);
    button.MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, 10, 10);
    button.MouseUp(TMouseButton::mbLeft, 0, 10, 10);
    EXPECT_EQ(clicks, 2) << "a double click is two clicks";
    button.MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    // x = 100 lies beyond the 75-pixel width, so this release ends the press without a click.
    button.MouseUp(TMouseButton::mbLeft, 0, 100, 10);
    EXPECT_EQ(clicks, 2) << "released outside";

    int asked = 0;
    // The hook is set for the whole program and this lambda refers to a local variable, so it has
    // to be cleared again before the test returns.
    SetHelpHook([&](int context) { asked = context; });
    QWidget form;
    button.Widget()->setParent(&form);
    button.SetKind(bkHelp);
    button.Click();
    EXPECT_EQ(clicks, 3) << "no help context: a normal click";
    // The button finds the help context as a property of the window it sits in. With a context
    // set, the click goes to the hook in place of OnClick, which is why clicks stays at 3.
    form.setProperty("HelpContext", 42);
    button.Click();
    EXPECT_EQ(asked, 42);
    EXPECT_EQ(clicks, 3);
    SetHelpHook({});

    button.SetKind(bkClose);
    form.show();
    button.Click();
    EXPECT_FALSE(form.isVisible()) << "bkClose closes the form";
    // form is declared after button and so is destroyed first, and a Qt parent deletes its
    // children. Detaching the widget keeps it alive for the button.
    button.Widget()->setParent(nullptr);
}

// Unlike the handler calls in the test above, this sends real Qt events to the widget, so the way
// from event to handler is tested too.
TEST(SkinButton, RealPressFocusAndKeys) {
    TMyBitBtn button;
    button.SetBounds(0, 0, 75, 23);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    QWidget* w = button.Widget();
    // held is the set of buttons still down after the event: the left one for a press or a drag,
    // none for the release.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers before it returns, so the state can be checked at once and the event
        // can live on the stack.
        QApplication::sendEvent(w, &e);
    };
    mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(button.Pressed);
    // While the mouse is held, Pressed follows whether the pointer is inside. The click is decided
    // only at the release, here back inside at x = 20.
    mouse(QEvent::MouseMove, {100, 10}, Qt::LeftButton);
    EXPECT_FALSE(button.Pressed) << "the mouse left the button";
    mouse(QEvent::MouseMove, {20, 10}, Qt::LeftButton);
    EXPECT_TRUE(button.Pressed) << "and came back";
    mouse(QEvent::MouseButtonRelease, {20, 10}, Qt::NoButton);
    EXPECT_FALSE(button.Pressed);
    EXPECT_EQ(clicks, 1);

    const auto key = [&](QEvent::Type type, int code) {
        QKeyEvent e(type, code, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(button.Pressed);
    EXPECT_EQ(clicks, 1) << "Space clicks on release";
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(button.Pressed);
    EXPECT_EQ(clicks, 2);
    // Return clicks on the press itself, with no release needed, whereas Space above only presses
    // the button and clicks when it is let go.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(clicks, 3);

    button.Default = true;
    // The focus events are sent by hand, so the result doesn't depend on a shown window or on the
    // desktop granting focus.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
    EXPECT_TRUE(button.FocusShown());
    EXPECT_TRUE(button.ActiveDefault());
    button.Repaint();
    EXPECT_EQ(button.Screen().Pixel(4, 4), clBlack) << "the focus rectangle";
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
    EXPECT_FALSE(button.FocusShown());
    // Losing the focus takes away the focus rectangle but not the default's state, because Default
    // is still set. With Default false, the same two events below leave ActiveDefault false.
    EXPECT_TRUE(button.ActiveDefault()) << "the dialog's default";
    button.Default = false;
    QApplication::sendEvent(w, &in);
    QApplication::sendEvent(w, &out);
    EXPECT_FALSE(button.ActiveDefault());

    button.Enabled = false;
    mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(button.Pressed) << "disabled";
}

// Tab and Shift+Tab pass over a disabled button in any kind of window, and
// reach it again once it is enabled.
TEST(SkinButton, TabPassesOverADisabledButtonInAnyWindow) {
    // Sends one Tab to the widget that has the focus, or to the window if none has, and returns
    // the name of the widget focused afterwards, empty if none. Qt reports Shift+Tab as
    // Key_Backtab together with the Shift modifier, so both are set.
    const auto tab = [](QWidget& window, bool back) {
        QKeyEvent e(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(window.focusWidget() != nullptr ? window.focusWidget() : &window, &e);
        return window.focusWidget() != nullptr ? window.focusWidget()->objectName().toStdString() : "";
    };
    const struct {
        const char* name;
        // A function, not a ready window, so that each row gets a fresh one made when its turn
        // comes.
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        {"plain window", [] { return std::make_unique<QWidget>(); }},
        {"dialog", [] { return std::make_unique<QDialog>(); }},
        {"modal dialog", [] { return std::make_unique<vqplatform::TModalDialog>(nullptr); }},
    };
    // Disabled, enabled and disabled again on the same window: the button must join the Tab order
    // when it is enabled and leave it once more afterwards.
    const struct {
        bool enabled;
        const char* afterFirst;  // Tab from the first edit
        const char* beforeLast;  // Shift+Tab from the last edit
    } states[] = {{false, "last", "first"}, {true, "button", "button"}, {false, "last", "first"}};
    for (const auto& w : windows) {
        std::unique_ptr<QWidget> window = w.make();
        auto* first = new QLineEdit(window.get());
        first->setObjectName("first");
        // The button joins the window between the two edits, and the Tab order follows the order
        // of joining: first, button, last. Creating last before the button would change the
        // expected names.
        TMyBitBtn button;
        button.Widget()->setParent(window.get());
        button.Widget()->setObjectName("button");
        button.SetBounds(0, 30, 75, 23);
        auto* last = new QLineEdit(window.get());
        last->setObjectName("last");
        last->move(0, 60);
        window->show();
        for (const auto& s : states) {
            button.Enabled = s.enabled;
            // The focus is put back on a known edit before each key, so no step depends on where
            // the one before it ended.
            first->setFocus();
            EXPECT_EQ(tab(*window, false), s.afterFirst) << w.name << ", enabled " << s.enabled;
            last->setFocus();
            EXPECT_EQ(tab(*window, true), s.beforeLast) << w.name << ", enabled " << s.enabled;
        }
        button.Widget()->setParent(nullptr);
    }
}

TEST(SkinButton, AccessKeyMarksAreNotDrawn) {
    TMyBitBtn button;
    button.SetBounds(0, 0, 120, 23);
    // A single & marks the access key and is left out, && stands for one real &, and an & at the
    // end is dropped. For "&" alone nothing remains, so the empty list expects no text output at
    // all.
    const struct {
        const char* caption;
        std::vector<std::string> drawn;
    } cases[] = {{"&Main line", {"Main line"}},
                 {"Show &variation", {"Show variation"}},
                 {"Fish && Chips", {"Fish & Chips"}},
                 {"End&", {"End"}},
                 {"&", {}}};
    for (const auto& c : cases) {
        button.Caption = c.caption;
        // The canvas keeps the drawing calls as lines of text, so the caption can be read back
        // without looking at pixels.
        TRecordingCanvas canvas;
        button.PaintOn(canvas);
        std::vector<std::string> drawn;
        for (const std::string& l : canvas.Lines())
            if (l.rfind("TextOut", 0) == 0) {
                // Takes what stands between the first quote and the closing quote followed by "
                // font". Searching for that longer mark lets a caption contain quotes of its own.
                const std::size_t from = l.find('"') + 1;
                drawn.push_back(l.substr(from, l.find("\" font") - from));
            }
        EXPECT_EQ(drawn, c.drawn) << c.caption;
    }
}

TEST(SkinButton, FacesOnATileAndPlain) {
    // Red grows with x and green with y, so each tile pixel has its own colour, and a pixel seen
    // on the button tells which place of the tile it came from. The largest values, 195 and 155,
    // still fit a channel.
    TBitmap tile(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) tile.SetPixel(x, y, MakeColor(100 + x, 60 + y, 30));
    TMyBitBtn button;
    button.SetBounds(0, 0, 75, 23);
    button.SetBackGround(tile);
    // Paints before reading, so each check sees the properties as they were last set.
    const auto pixel = [&](int x, int y) {
        button.Repaint();
        return button.Screen().Pixel(x, y);
    };
    EXPECT_EQ(pixel(0, 0), clBtnHighlight);
    EXPECT_EQ(pixel(74, 22), clBtnShadow);
    // Button pixel (10, 1) shows tile pixel (9, 0): the tile starts inside the one-pixel outer
    // frame, at (1, 1). The single-frame check below has the same shift, (2, 2) against (1, 1).
    EXPECT_EQ(pixel(10, 1), tile.Pixel(9, 0)) << "row 1 the tile";
    EXPECT_EQ(pixel(2, 2), clBtnHighlight) << "second frame";
    button.SetSingleFrame(true);
    EXPECT_EQ(pixel(2, 2), tile.Pixel(1, 1)) << "single frame";
    button.SetSingleFrame(false);
    // Pressing swaps the light and dark corners of the outer frame, which makes the button look
    // sunken.
    button.Pressed = true;
    EXPECT_EQ(pixel(0, 0), clBtnShadow);
    EXPECT_EQ(pixel(74, 22), clBtnHighlight);
    button.Pressed = false;
    button.SetActiveDefault(true);
    // The black frame takes the outermost pixels and the lit edge moves one pixel inwards, to (1,
    // 1).
    EXPECT_EQ(pixel(0, 0), clBlack) << "the default's frame";
    EXPECT_EQ(pixel(1, 1), clBtnHighlight);
    button.FocusChanged(true);
    EXPECT_EQ(pixel(4, 4), clBlack) << "the focus rectangle";
    button.SetDoNotDrawFocus(true);
    EXPECT_NE(pixel(4, 4), clBlack);

    // Without a tile the button has another frame: a dark outer edge with a shadow line inside it
    // at the lower right. Pressed, both corners take the shadow colour, where a tiled button swaps
    // light and dark.
    TMyBitBtn plain;
    plain.SetBounds(0, 0, 75, 23);
    plain.Repaint();
    EXPECT_EQ(plain.Screen().Pixel(0, 0), clBtnHighlight);
    EXPECT_EQ(plain.Screen().Pixel(74, 22), cl3DDkShadow);
    EXPECT_EQ(plain.Screen().Pixel(73, 21), clBtnShadow);
    EXPECT_EQ(plain.Screen().Pixel(10, 10), clBtnFace);
    plain.Pressed = true;
    plain.Repaint();
    EXPECT_EQ(plain.Screen().Pixel(0, 0), clBtnShadow);
    EXPECT_EQ(plain.Screen().Pixel(74, 22), clBtnShadow);
}

TEST(SkinButton, StatePictures) {
    // The ground colour of the pictures, which has to stay untouched by the embossing.
    constexpr TColor olive = MakeColor(128, 128, 0);
    TBitmap one(18, 18);
    one.Canvas().Brush.Color = olive;
    one.Canvas().FillRect(TRect{0, 0, 18, 18});
    one.SetPixel(5, 5, clBlack);
    // A red pixel next to the black one, to show which colours the disabled image is made from.
    one.SetPixel(6, 5, MakeColor(255, 0, 0));
    TMyBitBtn button;
    button.SetGlyph(one);
    const QImage up = button.StateImage(bsUp);
    EXPECT_EQ(up.pixel(5, 5) | 0xFF000000u, clBlack);
    EXPECT_EQ(button.StateImage(bsDown), up) << "down = up";
    const QImage disabled = button.StateImage(bsDisabled);
    EXPECT_EQ(disabled.pixel(5, 5) | 0xFF000000u, clBtnShadow);
    // With one picture the disabled image is derived from it: a black pixel turns into shadow
    // where it stands and gets a highlight one step right and down, (5, 5) giving (6, 6). The red
    // pixel at (6, 5) would give (7, 6), which stays olive.
    EXPECT_EQ(disabled.pixel(6, 6) | 0xFF000000u, clBtnHighlight);
    EXPECT_EQ(disabled.pixel(7, 6) | 0xFF000000u, olive) << "only black pixels emboss";

    TBitmap two(36, 18);
    two.Canvas().Brush.Color = olive;
    two.Canvas().FillRect(TRect{0, 0, 36, 18});
    // Columns 18 to 35 hold the second picture, so this pixel appears at (3, 3) of the disabled
    // image. White and grey there come out as the highlight and shadow colours.
    two.SetPixel(18 + 3, 3, clWhite);
    two.SetPixel(18 + 4, 3, clGray);
    button.SetGlyph(two);
    EXPECT_EQ(button.NumGlyphs(), 2);
    const QImage second = button.StateImage(bsDisabled);
    EXPECT_EQ(second.pixel(3, 3) | 0xFF000000u, clBtnHighlight);
    EXPECT_EQ(second.pixel(4, 3) | 0xFF000000u, clBtnShadow);
    EXPECT_EQ(second.pixel(0, 0) | 0xFF000000u, olive);
}

// The faces of a set of buttons, frozen: the glyph object draws them pixel
// for pixel as the button did before it.
TEST(SkinButton, FacesAreFrozen) {
    // The same tile as in the test before last. The checksums below depend on its exact colours.
    TBitmap tile(96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) tile.SetPixel(x, y, MakeColor(100 + x, 60 + y, 30));
    TBitmap single(16, 16);  // one image: disabled is embossed
    single.Canvas().Brush = TBrush{MakeColor(128, 128, 0), TBrushStyle::bsSolid};
    single.Canvas().FillRect(TRect{0, 0, 16, 16});
    // A black diagonal from (2, 2) to (13, 13) crossed by a red line in row 8. At i = 8 both calls
    // hit the same pixel and the second wins, so (8, 8) is red.
    for (int i = 2; i < 14; ++i) {
        single.SetPixel(i, i, clBlack);
        single.SetPixel(i, 8, MakeColor(200, 0, 0));
    }
    const struct {
        const char* Name;
        TBitBtnKind Kind;
        bool Tile, Enabled, Pressed, Custom;
        TButtonLayout Layout;
        // Checksum of the whole painted button, caption included, so a change to frame, tile,
        // picture, font drawing or layout alters it. A deliberate change of the look needs new
        // values here.
        std::uint64_t Sum;
    } cases[] = {
        {"OK", bkOK, true, true, false, false, blGlyphLeft, 0xf309d94b646b46c0ull},
        {"OK disabled", bkOK, true, false, false, false, blGlyphLeft, 0xa0e3ca3282398872ull},
        {"OK pressed", bkOK, true, true, true, false, blGlyphLeft, 0x6faaec7e6d15c91cull},
        {"Cancel plain", bkCancel, false, true, false, false, blGlyphLeft, 0xfb9fa515ad9b7c64ull},
        {"Help top", bkHelp, true, true, false, false, blGlyphTop, 0x6060b5f71e2d7c7bull},
        {"All right", bkAll, false, false, false, false, blGlyphRight, 0x05b0df28a5cf06b7ull},
        {"custom", bkCustom, true, true, false, true, blGlyphBottom, 0xbacd4810683337dfull},
        {"custom disabled", bkCustom, false, false, false, true, blGlyphLeft, 0xb05bab10c6326262ull},
        {"caption only", bkCustom, true, true, false, false, blGlyphLeft, 0xf48fd9df7cd496b9ull},
    };
    for (const auto& c : cases) {
        TMyBitBtn button;
        button.SetBounds(0, 0, 90, 40);
        if (c.Tile) button.SetBackGround(tile);
        button.SetKind(c.Kind);
        if (c.Custom) button.SetGlyph(single);
        // One caption for all the cases, set after the kind, so the frozen sums don't depend on a
        // caption that comes with a kind. Its & is not drawn.
        button.Caption = "&Go on";
        button.Enabled = c.Enabled;
        button.Pressed = c.Pressed;
        button.SetLayout(c.Layout);
        button.Repaint();
        const std::uint64_t sum = ImageChecksum(button.Screen().Image());
        EXPECT_EQ(sum, c.Sum) << c.Name;
    }
}

TEST(SkinButton, StateImagesAreSharedPerSize) {
    // The later counts are taken relative to this one, so lists that already exist elsewhere don't
    // upset them.
    const int before = TButtonGlyph::SharedListCount();
    {
        TMyBitBtn ok, cancel;
        for (TMyBitBtn* b : {&ok, &cancel}) {
            b->SetBounds(0, 0, 90, 30);
            // Painted once before they have a picture. This must not create a list, or the count
            // below would not be before + 1.
            b->Repaint();
        }
        ok.SetKind(bkOK);
        cancel.SetKind(bkCancel);
        ok.Repaint();
        cancel.Repaint();
        const TImageList* list = ok.GlyphObject().ImageList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list, cancel.GlyphObject().ImageList()) << "two 18 x 18 pictures, one list";
        EXPECT_EQ(list->Width(), 18);
        EXPECT_EQ(list->Height(), 18);
        // One up image for each of the two buttons, although they share the list.
        EXPECT_EQ(list->Count(), 2);
        for (int i = 0; i < 3; ++i) ok.Repaint();
        EXPECT_EQ(list->Count(), 2) << "prepared once";
        ok.Enabled = false;
        ok.Repaint();
        EXPECT_EQ(list->Count(), 3) << "the disabled image added";
        // Asking again for a prepared state returns its place in the list and adds nothing. It is
        // 2, counted from 0, because the disabled image came third.
        EXPECT_EQ(ok.GlyphObject().PrepareStateImage(bsDisabled), 2);
        EXPECT_EQ(TButtonGlyph::SharedListCount(), before + 1);

        TMyBitBtn all;  // 36 x 19: another size, another list
        all.SetBounds(0, 0, 90, 30);
        all.SetKind(bkAll);
        all.Repaint();
        // Both lists are alive at this point, so different addresses mean different lists. The
        // size decides: this strip's images are 18 x 19, not 18 x 18.
        EXPECT_NE(all.GlyphObject().ImageList(), list);
        EXPECT_EQ(TButtonGlyph::SharedListCount(), before + 2);
    }
    // The three buttons went out of scope at the brace above, and with them the last users of both
    // lists.
    EXPECT_EQ(TButtonGlyph::SharedListCount(), before) << "released with the last glyph object";
}

}  // namespace
}  // namespace vqviews
