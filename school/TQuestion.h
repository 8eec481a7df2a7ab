// The question panel of the main window's task page: the question, then
// either numbered answer labels to click or an edit box for a typed answer,
// and the "I don't know" button. A numeric typed answer is offered as a
// choice of three numbers. The owner learns the outcome through four
// callbacks; the result of an answer shows for 2.5 s, during which further
// answers are ignored.
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/TTimer.h"
#include "school/core/CourseGameComponents.h"
#include "views/SkinLabels.h"
#include "views/TBgrPanel.h"
#include "views/TMyBitBtn.h"

namespace vqschool {

// A random integer in 0..n-1 (n > 0).
using TRandomDraw = std::function<int(int n)>;

// Turns a typed answer made of digits only into a choice of three numbers
// within 1..4a (a the answer; 1..4 for 0): false when the question is not
// typed, its answer is not such a number, or three times it does not fit
// in 32 bits.
bool MakeNumericChoices(TCourseGameQuestion& question, const TRandomDraw& random);

// The typed text as it is compared: upper case, trimmed, the separators
// ":;|./," and runs of blanks each made one ",".
std::string NormalizeTypedAnswer(std::string_view typed);

// The 1-based number of the first answer the typed text equals (answers
// compared upper-cased with their blanks deleted); 0 when none does.
int MatchTypedAnswer(std::string_view typed, const TScriptLines& answers);

// The labels of the panel: 3-D labels over the panel's picture; an answer
// label reports a click.
class TQuestionLabel : public vqviews::TmyLabel3d {
public:
    std::function<void()> OnClick;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;

protected:
    void Paint() override;
};

class TQuestion : public vqviews::TBgrPanel {
public:
    static constexpr int kMaxAnswers = 10;
    static constexpr int kResultMs = 2500;

    TQuestion();
    ~TQuestion() override;

    int BevelMargins() const { return bevelMargins_; }
    void SetBevelMargins(int margins);
    int Margins() const { return margins_; }
    void SetMargins(int margins);
    vqplatform::TColor Activecolor() const { return activecolor_; }
    void SetActivecolor(vqplatform::TColor color);
    vqplatform::TFont Font;

    TQuestionLabel QuestionLabel;
    vqviews::TMyBitBtn btDontKnow;
    vqplatform::TTimer ResultTimer;
    // The edit box of a typed answer; null otherwise.
    QLineEdit* Edit() const { return edit_; }
    const std::vector<std::unique_ptr<TQuestionLabel>>& AnswerLabels() const { return labels_; }

    TCourseGameQuestion* CurrentQuestion = nullptr;
    std::uint8_t Answered = 0;
    std::uint8_t RightGiven = 0;
    std::function<void()> OnRight, OnWrong, OnResultShown, OnContinue;
    // The draw of the numeric choices (a seeded generator unless set).
    TRandomDraw Random;

    void ShowQuestion(TCourseGameQuestion& question);
    // Hides the panel, stops the result and frees the edit box and labels.
    void ClearAnswers();
    bool Showing() const;
    // A click on the answer numbered `number` (1-based).
    void AnswerClick(int number);
    // A key given to the window while a choice shows: 1..9 (and 0 for the
    // tenth) answer as a click on the label of that number. True when the
    // key was taken.
    bool AnswerKey(int key);
    // Enter in the edit box.
    void AnswerTyped();
    void btDontKnowClick();
    void ResultTimerTimer();
    bool ResultShowing() const { return ResultTimer.Enabled(); }

    void PaintOn(vqplatform::TCanvas& canvas) override;

protected:
    void Resized() override { Layout(false); }

private:
    // Places the controls; `first` after ShowQuestion (the button 12 px
    // below the last answer, else 5 px).
    void Layout(bool first);
    void StartResult();

    int bevelMargins_ = 2;
    int margins_ = 8;
    vqplatform::TColor activecolor_ = vqplatform::clMaroon;
    QLineEdit* edit_ = nullptr;
    std::vector<std::unique_ptr<TQuestionLabel>> labels_;
    std::mt19937 generator_;
};

}  // namespace vqschool
