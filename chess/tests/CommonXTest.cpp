// Family utilities and script text functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "chess/CommonX.h"
#include "chess/TextFunctions.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace vqchess {
namespace {

TEST(CommonX, PaddingAndTrimming) {
    EXPECT_EQ(PadLeft("7", '0', 3), "007");
    // The width is a minimum: a longer text comes back whole and is not cut.
    EXPECT_EQ(PadLeft("12345", '0', 3), "12345");
    EXPECT_EQ(PadRight("ab", '.', 4), "ab..");
    EXPECT_EQ(PadRight("abcde", '.', 4), "abcde");
    EXPECT_EQ(PadLeftBlanks("x", 3), "  x");
    // Blank means character 32 only: tabs stay.
    EXPECT_EQ(TrimBlanks("  a b\t "), "a b\t");
    EXPECT_EQ(TrimLeftBlanks("  a  "), "a  ");
    EXPECT_EQ(TrimRightBlanks("  a  "), "  a");
    EXPECT_EQ(TrimBlanks("    "), "");
    EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
    // The bytes E0 and FF go down by 0x20 but B8 by 0x10, so one fixed offset does not cover the
    // upper half. The blank inside the text stays.
    EXPECT_EQ(UpperTrim("  e4 \xE0\xFF\xB8 "), "E4 \xC0\xDF\xA8");
    EXPECT_EQ(PliesToMoves(0), 0);
    EXPECT_EQ(PliesToMoves(3), 2);
    // Halves are rounded up, and 65535 + 1 must not be formed in 16 bits, where it would wrap and
    // give 0.
    EXPECT_EQ(PliesToMoves(65535), 32768);
    EXPECT_EQ(IntMin(-2, 5), -2);
    EXPECT_EQ(IntMax(-2, 5), 5);
    auto p = StringToNewPChar("abc");
    EXPECT_STREQ(p.get(), "abc");
}

// The folder keeps its slash and the extension its dot, so the three parts joined give the path
// again. The last dot counts, and just within the name: the dot in "a.b/c" belongs to the folder.
TEST(CommonX, SplitFileName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/usr/share/course.CS", "/usr/share/", "course", ".CS"},
        {"course.CS", "", "course", ".CS"},
        {"data/README", "data/", "README", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"dir/x.tar.gz", "dir/", "x.tar", ".gz"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = SplitFileName(c.path);
        EXPECT_EQ(parts.Folder, c.folder) << c.path;
        EXPECT_EQ(parts.Name, c.name) << c.path;
        EXPECT_EQ(parts.Extension, c.ext) << c.path;
    }
}

// The cut is at the first separator, which is dropped; later ones stay in the second part. Without
// a separator the whole text is the first part.
TEST(CommonX, SplitAtCharAndSet) {
    EXPECT_EQ(SplitAtChar("key=value=x", '='), std::make_pair(std::string("key"), std::string("value=x")));
    EXPECT_EQ(SplitAtChar("novalue", '='), std::make_pair(std::string("novalue"), std::string()));
    // The place in the text decides, not the order in the set: ';' comes first here although ','
    // is listed first.
    EXPECT_EQ(SplitAtCharSet("a;b,c", ",;"), std::make_pair(std::string("a"), std::string("b,c")));
}

// The surname stays, the next word becomes an initial and the rest is dropped. Leading words such
// as "van der" count as part of the surname. After a comma the first name is kept and the word
// behind it shortened. A bracketed part at the end goes, one at the start is treated as the
// surname, and a number is not shortened.
TEST(CommonX, ShortenPlayerName) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Kasparov Garry", "Kasparov G."},
        {"  Kasparov Garry Kimovich  ", "Kasparov G."},
        {"Kasparov", "Kasparov"},
        {"van der Wiel John", "van der Wiel J."},
        {"Van Wely Loek", "Van Wely L."},
        {"de Firmian Nick", "de Firmian N."},
        {"Kasparov, Garry", "Kasparov, Garry"},
        {"Kasparov,Garry Kimovich", "Kasparov, Garry K."},
        {"Smith John (ENG)", "Smith J."},
        {"(anonymous) Player", "(anonymous) P."},
        {"Deep Blue", "Deep B."},
        {"Anand 2", "Anand 2"},
        {"\xCA\xE0\xF0\xEF\xEE\xE2 \xC0\xED\xE0\xF2\xEE\xEB\xE8\xE9", "\xCA\xE0\xF0\xEF\xEE\xE2 \xC0."},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortenPlayerName(c.in), c.out) << c.in;
    // Long names are handled whole, past any one-byte position.
    const std::string longName = std::string(300, 'A') + " Bcd";
    EXPECT_EQ(ShortenPlayerName(longName), std::string(300, 'A') + " B.");
}

// An entry is the number, the trimmed name and the mask, joined by "?". The entries keep the order
// of adding, not of their numbers: 2 comes before 0.
TEST(CommonX, BaseFilterList) {
    TBaseFilterList list;
    list.AddFilter(2, "  PGN files ", "*.pgn");
    list.AddFilter(0, "VQ Win", "*.rvx");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], "2?PGN files?*.pgn");
    EXPECT_EQ(list[1], "0?VQ Win?*.rvx");
}

