// The skin button's picture and caption layout.
#include <gtest/gtest.h>

#include "views/TButtonGlyph.h"

namespace vqviews {
namespace {

TEST(SkinButtonLayout, PictureAndCaption) {
    const QSize picture(18, 18);
    const QSize text(20, 13);
    const struct {
        const char* name;
        QSize client;
        QSize picture, text;
        TButtonLayout layout;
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
    const TGlyphPlacement moved =
        ComputeLayout(QRect(2, 3, 75, 23), QPoint(1, 1), picture, text, blGlyphLeft, -1, 4);
    EXPECT_EQ(moved.Picture, QPoint(20, 7)) << "by the client's corner and the offset";
}

}  // namespace
}  // namespace vqviews
