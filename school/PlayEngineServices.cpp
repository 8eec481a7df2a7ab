// The play window's engine and book in the program.
#include "school/PlayEngineServices.h"

namespace vqschool {

// Fills the play window's factory slots with the monitor engine and the course book, and gives an
// empty variation once the engine has failed.
std::string TMonitorPlayEngine::VariationText() const {
    return engine_.Failed() ? std::string() : engine_.Monitor().VariationText();
}

void InstallPlayServices() {
    TPlayServices& services = PlayServices();
    services.CreateEngine = [](const TEngineConfig& config, int) -> std::unique_ptr<TPlayEngine> {
        return std::make_unique<TMonitorPlayEngine>(config);
    };
    // A null book passes straight through, so the caller must test for it.
    services.OpenBook = [](const std::string& path) -> std::unique_ptr<EngineGameBook> {
        return TCourseBook::Open(path);
    };
}

}  // namespace vqschool
