// Sorted scan of a version-5 tree.
#include "arbor/TSortPath5.h"

#include "arbor/TByteTree5.h"

namespace arbor {

namespace {

// Yields the elements in ascending key order by merging, at each branch, its single-byte entries
// with the live items of its range pages. Each level holds a cursor for both: Enter sets them,
// Next takes the lower of the two next bytes and yields an item or goes down, and Up drops a level
// and steps the parent's cursor that led there. First must run before Next, since it prepares the
// root level.
constexpr int kMaxLevel = TPath::kLevels - 1;

}  // namespace

TSortPath5::~TSortPath5() = default;

void TSortPath5::Enter() {
    TPathLevel& l = levels_[level_];
    TRef* r = l.ref;
    if (r->IsBranch() && level_ < kMaxLevel) {
        // Single entries fill the front of the table and range entries follow. With 5 single
        // entries, index runs from 0 to 4 and rangeEntry starts at 5; a direct table has an entry
        // for each byte value, so its range entries start at 256.
        l.index = 0;
        l.last = static_cast<int16_t>((r->IsDirectTable() ? 256 : r->SingleCount()) - 1);
        l.rangeEntry = static_cast<int16_t>(r->IsDirectTable() ? 256 : r->SingleCount());
        l.rangePos = 1;
        return;
    }
    l.index = 1;
    l.last = 0;
    if (!r->IsBranch()) PageAtLevel();
}

void TSortPath5::Down() {
    Enter();
}

bool TSortPath5::First() {
    Reset();
    StartAtRoot();
    Enter();
    const bool found = Next();
    visitCount_ = found ? 1 : 0;
    return found;
}

int TSortPath5::NextRangeByte() {
    TPathLevel& l = levels_[level_];
    TRef* r = l.ref;
    // Range pages are taken in table order and not compared with each other, so the merge relies
    // on the table holding them in ascending order.
    while (l.rangeEntry < r->EntryCount()) {
        TRef& range = r->Table()[l.rangeEntry];
        if (range.IsBranch() || !tree_.TouchPage(range)) {
            ++l.rangeEntry;
            l.rangePos = 1;
            continue;
        }
        const uint8_t* page = range.Page();
        while (l.rangePos < range.ItemCount() && (page[l.rangePos] & kItemDeleted) != 0) ++l.rangePos;
        if (l.rangePos < range.ItemCount()) {
            const int32_t start = ItemOffset(page, range.SlotCount(), l.rangePos);
            const int32_t end = ItemOffset(page, range.SlotCount(), l.rangePos + 1);
            // An item with no bytes left counts as byte 0.
            return end > start ? page[start] : 0;
        }
        if (tree_.ScanOnce()) tree_.ReleasePage(range);
        ++l.rangeEntry;
        l.rangePos = 1;
    }
    return 256;
}

bool TSortPath5::Up() {
    if (levels_[level_].consumed) --prefixLength_;
    if (level_ == 0) return false;
    const bool fromRange = levels_[level_].fromRange;
    --level_;
    if (fromRange)
        ++levels_[level_].rangePos;
    else
        ++levels_[level_].index;
    return true;
}

bool TSortPath5::Next() {
    if (epoch_ != tree_.TableEpoch()) return false;
    Leave();
    if (currentValid_) {
        // A range item stands on a level made for it alone, so Up drops that level and steps
        // rangePos.
        if (levels_[level_].fromRange)
            Up();
        else
            ++levels_[level_].index;
    }
    currentValid_ = 0;
    for (;;) {
        TPathLevel& l = levels_[level_];
        TRef* r = l.ref;
        if (!r->IsBranch() || level_ >= kMaxLevel) {
            // A page reached through a single-byte entry (or the root page): its
            // items in slot order.
            if (!r->IsBranch() && PageAtLevel()) {
                SkipDeleted();
                if (l.index <= l.last) {
                    ProduceElement(l.index);
                    return true;
                }
                if (tree_.ScanOnce()) tree_.ReleasePage(*r);
            }
            if (!Up()) {
                level_ = 0;
                return false;
            }
            continue;
        }
        // A branch: merge the next single-byte entry with the next range item.
        const bool direct = r->IsDirectTable();
        const int y = l.index <= l.last ? (direct ? l.index : r->Table()[l.index].key) : 256;
        const int z = NextRangeByte();
        if (z == 256 && y == 256) {
            if (!Up()) {
                level_ = 0;
                return false;
            }
            continue;
        }
        // With y = 99 and z = 98 the range item is yielded first; index stays, so entry 99 is
        // compared again in the next call.
        if (z < y) {
            const int entry = l.rangeEntry;
            const int pos = l.rangePos;
            ++level_;
            levels_[level_] = TPathLevel{};
            levels_[level_].ref = &r->Table()[entry];
            levels_[level_].fromRange = true;
            levels_[level_].last = static_cast<int16_t>(r->Table()[entry].ItemCount() - 1);
            ProduceElement(pos);
            return true;
        }
        TRef* child = &r->Table()[l.index];
        if (child->IsEmpty()) {
            ++l.index;
            continue;
        }
        const auto byte = static_cast<uint8_t>(y);
        keyBuffer_.WriteAt(&byte, 1, prefixLength_++);
        ++level_;
        levels_[level_] = TPathLevel{};
        levels_[level_].ref = child;
        levels_[level_].consumed = true;
        Enter();
    }
}

}  // namespace arbor