// The closing slash lets callers append a file name directly.
TEST(CommonX, ProgramFolderEndsWithSlash) {
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

// Gives each test two sibling folders: inside_, where files are deleted, and outside_, whose files
// must survive whatever links or masks point to them.
class DeleteFilesByMaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.Path();
        outside_ = dir_ / "outside";
        fs::create_directory(outside_);
        inside_ = dir_ / "work";
        fs::create_directory(inside_);
    }

    // The stream is a temporary, so the file is written and closed before the next statement looks
    // at the folder.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    // A set, because a directory iterator gives its entries in no fixed order. Folders and links
    // are listed as well as files.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(inside_)) names.insert(e.path().filename().string());
        return names;
    }

    vqtesting::TempFolder folder_{"vqdel"};
    fs::path dir_, outside_, inside_;
};

TEST_F(DeleteFilesByMaskTest, DeletesMatchingRegularFilesOnly) {
    Touch(inside_ / "a.tmp");
    Touch(inside_ / "B.TMP");
    Touch(inside_ / "keep.txt");
    Touch(inside_ / "atmp");
    fs::create_directory(inside_ / "sub.tmp");
    Touch(inside_ / "sub.tmp" / "deep.tmp");
    Touch(outside_ / "target.tmp");
    fs::create_symlink(outside_ / "target.tmp", inside_ / "link.tmp");

    // The two are "a.tmp" and "B.TMP", so case does not matter. "atmp" has no dot, "sub.tmp" is a
    // folder and "link.tmp" a symbolic link; these stay, as does the link's target.
    EXPECT_EQ(DeleteFilesByMask(inside_.string(), "*.tmp"), 2);
    EXPECT_EQ(Names(), (std::set<std::string>{"keep.txt", "atmp", "sub.tmp", "link.tmp"}));
    EXPECT_TRUE(fs::exists(inside_ / "sub.tmp" / "deep.tmp"));
    EXPECT_TRUE(fs::exists(outside_ / "target.tmp"));

    // Trailing "/" optional; "?" is one character; "name.*" takes "atmp" too.
    EXPECT_EQ(DeleteFilesByMask((inside_ / "").string(), "kee?.txt"), 1);
    EXPECT_EQ(DeleteFilesByMask(inside_.string(), "atmp.*"), 1);
    EXPECT_EQ(Names(), (std::set<std::string>{"sub.tmp", "link.tmp"}));
}

// A refusal is -1, which callers can tell from 0, the count when nothing matched.
TEST_F(DeleteFilesByMaskTest, RefusesLinkedFolderAndPathMasks) {
    Touch(outside_ / "x.tmp");
    fs::create_directory_symlink(outside_, dir_ / "linked");
    EXPECT_EQ(DeleteFilesByMask((dir_ / "linked").string(), "*.tmp"), -1);
    // With a trailing slash the system resolves the link to its target, so a link test on the path
    // as given would see a plain folder.
    EXPECT_EQ(DeleteFilesByMask((dir_ / "linked/").string(), "*.tmp"), -1);
    // A mask with a path in it would reach the sibling folder, where "x.tmp" matches.
    EXPECT_EQ(DeleteFilesByMask(inside_.string(), "../outside/*.tmp"), -1);
    EXPECT_EQ(DeleteFilesByMask(inside_.string(), ""), -1);
    EXPECT_EQ(DeleteFilesByMask((dir_ / "missing").string(), "*"), -1);
    EXPECT_TRUE(fs::exists(outside_ / "x.tmp"));
}

// The word is removed from the argument together with the blanks before it and the one after it,
// so repeated calls walk through the text until they return the empty text.
TEST(TextFunctions, CutFirstWord) {
    std::string s = "  move e2e4 now";
    EXPECT_EQ(CutFirstWord(s), "move");
    EXPECT_EQ(s, "e2e4 now");
    EXPECT_EQ(CutFirstWord(s), "e2e4");
    EXPECT_EQ(CutFirstWord(s), "now");
    EXPECT_EQ(s, "");
    EXPECT_EQ(CutFirstWord(s), "");
}

// The result keeps its quotes, and what stood before the first quote is dropped; the blank after
// the closing quote stays in the rest.
TEST(TextFunctions, CutFirstQuoted) {
    std::string s = "  \"first one\" \"second\"";
    EXPECT_EQ(CutFirstQuoted(s), "\"first one\"");
    EXPECT_EQ(s, " \"second\"");
    EXPECT_EQ(CutFirstQuoted(s), "\"second\"");
    EXPECT_EQ(s, "");

    std::string one = "  only \"one quote";
    // Without a closing quote the whole text is returned and the argument stays unchanged, so a
    // caller that loops until the text is empty has to watch for this.
    EXPECT_EQ(CutFirstQuoted(one), "  only \"one quote");
    EXPECT_EQ(one, "  only \"one quote");

    // Positions past 255 work.
    std::string longText = "\"" + std::string(400, 'q') + "\"tail";
    EXPECT_EQ(CutFirstQuoted(longText), "\"" + std::string(400, 'q') + "\"");
    EXPECT_EQ(longText, "tail");
}

