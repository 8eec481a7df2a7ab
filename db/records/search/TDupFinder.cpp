// The duplicate finder's two passes, its moves-key collector and the
// selection of the best game of each group.
#include "db/records/search/TDupFinder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/ByteOrder.h"
#include "db/core/FileUtils.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TDiskFile.h"
#include "db/core/TKeyIndex.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Finds games with matching keys in two passes and then scores them. Setup numbers the elements
// and prepares one record per base; PassKeys turns each game into a byte key and stores it with
// its element number in index_. PassGroups reads the index back, writes runs of matching keys to
// the attached arrays and notes in hash_ where each grouped element went. SelectBest walks that
// hash, reads the games again and compares their scores within each group. The order is therefore
// setup, AttachArrays, Run, SelectBest, with the subsets unchanged throughout, because an element
// is only a position in its subset.
constexpr std::int32_t kRun = 10000;
// Temporary bytes per element that the key index takes.
constexpr std::uint64_t kBytesPerElement = 105;
constexpr int kAbort = 3;
constexpr std::int32_t kMeaningMoves = 22;
constexpr std::int32_t kMeaningDate = 15;
// Elements of the element array per write, and per read cache.
constexpr std::size_t kWriteChunk = 16000;
constexpr std::int32_t kReadChunk = 4096;
// Pass 2's hash table: 2^12 consecutive elements per bucket.
constexpr std::uint8_t kHashShift = 12;

enum TCriterion { kMoves = 0, kAnnotations = 1, kCompleteness = 2, kPreferredBase = 3 };
// Bits each criterion takes in a score, indexed by TCriterion. They add up to 16 + 32 + 15 + 1 =
// 64, so all four fit one 64-bit score in any order, and a plain comparison of two scores ranks by
// the highest placed criterion first.
constexpr int kCriterionWidth[4] = {16, 32, 15, 1};

bool IsMovesField(const TFieldDesc& desc) {
    return desc.type == kChessField && UnpackFieldMeaning(desc.name) == kMeaningMoves;
}

std::int32_t MovesFieldOf(const TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i)
        if (IsMovesField(record.GetField(i).Desc())) return i;
    return -1;
}

// Library references by their record numbers; the Moves field's stored body
// kept on native bases.
void PrepareFields(TDbRecord& record, bool referenceOnly, bool rawBody) {
    // The raw body flag is set or cleared explicitly, so a value carried in by the pattern does
    // not survive. The other flags of a field are kept.
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        TDbField& f = record.GetField(i);
        if (referenceOnly && f.Type() == kLibRefField) f.SetFlags(f.Flags() | kFlagRefOnly);
        if (IsMovesField(f.Desc()))
            f.SetFlags(rawBody ? (f.Flags() | kFlagRawBody) : (f.Flags() & ~kFlagRawBody));
    }
}

// Appends the field's packed key behind what the vector already holds. PackKey answers a negative
// number when the room is too small; the next try takes the larger of twice the room and that
// number's size, so 64 bytes and an answer of -200 lead to 200 bytes. Growing at least twofold
// keeps the loop moving even when the answer asks for little. The number is widened before it is
// negated, since the smallest 32-bit value has no positive counterpart.
void AppendFieldKey(const TDbField& field, std::vector<std::uint8_t>& key) {
    const std::size_t at = key.size();
    std::size_t room = 64;
    for (;;) {
        key.resize(at + room);
        const std::int32_t n = field.PackKey(key.data() + at, static_cast<std::int32_t>(room));
        if (n >= 0) {
            key.resize(at + static_cast<std::size_t>(n));
            return;
        }
        room = std::max(room * 2, static_cast<std::size_t>(-static_cast<std::int64_t>(n)));
    }
}

// The native body of a chess field: its kept stored body, or its game
// packed.
struct TBody {
    // Points either into the field's stored body or into packed below, so it is valid only while
    // the field keeps its value and this object lives.
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    TByteBuffer packed{1};
};
void BodyOf(const TDbChessField& field, TBody& body) {
    if (field.KeepsStoredBody()) {
        body.bytes = field.StoredBody().data();
        body.length = field.StoredBody().size();
        return;
    }
    // The packed game is moved into the body first and the pointer taken from there, so that the
    // bytes outlive this call. A negative length counts as empty.
    body.packed = const_cast<TDbChessField&>(field).PackForBase(kNativeBase, TString());
    body.bytes = body.packed.Data();
    body.length = static_cast<std::size_t>(std::max(body.packed.Length(), 0));
}

