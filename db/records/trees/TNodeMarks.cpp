// The marking passes of an append to a user index.
#include "db/records/trees/TNodeMarks.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TTreeFileSet.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

// A record size of 1 makes Count the length in bytes. A file that does not open gives -1, which
// the bitmap size formula (-1 + 31) / 32 turns into 0 words.
std::int64_t FileLength(const std::string& path) {
    std::unique_ptr<TDiskFile> file = TDiskFile::OpenNamed(-1, path, kAccessRead, kShareRead);
    if (!file) return -1;
    file->SetRecordSize(1);
    return static_cast<std::int64_t>(file->Count());
}

// Works for the single digits 0 to 9; a larger type would give a character beyond '9'.
std::string Digit(std::int32_t type) {
    return std::string(1, static_cast<char>('0' + type));
}

}  // namespace

// Scans the elements of the index one after another. An element is a list of 32-bit words whose
// last word has the top bit set; the lower 31 bits are a node's offset in the tree data. The words
// 0x00000040 and 0x80000090 therefore mark the nodes at 0x40 and 0x90.
bool TNodeMarks::CollectFromTree(std::int64_t dataLength, ARBOR_Tree* index, bool showProgress) {
    // One bit per data byte, rounded up to whole words: 33 bytes need 2 words.
    bitmap_.assign(static_cast<std::size_t>((dataLength + 31) / 32), 0);
    const TArborEntries& arbor = ArborEntries();
    const std::int32_t n = arbor.StartSerialScanning(index);
    std::int32_t count = 0;
    while (const std::uint8_t* data = arbor.GetNext(index)) {
        ++count;
        std::uint32_t first;
        std::memcpy(&first, data, 4);
        // A top bit in the first word means a list of one node, which is no transposition and
        // stays unmarked.
        if (!(first & 0x80000000u)) {
            for (std::size_t i = 0;; ++i) {
                std::uint32_t entry;
                std::memcpy(&entry, data + 4 * i, 4);
                MarkNode(bitmap_, entry & 0x7FFFFFFFu);
                if (entry & 0x80000000u) break;
            }
        }
        if (showProgress && ProgressStep(count, n) != 0) {
            // A half-filled bitmap would look like a finished one to HasBitmap, so it is dropped.
            bitmap_.clear();
            cancelled_ = true;
            return false;
        }
    }
    return true;
}

// When the index does not open, cancelled_ stays false; this lets PrepareAppend tell that case
// from a cancel. The index is closed on both outcomes of the scan.
bool TNodeMarks::Collect(std::int64_t dataLength, const std::string& name, std::int32_t number,
                         std::int32_t budget, bool showProgress) {
    const TArborEntries& arbor = ArborEntries();
    ARBOR_Tree* index = arbor.OpenTree(name.c_str(), budget, 1, number);
    if (!index) return false;
    const bool done = CollectFromTree(dataLength, index, showProgress);
    arbor.CloseTree(index);
    return done;
}

