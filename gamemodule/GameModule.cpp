// The exported functions of the game module. A handle is valid from
// GameCreate to GameDestroy; any other value gives the failure result.
// Nothing thrown inside crosses the interface.
#include "chess/TNota.h"
#include "gamemodule/CbfBody.h"
#include "gamemodule/CbhGameCode.h"
#include "gamemodule/ElementReader.h"
#include "gamemodule/GameBuilder.h"
#include "gamemodule/PgnText.h"
#include "vq20gm.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <unordered_set>

static_assert(offsetof(VQGM_Element, length) == 4);
static_assert(offsetof(VQGM_Element, data) == 8);
static_assert(offsetof(VQGM_Element, board) == 8 + sizeof(void*));
static_assert(offsetof(VQGM_Element, side) == 8 + 2 * sizeof(void*));
static_assert(offsetof(VQGM_Element, castling) == 10 + 2 * sizeof(void*));
static_assert(offsetof(VQGM_Element, ep) == 11 + 2 * sizeof(void*));
static_assert(sizeof(VQGM_Element) == (sizeof(void*) == 8 ? 32 : 20));

// The C record and the game model's record are one layout.
static_assert(sizeof(VQGM_GameData) == sizeof(vqchess::TGameData));
static_assert(offsetof(VQGM_GameData, moves) == offsetof(vqchess::TGameData, Moves));
static_assert(offsetof(VQGM_GameData, offsets) == offsetof(vqchess::TGameData, Offsets));
static_assert(offsetof(VQGM_GameData, annotations) == offsetof(vqchess::TGameData, Annotations));
static_assert(offsetof(VQGM_GameData, startBlock) == offsetof(vqchess::TGameData, StartBlock));
static_assert(offsetof(VQGM_GameData, extraByte) == offsetof(vqchess::TGameData, ExtraByte));
static_assert(offsetof(VQGM_GameData, flagsValid) == offsetof(vqchess::TGameData, FlagsValid));

struct VQGM_Game {
    vqchess::TNota game;
    vqgm::ElementReader reader;
    vqgm::GameBuilder builder;
    bool filledFromText = false;  // by GameReadPgn; an element build clears it

    vqgm::GameView View() const {
        return {game.Entries(), game.AnnotationOffsets(), &game.Annotations(),
                reinterpret_cast<const std::uint8_t*>(&game.StartBlock())};
    }
};

namespace {

// Set once by the program: game texts carry the kind markers of comments.
std::atomic<bool> pgnMarkups{false};

std::mutex registryMutex;
std::unordered_set<const VQGM_Game*>& Registry() {
    static std::unordered_set<const VQGM_Game*> live;
    return live;
}
// Counts the games destroyed; a thread's last checked game stays known
// live while the count stands, so a run of calls on one game (a replay
// element by element) takes the lock once.
std::atomic<std::uint64_t> destroyedGames{0};

// The thread's last checked game. Initial-exec: the library's static TLS
// block is addressed directly, without a call per element replayed (the
// library is linked by its hosts, and 16 bytes fit the room left for
// libraries loaded later).
struct TLastLive {
    const VQGM_Game* Game = nullptr;
    std::uint64_t Count = 0;
};
thread_local TLastLive lastLive __attribute__((tls_model("initial-exec")));

// IsLive for a game other than the thread's last live one, or after a game
// was destroyed since: looked up in the registry.
[[gnu::noinline]] bool IsLiveRegistered(const VQGM_Game* game) {
    TLastLive& last = lastLive;
    std::lock_guard lock(registryMutex);
    if (Registry().count(game) == 0) return false;
    last.Game = game;
    last.Count = destroyedGames.load(std::memory_order_relaxed);
    return true;
}

inline bool IsLive(const VQGM_Game* game) {
    if (!game) return false;
    const TLastLive& last = lastLive;
    if (game == last.Game && destroyedGames.load(std::memory_order_acquire) == last.Count) return true;
    return IsLiveRegistered(game);
}

// Runs f on a live game; the failure value for a wrong handle or anything thrown.
template <class F>
int Guarded(VQGM_Game* game, F&& f) {
    if (!IsLive(game)) return 0;
    try {
        return f(*game);
    } catch (...) {
        return 0;
    }
}

// Guarded for the calls that fill the game anew: a game left half-filled
// by anything thrown is emptied, so that it stays a sound game.
template <class F>
int GuardedRefill(VQGM_Game* game, F&& f) {
    if (!IsLive(game)) return 0;
    try {
        return f(*game);
    } catch (...) {}
    try {
        game->builder.Reset();
        game->filledFromText = false;
        game->game.Clear();
        game->reader.Rewind(game->View());
    } catch (...) {}
    return 0;
}

}  // namespace

extern "C" {

VQGM_Game* GameCreate(void) {
    try {
        auto* game = new VQGM_Game;
        std::lock_guard lock(registryMutex);
        Registry().insert(game);
        return game;
    } catch (...) {
        return nullptr;
    }
}

void GameDestroy(VQGM_Game* game) {
    try {
        {
            std::lock_guard lock(registryMutex);
            if (!game || Registry().erase(game) == 0) return;
            destroyedGames.fetch_add(1, std::memory_order_release);
        }
        delete game;
    } catch (...) {}
}

void GameClear(VQGM_Game* game) {
    Guarded(game, [](VQGM_Game& g) {
        g.builder.Reset();
        g.filledFromText = false;
        g.game.Clear();
        g.reader.Rewind(g.View());
        return 1;
    });
}

int GameRewind(VQGM_Game* game) {
    return Guarded(game, [](VQGM_Game& g) { return g.reader.Rewind(g.View()) ? 1 : 0; });
}

}  // extern "C"

