// The bounded string: construction, assignment, insertion and searches.
#include "db/core/TString.h"

#include <algorithm>
#include <cstring>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Implements a string with 16-bit length and capacity that either owns a heap buffer or views text
// held elsewhere, a capacity_ of 0 marking the view. Build joins up to three pieces into a new
// buffer for the methods that return a changed copy. Assign, AssignText and Insert work in place
// when the capacity they need equals the present one, and otherwise fill a new buffer before Own
// releases the old. Range arguments go through CheckRange before the text is touched.
char empty[1] = {0};

void CheckLength(std::uint64_t length) {
    if (length > TString::kMaxLength) FatalError(Err::StringLengthExceedsMaxLen);
}

char* NewBuffer(std::uint32_t size) {
    return static_cast<char*>(MemAlloc(size));
}

}  // namespace

// Invariant: text_ is always followed by a zero byte; when capacity_ is 0 it
// points at text owned elsewhere (or at inline_) and is never written.

TString::TString() : text_(NewBuffer(256)), capacity_(256), maxLength_(255) {
    text_[0] = 0;
}

TString::TString(ViewTag, const char* text, std::uint16_t length)
    : text_(const_cast<char*>(text)), length_(length) {}

// The copy owns a buffer of exactly its length plus the zero byte, even when the source is a view,
// so it does not depend on the viewed text staying alive.
TString::TString(const TString& other)
    : text_(NewBuffer(other.length_ + 1u)),
      length_(other.length_),
      capacity_(static_cast<std::uint16_t>(other.length_ + 1u)),
      maxLength_(other.maxLength_) {
    std::memcpy(text_, other.text_, length_ + 1u);
}

// Text in the source's inline_ must be re-pointed to this object's inline_, or it would dangle
// once the source is gone. The source becomes an empty view, so its destructor frees nothing.
TString::TString(TString&& other) noexcept
    : text_(other.text_ == other.inline_ ? inline_ : other.text_),
      length_(other.length_),
      capacity_(other.capacity_),
      maxLength_(other.maxLength_) {
    std::memcpy(inline_, other.inline_, sizeof inline_);
    other.text_ = empty;
    other.length_ = other.capacity_ = other.maxLength_ = 0;
}

TString& TString::operator=(const TString& other) {
    Assign(other);
    return *this;
}

TString::~TString() {
    if (capacity_) MemFree(text_);
}

TString TString::TStringWithCapacity(std::uint32_t maximum) {
    CheckLength(maximum);
    TString s(ViewTag{}, empty, 0);
    s.Own(NewBuffer(maximum + 1), static_cast<std::uint16_t>(maximum + 1));
    s.text_[0] = 0;
    // Kept so that later assignments of shorter texts need the same capacity and reuse this
    // buffer.
    s.maxLength_ = static_cast<std::uint16_t>(maximum);
    return s;
}

// Makes no copy: the result views the caller's text, which must outlive it. Null gives an empty
// string.
TString TString::TStringFromText(const char* text) {
    if (!text) return TString(ViewTag{}, empty, 0);
    const std::size_t length = strnlen(text, 65535);
    CheckLength(length);
    return TString(ViewTag{}, text, static_cast<std::uint16_t>(length));
}

TString TString::TStringFromChar(char c) {
    TString s(ViewTag{}, empty, 0);
    s.inline_[0] = c;
    s.text_ = s.inline_;
    s.length_ = c ? 1 : 0;
    return s;
}

// Takes ownership of a buffer from MemAlloc that already has its zero byte at buffer[length]. The
// buffer is freed here on the error path too, so the caller must not free it in either case.
TString TString::TStringAdopt(char* buffer, std::uint32_t length) {
    if (length > kMaxLength) {
        MemFree(buffer);
        FatalError(Err::StringLengthExceedsMaxLen);
    }
    TString s(ViewTag{}, empty, 0);
    s.Own(buffer, static_cast<std::uint16_t>(length + 1));
    s.length_ = static_cast<std::uint16_t>(length);
    return s;
}

TString TString::Copy(std::string_view text) {
    return Build(text, {}, {});
}

