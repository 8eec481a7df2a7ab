// Version-5 tree file set: names, creation, opening, flushing and closing.
#include "arbor/TByteTree5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/Files.h"

namespace arbor {

namespace {

using vqtrees::EDiskBlocksError;

// Manages the two files of a version-5 tree, an element file of pages and an index file of branch
// tables, and the memory that mirrors them. Opening checks both files and turns the index's
// relative offsets into pointers within one table block. Flushing goes the other way: it writes
// pages and tables, then the index with the root reference at its end, then the element header.
// fileState_ steers this: 0 means no files yet, 2 files in place, 1 closed. Damage found later
// blocks changes until the tree is read or created anew.
constexpr int32_t kMagicOffset = 24;
constexpr int32_t kCountOffset = 4;
constexpr int32_t kParamOffset = 32;
// Bounds the recursion of ConvertTable: depths 0 to 32 are accepted.
constexpr int kMaxDepth = 33;

using vqbase::FileExists;
using vqtrees::FailPath;

}  // namespace

std::string TByteTree5::Now() {
    return vqtrees::LogTime();
}

namespace {

// Reads a whole file; false when it cannot be opened, EDiskBlocksError when
// it cannot be read.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
    const vqbase::TReadResult r = vqbase::ReadWholeFile(name, out);
    if (!r.Opened) {
        // The error is handed on in errno, which ReadFiles puts into its exception.
        errno = r.Error;
        return false;
    }
    if (!r.Ok) FailPath("Cannot read", name, r.Error);
    return true;
}

}  // namespace

TByteTree5::TByteTree5(int32_t budget, vqtrees::TDiskBlocks::TFlavor flavor)
    : elements_(flavor), work_(1024), budget_(budget) {
    ResetCounters();
}

// Does not call Flush: changes still in memory reach the files only if Close ran before.
TByteTree5::~TByteTree5() {
    FreeMemory();
    RemoveSpillFolder();
}

// Returns to the state of a tree without files. The name, the parameter block and the budget are
// left as they are.
void TByteTree5::ResetCounters() {
    bytesHeld_ = 0;
    pageBytes_ = 0;
    tableBlockSize_ = 0;
    elementCount_ = 0;
    pageCount_ = 0;
    lastPushed_ = 0;
    scanOnce_ = false;
    fileState_ = 0;
    buildState_ = 0;
    root_ = TRef{};
    freeBlocks_.clear();
}

void TByteTree5::Log(const std::string& text) const {
    vqtrees::LogLine(display_, text);
}

void TByteTree5::ShowState() const {
    vqtrees::ShowTreeState(display_, name_, elementCount_, bytesHeld_);
}

void TByteTree5::AttachDisplay(TTreeDisplay* display) {
    display_ = display;
    // A null display detaches the current one.
    if (display) display->SetTree(this);
}

void TByteTree5::SetExtensions(std::string index, std::string element) {
    indexExtension_ = std::move(index);
    elementExtension_ = std::move(element);
}

void TByteTree5::BuildFileNames() {
    // Temporary pairs have fixed extensions. Otherwise the name "book" with extension "hsh" gives
    // "book.hsh".
    if (temporaryPair_ >= 0) {
        indexFileName_ = TemporaryName(temporaryFolder_, "hsh", temporaryPair_);
        elementFileName_ = TemporaryName(temporaryFolder_, "elm", temporaryPair_);
        return;
    }
    indexFileName_ = name_ + "." + indexExtension_;
    elementFileName_ = name_ + "." + elementExtension_;
}

bool TByteTree5::IsOwnMagic(const uint8_t* bytes) {
    return std::memcmp(bytes, kMagic, 8) == 0;
}

// Touches no file: the pair is created by the first Flush, which finds fileState_ 0. An empty name
// is refused before the current tree is freed.
bool TByteTree5::CreateTree(const std::string& name) {
    if (name.empty()) return false;
    FreeMemory();
    ResetCounters();
    temporaryPair_ = -1;
    damaged_ = false;
    name_ = name;
    BuildFileNames();
    Log(Now() + " Create: " + name);
    ShowState();
    return true;
}

int TByteTree5::OpenTemporary(const std::string& folder, int k, bool readOnly) {
    const int keepPair = temporaryPair_;
    const std::string keepFolder = temporaryFolder_;
    temporaryPair_ = k;
    temporaryFolder_ = folder;
    BuildFileNames();
    // Both files are looked for before anything is freed, so result 1 leaves the tree in memory as
    // it was. Result 2 comes after the old tree is gone.
    if (!FileExists(indexFileName_) || !FileExists(elementFileName_)) {
        temporaryPair_ = keepPair;
        temporaryFolder_ = keepFolder;
        BuildFileNames();
        return 1;
    }
    FreeMemory();
    ResetCounters();
    name_ = indexFileName_;
    if (!ReadFiles(readOnly)) return 2;
    Log(Now() + " Open: " + indexFileName_);
    ShowState();
    return 0;
}

