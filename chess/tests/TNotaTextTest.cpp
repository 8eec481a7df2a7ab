// Text helpers of the game-text reader and writer: the character cursor,
// glyphs and comment escapes, evaluation records and line building.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/LiteralTables.h"
#include "chess/TCharStream.h"
#include "chess/TNotaEval.h"
#include "chess/TNotaGlyphs.h"
#include "chess/TNotaLines.h"

namespace vqchess {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TCharStream, TokensWordsAndBlanks) {
    const std::string text = "  12.Nf3+ e8=Q;x  ";
    TCharStream s(text.data(), text.size());
    EXPECT_EQ(s.SkipBlanks(), '1');
    EXPECT_EQ(s.ReadToken(), "12");
    EXPECT_EQ(s.ReadChar(), '.');
    EXPECT_EQ(s.ReadToken(), "Nf3");
    EXPECT_EQ(s.PeekChar(), '+');
    EXPECT_EQ(s.ReadChar(), '+');
    EXPECT_EQ(s.ReadWord(), "e8=Q;x");
    EXPECT_EQ(s.SkipBlanks(), '\0');
    EXPECT_FALSE(s.AtEnd());  // only blanks remain: SkipBlanks does not move
    EXPECT_EQ(s.ReadWord(), "");
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.ReadChar(), '\0');
    EXPECT_EQ(s.PeekChar(), '\0');

    TCharStream empty;
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.ReadToken(), "");
}

TEST(TNotaGlyphs, TablesAndLookups) {
    EXPECT_EQ(NagGlyph(14), 178);
    EXPECT_EQ(NagGlyph(45), 169);  // Black's row of a shared glyph
    EXPECT_EQ(NagGlyph(1), '!');
    EXPECT_EQ(NagGlyph(20), ' ');
    EXPECT_EQ(NagGlyph(256), ' ');
    EXPECT_EQ(NagGlyph(-1), ' ');
    EXPECT_EQ(TextToGlyph("'centre'"), 148);
    EXPECT_EQ(TextToGlyph("nothing"), ' ');
    EXPECT_EQ(TextToGlyph(std::string(300, 'a')), ' ');
    EXPECT_EQ(GlyphToText(169, false), "$44");
    EXPECT_EQ(GlyphToText(169, true), "$45");
    EXPECT_EQ(GlyphToText(148, true), "'centre'");
    EXPECT_FALSE(GlyphToText(200, false));

    bool isText = false;
    EXPECT_EQ(CharToEscape(false, 'a', isText), "a");
    EXPECT_TRUE(isText);
    EXPECT_EQ(CharToEscape(false, '}', isText), "^125");
    EXPECT_EQ(CharToEscape(false, '\x07', isText), "^007");
    EXPECT_EQ(CharToEscape(false, '\xB2', isText), "$14");
    EXPECT_FALSE(isText);
    EXPECT_EQ(CharToEscape(false, '\xAB', isText), "'queen's side'");
    EXPECT_TRUE(isText);
    EXPECT_EQ(CharToEscape(false, '\xC8', isText), "\xC8");
}

TEST(TNotaGlyphs, CommentEscapesRoundTrip) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"brace", "a}b"},
        {"line feed", "one\ntwo"},
        {"carriage return", "x\ry"},
        {"glyphs", "\xB2 and \xBB then \x9E"},
        {"quote kept", "it's 'not a glyph'"},
        {"caret", "2^3"},
        {"high bytes", "\xC0\xE0\xFF"},
    };
    for (const Case& c : cases) {
        int breaks = 0;
        const std::string written = EscapeComment(false, c.text);
        EXPECT_EQ(written.find('}'), std::string::npos) << c.name;
        EXPECT_EQ(UnescapeComment(written, breaks), c.text) << c.name << ": " << written;
    }
    EXPECT_EQ(EscapeComment(false, "}"), "^125");
    EXPECT_EQ(EscapeComment(false, "a\nb"), "a^010\r\nb");
}

