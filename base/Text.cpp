// The blank sets and the Windows-1251 case table.
#include "base/Text.h"

#include <array>

namespace vqbase {

namespace {

// Two 256-entry tables, built at compile time, drive the case functions below: kUpper maps a byte
// to its upper case, and kLetter, derived from it, marks both bytes of a case pair. As a letter's
// two cases are single bytes, upper-casing keeps the length of a text. The trimming functions
// share IsBlank and return views into the caller's bytes, so the result lives no longer than those
// bytes. The two escaping functions copy their input in one pass into a new string.
constexpr std::array<unsigned char, 256> BuildUpperTable() {
    std::array<unsigned char, 256> t{};
    // Identity first, so bytes without a lower-to-upper rule map to themselves.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
    // The capitals lie 32 below: 0xE0 gives 0xC0 and 0xFF gives 0xDF.
    for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<unsigned char>(c - 32);
    // Lower case first, upper case second. A table is needed because the distance varies: 0x9A to
    // 0x8A is 16, 0xA2 to 0xA1 is 1.
    constexpr unsigned char pairs[][2] = {
        {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
        {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xB4, 0xA5},
        {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD},
    };
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
}
constexpr auto kUpper = BuildUpperTable();

constexpr std::array<bool, 256> BuildLetterTable() {
    std::array<bool, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // A byte that changes is a lower-case letter, so it and its target are marked: 'a' marks
        // 'a' and 'A', while '1' maps to itself and stays false.
        if (kUpper[i] != i) {
            t[i] = true;
            t[kUpper[i]] = true;
        }
    }
    return t;
}
constexpr auto kLetter = BuildLetterTable();

}  // namespace

bool IsBlank(char c, Blanks blanks) {
    switch (blanks) {
        case Blanks::None:
            return false;
        case Blanks::Spaces:
            return c == ' ';
        case Blanks::SpacesTabs:
            return c == ' ' || c == '\t';
        case Blanks::LineBlanks:
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        case Blanks::WhiteSpace:
            return c == ' ' || (c >= '\t' && c <= '\r');
        case Blanks::Controls:
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and count as blanks.
            return static_cast<unsigned char>(c) <= ' ';
    }
    return false;
}

std::string_view TrimLeft(std::string_view s, Blanks blanks) {
    while (!s.empty() && IsBlank(s.front(), blanks)) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s, Blanks blanks) {
    while (!s.empty() && IsBlank(s.back(), blanks)) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s, Blanks blanks) {
    return TrimRight(TrimLeft(s, blanks), blanks);
}

char UpperChar1251(char c) {
    // Cast before indexing, since a negative char would become a huge index.
    return static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
}

std::string UpperCase1251(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = UpperChar1251(c);
    return s;
}

bool IsLetter1251(char c) {
    return kLetter[static_cast<unsigned char>(c)];
}

bool SameText1251(std::string_view a, std::string_view b) {
    // Unequal lengths cannot match, and this check also keeps b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperChar1251(a[i]) != UpperChar1251(b[i])) return false;
    return true;
}

std::string MarkupEscaped(std::string_view text) {
    std::string out;
    // A lower bound; the string grows when a byte turns into an entity.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string BackslashEscaped(std::string_view text, StringEscapes form) {
    const bool script = form == StringEscapes::Script;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                // Doubling keeps a backslash followed by the letter n apart from a real line feed,
                // which comes out as one backslash and n.
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += script ? "\t" : "\\t";
                break;
            case '"':
                out += script ? "\\\"" : "\"";
                break;
            case '\'':
                out += script ? "\\'" : "'";
                break;
            case '<':
                out += script ? "\\x3C" : "<";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace vqbase