TString TString::Build(std::string_view head, std::string_view middle, std::string_view tail) {
    // Summed in 64 bits and checked before the narrowing casts below.
    const std::uint64_t length = std::uint64_t{head.size()} + middle.size() + tail.size();
    CheckLength(length);
    char* buffer = NewBuffer(static_cast<std::uint32_t>(length + 1));
    char* p = std::copy(head.begin(), head.end(), buffer);
    p = std::copy(middle.begin(), middle.end(), p);
    p = std::copy(tail.begin(), tail.end(), p);
    *p = 0;
    return TStringAdopt(buffer, static_cast<std::uint32_t>(length));
}

// The old buffer is released here, so callers must have finished reading any text that may lie in
// it.
void TString::Own(char* buffer, std::uint16_t capacity) {
    if (capacity_) MemFree(text_);
    text_ = buffer;
    capacity_ = capacity;
}

void TString::CheckRange(std::uint32_t start, std::uint32_t count) const {
    // A start equal to the length passes with a count of 0, which lets the insertions accept the
    // end as a position.
    if (std::uint64_t{start} + count > length_) FatalError(Err::StringIndexBeyondLength);
}

void TString::Assign(const TString& other) {
    if (this == &other) return;
    const std::uint16_t length = other.length_;
    // maxLength_ is a floor for the buffer, not a limit on the text. With maxLength_ 255, 10
    // characters need 256 and fit a default buffer in place, 300 need 301 and get a new one, and a
    // short text after that goes back to 256.
    const auto needed = static_cast<std::uint16_t>(std::max(maxLength_, length) + 1u);
    if (needed != capacity_) {
        // A fresh buffer first: the other may view this string's buffer.
        char* buffer = NewBuffer(needed);
        std::memcpy(buffer, other.text_, length + 1u);
        Own(buffer, needed);
    } else {
        // The other may be a view into this same buffer, so the ranges can overlap.
        std::memmove(text_, other.text_, length + 1u);
    }
    length_ = length;
}

void TString::AssignText(std::string_view text) {
    CheckLength(text.size());
    const auto length = static_cast<std::uint16_t>(text.size());
    const auto needed = static_cast<std::uint16_t>(std::max(maxLength_, length) + 1u);
    if (needed != capacity_) {
        // An empty text may have no bytes at all (a null pointer).
        char* buffer = NewBuffer(needed);
        if (length) std::memcpy(buffer, text.data(), length);
        buffer[length] = 0;
        Own(buffer, needed);
    } else {
        if (length) std::memmove(text_, text.data(), length);
        text_[length] = 0;
    }
    length_ = length;
}

TString TString::Substring(std::uint32_t start, std::uint32_t count) const {
    CheckRange(start, count);
    return Copy(View().substr(start, count));
}

TString TString::WithInserted(std::uint32_t position, const TString& other, std::uint32_t otherStart,
                              std::uint32_t otherCount) const {
    CheckRange(position, 0);
    other.CheckRange(otherStart, otherCount);
    return Build(View().substr(0, position), other.View().substr(otherStart, otherCount),
                 View().substr(position));
}

TString TString::WithInsertedChar(std::uint32_t position, char c) const {
    CheckRange(position, 0);
    return Build(View().substr(0, position), std::string_view(&c, 1), View().substr(position));
}

TString TString::UpperCase(std::uint32_t start, std::uint32_t count) const {
    CheckRange(start, count);
    TString s = Copy(View());
    std::transform(s.text_ + start, s.text_ + start + count, s.text_ + start, UpCaseChar);
    return s;
}

