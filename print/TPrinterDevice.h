// The printer as the page printer sees it: the device values it reads
// (pixels per inch, physical page size and offset, colours), the orientation,
// the job title, and a print job (begin, new page, end, abort, the copy
// count, the painter of the current page). Back ends: each printer CUPS
// offers and "PDF file" (300 dpi A4, offsets 0), both over QPrinter
// (TQtPrinter); a PDF file written straight through QPdfWriter
// (TPdfPrinter); and a fake whose values a test sets and which records every
// call of a job. No printer at all is a null device; the page printer then
// uses its fallbacks.
//
// The printers of the process: Printers() names them (CUPS's, then "PDF
// file", always last); PrinterDevice(name) gives each one's device, made once
// and kept for the process; the current printer is an index into that list
// (-1: CUPS's default, else "PDF file").
#pragma once

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "print/TPageRecord.h"

class QPdfWriter;
class QPrinter;

namespace vqprint {

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TPrinterOrientation { poPortrait, poLandscape };

struct TPrinterCaps {
    int LogPixelsX = 300;
    int LogPixelsY = 300;
    int PhysicalWidth = 2550;
    int PhysicalHeight = 3300;
    int PhysicalOffsetX = 75;
    int PhysicalOffsetY = 75;
    int NumColors = 2;
    // The printable area in pixels, the sheet in millimetres, and the
    // paper as a Windows paper code (0: none known).
    int PageWidth = 2400;
    int PageHeight = 3150;
    int HorzSize = 216;
    int VertSize = 279;
    int PaperCode = 1;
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
    virtual std::string Name() const = 0;

    // The job. BeginDoc is false when the user declined it (no file name
    // for a PDF); errors are EPrinter. The painter's origin is the printable
    // area's top-left corner, in device pixels.
    virtual bool BeginDoc(const std::string& title) = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual void Abort() = 0;
    virtual bool Printing() const = 0;
    virtual int Copies() const = 0;
    virtual void SetCopies(int copies) = 0;
    virtual QPainter& Painter() = 0;
    // Plays a recorded page at the origin of the current page.
    virtual void DrawPage(const TPageRecord& page);
    // The paper the printer setup chose; by default ignored.
    virtual void SetPageSize(const QPageSize& size);
};

// Values given by the caller; landscape swaps the axes. A job records each
// call in Calls: "begin TITLE", "draw FIRST-TEXT" (the page's first text),
// "newpage", "end", "abort", "copies N"; OnCall sees each as it is made, and
// FailOn names a call that throws EPrinter "printer gone" instead.
class TFakePrinter : public TPrinterDevice {
public:
    explicit TFakePrinter(TPrinterCaps caps = {}) : caps_(caps) {}
    TPrinterCaps Caps() const override;
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override { orientation_ = orientation; }
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Name() const override { return "Fake"; }

    bool BeginDoc(const std::string& title) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    bool Printing() const override { return printing_; }
    int Copies() const override { return copies_; }
    void SetCopies(int copies) override;
    QPainter& Painter() override;
    void DrawPage(const TPageRecord& page) override;
    // The sheet at the printer's resolution, its offsets kept; the paper
    // code becomes the size's Windows id.
    void SetPageSize(const QPageSize& size) override;
    void SetCaps(const TPrinterCaps& caps) { caps_ = caps; }

    std::vector<std::string> Calls;
    std::function<void(const std::string&)> OnCall;
    std::string FailOn;

private:
    void Record(const std::string& call);

    TPrinterCaps caps_;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    std::string title_;
    bool printing_ = false;
    int copies_ = 1;
    QImage sheet_{1, 1, QImage::Format_RGB32};
    std::optional<QPainter> painter_;
};

// A PDF file at a resolution and page size. Pages are drawn in device pixels
// from the sheet's top-left corner. Its job writes the file given here.
class TPdfPrinter : public TPrinterDevice {
public:
    TPdfPrinter(const std::string& fileName, int dpi, QPageSize::PageSizeId size);
    ~TPdfPrinter() override;

