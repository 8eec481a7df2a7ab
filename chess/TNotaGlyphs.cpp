// Glyph table, NAG glyphs and comment escaping of game text.
#include "chess/TNotaGlyphs.h"

#include <array>
#include <vector>

namespace vqchess {

namespace {

// The longest text of the glyph table.
constexpr std::size_t kMaxGlyphText = 31;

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

std::size_t GlyphNameAt(std::string_view text, std::size_t i) {
    if (i >= text.size() || text[i] != '\'') return 0;
    for (const TGlyphRow& row : kGlyphTable)
        if (row.Text.size() > 2 && row.Text.front() == '\'' && text.substr(i).starts_with(row.Text))
            return row.Text.size();
    return 0;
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

std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto u = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    std::uint32_t code = 0;
    if (u >= 0xC2 && u <= 0xDF) {
        more = 1;
        code = u & 0x1F;
    } else if (u >= 0xE0 && u <= 0xEF) {
        more = 2;
        code = u & 0x0F;
    } else if (u >= 0xF0 && u <= 0xF4) {
        more = 3;
        code = u & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i <= more) return 0;
    for (std::size_t k = 1; k <= more; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    if (more == 3 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    return more + 1;
}

bool IsUtf8Text(std::string_view text) {
    bool wide = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0xC0) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceAt(text, i);
        if (n == 0) return false;
        wide = true;
        i += n;
    }
    return wide;
}

namespace {

constexpr std::string_view kSignNags[] = {"!!", "??", "!?", "?!"};  // NAGs 3…6

// The number of a NAG text, held below a bound that no table reaches.
long NagValue(std::string_view nag) {
    long n = 0;
    for (char c : nag.substr(1))
        if (n <= 100000) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::string NagSignText(std::string_view nag) {
    const long n = NagValue(nag);
    if (n < 1) return {};
    if (n >= 3 && n <= 6) return std::string(kSignNags[n - 3]);
    if (n <= kMaxNag && NagGlyph(static_cast<int>(n)) != ' ')
        return std::string(1, static_cast<char>(NagGlyph(static_cast<int>(n))));
    return std::string(nag);
}

namespace {

// True when the text starts with a NAG text ("$" and digits) that the
// reader turns into something else ("$14" into its glyph; not "$146").
bool NagReadsOtherwise(std::string_view text) {
    std::size_t j = 1;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j == 1) return false;
    const std::string sign = NagSignText(text.substr(0, j));
    return !sign.empty() && sign != text.substr(0, j);
}

// A "^" before this character starts an escape on reading.
constexpr bool StartsEscape(char c) {
    return c == '^' || c == 'n' || IsDigit(c);
}

std::string_view CodeText(unsigned char c, char (&buffer)[4]) {
    buffer[0] = '^';
    buffer[1] = static_cast<char>('0' + c / 100);
    buffer[2] = static_cast<char>('0' + c / 10 % 10);
    buffer[3] = static_cast<char>('0' + c % 10);
    return {buffer, 4};
}

}  // namespace

std::string CommentText(bool black, std::string_view text, bool exact) {
    const bool utf8 = IsUtf8Text(text);
    std::string out;
    out.reserve(text.size() + 8);
    // A "^" of the text is doubled when what is written after it would
    // make an escape of it.
    bool caretPending = false;
    auto emit = [&](std::string_view piece) {
        if (caretPending && !piece.empty() && StartsEscape(piece.front())) out += '^';
        caretPending = false;
        out += piece;
    };
    // Where quotes of the text were written as they stand, in the last
    // bytes that a glyph name written next could reach back to.
    std::vector<std::size_t> rawQuotes;
    // Before a glyph name is written: a quote written as it stands that
    // would start another glyph name with the name's first bytes becomes
    // its code (a lone "^" before it, doubled), so that both read back.
    auto escapeQuotesReaching = [&](std::string_view name) {
        for (std::size_t k = 0; k < rawQuotes.size(); ++k) {
            const std::size_t q = rawQuotes[k];
            if (out.size() - q >= kMaxGlyphText) continue;
            const std::string joined = out.substr(q) + std::string(name.substr(0, kMaxGlyphText));
            if (GlyphNameAt(joined, 0) <= out.size() - q) continue;
            const std::string_view escaped = q > 0 && out[q - 1] == '^' ? "^^039" : "^039";
            out.replace(q, 1, escaped);
            for (std::size_t& later : rawQuotes) later += later > q ? escaped.size() - 1 : 0;
        }
        rawQuotes.clear();
    };
    char code[4];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '}') {
            emit("^125");
        } else if (c == '\r') {
            emit("^013");
        } else if (c == '\n') {
            emit("^010\r\n");
        } else if (c == '^') {
            emit("^");
            caretPending = true;
        } else if (exact && ((c == '$' && NagReadsOtherwise(text.substr(i))) ||
                             (c == '\'' && GlyphNameAt(text, i) > 0))) {
            emit(CodeText(u, code));
        } else if (const std::size_t n = utf8 && u >= 0xC0 ? Utf8SequenceAt(text, i) : 0; n > 0) {
            emit(text.substr(i, n));
            i += n - 1;
        } else if (u < 125) {
            if (exact && c == '\'') rawQuotes.push_back(out.size());
            emit(std::string_view(&c, 1));
        } else if (const auto glyph = GlyphToText(u, black); !glyph) {
            emit(std::string_view(&c, 1));
        } else if (!IsNag(*glyph)) {
            // Glyph names read back; the piece letters do not.
            if (exact && glyph->front() == '\'') escapeQuotesReaching(*glyph);
            emit(exact && glyph->front() != '\'' ? CodeText(u, code) : *glyph);
        } else {
            const std::string reading = NagSignText(*glyph);
            // A digit after the NAG would lengthen its number; a NAG of a
            // glyph with two sides' forms reads back as text from other
            // programs' game text, so the exact text gives its code.
            if (IsDigit(next) || (exact && (reading != std::string_view(&c, 1) ||
                                            GlyphToText(u, false) != GlyphToText(u, true))))
                emit(CodeText(u, code));
            else
                emit(reading.size() == 1 ? *glyph : std::string_view(reading));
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

}  // namespace

namespace {

// Reads the item of the comment body at i (a line end, an escape, a NAG, a
// glyph name or one byte) onto `out`; the place after it.
std::size_t UnescapeItem(std::string_view body, std::size_t i, std::string& out, int& lineBreaks,
                         bool keepSidedNags) {
    const char c = body[i];
    if (const std::size_t n = LineEndAt(body, i)) {
        out += ' ';
        ++lineBreaks;
        return i + n;
    }
    if (c == '^' && i + 1 < body.size() && body[i + 1] == '^') {
        out += '^';
        return i + 2;
    }
    if (c == '^' && i + 1 < body.size() && body[i + 1] == 'n') {
        out += "\r\n";
        return i + 2;
    }
    if (c == '^' && i + 3 < body.size() && IsDigit(body[i + 1]) && IsDigit(body[i + 2]) &&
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
        return i;
    }
    if (c == '$' && i + 1 < body.size() && IsDigit(body[i + 1])) {
        std::size_t j = i + 1;
        while (j < body.size() && IsDigit(body[j])) ++j;
        const std::string_view nag = body.substr(i, j - i);
        const std::string sign = NagSignText(nag);
        // A NAG of a glyph with a White and a Black form would come back
        // as the form of the side to move: kept as its text when asked.
        const bool sided = keepSidedNags && sign.size() == 1 &&
                           GlyphToText(static_cast<unsigned char>(sign[0]), false) !=
                               GlyphToText(static_cast<unsigned char>(sign[0]), true);
        out += sign.empty() || sided ? std::string(nag) : sign;  // "$0" stays text
        return j;
    }
    if (const std::size_t n = GlyphNameAt(body, i)) {
        out += static_cast<char>(TextToGlyph(body.substr(i, n)));
        return i + n;
    }
    out += c;
    return i + 1;
}

// A byte that UnescapeItem copies as it is whatever follows: none of the
// line ends, '^', '$' and the quote that starts a glyph name.
constexpr std::array<bool, 256> kCopiedAsItIs = [] {
    std::array<bool, 256> table{};
    table.fill(true);
    for (const char c : std::string_view("\r\n^$'")) table[static_cast<unsigned char>(c)] = false;
    return table;
}();
bool CopiedAsItIs(char c) {
    return kCopiedAsItIs[static_cast<unsigned char>(c)];
}

}  // namespace

std::string UnescapeComment(std::string_view body, int& lineBreaks, bool keepSidedNags) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        // Runs of bytes copied as they are go over at once.
        std::size_t j = i;
        while (j < body.size() && CopiedAsItIs(body[j])) ++j;
        out.append(body.data() + i, j - i);
        if (j == body.size()) break;
        i = UnescapeItem(body, j, out, lineBreaks, keepSidedNags);
    }
    return out;
}

std::string UnescapeCommentPlain(std::string_view body, int& lineBreaks, bool keepSidedNags) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) i = UnescapeItem(body, i, out, lineBreaks, keepSidedNags);
    return out;
}

}  // namespace vqchess
