// The question panel: numeric choices, typed-answer matching, layout of the
// question, the answers and the button, and the result timer.
#include "school/TQuestion.h"

#include <QKeyEvent>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "base/Text.h"
#include "platform/AnsiText.h"
#include "platform/Graphics.h"

namespace vqschool {

using vqplatform::TColor;
using vqplatform::TRect;

// Shows one course question in a panel and reports the pupil's answer through callbacks.
// ShowQuestion first lets MakeNumericChoices turn a typed whole-number answer into three choices,
// then creates either an edit box or numbered labels and lays them out. A click, a digit key or
// Enter leads to AnswerClick or AnswerTyped, which start ResultTimer and call OnRight or OnWrong.
// When the timer fires, a right answer calls OnContinue, while a wrong one leaves the question up
// for another try. Answer numbers count from 1 throughout, with 0 for none.
bool MakeNumericChoices(TCourseGameQuestion& question, const TRandomDraw& random) {
    if (!question.TypedAnswer || question.Answers.empty()) return false;
    const std::string_view text = vqbase::Trim(question.Answers.front(), vqbase::Blanks::Spaces);
    // Digits only: a sign, a fraction or a move leaves the question a typed one.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::int64_t a = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), a);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Keeps 3 * a within a 32-bit int, as the range passed to random is an int: the largest a
    // allowed, 715827882, gives 2147483646.
    if (a > std::numeric_limits<std::int32_t>::max() / 3) return false;
    const std::int64_t m = 3 * a;
    // An answer of 0 draws from 1..1; the replacements keep the three apart.
    const int range = static_cast<int>(std::max<std::int64_t>(m, 1));
    std::int64_t choice[3] = {0, 0, 0};
    for (int i = 1; i <= 3; ++i) {
        std::int64_t j = random(range) + 1;
        // Draws lie in 1..m, so m + 1 can't be drawn. An earlier equal choice moves to m + 3 or m
        // + 4, which are also out of reach. For a = 4, m is 12: draws 7, 4, 7 give 7, then 13,
        // then the first 7 becomes 16, leaving 16, 13, 7.
        if (j == a) j = m + 1;
        for (int k = 0; k < i - 1; ++k)
            if (choice[k] == j) choice[k] = m + i + 1;
        choice[i - 1] = j;
    }
    const int right = random(3);
    // The right answer overwrites one of three distinct wrong ones. With 16, 13, 7 and right = 1
    // the choices are 16, 4, 7 and RightAnswer is 2.
    choice[right] = a;
    question.RightAnswer = static_cast<std::int16_t>(right + 1);
    question.Answers.clear();
    for (std::int64_t c : choice) question.Answers.push_back(std::to_string(c));
    // The question is changed in place: ShowQuestion now takes the branch with labels, and a
    // further call returns false at once.
    question.TypedAnswer = 0;
    return true;
}

// Upper-cases the text and folds each run of separators into one comma, dropping those at the
// start: "nf3; e5" becomes "NF3,E5".
std::string NormalizeTypedAnswer(std::string_view typed) {
    std::string text(vqbase::Trim(vqbase::UpperCase1251(typed), vqbase::Blanks::Spaces));
    std::string out;
    for (char c : text) {
        const bool separator =
            c == ':' || c == ';' || c == '|' || c == '.' || c == '/' || c == ',' || c == ' ';
        if (!separator) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    // The text was trimmed, so a run of separators at the end came from
    // separators themselves: it stays one ",".
    std::replace(out.begin(), out.end(), ' ', ',');
    return out;
}

int MatchTypedAnswer(std::string_view typed, const TScriptLines& answers) {
    const std::string given = NormalizeTypedAnswer(typed);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Stored answers only lose their spaces and are not normalized like the typed text, so
        // their parts must be separated by commas: "Nf3, e5" becomes "NF3,E5" and matches "nf3
        // e5".
        std::string answer(vqbase::UpperCase1251(vqbase::Trim(answers[i], vqbase::Blanks::Spaces)));
        answer.erase(std::remove(answer.begin(), answer.end(), ' '), answer.end());
        if (answer == given) return static_cast<int>(i) + 1;
    }
    return 0;
}

void TQuestionLabel::MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) {
    // Read before the base handler runs, since that handles the release and may reset it. A
    // release outside the label is no click.
    const bool wasPressed = Pressed();
    TmyLabel3d::MouseUp(button, shift, x, y);
    if (button == vqplatform::TMouseButton::mbLeft && wasPressed && x >= 0 && y >= 0 && x < Width() &&
        y < Height() && OnClick)
        OnClick();
}

