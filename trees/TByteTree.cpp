// Version-4 tree: files, leaves and their splits, count and mark trees.
#include "trees/TByteTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/ByteOrder.h"
#include "base/Files.h"

namespace vqtrees {

using vqbytes::LoadLE32;
using vqbytes::StoreLE32;

namespace {

// Deepest inner node accepted from a file: a key of 127 bytes passes at most
// 127 exact children; a few range levels may follow each.
constexpr int kMaxDepth = 250;

using vqbase::FileExists;

// Files of 2 GiB and more are not trees of this format.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
    // The size bound lets ReadFiles hold the length of the node block in an int32_t.
    return vqbase::ReadWholeFile(name, out, (size_t{1} << 31) - 1).Ok;
}

// Packs the 8-byte node header that ConvertNode reads back: reference in bytes 0 to 3,
// little-endian, then key byte, flags, info and count. The count is one less than the number of
// children or entries, so a byte covers 1 to 256.
void PutHeader(uint8_t* p, int32_t reference, uint8_t keyByte, uint8_t flags, uint8_t info, uint8_t count) {
    StoreLE32(p, static_cast<uint32_t>(reference));
    p[4] = keyByte;
    p[5] = flags;
    p[6] = info;
    p[7] = count;
}

}  // namespace

TByteTree::TByteTree(int32_t budget) : budget_(budget) {}

// Closes a tree whose files are open. A named tree that has no files yet is dropped unwritten
// here, while an explicit Close would create its files and flush it.
TByteTree::~TByteTree() {
    try {
        if (fileState_ == 2) Close();
    } catch (...) {
        // A destructor reports nothing; Close is the place to see failures.
    }
}

std::string TByteTree::Now() {
    return LogTime();
}

void TByteTree::Log(const std::string& text) const {
    LogLine(display_, text);
}

void TByteTree::ShowState() const {
    ShowTreeState(display_, name_, elementCount_, bytesHeld_);
}

void TByteTree::SetDisplay(TTreeDisplay* display) {
    display_ = display;
    if (display_) display_->SetTree(this);
}

// Compares 8 bytes, so the caller must have that many; ReadFiles passes byte 24 of each file's
// header.
bool TByteTree::IsOwnMagic(const uint8_t* bytes) {
    return std::memcmp(bytes, kMagic, 8) == 0;
}

// Capacity for a leaf of n entries: the next multiple of a step that depends on n, and greater
// than n, so a new block has a free slot. For example 1 gives 2, 6 gives 8, 8 gives 12, 64 gives
// 80 and 240 gives 248. The steps shrink again near 256, the largest entry count a header can
// hold.
int32_t TByteTree::LeafCapacity(int32_t n) {
    int32_t step = 1;
    if (n < 6)
        step = 1;
    else if (n < 8)
        step = 2;
    else if (n < 24)
        step = 4;
    else if (n < 64)
        step = 8;
    else if (n < 240)
        step = 16;
    else if (n < 248)
        step = 8;
    else if (n < 252)
        step = 4;
    else if (n < 254)
        step = 2;
    return (n / step + 1) * step;
}

// The size used for accounting: the entries rounded up to 8 bytes, plus 8. With capacity 2, suffix
// 4 and 5 data bytes, 18 becomes 24 and the result is 32. MakeLeaf allocates the plain 18 bytes.
int32_t TByteTree::LeafBlockSize(int32_t capacity, int suffix) const {
    return ((capacity * (suffix + dataSize_) + 7) & ~7) + 8;
}

void TByteTree::Account(int64_t bytes, int32_t blocks) {
    bytesHeld_ += bytes;
    blockCount_ += blocks;
}

// Adds (sign 1) or removes (sign -1) a leaf in the totals. The size comes from the leaf's present
// capacity and suffix, so a removal must run before either changes or the leaf is destroyed.
void TByteTree::LeafAccount(const TLeaf4& leaf, int sign) {
    const int64_t size = LeafBlockSize(leaf.capacity, leaf.suffix);
    bytesHeld_ += sign * size;
    leafBytes_ += sign * size;
    blockCount_ += sign;
}

// The leaf comes back already accounted for and with uninitialized bytes. The caller fills the
// bytes and sets entries; whoever destroys the leaf must first call LeafAccount with -1.
std::unique_ptr<TLeaf4> TByteTree::MakeLeaf(int suffix, int32_t capacity) {
    auto leaf = std::make_unique<TLeaf4>();
    leaf->suffix = static_cast<uint8_t>(suffix);
    leaf->capacity = capacity;
    leaf->serial = Serial();
    leaf->bytes =
        std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity * (suffix + dataSize_)));
    LeafAccount(*leaf, 1);
    return leaf;
}

// Releases a subtree in memory and takes it out of the totals; space in the element file is left
// alone. Child arrays read from the file are not subtracted one by one, because ReadFiles accounts
// for the node block as a whole.
void TByteTree::FreeNode(TNode4& node) {
    if (node.leaf) LeafAccount(*node.leaf, -1);
    if (node.inner) {
        for (TNode4& child : node.inner->children) FreeNode(child);
        if (!node.inner->fromFile) Account(-8 * static_cast<int64_t>(node.inner->children.size()), -1);
    }
    node = TNode4();
}

void TByteTree::ResetNodes() {
    for (TNode4& root : roots_) FreeNode(root);
    counts_ = {};
    marks_ = {};
    countsBuilt_ = marksBuilt_ = false;
    // The totals are set to zero outright, since FreeNode leaves the share of the file's node
    // block in them.
    bytesHeld_ = leafBytes_ = 0;
    blockCount_ = 0;
    nodeBlockSize_ = 0;
    // Both counters move on, so whatever was remembered under their old values, such as
    // countsEpoch_, no longer matches.
    ++epoch_;
    ++structure_;
}

// Files.

