// The rating graph.
#include "school/TELOgraphForm.h"

#include <algorithm>

#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "platform/Graphics.h"
#include "school/CourseSkin.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using vqplatform::FromAnsi;

namespace {

// Draws the pupil's last n rating changes as columns and describes the one under the mouse. A
// history entry holds the rating before its exercise and the pupil's current rating closes the
// row, so c entries give c columns between c + 1 ratings. Open sets the pupil and the count, and
// ComputeScale fits the vertical range, which the spin buttons can then shift until the count
// changes. Painting and mouse reading share the same window of entries, so their index formulas
// must be changed together.
constexpr int kHelpGraph = 1029;
// Rating points per step: the scale is rounded to it, moves by it and is never fitted narrower
// than it.
constexpr int kScaleStep = 50;

using vqplatform::MakeLabel;

}  // namespace

TELOgraphForm::TELOgraphForm(QWidget* owner, TCourseData& data) : TCourseForm(owner), data_(data) {
    setObjectName("ELOgraphForm");
    setFixedSize(640, 440);
    pnlTop = AddPanel("pnlTop", this, QRect(0, 0, 640, 64));
    QWidget* top = pnlTop->Widget();
    lblELOinfo = MakeLabel(top, "lblELOinfo", QRect(8, 4, 400, 18));
    lblGameName = MakeLabel(top, "lblGameName", QRect(8, 23, 400, 18));
    lblThemeName = MakeLabel(top, "lblThemeName", QRect(8, 42, 400, 18));
    lblNumberPos = MakeLabel(top, "lblNumberPos", QRect(420, 4, 212, 18));
    seNumberPos = new vqplatform::TSpinEdit(top);
    seNumberPos->setObjectName("seNumberPos");
    seNumberPos->setGeometry(420, 26, 90, 24);
    seNumberPos->OnChange = [this] { seNumberPosChange(); };
    // The readout's "&" shows as the label's accelerator.
    lblELOinfo->setBuddy(seNumberPos);
    pnlLeft = AddPanel("pnlLeft", this, QRect(0, 64, 64, 376));
    QWidget* left = pnlLeft->Widget();
    lblMax = MakeLabel(left, "lblMax", QRect(6, 6, 52, 18));
    sbMax = new vqplatform::TSpinButton(left);
    sbMax->setObjectName("sbMax");
    sbMax->setGeometry(18, 26, 28, 40);
    sbMax->OnUpClick = [this] { sbMaxUpClick(); };
    sbMax->OnDownClick = [this] { sbMaxDownClick(); };
    lblMin = MakeLabel(left, "lblMin", QRect(6, 306, 52, 18));
    sbMin = new vqplatform::TSpinButton(left);
    sbMin->setObjectName("sbMin");
    sbMin->setGeometry(18, 326, 28, 40);
    sbMin->OnUpClick = [this] { sbMinUpClick(); };
    sbMin->OnDownClick = [this] { sbMinDownClick(); };
    PaintBox1.Widget()->setObjectName("PaintBox1");
    // Reports mouse moves without a pressed button, which the readout depends on.
    PaintBox1.Widget()->setMouseTracking(true);
    PlaceControl(PaintBox1, this, QRect(64, 64, 576, 376));
    PaintBox1.OnPaint = [this](vqplatform::TCanvas& canvas) {
        PaintBox1Paint(canvas, PaintBox1.Width(), PaintBox1.Height());
    };
    PaintBox1.OnMouseMove = [this](int x, int y) { PaintBox1MouseMove(x, y); };
    // Runs last because it writes into labels made above.
    FormCreate();
}

void TELOgraphForm::FormCreate() {
    HelpContext = kHelpGraph;
    lblNumberPos->setText(FromAnsi(TestsTexts[Tests::NumberOfLastExercises]));
    lblMax->setText(QString::number(MaxScale));
    lblMin->setText(QString::number(MinScale));
}

// Counts from 1 to c + 1 without a range check. With 3 entries, 1 reads History()[0] and 4 gives
// the current rating.
std::uint16_t TELOgraphForm::RatingAt(int i) const {
    const int c = Pupil->HistoryCount();
    if (i == c + 1) return static_cast<std::uint16_t>(Pupil->Rating);
    return Pupil->History()[static_cast<std::size_t>(i - 1)].Rating;
}