bool FieldHasValue(const TDbField& field) {
    // A field that keeps its stored body is judged by those bytes; the others answer for
    // themselves.
    if (const auto* chess = dynamic_cast<const TDbChessField*>(&field); chess && chess->KeepsStoredBody())
        return !chess->StoredBody().empty();
    return !field.IsEmpty();
}

// Switches the fast reader off again, also when an error unwinds.
class TFastReading {
public:
    void Enable(TBaseDriver& base, TDbRecord& record) {
        base.EnableFastAccess(&record);
        on_.push_back(&base);
    }
    ~TFastReading() {
        for (TBaseDriver* base : on_) RunInDestructor([base] { base->DisableFastAccess(); });
    }

private:
    std::vector<TBaseDriver*> on_;
};

}  // namespace

TDupOptions ReadDupOptions(const std::uint8_t* bytes) {
    TDupOptions o;
    // The fields are loaded byte by byte from fixed offsets because the record has no padding: the
    // integer at 14 is not aligned to four bytes.
    o.minLength = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes + 0));
    o.firstPly = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes + 4));
    o.lastPly = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes + 8));
    o.prefix = bytes[12] != 0;
    o.annotations = bytes[13] != 0;
    o.cutAtEnd = static_cast<std::int32_t>(vqbytes::LoadLE32(bytes + 14));
    o.preferredBase = bytes[18];
    return o;
}

int DupHashBits(std::int64_t total) {
    // Rounds up to whole buckets of 4096 elements. A total of 2,000,000 needs 489 buckets, so the
    // power is 9 (512 buckets); anything up to 1,048,576 stays at the minimum of 8.
    const std::int64_t buckets = (std::max<std::int64_t>(total, 0) + 4095) / 4096;
    int bits = 8;
    while (bits < 31 && (std::int64_t{1} << bits) < buckets) ++bits;
    return bits;
}

// Walks the body element by element, tracking the variation depth so that only main-line plies are
// counted and kept. Everything is reset first, so one collector serves game after game. Plies
// after the last one are collected too and cut off at the end, because the cut can depend on the
// total number of plies, which is known only after the walk.
bool TMovesKeyCollector::Collect(const std::uint8_t* body, std::size_t length, const TDupOptions& options) {
    depth_ = 0;
    plies_ = 0;
    moves_.clear();
    plyEnds_.clear();
    annotations_.clear();
    std::size_t position = 0;
    while (position < length) {
        const std::uint8_t code = body[position];
        if (code >= kCodeEnd) break;
        const std::size_t size = ElementSize(body, length, position);
        // Without this exit a size of zero would leave the position where it is and the loop would
        // never end.
        if (size == 0) break;
        const std::uint8_t* element = body + position;
        // A position element takes up a ply just like a move, and its bytes go into the key.
        if (IsMoveCode(code) || code == kCodePosition) {
            if (depth_ == 0) {
                ++plies_;
                if (plies_ > options.firstPly) {
                    moves_.insert(moves_.end(), element, element + size);
                    plyEnds_.push_back(static_cast<std::uint32_t>(moves_.size()));
                }
            }
        } else {
            if (code == kCodeVariationStart)
                ++depth_;
            else if (code == kCodeVariationEnd && depth_ > 0)
                --depth_;
            // This is not limited to depth 0: marks and comments inside variations are collected
            // as well, while the moves of variations are not.
            if (options.annotations) annotations_.insert(annotations_.end(), element, element + size);
        }
        position += size;
    }
    // The limit itself is still too short: with a minimum of 20, a game of 20 plies gets no key
    // and one of 21 does. With a minimum of 0, a game without plies gets none.
    if (plies_ <= options.minLength) return false;
    std::int64_t last = options.lastPly;
    // With first ply 4, last ply 10, a cut of 5 and a game of 12 plies, 12 is below 15, so the
    // last ply becomes 7. Then 7 - 4 = 3 plies are kept, numbers 5 to 7, and the bytes end at
    // plyEnds_[2].
    if (options.cutAtEnd != 0 && plies_ < last + options.cutAtEnd)
        last = std::max<std::int64_t>(0, std::int64_t{plies_} - options.cutAtEnd);
    // plyEnds_[j] closes ply first + 1 + j.
    const std::int64_t kept = last - std::max<std::int64_t>(options.firstPly, 0);
    // An empty window still counts as success: the game is keyed, only without moves.
    if (kept <= 0)
        moves_.clear();
    else if (kept < static_cast<std::int64_t>(plyEnds_.size()))
        moves_.resize(plyEnds_[static_cast<std::size_t>(kept - 1)]);
    return true;
}