int TByteTree::Open(const std::string& name, bool readOnly) {
    // Returns 0 when the tree is open, 1 when the name is empty or one of the three files is
    // missing, and 2 when the files cannot be read or fail a check.
    name_ = name;
    if (name.empty() || !FileExists(name + ".hsh") || !FileExists(name + ".elm") ||
        !FileExists(name + ".ido"))
        return 1;
    if (!ReadFiles(readOnly)) return 2;
    // Set after ReadFiles, which replaces treeFlags_ with the value stored in the element file's
    // header.
    if (readOnly) treeFlags_ |= kFlagReadOnly | kFlagOpenedReadOnly;
    Log(Now() + " Open: " + name);
    return 0;
}

// Replaces the tree in memory by the one in the files. On failure the nodes are dropped, both
// block files are closed and the element count is 0, so no half-read tree remains.
bool TByteTree::ReadFiles(bool readOnly) {
    ResetNodes();
    // Everything is read and checked through read-only files first, so a
    // damaged tree is never written to.
    try {
        elm_.Open(name_ + ".elm", true);
        ido_.Open(name_ + ".ido", true);
    } catch (const EDiskBlocksError&) {
        elm_.Close();
        return false;
    }
    const uint8_t* h = elm_.Header().data();
    const int32_t dataSize = static_cast<int32_t>(LoadLE32(h));
    const int32_t count = static_cast<int32_t>(LoadLE32(h + 4));
    std::vector<uint8_t> hsh;
    // The order of the tests matters: the length of the index is checked before its magic is read,
    // and it guarantees room for the header and the roots that are cut off below. The data size
    // must be a multiple of 5 from 5 to 40.
    bool ok = IsOwnMagic(h + 24) && IsOwnMagic(ido_.Header().data() + 24) && dataSize >= 5 &&
              dataSize <= 40 && dataSize % 5 == 0 && count >= 0 && ReadWholeFile(name_ + ".hsh", hsh) &&
              static_cast<int64_t>(hsh.size()) >= kEmptyHshSize && IsOwnMagic(hsh.data() + 24);
    if (ok) {
        dataSize_ = dataSize;
        elementCount_ = count;
        // Files on disk are never temporary: closing them must not erase them.
        treeFlags_ = LoadLE32(h + 8) & ~kFlagTemporary;
        treeValue_ = static_cast<int32_t>(LoadLE32(h + 12));
        range_ = static_cast<int32_t>(LoadLE32(h + 16));
        std::memcpy(hshHeader_.data(), hsh.data(), kHeaderSize);
        // The node block runs from byte 128 (its first 8 bytes are zero) to the roots.
        const std::vector<uint8_t> block(hsh.begin() + kHeaderSize, hsh.end() - kRootBytes);
        // The root headers are the last kRootBytes bytes of the index, 8 bytes for each root.
        const uint8_t* rootBytes = hsh.data() + hsh.size() - kRootBytes;
        // One flag for each 8-byte slot of the node block, shared by all the roots, so two parents
        // cannot claim the same child array.
        std::vector<bool> seen(block.size() / 8, false);
        const int32_t limit = static_cast<int32_t>(block.size());
        for (int r = 0; r < kRoots && ok; ++r)
            ok = ConvertNode(roots_[static_cast<size_t>(r)], rootBytes + 8 * r, block, limit, 0, r, 0, seen);
        if (ok) {
            // The node block counts as one block of limit bytes; the nodes made from it carry
            // fromFile and are not counted separately.
            nodeBlockSize_ = limit;
            Account(limit, 1);
        }
    }
    // Reopened for writing once all node headers have passed their checks.
    if (ok && !readOnly) {
        try {
            elm_.Open(name_ + ".elm", false);
            ido_.Open(name_ + ".ido", false);
        } catch (const EDiskBlocksError&) {
            ok = false;
        }
    }
    if (!ok) {
        // Also frees the nodes that ConvertNode had built before it met the bad header.
        ResetNodes();
        elm_.Close();
        ido_.Close();
        elementCount_ = 0;
        return false;
    }
    fileState_ = 2;
    // From now on WriteNode defers dirty leaves that still have a place in the element file, so
    // that Flush can write them in address order.
    readFromFiles_ = true;
    return true;
}

// Turns a node header of the file into a node, checking every offset, count
// and length against the bytes present: child arrays lie inside the node
// block, before their parent's (children are written first), each used once;
// a leaf's suffix is what remains of the key.
bool TByteTree::ConvertNode(TNode4& node, const uint8_t* header, const std::vector<uint8_t>& block,
                            int32_t limit, int keyPos, int keyLength, int depth, std::vector<bool>& seen) {
    // Read as unsigned into 64 bits, so a large reference cannot turn negative or overflow in the
    // range checks below.
    const int64_t reference = LoadLE32(header);
    node.keyByte = header[4];
    const uint8_t flags = header[5];
    const uint8_t info = header[6];
    const uint8_t count = header[7];
    // Without bit 0x80 the header is a leaf or an empty node. Reference 0 means empty; such a node
    // keeps its key byte, which still matters for an empty range child.
    if ((flags & 0x80) == 0) {
        if (reference == 0) return true;
        // The leaf's end is not checked here, as the element file is not consulted; LoadLeaf
        // compares it with the file's end.
        if (info != keyLength - keyPos || reference < TDiskBlocks::kHeaderSize) return false;
        node.reference = static_cast<int32_t>(reference);
        node.flags = 0x40;
        node.info = info;
        node.count = count;
        return true;
    }
    // From 1 to 256 children. In an inner node info is the number of range children, which stand
    // after the exact ones; a dense node has 256 exact children and no range.
    const int n = count + 1;
    const bool dense = (flags & 0x40) != 0;
    if (depth >= kMaxDepth || (dense && (n != 256 || info != 0)) || info > n) return false;
    // Offset 0 is the mark of an empty node, so the first array can start at 8 at the earliest.
    if (reference < 8 || reference % 8 != 0 || reference + 8 * n > limit) return false;
    for (int i = 0; i < n; ++i) {
        const size_t slot = static_cast<size_t>(reference / 8 + i);
        if (seen[slot]) return false;
        seen[slot] = true;
    }
    // The low three flag bits give a number of key bytes passed over by all children of this node.
    const int skipped = flags & 7;
    const int exact = n - info;
    // Bits 0x10 and 0x20 of the stored flags are dropped and 0x20 is set, whatever the file held.
    node.flags = static_cast<uint8_t>((flags & 0xCF) | 0x20);
    node.info = info;
    node.count = count;
    node.inner = std::make_unique<TInner4>();
    node.inner->fromFile = true;
    node.inner->children.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // An exact child uses up one key byte, a range child none. With keyPos 2 and one skipped
        // byte, an exact child continues at 4 and a range child at 3.
        const int pos = keyPos + (i < exact ? 1 : 0) + skipped;
        if (pos > keyLength) return false;
        // The child's limit is the start of this array, so offsets shrink on the way down and a
        // damaged file cannot make the recursion loop.
        if (!ConvertNode(node.inner->children[static_cast<size_t>(i)], block.data() + reference + 8 * i,
                         block, static_cast<int32_t>(reference), pos, keyLength, depth + 1, seen))
            return false;
    }
    return true;
}

