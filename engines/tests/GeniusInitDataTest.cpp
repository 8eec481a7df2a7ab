// The Genius description file and initial data: the compiler and the
// hexadecimal override, the INIT-block reader, and the loader with
// Engines.ini, one table each.
#include "engines/GeniusInitData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "engines/EngineDebug.h"
#include "engines/EnginesIni.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the
// loader opens the file. Writing to the same path again replaces the old text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Debug lines written while it lives.
class DebugLines {
public:
    // The sink holds a pointer to this object, so the destructor must remove it before the lines
    // go away. It clears the sink and does not restore an earlier one, so two of these must not
    // overlap. There is no lock, so the lines have to come from the test's own thread.
    DebugLines() {
        SetDebugSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~DebugLines() { SetDebugSink({}); }
    bool Has(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace

// A mark sets the radix (# decimal, $ hexadecimal, % binary) and the size of the values after it,
// low byte first: $W: ff gives FF 00. A quoted character takes one byte even under W, which is why
// 'A adds only 0x41. Text outside the brackets is skipped, and a value that crosses the buffer's
// end is cut, so the third word of five bytes leaves just its 3.
TEST(GeniusInitData, Compiles) {
    const struct {
        const char* text;
        std::size_t size;
        Bytes bytes;
    } cases[] = {
        {"[#B: 1, 2, $W: ff, 'A, %B: 101]", 6, {0x01, 0x02, 0xFF, 0x00, 0x41, 0x05}},
        {"skipped [#B:1,2,$W:ff,'A,%B:101] 7", 8, {0x01, 0x02, 0xFF, 0x00, 0x41, 0x05, 0, 0}},
        {"[1, 2, 3, #B: 9]", 2, {0x09, 0x00}},  // values before any radix mark
        {"[$B:1F]", 2, {0x01, 0x00}},           // upper-case digits are skipped
        {"[%W:1x0y1]", 3, {0x05, 0x00, 0x00}},
        {"[#L: 258, -1]", 8, {0x02, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"[#W: 1, 2, 3, 4]", 5, {1, 0, 2, 0, 3}},   // stops at the buffer's end
        {"[$B: 1, 2", 2, {1, 0}},                   // no "]": the last value is dropped
        {"[#B: 7, $: 1, #W: 2]", 4, {7, 1, 2, 0}},  // a mark without a size keeps it
        {"no bracket #B:1", 1, {0}},
    };
    for (const auto& c : cases) {
        Bytes buffer(c.size, 0);
        CompileInitData(c.text, buffer);
        EXPECT_EQ(buffer, c.bytes) << c.text;
    }
    EXPECT_EQ(ReadBinaryDigits("101"), 5);
    // Other characters are passed over and do not end the number: the digits left are 110, which
    // is 6.
    EXPECT_EQ(ReadBinaryDigits("1x1 0"), 6);
    EXPECT_EQ(ReadBinaryDigits(""), 0);
}

TEST(GeniusInitData, HexOverride) {
    const struct {
        const char* text;
        bool ok;
        Bytes bytes;
    } cases[] = {
        {"0AFF", true, {0x0A, 0xFF, 0x77}},  {"0AF", true, {0x0A, 0x77, 0x77}},  // the odd digit is dropped
        {"0102030405", true, {1, 2, 3}},                                         // only what fits
        {"0aff", false, {0x77, 0x77, 0x77}}, {"0G", false, {0x77, 0x77, 0x77}},
        {"01 2", false, {0x77, 0x77, 0x77}}, {"", true, {0x77, 0x77, 0x77}},
    };
    for (const auto& c : cases) {
        DebugLines debug;
        // The 0x77 filling shows which bytes were written. Refused text must leave all of them
        // alone, so "01 2" may not even store its good first byte. Empty text is accepted and
        // writes nothing.
        Bytes buffer(3, 0x77);
        EXPECT_EQ(HexToBytes(c.text, buffer), c.ok) << c.text;
        EXPECT_EQ(buffer, c.bytes) << c.text;
        EXPECT_EQ(debug.Has("not hexadecimal"), !c.ok) << c.text;
    }
}

// An INIT inside a comment does not count, and a "}" ahead of the block ends the reading with no
// items. The number after a backslash is decimal, so \65 is "A". A string left open runs to the
// end of the text and is reported, while a missing "}" is not.
TEST(GeniusInitData, ReadsTheInitBlock) {
    const struct {
        const char* text;
        std::vector<std::string> items;
        bool incomplete = false;
    } cases[] = {
        {"// INIT { \"no\"\nINIT { \"lib.so\", 0, 16, [ #B: 1, 2 ] }\n", {"lib.so", "0", "16", "[#B:1,2]"}},
        {"head\nmore\nINIT {\n  \"a\", // \"b\",\n 5 , x 7,\n}\n\"after\"", {"a", "5", "7"}},
        {"}\nINIT { \"a\" }", {}},
        {"INIT { \"q\\\"\\\\\\65B\", \"\\65\\66\", \"\\65\" }", {"q\"\\AB", "AB", "A"}},
        {"INIT { \"open, 1 }", {"open, 1 }"}, true},
        {"INIT { -, -x, 3 }", {"-", "-", "3"}},
        {"INIT { [ #B: 'x, 'y, zz ?1 L w ] }", {"[#B:'x,'y,1Lw]"}},
        {"INIT { \"a\" junk , [ 1 ] junk , 2 }", {"a", "[1]", "2"}},
        {"INIT {\n \"a\",\n 1,\n 2", {"a", "1", "2"}},
        {"nothing here", {}},
    };
    for (const auto& c : cases) {
        DebugLines debug;
        EXPECT_EQ(ReadInitItems(c.text), c.items) << c.text;
        EXPECT_EQ(debug.Has("String not complete"), c.incomplete) << c.text;
    }
    // Text that is no whole number gives 0, and so does one too large for the type, in place of a
    // clipped value.
    const struct {
        const char* item;
        long long value;
    } numbers[] = {{"16", 16}, {"-", 0}, {"", 0}, {"-5", -5}, {"1-2", 0}, {"99999999999999999999", 0}};
    for (const auto& n : numbers) EXPECT_EQ(InitNumber(n.item), n.value) << n.item;
}

TEST(GeniusInitData, LoadsTheDescriptionFile) {
    vqtesting::TempFolder folder("vq-genius");
    const std::string ini = folder / "Engines.ini";
    WriteFile(ini, "[Mine]\ndata=0A0B\n[Bad]\ndata=0A0G\n[Empty]\ndata=\n");
    // The override replaces the leading bytes only: 0A 0B over 1, 2, 3, 4 leaves 3 and 4, and a
    // size of 1 takes just 0A. A relative library name is joined to the description file's folder,
    // while absolute and drive paths stay as written. Sizes run from 0 to 16777216; -1 and
    // 16777217 stop the start, but -x reads as "-" and so as 0.
    const struct {
        const char* description;
        const char* section;
        std::string library;  // "" for a file that stops the start
        Bytes data;
    } cases[] = {
        {"INIT { \"libgenius.so\", 0, 4, [#B: 1, 2, 3, 4] }",
         "Do not read inifile",
         folder / "libgenius.so",
         {1, 2, 3, 4}},
        {"INIT { \"libgenius.so\", 0, 4, [#B: 1, 2, 3, 4] }",
         "Mine",
         folder / "libgenius.so",
         {0x0A, 0x0B, 3, 4}},
        {"INIT { \"libgenius.so\", 0, 1, [#B: 1, 2, 3, 4] }", "Mine", folder / "libgenius.so", {0x0A}},
        {"INIT { \"libgenius.so\", 0, 2, [#B: 1, 2] }", "Bad", folder / "libgenius.so", {1, 2}},
        {"INIT { \"libgenius.so\", 0, 2, [#B: 1, 2] }", "Empty", folder / "libgenius.so", {1, 2}},
        {"INIT { \"sub/lib.so\", 0, 0 }", "Mine", folder / "sub/lib.so", {}},
        {"INIT { \"/abs/lib.so\" }", "x", "/abs/lib.so", {}},
        {"INIT { \"C:\\\\G\\\\lib.dll\" }", "x", "C:\\G\\lib.dll", {}},
        {"INIT { \"lib.so\", 0, -x, [#B: 1] }", "x", folder / "lib.so", {}},
        {"INIT { \"lib.so\", 0, -1, [] }", "x", "", {}},
        {"INIT { \"lib.so\", 0, 16777217, [] }", "x", "", {}},
        {"INIT { \"lib.so\", 0, 16777216, [#B: 9] }", "x", folder / "lib.so", {}},
    };
    const std::string path = folder / "genius.eng";
    for (const auto& c : cases) {
        WriteFile(path, c.description);
        DebugLines debug;
        const auto loaded = LoadInitData(path, c.section, ini);
        if (c.library.empty()) {
            EXPECT_FALSE(loaded) << c.description;
            // A refused file must also be named in the debug lines, so that the failed start can
            // be traced to it.
            EXPECT_TRUE(debug.Has(path)) << c.description;
            continue;
        }
        ASSERT_TRUE(loaded) << c.description;
        EXPECT_EQ(loaded->Library, c.library) << c.description;
        // Only the case with the largest size gets here. Its size and first byte are checked in
        // place of a table of 16 MiB.
        if (loaded->Data.size() > 8) {
            EXPECT_EQ(loaded->Data.size(), 16u * 1024 * 1024);
            EXPECT_EQ(loaded->Data[0], 9);
        } else {
            EXPECT_EQ(loaded->Data, c.data) << c.description << " " << c.section;
        }
    }
    DebugLines debug;
    EXPECT_FALSE(LoadInitData(folder / "missing.eng", kGeniusNoIniSection, ini));
    EXPECT_TRUE(debug.Has(folder / "missing.eng"));

    EXPECT_EQ(ReadInitOverride(ini, "Mine"), Bytes({0x0A, 0x0B}));
    // A bad value, an empty one, a missing section and a missing file all give no override, so the
    // caller keeps the data of the description file.
    EXPECT_EQ(ReadInitOverride(ini, "Bad"), std::nullopt);
    EXPECT_EQ(ReadInitOverride(ini, "Empty"), std::nullopt);
    EXPECT_EQ(ReadInitOverride(ini, "None"), std::nullopt);
    EXPECT_EQ(ReadInitOverride(folder / "none.ini", "Mine"), std::nullopt);
}

TEST(GeniusInitData, ReadsUnderTheEnginesIniLock) {
    vqtesting::TempFolder folder("vq-genius");
    const std::string path = folder / "genius.eng";
    WriteFile(path, "INIT { \"lib.so\", 0, 1, [#B: 1] }");
    // The lock is taken before the thread starts, so the reader cannot get through first. It has
    // to wait even though it asks for no section and gives no Engines.ini path.
    std::unique_lock lock(EnginesIniLock());
    std::atomic<bool> done = false;
    std::thread reader([&] {
        (void)LoadInitData(path, kGeniusNoIniSection, "");
        done = true;
    });
    // The pause gives the reader time to finish wrongly. A thread that starts late can only let
    // the check pass, never make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    // The lock must go before the join, or both threads would wait for each other for ever.
    lock.unlock();
    reader.join();
    EXPECT_TRUE(done);
}
