// The fake, PDF and system printers.
#include "print/TPrinterDevice.h"

#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace vqprint {
namespace {

class TSystemPrinter : public TPrinterDevice {
public:
    explicit TSystemPrinter(const QPrinterInfo& info) : printer_(info, QPrinter::HighResolution) {}

    TPrinterCaps Caps() const override {
        TPrinterCaps c;
        c.LogPixelsX = printer_.logicalDpiX();
        c.LogPixelsY = printer_.logicalDpiY();
        const QRectF paper = printer_.paperRect(QPrinter::DevicePixel);
        const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
        c.PhysicalWidth = static_cast<int>(std::lround(paper.width()));
        c.PhysicalHeight = static_cast<int>(std::lround(paper.height()));
        c.PhysicalOffsetX = static_cast<int>(std::lround(page.left() - paper.left()));
        c.PhysicalOffsetY = static_cast<int>(std::lround(page.top() - paper.top()));
        c.NumColors = printer_.colorMode() == QPrinter::Color ? 1 << 24 : 2;
        return c;
    }
    TPrinterOrientation Orientation() const override {
        return printer_.pageLayout().orientation() == QPageLayout::Landscape
                   ? TPrinterOrientation::poLandscape
                   : TPrinterOrientation::poPortrait;
    }
    void SetOrientation(TPrinterOrientation o) override {
        printer_.setPageOrientation(o == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    }
    std::string Title() const override { return printer_.docName().toStdString(); }
    void SetTitle(const std::string& title) override { printer_.setDocName(QString::fromStdString(title)); }

private:
    QPrinter printer_;
};

}  // namespace

int TPrinterDevice::GetDeviceCaps(TDeviceCap index) const {
    const TPrinterCaps c = Caps();
    switch (index) {
        case LOGPIXELSX:
            return c.LogPixelsX;
        case LOGPIXELSY:
            return c.LogPixelsY;
        case PHYSICALWIDTH:
            return c.PhysicalWidth;
        case PHYSICALHEIGHT:
            return c.PhysicalHeight;
        case PHYSICALOFFSETX:
            return c.PhysicalOffsetX;
        case PHYSICALOFFSETY:
            return c.PhysicalOffsetY;
        case NUMCOLORS:
            return c.NumColors;
    }
    return 0;
}

TPrinterCaps TFakePrinter::Caps() const {
    TPrinterCaps c = caps_;
    if (orientation_ == TPrinterOrientation::poLandscape) {
        std::swap(c.LogPixelsX, c.LogPixelsY);
        std::swap(c.PhysicalWidth, c.PhysicalHeight);
        std::swap(c.PhysicalOffsetX, c.PhysicalOffsetY);
    }
    return c;
}

TPdfPrinter::TPdfPrinter(const std::string& fileName, int dpi, QPageSize::PageSizeId size)
    : writer_(std::make_unique<QPdfWriter>(QString::fromStdString(fileName))), dpi_(dpi), size_(size) {
    writer_->setResolution(dpi);
    writer_->setPageLayout(QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer_->setCreator(QStringLiteral("VQ page printer"));
}

TPdfPrinter::~TPdfPrinter() {
    Finish();
}

TPrinterCaps TPdfPrinter::Caps() const {
    TPrinterCaps c;
    c.LogPixelsX = c.LogPixelsY = dpi_;
    const QSize px = QPageSize(size_).sizePixels(dpi_);
    const bool land = orientation_ == TPrinterOrientation::poLandscape;
    c.PhysicalWidth = land ? px.height() : px.width();
    c.PhysicalHeight = land ? px.width() : px.height();
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    c.NumColors = 1 << 24;
    return c;
}

void TPdfPrinter::SetOrientation(TPrinterOrientation orientation) {
    orientation_ = orientation;
    writer_->setPageOrientation(orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait);
}

void TPdfPrinter::SetTitle(const std::string& title) {
    title_ = title;
    writer_->setTitle(QString::fromStdString(title));
}

QPainter& TPdfPrinter::Painter() {
    if (!painter_) painter_.emplace(writer_.get());
    return *painter_;
}

void TPdfPrinter::NewSheet() {
    Painter();
    writer_->newPage();
}

void TPdfPrinter::Finish() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

std::unique_ptr<TPrinterDevice> SystemPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::make_unique<TSystemPrinter>(info);
}

}  // namespace vqprint
