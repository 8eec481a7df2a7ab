// The check of a base type given by a caller.
#include "db/records/fields/TBaseType.h"

#include "db/core/MessageTable.h"

namespace vqdb {

void CheckBaseType(TBaseType baseType) {
    if (baseType < 0 || baseType >= kBaseTypeCount) FatalError(Err::BaseUnsupportedBaseType);
}

}  // namespace vqdb
