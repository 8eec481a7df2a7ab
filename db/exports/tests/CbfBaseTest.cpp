// The .cbf base: bases written by tools/testbases/make_cbf_base.py from PGN games read
// back as the writer meant them (names, dates, ratings, ECO, deletions,
// set-up starts, Cyrillic names); damaged records and bodies report their
// error and leave the rest readable; the games travel through a native and
// a PGN base with their moves, comments, signs and variations; searches
// find the same games as in the native copy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/bases/TCbfBase.h"
#include "db/core/MessageTable.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TDbStringField.h"
#include "db/records/search/BaseSearch.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

// Builds .cbf bases from PGN text with pgn-extract and a Python writer, then checks how the driver
// reads, refuses, copies and searches them. MakeBase produces the files in the test's own folder,
// and Expectations loads the table the writer leaves beside them, one row per game. Some tests
// drive TCbfBase directly and catch its exceptions through Thrown; others go through the exported
// functions and look at LastError. The damage tests edit bytes of a good base and write the result
// under a new name, so each case starts from intact data. The copy and search tests compare the
// .cbf base with native or PGN copies of the same games.
constexpr const char* kPgnExtract = "/usr/games/pgn-extract";
constexpr const char* kPython = "/usr/bin/python3";
const std::string kTagged = VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn";
const std::string kAnnotated = VQ_SOURCE_DIR "/gamemodule/tests/data/annotated_games.pgn";

// Each test asks this first and returns early on false, because without both programs no base can
// be made. The second program is not looked for when the first is missing.
bool ToolsPresent() {
    return vqtesting::RequireTool(kPgnExtract) && vqtesting::RequireTool(kPython);
}

// Writes folder/leaf.CBF and .CBI (and .expect) from the PGN file.
void MakeBase(const std::string& pgn, const std::string& folder, const std::string& leaf,
              const std::vector<std::string>& options = {}) {
    // Two steps: pgn-extract turns the PGN into long algebraic moves in an intermediate file, and
    // the writer makes the base from that. The asserts leave only this helper when they fail, so
    // the calling test still runs on, with the failure recorded.
    const std::string lalg = folder + "/" + leaf + ".lalg";
    ASSERT_EQ(vqtesting::RunTool({kPgnExtract, "-Wlalg", "-s", "-w1000", pgn}, lalg), 0);
    std::vector<std::string> args = {kPython, VQ_SOURCE_DIR "/tools/testbases/make_cbf_base.py", lalg,
                                     folder + "/" + leaf};
    // Options go after the two paths, for example "--deleted" and "2,7".
    args.insert(args.end(), options.begin(), options.end());
    int status = -1;
    vqtesting::Capture(args, &status);
    ASSERT_EQ(status, 0);
}

// Splits each line at its tabs and keeps empty cells, so that column numbers stay fixed: "a", tab,
// tab, "b" gives three cells. Row r describes record r.
std::vector<std::vector<std::string>> Expectations(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(vqtesting::ReadText(file));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            row.push_back(line.substr(at, tab - at));
        // The rest after the last tab is a cell too, even when it is empty; a FEN column without
        // text depends on this.
        row.push_back(line.substr(at));
        rows.push_back(row);
    }
    return rows;
}

// Column of the expectations for pattern field i (fields 0-12).
constexpr int kColumnOfField[13] = {2, 3, 8, 4, 0, 1, 9, 10, 11, 5, 12, 7, 6};
// The two columns after the thirteen field values: "1" for a deleted game, and the start position,
// empty for a game from the normal start.
constexpr int kDeletedColumn = 13, kFenColumn = 14;

// The field as it reads when its PGN tag value is the text.
std::string AsPgnReads(const TFieldDesc& desc, const std::string& text) {
    // Sends the text through the field's own PGN reading, so that expected and actual values are
    // both in the form AsText gives. The description must be that of the field compared, since
    // type and subtype decide how the text is read.
    const std::unique_ptr<TDbField> field = CreateField(desc);
    field->UnpackFromBase(kPgnBase, reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::int32_t>(text.size()), desc.subtype);
    return field->AsText().ToStdString();
}

