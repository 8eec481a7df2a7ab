// TDatabaseClient: the trainer's side of the database library for the life
// of the program, made once in main. Its constructor binds the callbacks,
// registers the progress callbacks, starts the library with the program's
// folder and builds the five lists of base types; its destructor undoes
// these in reverse order (the tree-message callback stays registered).
#pragma once

#include <array>
#include <memory>

#include "chess/CommonX.h"

namespace vqclient {

class TBaseManager;

class TDatabaseClient {
public:
    // Throws std::logic_error when another client lives.
    TDatabaseClient();
    // Sets the closing flag, then frees the manager (closing every base).
    ~TDatabaseClient();
    TDatabaseClient(const TDatabaseClient&) = delete;
    TDatabaseClient& operator=(const TDatabaseClient&) = delete;

    // Lists 1-5 of base types, lines "type?extension?name": 1 the types
    // with flag 16, 3 and 4 those with flag 2, 2 and 5 every type.
    const vqchess::TBaseFilterList& BaseTypeList(int n) const {
        return lists_.at(static_cast<std::size_t>(n - 1));
    }

    // The base manager, made after the lists and freed before them.
    TBaseManager& BaseManager() const { return *manager_; }

private:
    std::array<vqchess::TBaseFilterList, 5> lists_;
    std::unique_ptr<TBaseManager> manager_;
};

}  // namespace vqclient
