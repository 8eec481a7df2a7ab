// The hover label and the 3-D label: effects, outlines, hover and press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SystemColors.h"
#include "views/SkinLabels.h"

namespace vqviews {
namespace {

using namespace vqplatform;

// Forcing the alpha byte to FF before the comparison makes a pixel count by its red, green and
// blue alone, so the picture's own alpha has no effect. The colour passed in has to be opaque
// itself, or nothing matches.
int CountColor(const QImage& image, TColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == color) ++n;
    return n;
}

// The label is white and yellow serves as the sign of the outline, so the number of yellow pixels
// tells whether the outline is drawn. The count before the hover is the baseline for the two that
// follow.
TEST(ZeploLabel, HoverOutlineShadowAndCapture) {
    TZeploLabel label;
    label.Caption = "Course";
    label.Color = clWhite;
    EXPECT_EQ(label.Width(), 180);
    EXPECT_EQ(label.Height(), 30);
    label.Repaint();
    EXPECT_EQ(CountColor(label.Screen().Image(), clYellow), 0);
    int entered = 0;
    label.OnMouseEnter = [&] { ++entered; };
    label.MouseEnter();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(label.BorderWidth(), 1);
    EXPECT_GT(CountColor(label.Screen().Image(), clYellow), 20) << "outlined while hovered";
    label.MouseLeave();
    EXPECT_EQ(label.BorderWidth(), 0);
    EXPECT_EQ(CountColor(label.Screen().Image(), clYellow), 0) << "gone on leave";

    // A refused width leaves the earlier value: after 10 the label still reports 1, while 3 is
    // taken.
    label.SetShadowWidth(10);
    EXPECT_EQ(label.ShadowWidth(), 1) << "10 ignored";
    label.SetShadowWidth(3);
    EXPECT_EQ(label.ShadowWidth(), 3);

    label.SetTextStyle(taShadow);
    // The hover width is 2 and the plain width is still 3, so the 2 seen after the release can
    // come only from this setting and not from putting the old width back.
    label.SetOnMouseShadowWidth(2);
    label.MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
    EXPECT_EQ(label.ShadowWidth(), 0) << "sinks on press";
    label.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_EQ(label.ShadowWidth(), 2) << "rises on release";

    // The form is declared before the label that points to it, so it is destroyed after the label.
    TControl form;
    form.SetBounds(0, 0, 300, 100);
    TZeploLabel over;
    over.Transparent = true;
    over.ParentControl = &form;
    over.Repaint();
    over.Repaint();
    EXPECT_EQ(over.Captures(), 1) << "the parent picture is taken once";
}

TEST(myLabel3d, ShadesOutlineAndStates) {
    TmyLabel3d label;
    label.SetBounds(0, 0, 120, 30);
    label.Caption = "Go";
    label.Font.Color = MakeColor(0, 0, 255);
    // Paints the label and reduces each TextOut line to its position and font colour. "TextOut "
    // is 8 characters long and the first # belongs to the font, so a line for Go at 1,1 in white
    // becomes "1,1 #FFFFFF". A caption containing # would break this.
    const auto texts = [&] {
        TRecordingCanvas canvas;
        label.PaintOn(canvas);
        std::vector<std::string> out;
        for (const std::string& l : canvas.Lines())
            if (l.rfind("TextOut", 0) == 0)
                out.push_back(l.substr(8, l.find(" \"Go\"") - 8) + " " + l.substr(l.find('#'), 7));
        return out;
    };
    const struct {
        const char* name;
        T3DEffect style;
        // The lines are in drawing order. The text proper comes last at 0,0, on top of its shades;
        // resit and raised differ only in which corner gets white and which gets grey.
        std::vector<std::string> lines;
    } cases[] = {
        {"normal", Normal3d, {"0,0 #0000FF"}},
        {"resit", Resit3d, {"1,1 #FFFFFF", "-1,-1 #808080", "0,0 #0000FF"}},
        {"raised", Raised3d, {"1,1 #808080", "-1,-1 #FFFFFF", "0,0 #0000FF"}},
        {"shadowed", Shadowed3d, {"5,-5 #808080", "0,0 #0000FF"}},
    };
    for (const auto& c : cases) {
        label.AStyle3D = c.style;
        EXPECT_EQ(texts(), c.lines) << c.name;
    }

    // The style is still Shadowed3d from the last case, so the missing "5,-5" line shows that the
    // outline replaces the effect. A border of 2 puts four copies at the corners 2 pixels away,
    // then the text itself.
    label.Active = true;
    label.ActiveColor = MakeColor(255, 0, 0);
    label.ActiveBorderWidth = 2;
    label.ActiveBorderColor = MakeColor(0, 255, 0);
    label.MouseEnter();
    EXPECT_EQ(texts(), (std::vector<std::string>{"2,2 #00FF00", "2,-2 #00FF00", "-2,2 #00FF00",
                                                 "-2,-2 #00FF00", "0,0 #FF0000"}))
        << "the active outline instead of the effect";
    label.Enabled = false;
    // The last line is the text itself, whose colour is what matters here; the label is still
    // hovered with a red ActiveColor.
    EXPECT_EQ(texts().back(), "0,0 #6D6D6D") << "disabled beats ActiveColor";
    label.Enabled = true;
    label.MouseLeave();

    label.SetAShadeLeftTop(MakeColor(1, 2, 3));
    // The lock makes the shade read as white but keeps 1,2,3 aside. The 9,9,9 set while locked is
    // dropped, not stored for later, which is why unlocking brings back 1,2,3.
    label.SetAShadeLTSet(true);
    EXPECT_EQ(label.AShadeLeftTop(), clWhite);
    label.SetAShadeLeftTop(MakeColor(9, 9, 9));
    EXPECT_EQ(label.AShadeLeftTop(), clWhite) << "locked";
    label.SetAShadeLTSet(false);
    EXPECT_EQ(label.AShadeLeftTop(), MakeColor(1, 2, 3)) << "restored";

    label.Pressable = true;
    label.PressedStyle3d = Resit3d;
    label.AStyle3D = Normal3d;
    // Without an outline the number of texts tells the style: three for Resit3d (two shades and
    // the text), one for Normal3d.
    label.ActiveBorderWidth = 0;
    label.MouseDown(TMouseButton::mbLeft, ssLeft, 1, 1);
    EXPECT_EQ(texts().size(), 3u) << "pressed look";
    label.MouseUp(TMouseButton::mbLeft, 0, 1, 1);
    EXPECT_EQ(texts().size(), 1u);
    label.Hidden = true;
    EXPECT_TRUE(texts().empty());
}

TEST(SkinLabels, AccelCharAndWordWrap) {
    // Keeps the position and the quoted text of each TextOut line. The length is the place of the
    // closing quote minus 7, so that quote is included: in TextOut 0,0 "Close" font it stands at
    // 18, which gives the 11 characters 0,0 "Close".
    const auto drawn = [](TSkinLabelBase& label) {
        TRecordingCanvas canvas;
        label.PaintOn(canvas);
        std::vector<std::string> out;
        for (const std::string& l : canvas.Lines())
            if (l.rfind("TextOut", 0) == 0) out.push_back(l.substr(8, l.find("\" font") - 7));
        return out;
    };
    const struct {
        const char* Caption;
        bool ShowAccelChar;
        const char* Drawn;
    } cases[] = {
        {"&Close", true, "0,0 \"Close\""},
        {"&Close", false, "0,0 \"&Close\""},
        {"Fish && Chips", true, "0,0 \"Fish & Chips\""},
        {"Fish && Chips", false, "0,0 \"Fish && Chips\""},
        {"Close&", true, "0,0 \"Close\""},
    };
    for (const auto& c : cases) {
        TmyLabel3d label;
        label.SetBounds(0, 0, 200, 30);
        label.Caption = c.Caption;
        label.ShowAccelChar = c.ShowAccelChar;
        EXPECT_EQ(drawn(label), std::vector<std::string>{c.Drawn}) << c.Caption << " " << c.ShowAccelChar;
    }
    // The hover label draws through a picture of its own: compared by pixels.
    const auto picture = [](const char* caption, bool accel) {
        TZeploLabel label;
        label.SetBounds(0, 0, 200, 30);
        label.Caption = caption;
        label.ShowAccelChar = accel;
        label.Repaint();
        return label.Screen().Image();
    };
    // Pictures equal to the last pixel also mean that the accelerator letter gets no underline.
    EXPECT_EQ(picture("&Close", true), picture("Close", false));
    EXPECT_NE(picture("&Close", false), picture("Close", false));

    TmyLabel3d wrapped;
    wrapped.SetBounds(0, 0, 60, 100);
    wrapped.Caption = "one two three four";
    EXPECT_EQ(drawn(wrapped).size(), 1u) << "no wrap by default";
    wrapped.WordWrap = true;
    const std::vector<std::string> lines = drawn(wrapped);
    // This has to stop the test when it fails, since the lines below take the first element and
    // divide by the count.
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines.front().rfind("0,0 \"one", 0), 0u) << lines.front();
    // A height that divides evenly by the number of lines fits lines of equal height.
    EXPECT_EQ(wrapped.TextBlockHeight() % static_cast<int>(lines.size()), 0);
}

}  // namespace
}  // namespace vqviews