// Fills the header in memory with the fields at the offsets ReadFiles takes them from; Flush
// writes it out with FlushHeader.
void TByteTree::StoreElmHeader() {
    uint8_t* h = elm_.Header().data();
    StoreLE32(h, static_cast<uint32_t>(dataSize_));
    StoreLE32(h + 4, static_cast<uint32_t>(elementCount_));
    StoreLE32(h + 8, treeFlags_);
    StoreLE32(h + 12, static_cast<uint32_t>(treeValue_));
    StoreLE32(h + 16, static_cast<uint32_t>(range_));
    std::memcpy(h + 24, kMagic, 8);
}

// Replaces the index file with the given bytes; throws EDiskBlocksError when the new file cannot
// be created, written or renamed.
void TByteTree::WriteHsh(const std::vector<uint8_t>& bytes) {
    // Through a new file and a rename: a failed write keeps the old index.
    const std::string name = name_ + ".hsh";
    const std::string fresh = name + ".new";
    // O_TRUNC clears a leftover from an earlier attempt.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EDiskBlocksError("Cannot create \"" + fresh + "\"", fresh, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before anything was written is no failure; a short write is continued from
        // done.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // errno is saved first, because close and unlink may change it.
            const int code = errno;
            ::close(fd);
            ::unlink(fresh.c_str());
            throw EDiskBlocksError("Cannot write \"" + fresh + "\"", fresh, code);
        }
        done += static_cast<size_t>(put);
    }
    ::close(fd);
    if (::rename(fresh.c_str(), name.c_str()) != 0)
        throw EDiskBlocksError("Cannot rename \"" + fresh + "\"", fresh, errno);
}

// Creates the files of a named tree and sets fileState_ to 2. Returns -1 without a name or when a
// block file cannot be created; a failure to write the index is thrown by WriteHsh instead.
int TByteTree::CreateFiles() {
    if (name_.empty()) return -1;
    const bool temporary = IsTemporary();
    auto create = [temporary](TDiskBlocks& file, const std::string& name) {
        return temporary ? file.CreateTemporary(name) : file.CreateNew(name);
    };
    StoreElmHeader();
    if (create(elm_, name_ + ".elm") != 0) return -1;
    ido_.Header() = {};
    std::memcpy(ido_.Header().data() + 24, kMagic, 8);
    if (create(ido_, name_ + ".ido") != 0) {
        elm_.Close();
        return -1;
    }
    // A temporary tree gets no index file; its nodes exist in memory alone.
    if (temporary) {
        fileState_ = 2;
        return 0;
    }
    std::memcpy(hshHeader_.data() + 24, kMagic, 8);
    // Zeroed root headers read back as empty nodes, so this index describes a valid empty tree
    // until the first Flush replaces it.
    std::vector<uint8_t> hsh(kEmptyHshSize, 0);
    std::memcpy(hsh.data(), hshHeader_.data(), kHeaderSize);
    WriteHsh(hsh);
    fileState_ = 2;
    return 0;
}

// Writes the subtree below node and fills its 8-byte header at header. Leaves go to the element
// file, child arrays to the end of hsh, children before parents, which is the order ConvertNode
// insists on.
void TByteTree::WriteNode(TNode4& node, std::vector<uint8_t>& hsh, bool freeLeaves,
                          std::vector<std::pair<int32_t, TNode4*>>& later, uint8_t* header) {
    if (node.IsInner()) {
        auto& kids = node.inner->children;
        // The children's headers are gathered in a separate array, because the recursive calls
        // append their own arrays to hsh and may move its storage.
        std::vector<uint8_t> array(kids.size() * 8);
        for (size_t i = 0; i < kids.size(); ++i)
            WriteNode(kids[i], hsh, freeLeaves, later, array.data() + 8 * i);
        // Offsets count from the end of the file header. Flush starts hsh with 8 spare bytes, so
        // the first array gets offset 8.
        const int32_t offset = static_cast<int32_t>(hsh.size()) - kHeaderSize;
        if (!IsTemporary()) hsh.insert(hsh.end(), array.begin(), array.end());
        PutHeader(header, offset, node.keyByte, static_cast<uint8_t>(node.flags | 0x20), node.info,
                  node.count);
        return;
    }
    if (TLeaf4* leaf = node.leaf.get()) {
        // A dirty leaf with an address still has its old length, since InsertIntoLeaf clears the
        // address when an entry is added. Its place is thus known now, and the header can be made
        // before the bytes are written.
        if (readFromFiles_ && leaf->dirty && leaf->address != 0) {
            SortLeaf(*leaf);
            later.emplace_back(leaf->address, &node);
        } else {
            WriteLeaf(node, freeLeaves);
        }
        // WriteLeaf may have freed the leaf; the same values are then found in the node, where
        // FreeLeaf put them. There the count is already one less than the entries, hence the + 1.
        const TLeaf4* still = node.leaf.get();
        const int32_t address = still ? still->address : node.reference;
        const int32_t entries = still ? still->entries : node.count + 1;
        const uint8_t suffix = still ? still->suffix : node.info;
        PutHeader(header, address, node.keyByte, 0x40, suffix, static_cast<uint8_t>(entries - 1));
        return;
    }
    // A leaf that was not loaded is unchanged, so its reference is passed on without reading it.
    if (node.reference != 0) {
        PutHeader(header, node.reference, node.keyByte, 0x40, node.info, node.count);
        return;
    }
    // An empty node: reference 0, with the key byte kept for a range child.
    PutHeader(header, 0, node.keyByte, 0, 0, 0);
}

