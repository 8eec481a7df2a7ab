// Search, insertion, element data and the serial scan of a version-5 tree.
#include "arbor/TPath5.h"

#include <algorithm>
#include <cstring>

#include "arbor/TByteTree5.h"

namespace arbor {

namespace {

// Walks a byte-wise tree whose branches select an entry by the next key byte and whose pages hold
// the rest of each key followed by its data. Search goes down from the root, keeping one levels_
// entry per step and the consumed bytes in prefixLength_. Insert acts on the result Search leaves
// in searchResult_, so the two share levels_, keyBuffer_ and the remembered miss. First and Next
// move through the same levels with Down and Up, while CountElements must run before GoToNumber.
// RunAppend and RunReplace collect ascending keys for one page in memory, and SettleRun writes
// them back.
constexpr int kMaxLevel = TPath::kLevels - 1;

// Entry of a branch for key byte x: a single-byte entry (consumed) or the first
// range entry whose key byte is at least x; -1 when there is none.
int FindEntry(const TRef& branch, uint8_t x, bool& consumed) {
    const TRef* table = branch.Table();
    if (branch.IsDirectTable()) {
        consumed = true;
        return x;
    }
    // Single-byte entries come first in the table, in ascending key order, so a binary search
    // finds an exact match.
    int lo = 0;
    int hi = branch.SingleCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (table[mid].key == x) {
            consumed = true;
            return mid;
        }
        if (table[mid].key < x)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // Range entries follow, also ascending, each taking the bytes up to its key. With singles 10
    // and 20 and ranges 99 and 255, byte 20 gives entry 1 consumed, while byte 50 gives entry 2
    // and stays unconsumed, so the level below looks at it again.
    consumed = false;
    for (int e = branch.SingleCount(); e < branch.EntryCount(); ++e)
        if (table[e].key >= x) return e;
    return -1;
}

// Mirrors the tree as it stands now: one child node per branch entry, and one zeroed bit array per
// page, reached by recursion. Empty references leave their node blank.
void BuildMarkNode(const TRef& ref, TMarkNode& node) {
    if (ref.IsBranch()) {
        node.children.resize(static_cast<size_t>(ref.EntryCount()));
        for (int i = 0; i < ref.EntryCount(); ++i)
            BuildMarkNode(ref.Table()[i], node.children[static_cast<size_t>(i)]);
    } else if (!ref.IsEmpty()) {
        // Rounds up to whole 32-bit words, so 33 items give (33 + 31) / 32 = 2 words and 32 items
        // give 1.
        node.bits.assign(static_cast<size_t>((ref.ItemCount() + 31) / 32), 0);
    }
}

}  // namespace

// work_ is scratch space that CountElements hands to LiveCount, allocated once here so that
// counting does not allocate per page.
TPath5::TPath5(TByteTree5& tree) : TPath(tree), work_(kMaxSlots + 2) {
    StartAtRoot();
}

// Gives back the lock a successful Search may still hold on its page.
TPath5::~TPath5() {
    Leave();
}

// Leave comes first because it needs currentPage_ to release the lock. Clearing currentValid_
// makes the next call of Next descend from the root instead of stepping on from an old position.
void TPath5::Reset() {
    Leave();
    keyLength_ = 0;
    level_ = 0;
    byteConsumed_ = 1;
    visitCount_ = 0;
    prefixLength_ = 0;
    StartAtRoot();
    currentValid_ = 0;
}

bool TPath5::StartAtRoot() {
    level_ = 0;
    prefixLength_ = 0;
    levels_[0] = TPathLevel{};
    levels_[0].ref = &tree_.Root();
    // Remembers the state of the branch tables. Next refuses to go on once the tree's epoch
    // differs, since the TRef pointers in levels_ point into those tables.
    epoch_ = tree_.TableEpoch();
    return true;
}

// The lock count is the low two bits of the page's control word. At 3 another increment would
// carry into the bits above, so the count goes back to 0 instead.
void TPath5::LockPage(uint8_t* page) {
    uint32_t& word = ControlWord(page);
    if ((word & 3u) == 3u) {
        word &= ~3u;
        if (tree_.Display()) tree_.Display()->LogLine("Locked overflow");
    } else {
        ++word;
    }
}

void TPath5::Leave() {
    // The IsLocked test keeps the count from running below zero, which would borrow from the other
    // bits of the control word; the count can be 0 after LockPage wrapped it, or when the element
    // came from a scan or an insertion, which take no lock.
    if (HasElement() && IsLocked(currentPage_)) --ControlWord(currentPage_);
    currentRef_ = nullptr;
    currentPage_ = nullptr;
    data_ = nullptr;
}

uint8_t* TPath5::CurrentPage() {
    return HasElement() ? currentPage_ : nullptr;
}

// Descends one branch per turn until it meets a page, an empty slot or a mismatch. On failure the
// levels stay where the descent stopped and searchResult_ says why, which Insert relies on to add
// the key at that point without a second descent.
bool TPath5::Search(const uint8_t* key, int length) {
    Leave();
    searchResult_ = kNotInPage;
    byteConsumed_ = 1;
    // A search position is not a scan position, so Next must not treat it as an element it has
    // produced.
    currentValid_ = 0;
    if (length < 1 || length > TByteTree5::kMaxKeyLength) {
        searchResult_ = kRefused;
        return false;
    }
    // The key is copied because Insert and ReplaceElementData later take its bytes from
    // keyBuffer_, after the caller's key pointer has gone out of reach.
    keyBuffer_.Assign(key, length);
    keyLength_ = length;
    StartAtRoot();
    const uint8_t* k = keyBuffer_.Bytes();
    for (;;) {
        TRef* r = levels_[level_].ref;
        if (r->IsEmpty()) {
            searchResult_ = kEmptySlot;
            return false;
        }
        if (r->IsBranch()) {
            // Guards both the fixed levels_ array and the read of k[prefixLength_]: a key that
            // ends at a branch has no byte left to choose an entry with.
            if (level_ >= kMaxLevel || prefixLength_ >= length) {
                searchResult_ = kRefused;
                return false;
            }
            bool consumed = false;
            const int e = FindEntry(*r, k[prefixLength_], consumed);
            if (e < 0) {
                // Insert can cure only a branch that has no range entries at all, by adding one.
                // If ranges exist but none reaches the byte, the key is refused.
                searchResult_ = r->RangeCount() == 0 ? kNoEntry : kRefused;
                return false;
            }
            levels_[level_].index = static_cast<int16_t>(e);
            levels_[level_].last = static_cast<int16_t>(r->EntryCount() - 1);
            if (consumed) ++prefixLength_;
            byteConsumed_ = consumed ? 1 : 0;
            // A branch can stand for bytes common to all keys below it: the low three flag bits
            // count them and the fourth picks their value. Flags 0x0A mean that two 0xFF bytes
            // must follow in the key. A key that differs there stops with the number of unmatched
            // bytes in skippedLeft_.
            if (const int skipped = r->flags & 7) {
                const uint8_t value = (r->flags & 8) ? 0xFF : 0x00;
                for (int i = 0; i < skipped; ++i) {
                    if (prefixLength_ >= length || k[prefixLength_] != value) {
                        skippedLeft_ = static_cast<uint8_t>(skipped - i);
                        searchResult_ = kSkippedDiffer;
                        return false;
                    }
                    ++prefixLength_;
                }
            }
            ++level_;
            levels_[level_] = TPathLevel{};
            levels_[level_].ref = &r->Table()[e];
            levels_[level_].consumed = consumed;
            continue;
        }
        // An item needs at least one key byte, so a key fully used up by the branches is refused
        // even though a page was reached.
        const int32_t rest = length - prefixLength_;
        if (rest <= 0 || !tree_.TouchPage(*r)) {
            searchResult_ = kRefused;
            return false;
        }
        uint8_t* page = r->Page();
        const int count = r->ItemCount();
        const TFoundItem found =
            FindItemSpan(page, r->SlotCount(), count, r->UnsortedCount(), k + prefixLength_, rest);
        const int i = found.index;
        levels_[level_].last = static_cast<int16_t>(count - 1);
        // On a miss the span holds the end of the page's data and the end of the page. Page and
        // generation are kept with it so that Insert can tell whether these offsets still hold.
        if (i < 0) {
            missPage_ = page;
            missGeneration_ = tree_.PageGeneration();
            miss_ = found;
            searchResult_ = kNotInPage;
            return false;
        }
        levels_[level_].index = static_cast<int16_t>(i);
        const int32_t start = found.start;
        const int32_t size = found.end - start;
        // An item is the rest of the key followed directly by the data. For a 6-byte key with 2
        // bytes consumed, rest is 4; an item of 14 bytes then has its data 4 bytes in and 10 bytes
        // long.
        data_ = page + start + rest;
        dataLength_ = size - rest;
        elementLength_ = size;
        // A full count is cleared before LockPage runs, so the lock taken next brings it to 1
        // rather than wrapping it to 0.
        if (LockCount(page) == 3) {
            ClearLock(page);
            if (tree_.TreeData()) tree_.TreeData()->RefreshClonesOf(page);
        }
        LockPage(page);
        currentRef_ = r;
        currentPage_ = page;
        searchResult_ = kFound;
        return true;
    }
}

// Returns 0 when the key is already there, 1 when it was added and 3 when it was refused. Each
// attempt searches again, because adding a range entry changes the table the failed search stood
// in.
int TPath5::Insert(const uint8_t* key, int length) {
    Leave();
    if (length < 1 || length > TByteTree5::kMaxKeyLength) return 3;
    tree_.CheckWritable();
    tree_.CheckBuildBudget();
    if (tree_.TreeData()) tree_.TreeData()->RefreshClones();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Cleared so that only a miss recorded by this attempt's search can match the page below.
        missPage_ = nullptr;
        if (Search(key, length)) return 0;
        switch (searchResult_) {
            case kNotInPage: {
                tree_.CheckBudget();
                TRef* r = levels_[level_].ref;
                if (r->IsEmpty()) continue;  // the push-out dropped the page: all its items were deleted
                if (!tree_.TouchPage(*r)) return 3;
                tree_.AddElement();
                // The page is the one the search missed in unless its memory changed since.
                const bool same = missPage_ == r->Page() && missGeneration_ == tree_.PageGeneration() &&
                                  r->ItemCount() >= 1;
                AppendToPage(keyBuffer_.Bytes() + prefixLength_, length - prefixLength_,
                             same ? &miss_ : nullptr);
                // AppendToPage drops the current element when it splits the page, since the key
                // may now be in another page; a fresh search finds it again.
                if (!currentRef_) {
                    Search(key, length);
                } else {
                    SetPageModified(currentPage_);
                }
                // Taken after the insertion because a split or a new range entry may have changed
                // the tables, and this path's levels are set for the new state.
                epoch_ = tree_.TableEpoch();
                return 1;
            }
            case kNoEntry:
                AddRangeEntry();
                continue;
            case kEmptySlot: {
                tree_.CheckBudget();
                tree_.AddElement();
                TRef* r = levels_[level_].ref;
                if (r == &tree_.Root()) r->key = 255;
                const int32_t rest = length - prefixLength_;
                // The page starts with two items: item 0 holds the key bytes the branches already
                // consumed, item 1 the rest. Together they take length bytes. Elsewhere elements
                // are therefore counted from index 1.
                uint8_t* page = tree_.NewPage(*r, 2, length + 32, 0);
                AppendRawItem(page, 2, 0, keyBuffer_.Bytes(), prefixLength_, nullptr, 0, 0);
                const int32_t start =
                    AppendRawItem(page, 2, 1, keyBuffer_.Bytes() + prefixLength_, rest, nullptr, 0,
                                  tree_.KeyLengthMarks() ? KeyLengthFlag(length) : 0);
                r->b7 = 2;
                levels_[level_].index = 1;
                levels_[level_].last = 1;
                data_ = page + start + rest;
                // Until the data is written, dataLength_ is the free room behind the key and not a
                // stored length. ReplaceElementData compares against it to decide whether the
                // record fits in place.
                dataLength_ = RoomAfterData(*r);
                elementLength_ = rest;
                currentRef_ = r;
                currentPage_ = page;
                epoch_ = tree_.TableEpoch();
                return 1;
            }
            default:
                return 3;
        }
    }
    return 3;
}

