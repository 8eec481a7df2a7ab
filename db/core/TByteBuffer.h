// The byte buffer: the carrier of field values and texts between the drivers
// and the fields (TSteppedArray of bytes).
#pragma once

#include "db/core/TSteppedArray.h"
