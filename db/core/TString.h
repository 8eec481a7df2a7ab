// The bounded string of the database library: 8-bit characters with a 16-bit
// length, in a buffer of its own or as a read-only view of text owned
// elsewhere (a literal, a caller's argument). No string is longer than 65520
// characters: an operation that would exceed that reports Error 103, and a
// range reaching past a string's length reports Error 101 (both fatal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqdb {

class TString;

// A sub-range of a string, as the searches give it.
struct TStringRange {
    const TString* string;
    std::uint16_t start;
    std::uint16_t length;

    TString ToString() const;
};

class TString {
public:
    static constexpr std::uint32_t kMaxLength = 65520;

    // Empty, maximum length 255, own buffer of 256 bytes.
    TString();
    // Own copy: capacity length + 1, maximum length taken from the other.
    TString(const TString& other);
    // Moving a string hands over its buffer (or its view).
    TString(TString&& other) noexcept;
    // Assignment is Assign, also from a temporary: the result always owns
    // its text, so assigning never leaves a view of a dead buffer.
    TString& operator=(const TString& other);
    ~TString();

    // Empty, own buffer of maximum + 1 bytes.
    static TString TStringWithCapacity(std::uint32_t maximum);
    // A view of a zero-terminated text (null is the empty text); nothing is
    // copied, and the text must outlive the view.
    static TString TStringFromText(const char* text);
    // One character; the zero character gives the empty string.
    static TString TStringFromChar(char c);
    // Takes ownership of a MemAlloc buffer holding `length` characters and a
    // terminator.
    static TString TStringAdopt(char* buffer, std::uint32_t length);
    // An owned copy of `text`.
    static TString Copy(std::string_view text);

    // Takes the other's text into a buffer of exactly max(maximum length,
    // new length) + 1 bytes; a view gets a fresh buffer and its text is never
    // touched. The maximum length sizes the buffer; it does not cut.
    void Assign(const TString& other);
    // As Assign(Copy(text)) without the copy's own buffer; the text may lie
    // in this string's buffer.
    void AssignText(std::string_view text);

    // New strings; this one is unchanged.
    TString Substring(std::uint32_t start, std::uint32_t count) const;
    TString WithInserted(std::uint32_t position, const TString& other, std::uint32_t otherStart,
                         std::uint32_t otherCount) const;
    TString WithInsertedChar(std::uint32_t position, char c) const;
    // A copy with a-z upper-cased inside the range.
    TString UpperCase(std::uint32_t start, std::uint32_t count) const;
    TString Concat(const TString& other) const { return WithInserted(length_, other, 0, other.length_); }
    TString ConcatChar(char c) const { return WithInsertedChar(length_, c); }

    // In place; the other may be this string.
    void Insert(std::uint32_t position, const TString& other, std::uint32_t otherStart,
                std::uint32_t otherCount);
    void InsertChar(std::uint32_t position, char c);

    // The first occurrence of the other's range inside this string's range,
    // or the empty range at start + count.
    TStringRange Find(std::uint32_t start, std::uint32_t count, const TString& other,
                      std::uint32_t otherStart, std::uint32_t otherCount) const;
    TStringRange FindChar(std::uint32_t start, std::uint32_t count, char c) const;
    bool SubEquals(std::uint32_t start, std::uint32_t count, const TString& other,
                   std::uint32_t otherStart) const;
    // At most destinationSize - 1 characters and a terminator; nothing for a
    // destination size of 0.
    void CopyTo(std::uint32_t start, std::uint32_t count, char* destination,
                std::uint32_t destinationSize) const;

    const char* Text() const { return text_; }
    std::uint16_t Length() const { return length_; }
    // Size of the owned buffer with its terminator; 0 for a view.
    std::uint16_t Capacity() const { return capacity_; }
    std::uint16_t MaxLength() const { return maxLength_; }
    bool IsView() const { return capacity_ == 0; }
    std::string_view View() const { return {text_, length_}; }
    std::string ToStdString() const { return std::string(View()); }

private:
    struct ViewTag {};
    TString(ViewTag, const char* text, std::uint16_t length);

    void CheckRange(std::uint32_t start, std::uint32_t count) const;
    // Replaces the buffer with an owned one of `capacity` bytes.
    void Own(char* buffer, std::uint16_t capacity);
    static TString Build(std::string_view head, std::string_view middle, std::string_view tail);

    char* text_;
    std::uint16_t length_ = 0;
    std::uint16_t capacity_ = 0;
    std::uint16_t maxLength_ = 0;
    char inline_[2] = {0, 0};
};

// The value written in the radix (2-36; digits 0-9 then a-z, a minus sign
// in front of a negative value); another radix is taken as 10.
TString IntToString(std::int32_t value, int radix = 10);
// Leading white space, an optional sign, then decimal digits up to the first
// other character; 0 without digits.
std::int32_t StringToInt(const TString& text);
char UpCaseChar(char c);
// n, or 65535 for n of 65536 or more.
std::uint16_t ClampToWord(std::uint32_t n);

}  // namespace vqdb