void TPath5::AddRangeEntry() {
    if (levels_[level_].ref && levels_[level_].ref->IsBranch()) tree_.AddRangeEntry(*levels_[level_].ref);
}

void TPath5::InsertIntoPage(const uint8_t* rest, int length) {
    AppendToPage(rest, length, nullptr);
}

// Puts the key alone at the end of the page's items, unsorted, and leaves the path on it so that
// ReplaceElementData can add the data. The item is then the page's last one, which lets its end
// move. known, when given, must describe this very page, as its offsets are used unchecked.
void TPath5::AppendToPage(const uint8_t* rest, int length, const TFoundItem* known) {
    TRef* r = levels_[level_].ref;
    tree_.ChangePage(*r);
    // The free bytes lie between the data end (offset count) and the page end.
    int32_t start = 0;
    int32_t pageEnd = 0;
    auto room = [&] {
        if (r->ItemCount() >= r->SlotCount() || r->UnsortedCount() >= kMaxUnsorted) return false;
        if (known) {
            start = known->start;
            pageEnd = known->end;
        } else {
            start = ItemOffset(r->Page(), r->SlotCount(), r->ItemCount());
            pageEnd = PageEnd(r->Page(), r->SlotCount(), r->ItemCount());
        }
        return pageEnd - start >= length;
    };
    if (!room()) {
        // Growth can move the page and its items, so the offsets from known or from the first look
        // no longer count and are read again.
        tree_.GrowPage(*r, length);
        start = ItemOffset(r->Page(), r->SlotCount(), r->ItemCount());
        pageEnd = PageEnd(r->Page(), r->SlotCount(), r->ItemCount());
    }
    uint8_t* page = r->Page();
    const int count = r->ItemCount();
    // The flag is made from the full key length, consumed bytes included, not from the part stored
    // here.
    AppendRawItemAt(page, r->SlotCount(), count, start, rest, length, nullptr, 0,
                    tree_.KeyLengthMarks() ? KeyLengthFlag(prefixLength_ + length) : 0);
    ++r->b7;
    r->NoteAppended();
    SetPageModified(page);
    levels_[level_].index = static_cast<int16_t>(count);
    levels_[level_].last = static_cast<int16_t>(count);
    data_ = page + start + length;
    // For a page end of 400 and a 10-byte rest placed at 300, this gives 400 - 310 = 90 bytes of
    // room for the data.
    dataLength_ = pageEnd - (start + length);
    elementLength_ = length;
    currentRef_ = r;
    currentPage_ = page;
    // Splitting replaces what the reference points to, so the page pointers are dropped
    // afterwards. Insert takes the null currentRef_ as the sign to search again.
    if (r->ItemCount() >= tree_.SplitThreshold()) {
        tree_.SplitPage(*r);
        if (level_ > 0) {
            TPathLevel& parent = levels_[level_ - 1];
            // Only a page reached through a range entry qualifies; direct tables and single-byte
            // entries have no range to dissolve.
            if (!parent.ref->IsDirectTable() && parent.index >= parent.ref->SingleCount())
                tree_.DissolveIntoParent(*parent.ref, parent.index);
        }
        currentRef_ = nullptr;
        currentPage_ = nullptr;
        data_ = nullptr;
    }
}

