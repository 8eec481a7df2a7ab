// The generic append of the abstract base driver: records of this base are
// read into a record of the destination's pattern and written to the
// destination, whatever the two formats. Library references are translated
// on the way: the referenced library records are copied into the
// destination's libraries, all beforehand or one by one as records need
// them. A text field of the source (a PGN tag) that lands in a
// library-reference field is looked up in the destination library by its
// text and added there when missing.
#include <algorithm>
#include <string>
#include <vector>

#include "db/core/BaseTypes.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TLibraryPair.h"
#include "db/records/record/TLibraryTexts.h"
#include "db/records/record/TReadAhead.h"

namespace vqdb {
namespace {

constexpr std::int32_t kLibraryCopyStep = 1000;
constexpr std::int32_t kAppendStep = 100;
// Members of a read-ahead batch: the records of the ring are written on one
// core and read on the other, so a small ring stays in the cores' caches.
constexpr std::int32_t kAppendBatch = 16;
// An append of fewer members takes smaller batches: each slot's record
// holds a game whose memory is first touched when the slot is first filled
// (a page fault a page, paid once), which a small append does not win back
// by waking the workers less often.
constexpr std::int32_t kSmallAppend = 65536;
constexpr std::int32_t kSmallAppendBatch = 8;

// A destination library-reference field fed by a source text field: the
// destination library's records by their stored texts.
struct TTextPair {
    std::int32_t field = 0;
    TString libraryName;
    std::size_t owner = 0;
    TBaseDriver* library = nullptr;
    TLibraryTexts numbers;
};

// " (S -> D)" when the two base types differ.
std::string TypePart(std::int32_t source, std::int32_t destination) {
    if (source == destination) return std::string();
    return " (" + BaseTypeShortName(source).ToStdString() + " -> " +
           BaseTypeShortName(destination).ToStdString() + ")";
}

// Gives back the library bases the append opened, also when an error
// unwinds through it.
class TLibraries {
public:
    ~TLibraries() {
        for (TBaseDriver* base : opened_)
            RunInDestructor([base] {
                if (IsRegisteredBase(base)) CloseBase(base);
            });
    }
    TBaseDriver* Open(TBaseDriver& parent, const TString& name) {
        TBaseDriver* base = parent.OpenEmbeddedBase(name);
        if (base) opened_.push_back(base);
        return base;
    }

