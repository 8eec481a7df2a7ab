// The printer as the page printer sees it: the device values it reads
// (pixels per inch, physical page size and offset, colours), the orientation
// and the job title. Back ends: the system printer (when CUPS has one), a PDF
// file (the whole sheet printable, offsets 0) and a fake whose values a test
// sets. No printer at all is a null device; the page printer then uses its
// fallbacks.
#pragma once

#include <QPageSize>
#include <QPainter>
#include <memory>
#include <optional>
#include <string>

class QPagedPaintDevice;
class QPdfWriter;

namespace vqprint {

enum class TPrinterOrientation { poPortrait, poLandscape };

struct TPrinterCaps {
    int LogPixelsX = 300;
    int LogPixelsY = 300;
    int PhysicalWidth = 2550;
    int PhysicalHeight = 3300;
    int PhysicalOffsetX = 75;
    int PhysicalOffsetY = 75;
    int NumColors = 2;
};

// The device values the page printer reads, by their names.
enum TDeviceCap {
    LOGPIXELSX,
    LOGPIXELSY,
    PHYSICALWIDTH,
    PHYSICALHEIGHT,
    PHYSICALOFFSETX,
    PHYSICALOFFSETY,
    NUMCOLORS,
};

class TPrinterDevice {
public:
    virtual ~TPrinterDevice() = default;
    virtual TPrinterCaps Caps() const = 0;
    // One value of Caps by name.
    int GetDeviceCaps(TDeviceCap index) const;
    virtual TPrinterOrientation Orientation() const = 0;
    virtual void SetOrientation(TPrinterOrientation orientation) = 0;
    virtual std::string Title() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
};

// Values given by the caller; landscape swaps the axes.
class TFakePrinter : public TPrinterDevice {
public:
    explicit TFakePrinter(TPrinterCaps caps = {}) : caps_(caps) {}
    TPrinterCaps Caps() const override;
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override { orientation_ = orientation; }
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }

private:
    TPrinterCaps caps_;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    std::string title_;
};

// A PDF file at a resolution and page size. Pages are drawn in device pixels
// from the sheet's top-left corner.
class TPdfPrinter : public TPrinterDevice {
public:
    TPdfPrinter(const std::string& fileName, int dpi, QPageSize::PageSizeId size);
    ~TPdfPrinter() override;

    TPrinterCaps Caps() const override;
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override;

    // The painter of the current sheet (opened on first use); NewSheet starts
    // the next; Finish closes the file.
    QPainter& Painter();
    void NewSheet();
    void Finish();

private:
    std::unique_ptr<QPdfWriter> writer_;
    std::optional<QPainter> painter_;
    int dpi_;
    QPageSize::PageSizeId size_;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    std::string title_;
};

// The system's default printer, or null when there is none.
std::unique_ptr<TPrinterDevice> SystemPrinter();

}  // namespace vqprint
