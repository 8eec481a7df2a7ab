// The theme bars of the practice results: one row per top-level theme of a
// contents tree, from theme `firstvisible` on, each with the theme's name,
// its success percent, a grey bar with the worked share in navy, and a
// green bar of the success percent; a background bitmap tiled behind.
// Rows are at least 25 pixels high: when the themes do not fit, the control
// shows height div 25 of them.
#pragma once

#include <cstdint>

#include "platform/TBitmap.h"
#include "platform/TControl.h"

namespace vqschool {

class TContentsModel;
class TCourseUser;

class TUserStatThemes : public vqplatform::TControl {
public:
    static constexpr int kBarThickness = 7;
    static constexpr int kMinRowHeight = 25;

    TUserStatThemes();

    // Keeps both (not owned) and counts the tree's top-level themes.
    void Attach(const TContentsModel* tree, TCourseUser* pupil);

    const vqplatform::TBitmap& Background() const { return background_; }
    void SetBackground(const vqplatform::TBitmap& bitmap);
    std::int16_t firstvisible() const { return firstVisible_; }
    void SetFirstVisible(std::int16_t first);

    int ThemeCount() const { return themeCount_; }
    // The rows shown at the control's height (0 without themes).
    int VisibleRows() const;
    int RowHeight() const;

    void PaintOn(vqplatform::TCanvas& canvas);

protected:
    void Paint() override { PaintOn(Canvas()); }
    void Resized() override { Invalidate(); }

private:
    vqplatform::TBitmap background_;
    std::int16_t firstVisible_ = 1;
    const TContentsModel* tree_ = nullptr;
    TCourseUser* pupil_ = nullptr;
    int themeCount_ = 0;
};

}  // namespace vqschool
