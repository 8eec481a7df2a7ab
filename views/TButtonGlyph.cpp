// Picture and caption layout of the skin button.
#include "views/TButtonGlyph.h"

namespace vqviews {

TGlyphPlacement ComputeLayout(QRect client, QPoint offset, QSize picture, QSize text, TButtonLayout layout,
                              int margin, int spacing) {
    const int w = client.width();
    const int h = client.height();
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    int px = 0;
    int py = 0;
    int tx = 0;
    int ty = 0;
    if (horizontal) {
        py = (h - picture.height() + 1) / 2;
        ty = (h - text.height() + 1) / 2;
    } else {
        px = (w - picture.width() + 1) / 2;
        tx = (w - text.width() + 1) / 2;
    }
    if (text.width() == 0 || picture.width() == 0) spacing = 0;
    const int room = horizontal ? w : h;
    const int pictureLength = horizontal ? picture.width() : picture.height();
    const int textLength = horizontal ? text.width() : text.height();
    if (margin == -1 && spacing == -1) {
        margin = (room - (pictureLength + textLength)) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = (room - (pictureLength + spacing + textLength) + 1) / 2;
    } else if (spacing == -1) {
        spacing = (room - margin - pictureLength - textLength) / 2;
    }
    switch (layout) {
        case blGlyphLeft:
            px = margin;
            tx = px + picture.width() + spacing;
            break;
        case blGlyphRight:
            px = w - margin - picture.width();
            tx = px - spacing - text.width();
            break;
        case blGlyphTop:
            py = margin;
            ty = py + picture.height() + spacing;
            break;
        case blGlyphBottom:
            py = h - margin - picture.height();
            ty = py - spacing - text.height();
            break;
    }
    const QPoint shift = client.topLeft() + offset;
    TGlyphPlacement out;
    out.Picture = QPoint(px, py) + shift;
    out.Text = QRect(QPoint(tx, ty) + shift, text);
    return out;
}

}  // namespace vqviews