int TByteTree5::OpenTree(const std::string& name, bool readOnly) {
    if (name.empty()) return 1;
    // Cleared before the names are built, since BuildFileNames would otherwise choose the
    // temporary pair and ignore the name.
    temporaryPair_ = -1;
    const std::string keep = name_;
    name_ = name;
    BuildFileNames();
    if (!FileExists(indexFileName_) || !FileExists(elementFileName_)) {
        name_ = keep;
        BuildFileNames();
        return 1;
    }
    FreeMemory();
    ResetCounters();
    if (!ReadFiles(readOnly)) return 2;
    Log(Now() + " Open: " + name);
    ShowState();
    return 0;
}

bool TByteTree5::Reopen(bool readOnly) {
    // Handles let go of their records first, because the pages are freed next. Everything is then
    // read anew from the files.
    if (treeData_) treeData_->UnloadAll();
    FreeMemory();
    if (elements_.IsOpen()) elements_.Close();
    ResetCounters();
    BuildFileNames();
    return ReadFiles(readOnly);
}

// Returns false when the files are no valid version-5 tree and throws on input or output errors.
// fileState_ becomes 2 only after every check has passed.
bool TByteTree5::ReadFiles(bool readOnly) {
    FreeMemory();
    freeBlocks_.clear();
    damaged_ = false;
    try {
        elements_.Open(elementFileName_, readOnly);
    } catch (const EDiskBlocksError& e) {
        // Code 0 marks an error of content, not of the system; system errors go on to the caller.
        if (e.Code() != 0) throw;
        return false;  // shorter than its header
    }
    // Every page is padded to whole blocks: a file of another size was cut.
    if (elements_.FileEnd() % vqtrees::TDiskBlocks::kBlockSize != 0) {
        elements_.Close();
        return false;
    }
    const auto& header = elements_.Header();
    elementCount_ = static_cast<int32_t>(LoadLE32(header.data() + kCountOffset));
    std::memcpy(params_.data(), header.data() + kParamOffset, kParamSize);
    if (!IsOwnMagic(header.data() + kMagicOffset)) {
        elements_.Close();
        return false;
    }
    std::vector<uint8_t> index;
    if (!ReadWholeFile(indexFileName_, index)) FailPath("Cannot open", indexFileName_, errno);
    const int64_t size = static_cast<int64_t>(index.size());
    // The smallest index has 144 bytes: 128 of header, 8 zero bytes and the 8-byte root reference.
    // The upper limit keeps offsets within 32 bits.
    if (size < kHeaderSize + 16 || size > INT32_MAX || !IsOwnMagic(index.data() + kMagicOffset)) {
        elements_.Close();
        elementCount_ = 0;
        return false;
    }
    std::memcpy(indexHeader_.data(), index.data(), kHeaderSize);
    // The table block holds the bytes from offset 128 to the root reference,
    // so a relative offset r names block entry r / 8.
    const int32_t t = static_cast<int32_t>(size - kHeaderSize - kRefBytes);
    std::vector<uint8_t> raw(index.begin() + kHeaderSize, index.begin() + kHeaderSize + t);
    TRef root = LoadRef(index.data() + size - kRefBytes);
    // Sized once, before conversion: references keep pointers to these entries, and a later resize
    // would leave them dangling.
    tableBlock_.assign(static_cast<size_t>(t / kRefBytes), TRef{});
    std::vector<bool> seen(tableBlock_.size());
    bool good = true;
    // The tables fill the block after its 8 zero bytes, each reached once
    // from the root; a tree of one page or none has no tables.
    if (root.IsBranch()) {
        // The check starts at entry 1, because ConvertTable refuses offsets below 8 and so never
        // marks entry 0. An unmarked later entry belongs to no table and makes the index invalid.
        good = ConvertTable(root, raw, t, 0, seen) &&
               std::all_of(seen.begin() + 1, seen.end(), [](bool b) { return b; });
    } else if (t != kRefBytes) {
        good = false;
    } else if (root.address == 0) {
        // Address 0 is how Flush stores the root of an empty tree.
        root.Clear();
        root.key = 255;
    } else {
        good = DiskRefFits(root);
    }
    if (!good) {
        // The partly converted block is dropped; root_ has not been assigned yet, so nothing in
        // the tree points into it.
        tableBlock_.clear();
        elements_.Close();
        elementCount_ = 0;
        return false;
    }
    root_ = root;
    tableBlockSize_ = t;
    bytesHeld_ = t;
    fileState_ = 2;
    return true;
}

