// The older build's union tree of a base: a tree of the tree library beside
// the base, name + "_ut", that maps each position met at two or more nodes
// of the base's stored tree to those nodes, in walk order. Element data
// (little-endian words): two nodes {first | 0x80000000, second}; more
// {count, nodes...}. A second tree, name + "_tt", keeps the first node of
// every position met twice by its hash and stays on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TTraceFile.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TRepeatFilter.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb {

class TArrayFile;
class TBaseDriver;

class TUnionTreeBuilder {
public:
    static constexpr std::int32_t kUnionBudget = 30000000;
    static constexpr std::int32_t kFirstNodeBudget = 70000000;
    static constexpr int kFilterBits = 28;

    TUnionTreeBuilder();
    ~TUnionTreeBuilder();
    TUnionTreeBuilder(const TUnionTreeBuilder&) = delete;
    TUnionTreeBuilder& operator=(const TUnionTreeBuilder&) = delete;

    // Loads the tree library and binds its eight entries (Error 1080 when
    // it does not load, 1081 for a missing entry); a module still held is
    // freed first.
    bool Bind();
    // The tree data and the module go.
    void Release();
    // 1 built; -1 the base has no stored tree (no files made), or a pass
    // was cancelled (the trees of pass 2 are closed).
    std::int32_t Build(TBaseDriver& base, bool showProgress);
    void* Module() const { return module_; }

private:
    // The repeat filter's counting walk; false when cancelled.
    bool CountPass(bool showProgress, std::int32_t total);
    // The current node's position into "_tt" or "_ut".
    void IndexNode(ARBOR_Tree* unionTree, ARBOR_Tree* firstNodes, std::uint32_t node);
    // The next move of the walk, replayed; false at the end of the tree.
    bool Step();

    std::unique_ptr<TArrayFile> data_;
    TTreeStream stream_;
    TTreeGamer replayer_;
    TPositionPacker packer_;
    TRepeatFilter filter_;
    void* module_ = nullptr;
    TArborEntries bound_{};
    decltype(&::CodeToPosition) codeToPosition_ = nullptr;
    std::vector<std::uint32_t> buffer_;
    TTraceFile trace_;
};

}  // namespace vqdb
