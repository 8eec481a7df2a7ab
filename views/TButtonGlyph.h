// The picture and caption layout of the skin button: where the picture and
// the caption's bounds stand in the button for a layout, a margin (-1
// centred) and a spacing (-1 computed).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace vqviews {

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TGlyphPlacement {
    QPoint Picture;
    // Left, top, right, bottom of the caption; all 0 for an empty caption
    // before the move by the client's corner and the offset.
    QRect Text;
};

// `text` is the measured caption (0 × 0 for none), `picture` one image of the
// strip (0 × 0 for none). Divisions truncate toward zero.
TGlyphPlacement ComputeLayout(QRect client, QPoint offset, QSize picture, QSize text, TButtonLayout layout,
                              int margin, int spacing);

}  // namespace vqviews