// The first three fields of the FEN of a game's set-up start, or "".
std::string StartOf(VQGM_Game* game) {
    // Writes the game as PGN and takes the tag from there. A game that cannot be written gives
    // "(none)", which differs from the empty string of a normal start and so cannot pass for one.
    const char* text = nullptr;
    uint32_t length = 0;
    if (!GameWritePgn(game, &text, &length)) return "(none)";
    const std::string pgn(text, length);
    const std::size_t at = pgn.find("[FEN \"");
    if (at == std::string::npos) return "";
    // The 6 is the length of the tag's opening up to and including the quote; the value runs to
    // the next quote. What is kept is board, side to move and castling.
    std::istringstream fen(pgn.substr(at + 6, pgn.find('"', at + 6) - at - 6));
    std::string a, b, c;
    fen >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string FirstThree(const std::string& fen) {
    std::istringstream in(fen);
    std::string a, b, c;
    in >> a >> b >> c;
    // Without this case an empty FEN would become two blanks and no longer equal the empty string
    // StartOf returns.
    return fen.empty() ? "" : a + " " + b + " " + c;
}

// The pattern is filled in by the driver and returned by value; records are then built from it, so
// their field numbers are the driver's.
TDbRecordPattern PatternOf(TBaseDriver& base) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    return pattern;
}

// The error code and detail of what the call threw; 0 when it threw nothing.
template <class F>
std::pair<std::uint32_t, std::string> Thrown(F&& f) {
    // Only fException is turned into a result. Another exception type passes through and fails the
    // test instead of looking like a library error.
    try {
        f();
    } catch (const fException& e) {
        return {e.GetCode(), e.Report()};
    }
    return {0, ""};
}

// The exported handle is taken to be the driver's own pointer. This holds for handles from
// Base_BaseOpen and Base_BaseCreate and lets a test call driver methods that it reaches no other
// way.
TBaseDriver& Driver(TDbBase* base) {
    return *reinterpret_cast<TBaseDriver*>(base);
}

class CbfBase : public NativeExportTest {};

TEST_F(CbfBase, ReadsWhatTheWriterMeant) {
    if (!ToolsPresent()) return;
    MakeBase(kTagged, folder_.Path(), "T", {"--deleted", "2,7"});
    TCbfBase base(TString::Copy(folder_ / "T"));
    const auto expect = Expectations(folder_ / "T.expect");
    ASSERT_EQ(base.RecordCount(), 100);
    ASSERT_EQ(expect.size(), 100u);
    const TDbRecordPattern pattern = PatternOf(base);
    // One record serves the whole loop, so a value left over from the game before would show up as
    // a mismatch in the next one.
    TDbRecord record(pattern);
    int setUps = 0;
    for (std::int32_t r = 0; r < base.RecordCount(); ++r) {
        const auto& row = expect[static_cast<std::size_t>(r)];
        base.Read(r, record);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(record.GetField(i).AsText().ToStdString(),
                      AsPgnReads(pattern.Item(i), row[static_cast<std::size_t>(kColumnOfField[i])]))
                << "game " << r << " field " << i;
        EXPECT_EQ(base.IsDeleted(r), row[kDeletedColumn] == "1") << r;
        auto& chess = static_cast<TDbChessField&>(record.GetField(13));
        EXPECT_EQ(StartOf(chess.GetGame()), FirstThree(row[kFenColumn])) << r;
        setUps += !row[kFenColumn].empty();
    }
    // Makes sure the start comparison met real set-up positions; with none in the file it would
    // only have compared empty strings.
    EXPECT_EQ(setUps, 5);
    // Records run from 0 to 99, so 100 and -1 are the nearest numbers outside at either end.
    EXPECT_EQ(Thrown([&] { base.Read(100, record); }).first, 903u);
    EXPECT_EQ(Thrown([&] { base.IsDeleted(-1); }).first, 903u);
}