// Walks the old tree move by move and makes the new stream take the same path, so both stand on
// the same position whenever a mark is copied. Siblings in the new tree are stepped over until the
// old move turns up.
void TNodeMarks::TransferMarks(TNodeBitmap& marks, const TNodeBitmap& old, TArrayFile& newData,
                               TArrayFile& oldData, std::int32_t newCount, std::int32_t oldCount,
                               bool showProgress) {
    TTreeStream olds, news;
    olds.Open(oldData, oldCount);
    news.Open(newData, newCount);
    olds.Rewind();
    news.Rewind();
    const auto total = static_cast<std::int32_t>(oldData.Count());
    // One counter per open branch of the old tree: the pushes the new stream made while following
    // it. If the matched moves of a branch pushed 1, 0 and 2 times, leaving that branch takes 3
    // calls of Back.
    std::vector<std::int32_t> stack{0};
    std::uint8_t om[3], nm[3];
    for (;;) {
        // Tested before the next move is read, so the root is covered as well as the node reached
        // by the previous round.
        if (IsNodeMarked(old, static_cast<std::uint32_t>(olds.GetOffset())))
            MarkNode(marks, static_cast<std::uint32_t>(news.GetOffset()));
        const std::int32_t flags = olds.NextMove(om);
        if (showProgress && ProgressStep(olds.GetOffset(), total) != 0) {
            cancelled_ = true;
            return;
        }
        if (flags & TTreeStream::kEnd) return;
        for (int i = 0; i < olds.Pops() && !stack.empty(); ++i) {
            for (std::int32_t k = 0; k < stack.back(); ++k) news.Back();
            stack.pop_back();
        }
        for (int i = 0; i < olds.Pushes(); ++i) stack.push_back(0);
        // Keeps a counter at the bottom, since back() on an empty vector would be undefined.
        if (stack.empty()) stack.push_back(0);
        const auto size = static_cast<std::size_t>(olds.StepBytes());
        for (;;) {
            const std::int32_t nflags = news.NextMove(nm);
            // Siblings are expected in ascending order of their first byte. A greater byte, or the
            // end of the stream, means the new tree lacks a path of the old one.
            if ((nflags & TTreeStream::kEnd) || nm[0] > om[0]) throw fException(0u);
            if (std::memcmp(nm, om, size) == 0) {
                // Only the pushes of the matching move are counted; those of a rejected sibling
                // are undone at once by the Back below.
                stack.back() += news.Pushes();
                break;
            }
            news.Back();
        }
    }
}

// The marks are built in local objects and reach bitmap_ in the last step, so a return before that
// leaves HasBitmap false. Up to the rebuild a failure keeps the old tree and user index; after it
// the user index goes, because its offsets belong to the old tree data.
void TNodeMarks::PrepareAppend(TBaseDriver& base, TBaseDriver& second, std::int32_t budget,
                               bool showProgress) {
    bitmap_.clear();
    cancelled_ = false;
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) return;
    const std::string own = base.GetBaseInfo().path.ToStdString();
    const std::int32_t type = base.BaseType();
    auto deleteUserIndex = [&] {
        ::unlink((own + ".ue" + Digit(type)).c_str());
        ::unlink((own + ".uh" + Digit(type)).c_str());
    };

    // Pass 1: the transposition nodes of the old user index.
    if (showProgress) ProgressStart(FormatMessage(1093, 1, 3).c_str(), 10000);
    TNodeMarks old;
    const bool collected =
        old.Collect(FileLength(names.data), own, type, static_cast<std::int32_t>(budget * 0.8), showProgress);
    if (showProgress) ProgressEnd();
    if (!collected) {
        cancelled_ = old.cancelled_;
        return;
    }

    // The old tree aside, the new one built; a failed build brings the old
    // files back.
    const std::string oldData = own + ".tod", oldIndex = own + ".toi";
    CopyFileNamed(oldData, names.data);
    CopyFileNamed(oldIndex, names.index);
    // Taken before the old index file is deleted; it has 4 bytes per entry, so 400 bytes give a
    // count of 100.
    const std::int32_t oldCount = static_cast<std::int32_t>(FileLength(names.index) / 4);
    ::unlink(names.data.c_str());
    ::unlink(names.index.c_str());
    // Whatever the failed build left is removed first, so the old files can move back to their
    // names.
    auto restore = [&] {
        DeleteBaseTree(base);
        ::unlink(names.data.c_str());
        ::unlink(names.index.c_str());
        MoveFileNamed(names.data, oldData);
        MoveFileNamed(names.index, oldIndex);
    };
    try {
        if (BuildBaseTree(base) != 1 || CheckBaseTree(base) != 1) {
            restore();
            return;
        }
    } catch (...) {
        restore();
        throw;
    }
    ::unlink(oldIndex.c_str());

    // Pass 2: the old marks carried to the new tree.
    TTreeFileNames fresh;
    // The names are looked up again for the rebuilt tree, and the lengths below are those of the
    // new files.
    FindTreeFiles(base, fresh);
    const std::int32_t newCount = static_cast<std::int32_t>(FileLength(fresh.index) / 4);
    std::unique_ptr<TDiskFile> oldFile = TDiskFile::OpenNamed(-1, oldData, kAccessRead, kShareRead);
    if (!oldFile) FatalError(Err::ArrayCreationOfArrayFromNull);
    oldFile->SetRecordSize(1);
    std::unique_ptr<TArrayFile> newFile(OpenBaseTreeData(base));
    // Sized by the new data, as the marks are offsets in the new tree; MarkNode ignores an offset
    // beyond the last word.
    TNodeBitmap marks(static_cast<std::size_t>((FileLength(fresh.data) + 31) / 32), 0);
    try {
        if (showProgress) ProgressStart(FormatMessage(1093, 2, 3).c_str(), 1);
        if (newFile) TransferMarks(marks, old.bitmap_, *newFile, *oldFile, newCount, oldCount, showProgress);
        if (showProgress) ProgressEnd();
    } catch (...) {
        if (showProgress) ProgressEnd();
        // The file is closed before it is deleted; the exception then goes on to the caller.
        oldFile.reset();
        ::unlink(oldData.c_str());
        deleteUserIndex();
        throw;
    }
    oldFile.reset();
    newFile.reset();
    ::unlink(oldData.c_str());
    // A cancelled transfer leaves the marks incomplete, so they are given up together with the
    // user index.
    if (cancelled_ || marks.empty()) {
        deleteUserIndex();
        return;
    }

    // The positions of the second base's games.
    if (!TTreeFileSet().IsFullTree(second) && TTreeBuilder().Build(second, false, 24, 5000000, true) != 1) {
        deleteUserIndex();
        return;
    }
    TFullTreeReader reader;
    // Adds its marks to those already carried over, so the result is the union of both sources.
    if (!reader.Run(base, second, marks)) {
        deleteUserIndex();
        return;
    }
    bitmap_ = std::move(marks);
}

