// Splitting a PGN file into games, tag values, title lines and printable
// names.
#include "print/PgnGameText.h"

#include <QString>
#include <algorithm>
#include <cctype>

#include "chess/TNotaGlyphs.h"
#include "platform/AnsiText.h"

namespace vqprint {

namespace {

bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool IsResultToken(std::string_view token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// Reads the tag "[Name "value"]" at `pos` (on "["); gives its end (past
// "]", or the end of the line when it is not closed there).
std::size_t ReadTag(std::string_view text, std::size_t pos, TPgnGameText& game) {
    std::size_t i = pos + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string name;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        name += text[i++];
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
            value += text[i];
        }
        if (i < text.size() && text[i] == '"') ++i;
    }
    while (i < text.size() && text[i] != ']' && text[i] != '\n') ++i;
    if (i < text.size() && text[i] == ']') ++i;
    if (!name.empty() && !game.Tags.count(name)) game.Tags[name] = value;
    return i;
}

// Windows-1251 of one character; a letter the code page lacks is tried
// without its accents.
std::string AnsiOf(QChar c) {
    const std::string direct = vqplatform::ToAnsi(QString(c));
    if (direct != "?" || c == u'?') return direct;
    const QString plain = QString(c).normalized(QString::NormalizationForm_D);
    if (!plain.isEmpty() && plain[0] != c) {
        const std::string base = vqplatform::ToAnsi(QString(plain[0]));
        if (base != "?") return base;
    }
    return "?";
}

std::string AnsiOf(const QString& text) {
    std::string out;
    for (QChar c : text) out += AnsiOf(c);
    return out;
}

}  // namespace

std::string TPgnGameText::Tag(const std::string& name) const {
    const auto it = Tags.find(name);
    if (it == Tags.end() || it->second == "?") return {};
    return it->second;
}

std::vector<TPgnGameText> SplitPgnGames(std::string_view text) {
    std::vector<TPgnGameText> games;
    std::size_t start = std::string::npos;  // of the game being read
    bool inMoves = false;                   // its moves have begun
    int line = 1, startLine = 1;
    bool lineStart = true;
    TPgnGameText current;
    bool moves = false;  // the game has a token besides comments
    int depth = 0;       // of the variations open
    const auto close = [&](std::size_t end) {
        // Text without tags or moves (a comment between games) is no game.
        if (start != std::string::npos && (moves || !current.Tags.empty())) {
            current.Text = std::string(text.substr(start, end - start));
            current.FirstLine = startLine;
            games.push_back(std::move(current));
        }
        current = TPgnGameText{};
        start = std::string::npos;
        inMoves = false;
        moves = false;
        depth = 0;
    };
    const auto open = [&](std::size_t at) {
        if (start == std::string::npos) {
            start = at;
            startLine = line;
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (IsBlankByte(c)) {
            ++i;
            continue;
        }
        const bool first = lineStart;
        lineStart = false;
        if (c == '%' && first) {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '[' && (first || !inMoves)) {
            if (inMoves) close(i);
            open(i);
            const std::size_t end = ReadTag(text, i, current);
            if (end >= text.size() && (text.empty() || text.back() != ']')) current.Unterminated = true;
            i = end;
            continue;
        }
        open(i);
        inMoves = true;
        if (c == '{') {
            const std::size_t end = text.find('}', i + 1);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
            for (std::size_t k = i; k < stop; ++k) line += text[k] == '\n';
            if (end == std::string::npos) current.Unterminated = true;
            i = stop;
            continue;
        }
        if (c == ';') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '(' || c == ')') {
            depth = c == '(' ? depth + 1 : std::max(0, depth - 1);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsBlankByte(text[end]) && text[end] != '{' && text[end] != '(' &&
               text[end] != ')' && text[end] != ';')
            ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        moves = true;
        if (depth == 0 && IsResultToken(token)) close(i);
    }
    close(text.size());
    return games;
}

std::string GameTitleLine(const TPgnGameText& game) {
    const auto name = [&](const char* tag) {
        const std::string v = game.Tag(tag);
        return v.empty() ? std::string("?") : PrintableText(v);
    };
    std::string title = name("White") + " - " + name("Black");
    for (const char* tag : {"Event", "Site", "Date", "Round"}) {
        std::string v = game.Tag(tag);
        if (v.empty() || v.find_first_not_of("?.") == std::string::npos) continue;
        if (std::string_view(tag) == "Round" && v == "-") continue;
        title += ", " + PrintableText(v);
    }
    const std::string result = game.Tag("Result");
    if (!result.empty() && result != "*") title += "  " + result;
    return title;
}

std::string PrintableText(std::string_view bytes) {
    bool high = false;
    for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high) return std::string(bytes);
    if (vqchess::IsUtf8Text(bytes))
        return AnsiOf(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    int cyrillic = 0, latin = 0;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0xC0) ++cyrillic;
        if (std::isalpha(u) && u < 0x80) ++latin;
    }
    if (cyrillic > latin) return std::string(bytes);
    return AnsiOf(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace vqprint