namespace {

// The element reader's general step, apart from the usual one, so that the
// usual step makes no view of the game.
[[gnu::noinline]] int NextElementPlain(VQGM_Game& g, VQGM_Element& element) {
    return g.reader.NextPlain(g.View(), element) ? 1 : 0;
}

}  // namespace

extern "C" {

int GameNextElement(VQGM_Game* game, VQGM_Element* element) {
    if (!element) return 0;
    return Guarded(game, [element](VQGM_Game& g) {
        return g.reader.NextUsual(g.game.Entries(), g.game.AnnotationOffsets(), *element)
                   ? 1
                   : NextElementPlain(g, *element);
    });
}

int GameAppendElement(VQGM_Game* game, const VQGM_Element* element) {
    if (!element) return 0;
    return Guarded(game, [element](VQGM_Game& g) {
        g.filledFromText = false;
        return g.builder.Append(g.game, *element) ? 1 : 0;
    });
}

int GameFinish(VQGM_Game* game) {
    return Guarded(game, [](VQGM_Game& g) {
        // A game filled whole (from PGN text) is complete already.
        if (!g.builder.Building() && g.filledFromText) {
            g.reader.Rewind(g.View());
            return 1;
        }
        const bool done = g.builder.Finish(g.game);
        g.reader.Rewind(g.View());
        return done ? 1 : 0;
    });
}

int GameGetPointers(VQGM_Game* game, VQGM_GameData* data) {
    if (!data) return 0;
    return Guarded(game, [data](VQGM_Game& g) {
        vqchess::TGameData d;
        g.game.GetGameData(d);
        data->lastIndex = d.LastIndex;
        data->annotationLength = d.AnnotationLength;
        data->moves = d.Moves;
        data->offsets = d.Offsets;
        data->annotations = d.Annotations;
        data->startBlock = d.StartBlock;
        data->extraByte = d.ExtraByte;
        data->flagsValid = d.FlagsValid;
        return 1;
    });
}

int GameRebuild(VQGM_Game* game, const VQGM_GameData* data) {
    if (!data) return 0;
    return GuardedRefill(game, [data](VQGM_Game& g) {
        const vqchess::TGameData d{data->lastIndex, data->annotationLength, data->moves,
                                   data->offsets,   data->annotations,      data->startBlock,
                                   data->extraByte, data->flagsValid};
        g.builder.Reset();
        g.filledFromText = false;
        const bool loaded = g.game.LoadGameData(d);
        g.reader.Rewind(g.View());
        return loaded ? 1 : 0;
    });
}

int GameReadPgn(VQGM_Game* game, const char* text, uint32_t length) {
    if (!text && length != 0) return 0;
    return GuardedRefill(game, [text, length](VQGM_Game& g) {
        g.builder.Reset();
        g.game.Clear();
        std::string storage;
        const std::string_view moves =
            vqgm::PgnMovesText(std::string_view(text ? text : "", length), storage);
        g.game.SetPgnInput(true);
        const int error = g.game.ParseMovesText(moves);
        g.game.GoToStart();
        g.filledFromText = true;
        g.reader.Rewind(g.View());
        return error == 0 ? 1 : 0;
    });
}

int GameReadCbf(VQGM_Game* game, const uint8_t* bytes, uint32_t length) {
    return GuardedRefill(game, [bytes, length](VQGM_Game& g) {
        const bool read = vqgm::ReadCbfBody(g.builder, g.game, bytes, length);
        g.game.GoToStart();
        g.filledFromText = true;
        g.reader.Rewind(g.View());
        return read ? 1 : 0;
    });
}

int GameReadCbh(VQGM_Game* game, const uint8_t* bytes, uint32_t length) {
    if (!bytes && length != 0) return 0;
    return Guarded(game, [bytes, length](VQGM_Game& g) {
        const vqgm::TCbhElements decoded = vqgm::DecodeCbhGame(bytes, length);
        g.builder.Reset();
        g.game.Clear();
        g.filledFromText = false;
        bool complete = decoded.complete;
        g.builder.Begin(g.game);
        for (const VQGM_Element& e : decoded.elements) {
            if (!g.builder.Append(g.game, e)) {
                complete = false;
                break;
            }
        }
        const bool finished = g.builder.Finish(g.game);
        g.reader.Rewind(g.View());
        return complete && finished ? 1 : 0;
    });
}

int GameWritePgn(VQGM_Game* game, const char** text, uint32_t* length) {
    if (!text || !length) return 0;
    return Guarded(game, [text, length](VQGM_Game& g) {
        g.game.SetKindMarkers(pgnMarkups.load());
        g.game.SetNagSigns(true);  // other readers know the signs as NAGs only
        const std::string_view written = g.game.WriteGameText();
        g.reader.Rewind(g.View());
        *text = written.data();
        *length = static_cast<uint32_t>(written.size());
        return 1;
    });
}

void SetPGNMarkups(int flag) {
    pgnMarkups = flag != 0;
}

}  // extern "C"