// Writes the tree to its files, creating them first if need be; a read-only tree is left as it is.
// With freeLeaves the leaves are dropped from memory once written, and LoadLeaf brings them back
// on demand.
void TByteTree::Flush(bool freeLeaves) {
    Log(Now() + " Flushing start ");
    if (IsReadOnly()) return;
    if (fileState_ != 2) {
        if (name_.empty()) return;
        if (CreateFiles() != 0) throw EDiskBlocksError("Cannot create \"" + name_ + ".elm\"", name_, errno);
    }
    // The 8 zero bytes after the header keep offset 0 free to mean an empty node.
    std::vector<uint8_t> hsh(kHeaderSize + 8, 0);
    std::memcpy(hshHeader_.data() + 24, kMagic, 8);
    std::memcpy(hsh.data(), hshHeader_.data(), kHeaderSize);
    std::vector<uint8_t> rootBytes(kRootBytes, 0);
    // Dirty leaves of a tree read from files keep their places; they are
    // written afterwards in address order, so the element file is written
    // front to back.
    std::vector<std::pair<int32_t, TNode4*>> later;
    for (int r = 0; r < kRoots; ++r)
        WriteNode(roots_[static_cast<size_t>(r)], hsh, freeLeaves, later, rootBytes.data() + 8 * r);
    // The node pointers in later stay valid, since nothing between collecting and writing them
    // changes a child array.
    std::sort(later.begin(), later.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [address, node] : later) WriteLeaf(*node, freeLeaves);
    // The roots go last, where ReadFiles finds them by counting back from the end of the file.
    hsh.insert(hsh.end(), rootBytes.begin(), rootBytes.end());
    StoreElmHeader();
    elm_.FlushHeader();
    ido_.FlushHeader();
    // The index is replaced last, after the leaves and both headers it depends on have been handed
    // to the block files.
    if (!IsTemporary()) WriteHsh(hsh);
    if (freeLeaves) ++epoch_;
    Log(Now() + " Flushing finish ");
}

void TByteTree::CloseFiles() {
    // A temporary tree's files go with it: nothing is written for them.
    if (!IsTemporary()) Flush(true);
    elm_.Close();
    ido_.Close();
    // State 1 means that the files were open and are closed now, so a further Close does not flush
    // again.
    if (fileState_ == 2) fileState_ = 1;
}

void TByteTree::Close() {
    // An update in progress is ended before the flush, and the nodes are reset after it, because
    // Flush still needs them.
    if (buildState_ != 0) EndUpdate();
    // State 0 with a name is a tree that has no files yet; the flush in CloseFiles creates them.
    if (fileState_ == 2 || (fileState_ == 0 && !name_.empty())) CloseFiles();
    Log(Now() + " Closed ");
    ResetNodes();
}

void TByteTree::DeleteFiles() {
    CloseFiles();
    Log(Now() + " Destroying: " + name_);
    ResetNodes();
    if (IsTemporary()) return;
    for (const char* ext : {".hsh", ".elm", ".ido"}) ::unlink((name_ + ext).c_str());
}

// Leaves.

bool TByteTree::LoadLeaf(TNode4& node) {
    if (node.leaf) return true;
    // Inner and empty nodes have no leaf to load.
    if (node.IsInner() || node.reference == 0 || !elm_.IsOpen()) return false;
    const int32_t entries = node.count + 1;
    const int64_t length = static_cast<int64_t>(entries) * (node.info + dataSize_);
    // A leaf outside the element file cannot be reached: not found, skipped by scans.
    if (node.reference < TDiskBlocks::kHeaderSize || node.reference + length > elm_.FileEnd()) return false;
    // The capacity is chosen as for a new leaf, so the first insertion after loading finds a free
    // slot.
    auto leaf = MakeLeaf(node.info, LeafCapacity(entries));
    try {
        elm_.ReadAt(node.reference, leaf->bytes.get(), static_cast<int32_t>(length));
    } catch (const EDiskBlocksError&) {
        // The leaf dies with this scope, so what MakeLeaf added to the totals is taken back; the
        // node keeps its reference.
        LeafAccount(*leaf, -1);
        return false;
    }
    leaf->entries = entries;
    leaf->address = node.reference;
    // A leaf written elsewhere may be unsorted: it is sorted now.
    leaf->appended = entries;
    SortLeaf(*leaf);
    node.leaf = std::move(leaf);
    // The place in the file now lives in leaf->address. A node holds either a loaded leaf or a
    // reference, not both.
    node.reference = 0;
    node.flags = 0;
    return true;
}

