// The positions that tree searches keep for their found nodes: a list of
// piece lists (72 bytes, the move code's layout) each with a number (the
// side to move), in the order they were found.
#pragma once

#include <cstdint>
#include <memory>

#include "db/core/MoveCode.h"

namespace vqdb {

class TPositionPath {
public:
    struct TNode {
        TPieceList image;
        std::uint32_t number = 0;
        std::unique_ptr<TNode> next;
    };

    TPositionPath() = default;
    ~TPositionPath() { Clear(); }
    TPositionPath(const TPositionPath&) = delete;
    TPositionPath& operator=(const TPositionPath&) = delete;

    void Clear();
    void Append(const TPieceList& image, std::uint32_t number);
    // Node n from 0; the head for n below 1; null past the end.
    const TNode* NodeAt(std::int32_t n) const;
    std::int32_t Count() const { return count_; }

private:
    std::unique_ptr<TNode> head_;
    TNode* tail_ = nullptr;
    std::int32_t count_ = 0;
};

}  // namespace vqdb
