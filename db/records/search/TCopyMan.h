// The copy manager: the handle behind Base_CopyMan, Base_CopyMan2 and the
// CopyMan_ exports. It owns the duplicate finder and the two arrays the
// finder writes its groups into: the group starts (in memory) and the
// elements (in a temporary file). Group g holds the elements from
// group-start[g] up to group-start[g + 1], the last group up to the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/search/TDupFinder.h"

namespace vqdb {

class TCopyMan {
public:
    // The options record (19 bytes, see TDupFinder.h) stays the caller's
    // for the manager's life.
    explicit TCopyMan(const std::uint8_t* options);
    virtual ~TCopyMan();
    TCopyMan(const TCopyMan&) = delete;
    TCopyMan& operator=(const TCopyMan&) = delete;

    // False when the disk question was answered Abort.
    bool SetupOneBase(TBaseDriver& base, TDbSubset& subset, const TDbRecordPattern& pattern);
    bool SetupTwoBases(TBaseDriver& base1, TDbSubset& subset1, TBaseDriver& base2, TDbSubset& subset2,
                       const TDbRecordPattern& pattern);
    // Both passes; false when cancelled.
    bool Run();

    // -1 before the arrays exist.
    std::int32_t Groups() const;
    // -1 for a group outside 0 to Groups - 1.
    std::int32_t ElementsInGroup(std::int32_t group) const;
    // -1 for an index outside the group (or a group outside the groups).
    std::int32_t GetElement(std::int32_t group, std::int32_t index);
    std::int32_t SelectBest(std::int32_t* output, const std::int8_t* priorities);
    // Games keyed without a move (see TDupFinder::EmptyMoveKeys); -1 before
    // the passes.
    std::int32_t EmptyMoveKeys() const;

    const TDupFinder* Finder() const { return finder_.get(); }

private:
    void Attach();

    const std::uint8_t* options_;
    std::unique_ptr<TDupFinder> finder_;
    std::unique_ptr<std::vector<std::int32_t>> groupStarts_;
    std::unique_ptr<TElementArray> elements_;
};

}  // namespace vqdb
