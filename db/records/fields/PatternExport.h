// Record patterns across the exported interface: the flat form of
// vq41db.h built from an internal pattern and back, and the comparison of
// two patterns.
#pragma once

#include <memory>

#include "db/records/fields/TDbRecordPattern.h"
#include "vq41db.h"

namespace vqdb {

// A new internal pattern from an exported one, subpatterns imported for
// type-0 entries only. A null pattern imports as an empty one; a negative
// count reports Error 14, and subpatterns nested more than 64 levels deep
// (as in a pattern that refers back to itself) Error 12.
std::unique_ptr<TDbRecordPattern> ImportRecordPattern(const TExportPattern* pattern);

// A new exported pattern, allocated with MemAlloc, to be freed with
// Core_DestroyRP.
TExportPattern* ExportRecordPattern(const TDbRecordPattern& pattern);

// Same count and, position by position, equal names, types, subtype texts
// and flags (texts byte for byte). Subpatterns are not compared.
bool PatternsEqual(const TDbRecordPattern& a, const TDbRecordPattern& b);

// Frees an exported pattern made by ExportRecordPattern.
void DestroyExportPattern(TExportPattern* pattern) noexcept;

}  // namespace vqdb