    std::vector<TLibraryPair> pairs;
    std::vector<TTextPair> texts;

private:
    std::vector<TBaseDriver*> opened_;
};

// Copies every record of the pair's source library into its destination
// library (in key order, finding equal records there); false when the host
// cancelled.
bool CopyLibrary(TLibraryPair& pair, TDbRecord& into, bool showProgress) {
    const std::string title = LookupMessage(Number(Err::CopyingLibraryLabel)).ToStdString() +
                              pair.destinationName.ToStdString() +
                              TypePart(pair.source->BaseType(), pair.destination->BaseType()) + "...";
    std::unique_ptr<TProgressRun> run;
    if (showProgress) run = std::make_unique<TProgressRun>(title.c_str(), kLibraryCopyStep);
    const std::int32_t m = static_cast<std::int32_t>(pair.map.size());
    bool cancelled = false;
    for (std::int32_t k = 0; k < m && !cancelled; ++k) {
        if (showProgress && ProgressStep(k, m)) cancelled = true;
        const std::int32_t r = pair.source->UnsortedFromSorted(k);
        pair.source->Read(r, into);
        const std::int32_t position = pair.destination->Write(kWriteInKeyOrder, into);
        if (r >= 0 && r < m)
            pair.map[static_cast<std::size_t>(r)] = pair.destination->UnsortedFromSorted(position);
    }
    return !cancelled;
}

// The destination number of source library record v, copied now when the
// map does not know it yet; -1 outside the library and for an empty record.
std::int32_t Translate(TLibraryPair& pair, TDbRecord& scratch, std::int32_t v) {
    if (v < 0 || v >= static_cast<std::int32_t>(pair.map.size())) return -1;
    std::int32_t& mapped = pair.map[static_cast<std::size_t>(v)];
    if (mapped >= 0) return mapped;
    pair.source->Read(v, scratch);
    bool allEmpty = true;
    for (std::int32_t i = 0; i < scratch.Count() && allEmpty; ++i) allEmpty = scratch.GetField(i).IsEmpty();
    if (allEmpty) return -1;
    const std::int32_t position = pair.destination->Write(kWriteAppend, scratch);
    mapped = pair.destination->UnsortedFromSorted(position);
    return mapped;
}

// The number of the text pair's library record in the field (found by its
// texts, or added); -1 when the record is empty.
std::int32_t LookUpText(TTextPair& pair, TDbRecord& record) {
    bool allEmpty = true;
    for (std::int32_t i = 0; i < record.Count() && allEmpty; ++i) allEmpty = record.GetField(i).IsEmpty();
    if (allEmpty) return -1;
    if (const std::int32_t* found = pair.numbers.Find(record)) return *found;
    const std::int32_t position = pair.library->Write(kWriteAppend, record);
    const std::int32_t number = pair.library->UnsortedFromSorted(position);
    pair.numbers.Add(number);
    return number;
}

// Every record of the library by its texts.
void IndexLibrary(TTextPair& pair, TDbRecord& scratch) {
    for (std::int32_t r = 0; r < pair.library->RecordCount(); ++r) {
        if (pair.library->IsDeleted(r)) continue;
        pair.library->Read(r, scratch);
        if (!pair.numbers.Find(scratch)) pair.numbers.Add(r);
    }
}

// True when a chess field of the record holds a game whose text was not
// read to its end.
bool HoldsCutGame(TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        TDbField& field = record.GetField(i);
        if (field.Type() == kChessField && !static_cast<TDbChessField&>(field).ReadWhole()) return true;
    }
    return false;
}

// True when a round field of the record could not hold its value: read
// from a text it cannot hold, or packed for a base that cannot keep it.
bool DropsRound(TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        // Round fields are made for their type only: the others need no
        // cast.
        const TDbField& field = record.GetField(i);
        if (field.Type() != kRoundField) continue;
        const auto* round = dynamic_cast<const TDbRoundField*>(&field);
        if (round && !round->Held()) return true;
    }
    return false;
}

// How many games, then what became of them, and the first few by game
// number (from 1) and the source's line.
std::string NameAppendedGames(TBaseDriver& source, const std::vector<std::int32_t>& records,
                              const char* what) {
    constexpr std::size_t kNamed = 5;
    std::string detail =
        std::to_string(records.size()) + (records.size() == 1 ? " game " : " games ") + what + ":";
    for (std::size_t i = 0; i < records.size() && i < kNamed; ++i) {
        detail += (i == 0 ? " game " : ", game ") + std::to_string(records[i] + 1);
        if (const std::int64_t line = source.RecordTextLine(records[i]); line > 0)
            detail += " (line " + std::to_string(line) + ")";
    }
    if (records.size() > kNamed) detail += ", ...";
    return detail;
}

// Reports (Error 2105, not fatal) the games of an append left out because
// their text was not read whole, and (Error 2106) the games appended with an
// empty round because the round could not be kept.
void ReportCutGames(TBaseDriver& source, const std::vector<std::int32_t>& cut,
                    const std::vector<std::int32_t>& roundless) {
#ifdef VQ_DB_LEGACY
    // The older build has no text of its own for these reports: the games
    // it leaves out are told with its refusal of a game the base cannot keep
    // (812), so that none goes without a word; an emptied round is not told.
    (void)roundless;
    if (!cut.empty()) {
        const std::string detail = NameAppendedGames(source, cut, "not appended, their text not read whole");
        Error(Err::RecordIllegalChessElementType, detail.c_str(), 0);
    }
#else
    if (!cut.empty()) {
        const std::string detail = NameAppendedGames(source, cut, "not appended, their text not read whole");
        Error(Err::GamesNotReadWhole, detail.c_str(), 0);
    }
    if (!roundless.empty()) {
        const std::string detail =
            NameAppendedGames(source, roundless, "appended with an empty round, their round not kept");
        Error(Err::RoundsNotKept, detail.c_str(), 0);
    }
#endif
}

// True when the driver gives records in two steps (ReadStored).
bool ReadsStored(TBaseDriver& base) {
    if (base.RecordCount() <= 0) return false;
    try {
        return base.ReadStored(0) != nullptr;
    } catch (...) {
        return false;
    }
}

