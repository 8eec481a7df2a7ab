// TEngineDispatcher: the index operations.
#include "engines/TEngineDispatcher.h"

#include "engines/EngineDebug.h"
#include "engines/TEngine.h"

namespace vqengines {

// Each operation looks up its engine pointer under the lock and then calls the engine with the
// lock released, so a slow stop does not hold up lookups of other entries. Unregister only clears
// the entry and does not wait for such calls. Whoever registers an engine must therefore keep it
// alive until the calls that already fetched its pointer have returned.
TEngineDispatcher::~TEngineDispatcher() {
    DebugLine("Dispatcher destroing");
    DebugLine("Dispatcher destroyed");
}

TEngine* TEngineDispatcher::EngineAt(int index) const {
    if (index < 0 || index >= kEntryCount) return nullptr;
    std::lock_guard lock(lock_);
    return engines_[static_cast<std::size_t>(index)];
}

bool TEngineDispatcher::Register(int index, TEngine* engine) {
    if (index < 0 || index >= kEntryCount) return false;
    std::lock_guard lock(lock_);
    engines_[static_cast<std::size_t>(index)] = engine;
    return true;
}

void TEngineDispatcher::Unregister(int index) {
    Register(index, nullptr);
}

bool TEngineDispatcher::SetBoardText(int index, std::string text) {
    TEngine* engine = EngineAt(index);
    // True says only that an engine stood at the index; whether the post was accepted is not
    // looked at.
    return engine && (engine->PostSetBoard(std::move(text)), true);
}

bool TEngineDispatcher::IsBusy(int index) {
    TEngine* engine = EngineAt(index);
    return engine && engine->IsBusy();
}

bool TEngineDispatcher::StopEngine(int index) {
    TEngine* engine = EngineAt(index);
    if (!engine) return false;
    engine->Stop();
    if (!engine->WaitFor(kStopBound)) {
        DebugLine(engine->DisplayName() + ": engine thread terminated");
        engine->Terminate();
    }
    engine->Shutdown();
    return true;
}

bool TEngineDispatcher::LoadGame(int index, std::unique_ptr<vqchess::TLine> line) {
    TEngine* engine = EngineAt(index);
    return engine && (engine->PostLoad(std::move(line)), true);
}

}  // namespace vqengines