// Puts the entries in the order of their suffixes, the data bytes moving along. The last appended
// entries are the unsorted ones; with none, the leaf is already in order.
void TByteTree::SortLeaf(TLeaf4& leaf) {
    if (leaf.appended == 0) return;
    const int32_t sortedPart = leaf.entries - leaf.appended;
    leaf.appended = 0;
    const int32_t width = leaf.suffix + dataSize_;
    const size_t suffix = leaf.suffix;
    uint8_t* bytes = leaf.bytes.get();
    bool sorted = true;
    // One pass over neighbours spares the sort when the appended entries happened to arrive in
    // order. Nothing moves then and epoch_ stays.
    for (int32_t i = 1; i < leaf.entries && sorted; ++i)
        sorted = std::memcmp(bytes + (i - 1) * width, bytes + i * width, suffix) <= 0;
    if (sorted) return;
    // Indices are sorted instead of entries. With 6 entries of which 2 are appended, indices 4 and
    // 5 are sorted, then merged with 0 to 3.
    std::vector<int32_t> order(static_cast<size_t>(leaf.entries));
    for (int32_t i = 0; i < leaf.entries; ++i) order[static_cast<size_t>(i)] = i;
    const auto less = [&](int32_t a, int32_t b) {
        return std::memcmp(bytes + a * width, bytes + b * width, suffix) < 0;
    };
    // The sorted part stays; the few appended entries are sorted and merged in.
    std::sort(order.begin() + sortedPart, order.end(), less);
    std::inplace_merge(order.begin(), order.begin() + sortedPart, order.end(), less);
    // The entries are written back from a copy, as writing in place would overwrite some before
    // they were read.
    std::vector<uint8_t> copy(bytes, bytes + leaf.entries * width);
    for (int32_t i = 0; i < leaf.entries; ++i)
        std::memcpy(bytes + i * width, copy.data() + order[static_cast<size_t>(i)] * width,
                    static_cast<size_t>(width));
    // Entries have changed their places, so indices and pointers taken before are stale.
    ++epoch_;
}

// Turns an empty node into a leaf with one entry, its data bytes zero. The node is reset first
// without accounting, so it must hold no leaf or children, and suffix must not point into it.
void TByteTree::NewLeaf(TNode4& node, const uint8_t* suffix, int suffixLength) {
    // The key byte is the node's place in its parent and has to survive the reset.
    const uint8_t keyByte = node.keyByte;
    node = TNode4();
    node.keyByte = keyByte;
    node.leaf = MakeLeaf(suffixLength, LeafCapacity(1));
    if (suffixLength > 0) std::memcpy(node.leaf->bytes.get(), suffix, static_cast<size_t>(suffixLength));
    std::memset(node.leaf->bytes.get() + suffixLength, 0, static_cast<size_t>(dataSize_));
    node.leaf->entries = 1;
    node.leaf->dirty = true;
    node.info = static_cast<uint8_t>(suffixLength);
    ++structure_;
}

// Adds an entry with zeroed data to a loaded leaf and returns its index. The leaf must have fewer
// than 256 entries, and the suffix must not be present yet, as no duplicate is looked for. The
// index holds until the leaf is next sorted or changed.
int32_t TByteTree::InsertIntoLeaf(TNode4& node, const uint8_t* suffix) {
    TLeaf4& leaf = *node.leaf;
    const int32_t width = leaf.suffix + dataSize_;
    const size_t length = leaf.suffix;
    const int32_t blockSize = LeafBlockSize(leaf.capacity, leaf.suffix);
    int32_t index;
    if (leaf.address != 0) {
        // The file copy is dropped: the leaf goes to a new place at its next write.
        elm_.FreeSpace(leaf.address, leaf.entries * width);
        leaf.address = 0;
    }
    if (leaf.entries >= leaf.capacity) {
        // A new block for n + 1 entries, sorted, the new one among them.
        SortLeaf(leaf);
        // Counting the new entry leaves at least one more slot free: a full leaf of 6 gets
        // LeafCapacity(7), which is 8.
        const int32_t capacity = LeafCapacity(leaf.entries + 1);
        auto bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity * width));
        const uint8_t* old = leaf.bytes.get();
        int32_t at = 0;
        while (at < leaf.entries && std::memcmp(old + at * width, suffix, length) < 0) ++at;
        std::memcpy(bytes.get(), old, static_cast<size_t>(at * width));
        std::memcpy(bytes.get() + at * width, suffix, length);
        std::memset(bytes.get() + at * width + length, 0, static_cast<size_t>(dataSize_));
        std::memcpy(bytes.get() + (at + 1) * width, old + at * width,
                    static_cast<size_t>((leaf.entries - at) * width));
        // The old size was computed at the start, before the capacity changed. The leaf is still
        // one block, so blockCount_ is untouched.
        bytesHeld_ -= blockSize;
        leafBytes_ -= blockSize;
        leaf.capacity = capacity;
        leaf.bytes = std::move(bytes);
        bytesHeld_ += LeafBlockSize(capacity, leaf.suffix);
        leafBytes_ += LeafBlockSize(capacity, leaf.suffix);
        ++leaf.entries;
        index = at;
        ++epoch_;
    } else {
        uint8_t* slot = leaf.bytes.get() + leaf.entries * width;
        // The entry goes behind the others without moving them; SortLeaf brings it into place
        // later.
        std::memcpy(slot, suffix, length);
        std::memset(slot + length, 0, static_cast<size_t>(dataSize_));
        index = leaf.entries++;
        // At most 15 entries stay unsorted.
        if (++leaf.appended > 15) {
            // The sort may have moved the new entry, so its index is searched again. The search
            // ends because the suffix was stored just above.
            SortLeaf(leaf);
            const uint8_t* bytes = leaf.bytes.get();
            index = 0;
            while (std::memcmp(bytes + index * width, suffix, length) != 0) ++index;
        }
    }
    leaf.dirty = true;
    ++structure_;
    return index;
}