// Walks the body like Collect but counts moves alone, so a position element adds nothing here.
// Variations at any depth count.
TBodyMeasure MeasureBody(const std::uint8_t* body, std::size_t length) {
    TBodyMeasure m;
    std::uint64_t variations = 0;
    std::uint64_t lengths = 0;
    int depth = 0;
    std::size_t position = 0;
    while (position < length) {
        const std::uint8_t code = body[position];
        if (code >= kCodeEnd) break;
        const std::size_t size = ElementSize(body, length, position);
        if (size == 0) break;
        if (IsMoveCode(code)) {
            if (depth == 0) ++m.moves;
        } else if (code == kCodeVariationStart) {
            ++depth;
            ++variations;
        } else if (code == kCodeVariationEnd) {
            if (depth > 0) --depth;
        } else if (code != kCodePosition) {
            lengths += size - 1;
        }
        position += size;
    }
    // One variation weighs as much as 16,777,216 bytes of annotations. Two variations with
    // annotation elements of 5 and 2 bytes give 2 × 2^24 + 4 + 1 = 33,554,437.
    m.annotations = (variations << 24) + lengths;
    return m;
}

TElementArray::TElementArray() : array_(TDiskFile::OpenTemporary(), 4) {}

// The file keeps its old contents; with flushed_ at 0 the next write starts over them, and reads
// beyond flushed_ are refused.
void TElementArray::Clear() {
    buffer_.clear();
    flushed_ = 0;
    count_ = 0;
    cachedFirst_ = -1;
}

// count_ equals flushed_ plus the elements waiting in the buffer, and Append, DropLast and Flush
// all keep it so. The buffer is written out once it holds 16,000 elements.
void TElementArray::Append(std::int32_t element) {
    std::uint8_t bytes[4];
    vqbytes::StoreLE32(bytes, static_cast<std::uint32_t>(element));
    buffer_.insert(buffer_.end(), bytes, bytes + 4);
    ++count_;
    if (buffer_.size() >= kWriteChunk * 4) Flush();
}

void TElementArray::DropLast() {
    if (count_ == 0) return;
    --count_;
    // The buffer can be empty here because the last Append may just have filled and flushed it.
    // The element is then in the file, and lowering flushed_ gives up its slot.
    if (!buffer_.empty())
        buffer_.resize(buffer_.size() - 4);
    else
        --flushed_;  // its slot is written again
}

void TElementArray::Flush() {
    if (buffer_.empty()) return;
    const auto n = static_cast<std::uint32_t>(buffer_.size() / 4);
    array_.File().WriteAt(flushed_, buffer_.data(), n);
    flushed_ += static_cast<std::int32_t>(n);
    buffer_.clear();
    // The cached chunk may be a short one from the old end of the file, so it must be read anew
    // after a write.
    cachedFirst_ = -1;
}

