// The bounded string: its limits, views, assignment, insertion and searches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/TString.h"

namespace vqdb {
namespace {

// The code of the fatal error that `run` reports, or 0.
std::uint32_t CodeOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const fException& e) {
        return e.GetCode();
    }
    // 0 means that no fatal error came. Exceptions of other types are not caught here and fail the
    // test.
    return 0;
}

TEST(TString, ViewLimitIs65520Characters) {
    const std::string text(65521, 'v');
    EXPECT_EQ(CodeOf([&] { TString::TStringFromText(text.c_str()); }), 103u);
    // Skipping the first character leaves exactly 65520, the longest text allowed, while the full
    // text is one over.
    const TString view = TString::TStringFromText(text.c_str() + 1);
    EXPECT_EQ(view.Length(), 65520);
    EXPECT_TRUE(view.IsView());
    EXPECT_EQ(view.Text(), text.c_str() + 1);  // nothing copied

    EXPECT_EQ(CodeOf([] { TString::TStringFromText(std::string(70000, 'w').c_str()); }), 103u);
    EXPECT_EQ(CodeOf([] { TString::TStringWithCapacity(65521); }), 103u);
    EXPECT_EQ(CodeOf([] { TString::Copy(std::string(65521, 'c')); }), 103u);
    // Capacity counts the closing zero byte, so it is one more than the characters that fit.
    EXPECT_EQ(TString::TStringWithCapacity(65520).Capacity(), 65521);
    // A null pointer is taken as the empty text.
    EXPECT_EQ(TString::TStringFromText(nullptr).Length(), 0);
}

TEST(TString, AssignSizesTheBufferWithoutCutting) {
    TString s;
    EXPECT_EQ(s.MaxLength(), 255);
    EXPECT_EQ(s.Capacity(), 256);
    const std::string text(300, 't');
    // The maximum length of 255 is no upper limit for an assignment: the buffer grows to 300 + 1
    // bytes. It acts as a lower limit for the buffer, which is why the short text below gets 256
    // bytes again.
    s.Assign(TString::TStringFromText(text.c_str()));
    EXPECT_EQ(s.Length(), 300);
    EXPECT_EQ(s.Capacity(), 301);
    EXPECT_EQ(s.View(), text);
    s = TString::TStringFromText("short");
    EXPECT_EQ(s.Capacity(), 256);  // back to the maximum length
    EXPECT_EQ(s.View(), "short");

    // Assigning to a view gives it a buffer of its own; the viewed text stays.
    char viewed[] = "viewed text";
    TString view = TString::TStringFromText(viewed);
    view.Assign(TString::TStringFromText("other"));
    EXPECT_STREQ(viewed, "viewed text");
    EXPECT_EQ(view.View(), "other");
    // A view brings no maximum length of 255 with it, so the new buffer holds just the 5
    // characters and the closing zero.
    EXPECT_EQ(view.Capacity(), 6);

    // A copy owns length + 1 bytes and keeps the maximum length.
    const TString copy(s);
    EXPECT_EQ(copy.Capacity(), 6);
    EXPECT_EQ(copy.MaxLength(), 255);
    // Source and target are the same buffer here; releasing or clearing it before reading would
    // lose the text.
    s.Assign(s);
    EXPECT_EQ(s.View(), "short");
}

