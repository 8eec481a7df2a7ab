/* The public header compiles as C; built with the tests. */
#include "vq41db.h"

int vq41db_header_is_c(TDbSubsetHandle* subset) {
    TExportPatternEntry entry = {1, 0, 0, 0, 0};
    TExportPattern pattern = {1, &entry};
    return Subset_Item(subset, 0) + Core_NBaseTypes() + pattern.count;
}
