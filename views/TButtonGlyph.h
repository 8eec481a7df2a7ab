// The glyph object of the skin button: its picture strip, the state images
// prepared once from it and kept in image lists shared per image size by
// all glyph objects (a list goes with the last glyph object that uses it),
// the layout of picture and caption for a layout, a margin (-1 centred)
// and a spacing (-1 computed), and the drawing of both.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/TBitmap.h"
#include "platform/TImageList.h"

namespace vqviews {

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum T3DStyle_ : std::uint8_t { Normal, Resit, Raised };
// Picture states.
enum TButtonState : std::uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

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

// A caption as drawn: "&" marks the next letter as the access key and is
// not shown; "&&" shows one "&".
std::string ShownCaption(std::string_view caption);

class TButtonGlyph {
public:
    // Where the picture shows the face.
    static constexpr vqplatform::TColor kTransparent = vqplatform::MakeColor(128, 128, 0);

    TButtonGlyph() = default;
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;
    ~TButtonGlyph();

    // The owner repaints after a change of the picture.
    std::function<void()> OnChange;

    const vqplatform::TBitmap& Picture() const { return picture_; }
    // The strip copied; a strip of square images counts its images (more
    // than 4: one). The prepared images are dropped.
    void SetPicture(const vqplatform::TBitmap& picture);
    int NumGlyphs() const { return numGlyphs_; }
    // 1..4 (above 4: 4; 0 and below ignored).
    void SetNumGlyphs(int count);

    // The picture of a state, kTransparent where the face shows; null
    // without a picture. Computed, not cached.
    QImage StateImage(TButtonState state) const;
    // The index of the state's image in the shared list, prepared on first
    // use; -1 without a picture.
    int PrepareStateImage(TButtonState state);
    // The shared list the prepared images live in (none before the first).
    const vqplatform::TImageList* ImageList() const { return list_.get(); }
    // The state image at `at`, the face showing through.
    void PaintImage(vqplatform::TCanvas& canvas, QPoint at, TButtonState state);
    void PaintCaption(vqplatform::TCanvas& canvas, const std::string& caption, const QRect& bounds,
                      TButtonState state, T3DStyle_ style) const;
    // ComputeLayout, PaintImage and PaintCaption in turn; the caption's
    // bounds. The canvas's font is the caption's.
    QRect Render(vqplatform::TCanvas& canvas, QRect client, QPoint offset, const std::string& caption,
                 TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                 T3DStyle_ style);

    // Image lists alive in the shared cache (for tests).
    static int SharedListCount();

private:
    void DropImages();

    vqplatform::TBitmap picture_;
    int numGlyphs_ = 1;
    std::array<int, 4> indexes_ = {-1, -1, -1, -1};
    std::shared_ptr<vqplatform::TImageList> list_;
};

}  // namespace vqviews
