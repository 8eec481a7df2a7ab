// The glyph object of the skin button: state images, shared image lists,
// layout and drawing of picture and caption.
#include "views/TButtonGlyph.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/SystemColors.h"
#include "platform/TCanvas.h"

namespace vqviews {

using namespace vqplatform;

namespace {

// The shared image lists by image size; an entry lives as long as a glyph
// object holds its list.
std::map<std::pair<int, int>, std::weak_ptr<TImageList>>& SharedLists() {
    // Built on the first call and then shared by every caller, so the sizes are remembered across
    // all glyph objects.
    static std::map<std::pair<int, int>, std::weak_ptr<TImageList>> lists;
    return lists;
}

// The map holds just a weak pointer, so the list lives through the pointer returned here. A size
// asked for the first time gets an empty slot from operator[], which locks to null exactly as an
// expired one does; both cases lead to a new list.
std::shared_ptr<TImageList> SharedList(int width, int height) {
    auto& lists = SharedLists();
    std::weak_ptr<TImageList>& slot = lists[{width, height}];
    std::shared_ptr<TImageList> list = slot.lock();
    if (!list) {
        list = std::make_shared<TImageList>(width, height);
        // Written through the reference into the map, so the next glyph object of this size finds
        // the same list.
        slot = list;
    }
    return list;
}

}  // namespace

// One pass over the bytes: "&Save && E&xit" comes out as "Save & Exit". Running it twice would
// change the result, since a shown "&" would be taken as a mark again.
std::string ShownCaption(std::string_view caption) {
    std::string shown;
    shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // The ++i steps onto the character after the "&", and that one is copied whatever it is,
        // so the second "&" of a pair survives. An "&" at the very end has nothing after it and is
        // dropped.
        if (caption[i] == '&' && ++i == caption.size()) break;
        shown += caption[i];
    }
    return shown;
}

TButtonGlyph::~TButtonGlyph() {
    DropImages();
}

int TButtonGlyph::SharedListCount() {
    auto& lists = SharedLists();
    // SharedList renews an expired entry just when its own size is asked for again; other dead
    // entries stay in the map until they are swept here, before the count.
    std::erase_if(lists, [](const auto& entry) { return entry.second.expired(); });
    return static_cast<int>(lists.size());
}

void TButtonGlyph::DropImages() {
    // An index has a meaning only in the list that gave it, so indexes and list are given up
    // together. The images themselves are not taken out of a list that other glyph objects still
    // hold.
    indexes_ = {-1, -1, -1, -1};
    list_.reset();
}

void TButtonGlyph::SetPicture(const TBitmap& picture) {
    DropImages();
    picture_ = picture;
    // The height is tested first because it is the divisor. A 64 × 16 strip counts 4 images, an 80
    // × 16 one would give 5 and counts as 1, and 40 × 16 is no row of squares, so the previous
    // count stays.
    if (picture_.Height() > 0 && picture_.Width() % picture_.Height() == 0) {
        const int count = picture_.Width() / picture_.Height();
        numGlyphs_ = count > 4 ? 1 : std::max(count, 1);
    }
    if (OnChange) OnChange();
}

void TButtonGlyph::SetNumGlyphs(int count) {
    // Limiting comes before the comparison, so asking for 7 when the count is already 4 returns
    // without dropping images or calling OnChange.
    count = std::min(count, 4);
    if (count <= 0 || count == numGlyphs_) return;
    numGlyphs_ = count;
    // Another count changes the width of one image, so the list chosen for the old size no longer
    // fits.
    DropImages();
    if (OnChange) OnChange();
}