// Writes the data of the element the path stands on. Data that needs more room than dataLength_
// goes into a new copy of the item at the page's end; the last item is rewritten and its end
// moved; an inner item is overwritten without changing its length.
void TPath5::ReplaceElementData(const uint8_t* bytes, int32_t n) {
    tree_.NoteElementWritten();
    if (!HasElement() || n < 0) return;
    TRef* r = currentRef_;
    uint8_t* page = r->Page();
    const int index = levels_[level_].index;
    const int32_t rest = keyLength_ - prefixLength_;
    if (rest < 1 || rest > elementLength_) return;
    ChangeOwnPage();
    if (n > dataLength_) {
        // The flags are saved before the old item is marked deleted, so the new copy keeps its
        // other marks without being born deleted.
        const auto flags = static_cast<uint8_t>(page[index] & ~kItemDeleted);
        page[index] |= kItemDeleted;
        if (FreeBytes(*r) < rest + n) tree_.GrowPageForData(*r, rest + n);
        // Growth may have replaced the page and dropped deleted items, so page and count are both
        // read again; an index or pointer from before would miss.
        page = r->Page();
        const int count = r->ItemCount();
        const int32_t start = AppendRawItem(page, r->SlotCount(), count, keyBuffer_.Bytes() + prefixLength_,
                                            rest, bytes, n, flags);
        ++r->b7;
        r->NoteAppended();
        levels_[level_].index = static_cast<int16_t>(count);
        levels_[level_].last = static_cast<int16_t>(count);
        data_ = page + start + rest;
        dataLength_ = n;
        elementLength_ = rest + n;
        currentPage_ = page;
    } else if (index == r->ItemCount() - 1) {
        if (n > 0) std::memmove(data_, bytes, static_cast<size_t>(n));
        const int count = r->ItemCount();
        const int32_t oldEnd = ItemOffset(page, r->SlotCount(), count);
        // Moving the end hands unused room back to the page. With 90 bytes free after a new key
        // and 30 bytes of data, the item ends 60 bytes earlier and the next append starts there.
        SetItemEnd(page, r->SlotCount(), count, oldEnd, static_cast<int32_t>(data_ - page) + n);
        dataLength_ = n;
        elementLength_ = rest + n;
    } else {
        // The element keeps its length: the bytes after the new data are zeroed.
        if (n > 0) std::memmove(data_, bytes, static_cast<size_t>(n));
        std::memset(data_ + n, 0, static_cast<size_t>(dataLength_ - n));
    }
    SetPageModified(page);
}

// Acts only while the view covers the whole item, as ProduceElement leaves it. Once key bytes are
// taken off the two lengths differ, so a second call, or one after a successful Search, changes
// nothing. The clamp keeps the skip inside the item.
void TPath5::AdvanceDataPastKey() {
    if (data_ && dataLength_ == elementLength_) {
        const int32_t skip = std::clamp(keyLength_ - prefixLength_, 0, dataLength_);
        data_ += skip;
        dataLength_ -= skip;
    }
}

