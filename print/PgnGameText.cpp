// Splitting a PGN file into games, tag values, title lines and printable
// names.
#include "print/PgnGameText.h"

#include <QString>
#include <algorithm>
#include <cctype>

#include "base/PgnScan.h"
#include "chess/TNotaGlyphs.h"
#include "platform/AnsiText.h"

namespace vqprint {

namespace {

bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// The tags that open a game's text into the game, each value with its
// escapes undone (base/PgnScan.h reads them as every reader of the file
// does); gives where they end. When the text is the last of the file, a
// tag cut by its end marks the game unterminated.
std::size_t ReadTags(std::string_view text, bool last, TPgnGameText& game) {
    vqbytes::TPgnBytes bytes(text);
    vqbytes::TPgnScan<vqbytes::TPgnBytes> scan(bytes);
    for (;;) {
        const std::int64_t at = bytes.Position();
        int c;
        do c = bytes.ReadTextChar();
        while (c == -1 || (c >= 0 && c <= 32));
        if (c != '[') {
            bytes.Seek(at);
            break;
        }
        std::string name, value;
        const vqbytes::TPgnTagRead read = scan.ReadTag<true>(bytes.Position() - 1, name, &value);
        if (!name.empty() && !game.Tags.count(name)) game.Tags[name] = value;
        if (last && !read.closed && bytes.Position() >= bytes.Size()) game.Unterminated = true;
    }
    return static_cast<std::size_t>(bytes.Position());
}

// Stand-ins for signs whose Windows-1251 byte the printer draws as a chess
// symbol (the codes 128-191 other than the two letters Ё and ё).
std::string_view PunctuationStandIn(char16_t c) {
    switch (c) {
        case u'\u2018':
        case u'\u2019':
        case u'\u201A':
        case u'\u201B':
        case u'\u2032':
            return "'";
        case u'\u201C':
        case u'\u201D':
        case u'\u201E':
        case u'\u201F':
        case u'\u2033':
        case u'\u00AB':
        case u'\u00BB':
        case u'\u2039':
        case u'\u203A':
            return "\"";
        case u'\u2010':
        case u'\u2011':
        case u'\u2012':
        case u'\u2013':
        case u'\u2014':
        case u'\u2015':
        case u'\u2212':
        case u'\u00AD':
            return "-";
        case u'\u2026':
            return "...";
        case u'\u00A0':
        case u'\u2002':
        case u'\u2003':
        case u'\u2009':
            return " ";
        case u'\u2044':
        case u'\u2215':
            return "/";
        case u'\u2022':
        case u'\u00B7':
            return "*";
        case u'\u20AC':
            return "EUR";
        default:
            return {};
    }
}

// A byte that prints as the letter or sign it stands for.
bool PrintsAsItself(unsigned char u) {
    return (u >= 32 && u < 127) || u >= 192 || u == 168 || u == 184;
}

// Windows-1251 of one character: a sign by its stand-in, a letter the code
// page lacks without its accents, a compound character (a fraction, a
// ligature) by its parts; "?" for anything else.
std::string AnsiOf(QChar c) {
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return c == u'\t' ? " " : std::string(1, static_cast<char>(c.unicode()));
    if (const std::string_view standIn = PunctuationStandIn(c.unicode()); !standIn.empty())
        return std::string(standIn);
    const std::string direct = vqplatform::ToAnsi(QString(c));
    if (direct.size() == 1 && PrintsAsItself(static_cast<unsigned char>(direct[0])) &&
        (direct != "?" || c == u'?'))
        return direct;
    const QString parts = QString(c).normalized(QString::NormalizationForm_KD);
    if (parts.size() > 1 || (parts.size() == 1 && parts[0] != c)) {
        std::string out;
        for (QChar p : parts) {
            if (p.category() == QChar::Mark_NonSpacing) continue;
            const std::string_view standIn = PunctuationStandIn(p.unicode());
            const std::string part = standIn.empty() ? vqplatform::ToAnsi(QString(p)) : std::string(standIn);
            // A brace of a compound character would end its comment.
            if (part.size() != 1 || !PrintsAsItself(static_cast<unsigned char>(part[0])) || part == "?" ||
                part == "{" || part == "}")
                return "?";
            out += part;
        }
        if (!out.empty()) return out;
    }
    return "?";
}

std::string AnsiOf(const QString& text) {
    std::string out;
    for (QChar c : text) out += AnsiOf(c);
    return out;
}

// Latin-1 as most programs write it: the Windows-1252 signs in 128-159.
QString FromWindows1252(std::string_view bytes) {
    static constexpr char16_t kSigns[32] = {
        u'\u20AC', u'?',      u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
        u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'?',      u'\u017D', u'?',
        u'?',      u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
        u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'?',      u'\u017E', u'\u0178'};
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += u >= 0x80 && u < 0xA0 ? QChar(kSigns[u - 0x80]) : QChar(u);
    }
    return out;
}

// Control bytes of plain ASCII text: a tab is a blank, line ends stay, the
// others become "?".
std::string PlainAscii(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        if (c == '\t')
            c = ' ';
        else if ((static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\r') || c == 127)
            c = '?';
    }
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
    const std::vector<std::size_t> starts = vqbytes::ScanPgnGames(text);
    int line = 1;
    std::size_t counted = 0;
    for (std::size_t g = 0; g < starts.size(); ++g) {
        const std::size_t start = starts[g];
        const bool last = g + 1 == starts.size();
        const std::string_view whole = text.substr(start, (last ? text.size() : starts[g + 1]) - start);
        // The blank lines before the next game are none of this one.
        std::size_t end = whole.size();
        while (end > 0 && IsBlankByte(whole[end - 1])) --end;
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                            text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
        counted = start;
        TPgnGameText game;
        game.Text = std::string(whole.substr(0, end));
        game.FirstLine = line;
        const std::size_t moves = ReadTags(whole, last, game);
        if (last) {
            vqbytes::TPgnBytes bytes(whole);
            bytes.Seek(static_cast<std::int64_t>(moves));
            if (vqbytes::TPgnScan<vqbytes::TPgnBytes>(bytes).EndsInComment()) game.Unterminated = true;
        }
        games.push_back(std::move(game));
    }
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
    if (!result.empty() && result != "*") title += "  " + PrintableText(result);
    return title;
}

TCodePage CodePageOf(std::string_view bytes) {
    bool high = false;
    for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high) return TCodePage::Ascii;
    if (vqchess::IsUtf8Text(bytes)) return TCodePage::Utf8;
    // An accented Latin letter stands beside plain letters; a Cyrillic one
    // beside other Cyrillic letters.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto plain = [](unsigned char u) { return u < 0x80 && std::isalpha(u); };
    const auto letter1251 = [](unsigned char u) { return u >= 0xC0 || u == 0xA8 || u == 0xB8; };
    int cyrillic = 0, latin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (at(i) < 0xC0) continue;
        const unsigned char before = i > 0 ? at(i - 1) : ' ', after = i + 1 < bytes.size() ? at(i + 1) : ' ';
        if (plain(before) || plain(after))
            ++latin;
        else if (letter1251(before) || letter1251(after))
            ++cyrillic;
    }
    return cyrillic > latin ? TCodePage::Windows1251 : TCodePage::Latin1;
}

