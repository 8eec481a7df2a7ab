// Version-5 books: the handle's record in the tree's elements, the book
// handler and the book routines.
#include "arbor/TBookData5.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

#include "arbor/PageStore.h"

namespace arbor {

// Connects a book handle to a version-5 tree. The first 16 bytes of the tree's parameter block
// choose the record kind, the number-set range and the key coding, and each handle builds its own
// record and path from them. Records are loaded from the bytes of the path's element and, once
// modified, packed, trimmed of trailing zeros and written back. A build's join has shorter ways:
// stored bytes carried over unchanged, or merged into an item of the path's run. The handler
// functions at the end create, clone, open and close these handles.
TBookParams TBookParams::Read(const uint8_t* block) {
    TBookParams p;
    p.partFlags = LoadLE32(block);
    p.range = static_cast<int32_t>(LoadLE32(block + 4));
    // Zero stays 0 and any other byte, 7 for example, is read as 1, so the rest of the code meets
    // two modes only.
    p.codingMode = block[8] == 0 ? 0 : 1;
    return p;
}

void TBookParams::Write(uint8_t* block) const {
    // Clearing all 16 bytes first makes bytes 9 to 15 zero whatever the block held before.
    std::fill(block, block + kSize, uint8_t{0});
    StoreLE32(block, partFlags);
    StoreLE32(block + 4, static_cast<uint32_t>(range));
    block[8] = codingMode;
}

namespace {

// Board blocks are bytes without padding: equal bytes, equal blocks.
static_assert(std::has_unique_object_representations_v<vqchess::TBoardBlock>);

bool SameBlock(const vqchess::TBoardBlock& a, const vqchess::TBoardBlock& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::unique_ptr<TChessRec5> NewRecord(const TBookParams& p, uint32_t readMask) {
    return std::make_unique<TChessRec5>(p.partFlags, true, p.range, readMask);
}

}  // namespace

// The parameter block is read again for the base class because params_ is not yet initialized when
// the base is constructed. The handle keeps a reference to the tree, so the tree must outlive it.
TBookData5::TBookData5(TByteTree5& tree, bool readOnly, uint32_t readMask)
    : TChessData(NewRecord(TBookParams::Read(tree.Params().data()), readMask),
                 TBookParams::Read(tree.Params().data()).codingMode, readOnly),
      tree_(tree),
      params_(TBookParams::Read(tree.Params().data())) {
    range_ = params_.range;
    plainKind_ = PlainKind(params_.partFlags);
    ReplacePath(std::make_unique<TPath5>(tree));
}

// The clone shares the tree but gets a record and a path of its own, so moving one handle does not
// move the other. Parameters come from the source handle, not from the block.
TBookData5::TBookData5(TBookData5& source, uint32_t readMask, bool readOnly)
    : TChessData(source, NewRecord(source.params_, readMask), source.params_.codingMode, readOnly),
      tree_(source.tree_),
      params_(source.params_) {
    range_ = params_.range;
    plainKind_ = PlainKind(params_.partFlags);
    ReplacePath(std::make_unique<TPath5>(tree_));
}

TBookData5::~TBookData5() {
    // Called here because this class's members and overrides are gone by the time the base
    // destructor runs.
    Detach();
}

std::unique_ptr<vqtrees::TTreeData> TBookData5::Make(TByteTree5& tree, bool readOnly, uint32_t, int32_t) {
    return std::make_unique<TBookData5>(tree, readOnly);
}

std::unique_ptr<TBookData5> TBookData5::CreateMovesOnly(TByteTree5& tree, bool readOnly) {
    return std::make_unique<TBookData5>(tree, readOnly, kMovesOnlyReadMask);
}

std::unique_ptr<TBookData5> TBookData5::CreateClone(uint32_t readMask, bool readOnly) {
    // The reopening comes before the new handle exists, so a failure returns nil with nothing to
    // undo.
    if (!readOnly && tree_.Elements().IsOpen() && tree_.Elements().IsReadOnly()) {
        if (!tree_.Reopen(false)) return nullptr;
    }
    // The cloning constructor is protected, which std::make_unique cannot reach, hence the plain
    // new.
    return std::unique_ptr<TBookData5>(new TBookData5(*this, readMask, readOnly));
}

void TBookData5::ReplacePath(std::unique_ptr<TPath5> path) {
    // The typed pointer is taken before the move empties the argument. path5_ owns nothing; it
    // must always name the path that SetPath was last given.
    path5_ = path.get();
    SetPath(std::move(path));
}

// Three copies must agree: params_, from which clones are made, the tree's block, which Flush
// copies into the element file's header, and the number set. Offset 4 is the place TBookParams
// uses.
void TBookData5::SetRange(int32_t range) {
    params_.range = range;
    StoreLE32(tree_.Params().data() + 4, static_cast<uint32_t>(range));
    ResetNumSet(range);
}

void TBookData5::BeginUpdate(uint8_t buildByte, int32_t buildParameter, int32_t checksumRow) {
    buildByte_ = buildByte;
    buildParameter_ = buildParameter;
    tree_.Elements().SetChecksumRow(checksumRow);
    // Passing Make lets the build create handles of this class for its join.
    tree_.BeginBuild(&TBookData5::Make);
}

void TBookData5::EndUpdate() {
    tree_.EndBuild();
}

size_t TBookData5::WrittenSlot() const {
    uint32_t h = 2166136261u;
    // FNV-1a over the key bytes.
    for (int i = 0; i < path5_->KeyLength(); ++i) h = (h ^ path5_->Key()[i]) * 16777619u;
    // The shift binds before the xor, so the high half is folded into the low half. With 4096
    // slots the remainder keeps the low 12 bits, and different keys may share a slot; LoadWritten
    // therefore compares bytes and position as well.
    return (h ^ h >> 16) % kWrittenSlots;
}

void TBookData5::KeepWritten(const uint8_t* bytes, int32_t n) {
    vqtrees::TChessRec& r = ChessRecord();
    // One move is read back quickly; longer records are the ones met again.
    if (n <= 0 || r.MoveCount() < 2 || path5_->KeyLength() <= 0) return;
    if (written_.empty()) written_.resize(kWrittenSlots);
    // A slot's record is made when the slot is first used: a small build
    // does not pay for the whole table.
    std::unique_ptr<TWrittenRecord>& slot = written_[WrittenSlot()];
    if (!slot) slot = std::make_unique<TWrittenRecord>();
    TWrittenRecord& w = *slot;
    const vqchess::TBoardBlock& position = r.Generator().BoardBlock();
    // A slot keeps the longer record unless the position is the same.
    if (!w.bytes.empty() && w.image.count > r.MoveCount() && !SameBlock(w.position, position)) return;
    // Without an image the slot is emptied. Its old bytes must not stay beside an image that may
    // have been changed.
    if (!r.ImageOfPacked(w.image)) {
        w.bytes.clear();
        return;
    }
    w.position = position;
    w.bytes.assign(bytes, bytes + n);
}

// Takes the record from the cache only when the trimmed bytes and the board position both match
// what KeepWritten stored. Any difference returns false and the caller unpacks the bytes.
bool TBookData5::LoadWritten(const uint8_t* bytes, int32_t n) {
    if (written_.empty()) return false;
    while (n > 0 && bytes[n - 1] == 0) --n;
    const TWrittenRecord* kept = written_[WrittenSlot()].get();
    if (!kept) return false;
    const TWrittenRecord& w = *kept;
    vqtrees::TChessRec& r = ChessRecord();
    // KeepWritten received bytes without trailing zeros, so the input was trimmed the same way
    // before the sizes are compared. An emptied slot has size 0 and cannot match, because n is
    // above 0 here.
    if (n <= 0 || w.bytes.size() != static_cast<size_t>(n) ||
        std::memcmp(w.bytes.data(), bytes, w.bytes.size()) ||
        !SameBlock(w.position, r.Generator().BoardBlock()))
        return false;
    r.LoadImage(w.image);
    return true;
}

void TBookData5::LoadRecord() {
    // An element without data gives an empty record, which still counts as loaded.
    if (path5_->Data()) {
        path5_->AdvanceDataPastKey();
        LoadRecordBytes(path5_->Data(), path5_->DataLength());
    } else {
        ChessRecord().Reset();
    }
    loaded_ = true;
}

void TBookData5::LoadRecordBytes(const uint8_t* bytes, int32_t n) {
    if (!LoadWritten(bytes, n)) static_cast<TChessRec5&>(ChessRecord()).LoadFromBytes(bytes, n);
}

bool TBookData5::WriteRecord() {
    vqtrees::TChessRec& r = ChessRecord();
    if (readOnly_ || !r.GetModified()) return false;
    if (!path5_->HasCurrent()) {
        // The key is copied so that Search does not read from the path's own buffer while it moves
        // that path.
        const std::vector<uint8_t> key(path5_->Key(), path5_->Key() + path5_->KeyLength());
        // When the key is empty or not found, the record keeps its modified mark and nothing is
        // written.
        if (key.empty() || !path5_->Search(key.data(), static_cast<int>(key.size()))) return false;
    }
    int32_t n = 0;
    if (const uint8_t* bytes = PackRecord(n)) path5_->ReplaceElementData(bytes, n);
    r.ClearModified();
    // The path is left before a flush that is due, so it holds no element while the tree writes
    // its pages.
    ResetPath();
    if (FlushDue()) tree_.Flush(false);
    return false;
}

// Sorting comes before packing because the stored move order is the order by games. The returned
// pointer is the record's output buffer, so the bytes must be used before the record packs again.
// For packed bytes 05 02 00 00, n becomes 2.
const uint8_t* TBookData5::PackRecord(int32_t& n) {
    vqtrees::TChessRec& r = ChessRecord();
    SortMovesByGames();
    r.PackHead();
    n = r.Pack();
    r.Texts().ClearModified();
    // A record that cannot be packed keeps the element's old bytes.
    if (n <= 0) return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    while (n > 0 && bytes[n - 1] == 0) --n;
    // A join seldom reads a record back: it is not kept for that.
    if (tree_.BuildState() != 2) KeepWritten(bytes, n);
    // The tree is told of writes that keep its records plain, which a later join asks for through
    // PlainRecords.
    if (plainKind_ && !r.PacksTextsOrLine()) tree_.NotePlainWrite();
    return bytes;
}

bool TBookData5::CarryRecordFrom(vqtrees::TTreeData& other) {
    auto* source = dynamic_cast<TBookData5*>(&other);
    // Both books must have the same part flags, since the bytes are copied without being unpacked
    // and have to mean the same in this kind. Each refusal comes before this handle's element is
    // touched, so the caller can still merge the ordinary way.
    if (!source || readOnly_ || !plainKind_ || !source->tree_.PlainRecords() ||
        source->params_.partFlags != params_.partFlags || !path5_->HasCurrent())
        return false;
    TPath5& from = *source->path5_;
    if (!from.Data()) return false;
    from.AdvanceDataPastKey();
    int32_t n = std::max<int32_t>(from.DataLength(), 0);
    while (n > 0 && from.Data()[n - 1] == 0) --n;
    if (n == 0) return false;
    // The bytes are copied into this handle's own buffer, so replacing the element does not depend
    // on the source's memory.
    carried_.assign(from.Data(), from.Data() + n);
    tree_.NotePlainWrite();
    path5_->ReplaceElementData(carried_.data(), n);
    ResetPath();
    if (FlushDue()) tree_.Flush(false);
    return true;
}

bool TBookData5::JoinCarriedKey(const uint8_t* key, int length, vqtrees::TTreeData& other) {
    auto* source = dynamic_cast<TBookData5*>(&other);
    if (!tree_.JoinRuns() || !source || readOnly_ || !plainKind_ || !source->tree_.PlainRecords() ||
        source->params_.partFlags != params_.partFlags || PeriodicFlush() || !source->path5_->Data()) {
        // The run is settled before refusing, because the caller then inserts the key by itself.
        path5_->SettleRun();
        return false;
    }
    // The bytes CarryRecordFrom would take.
    TPath5& from = *source->path5_;
    from.AdvanceDataPastKey();
    int32_t n = std::max<int32_t>(from.DataLength(), 0);
    while (n > 0 && from.Data()[n - 1] == 0) --n;
    // Three outcomes matter: a refused key goes back to the caller, a key already held by an item
    // is merged there, and an appended key is counted as a new element.
    const TPath5::TRunStep step = path5_->RunAppend(key, length, from.Data(), n);
    if (step == TPath5::TRunStep::Refused) return false;
    if (step == TPath5::TRunStep::Held) return MergeHeld(*source, length);
    tree_.NotePlainWrite();
    tree_.NoteElementWritten();
    return true;
}

bool TBookData5::MergeHeld(TBookData5& source, int length) {
    // Insert's found key and the join's merge of the two records, then
    // UnloadRecord and WriteRecord, with the item of the run as the path's
    // element. The key's position is the source's, copied.
    source.PositionOfKey();
    // The merge needs a position built from a packer key in the same coding mode, and a handle
    // with nothing loaded or modified. Otherwise the run is settled and the key takes the ordinary
    // insertion.
    if (source.joinKey_ != TJoinKey::PackerPosition || source.codingMode_ != codingMode_ ||
        codingMode_ != 1 || source.path5_->KeyLength() != length || loaded_ || IsModified()) {
        path5_->SettleRun();
        return false;
    }
    tree_.CheckWritable();
    record_->Generator().BoardBlock() = source.Generator().BoardBlock();
    SetKeyLength(length);
    record_->TakePosition(record_->Generator());
    vqtrees::TChessRec& r = ChessRecord();
    // The record merged from the codes is packed once and never kept as a
    // written image (the join's build state).
    TPath5& from = *source.path5_;
    from.AdvanceDataPastKey();
    const auto held = [&](const uint8_t* bytes, int32_t n) {
        // A null pointer or a length of zero or less becomes an empty span.
        return std::span<const uint8_t>(bytes, bytes && n > 0 ? static_cast<size_t>(n) : 0);
    };
    // The packed merge is tried first because it avoids unpacking both records. If it declines,
    // the item's bytes are loaded, then the source's record, and the two are merged as objects.
    // Both ways leave both handles marked as loaded.
    if (tree_.PackedMerges() && tree_.BuildState() == 2 &&
        r.MergePackedMoves(held(path5_->HeldData(), path5_->HeldDataLength()),
                           held(from.Data(), from.DataLength()))) {
        tree_.NotePackedMerge();
        loaded_ = true;
        source.loaded_ = true;
    } else {
        LoadRecordBytes(path5_->HeldData(), path5_->HeldDataLength());
        loaded_ = true;
        source.LoadRecord();
        LoadSelectedRecords(source);
    }
    if (IsModified() && r.GetModified()) {
        int32_t n = 0;
        // The result goes into the run's item, not into a path element. If packing fails the item
        // keeps its former bytes.
        if (const uint8_t* bytes = PackRecord(n)) path5_->RunReplace(bytes, n);
        r.ClearModified();
    }
    UnloadRecord();
    return true;
}

// Finds the key's length by the cheapest means available: the stored mark, then reading the code,
// then full decoding. joinKey_ records how far it got, and PositionOfKey does the rest when the
// position is needed.
void TBookData5::KeyLengthOfStep() {
    joinKey_ = TJoinKey::Decoded;
    // A compact code (leading bit 1) is read into the unpacker's key record.
    if (tree_.PackerKeys() && codingMode_ == 1 && path5_->HasCurrent() && (path5_->KeyBytes()[0] & 1)) {
        if (const int marked = tree_.KeyLengthMarks() ? path5_->KeyLengthMark() : 0; marked > 0) {
            SetKeyLength(marked);
            joinKey_ = TJoinKey::Marked;
            return;
        }
        const int n = unpacker_->CodeLength(path5_->KeyBytes(), TByteTree5::kMaxKeyLength);
        if (n > 0) {
            SetKeyLength(n);
            joinKey_ = TJoinKey::LengthOnly;
            return;
        }
    }
    KeyToPosition();
}

void TBookData5::PositionOfKey() {
    if (joinKey_ == TJoinKey::Marked) {
        // The key record is read now, as the length step would have read it.
        if (unpacker_->CodeLength(path5_->KeyBytes(), TByteTree5::kMaxKeyLength) > 0) {
            joinKey_ = TJoinKey::LengthOnly;
        } else {
            KeyToPosition();
            joinKey_ = TJoinKey::Decoded;
            return;
        }
    }
    // Decoded and PackerPosition need no more work, so a second call for the same key changes
    // nothing.
    if (joinKey_ != TJoinKey::LengthOnly) return;
    // The key record read for the length builds the position as Unpack would.
    if (PositionFromKeys(unpacker_->Keys(), record_->Generator())) {
        record_->TakePosition(record_->Generator());
        joinKey_ = TJoinKey::PackerPosition;
    } else {
        KeyToPosition();
        joinKey_ = TJoinKey::Decoded;
    }
}

void TBookData5::KeyToPositionFrom(vqtrees::TTreeData& other) {
    auto* source = dynamic_cast<TBookData5*>(&other);
    // Copying is allowed only when the source's position came from its packer key in the same
    // coding mode. If the copying overload returns false, the key is decoded here.
    if (source && source->joinKey_ == TJoinKey::PackerPosition && source->codingMode_ == codingMode_ &&
        KeyToPosition(source->Generator().BoardBlock(), source->path5_->KeyLength()))
        return;
    KeyToPosition();
}

bool TBookData5::PlainKind(uint32_t partFlags) {
    using namespace vqtrees;
    constexpr uint32_t kPlainParts = kPartMoveList | kPartStats | kPartTexts | kPartMoveTriples | kPartLine;
    // Statistics are required and no bit outside the five listed parts may be set, so flags of 0
    // are not plain.
    return (partFlags & kPartStats) && (partFlags & ~kPlainParts) == 0;
}

void TBookData5::DecElementCount() {
    tree_.RemoveElement();
}

void TBookData5::UseSortedPath() {
    ReplacePath(std::make_unique<TSortPath5>(tree_));
}

void TBookData5::SetDisplay(vqtrees::TTreeDisplay* display) {
    tree_.AttachDisplay(display);
    display_ = display;
}

void TBookData5::SetMaster(vqtrees::TTreeData* data) {
    // The tree's data is exchanged only while it is still this handle's present master; data
    // attached by someone else stays.
    if (tree_.TreeData() == master_) tree_.AttachTreeData(data);
}

void TBookHandler5::PrepareParams(TByteTree5& tree, uint32_t partFlags) {
    // Range and coding mode keep their defaults of 500000 and 1; only the part flags are chosen by
    // the caller.
    TBookParams p;
    p.partFlags = partFlags;
    p.Write(tree.Params().data());
}

std::unique_ptr<vqtrees::TTreeData> TBookHandler5::NewData(TByteTree5& tree, bool readOnly) {
    // A parameter block whose range reads as negative is no book of ours.
    if (TBookParams::Read(tree.Params().data()).range < 0) return nullptr;
    return std::make_unique<TBookData5>(tree, readOnly);
}

std::unique_ptr<vqtrees::TTreeData> TBookHandler5::NewClone(vqtrees::TTreeData& data, bool readOnly) {
    // The cast is unchecked: data must be a handle of this class, as NewData makes them.
    return static_cast<TBookData5&>(data).CreateClone(TBookData5::kFullReadMask, readOnly);
}

TBookHandler5& BookHandler5() {
    // Constructed at the first call and shared by all later callers.
    static TBookHandler5 handler;
    return handler;
}

TBookData5* OpenBookTree5(int32_t budget, const std::string& name, bool readOnly) {
    // A nil result passes through the cast unchanged.
    return static_cast<TBookData5*>(BookHandler5().OpenTree(budget, name, 0, readOnly));
}

void CloseBookTree5(TBookData5* data) {
    if (data) BookHandler5().CloseAllData(data);
}

}  // namespace arbor
