// The progress window of long library operations.
#include "client/ui/TMessageTickWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "platform/AnsiText.h"

namespace vqclient {

// Shows the progress of an operation that keeps the window's own thread busy. The operation
// reports through Begin, Step or StepValue, and End; a step only stores its numbers and then runs
// the waiting events, which gives the timer and the mouse their turn. The timer tick turns the
// stored numbers into label texts, so the labels change at the timer's pace and not with each
// step. Cancelling is a flag that the click sets and a later step returns; the operation itself
// has to stop.
std::string FormatCounts(const std::string& format, std::initializer_list<std::int32_t> numbers) {
    std::string out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A placeholder is replaced only while numbers are left; after that it is copied as it
        // stands, and "%%" is not shortened either.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string FormatDuration(double seconds) {
    // Negative times count as zero. 3725.4 rounds to 3725, which is 1 hour, 62 % 60 = 2 minutes
    // and 5 seconds: "1:02:05".
    const long total = seconds > 0 ? std::lround(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return buf;
}

TMessageTickWindow::TMessageTickWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    Now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    setWindowTitle("Progress");
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    lblMessage_ = new QLabel(panel);
    // The text with "%d" serves as the template; Start saves it before the label is first cleared.
    lblProcessed_ = new QLabel("Processed: %d of %d", panel);
    lblElapsed_ = new QLabel(panel);
    lblEstimated_ = new QLabel(panel);
    lblFound_ = new QLabel("Found: %d", panel);
    gauge_ = new QProgressBar(panel);
    gauge_->setRange(0, 100);
    gauge_->setTextVisible(false);
    gauge_->setStyleSheet(
        "QProgressBar { border: 1px solid gray; background: white; }"
        "QProgressBar::chunk { background: blue; }");
    cancelButton_ = new QPushButton("Cancel", panel);
    QObject::connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelClick(); });

    auto* grid = new QGridLayout(panel);
    grid->addWidget(lblMessage_, 0, 0, 1, 2);
    grid->addWidget(lblProcessed_, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Time elapsed:", panel), 2, 0);
    grid->addWidget(lblElapsed_, 2, 1);
    grid->addWidget(new QLabel("Time estimated:", panel), 3, 0);
    grid->addWidget(lblEstimated_, 3, 1);
    grid->addWidget(lblFound_, 4, 0, 1, 2);
    grid->addWidget(new QLabel(panel), 5, 0, 1, 2);
    grid->addWidget(gauge_, 6, 0, 1, 2);
    grid->addWidget(cancelButton_, 7, 0, 1, 2, Qt::AlignHCenter);
    lblMessage_->setMinimumWidth(300);
    lblFound_->hide();
    setFixedSize(sizeHint());

    timer_.OnTimer = [this] { Timer1Timer(); };
    SetProgressSink(this);
}

TMessageTickWindow::~TMessageTickWindow() {
    // Another sink may have been installed since; only this window's own entry may be removed.
    if (ProgressSink() == this) SetProgressSink(nullptr);
    RestoreCursor();
}

std::unique_ptr<TMessageTickWindow> TMessageTickWindow::CreateIfApplication() {
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // under which widgets cannot be made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<TMessageTickWindow>();
}

