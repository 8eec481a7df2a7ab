// The key tree: the bytes the writer makes, what the reader takes from
// written and hand-made files, the lookups and setters, and round trips of
// random trees.
#include "client/TRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

// Checks a tree of named, typed entries and its text form. Setters on a section fill the tree,
// SaveToText and SaveToFile write it as "name,kind=value" lines with sections in brackets, and
// LoadFromText or the path constructor builds it again. The tests compare exact output, feed in
// malformed input, and try lookups and replacement of entries. At the end, Fill makes random trees
// and ExpectSame walks the saved and reloaded trees side by side. Names compare without regard to
// case, and an entry is identified by its name together with its kind.
std::vector<std::uint8_t> Sequence(int n) {
    std::vector<std::uint8_t> v;
    for (int i = 1; i <= n; ++i) v.push_back(static_cast<std::uint8_t>(i));
    return v;
}

// Adds a line end after every line including the last, as the writer does. The inner += returns s,
// so the text and its line end are appended in one expression.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (std::string_view l : lines) (s += l) += "\r\n";
    return s;
}

// Leaves a space after the last number too, because the written byte lines end that way.
std::string Numbers(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::to_string(i) + " ";
    return s;
}

TEST(TRegistry, WritesTheFamilyFormat) {
    const std::vector<std::uint8_t> three = {1, 2, 3};
    // The fill functions capture these vectors by reference, so they are declared before the table
    // and outlive it.
    const std::vector<std::uint8_t> b51 = Sequence(51), b50 = Sequence(50);
    struct Case {
        const char* Name;
        std::function<void(TEntry&)> Fill;
        std::string Text;
    };
    // The digit after the comma is the kind: 0 integer, 1 extended, 2 boolean, 3 string, 5 bytes,
    // 6 double, 7 long bytes. A long block puts its count on the entry line, its first byte alone
    // on the next line and the rest after that; with 51 bytes the remaining 50 still fit on one
    // line. The root has no opening line but does write a closing "[ENDSECTION]".
    const Case cases[] = {
        {"nested section and long block",
         [&](TEntry& r) {
             r.SetInteger("A", 5);
             // AddSection returns the new child, and entries set on it are written one space
             // further in than the section's own line.
             TEntry* s = r.AddSection("S");
             s->SetString("T", "x y");
             s->SetLongBytes("L", three.size(), three.data());
             r.SetBoolean("B", true);
         },
         Lines({"A,0=5", "[S]", " T,3=x y", " L,7=3", " 1 ", " 2 3 ", "[ENDSECTION]", "B,2=TRUE",
                "[ENDSECTION]"})},
        {"byte block", [&](TEntry& r) { r.SetBytes("B", three.size(), three.data()); },
         Lines({"B,5=3,1 2 3 ", "[ENDSECTION]"})},
        {"long block of 51", [&](TEntry& r) { r.SetLongBytes("L", b51.size(), b51.data()); },
         Lines({"L,7=51", "1 ", Numbers(2, 51), "[ENDSECTION]"})},
        {"long block of 50", [&](TEntry& r) { r.SetLongBytes("L", b50.size(), b50.data()); },
         Lines({"L,7=50", "1 ", Numbers(2, 50), "[ENDSECTION]"})},
        {"empty long block", [&](TEntry& r) { r.SetLongBytes("L", 0, nullptr); },
         Lines({"L,7=0", "[ENDSECTION]"})},
        {"reals",
         [&](TEntry& r) {
             // Reals are written with eight decimals, padded on the left to 15 characters. Both
             // values are exact in binary, so no rounding enters the expected text.
             r.SetExtended("E", 0.5L);
             r.SetDouble("D", -1234.125);
             r.SetBoolean("F", false);
         },
         Lines({"E,1=     0.50000000", "D,6= -1234.12500000", "F,2=FALSE", "[ENDSECTION]"})},
        {"line breaks in names and texts",
         [&](TEntry& r) {
             // Each CR or LF becomes one space, so "\r\n" gives two. Left in place, a break would
             // split the entry over two lines. The comma and equals sign inside the name are
             // written unchanged.
             r.SetString("a\r\nb,3=x", "one\rtwo\nthree");
             r.AddSection("s\n");
         },
         Lines({"a  b,3=x,3=one two three", "[s ]", "[ENDSECTION]", "[ENDSECTION]"})},
        {"deeper levels", [&](TEntry& r) { r.AddSection("1")->AddSection("2")->SetInteger("x", -7); },
         Lines({"[1]", " [2]", "  x,0=-7", " [ENDSECTION]", "[ENDSECTION]", "[ENDSECTION]"})},
        {"empty root", [](TEntry&) {}, Lines({"[ENDSECTION]"})},
    };
    for (const Case& c : cases) {
        // A new registry for each case, since entries left from the last one would be written as
        // well.
        TRegistry r;
        c.Fill(r.Root());
        EXPECT_EQ(r.SaveToText(), c.Text) << c.Name;
    }
}

