// Drawing page records with the print fonts.
#include "print/TPagePlayer.h"

#include "platform/Graphics.h"
#include "platform/TPrintFonts.h"

namespace vqprint {

using vqplatform::TBrushStyle;
using vqplatform::TPenStyle;

namespace {

// Only the clear, dash and dot styles have cases of their own; any other style draws solid. The
// flat cap keeps a line from reaching past its end points by half the pen width.
QPen QtPen(const vqplatform::TPen& pen) {
    if (pen.Style == TPenStyle::psClear) return QPen(Qt::NoPen);
    QPen p(QColor::fromRgb(pen.Color));
    p.setWidth(pen.Width);
    p.setCapStyle(Qt::FlatCap);
    p.setStyle(pen.Style == TPenStyle::psDash  ? Qt::DashLine
               : pen.Style == TPenStyle::psDot ? Qt::DotLine
                                               : Qt::SolidLine);
    return p;
}

}  // namespace

// Font, pen and brush items only update the locals, and later drawing items use the latest values,
// so items must be played in order from the first. The save and restore pair keeps the offset,
// clip, pen and brush from leaking into the caller's painter.
void PlayPage(const TPageRecord& page, QPainter& painter, QPoint origin) {
    painter.save();
    painter.translate(origin);
    vqplatform::TPrintFontCache& fonts = vqplatform::PrintMetrics();
    vqplatform::TPrintFont font;
    vqplatform::TPen pen;
    vqplatform::TBrush brush{vqplatform::clWhite, TBrushStyle::bsClear};
    const int dpi = page.DpiY > 0 ? page.DpiY : 300;
    for (const TPageItem& it : page.Items) {
        switch (it.Op) {
            case TPageOp::Font:
                font.Name = it.Text;
                font.Size = it.A;
                font.CharSet = it.CharSet;
                font.Style = it.Style;
                font.Color = it.Color | 0xFF000000u;
                break;
            case TPageOp::Pen:
                pen.Color = it.Color | 0xFF000000u;
                pen.Width = it.A;
                // The range is checked before the cast, so a style above 3 becomes solid instead
                // of an invalid enum value.
                pen.Style = it.Style <= 3 ? static_cast<TPenStyle>(it.Style) : TPenStyle::psSolid;
                break;
            case TPageOp::Brush:
                brush.Color = it.Color | 0xFF000000u;
                brush.Style = it.Style == 1 ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
                break;
            case TPageOp::Text:
                // A solid brush paints the text's background first, as wide as the measured text
                // and one font height tall; a clear brush leaves what lies beneath visible.
                if (brush.Style == TBrushStyle::bsSolid)
                    painter.fillRect(QRect(it.A, it.B, fonts.TextWidth(font, dpi, it.Text),
                                           vqplatform::PrintFontPixelHeight(font, dpi)),
                                     QColor::fromRgb(brush.Color));
                fonts.Draw(painter, it.A, it.B, font, dpi, it.Text);
                break;
            case TPageOp::Line:
                painter.setPen(QtPen(pen));
                painter.drawLine(it.A, it.B, it.C, it.D);
                break;
            case TPageOp::Rectangle:
                painter.setPen(QtPen(pen));
                painter.setBrush(brush.Style == TBrushStyle::bsSolid ? QBrush(QColor::fromRgb(brush.Color))
                                                                     : QBrush(Qt::NoBrush));
                // C and D are exclusive edges, while drawRect puts the far outline at x plus
                // width. With A = 10 and C = 20 the width is 9, so a one pixel outline covers 10
                // to 19.
                painter.drawRect(QRect(it.A, it.B, it.C - it.A - 1, it.D - it.B - 1));
                break;
            case TPageOp::Fill:
                if (brush.Style == TBrushStyle::bsSolid)
                    painter.fillRect(QRect(it.A, it.B, it.C - it.A, it.D - it.B),
                                     QColor::fromRgb(brush.Color));
                break;
            case TPageOp::Clip:
                // The new clip replaces the previous one rather than narrowing it, and is taken in
                // the translated coordinates.
                painter.setClipRect(QRect(it.A, it.B, it.C - it.A, it.D - it.B));
                break;
            case TPageOp::NoClip:
                painter.setClipping(false);
                break;
        }
    }
    painter.restore();
}

}  // namespace vqprint