// The libraries that the destination's library reference fields are fed
// from: a pair of libraries per field fed by references (copied whole first
// when asked), a library to look texts up in per field fed by texts. False
// when the user cancelled a copy.
bool OpenAppendLibraries(TBaseDriver& source, TBaseDriver& destination, TDbRecord& record,
                         const TDbRecord& sourceRecord, const TIndexArray& map, bool copyLibraries,
                         bool progress, TLibraries& libraries) {
    bool cancelled = false;
    for (std::int32_t i = 0; i < record.Count() && !cancelled; ++i) {
        TDbField& field = record.GetField(i);
        const std::int32_t j = map.At(i);
        if (field.Type() != kLibRefField || j < 0) continue;
        const TDbField& from = sourceRecord.GetField(j);
        if (from.Type() == kStringField) {
            TTextPair pair;
            pair.field = i;
            pair.libraryName = field.Desc().subtype;
            pair.owner = libraries.texts.size();
            for (std::size_t k = 0; k < libraries.texts.size(); ++k)
                if (NameEquals(libraries.texts[k].libraryName, pair.libraryName)) {
                    pair.owner = libraries.texts[k].owner;
                    break;
                }
            if (pair.owner == libraries.texts.size()) {
                pair.library = libraries.Open(destination, pair.libraryName);
                if (!pair.library) FatalError(Err::BaseInvalidEmbeddedBaseName);
                libraries.texts.push_back(std::move(pair));
                IndexLibrary(libraries.texts.back(), static_cast<TDbLibRefField&>(field).LibraryRecord());
            } else {
                libraries.texts.push_back(std::move(pair));
            }
            continue;
        }
        if (from.Type() != kLibRefField) continue;
        field.SetFlags(field.Flags() | kFlagRefOnly);
        TLibraryPair pair;
        pair.field = i;
        pair.sourceName = from.Desc().subtype;
        pair.destinationName = field.Desc().subtype;
        pair.owner = libraries.pairs.size();
        for (std::size_t k = 0; k < libraries.pairs.size(); ++k) {
            const TLibraryPair& earlier = libraries.pairs[k];
            if (NameEquals(earlier.sourceName, pair.sourceName) &&
                NameEquals(earlier.destinationName, pair.destinationName)) {
                pair.owner = earlier.owner;
                break;
            }
        }
        if (pair.owner != libraries.pairs.size()) {
            libraries.pairs.push_back(std::move(pair));
            continue;
        }
        pair.source = libraries.Open(source, pair.sourceName);
        pair.destination = libraries.Open(destination, pair.destinationName);
        if (!pair.source || !pair.destination) FatalError(Err::BaseInvalidEmbeddedBaseName);
        pair.map.assign(static_cast<std::size_t>(std::max(pair.source->RecordCount(), 0)), -1);
        libraries.pairs.push_back(std::move(pair));
        if (copyLibraries)
            cancelled = !CopyLibrary(libraries.pairs.back(),
                                     static_cast<TDbLibRefField&>(field).LibraryRecord(), progress);
    }
    return !cancelled;
}

// The member's library references and texts made the destination's.
void TranslateMemberRefs(TLibraries& libraries, TDbRecord& member) {
    for (TLibraryPair& pair : libraries.pairs) {
        TLibraryPair& owner = libraries.pairs[pair.owner];
        auto& field = static_cast<TDbLibRefField&>(member.GetField(pair.field));
        field.SetInt(Translate(owner, field.LibraryRecord(), field.GetInt()));
    }
    for (TTextPair& pair : libraries.texts) {
        auto& field = static_cast<TDbLibRefField&>(member.GetField(pair.field));
        const std::int32_t number = LookUpText(libraries.texts[pair.owner], field.LibraryRecord());
        field.SetFlags(field.Flags() | kFlagRefOnly);
        field.SetInt(number);
    }
}

// Refuses an order list that names a member outside the caller's subset:
// the whole order is checked before anything is appended.
void CheckAppendOrder(const std::int32_t* order, std::int32_t members, const TDbSubset& subset) {
    if (!order) return;
    for (std::int32_t k = 0; k < members; ++k)
        if (order[k] < 0 || order[k] >= subset.CurLength()) FatalError(Err::SubsetSubNumOutOfRange);
}

