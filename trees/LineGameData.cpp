// The game exchange through game data records.
#include "trees/LineGameData.h"

namespace vqtrees {

void LineGetGameData(const vqchess::ObjPos& line, vqchess::TGameData& data) {
    line.GetGameData(data);
}

bool LineLoadGameData(vqchess::ObjPos& line, const vqchess::TGameData& data) {
    return line.LoadGameData(data);
}

}  // namespace vqtrees