std::string PrintableText(std::string_view bytes, TCodePage page) {
    const auto size = static_cast<qsizetype>(bytes.size());
    switch (page) {
        case TCodePage::Ascii:
            break;
        case TCodePage::Utf8:
            if (vqchess::IsUtf8Text(bytes)) return AnsiOf(QString::fromUtf8(bytes.data(), size));
            break;
        case TCodePage::Windows1251:
            return AnsiOf(vqplatform::FromAnsi(bytes));
        case TCodePage::Latin1:
            return AnsiOf(FromWindows1252(bytes));
    }
    bool high = false;
    for (char c : bytes) high = high || static_cast<unsigned char>(c) >= 0x80;
    return high ? PrintableText(bytes, CodePageOf(bytes)) : PlainAscii(bytes);
}

std::string PrintableText(std::string_view bytes) {
    return PrintableText(bytes, CodePageOf(bytes));
}

namespace {

// The comment bodies of a game's text as [begin, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> CommentSpans(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    bool lineStart = true, inMoves = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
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
        if ((c == '%' && first) || (c == '[' && !inMoves)) {
            while (i < text.size() && text[i] != '\n' && !(c == '[' && text[i] == ']')) ++i;
            if (i < text.size() && text[i] == ']') ++i;
            continue;
        }
        if (c == '{' || c == ';') {
            const std::size_t end = std::min(text.find(c == '{' ? '}' : '\n', i + 1), text.size());
            spans.emplace_back(i + 1, end);
            i = end;
            continue;
        }
        inMoves = true;
        ++i;
    }
    return spans;
}

}  // namespace

std::string PrintableComments(std::string_view gameText) {
    const auto spans = CommentSpans(gameText);
    std::string all;
    for (const auto& [begin, end] : spans) {
        all.append(gameText.substr(begin, end - begin));
        all += '\n';
    }
    const TCodePage page = CodePageOf(all);
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : spans) {
        out.append(gameText.substr(at, begin - at));
        out += PrintableText(gameText.substr(begin, end - begin), page);
        at = end;
    }
    out.append(gameText.substr(at));
    return out;
}

}  // namespace vqprint
