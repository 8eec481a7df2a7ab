// .cbh bases written by tools/testbases/make_cbh_base.py from PGN games: every kind of
// frame the real samples lack reads as the writer meant it (set-up starts,
// guiding texts, deleted games, null moves, 32-byte list headers, hidden
// list records, a block above 65,535 bytes, damaged lists); the games travel
// through a native and a PGN base with their moves, comments, symbols,
// variations and tags; searches find the same games as in the native copy.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "db/bases/TCbhBase.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/exports/tests/SearchTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
const std::string kTagged = VQ_SOURCE_DIR "/db/core/tests/data/tagged_games.pgn";
const std::string kAnnotated = VQ_SOURCE_DIR "/db/exports/tests/data/cbh_games.pgn";

// The Python check runs only if the first tool was found, because && stops early. Tests return at
// once on false, before they make any file.
bool ToolsPresent() {
    return vqtesting::RequireTool(vqtesting::kPgnExtractTool) && vqtesting::RequireTool(kPython);
}

// Treats an export handle as the driver behind it. The handle must be non-null and still open.
TBaseDriver& Driver(TDbBase* base) {
    return *reinterpret_cast<TBaseDriver*>(base);
}

// Columns of the generator's expectations.
enum {
    // The values index the tab-separated columns of the .expect file, so their order has to match
    // what the script writes.
    kWhite,
    kBlack,
    kEvent,
    kSite,
    kAnnotator,
    kSource,
    kRound,
    kDate,
    kResult,
    kWhiteElo,
    kBlackElo,
    kEco,
    // "game" marks an ordinary game and "text" a guiding text; the test of the frames expects any
    // value but "game" to read as deleted.
    kKind,
    kFen
};

using TRows = std::vector<std::vector<std::string>>;

// Writes folder/leaf.cbh and its members (and .expect) from the PGN file;
// the expectations.
TRows MakeBase(const std::string& pgn, const std::string& folder, const std::string& leaf,
               const std::vector<std::string>& options = {}) {
    // The PGN file is first turned into long algebraic text by pgn-extract, and the Python script
    // builds the base members from that.
    const std::string lalg = folder + "/" + leaf + ".lalg";
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failure
    // the function goes on, so the tests' own size checks have to catch an empty or short table.
    EXPECT_EQ(vqtesting::RunTool(
                  {vqtesting::kPgnExtractTool, "--allownullmoves", "-Wlalg", "-s", "-w1000", pgn}, lalg),
              0);
    std::vector<std::string> args = {kPython, VQ_SOURCE_DIR "/tools/testbases/make_cbh_base.py", lalg,
                                     folder + "/" + leaf};
    args.insert(args.end(), options.begin(), options.end());
    // Starts as a failure, so a tool that never ran does not pass for a success.
    int status = -1;
    const std::string said = vqtesting::Capture(args, &status);
    EXPECT_EQ(status, 0) << said;
    TRows rows;
    std::istringstream lines(vqtesting::ReadText(folder + "/" + leaf + ".expect"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::size_t at = 0;
        // Splits at tabs and keeps empty columns: "a", two tabs and "b" give "a", "" and "b". The
        // part after the last tab is added below the loop, so an empty last column, such as a
        // missing FEN, still has its place in the row.
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            row.push_back(line.substr(at, tab - at));
        row.push_back(line.substr(at));
        rows.push_back(row);
    }
    return rows;
}

// Cuts a FEN to board, side to move and castling rights, leaving out the en passant square and
// both counters. An empty text stays empty; joined blindly, it would become two spaces and no
// longer equal "".
std::string FirstThree(const std::string& fen) {
    std::istringstream in(fen);
    std::string a, b, c;
    in >> a >> b >> c;
    return fen.empty() ? "" : a + " " + b + " " + c;
}

// Per game of a PGN file: its tags as pgn-extract reads them and the moves
// text it writes without tags and move numbers (lines joined).
struct TPgnGame {
    // Values by tag name with the PGN escapes removed. A tag given twice keeps the later value.
    std::map<std::string, std::string> tags;
    std::string moves;
};

// Both the source file and the exported file pass through the same tool with the same options, so
// differences of layout drop out before the comparison.
std::vector<TPgnGame> PgnGames(const std::string& file) {
    int status = -1;
    const std::string all = vqtesting::Capture(
        {vqtesting::kPgnExtractTool, "--allownullmoves", "-s", "--nomovenumbers", "-w1000", file}, &status);
    EXPECT_EQ(status, 0);
    std::vector<TPgnGame> games;
    std::istringstream lines(all);
    bool inMoves = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) == 0) {
            // A tag line opens a new game if it is the first one or if moves came before it; the
            // other tag lines belong to the current game.
            if (inMoves || games.empty()) games.emplace_back();
            inMoves = false;
            // For [White "Tal"] this finds the space before the quote: the name is what lies
            // between the bracket and q, the value starts two characters after q.
            const std::size_t q = line.find(" \"");
            std::string value;
            // Runs up to the last quote of the line, so quotes inside the value survive. A
            // backslash is skipped and the next character taken as it is, which turns \" into a
            // plain quote.
            for (std::size_t i = q + 2; i < line.rfind('"'); ++i)
                value += line[i] == '\\' ? line[++i] : line[i];
            games.back().tags[line.substr(1, q - 1)] = value;
        } else if (!line.empty() && !games.empty()) {
            // Lines of moves are joined with one space, so the place where the tool wraps a long
            // game does not matter. Text before the first tag is ignored.
            inMoves = true;
            games.back().moves += (games.back().moves.empty() ? "" : " ") + line;
        }
    }
    return games;
}

