// TEngineDispatcher: a registry of up to 33 engines addressed by index. The
// trainer registers none, so its operations mostly meet empty entries and
// answer that there is no engine. Registered engines are not owned.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "chess/TLine.h"

namespace vqengines {

class TEngine;

class TEngineDispatcher {
public:
    static constexpr int kEntryCount = 33;
    static constexpr std::chrono::milliseconds kStopBound{200};

    TEngineDispatcher() = default;
    TEngineDispatcher(const TEngineDispatcher&) = delete;
    TEngineDispatcher& operator=(const TEngineDispatcher&) = delete;
    virtual ~TEngineDispatcher();

    // Each answers false (and does nothing) for an empty entry or an index
    // outside 0..32.
    virtual bool SetBoardText(int index, std::string text);
    virtual bool IsBusy(int index);
    // Stops the engine; a thread still running after kStopBound is marked
    // terminated and joined once its adapter's operation returns.
    virtual bool StopEngine(int index);
    virtual bool LoadGame(int index, std::unique_ptr<vqchess::TLine> line);

    bool Register(int index, TEngine* engine);
    void Unregister(int index);
    TEngine* EngineAt(int index) const;

protected:
    // Guards the entries.
    mutable std::mutex lock_;

private:
    std::array<TEngine*, kEntryCount> engines_{};
};

}  // namespace vqengines