// The element's pointers are put back after ChangePage so that callers can go on writing through
// them. This holds only as long as the page's memory stays at its address during the call.
void TPath5::ChangeOwnPage() {
    tree_.CheckWritable();
    TRef* ref = currentRef_;
    uint8_t* page = currentPage_;
    uint8_t* data = data_;
    tree_.ChangePage(*ref);
    currentRef_ = ref;
    currentPage_ = page;
    data_ = data;
}

void TPath5::MarkDeleted() {
    if (!HasElement()) return;
    ChangeOwnPage();
    // Each item has a control byte at its own index at the start of the page. Setting the bit
    // leaves the key, the data and all offsets as they are.
    currentPage_[levels_[level_].index] |= kItemDeleted;
}

// Without a current element the answer is true, whereas IsElementMarked answers false, so neither
// tells a missing element from a real one.
bool TPath5::IsDeleted() {
    if (!HasElement()) return true;
    return (currentPage_[levels_[level_].index] & kItemDeleted) != 0;
}

void TPath5::SetElementMark() {
    if (!HasElement()) return;
    ChangeOwnPage();
    currentPage_[levels_[level_].index] |= kItemMarked;
}

void TPath5::ClearElementMark() {
    if (!HasElement()) return;
    ChangeOwnPage();
    currentPage_[levels_[level_].index] &= static_cast<uint8_t>(~kItemMarked);
}

bool TPath5::IsElementMarked() {
    return HasElement() && (currentPage_[levels_[level_].index] & kItemMarked) != 0;
}

bool TPath5::PageAtLevel() {
    TPathLevel& l = levels_[level_];
    TRef* r = l.ref;
    if (!r || r->IsBranch() || r->IsEmpty() || (!r->IsPageInMemory() && !tree_.TouchPage(*r))) {
        // Nothing to produce here: the level counts as exhausted.
        l.index = 1;
        l.last = 0;
        return false;
    }
    // ItemCount includes item 0, so a page with 5 items has elements 1 to 4.
    l.last = static_cast<int16_t>(r->ItemCount() - 1);
    return true;
}

void TPath5::ProduceElement(int index) {
    TRef* r = levels_[level_].ref;
    uint8_t* page = r->Page();
    const int32_t start = ItemOffset(page, r->SlotCount(), index);
    const int32_t size = ItemOffset(page, r->SlotCount(), index + 1) - start;
    // The buffer cannot hold more than the longest key, so a longer item, key and data together,
    // is copied only in part. data_ and dataLength_ still cover all of it.
    const int32_t copied = std::min(size, TByteTree5::kMaxKeyLength);
    keyBuffer_.WriteAt(page + start, copied, prefixLength_);
    keyLength_ = prefixLength_ + copied;
    levels_[level_].index = static_cast<int16_t>(index);
    data_ = page + start;
    dataLength_ = size;
    elementLength_ = size;
    currentRef_ = r;
    currentPage_ = page;
    // Tells the next call of Next to step past this index instead of descending.
    currentValid_ = 1;
    ++visitCount_;
}

void TPath5::SkipDeleted() {
    TPathLevel& l = levels_[level_];
    if (!l.ref || !l.ref->IsPageInMemory()) return;
    const uint8_t* page = l.ref->Page();
    while (l.index <= l.last && (page[l.index] & kItemDeleted) != 0) ++l.index;
}

// Follows entry 0 of each branch down to a page and leaves the index on element 1. A dead end,
// such as an empty slot, is left with index 1 above last 0, which Next reads as exhausted and
// answers with Up.
void TPath5::Down() {
    for (;;) {
        TPathLevel& l = levels_[level_];
        TRef* r = l.ref;
        if (r->IsBranch()) {
            l.index = 0;
            l.last = static_cast<int16_t>(r->EntryCount() - 1);
            if (level_ >= kMaxLevel) {
                l.index = 1;
                l.last = 0;
                return;
            }
            TRef* child = &r->Table()[0];
            const bool consumed = r->IsDirectTable() || r->SingleCount() > 0;
            ++level_;
            levels_[level_] = TPathLevel{};
            levels_[level_].ref = child;
            levels_[level_].consumed = consumed;
            if (consumed) {
                // In a direct table the entry's position is the key byte, so entry 0 stands for
                // byte 0; other branches store the byte in the entry.
                const uint8_t byte = r->IsDirectTable() ? 0 : child->key;
                keyBuffer_.WriteAt(&byte, 1, prefixLength_++);
            }
            byteConsumed_ = consumed ? 1 : 0;
            if (child->IsEmpty()) {
                levels_[level_].index = 1;
                levels_[level_].last = 0;
                return;
            }
            continue;
        }
        l.index = 1;
        l.last = 0;
        if (!r->IsEmpty() && PageAtLevel()) l.index = 1;
        return;
    }
}

// Leaves exhausted levels until one has a further entry, then goes down to the first page under
// it. False means the root has none left. An empty entry also returns true, and the loop in Next
// simply calls again.
bool TPath5::Up() {
    for (;;) {
        // Takes back the byte this level added when it was entered. Going from entry 5 to 6 of a
        // direct table drops byte 5 and writes 6 at the same place in keyBuffer_.
        if (levels_[level_].consumed) --prefixLength_;
        if (level_ == 0) return false;
        --level_;
        TPathLevel& l = levels_[level_];
        if (++l.index > l.last) continue;
        TRef* r = l.ref;
        TRef* child = &r->Table()[l.index];
        const bool consumed = r->IsDirectTable() || l.index < r->SingleCount();
        ++level_;
        levels_[level_] = TPathLevel{};
        levels_[level_].ref = child;
        levels_[level_].consumed = consumed;
        if (consumed) {
            const uint8_t byte = r->IsDirectTable() ? static_cast<uint8_t>(l.index) : child->key;
            keyBuffer_.WriteAt(&byte, 1, prefixLength_++);
        }
        if (child->IsEmpty()) {
            levels_[level_].index = 1;
            levels_[level_].last = 0;
            return true;
        }
        Down();
        return true;
    }
}

bool TPath5::First() {
    Reset();
    StartAtRoot();
    const bool found = Next();
    visitCount_ = found ? 1 : 0;
    return found;
}