// A tag's value with the PGN forms of "unknown" as "" (a rating of 0 is
// none).
std::string Tag(const TPgnGame& game, const std::string& name) {
    // Looks the tag up with find, since operator[] would need a map that may be changed and would
    // add the missing name.
    const auto found = game.tags.find(name);
    if (found == game.tags.end()) return "";
    const std::string& v = found->second;
    // Zero stands for "none" in the rating tags alone; a Round of "0" stays as it is.
    if (v == "0" && name.find("Elo") != std::string::npos) return "";
    return v == "?" || v == "-" || v == "????.??.??" ? "" : v;
}

// The library record's text of a reference field ("" for none).
std::string Library(TDbRecord& record, std::int32_t i) {
    // A negative number means no reference, so it is tested along with the pointer before the
    // library record is touched.
    const TDbField& ref = record.GetField(i);
    const auto* library = static_cast<const TDbRecord*>(ref.ValuePtr());
    return ref.GetInt() < 0 || !library ? "" : library->GetField(0).AsText().ToStdString();
}

// The first three fields of the FEN of a game's set-up start, or "".
std::string StartOf(VQGM_Game* game) {
    // Writes the game as PGN and picks the FEN tag out of the text. "(none)" stands for a failed
    // write, which keeps it apart from "", a game from the normal start.
    const char* text = nullptr;
    uint32_t length = 0;
    if (!GameWritePgn(game, &text, &length)) return "(none)";
    const std::string pgn(text, length);
    const std::size_t at = pgn.find("[FEN \"");
    // The marker [FEN " is six characters long, so the value begins at at + 6 and its length is
    // the closing quote's position less that start.
    return at == std::string::npos ? "" : FirstThree(pgn.substr(at + 6, pgn.find('"', at + 6) - at - 6));
}

class CbhGenerated : public NativeExportTest {
protected:
    // A native base of the .cbh fields holding every game of the base; its
    // libraries have one key each (the lists' patterns key every field).
    TDbBase* NativeCopy(TDbBase* cbh, const std::string& name) {
        // The 2 marks the key field of a library. With the name alone as key, entries are told
        // apart by name and not by place, date or publisher.
        TPatternBuilder players, events, annotators, sources, p;
        players.Add(1, "~3", "", 2);
        events.Add(1, "~16", "", 2).Add(1, "~11").Add(3, "~15", "F");
        annotators.Add(1, "~3", "", 2);
        sources.Add(1, "~21", "", 2).Add(1, "Publisher").Add(3, "~15", "F");
        // The fields stand in the order of the .cbh base's own pattern, so index 4 is the
        // annotator and index 12 the moves in both.
        p.Add(0, "~1", "Players", 0, &players)
            .Add(0, "~2", "Players", 0, &players)
            .Add(0, "~16", "Events", 0, &events)
            .Add(3, "~15", "F")
            .Add(0, "~20", "Annotators", 0, &annotators)
            .Add(0, "~21", "Source", 0, &sources)
            .Add(5, "~14")
            .Add(6, "~17")
            .Add(2, "~9", "2u")
            .Add(2, "~10", "2u")
            .Add(7, "~18")
            .Add(0, "~11", "Events", 0, &events)
            .Add(4, "~22");
        TDbBase* native = Base_BaseCreate(name.c_str(), p.Get(), 0);
        EXPECT_NE(native, nullptr) << LastError();
        // The check above does not stop the function, so this return keeps a failed creation from
        // being used. On success the caller owns the handle and has to destroy it.
        if (!native) return nullptr;
        const std::int32_t count = Base_GetBaseLength(cbh);
        auto all = TDbSubset::CreateTmp(count);
        // A start of 0 with a length of -1 includes all records, which is why the append has to
        // return the full count.
        all->IncludeRange(0, -1);
        // The records are appended in order, so a game has the same number in both bases. The
        // search test relies on that when it compares record numbers.
        EXPECT_EQ(Driver(cbh).AppendAnother(all.get(), Driver(native), 0, 0, nullptr), count) << LastError();
        return native;
    }
};

