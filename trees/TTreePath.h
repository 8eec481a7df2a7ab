// What a tree data handle asks of its path, the cursor into a tree of either
// version: search and insertion of a key, scans, visited marks and the pick of
// the smallest key among several paths of one version when trees are joined.
#pragma once

#include <cstdint>

namespace vqtrees {

class TTreePath {
public:
    TTreePath() = default;
    virtual ~TTreePath() = default;
    TTreePath(const TTreePath&) = delete;
    TTreePath& operator=(const TTreePath&) = delete;

    virtual bool First() = 0;
    virtual bool Next() = 0;
    virtual bool Search(const uint8_t* key, int length) = 0;
    // 0 present, 1 added, other values refused.
    virtual int Insert(const uint8_t* key, int length) = 0;
    virtual void Leave() = 0;
    virtual void BuildMarks() = 0;
    virtual void FreeMarks() = 0;
    virtual bool GetMark() const = 0;
    virtual void SetMark() = 0;
    virtual void ClearMark() = 0;
    // The page of the current element, nil when there is none.
    virtual uint8_t* CurrentPage() = 0;
    // A scan or search stands on an element.
    virtual bool HasCurrent() const = 0;
    // Copies the smallest current key among the sources (paths of the same
    // version) into this path; on equal keys the earlier source wins.
    virtual bool PickMinimumKey(TTreePath* const* sources, int n, int& index) = 0;
    virtual const uint8_t* KeyBytes() const = 0;
    virtual int32_t KeyBytesLength() const = 0;
};

}  // namespace vqtrees
