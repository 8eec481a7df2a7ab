// The fake, PDF-writer and QPrinter devices and the process's printers.
#include "print/TPrinterDevice.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "print/TPagePlayer.h"

namespace vqprint {
namespace {

// This and the accessors below hold their state in function-local statics, so it is constructed on
// first use whatever the order of static initialisation elsewhere.
TPdfFileNameHook& PdfHook() {
    static TPdfFileNameHook hook;
    return hook;
}

// Stored as given; CurrentPrinterName decides at each call what a negative or too large index
// means.
int& CurrentIndex() {
    static int index = -1;
    return index;
}

TPageSetupHook& SetupHook() {
    static TPageSetupHook hook;
    return hook;
}

// While this list is not empty it replaces the system's printers in Printers, PrinterDevice and
// CurrentPrinterName. The device pointers are not owned and must outlive their stay in the list.
std::vector<std::pair<std::string, TPrinterDevice*>>& TestPrinters() {
    static std::vector<std::pair<std::string, TPrinterDevice*>> printers;
    return printers;
}

// Owns the devices made by PrinterDevice. Each sits behind a unique_ptr, so pointers handed out
// stay valid when more printers are added.
std::map<std::string, std::unique_ptr<TPrinterDevice>>& Devices() {
    static std::map<std::string, std::unique_ptr<TPrinterDevice>> devices;
    return devices;
}

std::string AskPdfFileName(const std::string& title) {
    std::string base = title.empty() ? std::string("document") : title;
    // A slash would split the name into folders: "1/2" becomes "1-2".
    std::replace(base.begin(), base.end(), '/', '-');
    const std::string suggested = QDir::homePath().toStdString() + "/" + base + ".pdf";
    // The hook replaces the dialog altogether. From either one, an empty string means cancelled,
    // and BeginDoc turns it into false.
    if (PdfHook()) return PdfHook()(suggested);
    // Owned by the window the pupil printed from (the preview, itself modal
    // over the print choice): a dialog without an owner may open under it,
    // where nobody sees it while it blocks every window.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = QApplication::activeWindow();
    return QFileDialog::getSaveFileName(owner, QStringLiteral("Print to PDF file"),
                                        QString::fromStdString(suggested),
                                        QStringLiteral("PDF files (*.pdf)"))
        .toStdString();
}

}  // namespace

int TPrinterDevice::GetDeviceCaps(TDeviceCap index) const {
    // Caps is computed anew on each call, so a change of paper or orientation shows in the next
    // value read.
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
    // Reached only by a value that is none of the enumerators.
    return 0;
}

void TPrinterDevice::DrawPage(const TPageRecord& page) {
    // Painter() is virtual and may do work first: in TQtPrinter it starts the page that NewPage
    // left pending.
    PlayPage(page, Painter());
}

void TPrinterDevice::SetPageSize(const QPageSize&) {}

TPrinterCaps TFakePrinter::Caps() const {
    // The swap is made on a copy. caps_ itself stays in portrait terms, so repeated calls or a
    // return to portrait do not swap twice.
    TPrinterCaps c = caps_;
    if (orientation_ == TPrinterOrientation::poLandscape) {
        std::swap(c.LogPixelsX, c.LogPixelsY);
        std::swap(c.PhysicalWidth, c.PhysicalHeight);
        std::swap(c.PhysicalOffsetX, c.PhysicalOffsetY);
        std::swap(c.PageWidth, c.PageHeight);
        std::swap(c.HorzSize, c.VertSize);
    }
    return c;
}

void TFakePrinter::SetPageSize(const QPageSize& size) {
    const QSizeF mm = size.size(QPageSize::Millimeter);
    // Millimetres to pixels by way of inches: A4 is 210 × 297 mm, which at 300 dpi gives 2480 ×
    // 3508.
    caps_.PhysicalWidth = static_cast<int>(std::lround(mm.width() / 25.4 * caps_.LogPixelsX));
    caps_.PhysicalHeight = static_cast<int>(std::lround(mm.height() / 25.4 * caps_.LogPixelsY));
    // The offset is taken off both sides: 2480 wide with an offset of 75 leaves 2330. A sheet
    // smaller than its margins gives 0, not a negative size.
    caps_.PageWidth = std::max(0, caps_.PhysicalWidth - 2 * caps_.PhysicalOffsetX);
    caps_.PageHeight = std::max(0, caps_.PhysicalHeight - 2 * caps_.PhysicalOffsetY);
    caps_.HorzSize = static_cast<int>(std::lround(mm.width()));
    caps_.VertSize = static_cast<int>(std::lround(mm.height()));
    caps_.PaperCode = size.windowsId();
}

void TFakePrinter::Record(const std::string& call) {
    // The call is logged and shown to OnCall before it can fail, so a failing call still appears
    // in Calls. FailOn is matched as a prefix: "draw" fails the drawing of any page, "draw Title"
    // only pages whose first text starts with "Title".
    Calls.push_back(call);
    if (OnCall) OnCall(call);
    if (!FailOn.empty() && call.rfind(FailOn, 0) == 0) throw EPrinter("printer gone");
}

bool TFakePrinter::BeginDoc(const std::string& title) {
    if (printing_) throw EPrinter("a job is already running");
    printing_ = true;
    title_ = title;
    Record("begin " + title);
    return true;
}

void TFakePrinter::NewPage() {
    Record("newpage");
}

void TFakePrinter::EndDoc() {
    // The job state is cleared before Record, so a failure set for "end" still leaves no job
    // running.
    painter_.reset();
    printing_ = false;
    Record("end");
}

void TFakePrinter::Abort() {
    painter_.reset();
    printing_ = false;
    Record("abort");
}

void TFakePrinter::SetCopies(int copies) {
    copies_ = copies;
    Record("copies " + std::to_string(copies));
}

QPainter& TFakePrinter::Painter() {
    // The sheet is one pixel in size; it is there to give callers a working painter, not to keep
    // what they draw.
    if (!painter_) painter_.emplace(&sheet_);
    return *painter_;
}

// Paints nothing. The first text item identifies the page in the log; a page without text is
// logged as "draw " with nothing after it.
void TFakePrinter::DrawPage(const TPageRecord& page) {
    std::string first;
    for (const TPageItem& it : page.Items)
        if (it.Op == TPageOp::Text) {
            first = it.Text;
            break;
        }
    Record("draw " + first);
}

TPdfPrinter::TPdfPrinter(const std::string& fileName, int dpi, QPageSize::PageSizeId size)
    : writer_(std::make_unique<QPdfWriter>(QString::fromStdString(fileName))), dpi_(dpi), size_(size) {
    writer_->setResolution(dpi);
    // Zero margins put the painter's origin at the sheet's corner, which is what the zero offsets
    // in Caps promise.
    writer_->setPageLayout(QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer_->setCreator(QStringLiteral("VQ page printer"));
}

TPdfPrinter::~TPdfPrinter() {
    // Closes a job that was never ended while the writer still exists; after an EndDoc it does
    // nothing.
    Finish();
}

TPrinterCaps TPdfPrinter::Caps() const {
    TPrinterCaps c;
    c.LogPixelsX = c.LogPixelsY = dpi_;
    const QSize px = QPageSize(size_).sizePixels(dpi_);
    // size_ does not change with the orientation, so landscape is made by exchanging width and
    // height here and for the millimetres below.
    const bool land = orientation_ == TPrinterOrientation::poLandscape;
    c.PhysicalWidth = land ? px.height() : px.width();
    c.PhysicalHeight = land ? px.width() : px.height();
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    c.NumColors = 1 << 24;
    c.PageWidth = c.PhysicalWidth;
    c.PageHeight = c.PhysicalHeight;
    const QSizeF mm = QPageSize(size_).size(QPageSize::Millimeter);
    c.HorzSize = static_cast<int>(std::lround(land ? mm.height() : mm.width()));
    c.VertSize = static_cast<int>(std::lround(land ? mm.width() : mm.height()));
    c.PaperCode = QPageSize(size_).windowsId();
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

bool TPdfPrinter::BeginDoc(const std::string& title) {
    SetTitle(title);
    // Opens the painter at once, so Printing() is true before anything is drawn.
    Painter();
    return true;
}

QPainter& TPdfPrinter::Painter() {
    if (!painter_) painter_.emplace(writer_.get());
    return *painter_;
}

void TPdfPrinter::NewSheet() {
    // QPdfWriter starts a new page only while a painter is active on it, so the painter must be
    // open first.
    Painter();
    writer_->newPage();
}

void TPdfPrinter::Finish() {
    // The check lets EndDoc, Abort and the destructor each call this, in any order and more than
    // once.
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

TQtPrinter::TQtPrinter(const std::string& name)
    : name_(name),
      pdf_(name == kPdfPrinterName),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    if (pdf_) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setResolution(300);
        printer_->setFullPage(false);
        printer_->setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    } else {
        printer_->setPrinterName(QString::fromStdString(name));
    }
    printer_->setCreator(QStringLiteral("VQ page printer"));
}

TQtPrinter::~TQtPrinter() {
    // An open painter means an unfinished job; aborting it also removes the temporary file of a
    // PDF.
    if (painter_) Abort();
}

TPrinterCaps TQtPrinter::Caps() const {
    TPrinterCaps c;
    c.LogPixelsX = printer_->logicalDpiX();
    c.LogPixelsY = printer_->logicalDpiY();
    const QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
    const QRectF page = printer_->pageRect(QPrinter::DevicePixel);
    c.PhysicalWidth = static_cast<int>(std::lround(paper.width()));
    c.PhysicalHeight = static_cast<int>(std::lround(paper.height()));
    // The margin is the distance between the two rectangles: a page starting at 75 on paper
    // starting at 0 gives an offset of 75.
    c.PhysicalOffsetX = static_cast<int>(std::lround(page.left() - paper.left()));
    c.PhysicalOffsetY = static_cast<int>(std::lround(page.top() - paper.top()));
    c.PageWidth = static_cast<int>(std::lround(page.width()));
    c.PageHeight = static_cast<int>(std::lround(page.height()));
    const QPageSize size = printer_->pageLayout().pageSize();
    const bool land = Orientation() == TPrinterOrientation::poLandscape;
    const QSizeF sheet = printer_->paperRect(QPrinter::Millimeter).size();
    c.HorzSize = static_cast<int>(std::lround(sheet.width()));
    c.VertSize = static_cast<int>(std::lround(sheet.height()));
    c.PaperCode = size.isValid() ? size.windowsId() : 0;
    // For the PDF printer the values read from the rectangles above are replaced, so that the
    // printable area is the whole sheet with no offset.
    if (pdf_) {
        // The sheet's millimetres at the resolution (2480 × 3508 at 300 dpi
        // for A4).
        const QSizeF mm = (size.isValid() ? size : QPageSize(QPageSize::A4)).size(QPageSize::Millimeter);
        const QSize px(static_cast<int>(std::lround(mm.width() / 25.4 * c.LogPixelsX)),
                       static_cast<int>(std::lround(mm.height() / 25.4 * c.LogPixelsY)));
        // The pixel size comes from the page size without its orientation, so landscape is
        // exchanged by hand: A4 becomes 3508 × 2480 pixels and 297 × 210 mm.
        c.PhysicalWidth = land ? px.height() : px.width();
        c.PhysicalHeight = land ? px.width() : px.height();
        c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
        c.PageWidth = c.PhysicalWidth;
        c.PageHeight = c.PhysicalHeight;
        c.HorzSize = static_cast<int>(std::lround(land ? mm.height() : mm.width()));
        c.VertSize = static_cast<int>(std::lround(land ? mm.width() : mm.height()));
    }
    // The condition groups as (pdf_ or colour mode): a PDF always reports 24-bit colour, a
    // monochrome printer 2 colours.
    c.NumColors = pdf_ || printer_->colorMode() == QPrinter::Color ? 1 << 24 : 2;
    return c;
}

TPrinterOrientation TQtPrinter::Orientation() const {
    // Read back from QPrinter rather than from a copy kept here, so a change made in the page
    // setup dialog is seen.
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                          : TPrinterOrientation::poPortrait;
}

void TQtPrinter::SetOrientation(TPrinterOrientation o) {
    printer_->setPageOrientation(o == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
}

void TQtPrinter::SetPageSize(const QPageSize& size) {
    printer_->setPageSize(size);
}

int TQtPrinter::Copies() const {
    // A PDF job keeps its count only here and QPrinter is not told of it; for other printers
    // QPrinter holds the count in force.
    return pdf_ ? copies_ : printer_->copyCount();
}

void TQtPrinter::SetCopies(int copies) {
    // Zero and negative counts become 1.
    copies_ = std::max(1, copies);
    if (!pdf_) printer_->setCopyCount(copies_);
}

bool TQtPrinter::BeginDoc(const std::string& title) {
    // painter_ doubles as the mark of a running job, which is also what Printing() reports.
    if (painter_) throw EPrinter("a job is already running on " + name_);
    title_ = title;
    printer_->setDocName(QString::fromStdString(title));
    if (pdf_) {
        target_ = fileName_.empty() ? AskPdfFileName(title) : fileName_;
        // Declined before any file is made or painter opened, so there is nothing to undo.
        if (target_.empty()) return false;
        // mkstemp needs the six X at the end and replaces them in place, so temp_ then holds the
        // real name. Being in the target's folder keeps both on one file system, which rename
        // requires.
        temp_ = target_ + ".XXXXXX";
        const int fd = ::mkstemp(temp_.data());
        if (fd < 0) {
            // errno is copied first, before another call can change it.
            const std::string reason = std::strerror(errno);
            temp_.clear();
            throw EPrinter("Cannot write " + target_ + ": " + reason);
        }
        ::close(fd);
        // mkstemp has already created the file to reserve its name; QPrinter opens it again by
        // name, so the descriptor is not needed.
        printer_->setOutputFileName(QString::fromStdString(temp_));
    }
    painter_.emplace();
    if (!painter_->begin(printer_.get())) {
        // Dropping the painter and the temporary file before throwing leaves the device ready for
        // another BeginDoc.
        painter_.reset();
        Discard();
        throw EPrinter(pdf_ ? "Cannot write " + target_ : "Cannot start a job on " + name_);
    }
    return true;
}

void TQtPrinter::NewPage() {
    if (!painter_) throw EPrinter("no job is running on " + name_);
    // Only a flag: the page itself is started by the next call of Painter().
    pendingPage_ = true;
}

void TQtPrinter::EndDoc() {
    if (!painter_) return;
    pendingPage_ = false;
    // end() completes the output, so it must come before the rename that puts the file in its
    // final place.
    const bool ended = painter_->end();
    // Reset before anything below can throw, so after a failure no job counts as running.
    painter_.reset();
    if (!pdf_) {
        if (!ended) throw EPrinter("The job on " + name_ + " failed");
        return;
    }
    // The rename is tried only when the output was completed, so a failed job leaves an existing
    // target file as it was.
    if (!ended || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        // The reason is taken before Discard, whose unlink could overwrite errno.
        const std::string reason =
            ended ? std::strerror(errno) : std::string("the file could not be written");
        Discard();
        throw EPrinter("Cannot write " + target_ + ": " + reason);
    }
    // The file now belongs to the target name; forgetting the old one keeps a later Discard away
    // from it.
    temp_.clear();
}

void TQtPrinter::Abort() {
    if (!painter_) return;
    pendingPage_ = false;
    // Called while the painter is still active, because ending the painter first would complete
    // the job. A PDF needs no such call, as its file is simply removed below.
    if (!pdf_) printer_->abort();
    if (painter_->isActive()) painter_->end();
    painter_.reset();
    Discard();
}

void TQtPrinter::Discard() {
    // temp_ is set only during a PDF job, so for other printers this does nothing.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

QPainter& TQtPrinter::Painter() {
    if (!painter_) throw EPrinter("no job is running on " + name_);
    if (pendingPage_) {
        // Cleared before the attempt, so a page that fails to start is reported once and not tried
        // again by the next call. Callers must fetch the painter anew after NewPage, since the
        // page begins here.
        pendingPage_ = false;
        if (!printer_->newPage()) throw EPrinter("Cannot start a new page on " + name_);
    }
    return *painter_;
}

void SetPdfFileNameHook(TPdfFileNameHook hook) {
    PdfHook() = std::move(hook);
}

void SetPageSetupHook(TPageSetupHook hook) {
    SetupHook() = std::move(hook);
}

bool PrinterSetupDialog(TPrinterDevice& device) {
    std::optional<QPageSize> size;
    if (SetupHook()) {
        size = SetupHook()(device);
    } else if (auto* qt = dynamic_cast<TQtPrinter*>(&device)) {
        // The dialog works on the QPrinter itself and stores the choice there, so this branch
        // returns without calling SetPageSize.
        QPageSetupDialog dialog(&qt->QtPrinter());
        if (dialog.exec() == QDialog::Accepted) return true;
        return false;
    }
    // Also the way out for a device that is no TQtPrinter when no hook is set: there is nothing to
    // ask with.
    if (!size) return false;
    device.SetPageSize(*size);
    return true;
}

void SetTestPrinters(std::vector<std::pair<std::string, TPrinterDevice*>> printers) {
    TestPrinters() = std::move(printers);
}

std::vector<std::string> Printers() {
    std::vector<std::string> names;
    if (!TestPrinters().empty()) {
        for (const auto& p : TestPrinters()) names.push_back(p.first);
        return names;
    }
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    // A system printer that bears the PDF printer's name is dropped, so the name occurs once and
    // is last.
    names.erase(std::remove(names.begin(), names.end(), std::string(kPdfPrinterName)), names.end());
    names.emplace_back(kPdfPrinterName);
    return names;
}

TPrinterDevice* PrinterDevice(const std::string& name) {
    // Test devices are returned directly and never enter the cache.
    if (!TestPrinters().empty()) {
        for (const auto& p : TestPrinters())
            if (p.first == name) return p.second;
        return nullptr;
    }
    auto& devices = Devices();
    // The cache is asked before the list, so a device once made is still returned after its
    // printer has left the system's list.
    if (auto it = devices.find(name); it != devices.end()) return it->second.get();
    const std::vector<std::string> names = Printers();
    if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
    return devices.emplace(name, std::make_unique<TQtPrinter>(name)).first->second.get();
}

int CurrentPrinterIndex() {
    return CurrentIndex();
}

void SetCurrentPrinterIndex(int index) {
    CurrentIndex() = index;
}

std::string CurrentPrinterName() {
    // The list is fetched anew each time, so an index means a position in the present list and may
    // name another printer once printers come or go.
    const std::vector<std::string> names = Printers();
    const int index = CurrentIndex();
    // Anything outside the list counts as no choice: with three names, 3 is treated like -1.
    if (index >= 0 && index < static_cast<int>(names.size())) return names[static_cast<std::size_t>(index)];
    if (!TestPrinters().empty()) return TestPrinters().back().first;
    const std::string def = QPrinterInfo::defaultPrinterName().toStdString();
    // The system's default is used only if the list has it; with no default, or an unlisted one,
    // the PDF printer is taken.
    if (!def.empty() && std::find(names.begin(), names.end(), def) != names.end()) return def;
    return kPdfPrinterName;
}

TPrinterDevice* CurrentPrinter() {
    return PrinterDevice(CurrentPrinterName());
}

}  // namespace vqprint