// Every frame option: the record count, games, deleted games and texts
// told apart, the names through the lists, the set-up starts.
TEST_F(CbhGenerated, EveryFrameReadsAsWritten) {
    // Builds the same PGN games four times with different script options. The first, plain run
    // supplies the moves that the header and filler runs are compared with.
    if (!ToolsPresent()) return;
    struct Case {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"plain", {}},
        {"32-byte list headers, hidden records", {"--header32", "--hidden"}},
        {"deleted games and guiding texts", {"--deleted", "2,5", "--texts", "0,3,99"}},
        {"a block above 65,535 bytes", {"--filler", "70000"}},
    };
    std::vector<std::string> plainMoves;
    int n = 0;
    for (const Case& c : cases) {
        const std::string leaf = "F" + std::to_string(n++);
        const TRows rows = MakeBase(kTagged, folder_.Path(), leaf, c.options);
        TDbBase* base = Base_BaseOpen((folder_ / leaf).c_str(), 5);
        ASSERT_NE(base, nullptr) << c.name << " " << LastError();
        // Deleted games and guiding texts are rows of the expectations too, so they count in the
        // base's length.
        ASSERT_EQ(Base_GetBaseLength(base), static_cast<int>(rows.size())) << c.name;
        TDbRecordPattern pattern;
        Driver(base).GetRecordPattern(pattern);
        TDbRecord record(pattern);
        int setUps = 0;
        std::vector<std::string> moves;
        for (std::int32_t r = 0; r < Base_GetBaseLength(base); ++r) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            // The export does not tell a deleted game from a guiding text: both give 1. The read
            // below separates them, as a deleted game reads with code 0 and a text fails with 812.
            EXPECT_EQ(Base_IsDeleted(base, r), row[kKind] == "game" ? 0 : 1) << c.name << " record " << r;
            // A guiding text's block is no game: its Moves field reports 812.
            std::uint32_t code = 0;
            try {
                // The driver is called directly, so an error arrives as an exception and its code
                // can be compared.
                Driver(base).Read(r, record);
            } catch (const fException& e) {
                code = e.GetCode();
            }
            if (row[kKind] == "text") {
                EXPECT_EQ(code, 812u) << c.name << " record " << r;
                // The rest of the loop compares fields and moves, which a text record does not
                // deliver.
                continue;
            }
            ASSERT_EQ(code, 0u) << c.name << " record " << r;
            EXPECT_EQ(Library(record, 0), row[kWhite]) << c.name << " record " << r;
            EXPECT_EQ(Library(record, 1), row[kBlack]) << c.name << " record " << r;
            EXPECT_EQ(Library(record, 2), row[kEvent]) << c.name << " record " << r;
            EXPECT_EQ(Library(record, 4), "") << "a blank annotator is hidden";
            auto& chess = static_cast<TDbChessField&>(record.GetField(12));
            EXPECT_EQ(StartOf(chess.GetGame()), FirstThree(row[kFen])) << c.name << " record " << r;
            // Adds 1 for a game with a FEN in its row. The total of 5 below shows that the set-up
            // branch is really exercised, and equally often in all four runs.
            setUps += !row[kFen].empty();
            const char* text = nullptr;
            uint32_t length = 0;
            ASSERT_TRUE(GameWritePgn(chess.GetGame(), &text, &length)) << c.name << " record " << r;
            // Copies the text by its length into a string of the test's own, as the comparison
            // happens after further games have been read into the same record.
            moves.emplace_back(text, length);
        }
        EXPECT_EQ(setUps, 5) << c.name;
        // The plain case must stay first: it fills plainMoves, and the branch below may then look
        // at options[0], which does not exist for the plain case.
        if (plainMoves.empty()) {
            plainMoves = moves;
        } else if (c.options[0] != "--deleted") {
            EXPECT_EQ(moves, plainMoves) << c.name;
        }
        if (c.options.size() == 2 && c.options[0] == "--filler") {
            // The filler alone accounts for 70000 bytes and the game's own bytes come on top, so a
            // complete block has to be larger than that.
            EXPECT_GT(static_cast<TCbhBase&>(Driver(base)).ReadGameData(0).size(), 70000u)
                << "the block whole";
        }
        Base_BaseDestroy(base);
    }
    EXPECT_EQ(LastError(), "");
}