// The entries of a leaf grouped for a new child.
struct TByteTree::TSplitPart {
    uint8_t keyByte;
    bool exact;
    // Pointers into the leaf being split; LeavesOfParts must copy from them before that leaf is
    // released.
    std::vector<const uint8_t*> entries;
};

// Splits a loaded leaf by the first byte of its suffixes. A root or an exact child becomes an
// inner node over the new leaves; a range child is replaced by them in its parent. A leaf without
// suffix bytes cannot be split and stays.
void TByteTree::SplitLeaf(TNode4& node, TNode4* parent) {
    TLeaf4& leaf = *node.leaf;
    if (leaf.suffix == 0) return;
    // The position follows from the address, so node must be an element of parent's own child
    // array.
    const int index = parent ? static_cast<int>(&node - parent->inner->children.data()) : -1;
    const bool rangeChild = parent && !parent->IsDense() && index >= parent->ExactCount();
    // The split children go into the parent, which may become dense: every
    // other range child must be a leaf that can be loaded.
    if (rangeChild && !LoadRangeLeaves(*parent)) return;
    // SplitParts relies on entries with the same first byte being neighbours.
    SortLeaf(leaf);
    std::vector<TSplitPart> parts = SplitParts(leaf, rangeChild);
    // The last part is a range part and inherits the key byte of the split child, so the parent's
    // ranges still end where they did.
    if (rangeChild) parts.back().keyByte = node.keyByte;
    int ranges = 0;
    // Copies the entries out, after which the old leaf and its place in the file can go.
    std::vector<TNode4> kids = LeavesOfParts(parts, leaf.suffix, ranges);
    if (leaf.address != 0) elm_.FreeSpace(leaf.address, leaf.entries * (leaf.suffix + dataSize_));
    LeafAccount(leaf, -1);
    node.leaf.reset();
    ++epoch_;
    ++structure_;
    if (rangeChild) {
        // The parent's child array is rebuilt here, so node must not be used afterwards.
        AdoptSplitChildren(*parent, index, kids, ranges);
        return;
    }
    // An inner node that is not dense, with info counting its range children and count one less
    // than its children.
    node.flags = 0x80;
    node.info = static_cast<uint8_t>(ranges);
    node.count = static_cast<uint8_t>(kids.size() - 1);
    node.inner = std::make_unique<TInner4>();
    node.inner->children = std::move(kids);
    Account(8 * static_cast<int64_t>(node.inner->children.size()), 1);
}

// Loads the leaves of the parent's range children; empty ones are fine. An inner range child gives
// false, since ToDense can spread entries of leaves but not a subtree. Leaves loaded before a
// failure stay loaded.
bool TByteTree::LoadRangeLeaves(TNode4& parent) {
    auto& children = parent.inner->children;
    for (int i = parent.ExactCount(); i < static_cast<int>(children.size()); ++i) {
        TNode4& other = children[static_cast<size_t>(i)];
        if (other.IsInner() || (!other.IsEmpty() && !LoadLeaf(other))) return false;
    }
    return true;
}

// A first byte held by 16 entries or more gets an exact part of its own, the
// other entries share one range part (kept even when empty in a range child);
// without such a byte, two range parts cut near half of kSplitAt.
std::vector<TByteTree::TSplitPart> TByteTree::SplitParts(const TLeaf4& leaf, bool rangeChild) const {
    const int32_t width = leaf.suffix + dataSize_;
    const uint8_t* bytes = leaf.bytes.get();
    int32_t perByte[256] = {};
    for (int32_t i = 0; i < leaf.entries; ++i) ++perByte[bytes[i * width]];
    bool anyExact = false;
    for (int b = 0; b < 256; ++b) anyExact = anyExact || perByte[b] >= 16;
    std::vector<TSplitPart> parts;
    // Key byte 255 lets the upper range reach to the last byte value.
    TSplitPart rest{255, false, {}};
    if (anyExact) {
        for (int32_t i = 0; i < leaf.entries; ++i) {
            const uint8_t* e = bytes + i * width;
            if (perByte[e[0]] >= 16) {
                // In sorted order a new first byte means that the previous part is complete.
                if (parts.empty() || parts.back().keyByte != e[0]) parts.push_back({e[0], true, {}});
                parts.back().entries.push_back(e);
            } else {
                rest.entries.push_back(e);
            }
        }
        // A range child needs the part even when empty: SplitLeaf gives the last part the old
        // range's key byte, which must not land on an exact part.
        if (!rest.entries.empty() || rangeChild) parts.push_back(std::move(rest));
        return parts;
    }
    const int cutByte = HalfCutByte(perByte);
    TSplitPart first{0, false, {}};
    for (int32_t i = 0; i < leaf.entries; ++i) {
        const uint8_t* e = bytes + i * width;
        if (e[0] < cutByte) {
            first.entries.push_back(e);
            // Ends up as the largest first byte of the lower part, the upper bound of its range.
            // With bytes 3, 7 and 9 and a cut at 9 it is 7.
            first.keyByte = e[0];
        } else {
            rest.entries.push_back(e);
        }
    }
    parts.push_back(std::move(first));
    parts.push_back(std::move(rest));
    return parts;
}

// The first byte of the upper range part: the cut nearer to half of kSplitAt,
// never one that leaves the lower part empty.
int TByteTree::HalfCutByte(const int32_t (&perByte)[256]) {
    const int32_t half = kSplitAt / 2;
    int32_t running = 0;
    for (int b = 0; b < 256; ++b) {
        if (running + perByte[b] > half) {
            const int32_t before = running, after = running + perByte[b];
            // Compares the cut before byte b with the one after it. Taking half as 100, before 95
            // and after 107 give distances 5 and 7, so b starts the upper part; with 90 and 104
            // the cut is b + 1.
            return (before > 0 && half - before <= after - half) ? b : b + 1;
        }
        running += perByte[b];
    }
    // Reached when the leaf has no more than half entries; a cut at 0 puts them all in the upper
    // part.
    return 0;
}

