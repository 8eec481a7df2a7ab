// The preview window's controls and handlers.
#include "print/TVQPrintPreview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <charconv>

#include "base/Text.h"
#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "platform/TModalDialog.h"
#include "platform/TScrollBox.h"
#include "views/CommonX2.h"

namespace vqprint {

namespace {

using vqplatform::FromAnsi;
namespace cx = vqviews::commonx2;

// Runs the print preview window: it builds the tool row in code, wires the buttons and the zoom
// box to handlers and passes the work on to the page printer it owns. Page moves go through
// ShowPage or the typed page number, and EnableButtons then fits the buttons to the printer's
// state. A zoom choice sets the printer at once, while a short timer later writes the resulting
// percentage into the box. Showing the window restores its saved place and zoom, hiding it saves
// them, and RunPrint serves both print buttons.
constexpr const char* kZoomItems[] = {
    "200", "175", "150", "125", "100", "50", "Zoom to width", "Zoom to height", "Zoom to fit"};

// The parent panel owns the button and deletes it. The fixed top and height centre it in the
// 33-pixel panel: 4 + 25 + 4 = 33.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int width) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, 4, width, 25);
    return b;
}

// A caption of the tool row.
QLabel* Label(QWidget* parent, const char* name, const QString& caption, int x, int width) {
    return vqplatform::MakeLabel(parent, name, QRect(x, 8, width, 17), caption);
}

void Information(const std::string& text) {
    cx::MessageDlgEx(QString::fromStdString(text), vqviews::mkInformation, vqviews::Btn(vqviews::mbOK), 0);
}

}  // namespace

// The controls are children of this window and are deleted with it. options_ is only borrowed and
// may be null, so FormShow and FormHide test it first.
TVQPrintPreview::TVQPrintPreview(TPrinterDevice* printer, const TPreviewCaptions& captions,
                                 TNewPrintOptions* options)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options),
      pgPrn_(std::make_unique<TPagePrinter>(printer)) {
    setObjectName("VQPrintPreview");
    setWindowTitle(FromAnsi(captions.Caption));
    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    pnlTop->setFixedHeight(33);
    btnPrint = Button(pnlTop, "btnPrint", FromAnsi(captions.PrintAll), 4, 75);
    btnCurrent = Button(pnlTop, "btnCurrent", FromAnsi(captions.Current), 82, 65);
    lblPage = Label(pnlTop, "lblPage", FromAnsi(captions.Page), 154, 32);
    edPage = new QLineEdit("1", pnlTop);
    edPage->setObjectName("edPage");
    edPage->setGeometry(188, 6, 36, 21);
    // Key presses in the page box reach eventFilter first, so edPageKeyPress can refuse a
    // character before the line edit inserts it.
    edPage->installEventFilter(this);
    lblTotalPages = Label(pnlTop, "lblTotalPages", FromAnsi(captions.Of), 228, 18);
    edTotal = new QLineEdit(pnlTop);
    edTotal->setObjectName("edTotal");
    edTotal->setReadOnly(true);
    edTotal->setGeometry(248, 6, 36, 21);
    btnHome = Button(pnlTop, "btnHome", "<<", 290, 25);
    btnPrev = Button(pnlTop, "btnPrev", "<", 316, 25);
    btnPrev->setToolTip("Prev. page");
    btnNext = Button(pnlTop, "btnNext", ">", 342, 25);
    btnNext->setToolTip("Next page");
    btnEnd = Button(pnlTop, "btnEnd", ">>", 368, 25);
    Label1 = Label(pnlTop, "Label1", FromAnsi(captions.Zoom), 400, 34);
    cbZoom = new QComboBox(pnlTop);
    cbZoom->setObjectName("cbZoom");
    // An editable box can show a percentage that is not in its list, such as 87 after a fit; the
    // read-only line edit still keeps the user from typing one.
    cbZoom->setEditable(true);
    cbZoom->lineEdit()->setReadOnly(true);
    for (const char* item : kZoomItems) cbZoom->addItem(item);
    cbZoom->setGeometry(436, 6, 110, 21);
    // A label takes no focus itself, so the letter after "&" in its caption moves the focus to the
    // zoom box.
    Label1->setBuddy(cbZoom);
    Label2 = Label(pnlTop, "Label2", "%", 550, 12);
    // The row ends at 570 + 75 = 645 pixels, just inside the minimum width of 650 set below; a
    // wider row needs a larger minimum.
    btnClose = Button(pnlTop, "btnClose", FromAnsi(captions.Close), 570, 75);

    TPagePrinter& p = *pgPrn_;
    p.SetFont({"Courier New", 10, 1, 0, vqplatform::clBlack});
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    p.GradientBackground = false;
    p.SetZoomPercent(100);
    p.SetTableFormat("<0|^10|>20");
    p.OnNewPage = [this] { pgPrnNewPage(); };
    vqplatform::TScrollBox* box = p.CreateWidget(this);
    box->setObjectName("pgPrn");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(box, 1);

    ZoomTimer.SetEnabled(false);
    ZoomTimer.SetInterval(50);
    ZoomTimer.OnTimer = [this] { ZoomTimerTimer(); };

    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnCurrent, &QPushButton::clicked, this, [this] { btnCurrentClick(); });
    connect(btnHome, &QPushButton::clicked, this, [this] { btnHomeClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevPageClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextPageClick(); });
    connect(btnEnd, &QPushButton::clicked, this, [this] { btnEndClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // Qt sends activated only for a user's choice, so setting the index or text from code, here,
    // in FormShow or in ZoomTimerTimer, does not run cbZoomChange again.
    connect(cbZoom, &QComboBox::activated, this, [this](int) { cbZoomChange(); });
    cbZoom->setCurrentIndex(cbZoom->findText("100"));

    // The top panel's controls are placed by pixel: the window keeps room
    // for all of them and for the top of a page at 100 % (its heading and a
    // diagram).
    setMinimumSize(650, 400);
    resize(658, 492);
    const QSize screen = vqplatform::ScreenSize();
    move((screen.width() - 658) / 2, (screen.height() - 492) / 2);
    EnableButtons();
}

TVQPrintPreview::~TVQPrintPreview() {
    // The callback holds this window's pointer and reads pgPrn_, so it is cut off before the
    // members are destroyed.
    pgPrn_->OnNewPage = nullptr;
}

void TVQPrintPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimized window;
    // reloading the saved place then would undo the user's moves.
    if (!event->spontaneous()) FormShow();
}

