// UnescapeComment copies runs of plain bytes at once; UnescapeCommentPlain
// reads item by item. Both give the same bytes and line breaks on comment
// bodies made of escapes, NAGs, glyph names, line ends and plain text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "chess/TNotaGlyphs.h"

namespace {

using vqchess::UnescapeComment;
using vqchess::UnescapeCommentPlain;

void ExpectSameAsPlain(std::string_view body) {
    int fast = 3, plain = 3;
    const std::string a = UnescapeComment(body, fast);
    const std::string b = UnescapeCommentPlain(body, plain);
    EXPECT_EQ(a, b) << "body: \"" << body << "\"";
    EXPECT_EQ(fast, plain) << "body: \"" << body << "\"";
}

TEST(UnescapeComment, FixedBodies) {
    for (const std::string_view body :
         {"", "plain text only", "^^", "^n", "^010\r\nnext", "^999 x", "^12", "$1 $14 $0 $", "'+-' 'x'",
          "a\r\nb\n\rc\rd\ne", "end^", "end$", "end'", "\xC3\xA9t\xE9 \xFF", "^065^066^067"})
        ExpectSameAsPlain(body);
}

TEST(UnescapeComment, RandomBodiesMatchThePlainReader) {
    // Pieces that exercise every branch, and plain words between them.
    static const char* const pieces[] = {
        "^",        "^^",   "^n", "^0",   "^01",  "^010", "^255",   "^256",
        "$",        "$3",   "$1", "$146", "$0",   "'",    "'file'", "'with the idea'",
        "'+-'",     "\r",   "\n", "\r\n", "\n\r", "x",    "word",   "  ",
        "\xC3\xA9", "\x80", "9",  "n"};
    std::mt19937 random(108);
    for (int round = 0; round < 20000; ++round) {
        std::string body;
        const int n = static_cast<int>(random() % 24);
        for (int i = 0; i < n; ++i) body += pieces[random() % std::size(pieces)];
        ExpectSameAsPlain(body);
        if (HasFailure()) return;
    }
}

}  // namespace
