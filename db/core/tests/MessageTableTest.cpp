// The compiled message table against the golden list, lookups, the composed
// error reports and the message formatter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "db/core/ErrorCodes.h"
#include "db/core/MessageFormat.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Rows of the golden list: <number> "<text>", with \n written as an escape.
std::map<std::uint32_t, std::string> ReadGolden() {
    std::ifstream in(VQ_SOURCE_DIR "/db/core/tests/data/messages.golden", std::ios::binary);
    std::map<std::uint32_t, std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        EXPECT_TRUE(space != std::string::npos && line.size() >= space + 3 && line[space + 1] == '"' &&
                    line.back() == '"')
            << line;
        std::string text;
        for (std::size_t i = space + 2; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += line[i];
            }
        }
        rows[std::stoul(line.substr(0, space))] = text;
    }
    return rows;
}

TEST(MessageTable, MatchesGoldenListRowByRow) {
    const auto golden = ReadGolden();
    ASSERT_EQ(golden.size(), 232u);
    ASSERT_EQ(MessageRows().size(), golden.size());
    auto expected = golden.begin();
    for (const TMessageRow& row : MessageRows()) {
        ASSERT_EQ(row.number, expected->first);
        EXPECT_EQ(std::string(row.text), expected->second) << "message " << row.number;
        ++expected;
    }
    // Every other 16-bit number has no text.
    for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
        if (golden.count(n)) continue;
        ASSERT_EQ(MessageText(n), "") << "message " << n;
    }
}

TEST(MessageTable, NamesStandForTheirGoldenRows) {
    // Every named number has its golden row and text; names and numbers
    // come from one list, so this also checks the list against the golden.
    const auto golden = ReadGolden();
    const struct {
        const char* name;
        Err code;
        std::uint32_t number;
    } named[] = {
#define VQDB_MESSAGE(name, number, text) {#name, Err::name, number},
#include "db/core/MessageList.inc"
#undef VQDB_MESSAGE
    };
    ASSERT_EQ(std::size(named), golden.size());
    for (const auto& n : named) {
        EXPECT_EQ(Number(n.code), n.number) << n.name;
        const auto row = golden.find(n.number);
        ASSERT_NE(row, golden.end()) << n.name;
        EXPECT_EQ(MessageText(Number(n.code)), row->second) << n.name;
    }

    const struct {
        Err code;
        std::uint16_t number;
    } spots[] = {
        {Err::RamNotEnoughMemory, 1},
        {Err::ArrayBoundsViolation, 517},
        {Err::ArrayInvalidVolumeDirectoryID, 541},
        {Err::BaseUnsupportedBaseType, 901},
        {Err::TreeDataCorrupted, 1020},
        {Err::BuildingDatasets, 10414},
    };
    for (const auto& s : spots) EXPECT_EQ(Number(s.code), s.number) << s.number;
}

TEST(MessageTable, LookupsByNumber) {
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {1, "RAM: Not enough memory"},
        {515, "ARRAY: Error commiting file"},
        {816, "RECORD: Comparison of different field fypes"},
        {904, "BASE: Unsupported base format version\n\nRequired:"},
        {943, ""},
        {1041, ""},
        {2020, "Waring (CW01): the rest of base possibly contains headers/comments/notations mismatch"},
        {10414, "Building datasets..."},
        {0, ""},
        {70000, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMessageText(c.code), c.text) << c.code;
        const TString owned = LookupMessage(c.code);
        EXPECT_EQ(owned.View(), c.text) << c.code;
        EXPECT_FALSE(owned.IsView()) << c.code;
    }
}

TEST(MessageTable, ComposedReports) {
    EXPECT_EQ(ComposeErrorReport(901, nullptr), "Error # 901\nBASE: Unsupported base type");
    EXPECT_EQ(ComposeErrorReport(916, "C:/bases/a"),
              "Error # 916\nBASE: Program stops with opened bases\nC:/bases/a");
    EXPECT_EQ(ComposeErrorReport(943, ""), "Error # 943\n\n");
    // Reports longer than any fixed buffer are kept whole.
    const std::string detail(2000, 'x');
    EXPECT_EQ(ComposeErrorReport(503, detail.c_str()), "Error # 503\nARRAY: File not found\n" + detail);
}