std::int32_t TElementArray::At(std::int32_t i) {
    // The limit is flushed_, not count_: an element still in the buffer cannot be read.
    if (i < 0 || i >= flushed_) FatalError(Err::RamArrayBoundsViolation);
    if (cachedFirst_ < 0 || i < cachedFirst_ || i >= cachedFirst_ + kReadChunk) {
        // Chunks begin at multiples of 4096. Element 5000 loads the chunk starting at 4096, and
        // with 6000 elements in the file that chunk holds 6000 - 4096 = 1904 of them.
        cachedFirst_ = i - i % kReadChunk;
        const std::int32_t n = std::min(kReadChunk, flushed_ - cachedFirst_);
        cache_.resize(static_cast<std::size_t>(n) * 4);
        array_.File().ReadAt(cachedFirst_, cache_.data(), static_cast<std::uint32_t>(n));
    }
    const std::size_t at = static_cast<std::size_t>(i - cachedFirst_) * 4;
    if (at + 4 > cache_.size()) FatalError(Err::RamArrayBoundsViolation);
    return static_cast<std::int32_t>(vqbytes::LoadLE32(cache_.data() + at));
}

TDupFinder::TDupFinder(const std::uint8_t* options) : options_(options) {}

TDupFinder::~TDupFinder() = default;

bool TDupFinder::SetupOneBase(TBaseDriver& base, TDbSubset& subset, const TDbRecordPattern& pattern) {
    bases_[0] = &base;
    subsets_[0] = &subset;
    baseCount_ = 1;
    return Setup(pattern);
}

bool TDupFinder::SetupTwoBases(TBaseDriver& base1, TDbSubset& subset1, TBaseDriver& base2, TDbSubset& subset2,
                               const TDbRecordPattern& pattern) {
    bases_[0] = &base1;
    subsets_[0] = &subset1;
    bases_[1] = &base2;
    subsets_[1] = &subset2;
    baseCount_ = 2;
    return Setup(pattern);
}

bool TDupFinder::Setup(const TDbRecordPattern& pattern) {
    // Fixes the border between the two subsets. PassKeys adds it to number the second base's games
    // and BaseOf subtracts it again, so the subsets must keep their contents from here until
    // SelectBest is done.
    count1_ = subsets_[0]->CurLength();
    std::int64_t total = count1_;
    if (baseCount_ == 2) total += subsets_[1]->CurLength();
    // Element numbers are 32-bit, so two subsets that fit one by one may still be too many
    // together.
    if (total > INT32_MAX) FatalError(Err::SubsetNItemsOutOfRange);
    total_ = static_cast<std::int32_t>(total);

    // A million elements need 105,000,000 bytes, shown in the message as 102,539 units of 1024.
    // Any answer but Abort goes on despite the shortage.
    const std::uint64_t needed = kBytesPerElement * static_cast<std::uint64_t>(total_);
    if (GetTempFreeSpace() < needed) {
        const std::string text = FormatMessage(Number(Err::NoTempSpace), needed / 1024);
        if (ShowMessageDlg(text.c_str(), 0, 20) == kAbort) return false;
    }
    index_ = std::make_unique<TKeyIndex>();

    // The first Moves field found is the one used. This has to come before the records are made,
    // since rawBody_ depends on it.
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        if (IsMovesField(pattern.Item(i))) {
            movesInPattern_ = i;
            movesDesc_ = std::make_unique<TFieldDesc>(pattern.Item(i));
            break;
        }
    }
    for (int b = 0; b < baseCount_; ++b) {
        records_[b] = std::make_unique<TDbRecord>(pattern);
        rawBody_[b] = bases_[b]->BaseType() == kNativeBase && movesInPattern_ >= 0;
        movesInRecord_[b] = MovesFieldOf(*records_[b]);
        // One base: library fields compare by their record numbers; two
        // bases: by their library records.
        PrepareFields(*records_[b], baseCount_ == 1, rawBody_[b]);
    }
    // For 100,000 elements the step is 500, or 1500 when the first base delivers raw bodies. From
    // 200,000 elements on it stays at 1000, or 3000.
    passKeysStep_ = std::min(static_cast<std::int32_t>(total_ * 0.005), 1000) * (rawBody_[0] ? 3 : 1);
    passGroupsStep_ = static_cast<std::int32_t>(total_ * 0.01);
    return true;
}

void TDupFinder::AttachArrays(std::vector<std::int32_t>* groupStarts, TElementArray* elements) {
    groupStarts_ = groupStarts;
    elements_ = elements;
    groupStarts_->clear();
    elements_->Clear();
}

