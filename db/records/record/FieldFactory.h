// The factory that makes the field or criterion class of a descriptor.
#pragma once

#include <memory>

#include "db/records/fields/TDbField.h"

namespace vqdb {

// A new, empty field of the descriptor's type carrying a copy of the
// descriptor. Error 801 for a type that is not a field type or a criterion
// of one (or whose class this build lacks), Error 804 for a library
// reference without subpattern.
std::unique_ptr<TDbField> CreateField(const TFieldDesc& desc);

}  // namespace vqdb
