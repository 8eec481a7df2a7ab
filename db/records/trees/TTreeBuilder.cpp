// The user and full index builds: the counting pass of the repeat filter,
// the disk space question, the indexing walk and the files' final place.
#include "db/records/trees/TTreeBuilder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TNodeMarks.h"

namespace vqdb {
namespace {

// Offsets stored in an element must stay below 2^31, since bit 31 is the end mark. A list of the
// nodes 5 and 9 is stored as 0x00000005, 0x80000009.
constexpr std::uint32_t kLast = 0x80000000u;

// The type becomes one character, so it must lie in 0..9: the user elements of a base of type 3
// end in ".ue3".
std::string IndexFile(const std::string& name, bool full, bool elements, std::int32_t type) {
    return name + (full ? (elements ? ".fe" : ".fh") : (elements ? ".ue" : ".uh")) +
           static_cast<char>('0' + type);
}

// The results of unlink are ignored, so a file that is not there is no error. The tree must be
// closed first, because closing it writes a finished index.
void RemoveIndex(const std::string& name, bool full, std::int32_t type) {
    ::unlink(IndexFile(name, full, true, type).c_str());
    ::unlink(IndexFile(name, full, false, type).c_str());
}

// An empty progress display, started and ended at once.
void EmptyProgress(bool showProgress) {
    if (!showProgress) return;
    ProgressStart("", 1);
    ProgressEnd();
}

}  // namespace

TTreeBuilder::TTreeBuilder() = default;
TTreeBuilder::~TTreeBuilder() = default;

// The estimate falls as the filter gets more bits per game. For 2^20 games and 26 bits, t is 1 and
// k is 26 - 1 - 23 = 2, which gives 480 bytes. A negative k takes the first entry, a k above 6 the
// last one.
std::int32_t TTreeBuilder::BytesPerGame(int bits, std::int64_t games) {
    // The logarithm of 0 has no value that could be converted to int, so an empty base leaves
    // before it.
    if (games <= 0) return 730;
    const int t = static_cast<int>(std::log2(static_cast<double>(games)) - 19.0);
    const int k = bits - t - 23;
    static constexpr std::int32_t kBytes[7] = {730, 565, 480, 325, 290, 135, 78};
    return k < 0 ? 730 : kBytes[k > 6 ? 6 : k];
}

// A full index is tested only beside the base. A user index tries the base's disk, then the
// temporary folder with the same need, then the base's disk again with 45 bytes a game for the
// move back. The last figure tested stays in need, and Build puts it in its message.
std::int32_t TTreeBuilder::CheckDiskSpace(bool full, int bits, TBaseDriver& base, std::uint64_t& need) {
    const auto games = static_cast<std::uint64_t>(std::max(base.RecordCount(), 0));
    const std::string name = base.GetBaseInfo().path.ToStdString();
    const std::uint64_t baseFree = GetFreeSpaceForPath(name);
    if (full) {
        need = games * 730;
        return baseFree >= need ? 1 : -2;
    }
    need = games * static_cast<std::uint64_t>(BytesPerGame(bits, static_cast<std::int64_t>(games)));
    if (baseFree >= need) return 1;
    if (GetTempFreeSpace() < need) return -1;
    need = games * 45;
    return baseFree >= need ? 2 : -2;
}

// Both passes of Build and the last pass of Append run through this loop, so they meet the nodes
// in the same order and at the same stream offsets. The visitor runs after the move, when the
// replayer and the stream stand on the same node.
template <class Visit>
bool TTreeBuilder::Walk(bool showProgress, Visit visit) {
    const auto total = static_cast<std::int32_t>(data_->Count());
    stream_.Rewind();
    visit(std::uint8_t{0});
    std::uint8_t move[3];
    for (;;) {
        const std::int32_t flags = stream_.NextMove(move);
        // The pops come first to bring back the position where the new branch starts. The pushes
        // must precede the move, since they save the position that the later siblings start from.
        for (int i = 0; i < stream_.Pops(); ++i) replayer_.PopPosition();
        if (flags & TTreeStream::kEnd) return true;
        for (int i = 0; i < stream_.Pushes(); ++i) replayer_.PushPosition();
        replayer_.ExecuteMove(move, 3);
        // A nonzero answer cancels and leaves the replayer inside the tree, so a new walk has to
        // set the start position first.
        if (showProgress && ProgressStep(stream_.GetOffset(), total) != 0) return false;
        visit(move[0]);
    }
}

bool TTreeBuilder::CountPass(bool showProgress, int bits) {
    replayer_.SetStartPosition();
    // SetMode resets the hash to the start position whatever the board holds, so the replayer has
    // to be back at the root before this call.
    replayer_.SetMode(TTreeGamer::kModeHash);
    filter_.Init(bits);
    const bool done = Walk(showProgress, [&](std::uint8_t) { filter_.Add(replayer_.GetZobristKey()); });
    // The outcome is kept first so that this also runs after a cancel. What the filter still holds
    // afterwards must serve the SeenTwice calls of the indexing walk.
    filter_.FreeOnce();
    return done;
}

// One offset is added to the element of the current position. If the element holds 5 and 9 with
// the mark on 9, offset 14 turns it into 5, 9, 14 with the mark on 14.
void TTreeBuilder::IndexNode(ARBOR_Tree* tree, std::uint32_t offset) {
    const TArborEntries& arbor = ArborEntries();
    const std::int32_t length = packer_.Pack(replayer_.GetPackedBoard());
    if (length <= 0) return;
    const std::uint8_t* key = packer_.GetKey();
    const std::int32_t added = arbor.Add(tree, key, length);
    if (added == 1) {
        list_.assign(1, offset | kLast);
    } else if (added == 0) {
        std::int32_t bytes = 0;
        const std::uint8_t* data = arbor.Search(tree, key, length, &bytes);
        list_.clear();
        // The old marks are stripped, as only the new last entry may carry one. The loop ends at
        // the mark or when fewer than 4 bytes remain, and null data gives an empty list. The copy
        // by memcpy needs no alignment of the data.
        for (std::int32_t i = 0; data && i + 4 <= bytes; i += 4) {
            std::uint32_t entry;
            std::memcpy(&entry, data + i, 4);
            list_.push_back(entry & ~kLast);
            if (entry & kLast) break;
        }
        list_.push_back(offset | kLast);
    } else {
        return;
    }
    arbor.AddInfo(tree, reinterpret_cast<const std::uint8_t*>(list_.data()),
                  static_cast<std::int32_t>(list_.size() * 4));
}

std::int32_t TTreeBuilder::Build(TBaseDriver& base, bool showProgress, int bits, std::int32_t budget,
                                 bool full) {
    if (CheckBaseTree(base) != 1) {
        EmptyProgress(showProgress);
        return -1;
    }
    std::uint64_t need = 0;
    std::int32_t r = CheckDiskSpace(full, bits, base, need);
    if (r < 0) {
        const std::string text = FormatMessage(r == -1 ? 926u : 925u, need / 1024);
        if (ShowMessageDlg(text.c_str(), 0, 20) == 3) {
            EmptyProgress(showProgress);
            return -2;
        }
        // After any other answer a full index is still built beside the base and a user index
        // under a temporary name.
        r = full ? 1 : 2;
    }
    data_.reset(OpenBaseTreeData(base));
    if (!data_) {
        EmptyProgress(showProgress);
        return -1;
    }
    packer_.Open(replayer_);
    stream_.Open(*data_, base.RecordCount());
    const std::int32_t type = base.BaseType();

    // A full index takes nodes without asking the filter, so the counting pass is left out for it.
    if (!full) {
        if (showProgress) ProgressStart(GetMessageText(1090).c_str(), 1000);
        bool counted = false;
        try {
            counted = CountPass(showProgress, bits);
        } catch (...) {
            if (showProgress) ProgressEnd();
            throw;
        }
        if (showProgress) ProgressEnd();
        if (!counted) return -1;
    }

    replayer_.SetStartPosition();
    // The packed key is what IndexNode stores; the hash is needed only to ask the filter, hence
    // only for a user index.
    replayer_.SetMode(full ? TTreeGamer::kModeKey : TTreeGamer::kModeKey | TTreeGamer::kModeHash);
    std::string name = base.GetBaseInfo().path.ToStdString();
    if (r == 2) {
        // The temporary name without its extension; its empty placeholder
        // goes, the index files take the name.
        const std::string placeholder = MakeTempFileName().ToStdString();
        ::unlink(placeholder.c_str());
        // IndexFile adds its own extension, so "ab.tmp" becomes "ab" and then "ab.ue" with the
        // digit.
        name = placeholder.substr(0, placeholder.rfind('.'));
    }
    const TArborEntries& arbor = ArborEntries();
    ARBOR_Tree* tree = full ? arbor.CreateFullTree(name.c_str(), budget, type)
                            : arbor.CreateTree(name.c_str(), budget, type);
    if (!tree) {
        EmptyProgress(showProgress);
        return -1;
    }
    // A tree has to be closed by the call that matches the one that created it.
    auto close = [&] { full ? arbor.CloseFullTree(tree) : arbor.CloseTree(tree); };
    if (showProgress) ProgressStart(GetMessageText(full ? 1095 : 1091).c_str(), 1000);
    bool walked = false;
    try {
        walked = Walk(showProgress, [&](std::uint8_t code) {
            if (code == kCodeNullMove) return;
            if (!full && !filter_.SeenTwice(replayer_.GetZobristKey())) return;
            IndexNode(tree, static_cast<std::uint32_t>(stream_.GetOffset()));
        });
    } catch (...) {
        // Damaged tree data (1020) or another error: no partial index stays.
        close();
        RemoveIndex(name, full, type);
        if (showProgress) ProgressEnd();
        throw;
    }
    if (!walked) {
        // A cancelled walk leaves no index that looks complete.
        close();
        RemoveIndex(name, full, type);
        if (showProgress) ProgressEnd();
        return -1;
    }
    close();
    // The files can move only after close has finished them. An old index under the target name is
    // removed before each move.
    if (r == 2) {
        const std::string target = base.GetBaseInfo().path.ToStdString();
        for (const bool elements : {true, false}) {
            const std::string to = IndexFile(target, false, elements, type);
            ::unlink(to.c_str());
            MoveFileNamed(to, IndexFile(name, false, elements, type));
        }
    }
    if (showProgress) ProgressEnd();
    return 1;
}

std::int32_t TTreeBuilder::Append(TBaseDriver& base, TBaseDriver& second, std::int32_t budget) {
    TNodeMarks marks;
    marks.PrepareAppend(base, second, budget, true);
    if (!marks.HasBitmap()) return -1;
    const std::string name = base.GetBaseInfo().path.ToStdString();
    const std::int32_t type = base.BaseType();
    auto dropIndex = [&] { RemoveIndex(name, false, type); };
    // The marks go by offsets in the rebuilt tree, so its data is opened only after PrepareAppend.
    data_.reset(OpenBaseTreeData(base));
    if (!data_) {
        dropIndex();
        return -1;
    }
    packer_.Open(replayer_);
    stream_.Open(*data_, base.RecordCount());
    replayer_.SetStartPosition();
    // The bitmap chooses the nodes here, so no hash is kept.
    replayer_.SetMode(TTreeGamer::kModeKey);
    const TArborEntries& arbor = ArborEntries();
    ARBOR_Tree* tree = arbor.CreateTree(name.c_str(), budget, type);
    if (!tree) {
        dropIndex();
        return -1;
    }
    ProgressStart(FormatMessage(1093, 3, 3).c_str(), 1000);
    bool walked = false;
    try {
        walked = Walk(true, [&](std::uint8_t) {
            if (marks.IsMarked(static_cast<std::uint32_t>(stream_.GetOffset())))
                IndexNode(tree, static_cast<std::uint32_t>(stream_.GetOffset()));
        });
    } catch (...) {
        arbor.CloseTree(tree);
        dropIndex();
        ProgressEnd();
        throw;
    }
    arbor.CloseTree(tree);
    if (!walked) {
        // Closing finished a partial index: it goes.
        dropIndex();
        ProgressEnd();
        return -2;
    }
    ProgressEnd();
    return 1;
}

}  // namespace vqdb