void TVQPrintPreview::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) FormHide();
    QWidget::hideEvent(event);
}

void TVQPrintPreview::closeEvent(QCloseEvent* event) {
    // This only asks the job to stop. The window closes at once, and RunPrint goes on when Print
    // returns.
    if (pgPrn_->PrintJobRunning()) pgPrn_->RequestCancel();
    event->accept();
}

void TVQPrintPreview::FormShow() {
    // Equal left and width values, such as 0 and 0, count as no saved place: the window then keeps
    // its present geometry and zoom.
    if (options_ && options_->PreviewLeft != options_->PreviewWidth) {
        setGeometry(options_->PreviewLeft, options_->PreviewTop, options_->PreviewWidth,
                    options_->PreviewHeight);
        // The lower limit of 1 also keeps a negative saved zoom from turning into a huge unsigned
        // number.
        pgPrn_->SetZoomPercent(static_cast<unsigned>(std::max(1, options_->PreviewZoom)));
    }
    const QString zoom = QString::number(pgPrn_->ZoomPercent());
    const int index = cbZoom->findText(zoom);
    if (index >= 0)
        cbZoom->setCurrentIndex(index);
    else
        cbZoom->setCurrentText(zoom);
    cx::SetComboDropDownWidth(*cbZoom, false);
    edPage->setText("1");
}

void TVQPrintPreview::FormHide() {
    if (!options_) return;
    options_->PreviewZoom = static_cast<int>(pgPrn_->ZoomPercent());
    // geometry() leaves out the window frame, just as setGeometry does in FormShow, so the window
    // does not creep by the frame's size at each hide and show.
    options_->PreviewLeft = geometry().x();
    options_->PreviewTop = geometry().y();
    options_->PreviewWidth = width();
    options_->PreviewHeight = height();
}

void TVQPrintPreview::EnableButtons() {
    // A running job turns everything off. Otherwise the page number decides: on page 1 of 3 only
    // the next and last page buttons work, on page 3 only the first and previous ones.
    const bool idle = !pgPrn_->PrintJobRunning();
    const int n = pgPrn_->PageNumber(), count = pgPrn_->PageCount();
    btnHome->setEnabled(idle && n > 1);
    btnPrev->setEnabled(idle && n > 1);
    btnNext->setEnabled(idle && n < count);
    btnEnd->setEnabled(idle && n < count);
    btnPrint->setEnabled(idle);
    btnCurrent->setEnabled(idle);
}

void TVQPrintPreview::pgPrnNewPage() {
    // The printer calls this through OnNewPage, so the total and the next and last page buttons
    // keep up while a document is still being written.
    edTotal->setText(QString::number(pgPrn_->PageCount()));
    EnableButtons();
}

void TVQPrintPreview::cbZoomChange() {
    // These entries must stay in the order of the first six kZoomItems; indexes 6 to 8 are the
    // three fitting modes, whose percentage the printer works out.
    static constexpr unsigned kPercent[] = {200, 175, 150, 125, 100, 50};
    const int index = cbZoom->currentIndex();
    if (index >= 0 && index < 6)
        pgPrn_->SetZoomPercent(kPercent[index]);
    else if (index == 6)
        pgPrn_->ZoomToWidth();
    else if (index == 7)
        pgPrn_->ZoomToHeight();
    else if (index == 8)
        pgPrn_->ZoomToFit();
    // Delaying the text lets the box finish handling the choice first; a caption such as "Zoom to
    // fit" is then replaced by the actual percentage.
    ZoomTimer.SetEnabled(true);
}