// A set-up start holds no en-passant square: the writer refuses a game
// whose FEN gives one (naming it) instead of writing a base that cannot be
// read, and takes the same position without it.
TEST_F(CbfBase, WriterRefusesAnEnPassantRightItCannotStore) {
    if (!ToolsPresent()) return;
    const struct {
        const char* fen;
        const char* move;
        bool written;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e1e2", true},
    };
    // Both cases have the same pieces and differ in the FEN's en-passant field: d6 in the first,
    // none in the second.
    for (const auto& c : cases) {
        const std::string leaf = c.written ? "plain" : "ep";
        // The writer's input is made by hand here, without pgn-extract, so the FEN reaches the
        // writer exactly as given.
        vqtesting::WriteText(
            folder_ / (leaf + ".lalg"),
            std::string("[Event \"x\"]\n[SetUp \"1\"]\n[FEN \"") + c.fen + "\"]\n\n" + c.move + " 1-0\n");
        // The shell takes the argument after its command text as $0 and the rest as $@, so it runs
        // Python with the script and two paths. Because of exec, the status seen here is Python's
        // own.
        int status = -1;
        // Its diagnostics on standard output, to be read.
        const std::string out = vqtesting::Capture(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kPython,
             VQ_SOURCE_DIR "/tools/testbases/make_cbf_base.py", folder_ / (leaf + ".lalg"), folder_ / leaf},
            &status);
        EXPECT_EQ(status == 0, c.written) << c.fen << ": " << out;
        // A refusal must also leave no game file behind, not just return a failing status.
        EXPECT_EQ(::access((folder_ / (leaf + ".CBF")).c_str(), F_OK) == 0, c.written) << c.fen;
        if (!c.written) {
            EXPECT_NE(out.find("en-passant right (d6)"), std::string::npos) << out;
        }
    }
    TCbfBase base(TString::Copy(folder_ / "plain"));
    EXPECT_EQ(base.RecordCount(), 1);
}