// Turns the table at the reference's relative offset into block entries whose
// branch children point into the block. Children lie before their parents, so
// each step goes to lower offsets and no table is reached twice.
bool TByteTree5::ConvertTable(TRef& ref, const std::vector<uint8_t>& raw, int32_t limit, int depth,
                              std::vector<bool>& seen) {
    const int64_t offset = ref.address;
    const int entries = ref.EntryCount();
    // The table has to start on an 8-byte step past the zero entry and end by the limit. At offset
    // 8 with two entries it takes bytes 8 to 23, so the limit must be at least 24. The sum is made
    // in 64 bits and cannot wrap. A direct table has exactly 256 entries and no ranges.
    if (depth >= kMaxDepth || offset < kRefBytes || offset % kRefBytes != 0 ||
        offset + int64_t{entries} * kRefBytes > limit || ref.RangeCount() > entries ||
        (ref.IsDirectTable() && (entries != 256 || ref.RangeCount() != 0)) || (ref.flags & 0x1F) != 0)
        return false;
    const size_t first = static_cast<size_t>(offset / kRefBytes);
    for (size_t i = first; i < first + static_cast<size_t>(entries); ++i) {
        // An entry marked before means overlapping or shared tables.
        if (seen[i]) return false;
        seen[i] = true;
    }
    for (int i = 0; i < entries; ++i) {
        TRef e = LoadRef(raw.data() + offset + i * kRefBytes);
        if (e.IsBranch()) {
            e.flags |= kRefInBlock;
            // This table's own offset is the child's limit. With a parent at 24, a child at 8 with
            // two entries ends at 24 and is accepted; one at 16 would end at 32 and is refused.
            if (!ConvertTable(e, raw, static_cast<int32_t>(offset), depth + 1, seen)) return false;
        } else if (e.address == 0) {
            e.Clear();
        } else if (!DiskRefFits(e)) {
            return false;
        }
        tableBlock_[first + static_cast<size_t>(i)] = e;
    }
    // From here the reference is followed by pointer, so the file offset is cleared.
    ref.ptr = &tableBlock_[first];
    ref.address = 0;
    ref.flags |= kRefInBlock;
    return true;
}

// Tests a page reference without reading the page. Address 128 can pass, 64 lies too low and 160
// is no multiple of 64. The end is computed in 64 bits, so a high address cannot wrap round the
// test.
bool TByteTree5::DiskRefFits(const TRef& ref) const {
    // A large page's size code covers its header; the rest is checked when it loads.
    return (ref.flags & kRefOnDisk) != 0 && ref.address % 64 == 0 && ref.address >= 128 && ref.b6 >= 1 &&
           int64_t{ref.address} + DiskSizeCode(ref) <= elements_.FileEnd();
}

void TByteTree5::FailDamaged() {
    // Set before the throw, so that CheckWritable refuses changes even if the caller catches the
    // exception.
    damaged_ = true;
    throw EDiskBlocksError("Damaged tree file \"" + elementFileName_ + "\"", elementFileName_, 0);
}

void TByteTree5::CheckWritable() const {
    if (damaged_)
        throw EDiskBlocksError("Damaged tree file \"" + elementFileName_ + "\": the change is not stored",
                               elementFileName_, 0);
}

int TByteTree5::CreateFiles() {
    auto& header = elements_.Header();
    // Count, parameters and magic are put into the header before the element file is created.
    StoreLE32(header.data() + kCountOffset, static_cast<uint32_t>(elementCount_));
    std::memcpy(header.data() + kParamOffset, params_.data(), kParamSize);
    std::memcpy(header.data() + kMagicOffset, kMagic, 8);
    BuildFileNames();
    const int result = elements_.CreateNew(elementFileName_);
    freeBlocks_.clear();
    // This first index has 136 bytes and no root reference, so ReadFiles would refuse it. Flush
    // replaces it with the complete one.
    std::vector<uint8_t> index(kHeaderSize + kRefBytes, 0);
    std::memcpy(index.data() + kMagicOffset, kMagic, 8);
    WriteIndexFile(index);
    // After a failure the state stays 0, and a later Flush tries the creation again.
    if (result == 0) fileState_ = 2;
    return result;
}

