// The options dialog's print page.
#include "school/TOptionsPrint.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/SystemColors.h"
#include "print/PaperSizes.h"
#include "print/TNewPrintOptions.h"
#include "print/TPrinterDevice.h"
#include "school/TCourseForm.h"
#include "school/TOptionsPages.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {

using namespace options_ui;
using vqplatform::FromAnsi;
using vqplatform::ToAnsi;

namespace {

// [x]: to the nearest integer, halves to the even neighbour.
int Round(double x) {
    // std::lrint follows the floating-point rounding mode in force, which is nearest-even unless
    // something changes it: 12.5 gives 12 and 13.5 gives 14.
    return static_cast<int>(std::lrint(x));
}

// Asked anew at each use and not kept, because cbxPrintersChange and SelectOptionsPrinter change
// the current printer while the page is open. Callers must check for null.
vqprint::TPrinterDevice* Device() {
    return vqprint::CurrentPrinter();
}

}  // namespace

// Settings that were never kept have Stored false and leave the options as they are, so the
// options' own defaults stay in force until KeepPrintPageSettings has run once.
void ApplyPrintPageSettings(const TPrintPageSettings& settings, vqprint::TNewPrintOptions& options) {
    if (!settings.Stored) return;
    options.PrinterName = settings.PrinterName;
    options.MarginLeft = settings.MarginLeft;
    options.MarginTop = settings.MarginTop;
    options.MarginRight = settings.MarginRight;
    options.MarginBottom = settings.MarginBottom;
    options.Columns = settings.Columns;
    options.ColumnGap = settings.ColumnGap;
    options.ColumnLines = settings.ColumnLines;
}

// Setting Stored is what lets a later ApplyPrintPageSettings take effect. The fields here must
// match the ones copied there; a field added to one side only would not survive a restart.
void KeepPrintPageSettings(const vqprint::TNewPrintOptions& options, TPrintPageSettings& settings) {
    settings.Stored = true;
    settings.PrinterName = options.PrinterName;
    settings.MarginLeft = options.MarginLeft;
    settings.MarginTop = options.MarginTop;
    settings.MarginRight = options.MarginRight;
    settings.MarginBottom = options.MarginBottom;
    settings.Columns = options.Columns;
    settings.ColumnGap = options.ColumnGap;
    settings.ColumnLines = options.ColumnLines;
}