TEST_F(CbfBase, NameFormsCyrillicAndHeaderCodes) {
    if (!ToolsPresent()) return;
    vqtesting::WriteText(folder_ / "n.pgn",
                         "[Event \"Cup\"]\n[Site \"Town\"]\n[Date \"1985.??.??\"]\n[Round \"5\"]\n"
                         "[White \"Иванов\"]\n[Black \"Beta\"]\n[Result \"1/2-1/2\"]\n[WhiteElo \"2000\"]\n"
                         "[Annotator \"Gamma\"]\n[Source \"12/85\"]\n[Remark \"notes\"]\n[ECO \"E99\"]\n\n"
                         "1. d4 Nf6 1/2-1/2\n\n"
                         "[Event \"Open\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                         "[White \"Alpha\"]\n[Black \"Петров\"]\n[Result \"*\"]\n[ECO \"A00\"]\n"
                         "[Remark \"no annotator\"]\n\n1. g4 *\n");
    MakeBase(folder_ / "n.pgn", folder_.Path(), "N");
    TCbfBase base(TString::Copy(folder_ / "N"));
    const TDbRecordPattern pattern = PatternOf(base);
    TDbRecord record(pattern);
    auto text = [&](int i) { return record.GetField(i).AsText().ToStdString(); };
    // Compares the report, not the code, so that a failure prints the library's text.
    ASSERT_EQ(Thrown([&] { base.Read(0, record); }).second, "");
    EXPECT_EQ(text(4), "\xC8\xE2\xE0\xED\xEE\xE2");  // Иванов in Windows-1251
    EXPECT_EQ(text(5), "Beta");
    EXPECT_EQ(text(0), "Cup");
    EXPECT_EQ(text(1), "Town");
    EXPECT_EQ(text(9), "Gamma");
    EXPECT_EQ(text(12), "12/85");
    EXPECT_EQ(text(11), "notes");
    EXPECT_EQ(text(3), AsPgnReads(pattern.Item(3), "5"));
    EXPECT_EQ(record.GetField(7).GetInt(), 2000);
    // The game has no BlackElo tag, and a missing rating reads as 0.
    EXPECT_EQ(record.GetField(8).GetInt(), 0);
    EXPECT_EQ(text(10), AsPgnReads(pattern.Item(10), "E99"));
    EXPECT_EQ(record.GetField(2).GetInt(), 1985);
    base.Read(1, record);
    EXPECT_EQ(text(5), "\xCF\xE5\xF2\xF0\xEE\xE2");  // Петров
    EXPECT_EQ(text(10), AsPgnReads(pattern.Item(10), "A00"));
    // An unknown date gives year 0, and a Site of "?" comes back as empty text.
    EXPECT_EQ(record.GetField(2).GetInt(), 0);
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(text(0), "Open");
    // This game has a remark but no annotator, so the remark must still land in its own field.
    EXPECT_EQ(text(11), "no annotator");
    // The setting acts when a record is read, so the game is read again. Its empty site then takes
    // the event's name, "Open".
    base.SetCopyEventToSite(1);
    base.Read(1, record);
    EXPECT_EQ(text(1), "Open");
}

TEST_F(CbfBase, DriverAnswersAndShortInformation) {
    if (!ToolsPresent()) return;
    MakeBase(kTagged, folder_.Path(), "T", {"--deleted", "3"});
    const TShortInfo info = TCbfBase::ShortInfo(TString::Copy(folder_ / "T"));
    EXPECT_EQ(info.text.ToStdString(), "");
    EXPECT_EQ(info.count, 100);
    // A base that is not there is told by a count of -1, not by an exception, which would end the
    // test here.
    EXPECT_EQ(TCbfBase::ShortInfo(TString::Copy(folder_ / "missing")).count, -1);

    TDbBase* handle = Base_BaseOpen((folder_ / "T").c_str(), 3);
    ASSERT_NE(handle, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(handle), 3);
    EXPECT_EQ(Base_GetBaseLength(handle), 100);
    EXPECT_EQ(Base_GetOEMCoding(handle), 1);
    EXPECT_EQ(Base_GetCopyEventToSite(handle), 0);
    // The writer's option counts games from 1 and the library from 0, so "3" marks record 2 and
    // leaves record 3 alone.
    EXPECT_EQ(Base_IsDeleted(handle, 2), 1);
    EXPECT_EQ(Base_IsDeleted(handle, 3), 0);
    TBaseDriver& base = *reinterpret_cast<TBaseDriver*>(handle);
    const TDbRecordPattern pattern = PatternOf(base);
    // Thirteen header fields and the game itself, which is field 13. The tables below fix their
    // order, on which the field numbers used in the other tests rest.
    ASSERT_EQ(pattern.Count(), 14);
    const char* names[14] = {"~16", "~11", "~15", "~17", "~1",  "~2",  "~14",
                             "~9",  "~10", "~20", "~18", "~19", "~21", "~22"};
    const std::int32_t types[14] = {1, 1, 3, 6, 1, 1, 5, 2, 2, 1, 7, 1, 1, 4};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(pattern.Item(i).name.ToStdString(), names[i]) << i;
        EXPECT_EQ(pattern.Item(i).type, types[i]) << i;
        EXPECT_EQ(pattern.Item(i).subtype.ToStdString(), i == 2 ? "Y" : i == 7 || i == 8 ? "2u" : "") << i;
    }
    TRecord record(handle);
    // The exported call turns the driver's refusal into -1 and leaves code 907 in the error text.
    EXPECT_EQ(Base_Write(handle, 0, record.Get()), -1);
    EXPECT_NE(LastError().find("907"), std::string::npos);
    // Lets go of the record before the base it was made from is destroyed.
    record.Reset();
    Base_BaseDestroy(handle);
    // Nothing was opened for writing: the files may be read-only.
    EXPECT_EQ(::access((folder_ / "T.CBF").c_str(), F_OK), 0);
}

