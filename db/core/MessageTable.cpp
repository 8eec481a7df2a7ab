// Minimal reporter: the message table fills this in.
#include "db/core/MessageTable.h"

namespace vqdb {

std::string GetMessageText(std::uint32_t) { return {}; }

void Error(std::uint16_t code, const char*, int fatal) {
    if (fatal) throw fException(code);
}

}  // namespace vqdb
