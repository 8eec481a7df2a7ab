// The user tree over a base's tree or a stand-alone one.
#include "db/records/trees/TUserTree.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TBranchPool.h"
#include "db/records/trees/TMovesInPool.h"
#include "db/records/trees/TNoveltyWalker.h"
#include "db/records/trees/TreeFiles.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

// Stands on one position of an opened tree and answers questions about the games that reach it.
// The navigator finds the tree nodes of the position, and each node names a stretch of the game
// list, whose entries ForGames turns into record numbers. Each method that moves the navigator
// runs FilterWaysIn afterwards, because visible_ and visibleCount_ describe the nodes found last
// and the numbering of ways in depends on them. One of the two open methods has to succeed before
// the others are used.
constexpr std::int32_t kMovesMeaning = 22;
constexpr std::int32_t kListBuffer = 10000;
constexpr std::int32_t kListChunk = 4096;
constexpr std::uint32_t kHeaderBytes = 128;
constexpr std::uint32_t kBannerAt = 64;

TFieldDesc MovesDesc() {
    TFieldDesc desc;
    desc.type = kChessField;
    desc.name = PackMeaningName(kMovesMeaning, TString());
    return desc;
}

// The main line of a packed native body.
std::vector<std::uint8_t> MainLine(const TByteBuffer& packed) {
    // Works on a copy, since StripVariations edits the bytes in place and reports the shorter
    // length through its second argument.
    std::vector<std::uint8_t> bytes(packed.Data(), packed.Data() + packed.Length());
    std::size_t length = bytes.size();
    StripVariations(bytes.data(), length);
    bytes.resize(length);
    return bytes;
}

// Rebuilds the host's game inside a chess field of its own and packs that, so the result has the
// same native form as a body read from a record. A null game, or one whose pointers cannot be had,
// is a FatalError.
std::vector<std::uint8_t> BodyOfGame(VQGM_Game* game) {
    VQGM_GameData data{};
    if (!game || !GameGetPointers(game, &data)) FatalError(Err::RamIllegalPointer);
    auto field = CreateField(MovesDesc());
    auto& chess = static_cast<TDbChessField&>(*field);
    GameRebuild(chess.GetGame(), &data);
    return MainLine(chess.PackForBase(kNativeBase, TString()));
}

// "games", ".td" and 3 give "games.td3". The digit becomes a single character, so callers check
// for 0-9 first.
std::string Named(const std::string& name, const char* extension, std::int32_t digit) {
    return name + extension + static_cast<char>('0' + digit);
}

}  // namespace

TUserTree::TUserTree() = default;
TUserTree::~TUserTree() = default;

// Besides 1 and -1 this returns -2 when the navigator does not accept the tree.
std::int32_t TUserTree::OpenFromBase(TBaseDriver& base) {
    data_.reset(OpenBaseTreeData(base));
    std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(base));
    if (!data_ || !list) return -1;
    list_ = std::make_unique<TArray>(std::move(list), 4);
    const TBaseInfo info = base.GetBaseInfo();
    const std::string own = info.path.ToStdString(), alternative = info.treePath.ToStdString();
    const std::int32_t ownDigit = base.BaseType(), alternativeDigit = info.treeBaseType;
    const auto hasIndex = [](const std::string& name, std::int32_t digit) {
        return !name.empty() && digit >= 0 && digit <= 9 &&
               (FileExists(Named(name, ".ue", digit)) || FileExists(Named(name, ".fe", digit)));
    };
    // The alternative wins only when it has a .ue or .fe file and the base's own name has neither.
    // With both or none present the own name stays; a tree without an index still answers through
    // ToPosition.
    if (hasIndex(alternative, alternativeDigit) && !hasIndex(own, ownDigit)) {
        treeName_ = alternative;
        treeDigit_ = alternativeDigit;
    } else {
        treeName_ = own;
        treeDigit_ = ownDigit;
    }
    navigator_.base = &base;
    data_->SetPosition(0);
    if (!navigator_.Open(*data_, list_.get(), treeName_, treeDigit_)) return -2;
    return 1;
}