// Damaged Players lists: the base reads, the references through the list
// read -1, a cycle ends.
TEST_F(CbhGenerated, DamagedListsEnd) {
    // Damages the Players list in three ways and compares it with an undamaged base made from the
    // same games. A walk that followed the cycle without end would hang here.
    if (!ToolsPresent()) return;
    struct Case {
        const char* damage;
        // With the root gone or out of range, the list shows nothing. In the cyclic list all
        // players are still met, so its length equals the plain base's.
        std::int32_t players;  // records the list shows, -1: those of the plain base
    } cases[] = {{"root-none", 0}, {"root-outside", 0}, {"cycle", -1}};
    const TRows plain = MakeBase(kAnnotated, folder_.Path(), "plain");
    TDbBase* good = Base_BaseOpen((folder_ / "plain").c_str(), 5);
    ASSERT_NE(good, nullptr) << LastError();
    TDbBase* goodPlayers = Base_EmbeddedBaseOpen(good, "Players");
    // Counted in the open list and not taken from the rows, so the cycle case is measured against
    // what the same reader shows for intact files.
    const int allPlayers = Base_GetBaseLength(goodPlayers);
    Base_BaseDestroy(goodPlayers);
    Base_BaseDestroy(good);
    for (const Case& c : cases) {
        const TRows rows = MakeBase(kAnnotated, folder_.Path(), c.damage, {"--damage", c.damage});
        TDbBase* base = Base_BaseOpen((folder_ / c.damage).c_str(), 5);
        ASSERT_NE(base, nullptr) << c.damage << " " << LastError();
        TDbBase* players = Base_EmbeddedBaseOpen(base, "Players");
        ASSERT_NE(players, nullptr) << c.damage << " " << LastError();
        EXPECT_EQ(Base_GetBaseLength(players), c.players < 0 ? allPlayers : c.players) << c.damage;
        TDbRecordPattern pattern;
        Driver(base).GetRecordPattern(pattern);
        TDbRecord record(pattern);
        for (std::int32_t r = 0; r < Base_GetBaseLength(base); ++r) {
            // Not wrapped in a try: a damaged list must not make the game unreadable, and an
            // exception here fails the test.
            Driver(base).Read(r, record);
            // With an empty list the reference has no record to name, so the text is "". The event
            // has to stay right in all three cases, because the damage is confined to the Players
            // list.
            EXPECT_EQ(Library(record, 0), c.players == 0 ? "" : rows[static_cast<std::size_t>(r)][kWhite])
                << c.damage << " game " << r;
            EXPECT_EQ(Library(record, 2), rows[static_cast<std::size_t>(r)][kEvent]) << c.damage;
        }
        Base_BaseDestroy(players);
        Base_BaseDestroy(base);
    }
    EXPECT_EQ(LastError(), "");
}