QImage TButtonGlyph::StateImage(TButtonState state) const {
    if (picture_.Empty() || numGlyphs_ < 1) return {};
    // Without a third image the pressed button shows the same image as the raised one.
    if (state == bsDown && numGlyphs_ < 3) state = bsUp;
    const int w = picture_.Width() / numGlyphs_;
    const int h = picture_.Height();
    // The width is 0 when the strip has fewer pixel columns than images, for example 3 columns for
    // 4 images.
    if (w == 0 || h == 0) return {};
    // A state beyond the strip falls back to the first image: bsExclusive (3) with three images
    // reads image 0.
    const int source = state < numGlyphs_ ? state : 0;
    const QImage strip = picture_.Image().convertToFormat(QImage::Format_ARGB32);
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(kTransparent);
    // Alpha is forced to opaque so that the comparisons below depend on red, green and blue alone.
    const auto at = [&](int x, int y) { return strip.pixel(source * w + x, y) | 0xFF000000u; };
    if (state == bsDisabled && numGlyphs_ == 1) {
        // Embossed: the black pixels in highlight one pixel down and right,
        // then in shadow in place.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == clBlack && x + 1 < w && y + 1 < h) out.setPixel(x + 1, y + 1, clBtnHighlight);
        // Shadow is written after highlight and wins where they meet: with black at (2,2) and
        // (3,3), both end in shadow and just (4,4) stays highlight. Pixels that are not black
        // leave no trace of their own.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == clBlack) out.setPixel(x, y, clBtnShadow);
        return out;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = at(x, y);
            if (p == kTransparent) continue;
            // Reached for a strip with its own disabled image; white and gray there follow the
            // system colours, the rest is copied.
            if (state == bsDisabled) {
                if (p == clWhite)
                    out.setPixel(x, y, clBtnHighlight);
                else if (p == clGray)
                    out.setPixel(x, y, clBtnShadow);
                else
                    out.setPixel(x, y, p);
            } else {
                out.setPixel(x, y, p);
            }
        }
    return out;
}

int TButtonGlyph::PrepareStateImage(TButtonState state) {
    const auto slot = static_cast<std::size_t>(state);
    if (slot >= indexes_.size()) return -1;
    if (indexes_[slot] >= 0) return indexes_[slot];
    const QImage image = StateImage(state);
    if (image.isNull()) return -1;
    // One list serves the states of a picture, since their images have the same size; a new
    // picture or count resets the pointer first.
    if (!list_) list_ = SharedList(image.width(), image.height());
    indexes_[slot] = list_->AddMasked(TBitmap(image), kTransparent);
    return indexes_[slot];
}

void TButtonGlyph::PaintImage(TCanvas& canvas, QPoint at, TButtonState state) {
    if (picture_.Empty() || picture_.Width() == 0 || picture_.Height() == 0) return;
    const int index = PrepareStateImage(state);
    // An index of 0 or more implies that list_ is set, because PrepareStateImage takes the list
    // before it stores an index.
    if (index >= 0) list_->Draw(canvas, at.x(), at.y(), index);
}

void TButtonGlyph::PaintCaption(TCanvas& canvas, const std::string& caption, const QRect& bounds,
                                TButtonState state, T3DStyle_ style) const {
    const std::string shown = ShownCaption(caption);
    if (shown.empty()) return;
    // With a clear brush the second text does not paint its background over the first one.
    canvas.Brush.Style = TBrushStyle::bsClear;
    const TColor color = canvas.Font.Color;
    if (state == bsDisabled) {
        canvas.Font.Color = clBtnHighlight;
        canvas.TextOut(bounds.left() + 1, bounds.top() + 1, shown);
        canvas.Font.Color = clBtnShadow;
        canvas.TextOut(bounds.left(), bounds.top(), shown);
        canvas.Font.Color = color;
        return;
    }
    // Two shifted copies form the edges, and the caption in its own colour is drawn over them
    // afterwards. The copies start at the corner of bounds while the caption is centred, so they
    // line up when bounds has the size of the text, as Render passes it.
    if (style != Normal) {
        const bool resit = style == Resit;
        canvas.Font.Color = resit ? clBtnHighlight : clBtnShadow;
        canvas.TextOut(bounds.left() + 1, bounds.top() + 1, shown);
        canvas.Font.Color = resit ? clBtnShadow : clBtnHighlight;
        canvas.TextOut(bounds.left() - 1, bounds.top() - 1, shown);
        canvas.Font.Color = color;
    }
    const int tw = canvas.TextWidth(shown);
    const int th = canvas.TextHeight(shown);
    canvas.TextOut(bounds.left() + (bounds.width() - tw) / 2, bounds.top() + (bounds.height() - th) / 2,
                   shown);
}