bool TPath5::Next() {
    // A scan does not survive a change of the branch tables under it.
    if (epoch_ != tree_.TableEpoch()) return false;
    Leave();
    if (currentValid_) {
        // The page is asked for again because it may have left memory since the last element was
        // produced.
        if (PageAtLevel()) ++levels_[level_].index;
    } else {
        Down();
    }
    currentValid_ = 0;
    if (PageAtLevel()) SkipDeleted();
    // Repeats because the next page may be empty or hold nothing but deleted items.
    while (levels_[level_].index > levels_[level_].last) {
        // The page is let go before Up, while the level still refers to it; a one-pass scan will
        // not come back to it.
        if (tree_.ScanOnce() && levels_[level_].ref->IsPageInMemory())
            tree_.ReleasePage(*levels_[level_].ref);
        if (!Up()) {
            level_ = 0;
            return false;
        }
        if (PageAtLevel()) SkipDeleted();
    }
    ProduceElement(levels_[level_].index);
    return true;
}

void TPath5::BuildMarks() {
    marks_ = std::make_unique<TMarkNode>();
    BuildMarkNode(tree_.Root(), *marks_);
}

// Records after each branch entry the total of live elements so far over the whole tree. Pages
// with 4, 0 and 3 elements give 4, 4 and 7, which GoToNumber searches. The result describes the
// tree at this moment; later insertions and deletions do not change it.
int32_t TPath5::CountElements() {
    counts_.reset();
    countTotal_ = 0;
    int32_t running = 0;
    // Depth first; every page is loaded to count its live items.
    struct TBuilder {
        TByteTree5& tree;
        int32_t& running;
        int32_t* work;
        void Count(TRef& ref) {
            if (!tree.TouchPage(ref)) return;
            // One is taken off for item 0, which holds key bytes and is no element.
            running += LiveCount(ref.Page(), ref.SlotCount(), ref.ItemCount(), work) - 1;
        }
        void Build(TRef& ref, TCountNode& node, int depth) {
            node.children.resize(static_cast<size_t>(ref.EntryCount()));
            node.running.resize(static_cast<size_t>(ref.EntryCount()));
            for (int i = 0; i < ref.EntryCount(); ++i) {
                TRef& child = ref.Table()[i];
                if (child.IsBranch() && depth < kMaxLevel)
                    Build(child, node.children[static_cast<size_t>(i)], depth + 1);
                else if (!child.IsBranch())
                    Count(child);
                node.running[static_cast<size_t>(i)] = running;
            }
        }
    } builder{tree_, running, work_.data()};
    TRef& root = tree_.Root();
    if (root.IsBranch()) {
        counts_ = std::make_unique<TCountNode>();
        builder.Build(root, *counts_, 0);
    } else if (!root.IsEmpty()) {
        builder.Count(root);
    }
    countTotal_ = running;
    epoch_ = tree_.TableEpoch();
    return countTotal_;
}

// Finds the n-th live element, counted from 0, using the totals of the last CountElements. When
// the root is itself a page there are no nodes and the page is walked directly.
bool TPath5::GoToNumber(int32_t n) {
    Leave();
    currentValid_ = 0;
    if (n < 0 || n >= countTotal_) return false;
    StartAtRoot();
    const TCountNode* node = counts_.get();
    int32_t base = 0;
    for (;;) {
        TRef* r = levels_[level_].ref;
        if (r->IsBranch()) {
            // A table whose entry count has changed since the counting no longer matches its node,
            // so the lookup gives up rather than index past either.
            if (!node || level_ >= kMaxLevel || node->running.size() != static_cast<size_t>(r->EntryCount()))
                return false;
            // The first total above n names the entry. With totals 4, 4, 7 and n = 4 that is entry
            // 2 with base 4, the first element of the third page; the entry without elements is
            // passed over.
            const auto it = std::upper_bound(node->running.begin(), node->running.end(), n);
            if (it == node->running.end()) return false;
            const int e = static_cast<int>(it - node->running.begin());
            // For entry 0 the base from the level above stays, because the totals run on across
            // the whole tree and do not restart in each branch.
            if (e > 0) base = node->running[static_cast<size_t>(e - 1)];
            const bool consumed = r->IsDirectTable() || e < r->SingleCount();
            TRef* child = &r->Table()[e];
            if (consumed) {
                const uint8_t byte = r->IsDirectTable() ? static_cast<uint8_t>(e) : child->key;
                keyBuffer_.WriteAt(&byte, 1, prefixLength_++);
            }
            for (int i = 0; i < (r->flags & 7); ++i) {
                const uint8_t value = (r->flags & 8) ? 0xFF : 0x00;
                keyBuffer_.WriteAt(&value, 1, prefixLength_++);
            }
            levels_[level_].index = static_cast<int16_t>(e);
            node = &node->children[static_cast<size_t>(e)];
            ++level_;
            levels_[level_] = TPathLevel{};
            levels_[level_].ref = child;
            levels_[level_].consumed = consumed;
            continue;
        }
        if (!PageAtLevel()) return false;
        // The (n - base)-th live element of the page.
        int32_t left = n - base;
        const uint8_t* page = r->Page();
        for (int i = 1; i < r->ItemCount(); ++i) {
            if (page[i] & kItemDeleted) continue;
            if (left-- == 0) {
                ProduceElement(i);
                return true;
            }
        }
        return false;
    }
}

// The same descent as Search, but it changes nothing in the path and loads no page; a leaf outside
// memory gives false. read is the number of key bytes looked at, which can exceed prefix because a
// range entry inspects a byte without consuming it.
bool TPath5::LeafOf(const uint8_t* key, int length, TRef*& leaf, int& prefix, int& read) const {
    TRef* r = &tree_.Root();
    int level = 0;
    prefix = 0;
    read = 0;
    for (;;) {
        if (r->IsEmpty()) return false;
        if (!r->IsBranch()) break;
        if (level >= kMaxLevel || prefix >= length) return false;
        bool consumed = false;
        const int e = FindEntry(*r, key[prefix], consumed);
        if (e < 0) return false;
        read = prefix + 1;
        if (consumed) ++prefix;
        if (const int skipped = r->flags & 7) {
            const uint8_t value = (r->flags & 8) ? 0xFF : 0x00;
            for (int i = 0; i < skipped; ++i, ++prefix)
                if (prefix >= length || key[prefix] != value) return false;
            read = prefix;
        }
        ++level;
        r = &r->Table()[e];
    }
    leaf = r;
    return length - prefix > 0 && r->IsPageInMemory();
}