void TMessageTickWindow::Start(const std::string& text, std::int32_t stepParameter, bool hourglass) {
    if (hourglass) {
        // Qt stacks override cursors. Setting only one, even when a begin follows another without
        // an end, lets the single restore in RestoreCursor undo it.
        if (!cursorSet_) QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    } else {
        finished_ = false;
    }
    cancel_ = false;
    hasValue_ = false;
    hourglass_ = hourglass;
    stepParameter_ = stepParameter;
    // Steps of 20 and more refresh once a second, smaller ones twice.
    timer_.SetInterval(stepParameter >= 20 ? 1000 : 500);
    const QWidget* main = QApplication::activeWindow();
    wasIconic_ = main && main != this && main->isMinimized();
    // Taken only once: later the label holds filled-in numbers or nothing, and the placeholders
    // would be lost.
    if (processedTemplate_.empty()) processedTemplate_ = vqplatform::ToAnsi(lblProcessed_->text());
    if (!hourglass && foundTemplate_.empty()) foundTemplate_ = vqplatform::ToAnsi(lblFound_->text());
    startTime_ = Now();
    current_ = total_ = value_ = 0;
    gauge_->setValue(0);
    lblProcessed_->clear();
    lblElapsed_->clear();
    lblEstimated_->clear();
    lblFound_->hide();
    cancelButton_->setVisible(!hourglass);
    if (!hourglass)
        cancelButton_->setFocus();
    else if (QWidget* focused = focusWidget())
        focused->clearFocus();
    lblMessage_->setText(vqplatform::FromAnsi(text));
    modalResult_ = 0;
    show();
    raise();
    timer_.SetEnabled(true);
}

void TMessageTickWindow::Begin(const std::string& text, std::int32_t stepParameter) {
    Start(text, stepParameter, false);
}

void TMessageTickWindow::BeginHourglass(const std::string& text, std::int32_t stepParameter) {
    Start(text, stepParameter, true);
}

bool TMessageTickWindow::Step(std::int32_t current, std::int32_t total) {
    current_ = current;
    total_ = total;
    // Read before the events run, so a click handled in this call is returned by the next step.
    const bool cancel = cancel_;
    QCoreApplication::processEvents();
    return cancel;
}

bool TMessageTickWindow::StepValue(std::int32_t current, std::int32_t total, std::int32_t value) {
    current_ = current;
    total_ = total;
    value_ = value;
    hasValue_ = true;
    const bool cancel = cancel_;
    QCoreApplication::processEvents();
    return cancel;
}

void TMessageTickWindow::End() {
    RestoreCursor();
    modalResult_ = 2;
    finished_ = true;
    timer_.SetEnabled(false);
    hide();
}

void TMessageTickWindow::RestoreCursor() {
    // The window may outlive the application object, and then there is no cursor to restore.
    if (cursorSet_ && QGuiApplication::instance()) QApplication::restoreOverrideCursor();
    cursorSet_ = false;
}

void TMessageTickWindow::Timer1Timer() {
    lblProcessed_->setText(QString::fromStdString(FormatCounts(processedTemplate_, {current_, total_})));
    const double elapsed = Now() - startTime_;
    lblElapsed_->setText(QString::fromStdString(FormatDuration(elapsed)));
    // Estimates the time still to go from the average pace: 30 s for 1500 of 20000 gives 30 ×
    // 18500 / 1500 = 370 s. The check rules out a division by zero and a negative rest.
    if (current_ > 0 && total_ >= current_)
        lblEstimated_->setText(QString::fromStdString(
            FormatDuration(elapsed * (total_ - current_) / static_cast<double>(current_))));
    else
        lblEstimated_->clear();
    // The product needs 64 bits, since a count above about 21 million times 100 overflows 32. The
    // cap holds the gauge at 100 when the count passes the total.
    if (total_ > 0)
        gauge_->setValue(
            static_cast<int>(std::min<std::int64_t>(100, std::int64_t{current_} * 100 / total_)));
    if (hasValue_) {
        lblFound_->setText(QString::fromStdString(FormatCounts(foundTemplate_, {value_})));
        lblFound_->show();
    }
}

void TMessageTickWindow::CancelClick() {
    cancel_ = true;
}

void TMessageTickWindow::closeEvent(QCloseEvent* event) {
    if (finished_) {
        event->accept();
        return;
    }
    // While an operation runs the window stays; closing it asks to cancel,
    // unless the operation cannot be cancelled.
    if (!hourglass_) cancel_ = true;
    event->ignore();
}

}  // namespace vqclient
