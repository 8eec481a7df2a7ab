// The page printer's preview (zoom, scroll range, painting a stored page)
// and the printing of stored pages with copies, a range, progress and
// cancellation.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "platform/PlatformMath.h"
#include "platform/TCanvas.h"
#include "platform/TScrollBox.h"
#include "print/TPPPrnPrgDlg.h"
#include "print/TPagePlayer.h"
#include "print/TPagePrinter.h"

namespace vqprint {

using vqplatform::Round;

// Makes the scroll box at the first call and returns the same one afterwards, whatever parent is
// passed then. The pointer is a QPointer, so it turns null when the box is deleted with its
// window, and the next call makes a new box.
vqplatform::TScrollBox* TPagePrinter::CreateWidget(QWidget* parent) {
    if (box_) return box_;
    box_ = new vqplatform::TScrollBox(parent);
    box_->PaintBox()->OnPaint = [this](vqplatform::TCanvas& canvas, int width, int height) {
        PaintPage(canvas, width, height);
    };
    // From here on the client size and the screen resolution come from the box, so the range and
    // positions worked out from the stored values have to be computed again.
    UpdateScrollRange();
    return box_;
}

vqplatform::TScrollBox* TPagePrinter::Widget() const {
    return box_;
}

// With a box, update() only queues a paint event, so several calls in a row are cheap. OnRepaint
// is called with or without a box.
void TPagePrinter::Repaint() {
    if (box_) box_->PaintBox()->update();
    if (OnRepaint) OnRepaint();
}

int TPagePrinter::ScreenDpiX() const {
    return box_ ? box_->PaintBox()->PixelsPerInchX() : screenDpiX_;
}

int TPagePrinter::ScreenDpiY() const {
    return box_ ? box_->PaintBox()->PixelsPerInchY() : screenDpiY_;
}

// Values below 1 become 1, because Ratio divides by them. While a box exists its own resolution is
// used, and these values count again once it is gone.
void TPagePrinter::SetScreenDpi(int x, int y) {
    screenDpiX_ = std::max(1, x);
    screenDpiY_ = std::max(1, y);
    UpdateScrollRange();
}

int TPagePrinter::ClientWidth() const {
    return box_ ? box_->ClientWidth() : client_.width();
}

int TPagePrinter::ClientHeight() const {
    return box_ ? box_->ClientHeight() : client_.height();
}

// Only stores the size. The scroll positions take it up at the next UpdateScrollRange, which the
// zoom methods also run.
void TPagePrinter::SetClientSize(int width, int height) {
    client_ = QSize(width, height);
}

// Printer pixels per screen pixel: 600 dpi on a 96 dpi screen gives 6.25. Without a device it is
// 1, because the fallback page is measured in screen pixels from the start.
double TPagePrinter::Ratio(bool horizontal) const {
    if (!printer_) return 1.0;
    return horizontal ? static_cast<double>(DpiX()) / ScreenDpiX()
                      : static_cast<double>(DpiY()) / ScreenDpiY();
}

// UnitFactor is the number of measure units in an inch, so the division gives inches.
int TPagePrinter::ScreenPixels(double length, bool horizontal) const {
    return Round(length / UnitFactor() * (horizontal ? ScreenDpiX() : ScreenDpiY()));
}

// Rounds twice, first to whole screen pixels at full size and then after the zoom: 0.3 in at 96
// dpi is 28.8, so 29, and at 25 percent 7.25, so 7.
int TPagePrinter::ZoomedPixels(double length, bool horizontal) const {
    return Round(ScreenPixels(length, horizontal) * static_cast<double>(zoom_) / 100.0);
}

// The size of the whole sheet at the current zoom, unprintable edges included. A sheet 5100
// printer pixels wide at 600 dpi gives 5100 * 25 / 6.25 / 100 = 204 pixels on a 96 dpi screen; the
// fallback width of 8.5 in gives 816 pixels at full size and also 204.
QSize TPagePrinter::PagePicture() const {
    if (!printer_) {
        const bool inches = unit_ == TMeasureUnit::muInches;
        const double w = inches ? 8.5 : 210.0 * UnitFactor() / 25.4;
        const double h = inches ? 11.0 : 297.0 * UnitFactor() / 25.4;
        return QSize(ZoomedPixels(w, true), ZoomedPixels(h, false));
    }
    return QSize(Round(DeviceCaps(PHYSICALWIDTH) * static_cast<double>(zoom_) / Ratio(true) / 100.0),
                 Round(DeviceCaps(PHYSICALHEIGHT) * static_cast<double>(zoom_) / Ratio(false) / 100.0));
}

void TPagePrinter::SetZoomPercent(unsigned percent) {
    zoom_ = std::max(1u, percent);
    UpdateScrollRange();
    Repaint();
}

void TPagePrinter::SetShadowOffset(unsigned offset) {
    if (offset == shadowOffset_) return;
    shadowOffset_ = offset;
    UpdateScrollRange();
    Repaint();
}

void TPagePrinter::UpdateScrollRange() {
    const QSize picture = PagePicture();
    // Room for the shadow and one more pixel on both sides, as the picture is painted centred: an
    // offset of 5 adds 12, so a picture 204 wide has a range of 216.
    const int extra = 2 * static_cast<int>(shadowOffset_) + 2;
    range_ = QSize(picture.width() + extra, picture.height() + extra);
    if (box_) box_->SetRange(range_.width(), range_.height());
    PlaceScroll();
}

// Works from range_, so it must run after the range is set. It discards the place the user
// scrolled to, also when only the shown page changes.
void TPagePrinter::PlaceScroll() {
    int h = 0, v = 0;
    if (zoomLocation_ != TZoomLocation::zlTopLeft) h = (range_.width() - ClientWidth()) / 2;
    if (zoomLocation_ == TZoomLocation::zlCenter) v = (range_.height() - ClientHeight()) / 2;
    // A page smaller than the client gives a negative centre, which becomes 0. A range of 216 in a
    // client of 100 is centred at 58, within the limit of 116.
    h = std::clamp(h, 0, std::max(0, range_.width() - ClientWidth()));
    v = std::clamp(v, 0, std::max(0, range_.height() - ClientHeight()));
    position_ = QSize(h, v);
    if (box_) {
        box_->SetHorzPosition(h);
        box_->SetVertPosition(v);
    }
}

int TPagePrinter::HorzPosition() const {
    return box_ ? box_->HorzPosition() : position_.width();
}

int TPagePrinter::VertPosition() const {
    return box_ ? box_->VertPosition() : position_.height();
}

// Finds the percentage at which the sheet fills the client width less a scroll bar and the same
// extra that UpdateScrollRange adds. For a room of 408 screen pixels and a sheet of 5100 printer
// pixels at ratio 6.25 this is 100 * 408 * 6.25 / 5100 = 50. Truncation keeps the picture from
// growing past the room.
void TPagePrinter::ZoomToWidth() {
    const double pageWidth =
        printer_ ? DeviceCaps(PHYSICALWIDTH)
                 : ScreenPixels(unit_ == TMeasureUnit::muInches ? 8.5 : 210.0 * UnitFactor() / 25.4, true);
    const double room = ClientWidth() - vqplatform::ScrollBarExtent() - 2.0 * (shadowOffset_ + 1);
    const double percent = std::trunc(100.0 * room * Ratio(true) / pageWidth);
    // A very small client makes the room negative, and a negative double must not be converted to
    // unsigned, so anything below 1 becomes 1 first.
    SetZoomPercent(percent < 1 ? 1u : static_cast<unsigned>(percent));
}

void TPagePrinter::ZoomToHeight() {
    const double pageHeight =
        printer_ ? DeviceCaps(PHYSICALHEIGHT)
                 : ScreenPixels(unit_ == TMeasureUnit::muInches ? 11.0 : 297.0 * UnitFactor() / 25.4, false);
    const double room = ClientHeight() - vqplatform::ScrollBarExtent() - 2.0 * (shadowOffset_ + 1);
    const double percent = std::trunc(100.0 * room * Ratio(false) / pageHeight);
    SetZoomPercent(percent < 1 ? 1u : static_cast<unsigned>(percent));
}

// The side that is tighter decides. A page of 816 by 1056 has ratio 0.77 and a client of 800 by
// 600 has 1.33, so the height limits it.
void TPagePrinter::ZoomToFit() {
    const QSize picture = PagePicture();
    const double pageRatio = static_cast<double>(picture.width()) / std::max(1, picture.height());
    const double clientRatio = static_cast<double>(ClientWidth()) / std::max(1, ClientHeight());
    if (pageRatio > clientRatio)
        ZoomToWidth();
    else
        ZoomToHeight();
}

// Paints from back to front: background, shadow, sheet, recorded page, margin frame. Each step
// covers the one before, so the order matters.
void TPagePrinter::PaintPage(vqplatform::TCanvas& canvas, int width, int height) {
    using vqplatform::TBrushStyle;
    using vqplatform::TPenStyle;
    if (GradientBackground && height > 0) {
        const int r = vqplatform::RedOf(Color), g = vqplatform::GreenOf(Color), b = vqplatform::BlueOf(Color);
        // Row 0 is black and the last row is exactly Color. The minimum of 1 avoids a division by
        // zero when the height is 1.
        const int span = std::max(1, height - 1);
        canvas.Brush.Style = TBrushStyle::bsSolid;
        for (int y = 0; y < height; ++y) {
            canvas.Brush.Color = vqplatform::MakeColor(r * y / span, g * y / span, b * y / span);
            canvas.FillRect({0, y, width, y + 1});
        }
    }
    const QSize picture = PagePicture();
    // Centred in the given size, and negative when the picture is larger than the canvas. A width
    // of 216 and a picture of 204 leave 6 pixels on the left.
    const int left = (width - picture.width()) / 2, top = (height - picture.height()) / 2;
    const vqplatform::TRect page{left, top, left + picture.width(), top + picture.height()};
    const int s = static_cast<int>(shadowOffset_);
    if (s > 0) {
        canvas.Pen = {ShadowColor, 1, TPenStyle::psSolid, vqplatform::TPenMode::pmCopy};
        canvas.Brush = {ShadowColor, TBrushStyle::bsSolid};
        // Only the two strips that show beside and below the sheet are filled, both shifted by the
        // offset.
        canvas.FillRect({page.Right, page.Top + s, page.Right + s, page.Bottom + s});
        canvas.FillRect({page.Left + s, page.Bottom, page.Right + s, page.Bottom + s});
    }
    canvas.Pen = {vqplatform::clBlack, 1, TPenStyle::psSolid, vqplatform::TPenMode::pmCopy};
    canvas.Brush = {vqplatform::clWhite, TBrushStyle::bsSolid};
    canvas.Rectangle(page);
    // While a document is open the sheet stays blank here, since the page number then follows the
    // writing and not a page chosen for viewing.
    if (pageNumber_ >= 1 && pageNumber_ <= PageCount() && !docOpen_) {
        // Recorded pages are played on a QPainter, so on a canvas of another kind only the sheet
        // and the margins appear.
        auto* painterCanvas = dynamic_cast<vqplatform::TPainterCanvas*>(&canvas);
        QPainter* painter = painterCanvas ? painterCanvas->Painter() : nullptr;
        if (painter) {
            const TPageRecord& record = store_->GetPage(pageNumber_ - 1);
            // Record coordinates begin at the corner of the printable area, hence the shift by the
            // minimum margins. The extra pixel keeps the drawing off the sheet's border line.
            const int dx = page.Left + ZoomedPixels(MinMarginLeft(), true) + 1;
            const int dy = page.Top + ZoomedPixels(MinMarginTop(), false) + 1;
            const int dw = page.Right + 1 - dx, dh = page.Bottom + 1 - dy;
            if (record.Width > 0 && record.Height > 0 && dw > 0 && dh > 0) {
                painter->save();
                // The clip is set before the transformation and so is in canvas pixels.
                // Translating before scaling likewise keeps dx and dy unscaled; in the other order
                // they would shrink with the page.
                painter->setClipRect(QRect(page.Left, page.Top, picture.width(), picture.height()));
                painter->translate(dx, dy);
                painter->scale(static_cast<double>(dw) / record.Width,
                               static_cast<double>(dh) / record.Height);
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setRenderHint(QPainter::TextAntialiasing, true);
                PlayPage(record, *painter);
                painter->restore();
            }
        }
    }
    if (ShowMargins) {
        canvas.Pen = {vqplatform::clSilver, 1, TPenStyle::psDot, vqplatform::TPenMode::pmCopy};
        // A clear brush leaves the page under the margin frame visible.
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle({page.Left + ZoomedPixels(MarginLeft(), true),
                          page.Top + ZoomedPixels(MarginTop(), false),
                          page.Right - ZoomedPixels(MarginRight(), true),
                          page.Bottom - ZoomedPixels(MarginBottom(), false)});
    }
    canvas.Pen.Color = Color;
}

void TPagePrinter::SetPageNumber(int n) {
    if (n >= 1 && n <= PageCount()) {
        // Fetched before the number changes, so if the store throws, the shown page stays as it
        // was.
        store_->GetPage(n - 1);
        pageNumber_ = n;
        UpdateScrollRange();
        Repaint();
        return;
    }
    if (PageCount() > 0)
        throw EPagePrinter("PageNumber must be between 1 and " + std::to_string(PageCount()));
    pageNumber_ = 0;
    Repaint();
}

void TPagePrinter::SetPrinter(TPrinterDevice* printer) {
    if (printer == printer_) return;
    if (docOpen_ || jobRunning_) throw EPrinter("Unable to change the printer while printing");
    printer_ = printer;
    // The settings are refreshed for the new device first, then the range is computed from its
    // sheet size and resolution.
    RefreshSettings();
    UpdateScrollRange();
    Repaint();
}

// Moves the other end along so that the range never runs backwards: with an end of 3, a start of 5
// makes the end 5 too. An end of 0 means the last page and is left alone.
void TPagePrinter::SetPrintFromPage(unsigned page) {
    printFrom_ = page;
    if (printTo_ != 0 && printFrom_ > printTo_) printTo_ = printFrom_;
}

void TPagePrinter::SetPrintToPage(unsigned page) {
    printTo_ = page;
    if (printTo_ != 0 && printFrom_ > printTo_) printFrom_ = printTo_;
}

void TPagePrinter::UpdateProgress(const std::string& message, int page, int first, int last) {
    // The text "<FINISH>" is a signal to close the dialog, not a message to show. Turning
    // ShowProgress off during a job closes it at the next page.
    if (!ShowProgress || message == "<FINISH>") {
        if (progress_) {
            if (progress_->isVisible()) progress_->close();
            progress_.reset();
        }
        return;
    }
    if (!progress_) {
        progress_ = std::make_unique<TPPPrnPrgDlg>(ShowCancel);
        // Cancelling only sets a flag; PrintOnePage acts on it before the next page is sent.
        progress_->OnCancel = [this] { cancel_ = true; };
    }
    progress_->show();
    progress_->setWindowTitle(QString::fromStdString(Title()));
    progress_->lblStatus->setText(
        QString::fromStdString(message.empty() ? "Sending Pages To Printer" : message));
    // Counts sheets over all copies: pages 3 to 5 in two copies give 6. The value rises by one per
    // call, so this must be called once for each page sent.
    progress_->ProgBar->setMaximum(static_cast<int>(copies_) * (last - first + 1));
    progress_->ProgBar->setValue(progress_->ProgBar->value() + 1);
    std::string text = "Page " + std::to_string(page);
    // The total is shown only for a range that starts at page 1, where number and count agree, as
    // in "Page 2 of 3". For pages 3 to 5 the text is just "Page 4".
    if (first == 1) {
        text += " of " + std::to_string(last - first + 1);
        if (copies_ > 1) text += " x " + std::to_string(copies_) + " Copies";
    }
    progress_->lblPageNumber->setText(QString::fromStdString(text));
    // Painted at once, because the print loop does not return to the event loop between pages.
    if (progress_->isVisible()) progress_->repaint();
}

void TPagePrinter::PrintOnePage(int page, int first, int last, bool lastOne) {
    // Lets a click on Cancel arrive. Other handlers may run here as well, which is why Print
    // refuses to start while jobRunning_ is set.
    if (ShowProgress && ShowCancel) QCoreApplication::processEvents();
    if (cancel_) throw ECancelPrinting();
    UpdateProgress(ProgressMessage, page, first, last);
    printer_->DrawPage(store_->GetPage(page - 1));
    // Skipped after the last sheet, which would otherwise be followed by an empty page.
    if (!lastOne) printer_->NewPage();
}

bool TPagePrinter::Print() {
    if (jobRunning_) return false;
    // Closes the open document before the pages are counted. With no pages the result is true even
    // without a device, as that check comes later.
    if (docOpen_) EndDoc();
    if (PageCount() == 0) return true;
    if (!printer_) throw EPrinter("There is no printer to print on");
    const int count = PageCount();
    // Both ends are limited to the stored pages: a start of 12 in a document of 10 pages prints
    // page 10. The setters keep the ends in order, so first never exceeds last.
    const int first = printFrom_ ? std::min<int>(static_cast<int>(printFrom_), count) : 1;
    const int last = printTo_ ? std::min<int>(static_cast<int>(printTo_), count) : count;
    const int savedCopies = printer_->Copies();
    const int shown = pageNumber_;
    jobRunning_ = true;
    cancel_ = false;
    // Runs on every way out after the job flag is set. It closes the dialog, restores the device's
    // copies, frees the printer for another job and asks the store for the shown page again, since
    // printing went through others.
    auto finish = [&] {
        UpdateProgress("<FINISH>", 0, first, last);
        if (!printer_->Printing() && printer_->Copies() != savedCopies) printer_->SetCopies(savedCopies);
        jobRunning_ = false;
        if (shown >= 1 && shown <= PageCount()) store_->GetPage(shown - 1);
    };
    try {
        // The loops below repeat the pages themselves, so the device must make one copy; with 3 on
        // both sides, 9 would come out.
        printer_->SetCopies(1);
        if (!printer_->BeginDoc(Title())) {
            finish();
            return false;
        }
        const int copies = static_cast<int>(copies_);
        // Two copies of pages 1 and 2 go out as 1, 2, 1, 2 when collated and as 1, 1, 2, 2
        // otherwise.
        if (collate_) {
            for (int c = 1; c <= copies; ++c)
                for (int p = first; p <= last; ++p) PrintOnePage(p, first, last, c == copies && p == last);
        } else {
            for (int p = first; p <= last; ++p)
                for (int c = 1; c <= copies; ++c) PrintOnePage(p, first, last, c == copies && p == last);
        }
        printer_->EndDoc();
    } catch (const ECancelPrinting&) {
        // A cancelled job is either aborted or ended normally with the pages sent so far. If that
        // fails, the state is still restored before the error goes on.
        try {
            if (printer_->Printing()) {
                if (AbortOnCancel)
                    printer_->Abort();
                else
                    printer_->EndDoc();
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return false;
    } catch (...) {
        // Aborted before finish, which restores the copies only when the device is no longer
        // printing.
        if (printer_->Printing()) printer_->Abort();
        finish();
        throw;
    }
    finish();
    return true;
}

}  // namespace vqprint