TEST(MessageTable, ExceptionsCarryTheirCode) {
    const fException plain(503, "base.rvx");
    EXPECT_EQ(plain.GetCode(), 503u);
    EXPECT_EQ(plain.GetMessageText(), "ARRAY: File not found");
    EXPECT_EQ(plain.Report(), "Error # 503\nARRAY: File not found\nbase.rvx");

    const TBException tree(77);
    const fException& asBase = tree;
    EXPECT_EQ(asBase.GetCode(), 1020u);
    EXPECT_EQ(asBase.GetMessageText(), "Velmarquistovan tree data file corrupted. Please rebuild tree");
    EXPECT_EQ(asBase.Report(), "Error # 1020\nVelmarquistovan tree data file corrupted. Please rebuild tree");
}

TEST(MessageTable, FatalErrorThrowsEvenWithoutGuard) {
    try {
        Error(Err::BaseUnsupportedAction, "detail");
        FAIL() << "a fatal Error returned";
    } catch (const fException& e) {
        EXPECT_EQ(e.GetCode(), 907u);
        EXPECT_EQ(e.Report(), "Error # 907\nBASE: Unsupported action\ndetail");
    }
    EXPECT_THROW(fException(2).ReportFatal(), fException);
}

TEST(MessageFormat, SixtyFourBitFormsOfTheFreeSpaceQuestions) {
    // 5,000,000,000 does not fit 32 bits: a printf that misreads "%I64u"
    // would print the low word or garbage.
    EXPECT_EQ(FormatMessage(925, std::uint64_t{5000000000}),
              "Possibly no sufficient free space on disk where database is located.\n"
              "5000000000 KB required\n\nPress OK to try anyway\nPress Abort to cancel action");
    EXPECT_NE(
        FormatMessage(926, std::uint64_t{18446744073709551615u}).find("\n18446744073709551615 KB required\n"),
        std::string::npos);
}

TEST(MessageFormat, Conversions) {
    const struct {
        const char* format;
        std::string (*run)(const char*);
        const char* expected;
    } cases[] = {
        {"Record Number: %d, invalid address", [](const char* f) { return FormatText(f, {-12}); },
         "Record Number: -12, invalid address"},
        {"pass %d of %d",
         [](const char* f) {
             return FormatText(f, {2, 3});
         },
         "pass 2 of 3"},
        {"file: %s", [](const char* f) { return FormatText(f, {"a.rvx"}); }, "file: a.rvx"},
        {"base.a%.2i", [](const char* f) { return FormatText(f, {7}); }, "base.a07"},
        {"%u", [](const char* f) { return FormatText(f, {-1}); }, "4294967295"},
        {"%I64d", [](const char* f) { return FormatText(f, {std::int64_t{-5000000000}}); }, "-5000000000"},
        {"%d", [](const char* f) { return FormatText(f, {std::int64_t{0x100000005}}); }, "5"},
        {"[%5d|%-5d|%05d]",
         [](const char* f) {
             return FormatText(f, {42, 42, -42});
         },
         "[   42|42   |-0042]"},
        {"%x %X %c",
         [](const char* f) {
             return FormatText(f, {255, 255, 'q'});
         },
         "ff FF q"},
        {"%.3s", [](const char* f) { return FormatText(f, {"abcdef"}); }, "abc"},
        {"100%% %q %", [](const char* f) { return FormatText(f, {}); }, "100% %q %"},
        {"missing %d and %s.", [](const char* f) { return FormatText(f, {1}); }, "missing 1 and ."},
        {"%s", [](const char* f) { return FormatText(f, {std::uint64_t{18446744073709551615u}}); },
         "18446744073709551615"},
        {"%s!", [](const char* f) { return FormatText(f, {TString::TStringFromText("view")}); }, "view!"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(c.format), c.expected) << c.format;
}

}  // namespace
}  // namespace vqdb
