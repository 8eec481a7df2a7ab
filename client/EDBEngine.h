// EDBEngine: a fatal error of the database library as the trainer sees it.
// Its message is the library's whole report: "Error # n", a line break, the
// message text and, for errors with a detail, a further line and the detail.
#pragma once

#include <stdexcept>
#include <string>

namespace vqclient {

class EDBEngine : public std::runtime_error {
public:
    explicit EDBEngine(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vqclient