// AssignText gives what assigning a copy of the text gives, from strings of
// every kind, also from a text inside the string itself.
TEST(TString, AssignTextMatchesAssignOfCopy) {
    const std::string longText(300, 'l');
    // Functions rather than strings, because each comparison needs two fresh strings in the same
    // state.
    const std::function<TString()> starts[] = {
        [] { return TString(); },
        [] { return TString::TStringFromText("a view"); },
        [] { return TString::TStringFromText(""); },
        [] { return TString::TStringWithCapacity(3); },
        [] { return TString::TStringWithCapacity(0); },
        [] { return TString::Copy("owned"); },
        [&] { return TString::Copy(longText); },
    };
    // The lengths lie on both sides of the limits of the starting strings: 3 and 4 around the
    // capacity for three characters, 255 and 256 around the default maximum length.
    const std::string texts[] = {
        "", "x", "abc", "abcd", "short", std::string(255, 'm'), std::string(256, 'n'), longText};
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        for (const std::string& text : texts) {
            TString fast = starts[i]();
            TString plain = starts[i]();
            fast.AssignText(text);
            plain.Assign(TString::Copy(text));
            EXPECT_EQ(fast.View(), plain.View()) << i << " " << text.size();
            EXPECT_EQ(fast.Capacity(), plain.Capacity()) << i << " " << text.size();
            EXPECT_EQ(fast.MaxLength(), plain.MaxLength()) << i << " " << text.size();
            // Views need not be terminated, so the closing zero byte is checked separately.
            EXPECT_EQ(fast.Text()[fast.Length()], 0) << i << " " << text.size();
        }
        // A text inside the string's own buffer.
        TString fast = starts[i]();
        TString plain = starts[i]();
        // The source lies in the buffer being replaced: "owned" is assigned its own tail "ned". It
        // has to be read before the buffer is overwritten or released, whereas the plain way
        // copies it first.
        fast.AssignText(fast.View().substr(fast.Length() / 2));
        plain.Assign(TString::Copy(plain.View().substr(plain.Length() / 2)));
        EXPECT_EQ(fast.View(), plain.View()) << i;
        EXPECT_EQ(fast.Capacity(), plain.Capacity()) << i;
    }
    // The empty text without bytes.
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        TString fast = starts[i]();
        TString plain = starts[i]();
        // This view has a null data pointer as well as length 0, unlike the empty string in the
        // list above.
        fast.AssignText(std::string_view());
        plain.Assign(TString::Copy(std::string_view()));
        EXPECT_EQ(fast.View(), "") << i;
        EXPECT_EQ(fast.Capacity(), plain.Capacity()) << i;
    }
    TString s;
    const std::string tooLong(TString::kMaxLength + 1, 't');
    EXPECT_EQ(CodeOf([&] { s.AssignText(tooLong); }), CodeOf([&] { s.Assign(TString::Copy(tooLong)); }));
    // Two calls without an error would also give equal codes, so the code must be shown not to be
    // 0. The refused text leaves the string empty, as it was.
    EXPECT_NE(CodeOf([&] { s.AssignText(tooLong); }), 0u);
    EXPECT_EQ(s.View(), "");
}

TEST(TString, CharactersAndAdoption) {
    // A zero character gives an empty string, not a string of length 1.
    const TString zero = TString::TStringFromChar('\0');
    EXPECT_EQ(zero.Length(), 0);
    EXPECT_STREQ(zero.Text(), "");
    TString one = TString::TStringFromChar('q');
    const TString moved = std::move(one);  // still points at its own character
    EXPECT_EQ(moved.View(), "q");
    EXPECT_EQ(moved.Text()[1], '\0');

    // The string takes over this buffer, so it comes from MemAlloc and is not freed here. Its four
    // bytes are the three characters and the closing zero, which the copy includes.
    char* buffer = static_cast<char*>(MemAlloc(4));
    std::memcpy(buffer, "abc", 4);
    const TString adopted = TString::TStringAdopt(buffer, 3);
    EXPECT_EQ(adopted.Capacity(), 4);
    EXPECT_EQ(adopted.MaxLength(), 0);
    EXPECT_EQ(adopted.View(), "abc");
}