    TPrinterCaps Caps() const override;
    TPrinterOrientation Orientation() const override { return orientation_; }
    void SetOrientation(TPrinterOrientation orientation) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override;
    std::string Name() const override { return "PDF writer"; }

    bool BeginDoc(const std::string& title) override;
    void NewPage() override { NewSheet(); }
    void EndDoc() override { Finish(); }
    void Abort() override { Finish(); }
    bool Printing() const override { return painter_.has_value(); }
    int Copies() const override { return 1; }
    void SetCopies(int) override {}
    // The painter of the current sheet (opened on first use); NewSheet starts
    // the next; Finish closes the file.
    QPainter& Painter() override;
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

inline constexpr const char* kPdfPrinterName = "PDF file";

// A printer of CUPS, or "PDF file" when `name` is kPdfPrinterName. A PDF job
// asks for its file name (PdfFileNameHook) unless one was set, writes a
// temporary file beside it and renames it at the end; an aborted job
// leaves no file. A new page begins when it is first drawn on, so a job
// ended after a new page has no empty last sheet.
class TQtPrinter : public TPrinterDevice {
public:
    explicit TQtPrinter(const std::string& name);
    ~TQtPrinter() override;

    TPrinterCaps Caps() const override;
    TPrinterOrientation Orientation() const override;
    void SetOrientation(TPrinterOrientation orientation) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Name() const override { return name_; }

    bool BeginDoc(const std::string& title) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    bool Printing() const override { return painter_.has_value(); }
    int Copies() const override;
    void SetCopies(int copies) override;
    QPainter& Painter() override;

    void SetPageSize(const QPageSize& size) override;
    QPrinter& QtPrinter() { return *printer_; }

    bool IsPdf() const { return pdf_; }
    // The PDF file of the next job; empty asks the user.
    void SetOutputFileName(const std::string& name) { fileName_ = name; }
    const std::string& OutputFileName() const { return fileName_; }

private:
    void Discard();

    std::string name_;
    bool pdf_;
    std::unique_ptr<QPrinter> printer_;
    std::optional<QPainter> painter_;
    std::string title_;
    std::string fileName_, target_, temp_;
    int copies_ = 1;
    bool pendingPage_ = false;
};

// Asked for the PDF file of a job, with the suggested path (the title +
// ".pdf" in the home folder); an empty answer cancels the job. By default a
// save dialog; tests answer through it.
using TPdfFileNameHook = std::function<std::string(const std::string& suggested)>;
void SetPdfFileNameHook(TPdfFileNameHook hook);

// The printer setup dialog on a device: the page size chosen, none when
// cancelled. By default a page setup dialog on a printer of CUPS or "PDF
// file", none for other devices; tests answer through it.
using TPageSetupHook = std::function<std::optional<QPageSize>(TPrinterDevice& device)>;
void SetPageSetupHook(TPageSetupHook hook);
// Runs the setup on a device; true when a page size was chosen (and set).
bool PrinterSetupDialog(TPrinterDevice& device);

// A printer list of the test's own in place of CUPS's: the names in order
// (the last is the default), each with its device; empty names restore
// the system's list.
void SetTestPrinters(std::vector<std::pair<std::string, TPrinterDevice*>> printers);

// The printers' names: CUPS's, then "PDF file".
std::vector<std::string> Printers();
// The device of a printer of that name, null for an unknown name.
TPrinterDevice* PrinterDevice(const std::string& name);
// The current printer: an index into Printers(), -1 the default.
int CurrentPrinterIndex();
void SetCurrentPrinterIndex(int index);
// The device of the current printer (CUPS's default, else "PDF file").
TPrinterDevice* CurrentPrinter();
// Its name in Printers().
std::string CurrentPrinterName();

}  // namespace vqprint