// Offsets and lengths that do not fit: Error 517 naming the file and game,
// and the games after them read.
TEST_F(CbfBase, DamagedRecordsReport517) {
    if (!ToolsPresent()) return;
    MakeBase(kTagged, folder_.Path(), "T");
    const std::string cbf = vqtesting::ReadText(folder_ / "T.CBF");
    const std::string cbi = vqtesting::ReadText(folder_ / "T.CBI");
    // Index entries are four bytes each, highest byte first; the bytes are read as unsigned so
    // that values from 128 up do not turn negative. setEntry writes the same layout.
    auto entry = [&](const std::string& index, int k) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(index.data()) + 4 * k;
        return static_cast<std::uint32_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    };
    auto setEntry = [](std::string& index, int k, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            index[static_cast<std::size_t>(4 * k + i)] = static_cast<char>(v >> (24 - 8 * i));
    };
    // Record 3 starts at entry 4 less 5.
    const std::size_t record3 = entry(cbi, 4) - 5;
    // Each case changes one thing in fresh copies of the two files. The last two flip a single bit
    // in a length inside the record and leave the index as it was.
    struct Case {
        const char* name;
        std::function<void(std::string& games, std::string& index)> damage;
    } cases[] = {
        {"end entry past the game file", [&](std::string&, std::string& i) { setEntry(i, 5, 0x7FFFFFF0); }},
        {"entries decreasing", [&](std::string&, std::string& i) { setEntry(i, 5, entry(i, 4) - 1); }},
        {"move length past the record", [&](std::string& g, std::string&) { g[record3 + 2] ^= 0x40; }},
        {"further length past the record", [&](std::string& g, std::string&) { g[record3 + 6] ^= 0x40; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string games = cbf, index = cbi;
        c.damage(games, index);
        const std::string leaf = "D" + std::to_string(n++);
        vqtesting::WriteText(folder_ / (leaf + ".CBF"), games);
        vqtesting::WriteText(folder_ / (leaf + ".CBI"), index);
        TCbfBase base(TString::Copy(folder_ / leaf));
        const TDbRecordPattern pattern = PatternOf(base);
        TDbRecord record(pattern);
        const auto [code, report] = Thrown([&] { base.Read(3, record); });
        EXPECT_EQ(code, 517u) << c.name;
        // The report counts games from 1, so record 3 is game 4.
        EXPECT_NE(report.find(leaf + ".CBF, game 4"), std::string::npos) << c.name << ": " << report;
        // Record 5 uses entries 6 and 7 and record 2 uses entries 3 and 4, none of them damaged.
        // Record 4 starts from the changed entry 5 and is therefore not asked for.
        EXPECT_EQ(Thrown([&] { base.Read(5, record); }).first, 0u) << c.name;
        EXPECT_EQ(Thrown([&] { base.Read(2, record); }).first, 0u) << c.name;
    }
    // An index whose count runs past its file, and a game file cut short.
    std::string index = cbi;
    // The index has entries for 100 games but now claims 1000. This is found while the base is
    // being opened, so the constructor is what must throw.
    setEntry(index, 0, 1000);
    vqtesting::WriteText(folder_ / "C.CBF", cbf);
    vqtesting::WriteText(folder_ / "C.CBI", index);
    EXPECT_EQ(Thrown([&] { TCbfBase base(TString::Copy(folder_ / "C")); }).first, 517u);
    // Losing the last byte touches only the last record: the base still opens, 99 fails and 98
    // reads.
    vqtesting::WriteText(folder_ / "S.CBF", cbf.substr(0, cbf.size() - 1));
    vqtesting::WriteText(folder_ / "S.CBI", cbi);
    TCbfBase cut(TString::Copy(folder_ / "S"));
    const TDbRecordPattern pattern = PatternOf(cut);
    TDbRecord record(pattern);
    EXPECT_EQ(Thrown([&] { cut.Read(99, record); }).first, 517u);
    EXPECT_EQ(Thrown([&] { cut.Read(98, record); }).first, 0u);
}

// A move body that does not decode: the chess field reports 812 and is
// empty, the other fields read.
TEST_F(CbfBase, DamagedBodiesReport812AndTheOtherFieldsRead) {
    if (!ToolsPresent()) return;
    MakeBase(kTagged, folder_.Path(), "T");
    const auto expect = Expectations(folder_ / "T.expect");
    const std::string cbf = vqtesting::ReadText(folder_ / "T.CBF");
    const std::string cbi = vqtesting::ReadText(folder_ / "T.CBI");
    // Position in the game file of the first move byte of record 1, found by adding the record's
    // start, the fixed header and the names. It is worked out in a block of its own, so the base
    // is closed before the damaged copies are made.
    std::size_t firstMove = 0;
    {
        TCbfBase base(TString::Copy(folder_ / "T"));
        // The sum below counts nothing between names and moves, so it is meant for a game from the
        // normal start.
        ASSERT_TRUE(expect[1][kFenColumn].empty());
        const TCbfGame game = base.ReadGame(1);
        // Byte 8 is entry 2, and record 1 starts at that entry less 3.
        const auto* p = reinterpret_cast<const std::uint8_t*>(cbi.data()) + 8;
        firstMove = static_cast<std::size_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]) - 3 +
                    kCbfHeaderBytes + game.names.size();
    }
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"first byte 64-127", [&](std::string& g) { g[firstMove] = 0x50; }},
        {"an illegal move", [&](std::string& g) { g[firstMove + 1] ^= 0x20; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string games = cbf;
        c.damage(games);
        const std::string leaf = "B" + std::to_string(n++);
        vqtesting::WriteText(folder_ / (leaf + ".CBF"), games);
        vqtesting::WriteText(folder_ / (leaf + ".CBI"), cbi);
        TCbfBase base(TString::Copy(folder_ / leaf));
        const TDbRecordPattern pattern = PatternOf(base);
        TDbRecord record(pattern);
        // The error is thrown, yet the record keeps what was read: the checks below want White's
        // name and the source text in place and only the game field empty.
        EXPECT_EQ(Thrown([&] { base.Read(1, record); }).first, 812u) << c.name;
        EXPECT_EQ(record.GetField(4).AsText().ToStdString(), expect[1][0]) << c.name;
        EXPECT_EQ(record.GetField(12).AsText().ToStdString(), expect[1][6]) << c.name;
        EXPECT_TRUE(record.GetField(13).IsEmpty()) << c.name;
        EXPECT_EQ(Thrown([&] { base.Read(2, record); }).first, 0u) << c.name;
    }
}

