// The Windows-1251 codec against the C library's converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/AnsiText.h"

namespace vqplatform {
namespace {

// The character of one byte by iconv, or -1 when it has none.
int IconvChar(iconv_t cd, unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    char32_t out[2] = {};
    // iconv moves the pointers and lowers the counts it is given, so it works on copies and out[0]
    // still marks the start of the result.
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    return static_cast<int>(out[0]);
}

TEST(AnsiText, EveryByteAgreesWithIconv) {
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const int expected = IconvChar(cd, static_cast<unsigned char>(b));
        const std::string byte(1, static_cast<char>(b));
        const QString text = FromAnsi(byte);
        ASSERT_EQ(text.size(), 1);
        if (expected >= 0) {
            EXPECT_EQ(text[0].unicode(), expected) << "byte " << b;
            ++compared;
        }
        // Checked outside the condition, so a byte without a character in iconv must survive the
        // round trip too.
        EXPECT_EQ(ToAnsi(text), byte) << "byte " << b;
    }
    iconv_close(cd);
    // Allows one byte that iconv cannot convert.
    EXPECT_GE(compared, 255);
    // A character outside the code page becomes a question mark.
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u4E2Db")), "a?b");
    EXPECT_EQ(FromAnsi("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"));
}

}  // namespace
}  // namespace vqplatform