TEST(TRegistry, ReadsHandMadeFiles) {
    TRegistry r;
    r.LoadFromText("");
    EXPECT_EQ(r.Root().FirstChild(), nullptr);
    r.LoadFromText("[ENDSECTION]");
    EXPECT_EQ(r.Root().FirstChild(), nullptr);

    // Mixes all three line ends, indentation, comments and blank lines, which the reader has to
    // accept together.
    r.LoadFromText(
        "; comment\n\n  Flag1,2= yes \r\nFlag2,2=True\rFlag3,2=1\nFlag4,2=on\n"
        "Hex1,0=$1F\nHex2,0=0x1F\nPart,0=12ab\nNeg,0=-$10\nBig,0=99999999999\nNone,0=\n"
        "Bare\n"
        "  [abc\n   x,0=1\n  [endSection]\n"
        "Real,1=2.5e2xyz\nBad,6=abc\nOdd,9=1\n"
        "Bytes,5=4,1 258 -1\n"
        "Long,7=3\n ; between\n\n 7 8\n 9 10 11\n"
        "Last,3=  kept text  \n");
    TEntry& root = r.Root();
    struct BoolCase {
        const char* Name;
        bool Value;
    };
    // Passing true makes Find throw for a missing entry, so the result can be dereferenced
    // directly. "yes", "True" and "1" read as true and "on" reads as false.
    for (const BoolCase& c : {BoolCase{"Flag1", true}, BoolCase{"FLAG2", true}, BoolCase{"flag3", true},
                              BoolCase{"Flag4", false}})
        EXPECT_EQ(root.Find(c.Name, ekBoolean, true)->BoolValue, c.Value) << c.Name;
    struct IntCase {
        const char* Name;
        std::int32_t Value;
    };
    // Reading stops at the first character that does not fit, so "12ab" gives 12. It also stops
    // before a digit that would overflow: of the eleven nines in Big, nine are kept. A bare name
    // without a kind becomes an integer entry of 0.
    for (const IntCase& c :
         {IntCase{"Hex1", 31}, IntCase{"Hex2", 31}, IntCase{"Part", 12}, IntCase{"Neg", -16},
          IntCase{"Big", 999999999}, IntCase{"None", 0}, IntCase{"Bare", 0}})
        EXPECT_EQ(root.Find(c.Name, ekInteger, true)->IntValue, c.Value) << c.Name;
    // The line was "[abc" without a closing bracket. The reader drops the last character without
    // checking that it is one, so the section is named "ab".
    TEntry* ab = root.Find("ab", ekSection, true);
    EXPECT_EQ(ab->Find("x", ekInteger, true)->IntValue, 1);
    EXPECT_EQ(ab->Next()->Name, "Real");  // the section closed
    EXPECT_EQ(root.Find("Real", ekExtended, true)->Extended, 250.0L);
    EXPECT_EQ(root.Find("Bad", ekDouble, true)->Double, 0.0);
    // An entry of an unknown kind is skipped, and the lines after it are still read.
    EXPECT_EQ(root.FindName("Odd"), nullptr);
    // Values keep their low byte, so 258 becomes 2 and -1 becomes 255. The fourth byte was
    // promised by the count but is absent, and reads as 0.
    EXPECT_EQ(root.Find("Bytes", ekBytes, true)->Bytes, (std::vector<std::uint8_t>{1, 2, 255, 0}));
    // Comments and blank lines inside the block are passed over. Reading ends once three bytes are
    // there, and the 10 and 11 left on that line are dropped instead of being taken for an entry.
    EXPECT_EQ(root.Find("Long", ekLongBytes, true)->Bytes, (std::vector<std::uint8_t>{7, 8, 9}));
    // A last entry without "[ENDSECTION]" after it is taken.
    EXPECT_EQ(root.Find("Last", ekString, true)->GetStringValue(), "kept text");
}