bool TDupFinder::Run() {
    // The second pass runs only on a completed index. Both passes may drop index_, the second one
    // always, so another Run needs a new setup.
    return PassKeys() && PassGroups();
}

// Puts the other fields first and the moves last, whatever their order in the pattern. With the
// prefix option a longer game can then extend the key of a shorter one, while the fields in front
// still have to be equal. Annotations go between the two.
bool TDupFinder::BuildKey(TDbRecord& record, std::int32_t movesField) {
    key_.clear();
    if (movesField < 0) {
        for (std::int32_t i = 0; i < record.Count(); ++i) AppendFieldKey(record.GetField(i), key_);
        return true;
    }
    for (std::int32_t i = 0; i < record.Count(); ++i)
        if (i != movesField) AppendFieldKey(record.GetField(i), key_);
    const auto& chess = static_cast<const TDbChessField&>(record.GetField(movesField));
    TBody body;
    BodyOf(chess, body);
    const TDupOptions options = ReadDupOptions(options_);
    if (!collector_.Collect(body.bytes, body.length, options)) return false;
    if (options.annotations)
        key_.insert(key_.end(), collector_.Annotations().begin(), collector_.Annotations().end());
    key_.insert(key_.end(), collector_.Moves().begin(), collector_.Moves().end());
    return true;
}

bool TDupFinder::PassKeys() {
    bool cancelled = false;
    {
        TProgressRun progress(MessageText(Number(Err::LookingForDuplicatesPass1Of2)).data(), passKeysStep_);
        index_->BeginInsert(kRun);
        emptyMoveKeys_ = 0;
        for (int b = 0; b < baseCount_ && !cancelled; ++b) {
            TBaseDriver& base = *bases_[b];
            TDbSubset& subset = *subsets_[b];
            TDbRecord& record = *records_[b];
            TFastReading fast;
            if (baseCount_ == 1) fast.Enable(base, record);
            const std::int32_t offset = b == 0 ? 0 : count1_;
            std::int32_t k = 0;
            // k advances for games without a key too, because the continue below still runs the
            // loop's increment. The element number thus stays the game's place in the scan, which
            // SelectBest relies on to find it again.
            for (std::int32_t r = subset.SeqInitBase(0); r >= 0; r = subset.SeqNext(false), ++k) {
                const std::int32_t e = offset + k;
                if (ProgressStep(e, total_) != 0) {
                    cancelled = true;
                    break;
                }
                base.Read(r, record);
                if (!BuildKey(record, movesInRecord_[b])) continue;
                index_->Insert(key_.data(), static_cast<std::int32_t>(key_.size()), e);
                if (movesInRecord_[b] >= 0 && collector_.Moves().empty()) ++emptyMoveKeys_;
            }
            // Reached after a cancel as well, since the loop above is left with break, so the scan
            // is closed either way.
            subset.SeqStop();
        }
        index_->EndInsert();
    }
    if (cancelled) index_.reset();
    return !cancelled;
}

