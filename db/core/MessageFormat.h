// The library's own formatter for message texts with printf-style
// conversions ("%d", "%s", "%I64u", "%.2i", ...). The C library's printf
// does not know the "I64" length of the message texts; this one does, and it
// takes its arguments typed, so a wrong argument can never read memory.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "db/core/MessageTable.h"
#include "db/core/TString.h"

namespace vqdb {

class TFormatArg {
public:
    template <std::integral T>
    TFormatArg(T value) : kind_(std::is_signed_v<T> ? kSigned : kUnsigned) {
        if constexpr (std::is_signed_v<T>)
            signed_ = value;
        else
            unsigned_ = value;
    }
    TFormatArg(const char* text) : kind_(kText), text_(text ? text : "") {}
    TFormatArg(std::string_view text) : kind_(kText), text_(text) {}
    TFormatArg(const std::string& text) : kind_(kText), text_(text) {}
    TFormatArg(const TString& text) : kind_(kText), text_(text.View()) {}

    enum Kind { kSigned, kUnsigned, kText };
    Kind kind() const { return kind_; }
    std::int64_t AsSigned() const {
        return kind_ == kUnsigned ? static_cast<std::int64_t>(unsigned_) : signed_;
    }
    std::uint64_t AsUnsigned() const {
        return kind_ == kSigned ? static_cast<std::uint64_t>(signed_) : unsigned_;
    }
    std::string_view text() const { return text_; }

private:
    Kind kind_;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    std::string_view text_;
};

// Conversions: %d %i %u %x %X %c %s and %%, with the flags '-' and '0', a
// width, a precision, and the lengths h, l, ll and I64 (ll and I64 take all
// 64 bits, the others the low 32). Each conversion takes the next argument;
// a missing argument prints nothing, an unknown conversion is copied as it
// stands.
std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args);

// The message text of `code` formatted with `args`.
template <class... A>
std::string FormatMessage(std::uint32_t code, const A&... args) {
    return FormatText(MessageText(code), {TFormatArg(args)...});
}

}  // namespace vqdb