// The blanks around the text are trimmed even when the result is false. A single quote character
// is no pair, so it stays.
TEST(TextFunctions, Unquote) {
    struct Case {
        const char* in;
        const char* out;
        bool result;
    };
    const Case cases[] = {
        {"  \"text\"  ", "text", true}, {"\"\"", "", true},          {"\"", "\"", false},
        {" plain ", "plain", false},    {"\"open", "\"open", false},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(Unquote(s), c.result) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(TextFunctions, CleanCaption) {
    // A colon before a blank is dropped, while the one inside "a:b" stays.
    EXPECT_EQ(CleanCaption("&Open... file: a:b"), "Open file a:b");
    // Both ampersands go, but just one group of three dots: six dots leave three.
    EXPECT_EQ(CleanCaption("A&&B......"), "AB...");
    EXPECT_EQ(CleanCaptionPadded("&Save"), " Save ");
}

TEST(TextFunctions, SquareNames) {
    EXPECT_EQ(SquareNameToPoint("e4"), MakePoint(4, 3));
    EXPECT_EQ(SquareNameToPoint("a1"), MakePoint(0, 0));
    // The characters are converted without a range check, file minus 'a' and rank minus '1', so
    // "j0" gives 9 and -1.
    EXPECT_EQ(SquareNameToPoint("j0"), MakePoint(9, -1));
    // A missing rank character counts as 0, which leaves 0 - '1' = -49.
    EXPECT_EQ(SquareNameToPoint("h"), MakePoint(7, -'1'));
    EXPECT_EQ(PointToSquareName(7, 7), "h8");
    EXPECT_EQ(PointToSquareName(0, 0), "a1");
}

// The name runs from "{#" to the next blank or the end of the text, and the closing tag is built
// from it as the name plus "#}". Tag and blank are cut from the text.
TEST(TextFunctions, ParseScriptTag) {
    std::string name = "old", end = "old";
    std::string text = "{#Move e2e4 rest";
    EXPECT_TRUE(ParseScriptTag(text, name, end));
    EXPECT_EQ(name, "Move");
    EXPECT_EQ(end, "Move#}");
    EXPECT_EQ(text, "e2e4 rest");

    text = "{#End";
    EXPECT_TRUE(ParseScriptTag(text, name, end));
    EXPECT_EQ(name, "End");
    EXPECT_EQ(text, "");

    // On failure the name and closing tag are cleared, so values from an earlier call do not
    // linger, and the text is left for the caller to read otherwise.
    for (const char* other : {"{ #Move x", "plain", "{", ""}) {
        text = other;
        EXPECT_FALSE(ParseScriptTag(text, name, end)) << other;
        EXPECT_EQ(name, "") << other;
        EXPECT_EQ(end, "") << other;
        EXPECT_EQ(text, other);
    }
}

TEST(TextFunctions, TimeConversions) {
    int h = -1, m = -1, s = -1;
    SecondsToHms(3725, h, m, s);
    EXPECT_EQ(std::make_tuple(h, m, s), std::make_tuple(1, 2, 5));
    SecondsToHms(65535, h, m, s);
    // 65535 is 18 * 3600 = 64800 plus 735, and 735 is 12 * 60 + 15.
    EXPECT_EQ(std::make_tuple(h, m, s), std::make_tuple(18, 12, 15));
    EXPECT_EQ(HmsToSeconds(1, 2, 5), 3725);
    // One second more than above makes 65536, which wraps to 0.
    EXPECT_EQ(HmsToSeconds(18, 12, 16), 0);  // 16 bits
}

TEST(TextFunctions, IntLists) {
    const int values[] = {1, -20, 300};
    EXPECT_EQ(FormatIntList(values), "1,-20,300");
    EXPECT_EQ(FormatIntList({}), "");

    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // An empty item between commas counts as 0, but a comma at the end opens no further item, so
    // "," gives one 0 and "1,2," two numbers. Items that are not wholly a number or do not fit an
    // int also give 0, which keeps the later ones in their places.
    const Case cases[] = {
        {"1, 2,,x", {1, 2, 0, 0}},
        {"1,2,", {1, 2}},
        {"  ", {}},
        {",", {0}},
        {" -5 , +7,12a,99999999999", {-5, 7, 0, 0}},
    };
    for (const auto& c : cases) {
        int out[8] = {};
        const auto n = ParseIntList(c.text, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.expected) << c.text;
    }

    // Never past the capacity, however long the list.
    std::string many;
    for (int i = 0; i < 300; ++i) many += std::to_string(i) + ",";
    int small[3] = {};
    int guard = 12345;
    // The span covers two of the three elements, so the untouched small[2] shows that parsing
    // stopped at the capacity.
    EXPECT_EQ(ParseIntList(many, std::span<int>(small, 2)), 2u);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[1], 1);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(guard, 12345);
    int big[400] = {};
    // The list ends in a comma, so the count is 300 and not 301.
    EXPECT_EQ(ParseIntList(many, big), 300u);
    EXPECT_EQ(big[299], 299);
}

}  // namespace
}  // namespace vqchess