// Each key is appended at once as the start of a possible group and taken back if the next key
// does not match. Keys A, A, B, C, C with elements 4, 9, 2, 1, 7 give the array 4, 9, 1, 7 and the
// starts 0 and 2: element 2 was appended and dropped again. Matches are only sought between
// neighbours, so the pass depends on the index delivering keys in order.
bool TDupFinder::PassGroups() {
    TProgressRun progress(MessageText(Number(Err::LookingForDuplicatesPass2Of2)).data(), passGroupsStep_);
    hash_.Init(kHashShift, DupHashBits(total_));
    index_->BeginRead();
    std::vector<std::uint8_t> reference;
    const bool prefix = ReadDupOptions(options_).prefix;
    std::int32_t runStart = 0;
    std::int32_t runLength = 0;
    std::int32_t runFirst = -1;
    bool cancelled = false;
    for (std::int32_t j = 0; index_->HasMore(); index_->Next(), ++j) {
        const TKeyEntry& entry = index_->Current();
        const auto length = static_cast<std::size_t>(entry.length);
        if (runLength == 0) {
            elements_->Append(entry.value);
            reference.assign(entry.key, entry.key + length);
            runStart = elements_->Count() - 1;
            runFirst = entry.value;
            runLength = 1;
            continue;
        }
        if (ProgressStep(j, total_) != 0) {
            cancelled = true;
            break;
        }
        // An empty key has no bytes to compare (and may have no buffer).
        const bool fits = prefix ? length >= reference.size() : length == reference.size();
        const bool match =
            fits && (reference.empty() || std::memcmp(entry.key, reference.data(), reference.size()) == 0);
        if (match) {
            // The first element of a run enters the hash only when a second one joins, so single
            // games never get there. runStart + runLength is the slot the Append below is about to
            // fill.
            if (runLength == 1) hash_.Insert(runFirst, runStart);
            hash_.Insert(entry.value, runStart + runLength);
            elements_->Append(entry.value);
            ++runLength;
            // The reference moves on to the longer key, so each key has to extend the one before
            // it: A, AB, ABC form one group, and a following AC starts a new run.
            if (prefix) reference.assign(entry.key, entry.key + length);
            continue;
        }
        if (runLength < 2)
            elements_->DropLast();
        else
            groupStarts_->push_back(runStart);
        elements_->Append(entry.value);
        reference.assign(entry.key, entry.key + length);
        runStart = elements_->Count() - 1;
        runFirst = entry.value;
        runLength = 1;
    }
    index_->EndRead();
    index_.reset();
    if (cancelled) return false;
    // A run is normally closed by the next key that differs; the last one has none and is closed
    // here. With an empty index runLength is still 0 and nothing happens.
    if (runLength == 1)
        elements_->DropLast();
    else if (runLength >= 2)
        groupStarts_->push_back(runStart);
    // At reads from the file alone, so the rest of the buffer must be written before anyone asks
    // for elements.
    elements_->Flush();
    return true;
}

int TDupFinder::BaseOf(std::int32_t element, std::int32_t& k) const {
    // With 100 games in the first subset, element 99 is its number 99 and element 130 is number 30
    // of the second. With one base every element falls in the first branch.
    if (element < count1_) {
        k = element;
        return 0;
    }
    k = element - count1_;
    return 1;
}

