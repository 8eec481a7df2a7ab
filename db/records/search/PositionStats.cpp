// The position statistics of any base: the continuations played from a
// position, read from the games of a subset (GenericPositionStats) or from
// the base's own tree when it has a valid one (TreePositionStats). Both work
// through the driver's operations, so they serve every base type.
#include "db/records/search/PositionStats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/TPosStat.h"
#include "db/records/trees/TTreeScan.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMeaningResult = 14;
constexpr std::int32_t kMeaningMoves = 22;
constexpr std::int32_t kIndexBuffer = 10000;
// Entries read from the index at a time; the buffer for them takes 16384 bytes.
constexpr std::int32_t kIndexChunk = 4096;

TFieldDesc MeaningDesc(std::int32_t type, std::int32_t meaning) {
    TFieldDesc desc;
    desc.type = type;
    desc.name = PackMeaningName(meaning, TString());
    return desc;
}

// A criteria record of one chess criterion: the exact board with the side
// to move (1 White, 2 Black), searched in variations (tree lines) or in the
// main line only.
std::unique_ptr<TDbRecord> PositionCriterion(const void* board, std::int32_t side, bool treeMode) {
    TDbRecordPattern pattern;
    pattern.Add(MeaningDesc(kChessField | kCritTypeBit, kMeaningMoves));
    auto record = std::make_unique<TDbRecord>(pattern);
    auto& crit = static_cast<TDbChessFieldCrit&>(record->GetField(0));
    // The board is converted straight into the criterion's own position. Prepare comes last, after
    // the position and all settings are in place.
    BoardToCodes(static_cast<const std::int8_t*>(board), crit.NormalPos());
    crit.SetNVariations(0);
    crit.SetStartPos(false);
    crit.SetAnyCom(false);
    crit.SetComments(false);
    // The last argument sets the search in variations: 1 for the lines of the tree, 0 for games,
    // where a position reached only in a variation must not count.
    crit.SetRestInfo(1, 0, 0, 0, side, treeMode ? 1 : 0);
    crit.Prepare();
    return record;
}

// The game and the result, named for their standard meanings.
std::unique_ptr<TDbRecord> GameAndResultRecord() {
    TDbRecordPattern pattern;
    // The order matters: GenericPositionStats takes the game as field 0 and the result as field 1,
    // and casts field 0 to the chess field class.
    pattern.Add(MeaningDesc(kChessField, kMeaningMoves));
    pattern.Add(MeaningDesc(kResultField, kMeaningResult));
    auto record = std::make_unique<TDbRecord>(pattern);
    record->SetEmpty();
    return record;
}

bool BannerMatches(TArray& data) {
    // A file shorter than the header is refused before the read, so TreePositionStats falls back
    // to the games.
    if (data.Count() < TTreeScan::kHeaderBytes) return false;
    std::array<char, TTreeScan::kHeaderBytes> header{};
    data.Read(0, header.data(), TTreeScan::kHeaderBytes);
    const char* field = header.data() + 64;
    // The banner lies in 64 bytes from offset 64 of the header. strnlen stops after 64, so a field
    // without a closing zero is still compared within its bounds.
    const std::size_t length = strnlen(field, 64);
    return std::string_view(field, length) == kTreeBanner;
}

}  // namespace

TPosStat* BasePositionStats(TBaseDriver& base, TDbSubset* subset, const void* board, std::int32_t side) {
    // A null from the driver means that it has no statistics of its own, and the games are read
    // instead.
    if (TPosStat* own = base.OwnPositionStats(subset, board, side)) return own;
    return GenericPositionStats(base, subset, board, side);
}

TPosStat* GenericPositionStats(TBaseDriver& base, TDbSubset* subset, const void* board, std::int32_t side) {
    if (!subset || !board) FatalError(Err::BaseUnsupportedAction);
    // The subset is also an output: after Finish it keeps the games in which the position was
    // found.
    TRecordSet working(base, *subset);
    TDbSubset& w = working.Records();
    auto stat = std::make_unique<TPosStat>();
    const std::unique_ptr<TDbRecord> criteria = PositionCriterion(board, side, false);
    const auto& crit = static_cast<const TDbChessFieldCrit&>(criteria->GetField(0));
    const std::unique_ptr<TDbRecord> work = GameAndResultRecord();
    auto& game = static_cast<TDbChessField&>(work->GetField(0));
    const TDbField& result = work->GetField(1);
    const std::int32_t members = w.CurLength();
    // The progress step is a hundredth of the members, at least 1000: 250000 members give 2500,
    // 50000 give 1000.
    TreeProgressStart(std::max(members / 100, 1000));
    std::int32_t visited = 0, found = 0;
    for (std::int32_t r = w.SeqInitBase(0); r >= 0;) {
        TreeProgressStep(visited, found);
        ++visited;
        base.Read(r, *work);
        // Find also leaves the place of the hit in the game, which HitMoves gives below, so the
        // continuation must be added before the next Read replaces the game.
        if (game.Find(crit)) {
            ++found;
            stat->AddGameContinuation(game.GetGame(), game.HitMoves() + 1, result.GetInt());
            r = w.SeqNext(false);
        } else {
            // The argument true removes the record just visited from the working set while moving
            // on; false above keeps it.
            r = w.SeqNext(true);
        }
    }
    w.SeqStop();
    // The steps report before each game is counted, so with three members they show 0, 1 and 2
    // visited. This call reports the full 3.
    TreeProgressCall(visited, found);
    working.Finish();
    // The caller owns the statistics from here on. Until this line the unique_ptr frees them if
    // reading a game throws.
    return stat.release();
}

