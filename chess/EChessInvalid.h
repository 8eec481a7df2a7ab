// The exception of a chess text that cannot be shown: an invalid switch in a
// styled text and the like.
#pragma once

#include <stdexcept>
#include <string>

namespace vqchess {

class EChessInvalid : public std::runtime_error {
public:
    explicit EChessInvalid(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vqchess
