// The one error of a file that could not be read, made, written or closed,
// thrown by every module that reports such a failure by exception.
#pragma once

#include <stdexcept>

namespace vqbase {

class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vqbase