// One child a part: a leaf of its entries, an exact part's without their
// first byte (its key byte); ranges counts the range parts.
std::vector<TNode4> TByteTree::LeavesOfParts(const std::vector<TSplitPart>& parts, int suffix, int& ranges) {
    // The caller sets ranges to 0, as this adds to it. The new leaves are dirty and have no
    // address, so the next write allocates space for them.
    std::vector<TNode4> kids(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        const TSplitPart& part = parts[k];
        TNode4& kid = kids[k];
        kid.keyByte = part.keyByte;
        if (!part.exact) ++ranges;
        // An empty part becomes an empty node that has just its key byte.
        if (part.entries.empty()) continue;
        const int skip = part.exact ? 1 : 0;
        const int kidSuffix = suffix - skip;
        const int32_t n = static_cast<int32_t>(part.entries.size());
        kid.leaf = MakeLeaf(kidSuffix, LeafCapacity(n));
        kid.info = static_cast<uint8_t>(kidSuffix);
        uint8_t* out = kid.leaf->bytes.get();
        // Suffix and data are copied in one piece, from one byte further on for an exact part. The
        // source order is kept, so the new leaves are sorted.
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(out + i * (kidSuffix + dataSize_), part.entries[static_cast<size_t>(i)] + skip,
                        static_cast<size_t>(kidSuffix + dataSize_));
        kid.leaf->entries = n;
        kid.leaf->dirty = true;
    }
    return kids;
}

// The children of a split range child go into its parent: exact children by
// key byte, the range children in place of the split leaf at index.
void TByteTree::AdoptSplitChildren(TNode4& parent, int index, std::vector<TNode4>& kids, int ranges) {
    auto& old = parent.inner->children;
    const int exact = parent.ExactCount();
    std::vector<TNode4> merged;
    merged.reserve(old.size() + kids.size());
    for (int i = 0; i < exact; ++i) merged.push_back(std::move(old[static_cast<size_t>(i)]));
    // SplitParts puts exact parts before range parts, so this index divides the two.
    const size_t kidExact = kids.size() - static_cast<size_t>(ranges);
    for (size_t k = 0; k < kidExact; ++k) merged.push_back(std::move(kids[k]));
    // Exact children 10 and 40 with a new 25 become 10, 25, 40.
    std::sort(merged.begin(), merged.end(),
              [](const TNode4& a, const TNode4& b) { return a.keyByte < b.keyByte; });
    const int newExact = static_cast<int>(merged.size());
    for (int i = exact; i < static_cast<int>(old.size()); ++i) {
        // The new ranges take the position of the old one, which keeps the ranges in ascending
        // order.
        if (i == index) {
            for (size_t k = kidExact; k < kids.size(); ++k) merged.push_back(std::move(kids[k]));
        } else {
            merged.push_back(std::move(old[static_cast<size_t>(i)]));
        }
    }
    // An array from the file was not counted by itself, so the new one counts in full: growing
    // from 10 to 12 children adds 96 bytes and one block. Otherwise the difference is added, 16
    // bytes and no block.
    const int64_t oldBytes = parent.inner->fromFile ? 0 : 8 * static_cast<int64_t>(old.size());
    const int32_t oldBlocks = parent.inner->fromFile ? 0 : 1;
    old = std::move(merged);
    parent.inner->fromFile = false;
    Account(8 * static_cast<int64_t>(old.size()) - oldBytes, 1 - oldBlocks);
    // Set before ToDense, which derives the number of exact children from it.
    parent.info = static_cast<uint8_t>(old.size() - static_cast<size_t>(newExact));
    if (old.size() >= 256) {
        ToDense(parent);
    } else {
        parent.count = static_cast<uint8_t>(old.size() - 1);
    }
}

// A node of 256 children or more becomes dense: one exact child per byte, the
// range leaves' entries moved into the children of their first bytes.
bool TByteTree::ToDense(TNode4& parent) {
    auto& old = parent.inner->children;
    // Taken from the array's size, because parent.count may not match it yet when
    // AdoptSplitChildren calls.
    const int exact = static_cast<int>(old.size()) - parent.info;
    std::vector<TNode4> dense(256);
    for (int b = 0; b < 256; ++b) dense[static_cast<size_t>(b)].keyByte = static_cast<uint8_t>(b);
    for (int i = 0; i < exact; ++i) {
        TNode4& child = old[static_cast<size_t>(i)];
        const uint8_t b = child.keyByte;
        dense[b] = std::move(child);
    }
    // The pointers lead into the old range leaves, which therefore stay alive until the entries
    // are copied.
    std::vector<std::vector<const uint8_t*>> byByte(256);
    int suffix = -1;
    for (size_t i = static_cast<size_t>(exact); i < old.size(); ++i) {
        TNode4& range = old[i];
        if (range.IsEmpty() || !range.leaf) continue;
        const int32_t width = range.leaf->suffix + dataSize_;
        // A range child uses up no key byte, so the range leaves of one parent share the same
        // suffix length.
        suffix = range.leaf->suffix;
        for (int32_t e = 0; e < range.leaf->entries; ++e) {
            const uint8_t* entry = range.leaf->bytes.get() + e * width;
            byByte[entry[0]].push_back(entry);
        }
    }
    for (int b = 0; b < 256 && suffix > 0; ++b) {
        auto& list = byByte[static_cast<size_t>(b)];
        if (list.empty()) continue;
        TNode4& kid = dense[static_cast<size_t>(b)];
        std::sort(list.begin(), list.end(), [suffix](const uint8_t* x, const uint8_t* y) {
            return std::memcmp(x, y, static_cast<size_t>(suffix)) < 0;
        });
        const int32_t n = static_cast<int32_t>(list.size());
        // The first byte is now the child's position and leaves the suffix.
        kid.leaf = MakeLeaf(suffix - 1, LeafCapacity(n));
        kid.info = static_cast<uint8_t>(suffix - 1);
        for (int32_t e = 0; e < n; ++e)
            std::memcpy(kid.leaf->bytes.get() + e * (suffix - 1 + dataSize_),
                        list[static_cast<size_t>(e)] + 1, static_cast<size_t>(suffix - 1 + dataSize_));
        kid.leaf->entries = n;
        kid.leaf->dirty = true;
    }
    for (size_t i = static_cast<size_t>(exact); i < old.size(); ++i) {
        TNode4& range = old[i];
        if (range.leaf) {
            // The entries have moved to new leaves, so the old places in the element file are
            // given back.
            if (range.leaf->address != 0)
                elm_.FreeSpace(range.leaf->address, range.leaf->entries * (range.leaf->suffix + dataSize_));
            LeafAccount(*range.leaf, -1);
        }
    }
    // The array goes from its old size to 256 children: from 260 it shrinks by 32 bytes. It stays
    // one block.
    Account(8 * (256 - static_cast<int64_t>(old.size())), 0);
    old = std::move(dense);
    // Sets 0x80 for an inner node and 0x40 for a dense one, and clears 0x20.
    parent.flags = static_cast<uint8_t>((parent.flags & ~0x20) | 0xC0);
    parent.info = 0;
    parent.count = 255;
    ++epoch_;
    ++structure_;
    return true;
}

