// Start-up hook of the subset byte tables.
#include "db/records/fields/BitCountTables.h"

namespace vqdb {

static_assert(kBitCount[0xFF] == 8 && kBitCount[0x81] == 2 && kBitIndex[0x01] == 7 && kBitIndex[0x80] == 0);
static_assert(RunMask(0, 3) == 0xE0 && RunMask(6, 7) == 0x03 && RunMask(3, 0) == 0 && RunMask(0, 8) == 0xFF);

void InitBitCountTables() {}

}  // namespace vqdb
