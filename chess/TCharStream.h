// A character cursor over a caller's buffer, for the plain move-list reader.
// Characters are bytes; "blank" means any byte of 32 or less.
#pragma once

#include <cstddef>
#include <string>

namespace vqchess {

class TCharStream {
public:
    TCharStream() = default;
    TCharStream(const char* buffer, std::size_t n) { SetText(buffer, n); }

    void SetText(const char* buffer, std::size_t n);

    // The current character and advance; 0 at the end.
    char ReadChar();
    // The current character without advancing; 0 at the end.
    char PeekChar() const;
    // Moves to the next character above 32 and returns it; 0, without
    // moving, when only blanks remain.
    char SkipBlanks();
    // Skips blanks, then returns the following run of characters above 32.
    std::string ReadWord();
    // The characters up to the next token delimiter (not consumed).
    std::string ReadToken();
    bool AtEnd() const { return current_ >= end_; }
    std::size_t Position() const { return static_cast<std::size_t>(current_ - start_); }

    // Control characters, blank and ! # & ( ) * + , . / ; < > ? [ \ ] {
    static bool IsTokenDelimiter(char c);

private:
    const char* start_ = nullptr;
    const char* current_ = nullptr;
    const char* end_ = nullptr;
};

}  // namespace vqchess
