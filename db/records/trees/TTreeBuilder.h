// Building the position index of a base's own tree in the tree library: a
// user index (".ue"/".uh" + type digit) keeps the positions met at two or
// more nodes, a full index (".fe"/".fh" + digit) all of them. Each element
// is keyed by the position's packed key and lists the stream offsets of
// the nodes that hold it, in walk order, bit 31 set on the last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TRepeatFilter.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"

struct ARBOR_Tree;

namespace vqdb {

class TArrayFile;
class TBaseDriver;

class TTreeBuilder {
public:
    TTreeBuilder();
    ~TTreeBuilder();
    TTreeBuilder(const TTreeBuilder&) = delete;
    TTreeBuilder& operator=(const TTreeBuilder&) = delete;

    // 1 built; -1 the own tree is not valid or not there, or a pass was
    // cancelled (no index files are left then); -2 the disk space question
    // was answered with abort (nothing written). Bits 3-32 of the repeat
    // filter, the tree library's memory budget.
    std::int32_t Build(TBaseDriver& base, bool showProgress, int bits, std::int32_t budget, bool full);

    // Extends the base's user index after games of the second base were
    // appended to it: rebuilds the base's tree, then indexes the nodes that
    // held a transposition before and those whose position the second base's
    // full index holds (built when missing). 1 done; -1 no tree data, no old
    // user index, a failed rebuild (the old tree files come back), a failed
    // reader, or a cancel in pass 1 or 2; -2 a cancel in pass 3. After a
    // failure once the tree was rebuilt no user index stays.
    std::int32_t Append(TBaseDriver& base, TBaseDriver& second, std::int32_t budget);

    // Bytes of a user index per game for the filter's bits and the games.
    static std::int32_t BytesPerGame(int bits, std::int64_t games);
    // 1 room beside the base, 2 room only in the temporary folder, -1 the
    // temporary folder too small, -2 the base's disk too small; the last
    // need in bytes.
    static std::int32_t CheckDiskSpace(bool full, int bits, TBaseDriver& base, std::uint64_t& need);

private:
    // The walk of every node; at each, `visit` with the move code that led
    // there (0 at the root). False when the progress display cancelled.
    template <class Visit>
    bool Walk(bool showProgress, Visit visit);
    bool CountPass(bool showProgress, int bits);
    void IndexNode(ARBOR_Tree* tree, std::uint32_t offset);

    TTreeStream stream_;
    TTreeGamer replayer_;
    TPositionPacker packer_;
    std::unique_ptr<TArrayFile> data_;
    TRepeatFilter filter_;
    std::vector<std::uint32_t> list_;
};

}  // namespace vqdb
