// TEngineManager: start-up check of Engines.ini and the global manager.
#include "engines/TEngineManager.h"

#include <sys/stat.h>

#include <memory>

#include "base/TIniFile.h"
#include "engines/EngineDebug.h"
#include "engines/EnginesIni.h"

namespace vqengines {

namespace {

// Keeps the one manager in a function-local static, made on first use, through which the free
// functions start, end and hand it out. Making a manager checks for Engines.ini and writes the
// default file when the check fails. A pointer or reference handed out here is valid only until
// EndEngineManager or the next StartEngineManager.
std::unique_ptr<TEngineManager>& Global() {
    static std::unique_ptr<TEngineManager> manager;
    return manager;
}

}  // namespace

TEngineManager::TEngineManager(std::string programFolder) : folder_(std::move(programFolder)) {
    const std::string path = EnginesIniPath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) WriteDefaultEnginesIni(path);
}

std::string TEngineManager::EnginesIniPath() const {
    return vqengines::EnginesIniPath(folder_);
}

bool TEngineManager::WriteDefaultEnginesIni(const std::string& path) {
    std::lock_guard lock(lock_);
    try {
        vqbase::ReplaceFileContents(path, DefaultEnginesIniText());
        return true;
    } catch (const vqbase::EIniFileError& e) {
        // A failed write is only logged, so the constructor still yields a usable manager.
        DebugLine(std::string("Engines.ini not written: ") + e.what());
        return false;
    }
}

TEngineManager& StartEngineManager(const std::string& programFolder) {
    // The new manager is complete, its file check included, before the assignment frees the old
    // one.
    Global() = std::make_unique<TEngineManager>(programFolder);
    return *Global();
}

void EndEngineManager() {
    Global().reset();
}

TEngineManager* EngineManager() {
    return Global().get();
}

TEngineDispatcher* EngineDispatcher() {
    return Global().get();
}

}  // namespace vqengines
