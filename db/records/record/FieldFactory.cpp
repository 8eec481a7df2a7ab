// The field factory.
#include "db/records/record/FieldFactory.h"

#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbCodeField.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbECOField.h"
#include "db/records/fields/TDbECOFieldCrit.h"
#include "db/records/fields/TDbIntField.h"
#include "db/records/fields/TDbMaskCrit.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbResultField.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/fields/TDbSexField.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbStringField.h"

namespace vqdb {
namespace {

// Error 801 with the type's name for a type whose class this build lacks.
[[noreturn]] void NotAvailable(std::int32_t type) {
    // Text() is used inside the call expression, so even a name returned by value lives until
    // FatalError is done with it.
    FatalError(Err::RecordUnsupportedFieldType, FieldTypeName(type).Text());
}

}  // namespace

// Checks the descriptor, then picks the class by the whole type number; the caller owns the field
// returned. Each path either returns a new field or ends in FatalError, so no null comes back.
std::unique_ptr<TDbField> CreateField(const TFieldDesc& desc) {
    const std::int32_t type = desc.type;
    // The criterion bit is masked off before the upper bound is tested, so a plain type and its
    // criterion type share one range. Numbers outside it are refused here without a name; those
    // inside it that have no case below are refused with one.
    if (type < 0 || (type & ~kCritTypeBit) >= kFieldTypeCount) FatalError(Err::RecordUnsupportedFieldType);
    // Only the plain library reference is tested for its subpattern; the criterion type, with its
    // bit set, does not match this comparison.
    if (type == kLibRefField && !desc.subpattern) FatalError(Err::RecordNoSubpatternForLibraryField);
    // The switch uses the unmasked type, so a plain field and its criterion need a case each.
    switch (type) {
        case kLibRefField:
            return std::make_unique<TDbLibRefField>(desc);
        case kCritTypeBit | kLibRefField:
            return std::make_unique<TDbLibRefFieldCrit>(desc);
        case kStringField:
            return std::make_unique<TDbStringField>(desc);
        case kIntField:
            return std::make_unique<TDbIntField>(desc);
        case kDateField:
            return std::make_unique<TDbDateField>(desc);
        case kChessField:
            return std::make_unique<TDbChessField>(desc);
        case kResultField:
            return std::make_unique<TDbResultField>(desc);
        case kRoundField:
            return std::make_unique<TDbRoundField>(desc);
        case kECOField:
            return std::make_unique<TDbECOField>(desc);
        case kSexField:
            return std::make_unique<TDbSexField>(desc);
        case kCritTypeBit | kStringField:
            return std::make_unique<TDbStringFieldCrit>(desc);
        case kCritTypeBit | kIntField:
            return std::make_unique<TDbIntFieldCrit>(desc);
        case kCritTypeBit | kDateField:
            return std::make_unique<TDbDateFieldCrit>(desc);
        case kCritTypeBit | kResultField:
            return std::make_unique<TDbResultFieldCrit>(desc);
        case kCritTypeBit | kRoundField:
            return std::make_unique<TDbRoundFieldCrit>(desc);
        case kCritTypeBit | kECOField:
            return std::make_unique<TDbECOFieldCrit>(desc);
        case kCritTypeBit | kSexField:
            return std::make_unique<TDbSexFieldCrit>(desc);
        case kCritTypeBit | kChessField:
            return std::make_unique<TDbChessFieldCrit>(desc);
        default:
            // NotAvailable is declared noreturn, so control cannot run off the end of the function
            // without a value. A new type whose number passes the range check still lands here
            // until it is given a case above.
            NotAvailable(type);
    }
}

}  // namespace vqdb