TPosStat* TreePositionStats(TBaseDriver& base, TDbSubset* filter, TDbSubset* result, const void* board,
                            std::int32_t side) {
    if (!filter || !result || !board) FatalError(Err::BaseUnsupportedAction);
    const auto fallBack = [&] {
        // BasePositionStats narrows the subset it is given, so it works on a copy in result and
        // the filter stays as it was.
        result->CopyFrom(*filter);
        return BasePositionStats(base, result, board, side);
    };
    TTreeFileNames names;
    if (!FindTreeFiles(base, names)) return fallBack();
    // Both files are only read: the tree may lie on read-only media.
    TArray index(TBufArray::Create(TDiskFile::OpenNamed(-1, names.index, kAccessRead, kShareRead),
                                   kIndexBuffer, kIndexBuffer),
                 4);
    TArray data(TDiskFile::OpenNamed(-1, names.data, kAccessRead, kShareRead), 1);
    if (!BannerMatches(data)) {
        // Closed by hand because the locals would otherwise live until the fallback, which may
        // read every game of the filter, has returned.
        index.Close();
        data.Close();
        return fallBack();
    }
    std::unique_ptr<TDbSubset> ownF, ownR;
    TDbSubset* fw = filter;
    TDbSubset* rw = result;
    // Tree entries name record numbers, so for a sorted base the filter is converted and the hits
    // are gathered in a subset of their own, turned into positions at the end. Otherwise the work
    // is done on the caller's subsets directly, and these must be two different ones, since the
    // next step empties the result.
    if (base.IsSorted()) {
        ownF = RecordNumbersOf(base, *filter);
        ownR = TDbSubset::CreateTmp(ownF->MaxLength());
        fw = ownF.get();
        rw = ownR.get();
    }
    rw->ExcludeRange(0, -1);
    auto stat = std::make_unique<TPosStat>();
    const std::unique_ptr<TDbRecord> criteria = PositionCriterion(board, side, true);
    const auto& crit = static_cast<const TDbChessFieldCrit&>(criteria->GetField(0));
    const std::int32_t entries = index.Count();
    // The bound for the record numbers read below; it keeps the lookup in fw and the inclusion in
    // rw within their range.
    const std::int32_t records = fw->MaxLength();
    // The scan starts behind the header that BannerMatches has read.
    data.Seek(TTreeScan::kHeaderBytes);
    TTreeScan scan(crit, data, entries, 1);
    TreeProgressStart(10000);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kIndexChunk) * 4);
    std::int32_t first = 0, count = 0;
    while (scan.FindNext(first, count)) {
        // The scan keeps its runs inside the game list; the entries must
        // name records of this base.
        if (first < 0 || count < 0 || first > entries - count) throw TBException();
        // Fresh for each line, since they count the results of the games in this run alone.
        std::array<std::uint32_t, 4> counters{};
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t n = std::min(count - done, kIndexChunk);
            index.Read(first + done, chunk.data(), static_cast<std::uint32_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint32_t e = vqbytes::LoadLE32(chunk.data() + 4 * i);
                const auto record = static_cast<std::int32_t>(e & 0xFFFFFF);
                // The high byte of the entry is the result class: 0x02000007 is record 7 with
                // class 2. A class above 3 is counted in counter 0, which keeps the index inside
                // the array.
                const std::uint32_t resultClass = e >> 24;
                if (record >= records) throw TBException();
                // The tree covers games outside the filter too; they count neither for the line
                // nor for the result.
                if (!fw->Item(record)) continue;
                ++counters[resultClass <= 3 ? resultClass : 0];
                rw->IncludeRange(record, 1);
            }
            done += n;
        }
        // A line whose games all lie outside the filter leaves the four counters at zero and adds
        // no continuation.
        if (counters[0] || counters[1] || counters[2] || counters[3])
            stat->MergeCodedContinuation(scan.Line(), scan.ContinuationLength(), scan.EndsAtMatch() ? 1 : 0,
                                         counters.data());
    }
    TreeProgressCall(base.RecordCount(), scan.Hits());
    if (base.IsSorted()) PositionsFrom(base, *rw, *result);
    // Comes after the scan, when each line with counted games has been merged.
    stat->MakeGames(kNativeBase);
    return stat.release();
}

}  // namespace vqdb