std::int32_t TUserTree::OpenStandAlone(const std::string& name, std::int32_t digit) {
    if (digit < 0 || digit > 9) return -1;
    const std::string dataName = Named(name, ".td", digit), listName = Named(name, ".ti", digit);
    if (!FileExists(dataName)) return -1;
    std::unique_ptr<TArrayFile> data = TDiskFile::OpenNamed(-1, dataName, kAccessRead, kShareRead);
    if (!data) FatalError(Err::ArrayCreationOfArrayFromNull);
    // One-byte records make Count a length in bytes and ReadAt a byte address, which the header
    // check below relies on.
    data->SetRecordSize(1);
    char header[kHeaderBytes] = {};
    if (data->Count() < static_cast<std::int32_t>(kHeaderBytes)) return -2;
    data->ReadAt(0, header, kHeaderBytes);
    const std::size_t bannerLength = std::strlen(kTreeBanner);
    // The zero after the banner is part of the match, so a longer text that merely starts with the
    // banner is refused.
    if (std::memcmp(header + kBannerAt, kTreeBanner, bannerLength) != 0 ||
        header[kBannerAt + bannerLength] != 0)
        return -2;
    if (!FileExists(listName)) return -1;
    std::unique_ptr<TArrayFile> list = TBufArray::Create(
        TDiskFile::OpenNamed(-1, listName, kAccessRead, kShareRead), kListBuffer, kListBuffer);
    if (!list) FatalError(Err::ArrayCreationOfArrayFromNull);
    // The members are replaced only here, so the -1 and -2 returns above leave an earlier tree in
    // place.
    data_ = std::move(data);
    list_ = std::make_unique<TArray>(std::move(list), 4);
    treeName_ = name;
    treeDigit_ = digit;
    if (!navigator_.Open(*data_, list_.get(), name, digit)) return -2;
    return 1;
}

// Passes the record numbers of one stretch to `each` in list order and stops as soon as it returns
// false. A count of 10000 is read as 4096, 4096 and 1808 entries, which bounds the memory used.
template <class F>
void TUserTree::ForGames(std::int32_t listStart, std::int32_t count, F&& each) {
    const std::int32_t entries = list_->Count();
    // Subtracting avoids an overflow of listStart + count. With 100 entries and a count of 30, the
    // highest start accepted is 70.
    if (listStart < 0 || count < 0 || listStart > entries - count) FatalError(Err::ArrayBoundsViolation);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, kListChunk)) * 4);
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(count - done, kListChunk);
        list_->Read(listStart + done, chunk.data(), static_cast<std::uint32_t>(n));
        // Only the low 24 bits are the record number: an entry 0x05000012 stands for record 18.
        for (std::int32_t i = 0; i < n; ++i)
            if (!each(static_cast<std::int32_t>(vqbytes::LoadLE32(chunk.data() + 4 * i) & 0xFFFFFF))) return;
        done += n;
    }
}

// Returns the found count even with a filter; the visible count goes to visibleCount_. Without a
// filter visible_ stays empty, so readers must test filter_ before indexing it.
std::int32_t TUserTree::FilterWaysIn() {
    const std::int32_t found = navigator_.GetFoundCount();
    visible_.clear();
    if (!filter_) {
        visibleCount_ = found;
        return found;
    }
    visibleCount_ = 0;
    visible_.assign(static_cast<std::size_t>(found), 0);
    const std::int32_t size = filter_->MaxLength();
    for (std::int32_t i = 0; i < found; ++i) {
        ForGames(navigator_.GetListStart(i), navigator_.GetGameCount(i), [&](std::int32_t record) {
            // A record beyond the filter's length counts as filtered out and must not reach Item.
            // The first match ends the scan, as one game is enough to show the node.
            if (record >= size || filter_->Item(record) == 0) return true;
            visible_[static_cast<std::size_t>(i)] = 1;
            return false;
        });
        visibleCount_ += visible_[static_cast<std::size_t>(i)];
    }
    return found;
}

