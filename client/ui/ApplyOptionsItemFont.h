// A display style's resolved font on a canvas.
#pragma once

#include "client/TOptionsItem.h"
#include "platform/TCanvas.h"

namespace vqclient {

// Gives the canvas font the style's resolved name, size and font style, and
// its resolved text colour when `alsoColor`, each only when it differs.
// True when the font changed. (The canvas font has no character set; the
// font kinds choose their codecs by face name.)
bool ApplyOptionsItemFont(const TOptionsItem& item, vqplatform::TCanvas& canvas, bool alsoColor);

}  // namespace vqclient