// Both pointers are set before Open, which reads second_ to find the full index.
bool TFullTreeReader::Run(TBaseDriver& base, TBaseDriver& second, TNodeBitmap& bitmap) {
    bitmap_ = &bitmap;
    second_ = &second;
    if (!Open(base)) return false;
    return TTreeProcessor::Run(1, 4, 4, true);
}

// Tries the index beside the second base first, then the one at its separate tree path, if it has
// one. The index belongs to the reader from here on.
bool TFullTreeReader::Open(TBaseDriver& base) {
    const TBaseInfo info = second_->GetBaseInfo();
    index_ = ArborEntries().OpenFullTree(info.path.ToStdString().c_str(), 7000000, 1, second_->BaseType());
    if (!index_ && !info.treePath.View().empty())
        index_ =
            ArborEntries().OpenFullTree(info.treePath.ToStdString().c_str(), 7000000, 1, info.treeBaseType);
    if (!index_) return false;
    packer_.Open(replayer_);
    if (TTreeProcessor::Open(base)) return true;
    // The walk will not start, so the index opened above is closed here.
    Finish();
    return false;
}

// Packs the node's position once; WantsPosition searches with this key and length, so it depends
// on this call having been made for the same node.
void TFullTreeReader::OnNode() {
    length_ = packer_.Pack(replayer_.GetPackedBoard());
}

// A hit in the full index is enough; the data found is not read.
bool TFullTreeReader::WantsPosition() {
    if (NullMove() || length_ <= 0 || !index_) return false;
    std::int32_t bytes = 0;
    return ArborEntries().Search(index_, packer_.GetKey(), length_, &bytes) != nullptr;
}

void TFullTreeReader::OnPosition() {
    if (bitmap_) MarkNode(*bitmap_, static_cast<std::uint32_t>(stream_.GetOffset()));
}

// Clearing the pointer makes a second call harmless, as Open may already have called it after a
// failure.
void TFullTreeReader::Finish() {
    if (index_) ArborEntries().CloseFullTree(index_);
    index_ = nullptr;
}

}  // namespace vqdb
