// Handles of U and full trees: the number list of an element, its loading and
// writing, and the joins that end a build.
#include "arbor/TFullDllData.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "arbor/CPSTables.h"
#include "arbor/TSortPath5.h"

namespace arbor {

namespace {

constexpr int32_t kInitialCapacity = 1024;

}  // namespace

TFullDllData::TFullDllData(TByteTree5& tree, bool readOnly, uint32_t slotMask, int32_t slotCount)
    : TTreeData(readOnly, slotMask, slotCount),
      tree_(tree),
      unpacker_(std::make_unique<TCPSUnpackingPosition>(1, GetUnpackTableFileName(1))),
      numbers_(kInitialCapacity / 4) {
    auto path = std::make_unique<TSortPath5>(tree);
    path5_ = path.get();
    SetPath(std::move(path));
}

TFullDllData::TFullDllData(TFullDllData& source, bool readOnly)
    : TTreeData(source, readOnly),
      tree_(source.tree_),
      unpacker_(std::make_unique<TCPSUnpackingPosition>(1, GetUnpackTableFileName(1))),
      numbers_(kInitialCapacity / 4) {
    auto path = std::make_unique<TPath5>(tree_);
    path5_ = path.get();
    SetPath(std::move(path));
}

TFullDllData::~TFullDllData() {
    Detach();
}

std::unique_ptr<vqtrees::TTreeData> TFullDllData::Make(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                       int32_t slotCount) {
    return std::make_unique<TFullDllData>(tree, readOnly, slotMask, slotCount);
}

std::unique_ptr<TFullDllData> TFullDllData::CreateClone(bool readOnly) {
    return std::unique_ptr<TFullDllData>(new TFullDllData(*this, readOnly));
}

void TFullDllData::BeginUpdate() {
    tree_.BeginBuild(&TFullDllData::Make);
}

void TFullDllData::EndUpdate() {
    tree_.EndBuild();
}

// Only the count is dropped; the buffer keeps its size for the next element. Clearing loaded_ also
// makes IsModified answer false.
void TFullDllData::UnloadRecord() {
    TTreeData::UnloadRecord();
    count_ = 0;
    loaded_ = false;
}

void TFullDllData::KeyToPosition() {
    if (!path5_->HasCurrent() && !path5_->CurrentValid()) return;
    // The element does not store its key length, so decoding finds it. JoinFrom calls this after
    // each move of a source, because PickMinimumKey compares by that length. A result of 0 or less
    // leaves the old length standing.
    const int length = unpacker_->CodeLength(path5_->Key(), TByteTree5::kMaxKeyLength);
    if (length > 0) path5_->SetKeyLength(length);
}

void TFullDllData::LoadRecord() {
    count_ = 0;
    if (path5_->Data()) {
        path5_->AdvanceDataPastKey();
        const uint8_t* data = path5_->Data();
        // The list ends at the first number with bit 31, or at the element's end.
        const int32_t available = std::max<int32_t>(path5_->DataLength(), 0) / 4;
        int32_t n = 0;
        while (n < available && (LoadLE32(data + 4 * n) & kLastNumber) == 0) ++n;
        // The loop stops on the flagged number, which belongs to the list: for 5, 7, 0x80000009 it
        // stops at n = 2 and this step makes it 3. Without a flag n equals available and all the
        // numbers are taken.
        if (n < available) ++n;
        Reserve(n);
        for (int32_t i = 0; i < n; ++i) numbers_[static_cast<size_t>(i)] = LoadLE32(data + 4 * i);
        if (n > 0) numbers_[static_cast<size_t>(n - 1)] &= ~kLastNumber;
        count_ = n;
    }
    loaded_ = true;
}

bool TFullDllData::LoadRecordOrData(std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (path5_->Data()) {
        path5_->AdvanceDataPastKey();
        const uint8_t* data = path5_->Data();
        const int32_t length = std::max<int32_t>(path5_->DataLength(), 0);
        // A list needs a length above 0 that divides by 4 and the flag on its last number alone:
        // 5, 0x80000007 passes; 0x80000005, 7 does not, though LoadRecord would read that as the
        // single number 5.
        bool list = length > 0 && length % 4 == 0;
        for (int32_t i = 0; list && i < length / 4; ++i)
            list = ((LoadLE32(data + 4 * i) & kLastNumber) != 0) == (i == length / 4 - 1);
        if (!list) {
            bytes.assign(data, data + length);
            count_ = 0;
            loaded_ = true;
            return true;
        }
        const int32_t n = length / 4;
        Reserve(n);
        for (int32_t i = 0; i < n; ++i) numbers_[static_cast<size_t>(i)] = LoadLE32(data + 4 * i);
        numbers_[static_cast<size_t>(n - 1)] &= ~kLastNumber;
        count_ = n;
    } else {
        count_ = 0;
    }
    loaded_ = true;
    return false;
}

// An empty list is refused because the end flag needs a last number to sit on. The list 5, 7 goes
// out as the bytes 05 00 00 00 07 00 00 80. loaded_ stays set until the record is unloaded.
bool TFullDllData::WriteRecord() {
    if (readOnly_ || !path5_->HasCurrent() || count_ == 0) return false;
    // The numbers are written in place with bit 31 on the last one, which is
    // cleared again afterwards.
    numbers_[static_cast<size_t>(count_ - 1)] |= kLastNumber;
    // A big-endian host turns the numbers to little-endian in place for the write and back
    // afterwards, so outside this method the list is in host order.
    if constexpr (std::endian::native != std::endian::little)
        for (int32_t i = 0; i < count_; ++i)
            StoreLE32(reinterpret_cast<uint8_t*>(&numbers_[static_cast<size_t>(i)]),
                      numbers_[static_cast<size_t>(i)]);
    path5_->ReplaceElementData(reinterpret_cast<const uint8_t*>(numbers_.data()), count_ * 4);
    if constexpr (std::endian::native != std::endian::little)
        for (int32_t i = 0; i < count_; ++i)
            numbers_[static_cast<size_t>(i)] =
                LoadLE32(reinterpret_cast<uint8_t*>(&numbers_[static_cast<size_t>(i)]));
    numbers_[static_cast<size_t>(count_ - 1)] &= ~kLastNumber;
    return true;
}

void TFullDllData::SetMaster(vqtrees::TTreeData* data) {
    // Only the list attached to the tree passes its place on; the handles of
    // a join are not attached.
    if (tree_.TreeData() == master_) tree_.AttachTreeData(data);
}

void TFullDllData::TreeStep(uint8_t byte) {
    tree_.PushOutRootBranch(byte);
}

// Appends the other's list without sorting or removing duplicates, so a number held by two sources
// counts twice towards JoinFrom's minimum of two.
bool TFullDllData::LoadSelectedRecords(vqtrees::TTreeData& other) {
    auto& source = static_cast<TFullDllData&>(other);
    const int32_t n = source.count_;
    Reserve(count_ + n);
    std::copy_n(source.numbers_.data(), n, numbers_.data() + count_);
    count_ += n;
    loaded_ = n > 0;
    return loaded_;
}

void TFullDllData::AddRecordFrom(vqtrees::TTreeData& other) {
    auto& source = static_cast<TFullDllData&>(other);
    SetNumbers(source.numbers_.data(), source.count_);
}

// EnsureCapacity may throw the old list away, so numbers must not point into this handle's own
// list.
void TFullDllData::SetNumbers(const uint32_t* numbers, int32_t n) {
    EnsureCapacity(n * 4);
    std::copy_n(numbers, n, numbers_.data());
    count_ = n;
    loaded_ = true;
}

void TFullDllData::SetDisplay(vqtrees::TTreeDisplay* display) {
    tree_.AttachDisplay(display);
    display_ = display;
}

void TFullDllData::EnsureCapacity(int32_t bytes) {
    if (Capacity() >= bytes) return;
    numbers_.assign(static_cast<size_t>((bytes + Capacity() + 3) / 4), 0);
    // The zeroed buffer no longer holds the old list, so its count cannot stand.
    count_ = 0;
}

void TFullDllData::Reserve(int32_t n) {
    if (Capacity() >= n * 4) return;
    numbers_.resize(static_cast<size_t>(n) + numbers_.size());
}

void TFullDllData::ReplacePath(std::unique_ptr<TPath5> path) {
    // The pointer is taken before the move empties path, and must change with every SetPath or it
    // would name the replaced path.
    path5_ = path.get();
    SetPath(std::move(path));
}

std::unique_ptr<vqtrees::TTreeData> TDllData::Make(TByteTree5& tree, bool readOnly, uint32_t slotMask,
                                                   int32_t slotCount) {
    return std::make_unique<TDllData>(tree, readOnly, slotMask, slotCount);
}

std::unique_ptr<TFullDllData> TDllData::CreateClone(bool readOnly) {
    return std::unique_ptr<TFullDllData>(new TDllData(*this, readOnly));
}

void TDllData::BeginUpdate() {
    tree_.BeginBuild(&TDllData::Make);
}

// Merges the sources by key. Each source path stands on its next unread key; the smallest is
// taken, its list gathered, and that source moved on. Equal keys thus come one after another, and
// holding back one key is enough to gather them: {4} and {9} under one key become {4, 9}, while a
// key with {4} alone is dropped. This needs sources that are TFullDllData and paths that deliver
// their keys in ascending order.
bool TDllData::JoinFrom(vqtrees::TTreeData* const* sources, int n) {
    std::vector<vqtrees::TTreePath*> paths(static_cast<size_t>(n));
    int32_t total = 0;
    for (int i = 0; i < n; ++i) {
        paths[static_cast<size_t>(i)] = sources[i]->Path();
        if (sources[i]->Path()->First()) sources[i]->KeyToPosition();
        total += sources[i]->GetElementCount();
    }
    // The previous key and the list gathered for it; a key is kept only when
    // its list holds two numbers or more.
    std::vector<uint8_t> previous, key, given;
    bool hasPrevious = false;
    auto keepPrevious = [&] {
        if (!hasPrevious || count_ < 2) return;
        if (path5_->Insert(previous.data(), static_cast<int>(previous.size())) <= 1) {
            // Set first so that IsModified answers true while the base UnloadRecord runs; the list
            // is cleared only after it.
            loaded_ = true;
            UnloadRecord();
        }
    };
    const int32_t step = display_ ? display_->ProgressStep() : 0;
    int lastFirst = 0;
    int32_t steps = 0;
    int m = -1;
    bool complete = true;
    while (path5_->PickMinimumKey(paths.data(), n, m)) {
        // Copied because keepPrevious inserts another key through path5_ before this one is used.
        key.assign(path5_->Key(), path5_->Key() + path5_->KeyLength());
        if (!key.empty() && key[0] > lastFirst) {
            // One step for each first byte passed: going from 3 to 7 it runs for 3, 4, 5 and 6.
            for (int b = lastFirst; b < key[0]; ++b) TreeStep(static_cast<uint8_t>(b));
            lastFirst = key[0];
        }
        auto& source = static_cast<TFullDllData&>(*sources[m]);
        if (source.LoadRecordOrData(given)) {
            // Data given by its builder that is no number list stays as it
            // stands (the last part's, should several hold the key).
            keepPrevious();
            hasPrevious = false;
            count_ = 0;
            loaded_ = false;
            if (path5_->Insert(key.data(), static_cast<int>(key.size())) <= 1)
                path5_->ReplaceElementData(given.data(), static_cast<int32_t>(given.size()));
        } else if (!hasPrevious || previous != key) {
            // The order matters: keepPrevious reads previous and the gathered numbers, which the
            // next lines overwrite.
            keepPrevious();
            previous = key;
            hasPrevious = true;
            AddRecordFrom(source);
        } else {
            LoadSelectedRecords(source);
        }
        if (source.Path()->Next()) source.KeyToPosition();
        ++steps;
        if (step > 0 && steps % step == 0) {
            display_->ShowProgress(steps, total);
            display_->Tick();
            if (display_->AbortValue() > 0) {
                display_->LogLine("aborted");
                complete = false;
                break;
            }
        }
    }
    if (!complete) {
        // The held-back key is given up, while keys already inserted stay in the tree.
        count_ = 0;
        loaded_ = false;
        return false;
    }
    // The last key has no successor in the loop to trigger its insertion.
    keepPrevious();
    count_ = 0;
    loaded_ = false;
    if (display_) {
        display_->ShowProgress(steps, total);
        display_->Tick();
    }
    return true;
}

}  // namespace arbor
