// The rating graph: the pupil's rating over the last N exercises of the
// rating history as columns on a teal ground, each column's top at the
// rating after the exercise and its hatch telling whether the exercise
// raised (green), lowered (maroon) or kept (navy) the rating; scale
// buttons move the top and bottom of the scale by 50; the mouse over a
// column reads out the exercise.
#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/TControl.h"
#include "platform/TSpinControls.h"
#include "school/TCourseForm.h"

namespace vqschool {

class TCourseData;
class TCourseUser;

// A control that leaves painting and the mouse to its owner.
class TPaintBoxControl : public vqplatform::TControl {
public:
    std::function<void(vqplatform::TCanvas&)> OnPaint;
    std::function<void(int x, int y)> OnMouseMove;
    void MouseMove(vqplatform::TShiftState, int x, int y) override {
        if (OnMouseMove) OnMouseMove(x, y);
    }

protected:
    void Paint() override {
        if (OnPaint) OnPaint(Canvas());
    }
};

class TELOgraphForm : public TCourseForm {
public:
    // Runs FormCreate.
    TELOgraphForm(QWidget* owner, TCourseData& data);

    TCourseUser* Pupil = nullptr;  // not owned
    std::uint16_t MinScale = 2000;
    std::uint16_t MaxScale = 2600;

    vqviews::TBgrPanel* pnlTop;
    QLabel* lblELOinfo;
    QLabel* lblGameName;
    QLabel* lblThemeName;
    QLabel* lblNumberPos;
    vqplatform::TSpinEdit* seNumberPos;
    vqviews::TBgrPanel* pnlLeft;
    QLabel* lblMax;
    vqplatform::TSpinButton* sbMax;
    QLabel* lblMin;
    vqplatform::TSpinButton* sbMin;
    TPaintBoxControl PaintBox1;

    // The readout's texts in the program's code page.
    std::string ELOinfo, GameName, ThemeName;

    void FormCreate();
    // The pupil, the spin edit from the configuration, the caption, the
    // skin and the scale: everything ShowRatingGraph does before showing.
    void Open(TCourseUser& pupil);
    void ComputeScale();
    void PaintBox1Paint(vqplatform::TCanvas& canvas, int width, int height);
    void PaintBox1MouseMove(int x, int y);
    void sbMaxUpClick();
    void sbMaxDownClick();
    void sbMinUpClick();
    void sbMinDownClick();
    void seNumberPosChange();

private:
    // The rating of history entry i (from 1), or the current rating at c + 1.
    std::uint16_t RatingAt(int i) const;
    void Redraw();

    TCourseData& data_;
    bool opening_ = false;
};

void ShowRatingGraph(QWidget* owner, TCourseData& data, TCourseUser& pupil);

}  // namespace vqschool