QRect TButtonGlyph::Render(TCanvas& canvas, QRect client, QPoint offset, const std::string& caption,
                           TButtonLayout layout, int margin, int spacing, TButtonState state, bool,
                           T3DStyle_ style) {
    QSize picture(0, 0);
    // The same conditions under which StateImage gives an image; otherwise the size stays 0 × 0
    // and the caption is laid out alone.
    if (!picture_.Empty() && numGlyphs_ >= 1 && picture_.Width() / numGlyphs_ > 0 && picture_.Height() > 0)
        picture = QSize(picture_.Width() / numGlyphs_, picture_.Height());
    const std::string shown = ShownCaption(caption);
    const QSize text = shown.empty() ? QSize(0, 0) : QSize(canvas.TextWidth(shown), canvas.TextHeight(shown));
    const TGlyphPlacement place = ComputeLayout(client, offset, picture, text, layout, margin, spacing);
    PaintImage(canvas, place.Picture, state);
    // The raw caption is passed, not the shown one, because PaintCaption strips the marks itself:
    // "&&" stripped twice would vanish.
    PaintCaption(canvas, caption, place.Text, state, style);
    return place.Text;
}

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
        // The + 1 rounds an odd remainder up: height 21 with a picture of 16 gives (5 + 1) / 2 =
        // 3.
        py = (h - picture.height() + 1) / 2;
        ty = (h - text.height() + 1) / 2;
    } else {
        px = (w - picture.width() + 1) / 2;
        tx = (w - text.width() + 1) / 2;
    }
    // Must precede the cases below: with one part missing, a spacing of -1 becomes 0, so a margin
    // of -1 centres the other part rather than dividing the room by three.
    if (text.width() == 0 || picture.width() == 0) spacing = 0;
    const int room = horizontal ? w : h;
    const int pictureLength = horizontal ? picture.width() : picture.height();
    const int textLength = horizontal ? text.width() : text.height();
    // Room 100 with picture 16 and text 40 leaves 44, so margin and spacing are both 14 and the
    // remaining 16 falls behind the second part.
    if (margin == -1 && spacing == -1) {
        margin = (room - (pictureLength + textLength)) / 3;
        spacing = margin;
    } else if (margin == -1) {
        // Picture, spacing and text are centred as one block: 100 - (16 + 4 + 40) + 1 = 41, halved
        // to 20.
        margin = (room - (pictureLength + spacing + textLength) + 1) / 2;
    } else if (spacing == -1) {
        // The second part is centred in what the margin and the first part leave: 100 - 4 - 16 -
        // 40 = 40 gives 20.
        spacing = (room - margin - pictureLength - textLength) / 2;
    }
    switch (layout) {
        case blGlyphLeft:
            px = margin;
            tx = px + picture.width() + spacing;
            break;
        case blGlyphRight:
            // Right and bottom count back from the far edge: width 100, margin 4, picture 16 give
            // 80, and with spacing 4 and text 40 the caption starts at 36.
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
    // Everything above is relative to the client's corner; one shift moves picture and caption
    // together.
    const QPoint shift = client.topLeft() + offset;
    TGlyphPlacement out;
    out.Picture = QPoint(px, py) + shift;
    out.Text = QRect(QPoint(tx, ty) + shift, text);
    return out;
}

}  // namespace vqviews
