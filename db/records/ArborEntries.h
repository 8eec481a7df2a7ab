// The entries of the tree library that the database library calls, held in
// one table of function pointers. The table starts filled from the linked
// library (include/arbor.h); a binding made at run time, and tests, put
// another table in its place.
#pragma once

#include "arbor.h"

namespace vqdb {

struct TArborEntries {
    const uint32_t* (*GetPackTab)();
    int32_t (*PackPosition)(const ARBOR_Position* position, uint8_t* key);
};

// The table in use.
const TArborEntries& ArborEntries();
// Replaces the table; gives the one it replaced.
TArborEntries SetArborEntries(const TArborEntries& entries);
// The table of the linked library.
TArborEntries LinkedArborEntries();

}  // namespace vqdb