// Places the controls and wires their signals. printReady_ stays false until InitPrintPage, so
// values that change during construction start no preview repaint.
TOptionsPrintPage::TOptionsPrintPage() {
    using vqviews::TFractionSpinEdit;
    QWidget* p = this;
    cbxPrinters = Place(new QComboBox(p), "cbxPrinters", QRect(110, 6, 290, 24));
    Label9 = Label(p, "Printer name:", QRect(8, 10, 100, 18), cbxPrinters);
    btnPrinterSetup = Place(new QPushButton("Setup...", p), "btnPrinterSetup", QRect(408, 5, 88, 26));
    Label16 = Label(p, "Page size: ", QRect(8, 38, 100, 18));
    lblPageSize = Place(new QLabel(p), "lblPageSize", QRect(110, 38, 386, 18));
    Label18 = Label(p, " Margins (cm)   ", QRect(8, 64, 200, 18));
    // One maker for the four margins and the column gap. The edits hold centimetres with one
    // decimal, so a step of 0.1 is one millimetre, the unit of the print options.
    auto margin = [&](const char* name, QRect at) {
        auto* e = Place(new TFractionSpinEdit(p), name, at);
        e->Increment = 0.1;
        e->SetDecimals(1);
        e->MaxLength = 4;
        // The same handler serves these edits, because it only asks for a new preview; the
        // painting reads the values itself.
        e->OnValueChanged = [this](TFractionSpinEdit&) { seLeftMarginValueChanged(); };
        return e;
    };
    seLeftMargin = margin("seLeftMargin", QRect(70, 86, 64, 24));
    seTopMargin = margin("seTopMargin", QRect(70, 116, 64, 24));
    seRightMargin = margin("seRightMargin", QRect(204, 86, 64, 24));
    seBottomMargin = margin("seBottomMargin", QRect(204, 116, 64, 24));
    Label10 = Label(p, "&Left:", QRect(16, 90, 52, 18), seLeftMargin);
    Label12 = Label(p, "&Top:", QRect(16, 120, 52, 18), seTopMargin);
    Label11 = Label(p, "&Right:", QRect(146, 90, 56, 18), seRightMargin);
    Label13 = Label(p, "&Bottom:", QRect(146, 120, 56, 18), seBottomMargin);
    Label19 = Label(p, " Columns   ", QRect(8, 152, 200, 18));
    seNColumns = Place(new vqplatform::TSpinEdit(p), "seNColumns", QRect(130, 174, 52, 24));
    seNColumns->setRange(1, 6);
    seNColumns->SetLimits(1, 6);
    Label14 = Label(p, "N&umber: ", QRect(16, 178, 110, 18), seNColumns);
    seInterColWidth = margin("seInterColWidth", QRect(130, 204, 64, 24));
    seInterColWidth->SetMinValue(0.001);
    Label15 = Label(p, "Sp&ace between: ", QRect(16, 208, 110, 18), seInterColWidth);
    Label25 = Label(p, "cm", QRect(200, 208, 30, 18));
    cbLineBetweenColumns = Place(new QCheckBox("&Draw a line between the columns", p), "cbLineBetweenColumns",
                                 QRect(16, 236, 260, 22));
    Label17 = Label(p, "Page preview: ", QRect(290, 64, 200, 18));
    PlaceControl(pnlPagePreview, p, QRect(290, 84, 200, 230));
    pnlPagePreview.Widget()->setObjectName("pnlPagePreview");
    pnlPagePreview.OnDraw = [this](vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
        pnlPagePreviewPaint(canvas, rect);
    };
    bbDefPrint = Place(new QPushButton(Q(Options::SetDefaults), p), "bbDefPrint", QRect(376, 320, 120, 28));
    connect(btnPrinterSetup, &QPushButton::clicked, this, [this] { btnPrinterSetupClick(); });
    // activated is raised by the user's choice only, not by setCurrentIndex, so code that selects
    // an entry must call cbxPrintersChange itself.
    connect(cbxPrinters, &QComboBox::activated, this, [this] { cbxPrintersChange(); });
    // The guard mutes changes made before InitPrintPage. InitPrintPage and LoadPrintOptions call
    // seNColumnsChange directly and do not rely on this signal.
    seNColumns->OnChange = [this] {
        if (printReady_) seNColumnsChange();
    };
    connect(cbLineBetweenColumns, &QCheckBox::clicked, this, [this] { seLeftMarginValueChanged(); });
}

TOptionsPrintPage::~TOptionsPrintPage() {
    // The panel's widget is a child of the page; it goes with the panel.
    pnlPagePreview.Widget()->setParent(nullptr);
}

// Must run before LoadPrintOptions and StorePrintOptions, which return at once while printCopy_ is
// empty. printReady_ is set ahead of UpdateMarginMinima, since that does nothing without it.
void TOptionsPrintPage::InitPrintPage() {
    printCopy_ = std::make_unique<vqprint::TNewPrintOptions>();
    printReady_ = true;
    UpdateMarginMinima();
    ShowPageSize();
    seNColumnsChange();
    cbxPrinters->clear();
    const std::vector<std::string> names = vqprint::Printers();
    for (const std::string& n : names) cbxPrinters->addItem(QString::fromStdString(n));
    // A current printer that is not in the list gives -1, which leaves the combo box without a
    // selection.
    const auto it = std::find(names.begin(), names.end(), vqprint::CurrentPrinterName());
    cbxPrinters->setCurrentIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
}

