// The panel with a paint event.
#include "views/TDrawPanel.h"

namespace vqviews {

void TDrawPanel::PaintOn(vqplatform::TCanvas& canvas) {
    PaintPanel(canvas);
    if (OnPaint) OnPaint(*this, canvas);
}

}  // namespace vqviews
