// The command buffer of the WinBoard adapter and its obsolete-move rule.
#include "engines/TCommandBuffer.h"

namespace vqengines {

void TCommandBuffer::AddCommand(std::string text, int kind) {
    lines_.push_back({std::move(text), kind});
}

bool TCommandBuffer::DropObsoleteHead() {
    if (lines_.empty() || lines_.front().Kind != ckMove) return false;
    for (std::size_t i = 1; i < lines_.size(); ++i) {
        const int kind = lines_[i].Kind;
        if (kind == ckOther) continue;
        if (kind == ckUndo) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            lines_.pop_front();
            return true;
        }
        if (kind == ckReset) {
            lines_.pop_front();
            return true;
        }
        return false;  // a search start or another move keeps it
    }
    return false;
}

std::string TCommandBuffer::ExecuteCommand(int& kind) {
    while (DropObsoleteHead()) {}
    if (lines_.empty()) {
        kind = ckOther;
        return {};
    }
    TItem item = std::move(lines_.front());
    lines_.pop_front();
    kind = item.Kind;
    return std::move(item.Text);
}

}  // namespace vqengines