TEST(TNotaGlyphs, Utf8Text) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"R\xC3\xA9ti", true},
        {"Nimzowitsch\xE2\x80\x93Larsen", true},
        {"\xD0\xA8\xD0\xB0\xD1\x85", true},
        {"\xF0\x9F\x98\x80", true},
        {"plain", false},  // nothing above 127
        {"", false},
        {"R\xE9ti", false},
        {"\xCB\xF3\xF7\xF8\xE5", false},  // Windows-1251
        {"\xC3", false},                  // cut short
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xA9", false},
        {"R\xC3\xA9ti \xB2", true},  // a glyph code standing alone
        {"\xCB\xF3\xF7\xF8\xE5 \xEA\xEE\xED\xE5\xEC\xB2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
}

// Exact comment text reads back as the same bytes, whatever they are; UTF-8
// text keeps its bytes and plain text its letters.
TEST(TNotaGlyphs, ExactCommentTextReadsBackAsTheSameBytes) {
    std::vector<std::string> texts = {
        "^^n",          "a^",           "^n",       "^123",     "^\xB2",     "$14",
        "$146",         "$0",           "$1^",      "'centre'", "''centre'", "x'with the idea'",
        "\x95",         "\xA4\x66\x33", "\xA9\x35", "\xB2\xB2", "}\r\n\r",   "R\xC3\xA9ti $5 ^",
        "\x01\x7F\xFF",
    };
    // A quote of the text that a glyph name written after it would close
    // into another glyph name: "'united pawns" and "'queen's side'" would
    // read back as "'united pawns'" and other text.
    for (const char* text : {"'united pawns\xAB", "x'king's side\xAB\xAB", "^'with\xAA", "'with'\xAA",
                             "''with\xAB'with\xAA", "'with ^\xAA", "a'b'with\xAA"})
        texts.emplace_back(text);
    std::uint32_t state = 37;
    for (int n = 0; n < 2000; ++n) {
        std::string s;
        const int length = static_cast<int>(state % 12);
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            // Mostly the characters that escapes are made of.
            const char pool[] = "^n$'0123}\r\n ace\x95\xA4\xA9\xB2\xC3";
            s += (state >> 16) % 4 == 0 ? static_cast<char>(state >> 24)
                                        : pool[(state >> 16) % (sizeof pool - 1)];
        }
        state = state * 1103515245u + 12345u;
        texts.push_back(s);
    }
    for (const std::string& text : texts) {
        for (const bool black : {false, true}) {
            int breaks = 0;
            const std::string written = CommentText(black, text, true);
            EXPECT_EQ(written.find('}'), std::string::npos) << text;
            EXPECT_EQ(UnescapeComment(written, breaks), text) << text << " as " << written;
        }
    }
    EXPECT_EQ(CommentText(false, "R\xC3\xA9ti}", true), "R\xC3\xA9ti^125");
    EXPECT_EQ(CommentText(false, "'united pawns\xAB", true), "^039united pawns'queen's side'");
    EXPECT_EQ(CommentText(false, "^'with\xAA", true), "^^^039with'with'");
    EXPECT_EQ(CommentText(false, "\xA4\x66\x33 \x95 \xB2", false), "Nf3 ?? $14");
    EXPECT_EQ(CommentText(false, "\xA4\x66\x33 \x95 \xB2", true), "^164f3 ^149 $14");
    // A glyph of two sides' forms: its code, since game text of other
    // programs keeps "$44" and "$45" in a comment as text.
    EXPECT_EQ(CommentText(true, "\xA9 \xA9\x35", true), "^169 ^1695");
    EXPECT_EQ(CommentText(true, "\xA9 \xA9\x35", false), "$45 ^1695");
    int sidedBreaks = 0;
    EXPECT_EQ(UnescapeComment("$45 ^169", sidedBreaks, true), "$45 \xA9");
    EXPECT_EQ(CommentText(false, "R\xC3\xA9ti \xB2 \xA4", false), "R\xC3\xA9ti $14 N");
}

TEST(TNotaGlyphs, UnescapeForms) {
    struct Case {
        const char* body;
        std::string bytes;
        int breaks;
    };
    const Case cases[] = {
        {"a\r\nb", "a b", 1},
        {"a\nb", "a b", 1},
        {"^^n", "^n", 0},
        {"x^ny", "x\r\ny", 0},
        {"^065^300", "A^300", 0},  // above 255 stays text
        {"$3 $4 $5 $6", "!! ?? !? ?!", 0},
        {"$14", "\xB2", 0},
        {"$20", "$20", 0},  // no glyph: stays text
        {"$999999999999", "$999999999999", 0},
        {"$", "$", 0},
        {"'king's side'", "\xBB", 0},
        {"'kings'", "'kings'", 0},
        {"^12", "^12", 0},
    };
    for (const Case& c : cases) {
        int breaks = 0;
        EXPECT_EQ(UnescapeComment(c.body, breaks), c.bytes) << c.body;
        EXPECT_EQ(breaks, c.breaks) << c.body;
    }
}

