// Tree data handle: the list of handles on one tree, unloading, texts and the
// key-ordered join of several trees.
#include "trees/TTreeData.h"

#include <vector>

namespace vqtrees {

// Keeps the handles on one tree in a singly linked list headed by the master, and takes a handle
// through finding, loading and unloading an element. UnloadRecord writes a changed element back,
// resets the slots and makes the path leave; Next, SeekKey and LocateKey run it first when a
// record is loaded. The refresh and unload calls walk the list from the master, so they reach
// every handle on the tree. JoinFrom repeats the same steps over several sources, smallest key
// first.
std::string ByteToHex(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

TTreeData::TTreeData(bool readOnly, uint32_t slotMask, int32_t slotCount)
    : master_(this), slotMask_(slotMask), slotCount_(slotCount), readOnly_(readOnly) {}

// Only the slot mask and count are copied: the clone starts without records, path or display. It
// takes over the source's next_ before the source is pointed at it, otherwise the rest of the list
// would be lost.
TTreeData::TTreeData(TTreeData& source, bool readOnly)
    : master_(source.master_),
      next_(source.next_),
      slotMask_(source.slotMask_),
      slotCount_(source.slotCount_),
      readOnly_(readOnly) {
    if (source.periodicFlush_) SetFlushInterval(source.flushInterval_);
    source.next_ = this;
}

TTreeData::~TTreeData() {
    Detach();
}

void TTreeData::Detach() {
    if (detached_) return;
    detached_ = true;
    // Unloading may write a record, so it runs while the list and the master link are still
    // intact.
    UnloadRecord();
    if (master_ != this) {
        for (TTreeData* d = master_; d; d = d->next_) {
            if (d->next_ == this) {
                d->next_ = next_;
                break;
            }
        }
    } else if (next_) {
        // The successor is told while its master link still names this handle.
        TTreeData* successor = next_;
        successor->SetMaster(successor);
        for (TTreeData* d = successor; d; d = d->next_) d->master_ = successor;
    } else {
        SetMaster(nullptr);
    }
    // Leaves a list of one, so later walks from master_ visit just this handle.
    master_ = this;
    next_ = nullptr;
}

void TTreeData::FreeClones(TTreeData* any) {
    if (!any) return;
    TTreeData* d = any->master_;
    while (d) {
        // Read before the delete, because Detach clears next_. Deleting from the head makes each
        // successor the master in turn.
        TTreeData* following = d->next_;
        delete d;
        d = following;
    }
}

void TTreeData::UnloadRecord() {
    // IsModified asks the slots, so resetting them first would lose the change.
    if (IsModified()) WriteRecord();
    for (int i = 0; i < kMaxSlots; ++i)
        if (records_[static_cast<size_t>(i)]) records_[static_cast<size_t>(i)]->Reset();
    ResetPath();
    loaded_ = false;
}

void TTreeData::ResetPath() {
    if (path_) path_->Leave();
}

bool TTreeData::LoadSelectedRecords(TTreeData& other) {
    bool merged = false;
    for (int i = 0; i < slotCount_ && i < kMaxSlots; ++i) {
        // With mask 5 and three slots, slots 0 and 2 can merge and slot 1 is passed over.
        if ((slotMask_ & (1u << i)) == 0) continue;
        TStdRec* mine = records_[static_cast<size_t>(i)].get();
        TStdRec* theirs = other.records_[static_cast<size_t>(i)].get();
        if (!mine || !theirs) continue;
        mine->MergeFrom(*theirs);
        merged = true;
    }
    return merged;
}

bool TTreeData::IsModified() const {
    for (const auto& r : records_)
        if (r && r->GetModified()) return true;
    return false;
}

std::string TTreeData::RecordText() {
    std::string text = records_[0] ? records_[0]->GetText() : std::string();
    // An empty slot still gets its separator, so positions stay fixed: three slots with the middle
    // one empty give "A;;C".
    for (int i = 1; i < slotCount_ && i < kMaxSlots; ++i) {
        text += ';';
        if (records_[static_cast<size_t>(i)]) text += records_[static_cast<size_t>(i)]->GetText();
    }
    return text;
}

std::string TTreeData::KeyText() const {
    std::string text;
    if (!path_) return text;
    const uint8_t* key = path_->KeyBytes();
    // Each byte is followed by a space, the last one too: 1F A0 becomes "1F A0 ".
    for (int32_t i = 0; i < path_->KeyBytesLength(); ++i) text += ByteToHex(key[i]) + ' ';
    return text;
}

bool TTreeData::Next() {
    if (loaded_) UnloadRecord();
    if (!path_ || !path_->Next()) return false;
    KeyToPosition();
    LoadRecord();
    return true;
}

void TTreeData::BuildMarks() {
    if (path_) path_->BuildMarks();
}

bool TTreeData::GetMark() const {
    return path_ && path_->GetMark();
}

void TTreeData::SetMark() {
    if (path_) path_->SetMark();
}

void TTreeData::ClearMark() {
    if (path_) path_->ClearMark();
}

void TTreeData::FreeMarks() {
    if (path_) path_->FreeMarks();
}

bool TTreeData::SeekKey(const uint8_t* key, int length) {
    if (loaded_) UnloadRecord();
    return path_ && path_->Search(key, length);
}

int TTreeData::LocateKey(const uint8_t* key, int length) {
    if (loaded_) UnloadRecord();
    // Without a path the answer is 3, which callers read as refused.
    return path_ ? path_->Insert(key, length) : 3;
}

void TTreeData::SetFlushInterval(int32_t n) {
    periodicFlush_ = true;
    flushInterval_ = n;
    flushCountdown_ = n;
}

bool TTreeData::FlushDue() {
    // With an interval of 3 the calls give false, false, true and the count restarts; an interval
    // of 1 or less is due on every call.
    if (!periodicFlush_ || --flushCountdown_ > 0) return false;
    flushCountdown_ = flushInterval_;
    return true;
}

void TTreeData::RefreshClonesOf(const uint8_t* page) {
    for (TTreeData* d = master_; d; d = d->next_)
        if (d->path_ && d->path_->CurrentPage() == page) d->ResetPath();
}

void TTreeData::RefreshClones() {
    for (TTreeData* d = master_; d; d = d->next_) d->ResetPath();
}

void TTreeData::UnloadAll() {
    for (TTreeData* d = master_; d; d = d->next_) d->UnloadRecord();
}

// Only the source whose key was picked moves on. A second source with the same key is picked in a
// later round, finds the key present and is merged. This handle and all sources need a path, as
// none is checked here.
bool TTreeData::JoinFrom(TTreeData* const* sources, int n) {
    std::vector<TTreePath*> paths(static_cast<size_t>(n));
    int32_t total = 0;
    for (int i = 0; i < n; ++i) {
        paths[static_cast<size_t>(i)] = sources[i]->Path();
        if (sources[i]->Path()->First()) sources[i]->KeyLengthOfStep();
        total += sources[i]->GetElementCount();
    }
    const int32_t step = display_ ? display_->ProgressStep() : 0;
    std::vector<uint8_t> key;
    int lastFirst = 0;
    int32_t count = 0;
    bool complete = true;
    int m = -1;
    // The slots hold nothing since the last unload; a carried record leaves them so.
    bool slotsClear = false;
    while (path_->PickMinimumKey(paths.data(), n, m)) {
        // A copy, because the bytes belong to the same path that Insert is about to work on.
        key.assign(path_->KeyBytes(), path_->KeyBytes() + path_->KeyBytesLength());
        TTreeData& source = *sources[m];
        if (!key.empty() && key[0] > lastFirst) {
            // Reports the first bytes that are finished: going from 0 to a key starting with 3
            // sends steps 0, 1 and 2.
            for (int b = lastFirst; b < key[0]; ++b) TreeStep(static_cast<uint8_t>(b));
            lastFirst = key[0];
        }
        // Starts at 1 so that a key taken by JoinCarriedKey, which skips Insert, passes both
        // branches below.
        int inserted = 1;
        bool carried = JoinCarriedKey(key.data(), static_cast<int>(key.size()), source);
        if (!carried) {
            inserted = path_->Insert(key.data(), static_cast<int>(key.size()));
            carried = inserted == 1 && CarryRecordFrom(source);
        }
        if (inserted == 1 && !carried) {
            source.PositionOfKey();
            source.LoadRecord();
            AddRecordFrom(source);
        } else if (inserted == 0) {
            // The source's position must be built first, since KeyToPositionFrom relies on it. A
            // refused key enters neither branch but is still counted.
            source.PositionOfKey();
            KeyToPositionFrom(source);
            LoadRecord();
            source.LoadRecord();
            LoadSelectedRecords(source);
        }
        // A carried record never touches the slots, so once they are clear, leaving the path is
        // enough.
        if (carried && slotsClear) {
            ResetPath();
        } else {
            UnloadRecord();
            slotsClear = true;
        }
        if (source.Path()->Next()) source.KeyLengthOfStep();
        ++count;
        if (step > 0 && count % step == 0) {
            display_->ShowProgress(count, total);
            display_->Tick();
            if (display_->AbortValue() > 0) {
                display_->LogLine("aborted");
                complete = false;
                break;
            }
        }
    }
    // Runs after an abort too, so that page changes put off by JoinCarriedKey are still made.
    SettleJoin();
    if (display_ && complete) {
        display_->ShowProgress(count, total);
        display_->Tick();
    }
    return complete;
}

}  // namespace vqtrees