TEST(TString, NewStringsFromRanges) {
    const TString name = TString::TStringFromText("Smith, John");
    const TString comma = TString::TStringFromChar(',');
    EXPECT_EQ(name.Substring(7, 4).View(), "John");
    // A start equal to the length is valid as long as the count is 0.
    EXPECT_EQ(name.Substring(11, 0).View(), "");
    // Takes 2 characters from index 1 of the second string, "yz", and puts them before index 5.
    EXPECT_EQ(name.WithInserted(5, TString::TStringFromText("xyz-"), 1, 2).View(), "Smithyz, John");
    EXPECT_EQ(name.WithInsertedChar(0, '>').View(), ">Smith, John");
    EXPECT_EQ(name.UpperCase(0, 3).View(), "SMIth, John");
    EXPECT_EQ(name.Concat(comma).View(), "Smith, John,");
    EXPECT_EQ(name.ConcatChar('!').View(), "Smith, John!");
    // The calls above return new strings and leave the source as it was.
    EXPECT_EQ(name.View(), "Smith, John");

    // Code 101 stands for a position or range outside the string, 103 for a result that is too
    // long. UpperCase(1, 3) would reach index 3 of a text whose last index is 2.
    const struct {
        std::function<void()> run;
        std::uint32_t code;
    } errors[] = {
        {[] { TString::TStringFromText("abc").Substring(3, 1); }, 101},
        {[] { TString::TStringFromText("abc").WithInsertedChar(4, 'x'); }, 101},
        {[] { TString::TStringFromText("abc").UpperCase(1, 3); }, 101},
        {[] {
             // 65000 + 521 = 65521 characters, one more than the limit.
             const TString big = TString::Copy(std::string(65000, 'b'));
             big.WithInserted(0, big, 0, 521);
         },
         103},
        {[] { TString::Copy(std::string(65520, 'b')).ConcatChar('x'); }, 103},
    };
    for (const auto& e : errors) EXPECT_EQ(CodeOf(e.run), e.code);
}

TEST(TString, InsertInPlaceAndIntoItself) {
    TString s = TString::TStringWithCapacity(20);
    s.Insert(0, TString::TStringFromText("held"), 0, 4);
    // The insertion fits, so the buffer keeps its 20 + 1 bytes.
    EXPECT_EQ(s.Capacity(), 21);
    s.InsertChar(2, '-');
    EXPECT_EQ(s.View(), "he-ld");
    // The range "-ld" lies behind the insertion place and is itself shifted by the insertion, yet
    // the characters from before the shift must be used: "h" + "-ld" + "e-ld".
    s.Insert(1, s, 2, 3);  // a range of itself
    EXPECT_EQ(s.View(), "h-lde-ld");
    EXPECT_EQ(s.Capacity(), 21);
    s.Insert(8, s, 0, 0);
    EXPECT_EQ(s.View(), "h-lde-ld");

    TString view = TString::TStringFromText("abc");
    view.Insert(3, view, 0, 3);  // a view is never written: it gets a buffer
    EXPECT_EQ(view.View(), "abcabc");
    EXPECT_EQ(view.Capacity(), 7);
    view.InsertChar(0, '\0');
    // Here the zero character counts: the length goes from 6 to 7, so it cannot be found by
    // looking for the first zero byte.
    EXPECT_EQ(view.Length(), 7);
    EXPECT_EQ(CodeOf([] { TString::TStringFromText("ab").InsertChar(3, 'c'); }), 101u);
}