// The generated base into a native base (its lists become the native
// base's libraries) and that into a PGN base: the moves text of every game
// is its source's, set-up starts keep board, side and castling, and the
// tags are those the generator stored.
TEST_F(CbhGenerated, GamesTravelThroughNativeAndPgnBases) {
    if (!ToolsPresent()) return;
    struct Case {
        // A reference member, so the string has to outlive the table. Both sources are constants
        // at namespace scope.
        const std::string& source;
        std::vector<std::string> options;
    } cases[] = {{kTagged, {"--hidden", "--header32"}}, {kAnnotated, {}}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string leaf = "R" + std::to_string(n++);
        const TRows rows = MakeBase(c.source, folder_.Path(), leaf, c.options);
        TDbBase* cbh = Base_BaseOpen((folder_ / leaf).c_str(), 5);
        ASSERT_NE(cbh, nullptr) << LastError();
        TDbBase* native = NativeCopy(cbh, folder_ / (leaf + "-native"));
        ASSERT_NE(native, nullptr);
        TPatternBuilder tags;
        // The names are text fields here, not references as in the native base, so the append has
        // to resolve each library entry into its text.
        tags.Add(1, "~16")
            .Add(1, "~11")
            .Add(3, "~15", "F")
            .Add(6, "~17")
            .Add(1, "~1")
            .Add(1, "~2")
            .Add(5, "~14");
        tags.Add(2, "~9", "2u").Add(2, "~10", "2u").Add(7, "~18").Add(1, "~20").Add(1, "~21").Add(4, "~22");
        // Type 2 creates a PGN base; NativeCopy passes 0 for a native one.
        TDbBase* pgn = Base_BaseCreate((folder_ / (leaf + "-pgn")).c_str(), tags.Get(), 2);
        ASSERT_NE(pgn, nullptr) << LastError();
        const int count = Base_GetBaseLength(cbh);
        auto all = TDbSubset::CreateTmp(count);
        all->IncludeRange(0, -1);
        // Each name once in the native base's libraries.
        TDbBase* players = Base_EmbeddedBaseOpen(native, "Players");
        ASSERT_NE(players, nullptr) << LastError();
        // White and Black share one library, so a player who appears on both sides or in several
        // games counts once. The set gives the number of distinct names to expect.
        std::set<std::string> names;
        for (const auto& row : rows) names.insert(row[kWhite]), names.insert(row[kBlack]);
        EXPECT_EQ(Base_GetBaseLength(players), static_cast<int>(names.size()));
        Base_BaseDestroy(players);
        EXPECT_EQ(Driver(native).AppendAnother(all.get(), Driver(pgn), 0, 0, nullptr), count) << LastError();
        // The bases are closed before pgn-extract reads the exported file, so the comparison sees
        // what has been written to disk.
        Base_BaseDestroy(pgn);
        Base_BaseDestroy(native);
        Base_BaseDestroy(cbh);

        const auto source = PgnGames(c.source);
        const auto copied = PgnGames(folder_ / (leaf + "-pgn.pgn"));
        // The loop below indexes three tables with one number, so a difference in size has to stop
        // the test here.
        ASSERT_EQ(copied.size(), source.size());
        ASSERT_EQ(rows.size(), source.size());
        for (std::size_t g = 0; g < source.size(); ++g) {
            const auto& row = rows[g];
            const TPgnGame& out = copied[g];
            EXPECT_EQ(out.moves, source[g].moves) << leaf << " game " << g;
            // The moves are compared in full, the start position in its first three FEN fields.
            // Tag gives "" for a game without a FEN, so two normal starts are equal.
            EXPECT_EQ(FirstThree(Tag(out, "FEN")), FirstThree(Tag(source[g], "FEN")))
                << leaf << " game " << g;
            // These tags are compared with the script's rows and not with the source, as the rows
            // hold the values as they were stored in the base.
            const std::pair<const char*, int> checked[] = {
                {"White", kWhite},         {"Black", kBlack},       {"Event", kEvent},       {"Site", kSite},
                {"Annotator", kAnnotator}, {"Source", kSource},     {"Round", kRound},       {"Date", kDate},
                {"Result", kResult},       {"WhiteElo", kWhiteElo}, {"BlackElo", kBlackElo}, {"ECO", kEco}};
            for (const auto& [tag, column] : checked)
                EXPECT_EQ(Tag(out, tag), row[static_cast<std::size_t>(column)])
                    << leaf << " game " << g << " " << tag;
        }
    }
    EXPECT_EQ(LastError(), "");
}

// Lists a subset's record numbers in the order of its sequence. A negative number ends the walk,
// and SeqStop closes the sequence before the subset is used again.
std::vector<std::int32_t> Members(TDbSubset& s) {
    std::vector<std::int32_t> out;
    for (std::int32_t r = s.SeqInitBase(0); r >= 0; r = s.SeqNext(false)) out.push_back(r);
    s.SeqStop();
    return out;
}

// The visible record of a name in a list, found by reading every record.
std::int32_t LibraryRecordOf(TBaseDriver& base, const char* list, const std::string& name) {
    // Opens the list anew for the lookup and closes it before returning. The result is the number
    // in this base's list, and -1 if no record has the name.
    TBaseDriver* library = base.OpenEmbeddedBase(TString::Copy(list));
    TDbRecordPattern pattern;
    library->GetRecordPattern(pattern);
    TDbRecord record(pattern);
    std::int32_t found = -1;
    // Ends at the first match. Each read fills the same record object, so its pattern is fetched
    // once.
    for (std::int32_t r = 0; r < library->RecordCount() && found < 0; ++r) {
        library->Read(r, record);
        if (record.GetField(0).AsText().ToStdString() == name) found = r;
    }
    CloseBase(library);
    return found;
}