bool TPath5::StartRun(TRef* leaf, int prefix) {
    uint8_t* page = leaf->Page();
    const int n = leaf->SlotCount();
    const int count = leaf->ItemCount();
    // A page that a path stands in or that has its place in the file takes
    // its keys one by one.
    if (count < 1 || IsLocked(page) || GetAddress(page) != 0) return false;
    // Everything the single steps would read from the page is copied into run_: slots, counts,
    // data end and size. The run then advances these figures while the page's layout stays
    // untouched until SettleRun.
    run_ = TJoinRun{};
    run_.ref = leaf;
    run_.page = page;
    run_.prefix = prefix;
    run_.pageSlots = run_.slots = n;
    run_.pageCount = run_.count = count;
    run_.unsorted = leaf->UnsortedCount();
    runOffsets_.resize(static_cast<size_t>(count) + 1);
    DecodeOffsets(page, n, count, runOffsets_.data());
    run_.dataEnd = runOffsets_[static_cast<size_t>(count)];
    run_.size = PageEnd(page, n, count);
    run_.live = LiveCount(page, n, count, nullptr);
    const int32_t* off = runOffsets_.data();
    // Item 0 counts among the live items and bytes, as a growth has to copy it too.
    int32_t liveBytes = off[count] - off[0];
    if (run_.live < count)
        for (int i = 1; i < count; ++i)
            if ((page[i] & kItemDeleted) != 0) liveBytes -= off[i + 1] - off[i];
    run_.liveBytes = liveBytes;
    // The page's own items in key order: the sorted ones with the unsorted
    // ones merged in.
    auto less = [&](int a, int b) {
        return CompareItems(page + off[a], off[a + 1] - off[a], page + off[b], off[b + 1] - off[b]) < 0;
    };
    // Items from here on were appended out of order. With 6 items of which 2 are unsorted, 1 to 3
    // are already in order, and 4 and 5 are inserted one at a time; upper_bound puts an equal item
    // after the earlier one.
    const int firstRecent = std::max(count - leaf->UnsortedCount(), 1);
    runOrder_.resize(static_cast<size_t>(count - 1));
    int* order = runOrder_.data();
    for (int i = 1; i < firstRecent; ++i) order[i - 1] = i;
    for (int i = firstRecent, end = firstRecent - 1; i < count; ++i, ++end) {
        int* at = std::upper_bound(order, order + end, i, less);
        std::copy_backward(at, order + end, order + end + 1);
        *at = i;
    }
    runItems_.clear();
    runBytes_.clear();
    runDropped_.clear();
    return true;
}

// Works out the figures a page growth would give, without building a page: deleted items vanish,
// so count falls to live and none is unsorted. Several growths in one run thus cost a single copy
// in SettleRun.
void TPath5::GrowRun(int32_t needed, bool reserveAndNeeded) {
    TJoinRun& r = run_;
    const int wanted = SlotGrowth(r.live + 1);
    const int32_t reserve = (wanted - r.live) * SlotReserve(std::min(r.live, 255));
    // The flag picks between adding the needed bytes to the reserve and taking the larger of the
    // two. With a reserve of 40, 100 live bytes and 60 needed, that is 200 or 160.
    const int32_t dataSize = reserveAndNeeded ? reserve + r.liveBytes + needed
                                              : std::max(reserve + r.liveBytes, r.liveBytes + needed);
    r.slots = std::clamp(wanted, r.live, kMaxSlots);
    r.size = PageSizeFor(r.slots, std::max(dataSize, r.liveBytes));
    r.count = r.live;
    r.unsorted = 0;
    r.dataEnd = PageHeaderLength(r.slots, r.size) + r.liveBytes;
    r.grown = true;
    // The number tells SettleRun whether an item was deleted before or after the last growth.
    ++r.growths;
    // Run items up to here are merged in key order with the page's own; later ones are appended
    // behind them.
    r.sortedNew = runItems_.size();
}

