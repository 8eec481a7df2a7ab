// Appending records of a native base to another base: the stored-byte path
// into a native base (TranslateLibraryRefs) with the key index of keyed
// bases rebuilt in key order, and the record-by-record path that translates
// library references itself; and the native base's own steps as the
// destination of the generic append.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/bases/TLibRefTranslator.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TNativeRecordIO.h"
#include "db/core/BaseTypes.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TLibraryPair.h"

namespace vqdb {
namespace {

// Appends this native base's records to another base by one of two routes. AppendAnother first
// drops deleted records, then tries TranslateLibraryRefs, which copies stored bytes and, for keyed
// bases, rewrites the destination's key index. When that returns -1, or the destination is not a
// native base, AppendRecordByRecord unpacks each record into one in the destination's pattern,
// translates its library references and writes it. Both routes return the number of records
// appended and report those whose keys the destination already holds. The last methods,
// PrepareAppended, RefusesAppended and AppendedWritten, pack games for a native destination and
// release the packed bodies after the write.
constexpr std::uint32_t kNotAppended = 0xFFFFFFFFu;
// A translation entry of a record equal to a destination record.
constexpr std::uint32_t kExistingRecord = 0x80000000u;
// Progress step of the index build, and also its threshold: with 10000 source records or fewer no
// progress is shown for it.
constexpr std::int32_t kIndexStep = 10000;
constexpr std::int32_t kLibraryCopyStep = 1000;
constexpr std::int32_t kAppendStep = 500;
// Key index entries written per transfer.
constexpr std::int32_t kKeyPiece = 16383;

// " (source -> destination)" when the two base types differ.
std::string TypePart(const TBaseDriver& source, const TBaseDriver& destination) {
    if (source.BaseType() == destination.BaseType()) return std::string();
    return " (" + BaseTypeShortName(source.BaseType()).ToStdString() + " -> " +
           BaseTypeShortName(destination.BaseType()).ToStdString() + ")";
}

// Writes key index entries from position 0 on, in pieces.
class TKeyWriter {
public:
    explicit TKeyWriter(TArray& index) : index_(index) {}
    void Add(std::int32_t record) {
        piece_.push_back(record);
        if (static_cast<std::int32_t>(piece_.size()) == kKeyPiece) Flush();
    }
    // Safe to call with nothing pending, so the last partial piece is written by one closing call.
    // Positions count entries, not bytes: after a full piece of 16383 the next one starts at entry
    // 16383.
    void Flush() {
        if (piece_.empty()) return;
        index_.File().WriteAt(at_, piece_.data(), static_cast<std::uint32_t>(piece_.size()));
        at_ += static_cast<std::int32_t>(piece_.size());
        piece_.clear();
    }
    // Counts the pending entries too, so the figure is the same before and after a Flush.
    std::int32_t Written() const { return at_ + static_cast<std::int32_t>(piece_.size()); }

private:
    TArray& index_;
    std::vector<std::int32_t> piece_;
    std::int32_t at_ = 0;
};

// The library pairs of an append record by record, released on every way out.
struct TAppendPairsRelease {
    std::vector<TLibraryPair>& pairs;
    ~TAppendPairsRelease() {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // A pair that shares another's libraries holds no base pointers of its own. Closing
            // through the owner alone closes each library once.
            if (pairs[i].owner != i) continue;
            RunInDestructor([&] {
                if (pairs[i].source) CloseBase(pairs[i].source);
            });
            RunInDestructor([&] {
                if (pairs[i].destination) CloseBase(pairs[i].destination);
            });
        }
    }
};

// A pair per library reference field that both patterns hold (the fields of
// one pair of libraries share its owner), with both libraries opened.
void OpenAppendPairs(TBaseDriver& source, const TDbRecordPattern& own, TBaseDriver& destination,
                     const TDbRecordPattern& destinationPattern, TDbRecord& record, const TIndexArray& map,
                     std::vector<TLibraryPair>& pairs) {
    for (std::int32_t i = 0; i < own.Count(); ++i) {
        const std::int32_t j = map.At(i);
        if (j < 0 || own.Item(i).type != kLibRefField || record.GetField(j).Type() != kLibRefField) continue;
        TDbField& field = record.GetField(j);
        field.SetFlags(field.Flags() | kFlagRefOnly);
        TLibraryPair pair;
        pair.field = j;
        pair.sourceName = own.Item(i).subtype;
        pair.destinationName = destinationPattern.Item(j).subtype;
        pair.owner = pairs.size();
        // Looks for an earlier owner with the same two library names. Three fields with A to X, A
        // to X and A to Y get the owners 0, 0 and 2, so the first two share one map and a library
        // record they both use is copied once.
        for (std::size_t e = 0; e < pairs.size(); ++e)
            if (pairs[e].owner == e && NameEquals(pairs[e].sourceName, pair.sourceName) &&
                NameEquals(pairs[e].destinationName, pair.destinationName))
                pair.owner = e;
        // The pair enters the vector before its libraries are opened. If the second open fails,
        // the caller's release struct still finds the first one and closes it.
        pairs.push_back(std::move(pair));
        TLibraryPair& added = pairs.back();
        if (added.owner != pairs.size() - 1) continue;
        added.source = source.OpenEmbeddedBase(added.sourceName);
        if (!added.source) FatalError(Err::BaseOpenedBaseIsNotRegistered);
        added.destination = destination.OpenEmbeddedBase(added.destinationName);
        if (!added.destination) FatalError(Err::BaseOpenedBaseIsNotRegistered);
        // One entry per source library record, indexed by record number; -1 means not copied yet.
        added.map.assign(static_cast<std::size_t>(added.source->RecordCount()), -1);
    }
}

// Whole libraries first, in the source library's key order; true when the
// user cancelled.
bool CopyWholeLibraries(std::vector<TLibraryPair>& pairs, TDbRecord& record, bool progress,
                        std::int32_t flags) {
    bool cancelled = false;
    // With flags 0 nothing is copied here, and TranslateRecordRefs brings over just the library
    // records that are referred to.
    for (std::size_t e = 0; e < pairs.size() && flags != 0 && !cancelled; ++e) {
        TLibraryPair& pair = pairs[e];
        if (pair.owner != e) continue;
        const std::string title = std::string(MessageText(Number(Err::CopyingLibraryLabel))) +
                                  pair.destinationName.ToStdString() +
                                  TypePart(*pair.source, *pair.destination) + "...";
        TDbRecord& into = static_cast<TDbLibRefField&>(record.GetField(pair.field)).LibraryRecord();
        const std::int32_t count = pair.source->RecordCount();
        std::unique_ptr<TProgressRun> run;
        if (progress) run = std::make_unique<TProgressRun>(title.c_str(), kLibraryCopyStep);
        for (std::int32_t k = 0; k < count; ++k) {
            if (progress && ProgressStep(k, count)) {
                cancelled = true;
                break;
            }
            // The loop counts key positions, but the map is indexed by record number, so k is
            // converted first. The position that Write returns is converted the same way, since
            // the reference fields hold record numbers.
            const std::int32_t r = pair.source->UnsortedFromSorted(k);
            pair.source->Read(r, into);
            const std::int32_t position = pair.destination->Write(kWriteInKeyOrder, into);
            pair.map[static_cast<std::size_t>(r)] = pair.destination->UnsortedFromSorted(position);
        }
    }
    return cancelled;
}

// The record's library references made the destination's, appending the
// library records not yet copied.
void TranslateRecordRefs(std::vector<TLibraryPair>& pairs, TDbRecord& record) {
    for (TLibraryPair& pair : pairs) {
        TLibraryPair& owner = pairs[pair.owner];
        auto& field = static_cast<TDbLibRefField&>(record.GetField(pair.field));
        const std::int32_t v = field.GetInt();
        // A reference outside the source library, or one already negative, becomes -1 instead of
        // indexing the map.
        if (v < 0 || v >= static_cast<std::int32_t>(owner.map.size())) {
            field.SetInt(-1);
            continue;
        }
        // A reference into the owner's map, so the number found below is remembered for later
        // records and for other fields of the same pair. If source entry 2 is still -1 and its
        // copy becomes destination record 7, each later reference to 2 turns into 7 without
        // another write.
        std::int32_t& mapped = owner.map[static_cast<std::size_t>(v)];
        if (mapped == -1) {
            TDbRecord& into = field.LibraryRecord();
            owner.source->Read(v, into);
            const std::int32_t at = owner.destination->Write(kWriteAppend, into);
            mapped = owner.destination->UnsortedFromSorted(at);
        }
        field.SetInt(mapped);
    }
}

}  // namespace