void TByteTree5::WriteIndexFile(const std::vector<uint8_t>& bytes) {
    const int fd = ::open(indexFileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) FailPath("Cannot create", indexFileName_, errno);
    size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped and
    // repeats a call interrupted by a signal.
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // The code is saved before close, which may change errno. A write of zero bytes sets
            // no errno and is reported as EIO.
            const int code = put < 0 ? errno : EIO;
            ::close(fd);
            FailPath("Cannot write", indexFileName_, code);
        }
        done += static_cast<size_t>(put);
    }
    // Close is checked too, since some write errors are reported only there.
    if (::close(fd) != 0) FailPath("Cannot write", indexFileName_, errno);
}

void TByteTree5::Flush(bool release) {
    // Neither created nor opened, or closed already: no files to write.
    if (name_.empty() || fileState_ == 1) return;
    // Purging runs before the pages are written and the count is stored, so both reflect the
    // deletions.
    if (deletions_) ForAllPages(TPageOp::Purge);
    Log(Now() + " Flushing start ");
    // A tree opened read-only stops here and its files stay untouched.
    if (elements_.IsOpen() && elements_.IsReadOnly()) return;
    if (fileState_ == 0 && CreateFiles() != 0) FailPath("Cannot create", elementFileName_, errno);
    std::vector<uint8_t> index(kHeaderSize + kRefBytes, 0);
    std::memcpy(index.data(), indexHeader_.data(), kHeaderSize);
    std::memcpy(index.data() + kMagicOffset, kMagic, 8);
    uint8_t rootCopy[kRefBytes] = {};
    if (root_.IsBranch()) {
        // WriteTables appends the tables to the index and returns the root table's relative
        // offset, which replaces the memory pointer in the saved copy.
        const int32_t offset = WriteTables(root_, index, release);
        TRef copy = root_;
        copy.flags = static_cast<uint8_t>((copy.flags & ~0x3F) | (copy.flags & kRefDirect) | kRefInBlock);
        SaveRef(copy, static_cast<uint32_t>(offset), rootCopy);
    } else if (!root_.IsEmpty()) {
        const TRef disk = WritePage(root_, release);
        // If there is no page, rootCopy stays zero, and ReadFiles takes that as an empty tree.
        if (!disk.IsEmpty()) SaveRef(disk, disk.address, rootCopy);
    }
    // The root reference goes last because its offset is known only after the tables are written;
    // ReadFiles looks for it in the last 8 bytes.
    index.insert(index.end(), rootCopy, rootCopy + kRefBytes);
    auto& header = elements_.Header();
    StoreLE32(header.data() + kCountOffset, static_cast<uint32_t>(elementCount_));
    std::memcpy(header.data() + kParamOffset, params_.data(), kParamSize);
    WriteIndexFile(index);
    elements_.FlushHeader();
    Log(Now() + " Flushing finish ");
}

void TByteTree5::CloseFiles() {
    Flush(true);
    if (elements_.IsOpen()) elements_.Close();
    // State 1 makes any further Flush return at once, so closing twice writes nothing the second
    // time.
    fileState_ = 1;
}

void TByteTree5::Close() {
    // A build still running is finished first, so that its result is in the files.
    if (buildState_ == 1) EndBuild();
    CloseFiles();
    Log(Now() + " Closed ");
    FreeMemory();
}

void TByteTree5::DestroyFiles() {
    // The files are flushed and closed before they are unlinked.
    CloseFiles();
    Log(Now() + " Destroying: " + name_);
    ::unlink(indexFileName_.c_str());
    ::unlink(elementFileName_.c_str());
}

void TByteTree5::FreeMemory() {
    // The subtree is freed while the table block still exists, because its branch references point
    // into that block.
    FreeSubtree(root_, 0);
    root_ = TRef{};
    tableBlock_.clear();
    tableBlock_.shrink_to_fit();
    ++tableEpoch_;
    bytesHeld_ = 0;
    pageBytes_ = 0;
    pageCount_ = 0;
    tableBlockSize_ = 0;
    // The count is lost here as well, so callers set it afterwards, as ReadFiles does from the
    // header.
    elementCount_ = 0;
}

void TByteTree5::CheckBudget() {
    // Nothing is pushed out here during a build. Being over budget is not enough: bytesHeld_
    // includes the table block, so the pages themselves must also exceed the threshold.
    if (buildState_ == 0 && budget_ < bytesHeld_ && pageBytes_ > kPageThreshold) PushOut();
}

int64_t TByteTree5::GetElementFileSize() const {
    // Without an open element file the size is 0.
    return elements_.IsOpen() ? elements_.GetFileSize() : 0;
}

}  // namespace arbor
