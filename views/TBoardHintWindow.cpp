// The hint window that shows positions as boards.
#include "views/TBoardHintWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <optional>

#include "chess/TChessPosition.h"
#include "chess/TextFunctions.h"
#include "platform/AnsiText.h"
#include "views/TBoardGrid.h"

namespace vqviews {

namespace {

// A board of 8 squares at 18 pixels is 144 wide; the one-pixel edge on both sides makes 146. The
// height is 4 short of that, and ActivateHint adds the 4 back, so the window ends up 146 by 146.
constexpr int kBoardHintWidth = 146;
constexpr int kBoardHintHeight = 142;
constexpr int kTextMargin = 2;

// Empty until SetHintDesktop stores a rectangle; from then on HintDesktop ignores the real screen.
std::optional<QRect>& DesktopOverride() {
    static std::optional<QRect> desktop;
    return desktop;
}

}  // namespace

QRect HintDesktop() {
    if (DesktopOverride()) return *DesktopOverride();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
    return QRect(0, 0, 640, 480);
}

void InstallBoardHintWindow() {
    vqplatform::SetHintWindowClass([] { return std::make_unique<TBoardHintWindow>(); });
}

void SetHintDesktop(QRect desktop) {
    DesktopOverride() = desktop;
}

// Uses top + height because QRect::bottom() is one pixel less. The left and top checks come last,
// so a hint larger than the desktop keeps its top left corner visible. On a 640 by 480 desktop, a
// 146 by 146 hint at (600, 400) moves to (494, 334).
QRect PlaceHintRect(QRect rect, QRect desktop) {
    QRect r = rect;
    if (r.top() + r.height() > desktop.top() + desktop.height())
        r.moveTop(desktop.top() + desktop.height() - r.height());
    if (r.left() + r.width() > desktop.left() + desktop.width())
        r.moveLeft(desktop.left() + desktop.width() - r.width());
    if (r.left() < desktop.left()) r.moveLeft(desktop.left());
    if (r.top() < desktop.top()) r.moveTop(desktop.top());
    return r;
}

TBoardHintWindow::TBoardHintWindow() {
    QWidget* w = Widget();
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TBoardHintWindow::~TBoardHintWindow() = default;

QRect TBoardHintWindow::CalcHintRect(int maxWidth, const std::string& text) const {
    if (vqchess::IsValidFenBoard(text)) return QRect(0, 0, kBoardHintWidth, kBoardHintHeight);
    const QFontMetrics metrics(QApplication::font());
    const QRect r =
        metrics.boundingRect(QRect(0, 0, maxWidth, 0), Qt::TextWordWrap, vqplatform::FromAnsi(text));
    // The 4 extra pixels of width leave Paint room for its edge and margins: text 100 wide gives a
    // window of 108, of which 102 remain for the text, so the lines break no earlier than
    // measured.
    return QRect(0, 0, r.width() + 2 * kTextMargin + 4, r.height() + 2 * kTextMargin);
}

// A text hint leaves an earlier board in place; textMode_ decides which of the two Paint draws.
void TBoardHintWindow::ActivateHint(QRect rect, const std::string& text) {
    textMode_ = true;
    text_ = text;
    QRect r = rect;
    if (vqchess::IsValidFenBoard(text)) {
        board_ = std::make_unique<TBoardGrid>(TBoardGrid::Bare{});
        board_->SetBorderStyle(vqplatform::TBorderStyle::bsNone);
        vqchess::TChessPosition position;
        position.ReadFEN(text);
        board_->SetPositionAndSize(position, bms18);
        textMode_ = false;
        r.setBottom(r.bottom() + 4);
    }
    r = PlaceHintRect(r, HintDesktop());
    SetBounds(r.left(), r.top(), r.width(), r.height());
    Widget()->show();
    Widget()->raise();
    Invalidate();
}

void TBoardHintWindow::ReleaseHandle() {
    Widget()->hide();
}

void TBoardHintWindow::Paint() {
    const QPalette palette = QApplication::palette();
    auto& canvas = static_cast<vqplatform::TPainterCanvas&>(Canvas());
    QPainter& p = *canvas.Painter();
    p.save();
    const QRect all(0, 0, Width(), Height());
    p.fillRect(all, palette.color(QPalette::ToolTipBase));
    // The raised inner edge, one pixel; the client area inside it.
    p.setPen(palette.color(QPalette::Light));
    // Stops one pixel short, leaving the corner to the dark right edge.
    p.drawLine(0, 0, Width() - 2, 0);
    p.drawLine(0, 0, 0, Height() - 2);
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(0, Height() - 1, Width() - 1, Height() - 1);
    p.drawLine(Width() - 1, 0, Width() - 1, Height() - 1);
    const QRect client = all.adjusted(1, 1, -1, -1);
    if (textMode_) {
        p.setPen(palette.color(QPalette::ToolTipText));
        p.setFont(QApplication::font());
        p.drawText(client.adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin), Qt::TextWordWrap,
                   vqplatform::FromAnsi(text_));
    } else if (board_) {
        // The board is rendered into its own back buffer and copied from there as an image,
        // clipped so that it cannot cover the edge.
        board_->Repaint();
        p.setClipRect(client);
        p.drawImage(client.topLeft(), board_->Screen().Image());
    }
    p.restore();
}

}  // namespace vqviews