// Returns the number of records appended, 0 when there is nothing to append, or -1 when the stored
// bytes cannot be used and the caller must go record by record. In mode, bit 1 asks for whole
// libraries, bit 2 for progress, and bit 4 is handed on to AppendRecords. For keyed bases with a
// filled destination libraryMap_ stays set on return, for the caller to count duplicates and free.
std::int32_t TNativeBase::TranslateLibraryRefs(TNativeBase& destination, TDbSubset& subset, std::int32_t zero,
                                               const std::int32_t* order, std::int32_t mode) {
    // A map left from an earlier call would be counted by AppendAnother even after one of the
    // early returns below.
    FreeLibraryMap();
    // An empty subset still goes on when whole libraries are asked for, as MapLibrary has them to
    // deal with.
    if (subset.CurLength() == 0 && !(mode & 1)) return 0;
    const bool keyed = keyIndex_ != nullptr;
    if (keyed != (destination.keyIndex_ != nullptr)) return -1;
    const std::int32_t former = destination.RecordCount();
    // Merging into a keyed base that already has records is done here only for a subset as large
    // as the whole base. With 100 records here, a subset of 99 goes record by record.
    if (keyed && former > 0 && subset.CurLength() < recordCount_) return -1;

    // The destination's records and key index change here, not through
    // Write: its memory copies of the keys go, now and at the end.
    struct TKeysForgotten {
        TNativeBase& base;
        ~TKeysForgotten() {
            RunInDestructor([this] { base.ForgetKeys(); });
        }
    } forgotten{destination};
    destination.ForgetKeys();
    destination.TidyForWrite();
    TLibRefTranslator translator;
    if (!translator.MapLibrary(destination, *this, subset, zero, mode & 1)) return -1;
    if (keyed && former > 0) {
        // Each source record starts as not appended; CheckDuplicates then marks those that equal a
        // destination record.
        libraryMap_.assign(static_cast<std::size_t>(recordCount_), kNotAppended);
        translator.CheckDuplicates((mode & 2) != 0, libraryMap_.data());
    }
    const bool progress = (mode & 2) != 0;
    // When every record is a duplicate the result is 0, but the marks in libraryMap_ are already
    // made, so the caller can still report them.
    if (!translator.BuildEffectiveSubsets(progress) || translator.ToProcess() == 0) return 0;
    if (!keyed) return translator.AppendRecords(progress, (mode & 4) != 0, order);

    // The order list is not passed on for keyed bases. The index below numbers the new records by
    // the walk over translator.Subset(), which fits only if they were stored in that same
    // sequence.
    const std::int32_t appended = translator.AppendRecords(progress, (mode & 4) != 0, nullptr);
    TDbSubset& appendedSet = translator.Subset();
    TKeyWriter writer(*destination.keyIndex_);
    const auto run = [progress](Err text, std::int32_t step) {
        return progress ? std::make_unique<TProgressRun>(std::string(MessageText(Number(text))).c_str(), step)
                        : nullptr;
    };
    if (former > 0) {
        {
            const auto pass1 = run(Err::SortingLibraryPass1Of2, 1);
            std::int32_t k = 0;
            // Gives each appended record its place among the new ones. The walk stops at
            // `appended`, which may be less than the set's length if the append was cut short; the
            // entries of the rest keep their former value.
            for (std::int32_t r = appendedSet.SeqInitBase(0); r >= 0 && k < appended;
                 r = appendedSet.SeqNext(false))
                libraryMap_[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(k++);
            appendedSet.SeqStop();
        }
        const auto pass2 = run(Err::SortingLibraryPass2Of2, 1);
        // The merged order numbers destination records below `former` and source records from
        // `former` on. With former 5 and source records 0 and 2 appended, entry 7 is source record
        // 2, second of the new ones (m = 1), so 6 is written.
        for (const std::int32_t e : translator.MergedOrder()) {
            if (e < former) {
                writer.Add(e);
                continue;
            }
            const std::uint32_t m = libraryMap_[static_cast<std::size_t>(e - former)];
            // Duplicates (high bit set) and kNotAppended are both far above `appended` when read
            // as unsigned, so this one comparison leaves them out of the index.
            if (m < static_cast<std::uint32_t>(appended)) writer.Add(former + static_cast<std::int32_t>(m));
        }
    } else {
        // An empty destination needs no merge: this base's own key order is walked and its record
        // numbers are replaced by the new ones. If records 1, 3 and 4 were appended they became 0,
        // 1 and 2, so the key order 4, 0, 1, 3 gives the index 2, 0, 1.
        std::vector<std::int32_t> index(static_cast<std::size_t>(recordCount_), -1);
        std::int32_t k = 0;
        for (std::int32_t r = appendedSet.SeqInitBase(0); r >= 0; r = appendedSet.SeqNext(false))
            index[static_cast<std::size_t>(r)] = k++;
        appendedSet.SeqStop();
        const bool shown = progress && recordCount_ > kIndexStep;
        const auto building = shown ? run(Err::BuildingLibraryIndexFile, kIndexStep) : nullptr;
        for (std::int32_t p = 0; p < recordCount_; ++p) {
            if (shown) ProgressStep(p, recordCount_);
            const std::int32_t i = index[static_cast<std::size_t>(KeyEntry(p))];
            if (i >= 0 && i < appended) writer.Add(i);
        }
    }
    writer.Flush();
    // The index must hold exactly one entry per destination record, old and new. The flush comes
    // first so that the last partial piece is in the file before Update.
    if (writer.Written() != destination.RecordCount()) destination.Corrupted();
    destination.Update();
    return appended;
}

// The games of the member's chess fields (but a key) packed into their
// native bodies; a game that does not pack stays, for the write to report.
void TNativeBase::PrepareAppended(TDbRecord& member) const {
    for (std::int32_t i = 0; i < member.Count(); ++i) {
        TDbField& field = member.GetField(i);
        if (field.Type() != kChessField || i == member.KeyField()) continue;
        try {
            static_cast<TDbChessField&>(field).KeepNativeBody();
        } catch (const fException&) {}
    }
}

// True when a chess field of the member holds a game that a native base
// would refuse (Error 812: a set-up position the reader does not take);
// the other games are packed and kept for the write, their fields named in
// `kept`.
bool TNativeBase::RefusesAppended(TDbRecord& member, std::vector<std::int32_t>& kept) {
    kept.clear();
    for (std::int32_t i = 0; i < member.Count(); ++i) {
        TDbField& field = member.GetField(i);
        if (field.Type() != kChessField) continue;
        auto& chess = static_cast<TDbChessField&>(field);
        // A field that already keeps a stored body is neither packed again nor named in `kept`, so
        // AppendedWritten leaves its flag alone.
        if (chess.KeepsStoredBody()) continue;
        try {
            // The key is packed only as a trial and the result thrown away; it is not added to
            // `kept`.
            if (i == member.KeyField())
                (void)chess.PackForBase(kNativeBase, TString());
            else {
                chess.KeepNativeBody();
                kept.push_back(i);
            }
        } catch (const fException& e) {
            // Just this error counts as a refusal; others go on to the caller. `kept` may already
            // name fields packed before the refused one.
            if (e.GetCode() == Number(Err::RecordIllegalChessElementType)) return true;
            throw;
        }
    }
    return false;
}

// Drops the bodies RefusesAppended kept: the next record read into the same
// fields packs its own game.
void TNativeBase::AppendedWritten(TDbRecord& member, const std::vector<std::int32_t>& kept) {
    for (const std::int32_t i : kept) {
        TDbField& field = member.GetField(i);
        field.SetFlags(field.Flags() & ~kFlagRawBody);
    }
}

// Bit 2 of flags selects the generic append of TBaseDriver. Otherwise nonzero flags ask for whole
// libraries to be copied. `orderList`, when given, holds places within the subset, not record
// numbers.
std::int32_t TNativeBase::AppendAnother(TDbSubset* subset, TBaseDriver& destination,
                                        std::int32_t showProgress, std::int32_t flags, void* orderList) {
    const auto* order = static_cast<const std::int32_t*>(orderList);
    if (flags & 2) return TBaseDriver::AppendAnother(subset, destination, showProgress, flags & 1, orderList);
    if (!subset) FatalError(Err::RamIllegalPointer);
    const bool progress = showProgress != 0;
    auto* native = dynamic_cast<TNativeBase*>(&destination);
    // Deleted records are not appended (as record by record): the stored
    // bytes are copied from the subset without them, unless an order names
    // the subset's members by their place.
    std::unique_ptr<TDbSubset> live;
    TDbSubset* chosen = subset;
    if (native && deleted_->CurLength() > 0 && subset->CurLength() > 0) {
        live = TDbSubset::CreateTmp(std::max(recordCount_, subset->MaxLength()));
        // Numbers at or past recordCount_ are kept without asking deleted_, so that the code that
        // reads them can deal with them.
        for (std::int32_t r = subset->SeqInitBase(0); r >= 0; r = subset->SeqNext(false))
            if (r >= recordCount_ || !deleted_->Item(r)) live->IncludeRange(r, 1);
        subset->SeqStop();
        if (live->CurLength() != subset->CurLength()) {
            // Dropping members shifts the places that the order list refers to. Clearing `native`
            // sends the append down the record path, which takes the original subset and skips
            // deleted records itself.
            if (order) native = nullptr;
            chosen = live.get();
        }
    }
    if (native && destination.BaseType() == kNativeBase) {
        // For example, flags 1 with progress gives 4 + 1 + 2 = 7, and flags 0 without progress
        // gives 4.
        const std::int32_t mode = 4 + (flags != 0 ? 1 : 0) + (progress ? 2 : 0);
        const std::int32_t result = TranslateLibraryRefs(*native, *chosen, 0, order, mode);
        // Records whose keys the destination holds are mapped to its
        // records and not appended.
        std::int32_t existing = 0;
        // kNotAppended has the high bit set as well, so it must be ruled out before the bit is
        // tested. 0x80000005 counts as existing, 0xFFFFFFFF does not. The count has to be taken
        // before FreeLibraryMap.
        for (const std::uint32_t entry : libraryMap_)
            if (entry != kNotAppended && (entry & kExistingRecord) != 0) ++existing;
        FreeLibraryMap();
        // With nothing to append, a progress run is begun and ended at once, so the host still
        // sees the append announced.
        if (result == 0 && progress) {
            const std::string title = std::string(MessageText(Number(Err::Appending))) + "...";
            const TProgressRun empty(title.c_str(), kAppendStep);
        }
        if (result >= 0) {
            ReportExistingKeys(existing, chosen->CurLength());
            return result;
        }
    }
    return AppendRecordByRecord(*subset, destination, progress, flags, order);
}

// Reuses one record in the destination's pattern for each member. A cancel while libraries are
// copied skips the records, but Update and the report still run; a cancel among the records keeps
// those already written.
std::int32_t TNativeBase::AppendRecordByRecord(TDbSubset& subset, TBaseDriver& destination, bool progress,
                                               std::int32_t flags, const std::int32_t* order) {
    const std::int32_t members = subset.CurLength();
    // The whole list is checked before any library is opened or record written, so a bad place
    // cannot leave a half-done append.
    if (order)
        for (std::int32_t i = 0; i < members; ++i)
            if (order[i] < 0 || order[i] >= members) FatalError(Err::SubsetSubNumOutOfRange);

    const TDbRecordPattern& own = BuildPattern();
    TDbRecord sourceRecord(own);
    TDbRecordPattern destinationPattern;
    destination.GetRecordPattern(destinationPattern);
    TDbRecord record(destinationPattern);
    const TIndexArray map = MapPatternFields(sourceRecord, record);
    const bool nativeDestination = destination.BaseType() == kNativeBase;
    if (nativeDestination)
        for (std::int32_t j = 0; j < record.Count(); ++j)
            record.GetField(j).SetFlags(record.GetField(j).Flags() | kFlagRawBody);

    // The library pairs, released on every way out.
    std::vector<TLibraryPair> pairs;
    // Declared after `pairs` and before the opening: it is destroyed while the vector still
    // exists, and it also covers an open that fails midway.
    const TAppendPairsRelease release{pairs};
    OpenAppendPairs(*this, own, destination, destinationPattern, record, map, pairs);
    const bool cancelled = CopyWholeLibraries(pairs, record, progress, flags);

    std::int32_t appended = 0;
    std::int32_t offered = 0;
    std::int32_t existing = 0;
    if (!cancelled) {
        const std::string title =
            std::string(MessageText(Number(Err::Appending))) + TypePart(*this, destination) + "...";
        std::unique_ptr<TProgressRun> run;
        if (progress) run = std::make_unique<TProgressRun>(title.c_str(), kAppendStep);
        OpenFieldFilesRandom();
        struct TBack {
            TNativeBase& base;
            ~TBack() {
                RunInDestructor([this] { base.OpenFieldFilesSequential(); });
            }
        } back{*this};
        TNativeRecordIO reader;
        reader.PlanRaw(*this);
        // Groups in which no field has a counterpart in the destination are not read at all.
        std::vector<bool> wanted(groups_.size(), false);
        for (std::int32_t i = 0; i < own.Count(); ++i)
            if (map.At(i) >= 0)
                wanted[static_cast<std::size_t>(fields_[static_cast<std::size_t>(i)].group)] = true;
        std::vector<std::unique_ptr<TDbField>> converters(static_cast<std::size_t>(own.Count()));
        std::vector<TString> texts(static_cast<std::size_t>(own.Count()));
        for (std::int32_t i = 0; i < own.Count(); ++i) {
            const std::int32_t j = map.At(i);
            texts[static_cast<std::size_t>(i)] = FieldText(fields_[static_cast<std::size_t>(i)]);
            // Where the types differ, a field of the source's type unpacks the stored bytes and
            // the destination field takes its value by Assign. Fields of equal type unpack
            // directly.
            if (j >= 0 && record.GetField(j).Type() != own.Item(i).type)
                converters[static_cast<std::size_t>(i)] = CreateField(own.Item(i));
        }
        const bool sorted = IsSorted();
        for (std::int32_t i = 0; i < members; ++i) {
            if (progress && ProgressStep(i, members)) break;
            // With the order 2, 0, 1 over the members 4, 7 and 9, the first position taken is 9.
            // In a sorted base that is a key position and still has to be turned into a record
            // number.
            const std::int32_t position = subset.BaseNum(order ? order[i] : i);
            const std::int32_t r = sorted ? UnsortedFromSorted(position) : position;
            if (IsDeleted(r)) continue;
            const std::int32_t slot = SlotOf(r);
            for (std::int32_t gi = 0; gi < GroupCount(); ++gi) {
                if (!wanted[static_cast<std::size_t>(gi)]) continue;
                const TNativeGroup& g = groups_[static_cast<std::size_t>(gi)];
                std::int64_t length = 0;
                const std::uint8_t* bytes = reader.RawGroup(gi, slot, r, length);
                const std::uint32_t* lengths = bytes ? reader.RawLengths(gi) : nullptr;
                // The bodies lie one after another behind the header. With a header of 4 bytes and
                // the lengths 3, 5 and 2 they start at 4, 7 and 12.
                std::int64_t at = bytes ? reader.RawHeader() : 0;
                for (std::int32_t f = 0; f < g.fieldCount; ++f) {
                    const std::int32_t fi = g.firstField + f;
                    const std::int32_t j = map.At(fi);
                    const std::uint32_t n = lengths ? lengths[f] : 0;
                    const std::uint8_t* body = bytes ? bytes + at : nullptr;
                    // Moves on before unmapped fields are skipped; otherwise the fields after a
                    // skipped one would be read from the wrong place.
                    at += n;
                    if (j < 0) continue;
                    TDbField& field = record.GetField(j);
                    if (!bytes) {
                        // The record is reused, so without this a missing group would leave the
                        // previous record's values in its fields.
                        field.SetEmpty();
                        continue;
                    }
                    const TString& text = texts[static_cast<std::size_t>(fi)];
                    if (TDbField* converter = converters[static_cast<std::size_t>(fi)].get()) {
                        converter->UnpackFromBase(kNativeBase, body, static_cast<std::int32_t>(n), text);
                        field.Assign(*converter);
                    } else {
                        field.UnpackFromBase(kNativeBase, body, static_cast<std::int32_t>(n), text);
                    }
                }
            }
            // Needs the fields of all wanted groups in place, and must come before the write, as
            // the fields still hold record numbers of the source libraries.
            TranslateRecordRefs(pairs, record);
            // An equal key in a keyed destination writes nothing; such
            // records are reported.
            ++offered;
            // Whether Write added a record is judged by the growth of the count.
            const std::int32_t before = destination.RecordCount();
            destination.Write(kWriteAppend, record);
            if (destination.RecordCount() > before)
                ++appended;
            else
                ++existing;
        }
    }
    destination.Update();
    ReportExistingKeys(existing, offered);
    return appended;
}

}  // namespace vqdb