TEST(TNotaEval, TablesAndTexts) {
    EXPECT_EQ(EvaluationToPercent(-5), 50);
    EXPECT_EQ(EvaluationToPercent(-6), 49);
    EXPECT_EQ(EvaluationToPercent(-40000), 0);
    EXPECT_EQ(EvaluationToPercent(32000), 100);
    EXPECT_EQ(EvaluationToPercent(33000), -1);
    EXPECT_EQ(PercentToScore(50), 0);
    EXPECT_EQ(PercentToScore(101), 0);
    EXPECT_EQ(PercentToScore(255), 30000);  // past the table: the top index

    struct Fmt {
        const char* in;
        const char* out;
    };
    for (const Fmt& f : {Fmt{"123", "1.23"}, Fmt{"12", "0.12"}, Fmt{"5", "0.05"}, Fmt{"-5", "-0.05"},
                         Fmt{"0", "0.00"}, Fmt{"-12345", "-123.45"}})
        EXPECT_EQ(FormatCentipawns(f.in), f.out) << f.in;

    EXPECT_EQ(SignCodeToText(0), "=");
    EXPECT_EQ(SignCodeToText(5), "\x9D");
    EXPECT_EQ(SignCodeToText(9), "");
    EXPECT_EQ(PercentToSignCode(50), 0);
    EXPECT_EQ(PercentToSignCode(90), 5);
    EXPECT_EQ(PercentToSignCode(10), 6);
    EXPECT_EQ(PercentToSignClass(12), 1);
    EXPECT_EQ(PercentToSignClass(101), 13);
    EXPECT_EQ(PercentToSignClass(130), 14);
    EXPECT_EQ(SignClassToText(1), "\xB5/\xB0");
    EXPECT_EQ(SignClassToText(13), "\x9B");
    EXPECT_EQ(SignClassToText(14), "");
}

TEST(TNotaEval, CommentsReadAndWrite) {
    struct Case {
        const char* body;
        int kind;          // 0: not an evaluation
        const char* text;  // written back
    };
    const Case cases[] = {
        {"+1.25|d12 Deep", 29, "{+1.25|d12 Deep} "},
        {"-0.05", 6, "{0.00} "},
        {"0.00", 6, "{0.00} "},
        {"+0.00|d3", 29, "{0.00|d3} "},
        {"-12.50 Engine X ", 29, "{-12.50 Engine X} "},
        {"+327.67|d5", 29, "{+327.67|d5} "},
        {"+1.25|d0", 6, "{+1.29} "},  // kind 6 keeps only the band
        {"+327.68|d5", 0, nullptr},   // beyond the 16-bit score: stays text
        {"+999.99", 0, nullptr},
        {"1.25", 0, nullptr},  // no sign and not zero
        {"+1.2", 0, nullptr},
        {"+1.234", 0, nullptr},
        {"+1234.00", 0, nullptr},
        {"good move", 0, nullptr},
        {"+1.25 An engine name of thirty chars", 29, "{+1.25 An engine name of thirty chars} "},
        {"+1.25 White wins: the pawn on d6 decides", 0, nullptr},  // a remark, not a name
        {"+0.25 see} 1.e4", 0, nullptr},                           // a "}" would end the written comment
        {"+0.25 Br^125ce", 29, "{+0.25 Br^125ce} "},               // a name's own "}", as its code
        {"+0.25 An engine name of thirty char^125", 29, "{+0.25 An engine name of thirty char^125} "},
    };
    for (const Case& c : cases) {
        std::uint8_t kind = 0;
        std::string data;
        const bool isEval = ParseEvaluationComment(c.body, kind, data);
        EXPECT_EQ(isEval, c.kind != 0) << c.body;
        if (!isEval) continue;
        EXPECT_EQ(kind, c.kind) << c.body;
        EXPECT_EQ(EvaluationText(kind, Bytes(data)), c.text) << c.body;
    }
    std::uint8_t kind = 0;
    std::string data;
    ASSERT_TRUE(ParseEvaluationComment("-0.05", kind, data));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], 50);
    // A depth above a byte is kept at 255 (and not written back).
    ASSERT_TRUE(ParseEvaluationComment("+1.00|d999 E", kind, data));
    EXPECT_EQ(static_cast<std::uint8_t>(data[2]), 255);
}