void TVQPrintPreview::ZoomTimerTimer() {
    // Switching the timer off first makes it fire once for each choice instead of every 50 ms.
    ZoomTimer.SetEnabled(false);
    cbZoom->setCurrentText(QString::number(pgPrn_->ZoomPercent()));
}

void TVQPrintPreview::ShowPage(int n) {
    pgPrn_->SetPageNumber(n);
    // The number is read back from the printer, so the box shows the page really set even if the
    // printer did not take n.
    edPage->setText(QString::number(pgPrn_->PageNumber()));
    EnableButtons();
}

void TVQPrintPreview::btnHomeClick() {
    if (pgPrn_->PageCount() > 0) ShowPage(1);
}

void TVQPrintPreview::btnPrevPageClick() {
    if (pgPrn_->PageNumber() > 1) ShowPage(pgPrn_->PageNumber() - 1);
}

void TVQPrintPreview::btnNextPageClick() {
    if (pgPrn_->PageNumber() < pgPrn_->PageCount()) ShowPage(pgPrn_->PageNumber() + 1);
}

void TVQPrintPreview::btnEndClick() {
    if (pgPrn_->PageCount() > 0) ShowPage(pgPrn_->PageCount());
}

void TVQPrintPreview::edPageKeyPress(char& key) {
    if (key == '\r') {
        const std::string text = edPage->text().trimmed().toStdString();
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be a number. "12" passes, while "12a" stops early and a value too
        // large for int sets ec; both put the shown page's number back. Text can be pasted without
        // passing the key filter, so the check is needed here too.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            edPage->setText(QString::number(pgPrn_->PageNumber()));
            return;
        }
        // A number outside 1 to PageCount() leaves the shown page as it is.
        if (n >= 1 && n <= pgPrn_->PageCount()) pgPrn_->SetPageNumber(n);
        EnableButtons();
        return;
    }
    if ((key < '0' || key > '9') && key != '\t' && key != '\b') key = 0;
}

void TVQPrintPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        btnClose->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TVQPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPage && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Zero is also what edPageKeyPress sets to refuse a key. Non-ASCII characters are passed
        // as 1, which it always refuses, and keys without printable text, such as the arrows, go
        // straight to the line edit.
        char key = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = '\r';
        else if (k->key() == Qt::Key_Backspace)
            key = '\b';
        else if (k->key() == Qt::Key_Tab)
            key = '\t';
        else if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32)
            key = k->text().at(0).unicode() < 128 ? static_cast<char>(k->text().at(0).unicode()) : 1;
        else
            return false;
        edPageKeyPress(key);
        // Returning true swallows the event: refused characters never reach the box, and Enter has
        // been dealt with already. Digits, Tab and Backspace go on to their usual handling.
        return key == 0 || key == '\r';
    }
    return QWidget::eventFilter(watched, event);
}

void TVQPrintPreview::RunPrint() {
    if (pgPrn_->PrintJobRunning()) return;
    if (pgPrn_->PageCount() == 0) {
        Information("There is nothing to print.  Press preview first.");
        return;
    }
    bool printed = true;
    std::string failure;
    // The buttons are switched off by hand because EnableButtons goes by PrintJobRunning(), which
    // is still false before Print() starts.
    btnPrint->setEnabled(false);
    btnCurrent->setEnabled(false);
    btnHome->setEnabled(false);
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);
    btnEnd->setEnabled(false);
    try {
        printed = pgPrn_->Print();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Exceptions derived from std::exception are caught above, so the buttons come back after a
    // failure as well as after a finished or cancelled job, and before a message opens.
    EnableButtons();
    if (!failure.empty())
        cx::MessageDlgEx(QString::fromStdString("Printing failed: " + failure), vqviews::mkError,
                         vqviews::Btn(vqviews::mbOK), 0);
    else if (!printed)
        Information("You cancelled printing.");
}

void TVQPrintPreview::btnPrintClick() {
    RunPrint();
}

void TVQPrintPreview::btnCurrentClick() {
    // The print range is narrowed to the shown page for one job and then put back, so a later
    // Print All uses the earlier range again.
    const unsigned from = pgPrn_->PrintFromPage(), to = pgPrn_->PrintToPage();
    const unsigned shown = static_cast<unsigned>(std::max(0, pgPrn_->PageNumber()));
    pgPrn_->SetPrintFromPage(shown);
    pgPrn_->SetPrintToPage(shown);
    RunPrint();
    pgPrn_->SetPrintFromPage(from);
    pgPrn_->SetPrintToPage(to);
}

void TVQPrintPreview::btnCloseClick() {
    // close() goes through closeEvent, so a running job is cancelled here too. The window is
    // hidden rather than deleted, and hideEvent saves its place.
    close();
}

}  // namespace vqprint