TEST(TRegistry, UnclosedSectionsEndAtTheEndOfTheFile) {
    TRegistry r;
    r.LoadFromText("[a]\n [b]\n  x,0=1\n");
    // Both sections are kept with their contents although neither was closed.
    TEntry* b = r.Root().Find("a", ekSection, true)->Find("b", ekSection, true);
    EXPECT_EQ(b->Find("x", ekInteger, true)->IntValue, 1);
    // Anything after the root's own end is not read.
    r.LoadFromText("a,0=1\n[ENDSECTION]\nb,0=2\n");
    EXPECT_EQ(r.Root().FindName("b"), nullptr);
}

TEST(TRegistry, CountsNeverSizeMoreThanTheFile) {
    struct Case {
        const char* Text;
        std::vector<std::uint8_t> Bytes;
    };
    // The count is compared with the length of the text before it sets a size. "B,5=5,1 2" is 9
    // characters long, so 5 is accepted and the block is filled up with zeros. 2000000000 is more
    // than the text could hold, so just the bytes found are kept. A negative count gives an empty
    // block.
    const Case cases[] = {
        {"B,5=-5,1 2", {}},
        {"B,5=5,1 2", {1, 2, 0, 0, 0}},  // within the file's length: missing bytes read 0
        {"B,5=2000000000,1 2", {1, 2}},  // past the file's length: the bytes there
        {"B,5=$7FFFFFFF", {}},
        {"B,7=-3\n1 2\n", {}},
        {"B,7=6\n1 2\n", {1, 2, 0, 0, 0, 0}},
        {"B,7=2147483647\n1 2\n3\n", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        TRegistry r;
        r.LoadFromText(c.Text);
        TEntry* b = r.Root().FindName("B", true);
        EXPECT_EQ(b->Bytes, c.Bytes) << c.Text;
    }
}

// Follows first children alone, which is enough for the single chains built below, and uses a loop
// so that measuring needs no recursion either.
int Depth(const TRegistry& r) {
    int levels = 0;
    for (const TEntry* e = r.Root().FirstChild(); e != nullptr; e = e->FirstChild()) ++levels;
    return levels;
}

TEST(TRegistry, DeepNestingNeedsNoRecursion) {
    // Read and destroyed with the program's stack untouched by the depth.
    std::string text;
    // Each line opens a section inside the previous one and none is closed.
    for (int i = 0; i < 200000; ++i) text += "[a\n";
    TRegistry r;
    r.LoadFromText(text);
    EXPECT_EQ(Depth(r), 200000);
    // Written and read back (each line indented by its level).
    text.clear();
    // Far fewer levels than above, because every level adds indentation to both its opening and
    // closing line. 3000 levels already write about 9 million spaces, and the size grows with the
    // square of the depth.
    for (int i = 0; i < 3000; ++i) text += "[a\n";
    r.LoadFromText(text);
    const std::string written = r.SaveToText();
    // The names come back empty because the "a" stood where the closing bracket is expected. The 9
    // characters are "[]" with its line end (4) and the indented second line (5).
    EXPECT_EQ(written.substr(0, 9), "[]\r\n []\r\n");
    r.LoadFromText(written);
    EXPECT_EQ(Depth(r), 3000);
}

TEST(TRegistry, SettersKeepOrMoveEntries) {
    TRegistry r;
    TEntry& root = r.Root();
    const std::uint8_t one = 1;
    root.SetInteger("Count", 1);
    root.SetBytes("Block", 1, &one);
    root.AddSection("Sec")->SetInteger("inner", 3);
    root.SetString("Text", "a");
    root.SetInteger("COUNT", 2);      // updated in place, first spelling kept
    root.SetBytes("block", 1, &one);  // moved to the end
    root.AddSection("SEC");           // replaced, empty, at the end
    root.SetString("Count", "same name, other kind");
    std::vector<std::string> names;
    for (TEntry* e = root.FirstChild(); e != nullptr; e = e->Next()) names.push_back(e->Name);
    // Block and Sec lost their old places when they were set again, while the integer Count kept
    // its place and spelling. The last Count is a separate string entry, because the kind is part
    // of what identifies an entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Text", "block", "SEC", "Count"}));
    EXPECT_EQ(root.Find("count", ekInteger)->IntValue, 2);
    EXPECT_EQ(root.Find("sec", ekSection)->FirstChild(), nullptr);
    // FindName ignores the kind and returns the first match, here the integer and not the string
    // added later.
    EXPECT_EQ(root.FindName("COUNT")->Kind(), ekInteger);

    // The default of 9 is ignored because the entry exists. The next two calls find nothing and
    // therefore add an entry holding the default.
    EXPECT_EQ(root.GetInteger("Count", 9)->IntValue, 2);
    EXPECT_EQ(root.GetBoolean("New", true)->BoolValue, true);
    EXPECT_EQ(root.GetString("NewText", "d")->GetStringValue(), "d");
    EXPECT_EQ(root.Find("New", ekBoolean)->Parent(), &root);

    // A file that repeats names keeps the last value; blocks and sections
    // go to the end.
    r.LoadFromText("a,0=1\n[s]\nx,0=1\n[endsection]\nb,5=1,1 \nc,3=x\na,0=2\n[S]\n[endsection]\nB,5=1,2 \n");
    // The reference root is still good after the load: loading replaces the children, not the root
    // entry itself.
    names.clear();
    for (TEntry* e = root.FirstChild(); e != nullptr; e = e->Next()) names.push_back(e->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "S", "B"}));
    // The repeated "a" was updated where it stood, so it is still first and now holds 2.
    EXPECT_EQ(root.FirstChild()->IntValue, 2);
    EXPECT_EQ(root.FindName("b")->Bytes, std::vector<std::uint8_t>{2});

    // Lookups and setters on an entry that is not a section give nothing.
    TEntry* a = root.FirstChild();
    // Even when asked to throw, a lookup on an entry that cannot have children returns null.
    EXPECT_EQ(a->Find("x", ekInteger, true), nullptr);
    EXPECT_EQ(a->FindName("x", true), nullptr);
    EXPECT_EQ(a->SetInteger("x", 1), nullptr);
    EXPECT_EQ(a->AddSection("x"), nullptr);
    EXPECT_EQ(a->AppendChild(TEntry::CreateInteger("x", 1)), nullptr);

    // Written out by hand because EXPECT_THROW checks the exception's type but not its message.
    try {
        root.Find("missing", ekInteger, true);
        FAIL() << "no exception";
    } catch (const EEntryNotFound& e) {
        EXPECT_STREQ(e.what(), "Entry not found");
    }
    EXPECT_THROW(root.FindName("missing", true), EEntryNotFound);

    TEntry* c = root.FindName("c");
    root.DeleteChild(c);
    root.DeleteChild(c);  // no longer a child: nothing
    EXPECT_EQ(root.FindName("c"), nullptr);
    // B is the last entry, so removing it must move the list's tail back to S. The entry added
    // next would otherwise not be linked behind S.
    root.DeleteChild(root.FindName("B"));
    root.SetInteger("z", 1);  // the list's tail was kept right
    EXPECT_EQ(root.FindName("S")->Next()->Name, "z");
    // Replaces the whole list: the old children are gone, and the new one has the root as parent
    // and no next entry.
    root.SetFirstChild(TEntry::CreateString("only", "v"));
    EXPECT_EQ(root.FirstChild()->Name, "only");
    EXPECT_EQ(root.FirstChild()->Next(), nullptr);
    EXPECT_EQ(root.FirstChild()->Parent(), &root);
}

