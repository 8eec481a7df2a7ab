// Plays a recorded page onto a painter: a printer or PDF sheet 1:1 with the
// origin at the printer's physical offset, or a preview under whatever
// transform the painter holds.
#pragma once

#include <QPainter>
#include <QPoint>

#include "print/TPageRecord.h"

namespace vqprint {

void PlayPage(const TPageRecord& page, QPainter& painter, QPoint origin = QPoint(0, 0));

}  // namespace vqprint
