// A panel with a paint event: the panel paints itself, then OnPaint draws on
// the same canvas.
#pragma once

#include <functional>

#include "platform/TCustomPanel.h"

namespace vqviews {

class TDrawPanel : public vqplatform::TCustomPanel {
public:
    std::function<void(TDrawPanel& sender, vqplatform::TCanvas& canvas)> OnPaint;

    void PaintOn(vqplatform::TCanvas& canvas) override;
};

}  // namespace vqviews
