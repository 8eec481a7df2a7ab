// The union tree build: a counting pass of the repeat filter over the
// position hashes, then a pass that files every position met twice by its
// hash under its key, first in "_tt", from the second node on in "_ut".
#include "db/legacy/TUnionTreeBuilder.h"

#include <algorithm>
#include <array>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/TArrayFile.h"
#include "db/legacy/ModuleLoader.h"
#include "db/legacy/TraceLines.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/BaseTree.h"

namespace vqdb {
namespace {

// Builds an index from positions to the nodes that share them. Build binds the library and the
// packer, lets CountPass fill filter_, then rewinds and hands every node to IndexNode, which
// writes through the entries in bound_. Step moves stream_ and replayer_ together, so both passes
// visit the same positions in the same order. The two trees are open only within Build, while the
// module stays loaded until Release or the next Bind.
constexpr std::uint32_t kTwoNodes = 0x80000000u;

// AddInfo is given no key, so each call here follows an Add or Search of the wanted key in the
// same tree; keep that order. The words are stored little-endian whatever the host's byte order.
void AddWords(const TArborEntries& arbor, ARBOR_Tree* tree, const std::uint32_t* words, std::size_t n) {
    std::vector<std::uint8_t> bytes(n * 4);
    for (std::size_t i = 0; i < n; ++i) vqbytes::StoreLE32(bytes.data() + 4 * i, words[i]);
    arbor.AddInfo(tree, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

}  // namespace

TUnionTreeBuilder::TUnionTreeBuilder() = default;

TUnionTreeBuilder::~TUnionTreeBuilder() {
    Release();
}

bool TUnionTreeBuilder::Bind() {
    FreeLibrary(module_);
    module_ = nullptr;
    module_ = LoadTreeLibrary();
    BindEntry(module_, "CodeToPosition", codeToPosition_);
    BindEntry(module_, "PackPosition", bound_.PackPosition);
    BindEntry(module_, "CreateTree", bound_.CreateTree);
    BindEntry(module_, "OpenTree", bound_.OpenTree);
    BindEntry(module_, "CloseTree", bound_.CloseTree);
    BindEntry(module_, "Add", bound_.Add);
    BindEntry(module_, "Search", bound_.Search);
    BindEntry(module_, "AddInfo", bound_.AddInfo);
    return true;
}

void TUnionTreeBuilder::Release() {
    // The entry pointers are cleared along with the module, since they would otherwise lead into
    // unloaded code.
    data_.reset();
    FreeLibrary(module_);
    module_ = nullptr;
    bound_ = TArborEntries{};
    codeToPosition_ = nullptr;
}

bool TUnionTreeBuilder::Step() {
    std::uint8_t move[3];
    const std::int32_t flags = stream_.NextMove(move);
    if (flags & TTreeStream::kEnd) return false;
    // Pops and pushes both come before the move, because they must act on the position as it
    // stands before the move changes the board.
    for (int i = 0; i < stream_.Pops(); ++i) replayer_.PopPosition();
    for (int i = 0; i < stream_.Pushes(); ++i) replayer_.PushPosition();
    replayer_.ExecuteMove(move, 3);
    return true;
}

bool TUnionTreeBuilder::CountPass(bool showProgress, std::int32_t total) {
    if (showProgress) ProgressStart("Building UnionTree, pass 1 of 2 ...", 1000);
    replayer_.SetStartPosition();
    replayer_.SetMode(TTreeGamer::kModeHash);
    filter_.Init(kFilterBits);
    trace_.SetFileName(SearchTraceFile());
    trace_.WriteLine("Pass1 Start.");
    stream_.Rewind();
    for (;;) {
        // The hash is added before Step, so the start position counts too and the last one is not
        // lost: a walk of n moves adds n + 1 hashes.
        filter_.Add(replayer_.GetZobristKey());
        if (!Step()) break;
        if (showProgress && ProgressStep(stream_.GetOffset(), total) != 0) {
            ProgressEnd();
            return false;
        }
    }
    filter_.FreeOnce();
    if (showProgress) ProgressEnd();
    return true;
}

// A key's data grows as its nodes arrive. For nodes 5, 9 and 12, the first stores {5} in
// firstNodes, the second starts {5 | 0x80000000, 9} in unionTree, and the third makes that {3, 5,
// 9, 12}. Later nodes lengthen the list and raise its count.
void TUnionTreeBuilder::IndexNode(ARBOR_Tree* unionTree, ARBOR_Tree* firstNodes, std::uint32_t node) {
    const std::int32_t length = packer_.Pack(replayer_.GetPackedBoard());
    // The filter goes by hash alone. A position that only shares its hash with another one gets
    // into firstNodes, but its own key comes once and so never reaches unionTree.
    if (length <= 0 || !filter_.SeenTwice(replayer_.GetZobristKey())) return;
    const std::uint8_t* key = packer_.GetKey();
    // A result of 1 is taken to mean that the key was new to the tree; any other result sends the
    // node on to the union tree.
    if (bound_.Add(firstNodes, key, length) == 1) {
        AddWords(bound_, firstNodes, &node, 1);
        return;
    }
    std::int32_t bytes = 0;
    if (bound_.Add(unionTree, key, length) == 1) {
        const std::uint8_t* first = bound_.Search(firstNodes, key, length, &bytes);
        // When the first node cannot be read back, the current node fills both places.
        const std::uint32_t words[2] = {(first && bytes >= 4 ? vqbytes::LoadLE32(first) : node) | kTwoNodes,
                                        node};
        AddWords(bound_, unionTree, words, 2);
        return;
    }
    const std::uint8_t* data = bound_.Search(unionTree, key, length, &bytes);
    if (!data || bytes < 4) return;
    const std::uint32_t head = vqbytes::LoadLE32(data);
    if (head & kTwoNodes) {
        const std::uint32_t words[4] = {3, head & ~kTwoNodes, bytes >= 8 ? vqbytes::LoadLE32(data + 4) : 0,
                                        node};
        AddWords(bound_, unionTree, words, 4);
        return;
    }
    // The list is the tree's own: a count beyond its words takes the words.
    const std::uint32_t n = std::min<std::uint32_t>(head, static_cast<std::uint32_t>(bytes / 4 - 1));
    // buffer_ is reused between calls and only grows here, so it may be longer than the list and
    // the length n + 2 is passed on its own. With {3, 5, 9, 12} and node 20, n is 3 and the 5
    // words written are {4, 5, 9, 12, 20}.
    if (buffer_.size() < n + 2) buffer_.resize(n + 2);
    buffer_[0] = n + 1;
    for (std::uint32_t i = 0; i < n; ++i) buffer_[i + 1] = vqbytes::LoadLE32(data + 4 * (i + 1));
    buffer_[n + 1] = node;
    AddWords(bound_, unionTree, buffer_.data(), n + 2);
}

std::int32_t TUnionTreeBuilder::Build(TBaseDriver& base, bool showProgress) {
    data_.reset(OpenBaseTreeData(base));
    // Checked before Bind, so a base without a stored tree needs no tree library.
    if (!data_) return -1;
    Bind();
    // A tree library without its coding tables binds but gives no pack
    // table: Error 503, as in the newer build.
    if (!packer_.Bind(replayer_)) packer_.Open(replayer_);
    if (!stream_.Open(*data_, base.RecordCount())) return -1;
    const auto total = static_cast<std::int32_t>(data_->Count());
    if (!CountPass(showProgress, total)) return -1;

    replayer_.SetStartPosition();
    // The second pass needs both modes: the key for the packer and the hash for the filter's
    // answer.
    replayer_.SetMode(TTreeGamer::kModeKey | TTreeGamer::kModeHash);
    stream_.Rewind();
    const std::string name = base.GetBaseInfo().path.ToStdString();
    ARBOR_Tree* unionTree = bound_.CreateTree((name + "_ut").c_str(), kUnionBudget, 0);
    ARBOR_Tree* firstNodes = bound_.CreateTree((name + "_tt").c_str(), kFirstNodeBudget, 0);
    // Either handle may be null here, as one tree can be created and the other fail.
    auto close = [&] {
        if (unionTree) bound_.CloseTree(unionTree);
        if (firstNodes) bound_.CloseTree(firstNodes);
    };
    if (!unionTree || !firstNodes) {
        close();
        return -1;
    }
    if (showProgress) ProgressStart("Building UnionTree, pass 2 of 2 ...", 1000);
    try {
        for (;;) {
            // The offset is taken before Step reads the next move, so it numbers the node whose
            // position is on the board now.
            IndexNode(unionTree, firstNodes, static_cast<std::uint32_t>(stream_.GetOffset()));
            if (!Step()) break;
            if (showProgress && ProgressStep(stream_.GetOffset(), total) != 0) {
                close();
                ProgressEnd();
                return -1;
            }
        }
    } catch (...) {
        // The handles are locals of Build, so this is the last chance to close the trees before
        // the error leaves.
        close();
        if (showProgress) ProgressEnd();
        throw;
    }
    buffer_ = {};
    bound_.CloseTree(unionTree);
    bound_.CloseTree(firstNodes);
    filter_.Free();
    if (showProgress) ProgressEnd();
    return 1;
}

}  // namespace vqdb
