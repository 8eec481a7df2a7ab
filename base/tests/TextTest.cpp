// The blank sets of Trim, the Windows-1251 case table and the backslash
// escapes of string values.
#include "base/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqbase {
namespace {

TEST(Text, TrimTakesOnlyItsBlanks) {
    // Trimming stops at the first character outside the set. The outermost ones here are \v and
    // \f, so a set without them takes nothing, although blanks it knows stand right behind.
    const std::string text = "\v\f \t\r\n x y \n\r\t \f\v";
    const struct {
        Blanks blanks;
        std::string_view trimmed;
    } cases[] = {
        {Blanks::None, text},       {Blanks::Spaces, text},      {Blanks::SpacesTabs, text},
        {Blanks::LineBlanks, text}, {Blanks::WhiteSpace, "x y"}, {Blanks::Controls, "x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(text, c.blanks), c.trimmed) << int(c.blanks);
    EXPECT_EQ(Trim("  a b  ", Blanks::Spaces), "a b");
    EXPECT_EQ(TrimLeft("\t a \t", Blanks::SpacesTabs), "a \t");
    EXPECT_EQ(TrimRight("\t a \t", Blanks::SpacesTabs), "\t a");
    EXPECT_EQ(Trim(" \r\n", Blanks::LineBlanks), "");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(Trim(std::string("\0x\x01", 3), Blanks::Controls), "x");
    // Where char is signed these bytes are negative, and a plain comparison with the blank would
    // take them for control characters.
    EXPECT_EQ(Trim("\x80x\xA0", Blanks::Controls), "\x80x\xA0");
}

TEST(Text, UpperCase1251) {
    const struct {
        unsigned char lower, upper;
    } pairs[] = {
        {'a', 'A'},   {'z', 'Z'},   {0xE0, 0xC0}, {0xFF, 0xDF}, {0xB8, 0xA8}, {0xB3, 0xB2}, {0xBA, 0xAA},
        {0xBF, 0xAF}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0xB4, 0xA5}, {0x90, 0x80}, {0x83, 0x81},
        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
    };
    int letters = 0;
    // All 256 bytes are checked: one that is in no pair or range must come back unchanged. The
    // ranges lie 32 above their capitals, as 0xE0 - 32 = 0xC0; the pairs add the 15 letters
    // outside them.
    for (int c = 0; c < 256; ++c) {
        unsigned char want = static_cast<unsigned char>(c);
        for (const auto& p : pairs)
            if (c == p.lower) want = p.upper;
        if (c >= 'a' && c <= 'z') want = static_cast<unsigned char>(c - 32);
        if (c >= 0xE0) want = static_cast<unsigned char>(c - 32);
        EXPECT_EQ(static_cast<unsigned char>(UpperChar1251(static_cast<char>(c))), want) << c;
        letters += IsLetter1251(static_cast<char>(c));
    }
    // 26 + 32 + 15 pairs, both cases.
    EXPECT_EQ(letters, 2 * (26 + 32 + 15));
    EXPECT_EQ(UpperCase1251("ab\xE0\xB8-1"), "AB\xC0\xA8-1");
    EXPECT_TRUE(SameText1251("Section \xE0", "SECTION \xC0"));
    EXPECT_FALSE(SameText1251("a", "ab"));
    // In the table 0xA5 is the capital of 0xB4, not of its neighbour 0xB5.
    EXPECT_FALSE(SameText1251("\xB5", "\xA5"));
}

// Each form escapes its own bytes and no other; Python's escape decoder
// gives back the text from either form.
TEST(Text, BackslashEscapedForms) {
    // Both forms escape the backslash, LF and CR. Desktop adds the tab; Script adds the quotes and
    // "<", so that no closing script tag can appear in the output.
    const struct {
        std::string_view text;
        std::string_view desktop;
        std::string_view script;
    } cases[] = {
        {"", "", ""},
        {"plain \xE0\xFF", "plain \xE0\xFF", "plain \xE0\xFF"},
        {"a\\b", "a\\\\b", "a\\\\b"},
        {"1\n2\r3\t4", "1\\n2\\r3\\t4", "1\\n2\\r3\t4"},
        {"say \"x\" 'y'", "say \"x\" 'y'", "say \\\"x\\\" \\'y\\'"},
        {"</script>", "</script>", "\\x3C/script>"},
        {"\\x3C", "\\\\x3C", "\\\\x3C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BackslashEscaped(c.text, StringEscapes::Desktop), c.desktop) << c.text;
        EXPECT_EQ(BackslashEscaped(c.text, StringEscapes::Script), c.script) << c.text;
    }
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    // Texts travel as hex in both directions, so line ends, quotes and bytes above 0x7F pass
    // through the arguments and the output unchanged. escape_decode returns a pair, of which the
    // first part is the bytes.
    const char* script =
        "import codecs, sys\n"
        "for a in sys.argv[1:]:\n"
        "    print(codecs.escape_decode(bytes.fromhex(a))[0].hex())\n";
    const auto hex = [](std::string_view bytes) {
        std::string out;
        for (const char b : bytes) {
            const char digits[] = "0123456789abcdef";
            // Without the cast a byte such as 0xE0 could be negative and index before the digits.
            out += digits[static_cast<unsigned char>(b) >> 4];
            out += digits[static_cast<unsigned char>(b) & 15];
        }
        return out;
    };
    std::vector<std::string> args{"/usr/bin/python3", "-c", script};
    std::string expected;
    for (const auto& c : cases)
        for (StringEscapes form : {StringEscapes::Desktop, StringEscapes::Script}) {
            // Arguments and expected lines grow in step: 7 texts in 2 forms make 14 lines, and
            // both forms of a text must decode to the same one.
            args.push_back(hex(BackslashEscaped(c.text, form)));
            expected += hex(c.text) + "\n";
        }
    // Starts at a value that fails the check below unless Capture sets it.
    int code = -1;
    EXPECT_EQ(vqtesting::Capture(args, &code), expected);
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace vqbase