void TELOgraphForm::Open(TCourseUser& pupil) {
    Pupil = &pupil;
    const int c = pupil.HistoryCount();
    // Setting the limits or the value can fire the change handler, which would overwrite the
    // configured count before it is read below.
    opening_ = true;
    seNumberPos->SetLimits(1, c);
    // A count from the configuration beyond the history is lowered to it;
    // 0 or below (the default) stands for the whole history.
    int n = CourseCfg != nullptr ? CourseCfg->seGameCount : 0;
    if (n > c || n <= 0) n = c;
    seNumberPos->SetValue(n);
    opening_ = false;
    setWindowTitle(FromAnsi(CommonTexts[Common::User] + ": " + pupil.UserName() + " (" +
                            TestsTexts[Tests::CurrentELO] + std::to_string(pupil.Rating) + " ) - " +
                            TestsTexts[Tests::ELOChange]));
    SetPanelSkin(*pnlTop, CourseSkin().QuestionPanel);
    SetPanelSkin(*pnlLeft, CourseSkin().QuestionPanel);
    // The muted handler has not fitted the scale, so it is done here.
    ComputeScale();
}

void TELOgraphForm::ComputeScale() {
    if (Pupil == nullptr) return;
    const int c = Pupil->HistoryCount();
    // An empty history leaves the scale as it was.
    if (c == 0) return;
    const int n = seNumberPos->Value();
    std::uint16_t lo = 10000, hi = 0;
    // With 10 entries and a count of 3, this runs from 8 to 11: four ratings, the edges of three
    // columns.
    for (int i = std::max(c - n + 1, 1); i <= c + 1; ++i) {
        const std::uint16_t v = RatingAt(i);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    // Rounds outwards to whole steps: ratings from 1234 to 1387 give a scale of 1200 to 1400.
    MinScale = static_cast<std::uint16_t>(lo / kScaleStep * kScaleStep);
    MaxScale = static_cast<std::uint16_t>((hi + kScaleStep - 1) / kScaleStep * kScaleStep);
    // Equal ratings on a step, say all 1200, would give a span of 0, by which painting divides;
    // the maximum becomes 1250.
    if (MaxScale - MinScale < kScaleStep) MaxScale = static_cast<std::uint16_t>(MinScale + kScaleStep);
}

void TELOgraphForm::PaintBox1Paint(vqplatform::TCanvas& canvas, int width, int height) {
    using namespace vqplatform;
    canvas.Brush = TBrush{clTeal, TBrushStyle::bsSolid};
    canvas.FillRect(TRect{0, 0, width, height});
    // The labels are refreshed with each painting, so whatever changes the scale only needs a
    // redraw.
    lblMax->setText(QString::number(MaxScale));
    lblMin->setText(QString::number(MinScale));
    if (Pupil == nullptr) return;
    canvas.Pen = TPen{};
    const int c = Pupil->HistoryCount();
    const int n = seNumberPos->Value();
    const int span = MaxScale - MinScale;
    if (c > 0 && n > 0 && span > 0) {
        const int start = c - n + 1;
        int x1 = 0;
        for (int i = std::max(start, 1); i <= c + 1; ++i) {
            // Right edge of the column that ends at rating i. With width 576, count 3 and start 8,
            // ratings 9, 10 and 11 fall at 192, 384 and 576.
            const int x2 = (i - start) * width / n;
            const int cur = RatingAt(i);
            // Measured from the top: on a scale of 1200 to 1400 and a height of 376, a rating of
            // 1250 stands 94 pixels high, so y is 282. A rating outside a shifted scale falls
            // outside the box.
            const int y = height - (cur - MinScale) * height / span;
            // The first rating only gives the starting edge; a column needs the rating before it
            // for its colour.
            if (i > start) {
                const int prev = RatingAt(i - 1);
                const TRect column{x1, y, x2, height};
                // The hatched brushes leave gaps, so white goes under them to keep the teal
                // background from showing through.
                canvas.Brush = TBrush{clWhite, TBrushStyle::bsSolid};
                canvas.FillRect(column);
                // Green for a gain, maroon for a loss, navy for no change.
                canvas.Brush = cur > prev   ? TBrush{clGreen, TBrushStyle::bsBDiagonal}
                               : cur < prev ? TBrush{clMaroon, TBrushStyle::bsFDiagonal}
                                            : TBrush{clNavy, TBrushStyle::bsHorizontal};
                canvas.FillRect(column);
                // With a clear brush Rectangle draws only the frame and leaves the hatching
                // intact.
                canvas.Brush.Style = TBrushStyle::bsClear;
                canvas.Rectangle(column);
            }
            x1 = x2;
        }
    }
    // Drawn last, so the top and bottom lines lie over the columns.
    canvas.Pen = TPen{clMaroon, 3};
    canvas.MoveTo(0, 0);
    canvas.LineTo(width, 0);
    canvas.MoveTo(0, height - 2);
    canvas.LineTo(width, height - 2);
}

void TELOgraphForm::PaintBox1MouseMove(int x, int) {
    if (Pupil == nullptr) return;
    const int c = Pupil->HistoryCount();
    const int n = seNumberPos->Value();
    const int width = PaintBox1.Width();
    if (c == 0 || n <= 0 || width <= 0) return;
    // Reverses the painting formula: at x 200 with width 576, count 3 and 10 entries, 600 / 576
    // gives 1 and k is 9, the column drawn from 192 to 384.
    const int k = x * n / width + c - n + 1;
    // Columns beyond the history (the right edge and past it) read nothing.
    if (k < 1 || k > c) return;
    const int before = RatingAt(k);
    const int after = RatingAt(k + 1);
    const int e = Pupil->History()[static_cast<std::size_t>(k - 1)].Exercise;
    int elo = 0;
    // Exercise numbers count from 1. One that the course data does not hold shows question marks
    // and a rating of 0.
    if (e >= 1 && e <= static_cast<int>(data_.Exercises.size())) {
        const TNumberedEntry& exercise = data_.Exercises[static_cast<std::size_t>(e - 1)];
        GameName = exercise.Text;
        ThemeName = data_.CourseTitleOf(e) + " || " + data_.LeafThemeOf(e);
        elo = exercise.Number;
    } else {
        GameName = "???";
        ThemeName = "???";
    }
    ELOinfo = TestsTexts[Tests::Dynamics] + " : " + std::to_string(before) + " -> " + std::to_string(after) +
              "   [" + std::to_string(elo) + "]";
    lblELOinfo->setText(FromAnsi(ELOinfo));
    lblGameName->setText(FromAnsi(GameName));
    lblThemeName->setText(FromAnsi(ThemeName));
}

void TELOgraphForm::Redraw() {
    PaintBox1.Invalidate();
    PaintBox1.Repaint();
}

void TELOgraphForm::sbMaxUpClick() {
    MaxScale = static_cast<std::uint16_t>(MaxScale + kScaleStep);
    Redraw();
}

void TELOgraphForm::sbMaxDownClick() {
    // Keeps at least one step between the limits, since painting draws no columns for a span of 0.
    if (MaxScale - MinScale <= kScaleStep) return;
    MaxScale = static_cast<std::uint16_t>(MaxScale - kScaleStep);
    Redraw();
}

void TELOgraphForm::sbMinUpClick() {
    if (MaxScale - MinScale <= kScaleStep) return;
    MinScale = static_cast<std::uint16_t>(MinScale + kScaleStep);
    Redraw();
}

void TELOgraphForm::sbMinDownClick() {
    // The minimum stops at 0: below it the unsigned scale would wrap.
    if (MinScale == 0) return;
    MinScale = static_cast<std::uint16_t>(MinScale >= kScaleStep ? MinScale - kScaleStep : 0);
    Redraw();
}

void TELOgraphForm::seNumberPosChange() {
    if (opening_) return;
    const int max = seNumberPos->MaxValue();
    const int v = seNumberPos->Value();
    // A count out of range becomes the whole history, and the nested call does the work for it.
    if (v > max || v <= 0) {
        seNumberPos->SetValue(max);  // comes back here with the value set
        return;
    }
    ComputeScale();
    Redraw();
    // Only an accepted count is stored, and the next Open starts from it.
    if (CourseCfg != nullptr) CourseCfg->seGameCount = v;
}

void ShowRatingGraph(QWidget* owner, TCourseData& data, TCourseUser& pupil) {
    TELOgraphForm form(owner, data);
    form.Open(pupil);
    // Plain ShowModal skips TakeSkin, which would replace the question skin that Open has put on
    // the panels.
    form.ShowModal();
}

}  // namespace vqschool