TEST(TRegistry, NamesCompareInTheAnsiUpperCase) {
    // In these bytes small and capital letters differ by 0x20, as in ASCII, but lie above 127,
    // where a plain ASCII conversion would leave them alone.
    EXPECT_TRUE(SameEntryName("\xE0\xE1\xE2", "\xC0\xC1\xC2"));  // Cyrillic small and capital
    EXPECT_TRUE(SameEntryName("DesktopVersion", "desktopversion"));
    EXPECT_FALSE(SameEntryName("a", "ab"));
}

TEST(TRegistry, FilesAreReplacedWhole) {
    vqtesting::TempFolder folder("vq-registry");
    const std::string path = folder / "x.ini";
    // Braces are needed here: with parentheses the statement would declare a variable called path
    // instead of opening the file.
    EXPECT_THROW(TRegistry{path}, EInOutError);
    TRegistry r;
    r.Root().SetInteger("A", 1);
    r.SaveToFile(path);
    EXPECT_EQ(vqtesting::ReadText(path), "A,0=1\r\n[ENDSECTION]\r\n");
    TRegistry loaded(path);
    EXPECT_EQ(loaded.Root().Find("a", ekInteger, true)->IntValue, 1);

    // A name so long that no new file can be made beside it: the save
    // fails and the old file stays.
    const std::string longPath = folder / std::string(250, 'n');
    // 250 characters still fit the usual limit of 255 for one file name, so this plain write
    // works.
    ASSERT_TRUE(vqtesting::WriteText(longPath, "old"));
    EXPECT_THROW(r.SaveToFile(longPath), EInOutError);
    EXPECT_EQ(vqtesting::ReadText(longPath), "old");
}