// Reads the text strictly, with a point as the decimal sign whatever the locale. " +1.5 " gives
// 1.5; in "1,5" the number ends at the comma and the rest is refused. The last good value lives in
// the edit's lastValue property and counts as 0 before the first one.
double TOptionsPrintPage::MarginValue(vqviews::TFractionSpinEdit* edit) {
    const std::string text = edit->Text();
    double value = 0;
    const char* first = text.data();
    while (first != text.data() + text.size() && *first == ' ') ++first;
    // std::from_chars takes a minus but no leading plus, so the plus is skipped by hand.
    if (first != text.data() + text.size() && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    const double last = edit->property("lastValue").isValid() ? edit->property("lastValue").toDouble() : 0.0;
    // Refuses an empty text, a failed conversion, the "inf" and "nan" that from_chars accepts, and
    // anything but blanks after the number.
    if (first == text.data() + text.size() || error != std::errc() || !std::isfinite(value) ||
        std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end))
                .find_first_not_of(' ') != std::string_view::npos) {
        // Reading a bad text also writes the last value back into the edit, so a call to this
        // method can change what the user sees.
        edit->SetText(vqviews::TFractionSpinEdit::Format(last, edit->Decimals()));
        return last;
    }
    edit->setProperty("lastValue", value);
    return value;
}

// The options hold whole millimetres and the edits centimetres: a left margin of 25 is shown as
// 2.5. The options are copied first, so printCopy_ knows the printer name when
// SelectOptionsPrinter looks for it.
void TOptionsPrintPage::LoadPrintOptions(const vqprint::TNewPrintOptions& options) {
    if (!printCopy_) return;
    printCopy_->Assign(options);
    const bool ready = printReady_;
    printReady_ = false;  // one repaint at the end
    // Recording lastValue here makes an unreadable text fall back to the loaded value and not to
    // one from before the load.
    auto set = [](vqviews::TFractionSpinEdit* e, int mm) {
        e->SetValue(mm / 10.0);
        e->setProperty("lastValue", e->Value());
    };
    set(seRightMargin, options.MarginRight);
    set(seLeftMargin, options.MarginLeft);
    set(seTopMargin, options.MarginTop);
    set(seBottomMargin, options.MarginBottom);
    printReady_ = ready;
    // Has to follow the restoring of printReady_, because it returns at once while the flag is
    // false.
    UpdateMarginMinima();
    seNColumns->SetValue(options.Columns);
    set(seInterColWidth, options.ColumnGap);
    cbLineBetweenColumns->setChecked(options.ColumnLines);
    // setChecked raises no click, and the gap controls must match the loaded column count, so the
    // refresh is called directly.
    seNColumnsChange();
    SelectOptionsPrinter();
}

// An index into Printers() serves both as the combo box index and as the printer index, so the
// combo box must hold the same names in the same order, as InitPrintPage fills it.
void TOptionsPrintPage::SelectOptionsPrinter() {
    const std::vector<std::string> names = vqprint::Printers();
    const auto it =
        std::find(names.begin(), names.end(), printCopy_ ? printCopy_->PrinterName : std::string());
    int index = -1;
    if (it != names.end()) {
        index = static_cast<int>(it - names.begin());
        vqprint::SetCurrentPrinterIndex(index);
    } else {
        // For a printer name that is not listed, -1 is set and the index is asked back; if that is
        // still negative, the current printer is looked up by its name. When this fails too,
        // nothing is selected.
        vqprint::SetCurrentPrinterIndex(-1);
        index = vqprint::CurrentPrinterIndex();
        if (index < 0) {
            const auto def = std::find(names.begin(), names.end(), vqprint::CurrentPrinterName());
            if (def != names.end()) index = static_cast<int>(def - names.begin());
        }
    }
    cbxPrinters->setCurrentIndex(index);
    // setCurrentIndex does not raise activated, so the minima, the page size and the preview are
    // refreshed from here.
    cbxPrintersChange();
}