void TQuestionLabel::Paint() {
    if (ParentControl != nullptr) {
        // The label is drawn over a copy of the parent's picture, so a stale parent has to be
        // repainted before the copy is taken.
        if (ParentControl->Invalid()) ParentControl->Repaint();
        Canvas().CopyRect(TRect{0, 0, Width(), Height()}, ParentControl->Screen(),
                          TRect{Left(), Top(), Left() + Width(), Top() + Height()});
    }
    PaintOn(Canvas());
}

namespace {

// The edit box: Enter answers.
class TAnswerEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter) {
            // Enter is consumed here and does not reach the base class; without a handler it is
            // treated like any other key.
            OnEnter();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

TQuestion::TQuestion() : generator_(std::random_device{}()) {
    BevelOuter = vqplatform::TBevelCut::bvNone;
    Font.Name = "Arial";
    Font.Size = 10;
    Font.Bold = true;
    QuestionLabel.SetParent(this);
    QuestionLabel.Widget()->setObjectName("lblQuestion");
    QuestionLabel.WordWrap = true;
    QuestionLabel.AStyle3D = vqviews::Raised3d;
    QuestionLabel.Transparent = true;
    QuestionLabel.ParentControl = this;
    btDontKnow.SetParent(this);
    btDontKnow.Widget()->setObjectName("btDontKnow");
    btDontKnow.SetBounds(0, 0, 120, 25);
    btDontKnow.OnClick = [this] { btDontKnowClick(); };
    ResultTimer.SetInterval(kResultMs);
    ResultTimer.SetEnabled(false);
    ResultTimer.OnTimer = [this] { ResultTimerTimer(); };
    // The distribution includes both ends, hence n - 1: n = 3 gives 0, 1 or 2. n must be at least
    // 1.
    Random = [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator_); };
    Widget()->hide();
}

TQuestion::~TQuestion() {
    ResultTimer.SetEnabled(false);
    // The labels hold a plain pointer to this panel as ParentControl, so they are released while
    // it is still whole.
    labels_.clear();
}

void TQuestion::SetBevelMargins(int margins) {
    bevelMargins_ = margins;
    Layout(false);
    Invalidate();
}

void TQuestion::SetMargins(int margins) {
    margins_ = margins;
    Layout(false);
    Invalidate();
}

void TQuestion::SetActivecolor(TColor color) {
    activecolor_ = color;
    for (auto& label : labels_) {
        label->ActiveColor = color;
        label->Invalidate();
    }
    Layout(false);
}

bool TQuestion::Showing() const {
    return !Widget()->isHidden();
}

void TQuestion::ShowQuestion(TCourseGameQuestion& question) {
    ClearAnswers();
    btDontKnow.Font = Font;
    btDontKnow.SetBackGround(Background);
    // Only the address is kept, so the question must outlive its display; ClearAnswers does not
    // reset it.
    CurrentQuestion = &question;
    std::string text;
    for (const std::string& line : question.Question) text += line + " ";
    QuestionLabel.Caption = text;
    QuestionLabel.Font = Font;
    Answered = RightGiven = 0;
    // Must run before TypedAnswer is tested, because it may clear it and replace the answers.
    MakeNumericChoices(question, Random);
    if (question.TypedAnswer) {
        auto* edit = new TAnswerEdit(Widget());
        edit->setObjectName("AnswerEdit");
        edit->OnEnter = [this] { AnswerTyped(); };
        edit_ = edit;
    } else {
        // Answers beyond kMaxAnswers get no label and can't be chosen.
        const int count = std::min<int>(static_cast<int>(question.Answers.size()), kMaxAnswers);
        for (int n = 1; n <= count; ++n) {
            auto label = std::make_unique<TQuestionLabel>();
            label->SetParent(this);
            label->Widget()->setObjectName(QString("Answer%1").arg(n));
            label->Caption =
                "  " + std::to_string(n) + ". " + question.Answers[static_cast<std::size_t>(n - 1)];
            label->ShowAccelChar = false;
            label->Font = Font;
            label->Pressable = true;
            label->PressedStyle3d = vqviews::Resit3d;
            label->AStyle3D = vqviews::Raised3d;
            label->Active = true;
            label->ActiveColor = activecolor_;
            label->Widget()->setToolTip(QString::number(n));
            label->ParentControl = this;
            label->OnClick = [this, n] { AnswerClick(n); };
            labels_.push_back(std::move(label));
        }
    }
    Widget()->show();
    Widget()->raise();
    Layout(true);
    for (auto& label : labels_) label->Widget()->show();
    if (edit_ != nullptr) {
        edit_->show();
        edit_->setFocus();
    }
    Invalidate();
}

