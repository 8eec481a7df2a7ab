// Position statistics: lines merged by equal bytes or equal main-line
// steps, and the coded lines made into games.
#include "db/records/search/TPosStat.h"

#include <cstring>

#include "db/core/GameHandle.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"

namespace vqdb {
namespace {

// Collects distinct move lines with a count per result class, along two paths that end in the same
// list of games. Lines given as games are reduced to n main-line steps and merged at once into
// games_. Lines given as stored bytes gather in coded_, merged by equal bytes, until MakeGames
// unpacks them and appends them to games_. The items read by the caller come from games_, so coded
// lines appear there only after MakeGames. The statistics own the game of every entry and destroy
// it at the end.
constexpr std::int32_t kMeaningMoves = 22;

std::size_t ClassOf(std::int32_t resultClass) {
    return resultClass >= 0 && resultClass <= 3 ? static_cast<std::size_t>(resultClass) : 0;
}

VQGM_Element NullMove() {
    return MoveElement(0, 255, 255);
}

// What MoveItemsEqual compares, as bytes: equal keys, equal steps.
void AppendStepKey(std::string& key, const VQGM_Element& e) {
    key.push_back(static_cast<char>(e.kind));
    if (e.kind == VQGM_MOVE) {
        key.push_back(static_cast<char>(e.piece));
        key.push_back(static_cast<char>(e.from));
        key.push_back(static_cast<char>(e.to));
    } else if (e.kind == VQGM_POSITION) {
        key.push_back(e.board ? 1 : 0);
        if (e.board)
            for (int square = 0; square < 128; ++square)
                if (IsBoardSquare(square)) key.push_back(static_cast<char>(e.board[square]));
        key.push_back(static_cast<char>(e.side & 1));
        key.push_back(static_cast<char>(e.castling));
        key.push_back(static_cast<char>(e.ep));
    }
}

}  // namespace

// The level starts at 0 on each call, so the game's cursor must stand outside variations. That
// holds after a rewind and after each returned step, as steps are returned at level 0 only.
VQGM_Element MainLineStep(VQGM_Game* game) {
    VQGM_Element e{};
    int level = 0;
    while (GameNextElement(game, &e)) {
        if (e.kind == VQGM_VARIATION_START) {
            ++level;
        } else if (e.kind == VQGM_VARIATION_END) {
            // An end without a start must not push the level below 0, or the main line behind it
            // would be passed over.
            if (level > 0) --level;
        } else if (level == 0 && (e.kind == VQGM_MOVE || e.kind == VQGM_POSITION)) {
            return e;
        }
    }
    return NullMove();
}

// Moves the cursors of both games. A finished game goes on giving null moves, so a game of 3 moves
// equals a longer one at n = 5 only if that one has no further moves either.
bool ContinuationsEqual(VQGM_Game* a, VQGM_Game* b, std::int32_t n) {
    GameRewind(a);
    GameRewind(b);
    for (std::int32_t i = 0; i < n; ++i)
        if (!MoveItemsEqual(MainLineStep(a), MainLineStep(b))) return false;
    return true;
}

// The target is cleared before the source is read, so the two must be different games. It receives
// n steps even from a shorter source, the rest being null moves.
int CopyContinuation(VQGM_Game* target, VQGM_Game* source, std::int32_t n) {
    GameClear(target);
    GameRewind(source);
    for (std::int32_t i = 0; i < n; ++i) {
        const VQGM_Element e = MainLineStep(source);
        GameAppendElement(target, &e);
    }
    return GameFinish(target);
}

// Entries hold plain game handles, so pointers obtained through GetPrevItem end with the
// statistics.
TPosStat::~TPosStat() {
    for (TPosStatEntry& entry : games_) GameDestroy(entry.game);
}

void TPosStat::AddGameContinuation(VQGM_Game* game, std::int32_t n, std::int32_t resultClass) {
    if (n < 0) n = 0;
    std::string key;
    GameRewind(game);
    for (std::int32_t i = 0; i < n; ++i) AppendStepKey(key, MainLineStep(game));
    // The list size stands for "not found" and is also the index a new entry will get.
    std::size_t at = games_.size();
    // The key lookup is exact only while all lines have the same number of steps. A stored line of
    // 5 steps and a new one of 3 have different keys, yet compare equal at n = 3 when the first 3
    // steps agree, so mixed lengths need the game comparison.
    if (lengths_.empty() || (lengths_.size() == 1 && *lengths_.begin() == n)) {
        // Lines all of n steps: equal steps are equal keys.
        if (const auto it = gameIndex_.find(key); it != gameIndex_.end()) at = it->second;
    } else {
        // Lines of other lengths compare as games: the first equal one.
        for (std::size_t i = 0; i < games_.size() && at == games_.size(); ++i)
            if (ContinuationsEqual(games_[i].game, game, n)) at = i;
    }
    if (at == games_.size()) {
        TGameHandle copy = NewGame();
        CopyContinuation(copy.get(), game, n);
        TPosStatEntry entry{};
        // The entry takes over the handle, which the destructor later frees.
        entry.game = copy.release();
        games_.push_back(entry);
        gameIndex_.try_emplace(std::move(key), at);
        lengths_.insert(n);
    }
    ++games_[at].counts[ClassOf(resultClass)];
}

// Finds the entry for these bytes or adds one. The reference is valid only until the next new
// line, since coded_ may then move its elements.
TPosStat::TCodedEntry& TPosStat::CodedEntry(const std::uint8_t* bytes, std::int32_t length,
                                            std::int32_t endFlag) {
    if (length < 0 || (length > 0 && !bytes)) FatalError(Err::RamArrayBoundsViolation);
    std::string key(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    // The map takes its own copy of the key, which leaves the string free to be moved into the
    // entry.
    auto [it, fresh] = codedIndex_.try_emplace(key, coded_.size());
    if (fresh) {
        TCodedEntry entry;
        entry.bytes = std::move(key);
        entry.endFlag = endFlag;
        coded_.push_back(std::move(entry));
    }
    return coded_[it->second];
}

void TPosStat::AddCodedContinuation(const std::uint8_t* bytes, std::int32_t length, std::int32_t endFlag,
                                    std::int32_t resultClass) {
    ++CodedEntry(bytes, length, endFlag).counts[ClassOf(resultClass)];
}

// Adds ready totals where AddCodedContinuation counts one game. The counts must point to four
// values, in result class order.
void TPosStat::MergeCodedContinuation(const std::uint8_t* bytes, std::int32_t length, std::int32_t endFlag,
                                      const std::uint32_t* counts) {
    TCodedEntry& entry = CodedEntry(bytes, length, endFlag);
    for (std::size_t i = 0; i < 4; ++i) entry.counts[i] += counts[i];
}

// One chess field unpacks all lines in turn, so each result is copied into a game of its own
// before the next line replaces it. The coded lines are kept, and a second call would append them
// again.
void TPosStat::MakeGames(TBaseType baseType) {
    TFieldDesc desc;
    desc.type = kChessField;
    desc.name = PackMeaningName(kMeaningMoves, TString());
    const std::unique_ptr<TDbField> field = CreateField(desc);
    auto& chess = static_cast<TDbChessField&>(*field);
    const TString subtype = TString::TStringFromText("");
    std::vector<std::uint8_t> body;
    games_.reserve(games_.size() + coded_.size());
    for (const TCodedEntry& entry : coded_) {
        body.clear();
        // A body of the older format carries a pointer-width reader
        // address in front.
        if (baseType == kDosBase) body.resize(sizeof(void*), 0);
        body.insert(body.end(), entry.bytes.begin(), entry.bytes.end());
        chess.UnpackFromBase(baseType, body.data(), static_cast<std::int32_t>(body.size()), subtype);
        TGameHandle game = NewGame();
        VQGM_Game* source = chess.GetGame();
        GameRewind(source);
        VQGM_Element e{};
        while (GameNextElement(source, &e)) GameAppendElement(game.get(), &e);
        if (entry.endFlag) {
            const VQGM_Element null = NullMove();
            GameAppendElement(game.get(), &null);
        }
        GameFinish(game.get());
        TPosStatEntry out{};
        out.game = game.release();
        // Needs the entry's count array to be no larger than the four values stored here.
        std::memcpy(out.counts, entry.counts.data(), sizeof out.counts);
        games_.push_back(out);
    }
}

TPosStatEntry* TPosStat::GetPrevItem(std::int32_t n) {
    if (n < 0 || n >= GetPrevCount()) FatalError(Err::RamArrayBoundsViolation);
    // The pointer leads into games_ and is valid until another line is added there.
    return &games_[static_cast<std::size_t>(n)];
}

}  // namespace vqdb