std::int32_t TUserTree::VisibleWayIndex(std::int32_t n) const {
    if (!filter_) return n >= 0 && n < navigator_.GetFoundCount() ? n : -1;
    if (n < 0) return -1;
    // Counts n down over the visible nodes: with visible_ 0, 1, 0, 1, way 0 is node 1, way 1 is
    // node 3 and way 2 gives -1.
    for (std::size_t i = 0; i < visible_.size(); ++i)
        if (visible_[i] && n-- == 0) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TUserTree::ToPosition(const ARBOR_Position& record) {
    const std::int32_t found = navigator_.FindPosition(record, true);
    FilterWaysIn();
    // A result of zero or below is passed on unchanged. With a filter a found position can still
    // return 0, when no node carries a filtered game.
    return found > 0 && filter_ ? visibleCount_ : found;
}

std::int32_t TUserTree::ToPositionUseGamer(VQGM_Game* game) {
    const std::vector<std::uint8_t> body = BodyOfGame(game);
    navigator_.FollowGame(body.data(), static_cast<std::int32_t>(body.size()));
    FilterWaysIn();
    return visibleCount_;
}

std::int32_t TUserTree::GetSubset(TDbSubset& subset) {
    // A stand-alone tree has no base: the caller's subset gives the size.
    const std::int32_t size = navigator_.base ? navigator_.base->RecordCount() : subset.MaxLength();
    subset.ExcludeRange(0, std::min(size, subset.MaxLength()));
    const std::int32_t limit = std::min(size, subset.MaxLength());
    for (std::int32_t i = 0; i < navigator_.GetFoundCount(); ++i)
        ForGames(navigator_.GetListStart(i), navigator_.GetGameCount(i), [&](std::int32_t record) {
            // The list may name records past the end of a shorter subset: with 500 records in the
            // base and room for 400, record 450 is skipped.
            if (record < limit) subset.IncludeRange(record, 1);
            return true;
        });
    if (!filter_) return navigator_.GetFoundCount();
    subset.Intersect(*filter_);
    return subset.CurLength();
}

std::int32_t TUserTree::SetSubset(TDbSubset* subset) {
    // The copy keeps later changes to the caller's subset out of the tree. Pools built under the
    // previous filter share it and keep it alive.
    filter_ = subset ? std::shared_ptr<TDbSubset>(TDbSubset::CreateTmpCopy(*subset)) : nullptr;
    return FilterWaysIn();
}

VQGM_Game* TUserTree::GetWayIn(std::int32_t n) {
    return navigator_.MakeWayInGame(VisibleWayIndex(n));
}

std::int32_t TUserTree::ExecuteWayIn(std::int32_t n, std::int32_t plies, const ARBOR_Position& record) {
    // No such way: nothing read, the tree stays where it was.
    const std::int32_t i = VisibleWayIndex(n);
    if (i < 0) return 0;
    // Without an index the way's moves are not followed; the caller's position is looked up
    // instead, and ToPosition does the filtering itself.
    if (!navigator_.IsIndexOpen()) return ToPosition(record);
    navigator_.ExecuteWayIn(i, plies, record);
    return FilterWaysIn();
}

std::unique_ptr<TBranchPool> TUserTree::GetBranchPool(std::int32_t depth, double share) {
    return navigator_.BuildBranchPool(depth, share);
}

std::int32_t TUserTree::ExecuteBranch(const TBranchPool& pool, std::int32_t b, const ARBOR_Position& record,
                                      std::int32_t plies) {
    // No such branch: nothing read, the tree stays where it was.
    if (!pool.Item(b)) return 0;
    if (!navigator_.IsIndexOpen()) return ToPosition(record);
    // Here b counts the pool's branches, not ways in, so it is not translated through
    // VisibleWayIndex.
    navigator_.ExecuteBranch(pool, b, record, true, plies);
    return FilterWaysIn();
}

std::unique_ptr<TMovesInPool> TUserTree::GetMovesIn() {
    auto pool = std::make_unique<TMovesInPool>();
    pool->Attach(navigator_, list_.get());
    // visible_ is empty without a filter, hence the null; otherwise it holds one byte for each
    // found node.
    pool->Build(filter_ ? visible_.data() : nullptr, navigator_.GetFoundCount(), filter_);
    return pool;
}

std::int32_t TUserTree::ExecuteMoveIn(TMovesInPool& pool, std::int32_t i, const ARBOR_Position& record) {
    if (i < 0 || i >= pool.GetCount()) return 0;
    if (!navigator_.IsIndexOpen()) return ToPosition(record);
    // The pool moves the navigator it was attached to, so it has to come from this tree's
    // GetMovesIn for the filtering below to see the new position.
    pool.ExecuteMoveIn(i, record);
    return FilterWaysIn();
}

// Takes the main line from the given game or else from record r, and lets the navigator's walker
// follow it through the tree. A return of -2 leaves the subset untouched.
std::int32_t TUserTree::GetNovelty(std::int32_t r, VQGM_Game* game, TDbSubset* subset) {
    if (!navigator_.IsIndexOpen()) return -2;
    std::vector<std::uint8_t> body;
    if (game) {
        body = BodyOfGame(game);
    } else {
        TBaseDriver* base = navigator_.base;
        if (!base) return -2;
        if (r < 0 || r >= base->RecordCount()) FatalError(Err::BaseInvalidRecordNumber);
        TFieldDesc desc = MovesDesc();
        if (base->BaseType() == kNativeBase) desc.flags = kFlagRawBody;
        TDbRecordPattern pattern;
        pattern.Add(desc);
        TDbRecord record(pattern);
        base->Read(r, record);
        body = MainLine(record.GetField(0).PackForBase(kNativeBase, TString()));
    }
    const std::unique_ptr<TNoveltyWalker> walker =
        navigator_.FindNovelty(body.data(), static_cast<std::int32_t>(body.size()), r);
    const std::int32_t plies = walker->GetPlies();
    if (subset) {
        subset->ExcludeRange(0, subset->MaxLength());
        // For a negative result the subset stays empty, as it was cleared just before.
        if (plies >= 0) {
            const std::int32_t size = subset->MaxLength();
            for (std::int32_t i = 0; i < walker->GetCount(); ++i)
                ForGames(walker->GetListStart(i), walker->GetGameCount(i), [&](std::int32_t record) {
                    if (record < size) subset->IncludeRange(record, 1);
                    return true;
                });
            // Taken out last, since the game can be in the list of its own last common position.
            // An r of -1 removes nothing.
            if (r >= 0 && r < size) subset->ExcludeRange(r, 1);
        }
    }
    return plies;
}

}  // namespace vqdb