std::int32_t TDupFinder::SelectBest(std::int32_t* output, const std::int8_t* priorities) {
    if (!groupStarts_ || groupStarts_->empty()) return 0;
    int position[4] = {-1, -1, -1, -1};
    int next = 0;
    // Lays out the score from the lowest bit up; exactly four priorities are read. The list 3, 0,
    // 1, 2 puts the preferred base at bit 0, moves at 1, annotations at 17 and completeness at 49.
    // Numbers outside 0 to 3 are passed over, and a repeated one keeps its first place.
    for (int i = 0; i < 4; ++i) {
        const int c = priorities[i];
        if (c < 0 || c > 3 || position[c] >= 0) continue;
        position[c] = next;
        next += kCriterionWidth[c];
    }
    const TDupOptions options = ReadDupOptions(options_);
    // Without a Moves field in the pattern, moves and annotations add nothing to a score.
    const bool measure = movesDesc_ && (position[kMoves] >= 0 || position[kAnnotations] >= 0);
    const bool completeness = position[kCompleteness] >= 0;

    std::unique_ptr<TDbRecord> records[2];
    std::int32_t moves[2] = {-1, -1};
    TFastReading fast;
    for (int b = 0; b < baseCount_; ++b) {
        const bool native = bases_[b]->BaseType() == kNativeBase;
        // Completeness looks at every field and needs the base's whole record, which also serves
        // for measuring. Measuring alone needs just the Moves field, and if neither is wanted no
        // record is made and no game is read.
        if (completeness) {
            TDbRecordPattern pattern;
            bases_[b]->GetRecordPattern(pattern);
            records[b] = std::make_unique<TDbRecord>(pattern);
            PrepareFields(*records[b], true, native);
        } else if (measure) {
            TDbRecordPattern pattern;
            TFieldDesc desc(*movesDesc_);
            desc.flags = native ? kFlagRawBody : 0;
            pattern.Add(desc);
            records[b] = std::make_unique<TDbRecord>(pattern);
        }
        if (!records[b]) continue;
        if (measure) moves[b] = MovesFieldOf(*records[b]);
        // The same driver twice keeps one fast reader, bound to the last
        // record; the other record reads the ordinary way.
        fast.Enable(*bases_[b], *records[b]);
    }

    TProgressRun progress(MessageText(Number(Err::DetectingBestGames)).data(), 1000);
    const std::int32_t count = elements_->Count();
    const auto groups = static_cast<std::int32_t>(groupStarts_->size());
    // The elements, then the groups.
    const std::int32_t steps = count + groups;
    std::vector<std::uint64_t> scores(static_cast<std::size_t>(count), 0);
    TBody body;
    std::int32_t done = 0;
    // Goes through the grouped elements in the hash's order, not by group; the slot stored with
    // each element says where its score belongs. Next also moves the node on.
    for (TChainedHashTable::Node* node = hash_.First(); node;) {
        std::int32_t element = 0;
        std::int32_t at = 0;
        hash_.Next(node, element, at);
        if (ProgressStep(done++, steps) != 0) return 0;
        if (at < 0 || at >= count) FatalError(Err::RamArrayBoundsViolation);
        std::int32_t k = 0;
        const int b = BaseOf(element, k);
        std::uint64_t score = 0;
        if (position[kPreferredBase] >= 0 && b == options.preferredBase)
            score |= std::uint64_t{1} << position[kPreferredBase];
        if (records[b]) {
            TDbRecord& record = *records[b];
            // k counts set records just as PassKeys did, so BaseNum leads back to the game that
            // was keyed.
            bases_[b]->Read(subsets_[b]->BaseNum(k), record);
            if (completeness) {
                std::uint64_t players = 0, places = 0, others = 0;
                for (std::int32_t i = 0; i < record.Count(); ++i) {
                    const TDbField& f = record.GetField(i);
                    if (!FieldHasValue(f)) continue;
                    const std::int32_t meaning = UnpackFieldMeaning(f.Name());
                    if (meaning == kMeaningWhite || meaning == kMeaningBlack || meaning == kMeaningMoves)
                        ++players;
                    else if (meaning == kMeaningSite || meaning == kMeaningDate || meaning == kMeaningEvent)
                        ++places;
                    else
                        ++others;
                }
                // Each class counts within its own bits.
                score += (std::min<std::uint64_t>(players, 7) << 6 | std::min<std::uint64_t>(places, 7) << 3 |
                          std::min<std::uint64_t>(others, 7))
                         << position[kCompleteness];
            }
            if (measure && moves[b] >= 0) {
                BodyOf(static_cast<const TDbChessField&>(record.GetField(moves[b])), body);
                const TBodyMeasure m = MeasureBody(body.bytes, body.length);
                // Both measures are capped at their width, as a larger value would spill into the
                // next criterion. Annotations reach their cap at 256 variations.
                if (position[kMoves] >= 0)
                    score |= std::uint64_t{std::min<std::uint32_t>(m.moves, 0xFFFF)} << position[kMoves];
                if (position[kAnnotations] >= 0)
                    score |= std::min<std::uint64_t>(m.annotations, 0xFFFFFFFFu) << position[kAnnotations];
            }
        }
        scores[static_cast<std::size_t>(at)] = score;
    }

    for (std::int32_t g = 0; g < groups; ++g) {
        if (ProgressStep(done++, steps) != 0) return 0;
        const std::int32_t start = (*groupStarts_)[static_cast<std::size_t>(g)];
        const std::int32_t end = g + 1 < groups ? (*groupStarts_)[static_cast<std::size_t>(g) + 1] : count;
        std::int32_t best = start;
        // Only a higher score replaces the best, so on a tie the earliest element wins: scores 5,
        // 9, 9 give index 1. The caller's output needs room for one number per group, and a cancel
        // leaves the remaining ones unwritten.
        for (std::int32_t q = start + 1; q < end; ++q)
            if (scores[static_cast<std::size_t>(q)] > scores[static_cast<std::size_t>(best)]) best = q;
        output[g] = best - start;
    }
    return 1;
}

}  // namespace vqdb
