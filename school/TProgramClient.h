// What the program binds before its windows: the database client, with the
// client's hooks set to the course's message dialog, the screen height and
// the piece drag cursors, then the application state.
#pragma once

#include <memory>
#include <string>

#include "client/TDatabaseClient.h"
#include "client/TVQState.h"

namespace vqschool {

class TProgramClient {
public:
    // `programFile`: the program's own file (the application state's folder).
    explicit TProgramClient(const std::string& programFile);
    ~TProgramClient();
    TProgramClient(const TProgramClient&) = delete;
    TProgramClient& operator=(const TProgramClient&) = delete;

private:
    std::unique_ptr<vqclient::TDatabaseClient> client_;
    std::unique_ptr<vqclient::TVQState> state_;
};

}  // namespace vqschool