TEST(TNotaEval, StoredRecordsOutsideTheTables) {
    struct Case {
        int kind;
        std::string data;
        std::string text;
    };
    const Case cases[] = {
        {6, std::string(1, '\x65'), "$13 "},        // percent 101
        {6, std::string(1, '\xFF'), "{+300.00} "},  // 255 from large scores
        {6, std::string(1, '\x7F'), "{+300.00} "},
        {6, std::string("\x32\x0A\x02", 3),
         "{0.00 " + std::string(EvalEngineName(2)) + "} "},  // engine 2 of the table
        {6, std::string("\x32\x0A\x33", 3), "{0.00} "},      // engine 51: no name
        {29, std::string("\x7B\x00\x0C\x00Name", 8), "{+1.23|d12 Name} "},
        {29, std::string("\x85\xFF", 2), "{-1.23} "},
        {29, std::string("\x01", 1), "{0.00} "},  // too short for a score
        {29, std::string("\x19\x00\x03\x00x} 1. d4 {y", 15), "{+0.25|d3 x^125 1. d4 {y} "},
        {6, std::string(), "{0.00} "},
    };
    for (const Case& c : cases) {
        const std::string text = EvaluationText(c.kind, Bytes(c.data));
        EXPECT_EQ(text, c.text) << c.kind << " " << c.text;
        // A record with a name reads back as it was.
        if (c.kind != 29 || c.data.size() < 5) continue;
        std::uint8_t kind = 0;
        std::string data;
        ASSERT_TRUE(ParseEvaluationComment(std::string_view(text).substr(1, text.size() - 3), kind, data))
            << text;
        EXPECT_EQ(kind, 29);
        EXPECT_EQ(data, c.data) << text;
    }
    const TEvaluation e =
        DecodeEvaluationText(29, Bytes(std::string("\x7B\x00\x0C\x40", 4) + std::string(40, 'n')));
    EXPECT_TRUE(e.Flag);
    EXPECT_EQ(e.Engine.size(), 30u);
    EXPECT_EQ(e.Score, 123);
}

TEST(TGameTextLines, FlushAndWrap) {
    TGameTextLines lines;
    lines.Reset();
    lines.Append("1. e4 e5 ");
    lines.FlushLine(60);
    EXPECT_EQ(lines.Buffer(), "");
    lines.FlushLine(5);
    EXPECT_EQ(lines.Buffer(), "1. e4 e5\r\n");

    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    lines.Reset();
    lines.AppendWrapped(words);
    lines.Finish();
    for (std::size_t start = 0, end; (end = lines.Buffer().find("\r\n", start)) != std::string::npos;
         start = end + 2)
        EXPECT_LE(end - start, TGameTextLines::kCutColumn);
    std::string joined = lines.Buffer();
    for (std::size_t p; (p = joined.find("\r\n")) != std::string::npos;) joined.replace(p, 2, " ");
    EXPECT_EQ(joined + " ", words);

    // Without wrapping nothing is cut or broken.
    lines.Reset();
    lines.SetWrapping(false);
    lines.AppendWrapped(words);
    lines.FlushLine(0);
    lines.Finish();
    EXPECT_EQ(lines.Buffer() + " ", words);

    // No blank: cut after a punctuation mark, else at column 80.
    lines.Reset();
    lines.SetWrapping(true);
    const std::string dense = std::string(50, 'a') + "," + std::string(100, 'b');
    lines.AppendWrapped(dense);
    lines.Finish();
    EXPECT_EQ(lines.Buffer(), std::string(50, 'a') + ",\r\n" + std::string(100, 'b'));
}