void TOptionsPrintPage::StorePrintOptions(vqprint::TNewPrintOptions& options) {
    if (!printCopy_) return;
    printCopy_->PrinterName = vqprint::CurrentPrinterName();
    printCopy_->MarginLeft = Round(MarginValue(seLeftMargin) * 10);
    printCopy_->MarginTop = Round(MarginValue(seTopMargin) * 10);
    printCopy_->MarginRight = Round(MarginValue(seRightMargin) * 10);
    printCopy_->MarginBottom = Round(MarginValue(seBottomMargin) * 10);
    printCopy_->Columns = seNColumns->Value();
    printCopy_->ColumnGap = Round(MarginValue(seInterColWidth) * 10);
    printCopy_->ColumnLines = cbLineBetweenColumns->isChecked();
    options.Assign(*printCopy_);
}

// Turns the printer's unprintable border into the smallest margins and lifts the edits to them.
// Without a device the former minima stay.
void TOptionsPrintPage::UpdateMarginMinima() {
    if (!printReady_) return;
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) return;
    const vqprint::TPrinterCaps c = device->Caps();
    // A printer gone since it was listed reports no resolution.
    if (c.LogPixelsX > 0 && c.LogPixelsY > 0) {
        // Dots to millimetres: an offset of 100 dots at 600 dots per inch is 100 * 25.4 / 600 =
        // 4.23, kept as 4.
        MinLeft = Round(c.PhysicalOffsetX * 25.4 / c.LogPixelsX);
        // The right border is what remains of the sheet after the printable width and the left
        // border: 5100 - 4900 - 100 leaves 100 dots, again 4 mm. The bottom works the same way.
        MinRight = Round((c.PhysicalWidth - c.PageWidth - c.PhysicalOffsetX) * 25.4 / c.LogPixelsX);
        MinTop = Round(c.PhysicalOffsetY * 25.4 / c.LogPixelsY);
        MinBottom = Round((c.PhysicalHeight - c.PageHeight - c.PhysicalOffsetY) * 25.4 / c.LogPixelsY);
    } else {
        MinLeft = MinRight = MinTop = MinBottom = 0;
    }
    // The value is read before the new minimum is set, then lifted if needed: with a minimum of 4
    // mm, 0.3 becomes 0.4 and 2.0 stays. lastValue follows, so a later fallback is not below the
    // minimum.
    auto raise = [this](vqviews::TFractionSpinEdit* e, int mm) {
        const double value = MarginValue(e);
        e->SetMinValue(mm / 10.0);
        e->SetValue(std::max(value, mm / 10.0));
        e->setProperty("lastValue", e->Value());
    };
    raise(seLeftMargin, MinLeft);
    raise(seTopMargin, MinTop);
    raise(seRightMargin, MinRight);
    raise(seBottomMargin, MinBottom);
}

void TOptionsPrintPage::ShowPageSize() {
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) {
        lblPageSize->clear();
        return;
    }
    const vqprint::TPrinterCaps c = device->Caps();
    lblPageSize->setText(QString::fromStdString(vqprint::PaperSizeText(c.PaperCode, c.HorzSize, c.VertSize)));
}

void TOptionsPrintPage::btnPrinterSetupClick() {
    vqprint::TPrinterDevice* device = Device();
    // A cancelled dialog changes nothing. After an accepted one the paper or orientation may
    // differ, so minima, size text and preview are all renewed.
    if (device == nullptr || !vqprint::PrinterSetupDialog(*device)) return;
    UpdateMarginMinima();
    ShowPageSize();
    pnlPagePreview.Invalidate();
}

void TOptionsPrintPage::cbxPrintersChange() {
    // With no entry selected the current printer is left alone, but the display is still refreshed
    // for it.
    if (cbxPrinters->currentIndex() >= 0) vqprint::SetCurrentPrinterIndex(cbxPrinters->currentIndex());
    UpdateMarginMinima();
    ShowPageSize();
    pnlPagePreview.Invalidate();
}