// Random trees of plain names and values come back as they were.
void Fill(TEntry& section, std::mt19937& random, int depth, int& budget) {
    std::uniform_int_distribution<int> kind(0, 7), small(0, 120), byte(0, 255);
    const int n = small(random) % 12;
    // The budget is shared by the whole recursion and limits the total number of entries. A nested
    // call can use it up, after which the outer loop takes it to -1, so the test has to be "> 0"
    // and not "!= 0".
    for (int i = 0; i < n && budget > 0; ++i, --budget) {
        // The index makes each name unique within its section. A repeated name could replace or
        // move an earlier entry.
        const std::string name = "N" + std::to_string(i) + "_" + std::to_string(small(random));
        switch (kind(random)) {
            case 0:
                section.SetInteger(name, static_cast<std::int32_t>(random()));
                break;
            case 1:
                // Multiples of 1/256 = 0.00390625 need at most eight decimals, just what the
                // writer keeps, so the value returns exactly.
                section.SetExtended(
                    name, static_cast<long double>(static_cast<int>(random() % 200001) - 100000) / 256);
                break;
            case 2:
                section.SetBoolean(name, random() % 2 == 0);
                break;
            case 3: {
                std::string text;
                const int len = small(random) % 20;
                // The characters run from "!" to "z" and so include no spaces or line breaks,
                // which the reader would trim or the writer would replace.
                for (int k = 0; k < len; ++k) text += static_cast<char>('!' + random() % 90);
                section.SetString(name, text);
                break;
            }
            case 4:
                // Sections stop at depth 5, where this kind adds nothing but still uses up budget.
                if (depth < 5) Fill(*section.AddSection(name), random, depth + 1, budget);
                break;
            case 5:
            case 7: {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(small(random)));
                for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
                // Both block forms get the same range of sizes, 0 to 120 bytes, so empty blocks
                // and long ones spread over several lines occur.
                if (kind(random) % 2)
                    section.SetBytes(name, bytes.size(), bytes.data());
                else
                    section.SetLongBytes(name, bytes.size(), bytes.data());
                break;
            }
            case 6:
                section.SetDouble(name, static_cast<double>(static_cast<int>(random() % 2001) - 1000) / 64);
                break;
        }
    }
}