// Builds a record with a single criteria field, whose type is the field type plus kCritTypeBit. It
// comes back unset, and the caller casts field 0 to the matching criteria class to fill it.
std::unique_ptr<TDbRecord> Criteria(const char* name, std::int32_t type, const char* subtype = "") {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + type;
    desc.name = TString::Copy(name);
    desc.subtype = TString::Copy(subtype);
    pattern.Add(desc);
    return std::make_unique<TDbRecord>(pattern);
}

// Runs four searches, by player, rating, date and position, over the .cbh base and its native
// copy, and expects the same record numbers from both.
TEST_F(CbhGenerated, SearchFindsWhatTheNativeCopyFinds) {
    if (!ToolsPresent()) return;
    MakeBase(kTagged, folder_.Path(), "S", {"--hidden", "--players", "7"});
    TDbBase* cbh = Base_BaseOpen((folder_ / "S").c_str(), 5);
    ASSERT_NE(cbh, nullptr) << LastError();
    TDbBase* native = NativeCopy(cbh, folder_ / "S-native");
    ASSERT_NE(native, nullptr);
    const std::int32_t count = Base_GetBaseLength(cbh);
    using TMake = std::function<std::unique_ptr<TDbRecord>(TBaseDriver&)>;
    // A case holds a function and not a finished criterion because it may depend on the base: the
    // same player can have different record numbers in the two Players lists.
    const std::pair<const char*, TMake> cases[] = {
        {"White Player P00003",
         [](TBaseDriver& base) {
             auto c = Criteria("~1", kLibRefField);
             auto& crit = static_cast<TDbLibRefFieldCrit&>(c->GetField(0));
             TBaseDriver* library = base.OpenEmbeddedBase(TString::Copy("Players"));
             const std::int32_t n = library->RecordCount();
             CloseBase(library);
             // The subset is sized to the list before the one record is included, so the range
             // fits inside it.
             crit.GetSubsetBody().Expand(n);
             crit.GetSubsetBody().IncludeRange(LibraryRecordOf(base, "Players", "Player P00003"), 1);
             return c;
         }},
        {"White rating 1800-2000",
         [](TBaseDriver&) {
             auto c = Criteria("~9", kIntField, "2u");
             auto& range = static_cast<TDbIntFieldCrit&>(c->GetField(0));
             range.SetLength(1);
             // The upper bound comes first, then the lower: 1800 to 2000 is passed as 2000, 1800.
             range.SetPair(0, 2000, 1800);
             return c;
         }},
        {"1990-1995",
         [](TBaseDriver&) {
             auto c = Criteria("~15", kDateField);
             auto& range = static_cast<TDbRangeCrit&>(c->GetField(0));
             range.SetLength(1);
             // Upper bound first again. The lower bound has 0 for month and day, the lowest values
             // a date in 1990 can carry.
             range.SetPair(0, PackDate(1995, 12, 31), PackDate(1990, 0, 0));
             return c;
         }},
        {"position after 1. e4", [](TBaseDriver&) {
             return ChessCriteria(
                 *ExactCriterion("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 3));
         }}};
    auto none = NoCriteria();
    for (const auto& [name, make] : cases) {
        // Both subsets start with all records included and the search narrows them, so each search
        // gets a pair of its own.
        auto s1 = TDbSubset::CreateTmp(count);
        auto s2 = TDbSubset::CreateTmp(count);
        s1->IncludeRange(0, -1);
        s2->IncludeRange(0, -1);
        // The criterion is made from the same base that is searched, which keeps the player's
        // record number valid for that list.
        SearchBase(Driver(cbh), *s1, *make(Driver(cbh)), *none);
        SearchBase(Driver(native), *s2, *make(Driver(native)), *none);
        const auto found = Members(*s1);
        // Equal results alone would prove little: two empty results or two untouched subsets would
        // agree as well. The number found therefore has to lie strictly between 0 and the number
        // of games.
        EXPECT_FALSE(found.empty()) << name;
        EXPECT_LT(found.size(), static_cast<std::size_t>(count)) << name;
        EXPECT_EQ(found, Members(*s2)) << name;
    }
    Base_BaseDestroy(native);
    Base_BaseDestroy(cbh);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