// With one column the gap and the line have no meaning and are hidden. Their values remain, and
// StorePrintOptions still stores them.
void TOptionsPrintPage::seNColumnsChange() {
    const bool many = seNColumns->Value() >= 2;
    for (QWidget* w :
         std::initializer_list<QWidget*>{seInterColWidth, Label15, Label25, cbLineBetweenColumns})
        w->setVisible(many);
    pnlPagePreview.Invalidate();
}

void TOptionsPrintPage::seLeftMarginValueChanged() {
    if (printReady_) pnlPagePreview.Invalidate();
}

// Draws the printable page scaled into the panel, then its columns in grey. The printer's dots are
// multiplied by c to give panel pixels.
void TOptionsPrintPage::pnlPagePreviewPaint(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
    const int W = rect.Width(), H = rect.Height();
    vqprint::TPrinterDevice* device = Device();
    if (device == nullptr) return;
    const vqprint::TPrinterCaps caps = device->Caps();
    const int pw = caps.PageWidth, ph = caps.PageHeight;
    // A printer that reports no page or resolution: the panel only.
    if (pw <= 0 || ph <= 0 || caps.LogPixelsX <= 0 || caps.LogPixelsY <= 0) return;
    canvas.Pen.Color = vqplatform::clBlack;
    canvas.Pen.Style = vqplatform::TPenStyle::psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = vqplatform::clWhite;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    double c = 0;
    int x1 = 0, y1 = 0, x2 = W, y2 = H;
    // A landscape page fills the panel's width and is centred vertically; otherwise it fills the
    // height and is centred horizontally. In a 200 x 230 panel, a page of 4900 x 6700 dots gives c
    // = 0.0343, a width of 168, and x from 16 to 184.
    if (device->Orientation() == vqprint::TPrinterOrientation::poLandscape) {
        c = static_cast<double>(W) / pw;
        const int h = Round(ph * c);
        y2 = (H + h) / 2;
        y1 = y2 - h;
    } else {
        c = static_cast<double>(H) / ph;
        const int w = Round(pw * c);
        x2 = (W + w) / 2;
        x1 = x2 - w;
    }
    canvas.Rectangle(vqplatform::TRect{x1, y1, x2, y2});
    canvas.Brush.Color = vqplatform::clSilver;
    // Dots per millimetre. At 600 dots per inch mx is 23.62, so with c = 0.0343 a margin of 1 cm
    // takes 10 * 23.62 * 0.0343, about 8 pixels.
    const double mx = caps.LogPixelsX / 25.4, my = caps.LogPixelsY / 25.4;
    int x = x1 + Round(MarginValue(seLeftMargin) * 10 * mx * c);
    // x already includes x1 and the left margin, so t is the width left between the two margins.
    const int t = x2 - Round(c * mx * MarginValue(seRightMargin) * 10) - x;
    const int g = Round(c * mx * MarginValue(seInterColWidth) * 10);
    const int n = std::max(1, seNColumns->Value());
    const int free = t - g * (n - 1);
    // The pixels that do not divide evenly are kept in r. With t = 150, g = 8 and n = 3, free is
    // 134, cw 44 and r 2.
    const int cw = free / n, r = free % n;
    const int top = y1 + Round(c * MarginValue(seTopMargin) * 10 * my);
    const int bottom = y2 - Round(c * my * MarginValue(seBottomMargin) * 10);
    // Margins wider than the page leave no room for columns.
    if (t < 1 || cw < 1 || bottom <= top) return;
    for (int i = 1; i <= n; ++i) {
        canvas.FillRect(vqplatform::TRect{x, top, x + cw, bottom});
        if (i < n && cbLineBetweenColumns->isChecked()) {
            canvas.MoveTo(x + cw + g / 2 - 1, top);
            canvas.LineTo(x + cw + g / 2 - 1, bottom);
        }
        // The first r steps are one pixel longer, so the last column ends at the right margin. In
        // the example above the columns begin at 0, 53 and 106, and 106 + 44 = 150.
        x += cw + g + (r >= i ? 1 : 0);
    }
}

}  // namespace vqschool
