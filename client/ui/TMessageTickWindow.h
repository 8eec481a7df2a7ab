// TMessageTickWindow: the progress window of long library operations. It is
// the progress sink of the client while it lives: shown (not modal) at a
// begin, hidden at the end; its timer fills the counts, the elapsed and the
// estimated time and, once a value came, the number found; Cancel and closing
// by the frame ask the library to cancel at its next step.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/TProgressSink.h"
#include "platform/TTimer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vqclient {

class TMessageTickWindow : public QWidget, public TProgressSink {
public:
    // Installs itself as the progress sink; removes itself when it goes.
    TMessageTickWindow();
    ~TMessageTickWindow() override;
    // A window when the program has a QApplication, else none.
    static std::unique_ptr<TMessageTickWindow> CreateIfApplication();

    void Begin(const std::string& text, std::int32_t stepParameter) override;
    void BeginHourglass(const std::string& text, std::int32_t stepParameter) override;
    bool Step(std::int32_t current, std::int32_t total) override;
    bool StepValue(std::int32_t current, std::int32_t total, std::int32_t value) override;
    void End() override;

    // One tick of the timer: the labels and the gauge from the last report.
    void Timer1Timer();
    void CancelClick();

    // Seconds on a steady clock; tests fix it.
    std::function<double()> Now;

    bool CancelFlag() const { return cancel_; }
    bool Finished() const { return finished_; }
    bool HasValue() const { return hasValue_; }
    bool WasIconic() const { return wasIconic_; }
    int ModalResult() const { return modalResult_; }
    std::int32_t StepParameter() const { return stepParameter_; }
    const vqplatform::TTimer& Timer1() const { return timer_; }
    QLabel* lblMessage() const { return lblMessage_; }
    QLabel* lblProcessed() const { return lblProcessed_; }
    QLabel* lblElapsed() const { return lblElapsed_; }
    QLabel* lblEstimated() const { return lblEstimated_; }
    QLabel* lblFound() const { return lblFound_; }
    QProgressBar* Gauge1() const { return gauge_; }
    QPushButton* Cancel() const { return cancelButton_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Start(const std::string& text, std::int32_t stepParameter, bool hourglass);
    void RestoreCursor();

    QLabel* lblMessage_;
    QLabel* lblProcessed_;
    QLabel* lblElapsed_;
    QLabel* lblEstimated_;
    QLabel* lblFound_;
    QProgressBar* gauge_;
    QPushButton* cancelButton_;
    vqplatform::TTimer timer_;

    double startTime_ = 0;
    std::string processedTemplate_;
    std::string foundTemplate_;
    std::int32_t stepParameter_ = 0;
    bool cancel_ = false;
    bool hasValue_ = false;
    bool wasIconic_ = false;
    bool finished_ = true;
    bool hourglass_ = false;
    bool cursorSet_ = false;
    int modalResult_ = 0;
    std::int32_t current_ = 0, total_ = 0, value_ = 0;
};

// "%d" of the template replaced by the numbers in turn.
std::string FormatCounts(const std::string& format, std::initializer_list<std::int32_t> numbers);
// Seconds as "h:mm:ss".
std::string FormatDuration(double seconds);

}  // namespace vqclient