// What became of the members of an append.
struct TAppendTally {
    std::int32_t appended = 0;
    // Left out: a set-up position the destination cannot keep.
    std::int32_t refused = 0;
    // Offered to the destination, and of those not written because it
    // held the key already.
    std::int32_t offered = 0;
    std::int32_t existing = 0;
    // Record numbers of the games left out as not read whole, and of those
    // appended with an empty round.
    std::vector<std::int32_t> cut;
    std::vector<std::int32_t> roundless;
};

// One append's walk over its members, in order: each member read (ahead,
// on worker threads, when that pays), checked, its library references
// made the destination's and written.
class TMemberAppend {
public:
    TMemberAppend(TBaseDriver& source, TBaseDriver& destination, TLibraries& libraries,
                  TReadAhead::TRecordOf recordOf)
        : source_(source), destination_(destination), libraries_(libraries), recordOf_(std::move(recordOf)) {}

    // Appends members 0..members-1, read into `record` unless read ahead;
    // false when the host cancelled (or `cancelled` says it did already).
    // The destination is updated in any case.
    bool Run(std::int32_t members, TDbRecord& record, const TDbRecordPattern& pattern, bool progress,
             bool cancelled) {
        std::unique_ptr<TReadAhead> ahead = StartReadAhead(members, pattern);
        for (std::int32_t k = 0; k < members && !cancelled; ++k) {
            if (progress && ProgressStep(k, members)) cancelled = true;
            TDbRecord* member = &record;
            if (ahead) {
                member = ahead->Take(k);
                if (!member) continue;
            } else {
                const std::int32_t r = recordOf_(k);
                if (r < 0) continue;
                source_.Read(r, record);
            }
            Append(*member, k);
        }
        // The ring is freed on a worker meanwhile.
        if (ahead) ahead->Finish();
        destination_.Update();
        return !cancelled;
    }

    const TAppendTally& Tally() const { return tally_; }

private:
    // Sources that take long to decode (PGN games) are read ahead on
    // worker threads, unless they are the destination too; the
    // destination's preparation of a member runs there as well. Null when
    // the members are read in turn.
    std::unique_ptr<TReadAhead> StartReadAhead(std::int32_t members, const TDbRecordPattern& pattern) {
        const int workers = &destination_ == &source_ ? 0 : TReadAhead::WorkersFor(members);
        if (workers <= 0 || !ReadsStored(source_)) return nullptr;
        // The library-reference fields fed by references carry them as
        // they are, in every record the members are read into.
        auto makeRecord = [this, &pattern] {
            auto made = std::make_unique<TDbRecord>(pattern);
            for (const TLibraryPair& pair : libraries_.pairs) {
                TDbField& field = made->GetField(pair.field);
                field.SetFlags(field.Flags() | kFlagRefOnly);
            }
            return made;
        };
        TReadAhead::TPrepare prepare;
        if (destination_.PreparesAppended())
            prepare = [this](TDbRecord& member) { destination_.PrepareAppended(member); };
        const std::int32_t batch = members < kSmallAppend ? kSmallAppendBatch : kAppendBatch;
        return std::make_unique<TReadAhead>(source_, members, recordOf_, makeRecord, std::move(prepare),
                                            workers, TReadAhead::BatchSize(batch));
    }

    // Appends member k, read into `member`, or counts why it is left out.
    void Append(TDbRecord& member, std::int32_t k) {
        // A game whose text was not read whole is left out; the report
        // names it.
        if (HoldsCutGame(member)) {
            tally_.cut.push_back(recordOf_(k));
            return;
        }
        // A game the destination cannot keep is left out and counted; the
        // append goes on.
        if (destination_.RefusesAppended(member, kept_)) {
            ++tally_.refused;
            return;
        }
        TranslateMemberRefs(libraries_, member);
        // A keyed destination that holds the key already writes nothing:
        // only records that grew the base are counted, the others are
        // reported.
        ++tally_.offered;
        const std::int32_t before = destination_.RecordCount();
        destination_.Write(kWriteAppend, member);
        destination_.AppendedWritten(member, kept_);
        // The text fields take the next record's texts again.
        for (TTextPair& pair : libraries_.texts) {
            TDbField& field = member.GetField(pair.field);
            field.SetFlags(field.Flags() & ~kFlagRefOnly);
        }
        if (destination_.RecordCount() > before) {
            ++tally_.appended;
            if (DropsRound(member)) tally_.roundless.push_back(recordOf_(k));
        } else {
            ++tally_.existing;
        }
    }

