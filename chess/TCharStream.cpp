// Character cursor of the plain move-list reader.
#include "chess/TCharStream.h"

#include <string_view>

namespace vqchess {

namespace {
// Moves a pointer through a caller's bytes and cuts words and tokens out of them. The buffer is
// not copied, so it must outlive the cursor's use; a null buffer reads as empty.
constexpr bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
}  // namespace

void TCharStream::SetText(const char* buffer, std::size_t n) {
    start_ = buffer;
    current_ = buffer;
    end_ = buffer ? buffer + n : buffer;
}

char TCharStream::ReadChar() {
    return AtEnd() ? '\0' : *current_++;
}

char TCharStream::PeekChar() const {
    return AtEnd() ? '\0' : *current_;
}

char TCharStream::SkipBlanks() {
    // Works on a copy, so trailing blanks leave the cursor in place, whereas ReadWord consumes
    // them.
    const char* p = current_;
    while (p < end_ && IsBlank(*p)) ++p;
    if (p >= end_) return '\0';
    current_ = p;
    return *p;
}

std::string TCharStream::ReadWord() {
    while (!AtEnd() && IsBlank(*current_)) ++current_;
    const char* first = current_;
    while (!AtEnd() && !IsBlank(*current_)) ++current_;
    return std::string(first, current_);
}

bool TCharStream::IsTokenDelimiter(char c) {
    if (static_cast<unsigned char>(c) <= 32) return true;
    return std::string_view("!#&()*+,./;<>?[\\]{").find(c) != std::string_view::npos;
}

std::string TCharStream::ReadToken() {
    // At a delimiter the result is empty and nothing moves: "e4+" gives "e4", then empty tokens
    // until ReadChar takes the plus.
    const char* first = current_;
    while (!AtEnd() && !IsTokenDelimiter(*current_)) ++current_;
    return std::string(first, current_);
}

}  // namespace vqchess
