// TEngineManager: the dispatcher of the program's engines with the writer of
// the default Engines.ini. The program's start-up makes the one manager with
// the program folder (StartEngineManager); it writes the default file there
// when none exists, under any letter case of its name.
#pragma once

#include <string>

#include "engines/TEngineDispatcher.h"

namespace vqengines {

class TEngineManager : public TEngineDispatcher {
public:
    explicit TEngineManager(std::string programFolder);

    const std::string& ProgramFolder() const { return folder_; }
    std::string EnginesIniPath() const;
    // Writes the default lines through a new file and a rename. False, with
    // one debug line, when that fails; the readers then take their defaults.
    bool WriteDefaultEnginesIni(const std::string& path);

private:
    std::string folder_;
};

// The program's one manager, also seen as the dispatcher; null before
// StartEngineManager and after EndEngineManager.
TEngineManager& StartEngineManager(const std::string& programFolder);
void EndEngineManager();
TEngineManager* EngineManager();
TEngineDispatcher* EngineDispatcher();

}  // namespace vqengines