void TQuestion::ClearAnswers() {
    // Stopped first, so that a result still pending does not fire for answers that are gone.
    ResultTimer.SetEnabled(false);
    Widget()->hide();
    labels_.clear();
    delete edit_;
    edit_ = nullptr;
}

void TQuestion::Layout(bool first) {
    const int width = std::max(1, Width() - 2 * margins_);
    QuestionLabel.SetBounds(margins_, margins_, width, QuestionLabel.Height());
    const int textHeight = std::max(1, QuestionLabel.TextBlockHeight());
    // The bounds are set twice: the width first, because the wrapped text's height depends on it,
    // then the measured height. The answer labels below do the same.
    QuestionLabel.SetBounds(margins_, margins_, width, textHeight);
    int bottom = QuestionLabel.Top() + QuestionLabel.Height();
    int gap = 5;
    if (edit_ != nullptr) {
        edit_->setGeometry(margins_, bottom + 5, width, edit_->sizeHint().height());
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge
        // below it.
        bottom = edit_->geometry().bottom() + 1;
    } else if (!labels_.empty()) {
        int top = bottom + 10;
        for (auto& label : labels_) {
            label->SetBounds(margins_, top, width, label->Height());
            label->SetBounds(margins_, top, width, std::max(1, label->TextBlockHeight()));
            top += label->Height();
        }
        bottom = top;
        // The wider gap applies only to the first layout. With the question ending at 40 and three
        // answers 16 high, the answers run from 50 to 98 and the button sits at 110, or at 103
        // after a later layout.
        if (first) gap = 12;
    } else if (first) {
        gap = 10;
    }
    btDontKnow.SetBounds(margins_, bottom + gap, btDontKnow.Width(), btDontKnow.Height());
}

void TQuestion::StartResult() {
    ResultTimer.SetEnabled(true);
    Answered = 1;
}

void TQuestion::AnswerClick(int number) {
    if (ResultShowing() || CurrentQuestion == nullptr) return;
    // Started before the callbacks, so they already find Answered set and the timer running.
    StartResult();
    if (number != CurrentQuestion->RightAnswer) {
        if (OnWrong) OnWrong();
    } else {
        RightGiven = 1;
        if (OnRight) OnRight();
    }
}

bool TQuestion::AnswerKey(int key) {
    if (!Showing() || edit_ != nullptr || labels_.empty()) return false;
    // The 0 key stands for answer 10, and other keys give 0, which is refused below. With three
    // labels, 3 is taken and 4 returns false, leaving the key to the caller.
    const int number = key == Qt::Key_0 ? 10 : key >= Qt::Key_1 && key <= Qt::Key_9 ? key - Qt::Key_0 : 0;
    if (number < 1 || number > static_cast<int>(labels_.size())) return false;
    AnswerClick(number);
    // Also true when AnswerClick ignored the number because a result is showing.
    return true;
}

void TQuestion::AnswerTyped() {
    if (ResultShowing() || CurrentQuestion == nullptr || edit_ == nullptr) return;
    StartResult();
    // Matching any of the stored answers counts as right, not just the first.
    if (MatchTypedAnswer(vqplatform::ToAnsi(edit_->text()), CurrentQuestion->Answers) != 0) {
        RightGiven = 1;
        if (OnRight) OnRight();
    } else if (OnWrong) {
        OnWrong();
    }
}

void TQuestion::btDontKnowClick() {
    if (ResultShowing()) return;
    // Giving up reports neither right nor wrong: the answers are removed and the course goes on.
    ClearAnswers();
    if (OnContinue) OnContinue();
}

void TQuestion::ResultTimerTimer() {
    ResultTimer.SetEnabled(false);
    if (OnResultShown) OnResultShown();
    if (RightGiven) {
        // The panel is still used after this call, so the handler must not destroy it.
        if (OnContinue) OnContinue();
    } else if (edit_ != nullptr) {
        // A wrong typed answer is emptied for the next try; wrong choices keep their labels.
        edit_->clear();
    }
    Invalidate();
}

void TQuestion::PaintOn(vqplatform::TCanvas& canvas) {
    TBgrPanel::PaintOn(canvas);
    TRect bevel{bevelMargins_, bevelMargins_, Width() - bevelMargins_, Height() - bevelMargins_};
    // Drawn after the base class so that the background does not cover it; the shadow colour at
    // the top and left makes the frame look sunken.
    vqplatform::Frame3D(canvas, bevel, vqplatform::clBtnShadow, vqplatform::clBtnHighlight, 1);
}

}  // namespace vqschool