// The text as a reader gives it back that drops the blanks and tabs that
// start a line (as PGN readers do), then unescapes the comment.
std::string ReadBackWithoutLineStarts(const std::string& written) {
    std::string lines;
    bool lineStart = false;
    for (const char c : written) {
        if (lineStart && (c == ' ' || c == '\t')) continue;
        lineStart = c == '\n';
        lines += c;
    }
    int breaks = 0;
    return UnescapeComment(lines.substr(1, lines.size() - 2), breaks);
}

// Runs of blanks at and around the cut column: the line is cut at the
// run's last blank, the others end the line, so that no line starts with a
// blank of the comment and a reader that drops those reads the same text.
TEST(TGameTextLines, RunsOfBlanksAtTheCutReadBack) {
    struct Case {
        std::string text;
        std::size_t firstLine;  // length of the first line, "{" counted
    };
    std::vector<Case> cases;
    const std::string tail = std::string(60, 'p') + " " + std::string(60, 'q');
    // "oooo" ending at byte a of the line ("{" is byte 0), then the run,
    // then the rest.
    for (std::size_t a = 70; a <= 84; ++a) {
        for (const std::size_t run : {2, 3}) {
            const std::string text = std::string(a - 5, 'a') + " oooo" + std::string(run, ' ') + tail;
            // The last blank of the run at or before column 80, else the
            // blank before "oooo".
            cases.push_back({text, a + run <= TGameTextLines::kCutColumn ? a + run : a - 4});
        }
    }
    // Runs only: cut after the first run past column 80.
    std::string pairs;
    for (int i = 0; i < 30; ++i) pairs += "word  ";
    cases.push_back({pairs, 78});
    cases.push_back({std::string(100, 'a') + "   " + std::string(100, 'b'), 103});
    // A tab after a blank does not start a line either.
    cases.push_back({std::string(60, 'a') + " " + std::string(10, 'b') + " \t" + std::string(100, 'c'), 61});
    for (const Case& c : cases) {
        TGameTextLines lines;
        lines.Reset();
        lines.SetExactCuts(true);
        lines.AppendWrapped("{" + c.text + "}");
        lines.Finish();
        const std::string& written = lines.Buffer();
        EXPECT_EQ(written.find("\r\n"), c.firstLine) << written;
        EXPECT_EQ(written.find("\n "), std::string::npos) << written;
        EXPECT_EQ(written.find("\n\t"), std::string::npos) << written;
        EXPECT_EQ(ReadBackWithoutLineStarts(written), c.text) << written;
        int breaks = 0;
        EXPECT_EQ(UnescapeComment(written.substr(1, written.size() - 2), breaks), c.text) << written;
    }
}

// Exact cuts: the comment read back from the broken lines is the text.
TEST(TGameTextLines, ExactCutsReadBackTheSameText) {
    std::string pairs, tabs;
    for (int i = 0; i < 30; ++i) pairs += "word  ";
    for (int i = 0; i < 30; ++i) tabs += "word\t";
    const struct {
        std::string text;
        bool broken;  // a single blank allows a line break
    } cases[] = {
        {pairs, true},
        {tabs, false},
        {std::string(150, 'a'), false},
        {std::string(100, 'a') + " " + std::string(100, 'b') + "  " + std::string(50, 'c'), true},
        {std::string(60, 'x') + "," + std::string(100, 'y'), false},
        {"R\xC3\xA9ti " + std::string(70, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(60, 'z'), true},
    };
    for (const auto& c : cases) {
        TGameTextLines lines;
        lines.Reset();
        lines.SetExactCuts(true);
        lines.AppendWrapped("{" + c.text + "}");
        lines.Finish();
        const std::string& written = lines.Buffer();
        int breaks = 0;
        EXPECT_EQ(UnescapeComment(written.substr(1, written.size() - 2), breaks), c.text) << written;
        EXPECT_EQ(written.find("\r\n") != std::string::npos, c.broken) << written;
    }
    // The column-80 cut of plain text does not split a UTF-8 sequence.
    TGameTextLines lines;
    lines.Reset();
    lines.AppendWrapped(std::string(79, 'a') + "\xC3\xA9" + std::string(60, 'b'));
    lines.Finish();
    EXPECT_EQ(lines.Buffer(), std::string(79, 'a') + "\r\n\xC3\xA9" + std::string(60, 'b'));
}

}  // namespace
}  // namespace vqchess