void TString::Insert(std::uint32_t position, const TString& other, std::uint32_t otherStart,
                     std::uint32_t otherCount) {
    CheckRange(position, 0);
    other.CheckRange(otherStart, otherCount);
    if (otherCount == 0) return;
    const std::uint64_t length = std::uint64_t{length_} + otherCount;
    CheckLength(length);
    const std::string_view range = other.View().substr(otherStart, otherCount);
    const auto needed = static_cast<std::uint16_t>(std::max<std::uint64_t>(length, maxLength_) + 1);
    if (needed != capacity_) {
        char* buffer = NewBuffer(needed);
        // Prefix, range and rest are copied while the old buffer is still alive, as the range may
        // view it.
        char* p = std::copy_n(text_, position, buffer);
        p = std::copy(range.begin(), range.end(), p);
        std::memcpy(p, text_ + position, length_ - position + 1u);
        Own(buffer, needed);
    } else {
        // The range may lie inside this buffer: take it out before moving.
        const std::string saved(range);
        // The extra byte carries the terminator along: inserting "XY" at 1 in "abc" moves "bc" and
        // its zero from 1 to 3, giving "aXYbc".
        std::memmove(text_ + position + otherCount, text_ + position, length_ - position + 1u);
        std::memcpy(text_ + position, saved.data(), otherCount);
    }
    length_ = static_cast<std::uint16_t>(length);
}

void TString::InsertChar(std::uint32_t position, char c) {
    const char one[2] = {c, 0};
    Insert(position, TString(ViewTag{}, one, 1), 0, 1);
}

TStringRange TString::Find(std::uint32_t start, std::uint32_t count, const TString& other,
                           std::uint32_t otherStart, std::uint32_t otherCount) const {
    CheckRange(start, count);
    other.CheckRange(otherStart, otherCount);
    // A miss, or an empty search text, is reported as length 0 at the end of the searched range.
    // Looking for "lo" in "hello" from 1 gives start 4, length 0 for a count of 3, and start 3,
    // length 2 for a count of 4.
    const auto none = TStringRange{this, static_cast<std::uint16_t>(start + count), 0};
    if (otherCount == 0) return none;
    const std::size_t at = View().substr(start, count).find(other.View().substr(otherStart, otherCount));
    if (at == std::string_view::npos) return none;
    return {this, static_cast<std::uint16_t>(start + at), static_cast<std::uint16_t>(otherCount)};
}

TStringRange TString::FindChar(std::uint32_t start, std::uint32_t count, char c) const {
    CheckRange(start, count);
    const std::size_t at = View().substr(start, count).find(c);
    if (at == std::string_view::npos) return {this, static_cast<std::uint16_t>(start + count), 0};
    return {this, static_cast<std::uint16_t>(start + at), 1};
}

bool TString::SubEquals(std::uint32_t start, std::uint32_t count, const TString& other,
                        std::uint32_t otherStart) const {
    CheckRange(start, count);
    other.CheckRange(otherStart, count);
    return std::memcmp(text_ + start, other.text_ + otherStart, count) == 0;
}

// Text that does not fit is cut to destinationSize - 1 bytes without an error, leaving room for
// the zero byte.
void TString::CopyTo(std::uint32_t start, std::uint32_t count, char* destination,
                     std::uint32_t destinationSize) const {
    CheckRange(start, count);
    if (destinationSize == 0) return;
    const std::uint32_t n = std::min(count, destinationSize - 1);
    std::memcpy(destination, text_ + start, n);
    destination[n] = 0;
}

// The range holds a pointer and offsets, not text, so the string must still exist; Substring
// checks the offsets against its present length.
TString TStringRange::ToString() const {
    return string->Substring(start, length);
}

TString IntToString(std::int32_t value, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    // Filled from the end backwards; radix 2 needs the most room, 32 digits and a sign.
    char digits[34];
    char* p = digits + sizeof digits;
    // Negated as unsigned, because -2147483648 has no positive counterpart in 32 signed bits.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        *--p = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude);
    if (value < 0) *--p = '-';
    return TString::Copy(std::string_view(p, digits + sizeof digits - p));
}

// Reads up to the first character that is not a digit: " -12x" gives -12, and a text without
// digits gives 0. Too large a number wraps modulo 2^32, so "4294967297" gives 1.
std::int32_t StringToInt(const TString& text) {
    const std::string_view s = text.View();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::uint32_t value = 0;  // wraps on overflow instead of overflowing
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// Changes ASCII letters alone, whatever the locale.
char UpCaseChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Saturates, where a plain cast would turn 65536 into 0.
std::uint16_t ClampToWord(std::uint32_t n) {
    return n >= 65536 ? 65535 : static_cast<std::uint16_t>(n);
}

}  // namespace vqdb