// The games of a PGN file written as pgn-extract writes their moves text
// (one string per game).
std::vector<std::string> MovesTexts(const std::string& file) {
    int status = -1;
    const std::string all =
        vqtesting::Capture({kPgnExtract, "-s", "--notags", "--nomovenumbers", "-w1000", file}, &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> games;
    std::istringstream lines(all);
    std::string game;
    // True when the line is the result alone or ends in a blank and the result. For "e4 e5 1-0"
    // the comparison starts at position 5 and covers " 1-0". The size test keeps that position
    // from going below zero.
    auto ends = [](const std::string& line, const char* result) {
        const std::string r(result);
        return line == r || (line.size() > r.size() &&
                             line.compare(line.size() - r.size() - 1, r.size() + 1, " " + r) == 0);
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        game += line + "\n";
        if (ends(line, "*") || ends(line, "1-0") || ends(line, "0-1") || ends(line, "1/2-1/2")) {
            games.push_back(game);
            game.clear();
        }
    }
    // A last game without a recognised result is kept, so that a difference shows up in the
    // comparison and is not lost.
    if (!game.empty()) games.push_back(game);
    return games;
}

// The moves text without the result that ends it. The format keeps no
// evaluations: a comment that the game text reader takes for one ("{+0.25/10
// 1.0s}") travels as text, and is written with its sign escaped so that it
// reads back as text; the escape is undone here.
std::string WithoutResult(std::string text) {
    // Each escape is six characters long, and its last digit tells the signs apart: 043 is the
    // plus, 045 the minus, after their decimal character codes. The replacement does not contain
    // the escape, so the loop ends.
    for (const char* sign : {"{ ^043", "{ ^045"}) {
        for (std::size_t at; (at = text.find(sign)) != std::string::npos;)
            text.replace(at, 6, sign[5] == '3' ? "{ +" : "{ -");
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // At most one result is taken off, and only from the very end, so a result quoted inside a
    // comment stays.
    for (const char* result : {"1-0", "0-1", "1/2-1/2", "*"}) {
        const std::string r(result);
        if (text.size() >= r.size() && text.compare(text.size() - r.size(), r.size(), r) == 0) {
            text.erase(text.size() - r.size());
            break;
        }
    }
    // Where the lines break is no part of the moves text.
    std::istringstream words(text);
    // Joining the words with single blanks removes line breaks and double blanks. The loop after
    // it closes up the brackets of variations, so "( e4 )" and "(e4)" compare equal.
    std::string out;
    for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
    for (const char* blank : {"( ", " )"}) {
        for (std::size_t at; (at = out.find(blank)) != std::string::npos;)
            out.erase(at + (blank[0] == ' ' ? 0 : 1), 1);
    }
    return out;
}

// Per game the first three fields of its FEN tag as pgn-extract reads it
// ("" without one).
std::vector<std::string> StartFens(const std::string& file) {
    // Starts an entry at each Event tag and fills it from a FEN tag that follows, so a game
    // without one keeps its empty place and the positions in the two lists match game by game.
    int status = -1;
    const std::string all = vqtesting::Capture({kPgnExtract, "-s", "-w1000", file}, &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> fens;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[Event ", 0) == 0) fens.emplace_back();
        if (line.rfind("[FEN \"", 0) == 0 && !fens.empty())
            fens.back() = FirstThree(line.substr(6, line.find('"', 6) - 6));
    }
    return fens;
}

TEST_F(CbfBase, GamesTravelThroughNativeAndPgnBases) {
    if (!ToolsPresent()) return;
    for (const std::string& source : {kTagged, kAnnotated}) {
        const std::string leaf = source == kTagged ? "tagged" : "annotated";
        MakeBase(source, folder_.Path(), leaf);
        TDbBase* cbf = Base_BaseOpen((folder_ / leaf).c_str(), 3);
        ASSERT_NE(cbf, nullptr) << LastError();
        // The exported pattern belongs to the caller. Both new bases are made from it before
        // Core_DestroyRP releases it.
        TExportPattern* pattern = Base_GetRecordPattern(cbf);
        TDbBase* native = Base_BaseCreate((folder_ / (leaf + "-native")).c_str(), pattern, 0);
        TDbBase* pgn = Base_BaseCreate((folder_ / (leaf + "-pgn")).c_str(), pattern, 2);
        Core_DestroyRP(pattern);
        ASSERT_NE(native, nullptr) << LastError();
        ASSERT_NE(pgn, nullptr) << LastError();
        const int n = Base_GetBaseLength(cbf);
        auto all = TDbSubset::CreateTmp(n);
        // A count of -1 takes in everything from record 0 to the end of the subset.
        all->IncludeRange(0, -1);
        // The PGN base is filled from the native copy, not from the .cbf base, so each game passes
        // through both formats before it is compared. The return value is the number of games
        // copied.
        EXPECT_EQ(Driver(cbf).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), n) << LastError();
        EXPECT_EQ(Driver(native).AppendAnother(all.get(), Driver(pgn), 0, 0, nullptr), n) << LastError();
        // The bases are closed before pgn-extract reads the PGN file below.
        Base_BaseDestroy(pgn);
        Base_BaseDestroy(native);
        Base_BaseDestroy(cbf);

        // Set-up starts keep board, side and castling (the move number is not stored).
        EXPECT_EQ(StartFens(folder_ / (leaf + "-pgn.pgn")), StartFens(source)) << leaf;
        const auto original = MovesTexts(source);
        const auto copied = MovesTexts(folder_ / (leaf + "-pgn.pgn"));
        // Must stop the test on a difference, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(copied.size(), original.size()) << leaf;
        for (std::size_t g = 0; g < original.size(); ++g)
            EXPECT_EQ(WithoutResult(copied[g]), WithoutResult(original[g])) << leaf << " game " << g;
    }
}

// The members of a subset.
std::vector<std::int32_t> Members(TDbSubset& s) {
    // Walks the subset from record 0 until a negative number marks the end, then closes the walk
    // with SeqStop.
    std::vector<std::int32_t> out;
    for (std::int32_t r = s.SeqInitBase(0); r >= 0; r = s.SeqNext(false)) out.push_back(r);
    s.SeqStop();
    return out;
}

TEST_F(CbfBase, SearchFindsWhatTheNativeCopyFinds) {
    if (!ToolsPresent()) return;
    if (!vqtesting::RequireEcoReference()) return;
    // Builds a pattern with a single criterion field: the field's type with the criterion bit
    // added, under the name the base uses for that field.
    auto critPattern = [](std::int32_t type, const char* name, const char* subtype = "") {
        TDbRecordPattern p;
        TFieldDesc d;
        d.type = kCritTypeBit + type;
        d.name = TString::Copy(name);
        d.subtype = TString::Copy(subtype);
        p.Add(d);
        return p;
    };
    auto name = std::make_unique<TDbRecord>(critPattern(kStringField, "~2"));
    name->GetField(0).SetText(TString::Copy("PLAYER, B09"));
    name->GetField(0).SetInt(2);  // begins with (the criterion is in upper case)
    auto eco = std::make_unique<TDbRecord>(critPattern(kECOField, "~18"));
    // Codes number the letters in hundreds, so A00 is 0, C70 is 270 and C99 is 299. Each call adds
    // one code to the same criterion.
    for (int code = 270; code <= 299; ++code) SetEcoCode(eco->GetField(0), code);
    auto rating = std::make_unique<TDbRecord>(critPattern(kIntField, "~9", "2u"));
    auto& range = static_cast<TDbIntFieldCrit&>(rating->GetField(0));
    // Makes room for one range before pair 0 is set.
    range.SetLength(1);
    range.SetPair(0, 2000, 1800);
    // The position after 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6, with White to move.
    auto position = ChessCriteria(
        *ExactCriterion("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", 3));
    struct Case {
        const char* name;
        const std::string& source;
        TDbRecord* criteria;
    } cases[] = {
        {"Black name", kTagged, name.get()},
        {"White rating 1800-2000", kTagged, rating.get()},
        {"ECO C70-C99", vqtesting::kEcoFile, eco.get()},
        {"ECO C70-C99 (set-up games have none)", kTagged, eco.get()},
        {"Ruy Lopez position", vqtesting::kEcoFile, position.get()},
    };
    auto none = NoCriteria();
    int n = 0;
    for (const Case& c : cases) {
        const std::string leaf = "S" + std::to_string(n++);
        MakeBase(c.source, folder_.Path(), leaf);
        TDbBase* cbf = Base_BaseOpen((folder_ / leaf).c_str(), 3);
        ASSERT_NE(cbf, nullptr) << LastError();
        TExportPattern* exported = Base_GetRecordPattern(cbf);
        TDbBase* native = Base_BaseCreate((folder_ / (leaf + "-native")).c_str(), exported, 0);
        Core_DestroyRP(exported);
        const std::int32_t count = Base_GetBaseLength(cbf);
        auto all = TDbSubset::CreateTmp(count);
        all->IncludeRange(0, -1);
        EXPECT_EQ(Driver(cbf).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), count) << LastError();
        // Two subsets start full and each search narrows its own, one over the .cbf base and one
        // over the native copy. Record numbers can be compared directly because the copy holds the
        // games in the same order.
        auto s1 = TDbSubset::CreateTmp(count);
        auto s2 = TDbSubset::CreateTmp(count);
        s1->IncludeRange(0, -1);
        s2->IncludeRange(0, -1);
        SearchBase(Driver(cbf), *s1, *c.criteria, *none);
        SearchBase(Driver(native), *s2, *c.criteria, *none);
        const auto found = Members(*s1);
        // Finding nothing or everything in both bases would also make the lists equal, so the
        // result must lie strictly between.
        EXPECT_FALSE(found.empty()) << c.name;
        EXPECT_LT(found.size(), static_cast<std::size_t>(count)) << c.name;
        EXPECT_EQ(found, Members(*s2)) << c.name;
        Base_BaseDestroy(native);
        Base_BaseDestroy(cbf);
    }
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