    TBaseDriver& source_;
    TBaseDriver& destination_;
    TLibraries& libraries_;
    const TReadAhead::TRecordOf recordOf_;
    TAppendTally tally_;
    // The fields RefusesAppended packed for the member's write.
    std::vector<std::int32_t> kept_;
};

// Reports (Error 812, not fatal) the games left out for a set-up position
// the destination cannot keep, then those cut or left without their round.
void ReportAppendTally(TBaseDriver& source, const TAppendTally& tally) {
    if (tally.refused > 0) {
        const std::string detail = std::to_string(tally.refused) + (tally.refused == 1 ? " game" : " games") +
                                   " not appended: set-up position the base cannot keep";
        Error(Err::RecordIllegalChessElementType, detail.c_str(), 0);
    }
    ReportCutGames(source, tally.cut, tally.roundless);
}

}  // namespace

std::int32_t TBaseDriver::AppendAnother(TDbSubset* subset, TBaseDriver& destination,
                                        std::int32_t showProgress, std::int32_t copyLibraries,
                                        void* orderList) {
    std::unique_ptr<TDbSubset> all;
    if (!subset) {
        all = TDbSubset::CreateTmp(recordCount_);
        if (recordCount_ > 0) all->IncludeRange(0, -1);
        subset = all.get();
    }
    const std::unique_ptr<TDbSubset> numbers = RecordNumbersOf(*this, *subset);
    TDbSubset& work = numbers ? *numbers : *subset;
    const auto* order = static_cast<const std::int32_t*>(orderList);
    const bool progress = showProgress != 0;
    CheckAppendOrder(order, work.CurLength(), *subset);

    // Members are read into a record of the destination's pattern, its
    // fields fed by the source's fields of the same names.
    TDbRecordPattern sourcePattern;
    GetRecordPattern(sourcePattern);
    TDbRecord sourceRecord(sourcePattern);
    sourcePattern.Clear();
    TDbRecordPattern destinationPattern;
    destination.GetRecordPattern(destinationPattern);
    TDbRecord record(destinationPattern);
    const TIndexArray map = MapPatternFields(record, sourceRecord);

    TLibraries libraries;
    const bool cancelled = !OpenAppendLibraries(*this, destination, record, sourceRecord, map,
                                                copyLibraries != 0, progress, libraries);

    // An order list names members of the caller's subset: positions, which
    // a sorted base turns into record numbers. Deleted records are skipped.
    TMemberAppend append(*this, destination, libraries, [this, order, subset, &work](std::int32_t k) {
        const std::int32_t r = order ? UnsortedFromSorted(subset->BaseNum(order[k])) : work.BaseNum(k);
        return IsDeleted(r) ? -1 : r;
    });
    {
        const std::string title = LookupMessage(Number(Err::Appending)).ToStdString() +
                                  TypePart(baseType_, destination.BaseType()) + "...";
        std::unique_ptr<TProgressRun> run;
        if (progress) run = std::make_unique<TProgressRun>(title.c_str(), kAppendStep);
        append.Run(work.CurLength(), record, destinationPattern, progress, cancelled);
    }
    const TAppendTally& tally = append.Tally();
    ReportAppendTally(*this, tally);
    ReportExistingKeys(tally.existing, tally.offered);
    return tally.appended;
}

void TBaseDriver::ReportExistingKeys(std::int32_t refused, std::int32_t offered) {
#ifdef VQ_DB_LEGACY
    // The older build has no text for the report and stays as it was.
    (void)refused;
    (void)offered;
#else
    if (refused <= 0) return;
    const std::string detail = std::to_string(refused) + " of " + std::to_string(offered) +
                               (offered == 1 ? " record" : " records") +
                               " not appended: a record with an equal key is in the base";
    Error(Err::RecordsNotAppendedKeyExists, detail.c_str(), 0);
#endif
}

}  // namespace vqdb