TEST(TString, SearchesGiveRanges) {
    const TString plain = TString::TStringFromText("Karl");
    const TString named = TString::TStringFromText("Karl, Anna, Bob");
    // Without a match the result is the end of the searched range with length 0. The search in
    // `named` below also starts at 4, so only the length tells a match from a miss.
    TStringRange r = plain.FindChar(0, 4, ',');
    EXPECT_EQ(r.start, 4);
    EXPECT_EQ(r.length, 0);
    r = named.FindChar(0, named.Length(), ',');
    EXPECT_EQ(r.start, 4);
    EXPECT_EQ(r.length, 1);
    r = named.FindChar(5, 10, ',');
    // The start counts from the beginning of the string, not of the searched range.
    EXPECT_EQ(r.start, 10);
    EXPECT_EQ(r.ToString().View(), ",");

    const TString needle = TString::TStringFromText("xAnnax");
    r = named.Find(0, named.Length(), needle, 1, 4);
    EXPECT_EQ(r.start, 6);
    EXPECT_EQ(r.length, 4);
    EXPECT_EQ(r.ToString().View(), "Anna");
    // The range ends after index 8, but "Anna" occupies 6 to 9, so this is a miss that answers the
    // range end, 9.
    r = named.Find(0, 9, needle, 1, 4);  // the occurrence does not end inside the range
    EXPECT_EQ(r.start, 9);
    EXPECT_EQ(r.length, 0);
    // An empty search text gives the same answer as a miss: the range end, 2 + 3 = 5, with length
    // 0.
    r = named.Find(2, 3, needle, 0, 0);
    EXPECT_EQ(r.start, 5);
    EXPECT_EQ(r.length, 0);

    EXPECT_TRUE(named.SubEquals(6, 4, needle, 1));
    EXPECT_FALSE(named.SubEquals(6, 5, needle, 1));
    EXPECT_EQ(CodeOf([] { TString::TStringFromText("Karl").Find(1, 4, TString(), 0, 0); }), 101u);
    // A comparison that runs past the end of the other string is an error, not merely unequal.
    EXPECT_EQ(
        CodeOf([] { TString::TStringFromText("Karl").SubEquals(0, 3, TString::TStringFromText("ab"), 0); }),
        101u);

    char out[5] = "####";
    // The last argument is the size of the target including the closing zero, so 3 leaves room for
    // two characters. Size 0 writes nothing, which is why "An" is still there after the next call.
    named.CopyTo(6, 4, out, 3);
    EXPECT_STREQ(out, "An");
    named.CopyTo(6, 4, out, 0);
    EXPECT_STREQ(out, "An");
    named.CopyTo(0, 2, out, 5);
    EXPECT_STREQ(out, "Ka");
}

TEST(TString, NumbersAndCharacters) {
    // Leading blanks and tabs are skipped, one sign is accepted, and reading stops at the first
    // other character. A text without digits at that place gives 0. The smallest number is written
    // as a subtraction because 2147483648 does not fit an int.
    const struct {
        const char* text;
        std::int32_t value;
    } numbers[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"\t+8", 8},
        {"x12", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& n : numbers) EXPECT_EQ(StringToInt(TString::TStringFromText(n.text)), n.value) << n.text;
    StringToInt(TString::TStringFromText("99999999999999999999"));  // wraps, never overflows

    EXPECT_EQ(IntToString(255, 16).View(), "ff");
    EXPECT_EQ(IntToString(-255, 10).View(), "-255");
    EXPECT_EQ(IntToString(35, 36).View(), "z");
    EXPECT_EQ(IntToString(5, 2).View(), "101");
    // The smallest value has no positive counterpart in 32 bits, so simply negating it to get its
    // digits would overflow.
    EXPECT_EQ(IntToString(-2147483647 - 1, 10).View(), "-2147483648");
    // Radix 0 is treated as decimal.
    EXPECT_EQ(IntToString(12, 0).View(), "12");

    EXPECT_EQ(UpCaseChar('a'), 'A');
    EXPECT_EQ(UpCaseChar('z'), 'Z');
    // '{' directly follows 'z' and must stay. Bytes above 127 stay too, so only the plain letters
    // a to z change.
    EXPECT_EQ(UpCaseChar('{'), '{');
    EXPECT_EQ(UpCaseChar('\xe0'), '\xe0');
    EXPECT_EQ(ClampToWord(65535), 65535);
    // Capped rather than cut to 16 bits, which would turn 65536 into 0.
    EXPECT_EQ(ClampToWord(65536), 65535);
    EXPECT_EQ(ClampToWord(7), 7);
}

}  // namespace
}  // namespace vqdb
