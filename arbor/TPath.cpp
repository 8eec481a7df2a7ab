// Path base: key buffer, level records, marks and the minimum of several paths.
#include "arbor/TPath.h"

#include <cstring>
#include <vector>

#include "arbor/TByteTree5.h"

namespace arbor {

TPath::TPath(TByteTree5& tree) : tree_(tree), keyBuffer_(1024) {}

TPath::~TPath() = default;

void TPath::Reset() {
    keyLength_ = 0;
    level_ = 0;
    byteConsumed_ = 1;
    visitCount_ = 0;
    StartAtRoot();
    Down();
}

// This path's own key buffer holds the smallest key so far, so the path must not be one of the
// sources. When no source has an element, the old key stays.
bool TPath::PickMinimumKey(TPath* const* sources, int n, int& index) {
    index = -1;
    for (int i = 0; i < n; ++i) {
        const TPath* s = sources[i];
        if (!s || !s->CurrentValid()) continue;
        if (index >= 0) {
            // Bytes are compared over the shorter length; on a tie the shorter key is the smaller.
            // Holding ABC and meeting AB sets c to 1 and replaces it; an equal key leaves c at 0,
            // so the earlier source stays.
            const int32_t length = keyLength_ < s->keyLength_ ? keyLength_ : s->keyLength_;
            int c = std::memcmp(keyBuffer_.Bytes(), s->keyBuffer_.Bytes(), static_cast<size_t>(length));
            if (c == 0 && s->keyLength_ < keyLength_) c = 1;
            if (c <= 0) continue;
        }
        index = i;
        keyBuffer_.Assign(s->keyBuffer_.Bytes(), s->keyLength_);
        keyLength_ = s->keyLength_;
    }
    return index >= 0;
}

bool TPath::PickMinimumKey(vqtrees::TTreePath* const* sources, int n, int& index) {
    // Up to 32 sources need no heap allocation. A null source stays null and is skipped by the
    // other overload.
    TPath* paths[32];
    std::vector<TPath*> many;
    TPath** list = paths;
    if (n > 32) {
        many.resize(static_cast<size_t>(n));
        list = many.data();
    }
    for (int i = 0; i < n; ++i) list[i] = static_cast<TPath*>(sources[i]);
    return PickMinimumKey(list, n, index);
}

int TPath::EntryAt(int i) const {
    return (i + 1 <= level_ && levels_[i + 1].fromRange) ? levels_[i].rangeEntry : levels_[i].index;
}

// Follows the mark nodes along the path's entries to the page's bitmap; item 37 is bit 5 of word
// 1. Null, with inRange false, means there is no mark word for this place.
uint32_t* TPath::MarkWord(bool& inRange) const {
    inRange = false;
    TMarkNode* node = marks_.get();
    if (!node) return nullptr;
    for (int i = 0; i < level_; ++i) {
        const int e = EntryAt(i);
        if (e < 0 || static_cast<size_t>(e) >= node->children.size()) return nullptr;
        node = &node->children[static_cast<size_t>(e)];
    }
    const int item = levels_[level_].index;
    if (item < 0 || static_cast<size_t>(item / 32) >= node->bits.size()) return nullptr;
    inRange = true;
    return &node->bits[static_cast<size_t>(item / 32)];
}

bool TPath::GetMark() const {
    bool ok = false;
    const uint32_t* w = MarkWord(ok);
    return ok && ((*w >> (levels_[level_].index % 32)) & 1u) != 0;
}

// Without a mark word this does nothing, and GetMark answers false.
void TPath::SetMark() {
    bool ok = false;
    if (uint32_t* w = MarkWord(ok)) *w |= 1u << (levels_[level_].index % 32);
}

void TPath::ClearMark() {
    bool ok = false;
    if (uint32_t* w = MarkWord(ok)) *w &= ~(1u << (levels_[level_].index % 32));
}

}  // namespace arbor
