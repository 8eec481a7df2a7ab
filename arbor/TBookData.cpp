// Version-4 books: the handle's record in the element references, the table
// of open books and the book routines.
#include "arbor/TBookData.h"

#include <algorithm>
#include <cstring>

#include "arbor/FileLookup.h"
#include "base/ByteOrder.h"

namespace arbor {

using vqbytes::LoadLE32;
using vqtrees::TByteTree;
using vqtrees::TChessRec;

namespace {

// Reads, edits and stores the packed record behind each element of a book tree, and keeps the
// table of open books. A record is reached through the five-byte reference of the path's current
// element, whose lowest bit tells whether the record lies in the reference itself or in the
// separate record file; each store makes that choice anew by packed size. The table owns the trees
// while handles only refer to them, so a book's handles are freed before its tree. Opening a book
// that is already open clones its master handle.
constexpr int32_t kDefaultRange = 500000;

// The record must see only the flags that describe its parts, so those about how the tree was
// opened are masked out.
uint32_t PartFlagsOf(const TByteTree& tree) {
    return tree.TreeFlags() & ~TBookData::kTreeOnlyFlags;
}

int32_t RangeOf(const TByteTree& tree) {
    return tree.Range() > 0 ? tree.Range() : kDefaultRange;
}

std::unique_ptr<TChessRec> NewRecord(const TByteTree& tree, uint32_t readMask) {
    return std::make_unique<TChessRec>(PartFlagsOf(tree), true, RangeOf(tree), readMask);
}

}  // namespace

// The base class is built before tree_ is set, so the record is made from the parameter and not
// from the member.
TBookData::TBookData(TByteTree& tree, bool readOnly, uint32_t readMask)
    : TChessData(NewRecord(tree, readMask), 0, readOnly), tree_(tree) {
    SetPath(std::make_unique<vqtrees::TPath4>(tree));
}

TBookData::TBookData(TBookData& source, uint32_t readMask, bool readOnly)
    : TChessData(source, NewRecord(source.tree_, readMask), 0, readOnly), tree_(source.tree_) {
    SetPath(std::make_unique<vqtrees::TPath4>(tree_));
}

// Detaching here, while this class is still whole, lets virtual calls reach its overrides; from a
// base destructor they no longer would.
TBookData::~TBookData() {
    Detach();
}

// The slot mask and count are ignored: a handle made for a build reads with the full mask.
std::unique_ptr<vqtrees::TTreeData> TBookData::Make(TByteTree& tree, bool readOnly, uint32_t, int32_t) {
    return std::make_unique<TBookData>(tree, readOnly);
}

std::unique_ptr<TBookData> TBookData::CreateMovesOnly(TByteTree& tree, bool readOnly) {
    return std::make_unique<TBookData>(tree, readOnly, kMovesOnlyReadMask);
}

std::unique_ptr<TBookData> TBookData::CreateClone(uint32_t readMask, bool readOnly) {
    // The cloning constructor is protected, so std::make_unique could not call it.
    return std::unique_ptr<TBookData>(new TBookData(*this, readMask, readOnly));
}

void TBookData::BeginUpdate() {
    tree_.BeginUpdate(&TBookData::Make);
}

void TBookData::EndUpdate() {
    tree_.EndUpdate();
}

bool TBookData::ReadElement(const uint8_t* reference) {
    TChessRec& r = ChessRecord();
    bool ok = false;
    // Bit 0 clear means inline, and bits 1 and 2 are the marks. A first byte of 0x46 is inline
    // with both marks set, and the record is given 0x40.
    if ((reference[0] & 1) == 0) {
        // The marks are not part of the record's head.
        ok = r.UnpackInline(LoadLE32(reference) & ~7u, reference[4]);
    } else {
        std::vector<uint8_t> bytes;
        try {
            bytes = tree_.ReadRecord(reference);
        } catch (const vqtrees::EDiskBlocksError&) {
            // An unreadable record is treated like an empty one: the call returns false and the
            // record is reset below.
            bytes.clear();
        }
        if (!bytes.empty()) {
            r.LoadInput(bytes.data(), static_cast<int32_t>(bytes.size()));
            ok = r.Unpack();
        }
    }
    // A failed decode may have filled part of the record, so it is emptied. Clearing the modified
    // flag keeps a record that was merely read from being written back.
    if (!ok) r.Reset();
    r.ClearModified();
    return ok;
}

void TBookData::LoadRecord() {
    if (const uint8_t* data = Path4().Data())
        ReadElement(data);
    else
        ChessRecord().Reset();
    // Set even when there is no element or the read failed; the record is then empty.
    loaded_ = true;
}

bool TBookData::WriteElement(uint8_t* reference) {
    TChessRec& r = ChessRecord();
    if (!r.GetModified()) return false;
    // Saved first, because the inline branch overwrites the whole reference.
    const uint8_t marks = reference[0] & 6;
    if (r.PackHead()) {
        // Inline: the old record in ".ido" is given up.
        if (reference[0] & 1) tree_.WriteRecord(reference, {});
        // Bytes past the head may hold an earlier pack: they are stored as 0.
        const auto used = static_cast<size_t>(std::min<int64_t>((r.PackedBits() + 7) / 8, 5));
        // Must come after the test of bit 0 above, which needs the old reference to release its
        // record. A head of 19 bits takes (19 + 7) / 8 = 3 bytes, and the other two stay 0.
        std::memset(reference, 0, 5);
        std::memcpy(reference, r.OutputBuffer(), used);
        reference[0] = static_cast<uint8_t>((reference[0] & ~6) | marks);
    } else {
        const int32_t d = r.Pack();
        // Nothing has been changed at this point, so the old record stays in place and the new one
        // stays marked as modified.
        if (d <= 0) return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
        tree_.WriteRecord(reference, std::vector<uint8_t>(bytes, bytes + d));
    }
    r.ClearModified();
    r.Texts().ClearModified();
    return true;
}

bool TBookData::WriteRecord() {
    TChessRec& r = ChessRecord();
    if (readOnly_ || tree_.IsReadOnly() || !r.GetModified()) return false;
    vqtrees::TPath4& path = Path4();
    if (!path.HasCurrent()) {
        // The key is copied because its bytes belong to the path that Search is about to move.
        const std::vector<uint8_t> key(path.KeyBytes(), path.KeyBytes() + path.KeyBytesLength());
        if (!path.Search(key.data(), static_cast<int>(key.size()))) return false;
    }
    uint8_t* reference = path.Data();
    if (!reference) return false;
    // The path is marked dirty only if the reference was rewritten. It is then left before a flush
    // that is due.
    if (WriteElement(reference)) path.MarkDirty();
    ResetPath();
    if (FlushDue()) tree_.Flush(false);
    return false;
}

void TBookData::SetMaster(vqtrees::TTreeData* data) {
    if (tree_.Master() == master_) tree_.SetMaster(data);
}

void TBookData::CopyElementFrom(vqtrees::TTreeData& other) {
    auto* source = dynamic_cast<TBookData*>(&other);
    if (!source) return;
    const uint8_t* from = source->Path4().Data();
    uint8_t* to = Path4().Data();
    if (!from || !to) return;
    tree_.CopyReference(source->tree_, from, to);
    Path4().MarkDirty();
    // Otherwise a pending edit in this handle could later be written over the reference just
    // copied.
    ChessRecord().ClearModified();
}

void TBookData::SetDisplay(vqtrees::TTreeDisplay* display) {
    tree_.SetDisplay(display);
    display_ = display;
}

TBookHandler::~TBookHandler() {
    while (!trees_.empty()) {
        TEntry& e = trees_.back();
        // Each pass removes one entry, either through Close or by the pop below, so the loop ends.
        if (auto* master = dynamic_cast<TBookData*>(e.tree->Master())) {
            Close(master);
        } else {
            e.tree->Close();
            trees_.pop_back();
        }
    }
}

TBookData* TBookHandler::Open(int32_t budget, const std::string& name, bool readOnly) {
    // Stands for every early return below until the tree itself is opened.
    lastResult_ = 1;
    if (name.empty()) return nullptr;
    const std::string folder = FolderOf(name);
    const std::string base = BaseOf(name);
    // The three files, each found exactly or ignoring case, under one base name.
    std::string found;
    for (const char* ext : {".hsh", ".elm", ".ido"}) {
        const std::string file = FindFile(folder, base + ext);
        if (file.empty() || !file.ends_with(ext)) return nullptr;
        // All three extensions have four characters. "Book.hsh" beside "book.elm" is refused, as
        // the base names found must agree exactly.
        const std::string fileBase = file.substr(0, file.size() - 4);
        if (found.empty())
            found = fileBase;
        else if (fileBase != found)
            return nullptr;
    }
    const std::string canonical = CanonicalFolder(folder);
    const std::string fullName = canonical + (canonical.ends_with('/') ? "" : "/") + found + ".hsh";
    // Looked up before the limit is tested, so a further handle on an open book is given even when
    // the table is full.
    for (const TEntry& e : trees_) {
        if (e.fullName != fullName) continue;
        auto* master = dynamic_cast<TBookData*>(e.tree->Master());
        if (!master) return nullptr;
        lastResult_ = 0;
        // The clone joined the book's list of handles, which frees it.
        return master->CreateClone(0xFFFFFFFFu, readOnly).release();
    }
    if (static_cast<int>(trees_.size()) >= kMaxTrees) return nullptr;
    auto tree = std::make_unique<TByteTree>(budget);
    const std::string treeName =
        (folder == "." && name.find('/') == std::string::npos ? "" : folder + "/") + found;
    lastResult_ = tree->Open(treeName, readOnly);
    if (lastResult_ != 0) return nullptr;
    auto data = std::make_unique<TBookData>(*tree, readOnly);
    tree->SetMaster(data.get());
    // The master handle now heads the book's list of handles, which frees it.
    TBookData* master = data.release();
    // Only the owning pointer moves; the tree stays at its address, so the reference held by the
    // master handle remains valid.
    trees_.push_back({std::move(tree), fullName});
    return master;
}

void TBookHandler::Close(TBookData* data) {
    if (!data) return;
    for (size_t i = 0; i < trees_.size(); ++i) {
        if (trees_[i].tree.get() != &data->Tree()) continue;
        // Matching by tree lets any handle close the book, a clone too. The tree is taken from the
        // table because data is freed on the next line.
        TByteTree& tree = *trees_[i].tree;
        vqtrees::TTreeData::FreeClones(data);
        tree.SetMaster(nullptr);
        tree.Close();
        // The last entry fills the gap, so the table does not keep the order of opening.
        trees_[i] = std::move(trees_.back());
        trees_.pop_back();
        return;
    }
}

TBookHandler& BookHandler4() {
    // Created on first use and destroyed at program exit, which closes the books still open.
    static TBookHandler handler;
    return handler;
}

TBookData* OpenBookTree4(int32_t budget, const std::string& name, bool readOnly) {
    return BookHandler4().Open(budget, name, readOnly);
}

void CloseBookTree4(TBookData* data) {
    BookHandler4().Close(data);
}

}  // namespace arbor
