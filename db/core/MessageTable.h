// Numbered messages of the database library and the error reporter that
// every other unit of the library calls.
#pragma once

#include <cstdint>
#include <string>

namespace vqdb {

// Carries a message number through an unwinding stack.
class fException {
public:
    explicit fException(std::uint32_t code) : code_(code) {}
    virtual ~fException() = default;
    virtual std::uint32_t GetCode() const { return code_; }

private:
    std::uint32_t code_;
};

// Text of a message number; empty when the table lacks it.
std::string GetMessageText(std::uint32_t code);

// Reports error `code` with an optional detail text. A fatal error does not
// return normally: it unwinds as an fException to the guard of the export.
void Error(std::uint16_t code, const char* detail = nullptr, int fatal = 1);

}  // namespace vqdb