void ExpectSame(const TEntry& a, const TEntry& b, const std::string& where) {
    const TEntry* x = a.FirstChild();
    const TEntry* y = b.FirstChild();
    // Walks both lists in step, so a change of order counts as a difference. An ASSERT that fails
    // here ends just this level and leaves the callers running.
    for (; x != nullptr && y != nullptr; x = x->Next(), y = y->Next()) {
        const std::string at = where + "/" + x->Name;
        ASSERT_EQ(x->Name, y->Name) << at;
        ASSERT_EQ(x->Kind(), y->Kind()) << at;
        // All value members are compared whatever the kind, so a value stored in the wrong member
        // would show as well.
        EXPECT_EQ(x->IntValue, y->IntValue) << at;
        EXPECT_EQ(x->BoolValue, y->BoolValue) << at;
        EXPECT_EQ(x->Extended, y->Extended) << at;
        EXPECT_EQ(x->Double, y->Double) << at;
        EXPECT_EQ(x->GetStringValue(), y->GetStringValue()) << at;
        EXPECT_EQ(x->Bytes, y->Bytes) << at;
        ExpectSame(*x, *y, at);
    }
    // The loop ends with the shorter list, so a pointer that is not null here means that one side
    // has extra entries.
    EXPECT_EQ(x, nullptr) << where;
    EXPECT_EQ(y, nullptr) << where;
}

TEST(TRegistry, RandomTreesRoundTrip) {
    vqtesting::TempFolder folder("vq-registry");
    // Fixed seeds give the same trees on each run, and the seed in the message is enough to repeat
    // a failure.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        TRegistry r;
        int budget = 400;
        Fill(r.Root(), random, 0, budget);
        // The same path serves for each seed, so from the second round on the save replaces an
        // existing file.
        const std::string path = folder / "tree.ini";
        r.SaveToFile(path);
        TRegistry back(path);
        ExpectSame(r.Root(), back.Root(), "seed " + std::to_string(seed));
        // Writing the reloaded tree again must give identical text, which also covers formatting
        // that the comparison of values cannot see.
        EXPECT_EQ(back.SaveToText(), r.SaveToText()) << seed;
    }
}

TEST(TRegistry, TolerantNumbers) {
    struct Case {
        const char* Text;
        std::int32_t Value;
    };
    // Decimal reading stops before the digit that would overflow, so 2147483648 loses its 8 and
    // gives 214748364. With a minus sign the same digits fit and give INT32_MIN. Hex digits may
    // fill all 32 bits, which makes $FFFFFFFF equal to -1. Leading spaces are skipped, but a space
    // after the digits ends the number.
    const Case cases[] = {{"", 0},
                          {"  42", 42},
                          {"+7", 7},
                          {"-2147483648", INT32_MIN},
                          {"2147483648", 214748364},
                          {"$FFFFFFFF", -1},
                          {"0xff1", 0xFF1},
                          {"$", 0},
                          {"x1", 0},
                          {"1 2", 1}};
    for (const Case& c : cases) EXPECT_EQ(ReadTolerantInteger(c.Text), c.Value) << c.Text;
    EXPECT_EQ(ReadTolerantReal("-1.5e1"), -15.0L);
    EXPECT_EQ(ReadTolerantReal(".25"), 0.25L);
    // An exponent mark without digits is ignored, and the number before it is kept.
    EXPECT_EQ(ReadTolerantReal("3e"), 3.0L);
    EXPECT_EQ(ReadTolerantReal("."), 0.0L);
    // A comma is not a decimal separator, so reading ends there with 1.
    EXPECT_EQ(ReadTolerantReal("1,5"), 1.0L);
}

}  // namespace
}  // namespace vqclient