// Adds a key with its data to the run, or reports Held when the key exists, after which RunReplace
// may change its data. Every refusal settles the run first, so that a following Insert finds all
// earlier keys in the page.
TPath5::TRunStep TPath5::RunAppend(const uint8_t* key, int length, const uint8_t* data, int32_t n) {
    TRef* leaf = nullptr;
    int prefix = 0;
    int read = 0;
    if (n < 1 || length < 1 || length > TByteTree5::kMaxKeyLength) {
        SettleRun();
        return TRunStep::Refused;
    }
    // A key that has the bytes the search of the run's last key read takes
    // its way: the tables stay as they are during a run.
    if (!run_.ref || length <= run_.prefix || length < run_.read ||
        std::memcmp(key, run_.key.data(), static_cast<size_t>(run_.read)) != 0) {
        if (!LeafOf(key, length, leaf, prefix, read)) {
            SettleRun();
            return TRunStep::Refused;
        }
        // The run goes on if the key leads to the same page with the same prefix; otherwise the
        // old run must be written back before its state is overwritten.
        if (!run_.ref || run_.ref != leaf || run_.page != leaf->Page() || run_.prefix != prefix) {
            SettleRun();
            if (!StartRun(leaf, prefix)) return TRunStep::Refused;
        }
        run_.read = read;
    }
    TJoinRun& r = run_;
    prefix = r.prefix;
    const uint8_t* rest = key + prefix;
    const int32_t length1 = length - prefix;
    // The page's own items below the key are passed; a live one that holds
    // the key and is not the page's last item is held.
    uint8_t* page = r.page;
    const int32_t* off = runOffsets_.data();
    auto below = [&](int i) { return CompareItem(page + off[i], off[i + 1] - off[i], rest, length1) < 0; };
    // The cursor only moves on: a key not above the item the run passed last
    // may be one of the items behind it, and is left to Insert.
    if (r.cursor > 0 && !below(runOrder_[r.cursor - 1])) {
        SettleRun();
        return TRunStep::Refused;
    }
    // A run's first key may go anywhere in the page; the next ones follow closely.
    if (runItems_.empty())
        r.cursor = static_cast<size_t>(
            std::partition_point(runOrder_.begin() + static_cast<std::ptrdiff_t>(r.cursor), runOrder_.end(),
                                 below) -
            runOrder_.begin());
    auto hold = [&](int held, const uint8_t* bytes, int32_t size) {
        // held is the index of one of the page's own items, or 0 for the last new item. Index 0 is
        // free for this because it never denotes an element.
        r.held = held;
        heldData_ = bytes + length1;
        heldDataLength_ = size - length1;
        std::memcpy(r.key.data(), key, static_cast<size_t>(length));
        // The path's key as Search sets it.
        keyBuffer_.Assign(key, length);
        keyLength_ = length;
        prefixLength_ = prefix;
        return TRunStep::Held;
    };
    while (r.cursor < runOrder_.size()) {
        const int i = runOrder_[r.cursor];
        const int c = CompareItem(page + off[i], off[i + 1] - off[i], rest, length1);
        if (c == 0) {
            // The last item of the page may move its end, whereas RunReplace keeps the length of
            // the page's own items; such a key is therefore left to the single steps. Once items
            // were added or the page has grown, it is no longer last.
            const bool last = !r.grown && runItems_.empty() && i == r.pageCount - 1;
            if ((page[i] & kItemDeleted) != 0 || last ||
                std::any_of(runDropped_.begin(), runDropped_.end(),
                            [i](const TRunDropped& d) { return d.index == i; })) {
                SettleRun();
                return TRunStep::Refused;
            }
            return hold(i, page + off[i], off[i + 1] - off[i]);
        }
        if (c > 0) break;
        ++r.cursor;
    }
    // The new item goes after the run's items, which its key must follow;
    // the last of them, live, may hold it.
    if (!runItems_.empty()) {
        const TRunItem& last = runItems_.back();
        const uint8_t* lastBytes = runBytes_.data() + last.at;
        const int c = CompareItem(lastBytes, last.size, rest, length1);
        if (c == 0 && last.deletedAt < 0) return hold(0, lastBytes, last.size);
        if (c >= 0) {
            SettleRun();
            return TRunStep::Refused;
        }
    }
    return RunAddNew(key, length, data, n);
}

// Counts out what Insert followed by ReplaceElementData would do to the page, and keeps the item's
// bytes in runBytes_. The bytes go in first because the order check compares whole items; each
// refusal cuts them off again.
TPath5::TRunStep TPath5::RunAddNew(const uint8_t* key, int length, const uint8_t* data, int32_t n) {
    TJoinRun& r = run_;
    const uint8_t* rest = key + r.prefix;
    const int32_t length1 = length - r.prefix;
    const auto at = static_cast<int32_t>(runBytes_.size());
    runBytes_.insert(runBytes_.end(), rest, rest + length1);
    runBytes_.insert(runBytes_.end(), data, data + n);
    if (!runItems_.empty()) {
        const TRunItem& last = runItems_.back();
        if (CompareItems(runBytes_.data() + last.at, last.size, runBytes_.data() + at, length1 + n) >= 0) {
            runBytes_.resize(static_cast<size_t>(at));
            SettleRun();
            return TRunStep::Refused;
        }
    }
    const bool grow = r.count >= r.slots || r.unsorted >= kMaxUnsorted || r.size - r.dataEnd < length1;
    // Growth drops deleted items, so after one the live count is what matters. A key that would
    // bring the page to the split threshold is refused, which leaves every split to AppendToPage.
    if ((grow ? r.live : r.count) + 1 >= tree_.SplitThreshold()) {
        runBytes_.resize(static_cast<size_t>(at));
        SettleRun();
        return TRunStep::Refused;
    }
    // Done after the last refusal, so a key handed back to Insert is not counted twice.
    tree_.CheckWritable();
    tree_.AddElement();
    // AppendToPage: the key alone.
    if (grow) GrowRun(length1, false);
    const uint8_t flag = tree_.KeyLengthMarks() ? KeyLengthFlag(length) : 0;
    ++r.count;
    r.unsorted = std::min(r.unsorted + 1, kMaxUnsorted);
    r.dataEnd += length1;
    ++r.live;
    r.liveBytes += length1;
    // ReplaceElementData: the record after the key when the room after the
    // data end takes it, else the key's item is given up and the page grown
    // for the whole element, appended anew.
    if (n <= r.size - r.dataEnd) {
        r.dataEnd += n;
        r.liveBytes += n;
    } else {
        CountAppendedAnew(length1, length1 + n, true);
    }
    runItems_.push_back({at, length1 + n, static_cast<int>(r.cursor), flag});
    std::memcpy(r.key.data(), key, static_cast<size_t>(length));
    return TRunStep::Added;
}

