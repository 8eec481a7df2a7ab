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
    ARBOR_Tree* (*CreateTree)(const char* name, int32_t budget, int32_t number);
    ARBOR_Tree* (*CreateFullTree)(const char* name, int32_t budget, int32_t number);
    int32_t (*Add)(ARBOR_Tree* tree, const uint8_t* key, int32_t length);
    const uint8_t* (*Search)(ARBOR_Tree* tree, const uint8_t* key, int32_t length, int32_t* dataLength);
    void (*AddInfo)(ARBOR_Tree* tree, const uint8_t* data, int32_t length);
    void (*CloseTree)(ARBOR_Tree* tree);
    void (*CloseFullTree)(ARBOR_Tree* tree);
    ARBOR_Tree* (*OpenTree)(const char* name, int32_t budget, uint8_t readOnly, int32_t number);
    ARBOR_Tree* (*OpenFullTree)(const char* name, int32_t budget, uint8_t readOnly, int32_t number);
    int32_t (*StartSerialScanning)(ARBOR_Tree* tree);
    const uint8_t* (*GetNext)(ARBOR_Tree* tree);
};

// The table in use.
const TArborEntries& ArborEntries();
// Replaces the table; gives the one it replaced.
TArborEntries SetArborEntries(const TArborEntries& entries);
// The table of the linked library.
TArborEntries LinkedArborEntries();

}  // namespace vqdb