// Appends an empty range child that reaches up to byte 255. The node must have fewer than 256
// children, or count would wrap. References to its children may dangle afterwards, as the array
// can move.
void TByteTree::AddRangeEntry(TNode4& inner) {
    TNode4 range;
    range.keyByte = 255;
    inner.inner->children.push_back(std::move(range));
    if (!inner.inner->fromFile) Account(8, 0);
    ++inner.info;
    inner.count = static_cast<uint8_t>(inner.inner->children.size() - 1);
    ++epoch_;
    ++structure_;
}

// Stores a leaf that is dirty or has no place yet, sorted, and with free drops it from memory.
void TByteTree::WriteLeaf(TNode4& node, bool free) {
    TLeaf4* leaf = node.leaf.get();
    if (!leaf) return;
    if (leaf->dirty || leaf->address == 0) {
        SortLeaf(*leaf);
        const int32_t length = leaf->entries * (leaf->suffix + dataSize_);
        // A leaf that kept its address has the same length as its stored copy and is overwritten
        // in place.
        if (leaf->address == 0) leaf->address = elm_.AllocateSpace(length).address;
        elm_.WriteAt(leaf->address, leaf->bytes.get(), length);
        leaf->dirty = false;
    }
    if (free) FreeLeaf(node);
}

// Replaces the loaded leaf by a reference to its place in the file. The leaf must have been
// written before: unsaved changes would be lost, and an address of 0 would make the node look
// empty.
void TByteTree::FreeLeaf(TNode4& node) {
    TLeaf4* leaf = node.leaf.get();
    if (!leaf) return;
    node.reference = leaf->address;
    node.flags = 0x40;
    node.info = leaf->suffix;
    node.count = static_cast<uint8_t>(leaf->entries - 1);
    LeafAccount(*leaf, -1);
    node.leaf.reset();
    ++epoch_;
}

// Count and mark trees.

void TByteTree::CountNode(TNode4& node, TCountNode4& counts, int32_t& total) {
    // total runs on through the whole subtree of a root, so running[i] is the number of entries in
    // that root up to the end of child i. For a leaf of 3, an inner node over leaves of 4 and 5,
    // and a leaf of 2, the root gets 3, 12, 14 and the inner node 7, 12.
    if (!node.IsInner()) {
        total += node.Entries();
        return;
    }
    auto& kids = node.inner->children;
    counts.running.resize(kids.size());
    counts.children.resize(kids.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        CountNode(kids[i], counts.children[i], total);
        counts.running[i] = total;
    }
}

int32_t TByteTree::CountElements() {
    int32_t total = 0;
    for (int r = 0; r < kRoots; ++r) {
        counts_[static_cast<size_t>(r)] = TCountNode4();
        // The count starts again at 0 for each root, so the running values are relative to their
        // root and rootCounts_ holds the root's sum.
        int32_t n = 0;
        CountNode(roots_[static_cast<size_t>(r)], counts_[static_cast<size_t>(r)], n);
        rootCounts_[static_cast<size_t>(r)] = n;
        total += n;
    }
    countsBuilt_ = true;
    // Records the state counted; a later change of structure_ shows that the counts are out of
    // date.
    countsEpoch_ = structure_;
    return total;
}

void TByteTree::FreeCounts() {
    counts_ = {};
    countsBuilt_ = false;
}

// Builds a tree of the same shape as the nodes, with cleared bits for the entries of each leaf.
void TByteTree::MarkNode(TNode4& node, TMarkNode4& marks) {
    if (node.IsInner()) {
        auto& kids = node.inner->children;
        marks.children.resize(kids.size());
        for (size_t i = 0; i < kids.size(); ++i) MarkNode(kids[i], marks.children[i]);
        return;
    }
    // Sorted beforehand, so that a later sort does not move entries away from their bits.
    if (node.leaf) SortLeaf(*node.leaf);
    // One bit for an entry, in whole 32-bit words: 33 entries take 2 words, an empty node none.
    marks.bits.assign(static_cast<size_t>((node.Entries() + 31) / 32), 0);
}

void TByteTree::BuildMarks() {
    for (int r = 0; r < kRoots; ++r) {
        marks_[static_cast<size_t>(r)] = TMarkNode4();
        MarkNode(roots_[static_cast<size_t>(r)], marks_[static_cast<size_t>(r)]);
    }
    marksBuilt_ = true;
}

}  // namespace vqtrees