// Changes the data of the element RunAppend just reported as Held; it depends on held, keyLength_
// and prefixLength_ from that call, with no other run call in between.
void TPath5::RunReplace(const uint8_t* bytes, int32_t n) {
    tree_.NoteElementWritten();
    if (n < 0) return;
    TJoinRun& r = run_;
    const int32_t rest = keyLength_ - prefixLength_;
    const int i = r.held;
    // The held item's bytes: one of the page's own, or the last new item's.
    const int32_t size = i > 0 ? runOffsets_[static_cast<size_t>(i) + 1] - runOffsets_[static_cast<size_t>(i)]
                               : runItems_.back().size;
    if (rest < 1 || rest > size) return;
    const int32_t dataLength = size - rest;
    if (n <= dataLength) {
        if (i > 0) {
            // Not the page's last item: it keeps its length, the bytes after
            // the new data zeroed.
            uint8_t* data = r.page + runOffsets_[static_cast<size_t>(i)] + rest;
            if (n > 0) std::memmove(data, bytes, static_cast<size_t>(n));
            std::memset(data + n, 0, static_cast<size_t>(dataLength - n));
            // Without new items this is the only sign that the page was written to, and SettleRun
            // would otherwise return before ChangePage.
            r.changed = true;
        } else {
            // The page's last item ends after the new data.
            TRunItem& item = runItems_.back();
            if (n > 0) std::memmove(runBytes_.data() + item.at + rest, bytes, static_cast<size_t>(n));
            item.size = rest + n;
            // The item is the last one in runBytes_, so cutting the buffer at its new end harms no
            // other item.
            runBytes_.resize(static_cast<size_t>(item.at + item.size));
            r.dataEnd -= dataLength - n;
            r.liveBytes -= dataLength - n;
        }
        return;
    }
    // The item is deleted and appended anew with the record, after a growth
    // of the page when it lacks the room.
    uint8_t flag = 0;
    int belowKey = 0;
    int32_t keyAt = 0;
    if (i > 0) {
        flag = static_cast<uint8_t>(r.page[i] & ~kItemDeleted);
        runDropped_.push_back({i, r.growths});
        // The key's next items are the page's own after it.
        ++r.cursor;
        belowKey = static_cast<int>(r.cursor);
        keyAt = -1;
    } else {
        TRunItem& item = runItems_.back();
        flag = item.flag;
        // Stamped before CountAppendedAnew: if that grows the page, the growth number moves on and
        // SettleRun leaves the old copy out.
        item.deletedAt = r.growths;
        belowKey = item.below;
        keyAt = item.at;
    }
    CountAppendedAnew(size, rest + n,
                      r.count >= r.slots || r.unsorted >= kMaxUnsorted || r.size - r.dataEnd < rest + n);
    const auto at = static_cast<int32_t>(runBytes_.size());
    runBytes_.resize(runBytes_.size() + static_cast<size_t>(rest));
    // Resolved after the resize, which may move runBytes_. For the same reason the old item's
    // place was kept as an offset and not as a pointer.
    const uint8_t* key = keyAt < 0 ? r.page + runOffsets_[static_cast<size_t>(i)] : runBytes_.data() + keyAt;
    std::memcpy(runBytes_.data() + at, key, static_cast<size_t>(rest));
    runBytes_.insert(runBytes_.end(), bytes, bytes + n);
    runItems_.push_back({at, rest + n, belowKey, flag});
}

// The old copy leaves the live figures before a growth, so that it takes no room in the new page.
// Without a growth it still fills its slot: 5 items, all live, become 6 with 5 live.
void TPath5::CountAppendedAnew(int32_t given, int32_t size, bool grow) {
    TJoinRun& r = run_;
    --r.live;
    r.liveBytes -= given;
    if (grow) GrowRun(size, true);
    ++r.count;
    r.unsorted = std::min(r.unsorted + 1, kMaxUnsorted);
    r.dataEnd += size;
    ++r.live;
    r.liveBytes += size;
}

// Writes the run to the tree: into the same page when no growth was counted, otherwise into one
// new page with the final slots and size. Without a run, or one that changed nothing, it leaves
// the page alone.
void TPath5::SettleRun() {
    if (!run_.ref) return;
    TJoinRun r = run_;
    // The run is ended first and a copy used from here on, so that run_ no longer names a page
    // that may be freed below.
    run_.ref = nullptr;
    Leave();
    if (runItems_.empty() && !r.changed) return;
    TRef* ref = r.ref;
    uint8_t* old = r.page;
    const int32_t* off = runOffsets_.data();
    // A deleted item stays where it stands until the next growth drops it.
    auto flagOf = [&](const TRunItem& item) {
        return static_cast<uint8_t>(item.deletedAt < 0 ? item.flag : item.flag | kItemDeleted);
    };
    if (!r.grown) {
        for (const TRunDropped& d : runDropped_) old[d.index] |= kItemDeleted;
        // The items go after the page's own, as the single steps put them.
        int32_t start = off[r.pageCount];
        int count = r.pageCount;
        for (const TRunItem& item : runItems_) {
            AppendRawItemAt(old, r.pageSlots, count++, start, runBytes_.data() + item.at, item.size, nullptr,
                            0, flagOf(item));
            start += item.size;
        }
        ref->b7 = static_cast<uint8_t>(r.count);
        // In a page reference the low four flag bits hold the number of unsorted items; the upper
        // four are kept.
        ref->flags = static_cast<uint8_t>((ref->flags & 0xF0) | r.unsorted);
        tree_.ChangePage(*ref);
        return;
    }
    // The last growth left the page's live items in key order, the new
    // items of the run up to it among them; the items added since follow.
    // An item deleted since the last growth keeps its place.
    uint8_t* page = tree_.AllocPage(r.size);
    TPageFiller fill(page, r.slots, r.size);
    // Item 0 with the key bytes above the page goes first, since elements start at index 1.
    fill.Append(old + off[0], off[1] - off[0], nullptr, 0, 0);
    auto append = [&](const TRunItem& item) {
        if (item.deletedAt < 0 || item.deletedAt == r.growths)
            fill.Append(runBytes_.data() + item.at, item.size, nullptr, 0, flagOf(item));
    };
    size_t j = 0;
    for (size_t k = 0; k < runOrder_.size(); ++k) {
        // below is the number of the page's own items that precede the new one. With below = 2 it
        // is written before runOrder_[2], after two of them.
        for (; j < r.sortedNew && static_cast<size_t>(runItems_[j].below) <= k; ++j) append(runItems_[j]);
        const int i = runOrder_[k];
        if ((old[i] & kItemDeleted) != 0) continue;
        uint8_t flag = old[i];
        bool kept = true;
        for (const TRunDropped& d : runDropped_) {
            if (d.index != i) continue;
            // An item given up before the last growth is gone. One given up since keeps its slot,
            // marked deleted, so that the page ends up with the item count in r.count.
            kept = d.growths == r.growths;
            flag |= kItemDeleted;
        }
        if (kept) fill.Append(old + off[i], off[i + 1] - off[i], nullptr, 0, flag);
    }
    // Takes the rest in the order of arrival: sorted items above all of the page's own, then those
    // added after the last growth.
    for (; j < runItems_.size(); ++j) append(runItems_[j]);
    fill.Finish();
    SetPageModified(page);
    // Freed only now, because the filler copied its items from the old page.
    tree_.FreePageMemory(old);
    // The key byte that selects this entry in its branch is saved and restored around SetPage, so
    // that searches still find the page.
    const uint8_t key = ref->key;
    ref->SetPage(page, r.slots, r.count, r.unsorted);
    ref->key = key;
}

}  // namespace arbor
