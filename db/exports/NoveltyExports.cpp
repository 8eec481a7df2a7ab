// The exports of the novelty search over a base's own tree and of its
// reading aid.
#include "db/exports/ExportFrame.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/search/TNoveltySearch.h"
#include "vq20gm.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Checks the handles for the novelty searches and for the notation reader, then leaves the work to
// the search module. The base must be open, the result subset must be a known handle, and a game
// is tested by asking the game module for its data. The searches report a fatal error as -3 and
// the reader as 0.
TBaseDriver& NoveltyBase(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

// A live game of the game module.
VQGM_Game* CheckedGame(VQGM_Game* game) {
    VQGM_GameData data{};
    // The data is thrown away; the call serves to learn whether the game module accepts the game.
    if (!game || !GameGetPointers(game, &data)) IllegalHandle();
    return game;
}

}  // namespace

int Base_SearchNoveltyWithTreeOneBase(TDbBase* base, int record, VQGM_Game* game, TDbSubsetHandle* subset,
                                      int progress) {
    return RunExport("Base_SearchNoveltyWithTreeOneBase", -3, [&] {
        TBaseDriver& driver = NoveltyBase(base);
        TDbSubset& result = Checked<TDbSubset>(subset, THandleKind::Subset);
        // The game may be null here and the record number is passed along with it.
        // Base_SearchNoveltyWithTree has no record number and insists on a game.
        return SearchNoveltyOneBase(driver, record, game ? CheckedGame(game) : nullptr, result, progress);
    });
}

int Base_SearchNoveltyWithTree(TDbBase* base, VQGM_Game* game, TDbSubsetHandle* subset, int progress) {
    return RunExport("Base_SearchNoveltyWithTree", -3, [&] {
        TBaseDriver& driver = NoveltyBase(base);
        TDbSubset& result = Checked<TDbSubset>(subset, THandleKind::Subset);
        return SearchNoveltyWithTree(driver, CheckedGame(game), result, progress);
    });
}

int NW_ReadNotationPGN(TDbBase* base, int record, void* buffer, int size) {
    return RunExport("NW_ReadNotationPGN", 0, [&] {
        TBaseDriver& driver = NoveltyBase(base);
        if (!buffer && size > 0) IllegalHandle();
        // A null buffer goes on with size 0, whatever size the caller gave.
        return ReadNotationFromPGN(driver, record, buffer, buffer ? size : 0);
    });
}
