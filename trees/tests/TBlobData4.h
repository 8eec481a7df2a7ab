// A tree data handle on a version-4 tree for the tests: each record slot
// holds a count and an optional blob. A record with a count alone is stored
// inline (the count in bytes 1-4 of the reference); with a blob it goes to
// N.ido as count (4), blob length (4) and the blob. Merging adds the counts
// and keeps the first blob.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "base/ByteOrder.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"
#include "trees/TTreeData.h"

namespace vqtrees::testing {

class TBlobRec : public TStdRec {
public:
    void MergeFrom(TStdRec& other) override {
        auto& o = static_cast<TBlobRec&>(other);
        count += o.count;
        if (blob.empty()) blob = o.blob;
        SetModified();
    }
    void Reset() override {
        TStdRec::Reset();
        count = 0;
        blob.clear();
    }
    void Decode(const TByteTree& tree, const uint8_t* reference) {
        Reset();
        if ((reference[0] & 1) == 0) {
            count = vqbytes::LoadLE32(reference + 1);
            return;
        }
        const std::vector<uint8_t> record = tree.ReadRecord(reference);
        count = vqbytes::LoadLE32(record.data());
        const uint32_t length = vqbytes::LoadLE32(record.data() + 4);
        blob.assign(record.begin() + 8, record.begin() + 8 + length);
    }
    void Encode(TByteTree& tree, uint8_t* reference) const {
        if (blob.empty()) {
            const uint8_t marks = reference[0] & 6;
            reference[0] = marks;
            vqbytes::StoreLE32(reference + 1, count);
            return;
        }
        std::vector<uint8_t> record(8 + blob.size());
        vqbytes::StoreLE32(record.data(), count);
        vqbytes::StoreLE32(record.data() + 4, static_cast<uint32_t>(blob.size()));
        std::memcpy(record.data() + 8, blob.data(), blob.size());
        tree.WriteRecord(reference, record);
    }

    uint32_t count = 0;
    std::vector<uint8_t> blob;
};

class TBlobData4 : public TTreeData {
public:
    TBlobData4(TByteTree& tree, bool readOnly, uint32_t slotMask, int32_t slotCount)
        : TTreeData(readOnly, slotMask, slotCount), tree_(tree) {
        SetPath(std::make_unique<TPath4>(tree));
        for (int i = 0; i < slotCount; ++i) SetRecord(i, std::make_unique<TBlobRec>());
    }
    ~TBlobData4() override { Detach(); }

    static std::unique_ptr<TTreeData> Make(TByteTree& tree, bool readOnly, uint32_t slotMask,
                                           int32_t slotCount) {
        return std::make_unique<TBlobData4>(tree, readOnly, slotMask, slotCount);
    }

    TPath4& Path4() const { return static_cast<TPath4&>(*Path()); }
    TBlobRec& Blob(int slot) const { return static_cast<TBlobRec&>(*Record(slot)); }

    void LoadRecord() override {
        const uint8_t* data = Path4().Data();
        if (!data) return;
        for (int i = 0; i < slotCount_; ++i) {
            Blob(i).Decode(tree_, data + 5 * i);
            Blob(i).ClearModified();
        }
        loaded_ = true;
    }
    bool WriteRecord() override {
        if (readOnly_) return false;
        uint8_t* data = Path4().Data();
        if (!data) return false;
        for (int i = 0; i < slotCount_; ++i)
            if (Blob(i).GetModified()) {
                Blob(i).Encode(tree_, data + 5 * i);
                Blob(i).ClearModified();
            }
        Path4().MarkDirty();
        ResetPath();
        return false;
    }

private:
    TByteTree& tree_;
};

}  // namespace vqtrees::testing
