// The native base's position statistics: the game bodies and result bytes
// are read as stored (with the plain read path's checks of addresses and
// lengths) and tested while they are decoded; the continuations are kept as
// stored bytes and made into games at the end.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MoveCode.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/TPosStat.h"

namespace vqdb {
namespace {

// Gathers what was played from one position over a subset of games. The game and result fields are
// found by type and name, and a one-field criteria record is set up with the board and side. Each
// record's stored groups are then read, the game body is tested while it is decoded, and a
// matching game's line up to its continuation goes to TPosStat with the result class. MakeGames
// turns the collected bytes into games once the walk is over.
constexpr std::int32_t kMeaningResult = 14;
constexpr std::int32_t kMeaningMoves = 22;

}  // namespace

// The caller owns the returned statistics; until the final release they are freed if anything
// throws. A null subset or board is a fatal error.
TPosStat* TNativeBase::OwnPositionStats(TDbSubset* subset, const void* board, std::int32_t side) {
    if (!subset || !board) FatalError(Err::BaseUnsupportedAction);
    auto stat = std::make_unique<TPosStat>();
    const TString movesName = PackMeaningName(kMeaningMoves, TString());
    const TString resultName = PackMeaningName(kMeaningResult, TString());
    std::int32_t gameField = -1, resultField = -1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TFieldDesc& d = fields_[i].desc;
        if (gameField < 0 && d.type == kChessField && NameEquals(d.name, movesName))
            gameField = static_cast<std::int32_t>(i);
        if (resultField < 0 && d.type == kResultField && NameEquals(d.name, resultName))
            resultField = static_cast<std::int32_t>(i);
    }
    // Without a game field the result is an empty but finished statistic, not null. A missing
    // result field is no obstacle: those games count with result class 0.
    if (gameField < 0) {
        stat->MakeGames(kNativeBase);
        return stat.release();
    }

    TDbRecordPattern criteriaPattern;
    TFieldDesc critDesc;
    critDesc.type = kChessField | kCritTypeBit;
    critDesc.name = movesName;
    criteriaPattern.Add(critDesc);
    TDbRecord criteria(criteriaPattern);
    auto& crit = static_cast<TDbChessFieldCrit&>(criteria.GetField(0));
    BoardToCodes(static_cast<const std::int8_t*>(board), crit.NormalPos());
    crit.SetRestInfo(1, 0, 0, 0, side, 0);
    // Comes after the position and the side are set, since it prepares the criterion from them for
    // the tests below.
    crit.Prepare();
    TDbRecordPattern dataPattern;
    // The game is field 0 and the result, if the base has one, field 1. The loop relies on these
    // places.
    dataPattern.Add(fields_[static_cast<std::size_t>(gameField)].desc);
    if (resultField >= 0) dataPattern.Add(fields_[static_cast<std::size_t>(resultField)].desc);
    TDbRecord data(dataPattern);
    auto& game = static_cast<TDbChessField&>(data.GetField(0));

    // A keyed base: the subset's positions as record numbers.
    TRecordSet working(*this, *subset);
    TDbSubset& w = working.Records();

    const TNativeFieldDesc& gameStored = fields_[static_cast<std::size_t>(gameField)];
    const std::int32_t gameGroup = gameStored.group;
    // The place within the group, which is how the stored lengths are indexed: field 6 in a group
    // that starts at field 4 is 2.
    const std::int32_t gameAt = gameField - groups_[static_cast<std::size_t>(gameGroup)].firstField;
    const std::int32_t resultGroup =
        resultField >= 0 ? fields_[static_cast<std::size_t>(resultField)].group : -1;
    const std::int32_t resultAt =
        resultField >= 0 ? resultField - groups_[static_cast<std::size_t>(resultGroup)].firstField : -1;
    const TString resultText =
        resultField >= 0 ? FieldText(fields_[static_cast<std::size_t>(resultField)]) : TString();

    // The bytes of field `at` of a group just read; null for no data.
    const auto fieldBytes = [](const std::vector<std::uint32_t>& lengths,
                               const std::vector<std::uint8_t>& bodies, std::int32_t at,
                               std::int32_t& length) -> const std::uint8_t* {
        length = 0;
        if (lengths.empty()) return nullptr;
        std::size_t offset = 0;
        // Skips the bodies stored before the wanted one. With the lengths 3, 5 and 2, field 2
        // starts at offset 8 and is 2 bytes long.
        for (std::int32_t i = 0; i < at; ++i) offset += lengths[static_cast<std::size_t>(i)];
        length = static_cast<std::int32_t>(lengths[static_cast<std::size_t>(at)]);
        return bodies.data() + offset;
    };

    std::vector<std::uint32_t> gameLengths, resultLengths;
    std::vector<std::uint8_t> gameBodies, resultBodies;
    std::vector<std::uint8_t> line;
    const std::int32_t members = w.CurLength();
    // Steps of a twentieth of the members, but at least 10000: 400000 members give 20000, 100000
    // give 10000.
    TreeProgressStart(members / 20 > 10000 ? members / 20 : 10000);
    std::int32_t done = 0, matched = 0;
    // The loop head has no step: each way through the body must end in its own SeqNext, with true
    // for a game that fails the test and false for a match.
    for (std::int32_t r = w.SeqInitBase(0); r >= 0;) {
        TreeProgressStep(done, matched);
        ++done;
        // Checked before SlotOf and the group reads, which need a record number that exists.
        if (r >= recordCount_) FatalError(Err::BaseInvalidRecordNumber);
        const std::int32_t slot = SlotOf(r);
        TGroupPlace place;
        std::int32_t resultClass = 0;
        if (resultGroup >= 0) {
            ReadGroup(resultGroup, slot, r, resultLengths, resultBodies, place);
            std::int32_t n = 0;
            const std::uint8_t* bytes = fieldBytes(resultLengths, resultBodies, resultAt, n);
            if (bytes) {
                data.GetField(1).Unpack(kNativeBase, bytes, n, resultText);
                resultClass = data.GetField(1).GetInt();
            }
        }
        ReadGroup(gameGroup, slot, r, gameLengths, gameBodies, place);
        std::int32_t length = 0;
        const std::uint8_t* body = fieldBytes(gameLengths, gameBodies, gameAt, length);
        // `body` points into gameBodies and holds until the next ReadGroup of the game group. It
        // is null with length 0 when the group has no data.
        if (!game.TestBody(crit, kNativeBase, body, length)) {
            r = w.SeqNext(true);
            continue;
        }
        ++matched;
        // The line up to and including the move played from the position,
        // reduced to its main line.
        const auto end = static_cast<std::size_t>(std::clamp(game.ContinuationEnd(), 0, length));
        // Copied because StripVariations works in place and needs a buffer it may change; `kept`
        // then gives the length that is passed on.
        line.assign(body, body + end);
        std::size_t kept = line.size();
        StripVariations(line.data(), kept);
        stat->AddCodedContinuation(line.data(), static_cast<std::int32_t>(kept),
                                   game.NoContinuation() ? 1 : 0, resultClass);
        r = w.SeqNext(false);
    }
    w.SeqStop();
    TreeProgressCall(done, matched);
    stat->MakeGames(kNativeBase);
    working.Finish();
    return stat.release();
}

}  // namespace vqdb
