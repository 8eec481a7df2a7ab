// Glyph table, NAG glyphs and comment escaping of game text.
#include "chess/TNotaGlyphs.h"

namespace vqchess {

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsNag(std::string_view text) {
    if (text.size() < 2 || text[0] != '$') return false;
    for (char c : text.substr(1))
        if (!IsDigit(c)) return false;
    return true;
}

constexpr int NagNumber(std::string_view text) {
    int n = 0;
    for (char c : text.substr(1)) n = n * 10 + (c - '0');
    return n;
}

// The first row with a NAG's text wins; numbers without one get a blank.
constexpr std::array<unsigned char, kMaxNag + 1> BuildNagGlyphs() {
    std::array<unsigned char, kMaxNag + 1> t{};
    for (auto& g : t) g = ' ';
    for (std::size_t i = kGlyphTable.size(); i-- > 0;) {
        const TGlyphRow& row = kGlyphTable[i];
        if (IsNag(row.Text)) {
            const int n = NagNumber(row.Text);
            if (n <= kMaxNag) t[static_cast<std::size_t>(n)] = row.Glyph;
        }
    }
    return t;
}

constexpr auto kNagGlyphs = BuildNagGlyphs();

}  // namespace

bool IsNagText(std::string_view text) {
    return IsNag(text);
}

unsigned char NagGlyph(int n) {
    if (n < 0 || n > kMaxNag) return ' ';
    return kNagGlyphs[static_cast<std::size_t>(n)];
}

void InitNagGlyphs() {}

unsigned char TextToGlyph(std::string_view text) {
    if (text.size() >= 256) return ' ';
    for (const TGlyphRow& row : kGlyphTable)
        if (row.Text == text) return row.Glyph;
    return ' ';
}

std::optional<std::string_view> GlyphToText(unsigned char glyph, bool black) {
    for (std::size_t i = 0; i < kGlyphTable.size(); ++i) {
        if (kGlyphTable[i].Glyph != glyph) continue;
        if (black && i + 1 < kGlyphTable.size() && kGlyphTable[i + 1].Glyph == glyph)
            return kGlyphTable[i + 1].Text;
        return kGlyphTable[i].Text;
    }
    return std::nullopt;
}

namespace {

void AppendCode(std::string& out, unsigned char c) {
    out += '^';
    out += static_cast<char>('0' + c / 100);
    out += static_cast<char>('0' + c / 10 % 10);
    out += static_cast<char>('0' + c % 10);
}

}  // namespace

std::string CharToEscape(bool black, char c, bool& isText) {
    isText = true;
    const auto u = static_cast<unsigned char>(c);
    std::string out;
    if (u >= 32 && u <= 124) {
        out += c;
    } else if (c == '}') {
        out = "^125";
    } else if (auto text = GlyphToText(u, black)) {
        out = *text;
        if (IsNag(*text)) isText = false;
    } else if (u < 32) {
        AppendCode(out, u);
    } else {
        out += c;
    }
    return out;
}

std::string EscapeComment(bool black, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u <= 124) {
            out += c;
        } else if (c == '}') {
            out += "^125";
        } else if (c == '\r') {
            out += "^013";
        } else if (c == '\n') {
            out += "^010\r\n";
        } else if (auto glyph = GlyphToText(u, black)) {
            out += *glyph;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Length of the line end at i (CR LF, LF CR, CR or LF), 0 when none.
std::size_t LineEndAt(std::string_view s, std::size_t i) {
    if (i >= s.size() || (s[i] != '\r' && s[i] != '\n')) return 0;
    if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != s[i]) return 2;
    return 1;
}

constexpr std::string_view kSignNags[] = {"!!", "??", "!?", "?!"};  // NAGs 3…6

}  // namespace

std::string UnescapeComment(std::string_view body, int& lineBreaks) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (const std::size_t n = LineEndAt(body, i)) {
            out += ' ';
            ++lineBreaks;
            i += n;
        } else if (c == '^' && i + 1 < body.size() && body[i + 1] == '^') {
            out += '^';
            i += 2;
        } else if (c == '^' && i + 1 < body.size() && body[i + 1] == 'n') {
            out += "\r\n";
            i += 2;
        } else if (c == '^' && i + 3 < body.size() && IsDigit(body[i + 1]) && IsDigit(body[i + 2]) &&
                   IsDigit(body[i + 3])) {
            const int code = (body[i + 1] - '0') * 100 + (body[i + 2] - '0') * 10 + (body[i + 3] - '0');
            if (code > 255) {
                out += body.substr(i, 4);
            } else {
                out += static_cast<char>(code);
            }
            i += 4;
            // The writer breaks the line after an escaped line feed.
            if (code == '\n') {
                if (const std::size_t n = LineEndAt(body, i)) {
                    ++lineBreaks;
                    i += n;
                }
            }
        } else if (c == '$' && i + 1 < body.size() && IsDigit(body[i + 1])) {
            std::size_t j = i + 1;
            long n = 0;
            while (j < body.size() && IsDigit(body[j])) {
                if (n <= 100000) n = n * 10 + (body[j] - '0');
                ++j;
            }
            if (n >= 3 && n <= 6) {
                out += kSignNags[n - 3];
            } else if (n <= kMaxNag && NagGlyph(static_cast<int>(n)) != ' ') {
                out += static_cast<char>(NagGlyph(static_cast<int>(n)));
            } else {
                out += body.substr(i, j - i);
            }
            i = j;
        } else if (c == '\'') {
            std::size_t matched = 0;
            for (const TGlyphRow& row : kGlyphTable) {
                if (row.Text.size() > 2 && row.Text.front() == '\'' && body.substr(i).starts_with(row.Text)) {
                    out += static_cast<char>(row.Glyph);
                    matched = row.Text.size();
                    break;
                }
            }
            if (matched == 0) {
                out += c;
                matched = 1;
            }
            i += matched;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace vqchess
