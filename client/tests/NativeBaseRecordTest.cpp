// Client records over a native base: a base made from the new-base pattern
// with its libraries, players written into its embedded library, games
// appended through client fields and read back; library-reference fields
// and criteria, chess criteria, and a base of a foreign format version.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "client/ClientFieldCrits.h"
#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "client/TLibs.h"
#include "client/TRecord.h"
#include "client/tests/ClientBaseSupport.h"
#include "gamemodule/host/GameListRow.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

// Runs client records against real base files in a temporary folder. CreateBase makes the base
// together with its embedded libraries, WriteLibraryRecord fills those, and the record numbers it
// returns are what the games and criteria refer to. Tests write through client fields, pass the
// raw handle to the library and compare what comes back after reopening. The fixture collects the
// dialogs shown, which should stay empty except where a failure is being provoked.
constexpr int kAppend = 0x10000000;

using test::Info;

// The record pattern of an open base, as a client pattern.
std::unique_ptr<TRecordPattern> PatternOf(TDbBase* base) {
    const TLibraryPattern exported(Base_GetRecordPattern(base));
    return TRecordPattern::CreateFromLibrary(*exported);
}

// Builds the expected move text with the game list's own row builder instead of a literal. An
// empty text leaves the new game without moves, and its row is the expectation for a game that was
// stored without any.
std::string TextOf(const std::string& pgn) {
    VQGM_Game* game = GameCreate();
    GameReadPgn(game, pgn.c_str(), static_cast<std::uint32_t>(pgn.size()));
    vqchess::TGameListRow row;
    vqgm::BuildGameListRow(game, vqchess::TStartMarker{}, row);
    GameDestroy(game);
    return row.Moves;
}

struct TGame {
    int white, black;  // players by the order they were written, -1 none
    const char* whiteElo;
    const char* result;
    const char* date;
    const char* round;
    const char* eco;
    bool withEvent;
    const char* moves;
};

// The texts serve both as input and as the expected output, so they are written in display form,
// such as the blank before a one-digit month. The backslash in the second date keeps the two
// question marks and the slash from forming a trigraph, which would turn into a backslash.
const TGame kGames[] = {
    {0, 1, "2812", "1:0", "12/24/1991", "12.3", "B12", true, "1. e4 c6 2. d4 d5 *"},
    {1, 0, "", "=", " 7/?\?/1999", "5", "", false, "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 *"},
    {2, -1, "2705", "0:1", "", "", "E99", false, ""},
};

class NativeBaseRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // The dates in kGames use slashes, and parsing and display depend on this global format;
        // TearDown sets the default one again.
        SetDateFormat({'/', 0});
        ClientHooks().MessageDlg = [this](const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
            shown_.push_back(text + "|" + std::to_string(kind) + "|" + std::to_string(buttons));
            return 1;
        };
        name_ = folder_ / "games";
    }
    void TearDown() override {
        // Closed here because the client member is still alive at this point. A test that closes
        // the base itself has to null the pointer, or it would be destroyed twice.
        if (base_) Base_BaseDestroy(base_);
        ClientHooks().MessageDlg = nullptr;
        SetDateFormat({});
    }

    // The base of the new-base pattern (kind 0, everything chosen), every
    // library reference carrying its library's pattern; players have a
    // Country field.
    void CreateBase() {
        TNewBaseParams p;
        p.WhiteELO = p.BlackELO = p.Result = p.Date = p.Event = p.ECO = p.Site = p.Round = true;
        p.Source = p.Remark = true;
        p.DateSubtype = 2;
        TNewBasePattern made = BuildNewBasePattern(p);
        TLibInfo& players = made.Libs->Items(made.Libs->IndexOf("Players"));
        // The new pattern is made one field larger, the old fields are copied to their former
        // places and Country takes the last one.
        auto withCountry = std::make_unique<TRecordPattern>(players.Pattern->Count() + 1);
        for (int i = 0; i < players.Pattern->Count(); ++i)
            withCountry->SetField(i, *players.Pattern->Items(i));
        withCountry->SetField(players.Pattern->Count(), Info(kMeaningCountry, stString));
        players.Pattern = std::move(withCountry);
        // This must follow the change to the players pattern: each reference takes a copy, and one
        // taken earlier would lack the Country field.
        for (int i = 0; i < made.Pattern->Count(); ++i) {
            TFieldInfo* f = made.Pattern->Items(i);
            if (f->StorageType != stLibRef) continue;
            // The subtype of a reference is the name of its library, so it finds the pattern to
            // copy; a reference to an unlisted library fails the test.
            const int lib = made.Libs->IndexOf(f->Subtype);
            ASSERT_GE(lib, 0) << f->Subtype;
            f->SubPattern = std::make_unique<TRecordPattern>(*made.Libs->Items(lib).Pattern);
        }
        base_ = Base_BaseCreate(name_.c_str(), made.Pattern->ToLibraryPattern().get(), 0);
        ASSERT_NE(base_, nullptr);
    }

    // Appends a record to the embedded base `library` with the texts by
    // meaning; its record number.
    int WriteLibraryRecord(const char* library,
                           const std::vector<std::pair<std::uint8_t, std::string>>& texts) {
        TDbBase* lib = Base_EmbeddedBaseOpen(base_, library);
        EXPECT_NE(lib, nullptr) << library;
        if (!lib) return -1;
        int number = -1;
        {
            TRecord r(*PatternOf(lib));
            for (const auto& [m, text] : texts) r.FieldByMeaning(m)->SetText(text);
            const int position = Base_Write(lib, kAppend, r.Handle());
            // Base_Write gives a position in sorted order, while references hold record numbers.
            // Karpov, written after Kasparov, sorts to position 0 but has number 1.
            number = Base_UnsortedFromSorted(lib, position);
        }
        Base_BaseDestroy(lib);
        return number;
    }

    void Reopen() {
        // Closing and opening again makes the following reads come from the stored files and not
        // from the state of the writing handle.
        Base_BaseDestroy(base_);
        base_ = Base_BaseOpen(name_.c_str(), 0);
        ASSERT_NE(base_, nullptr);
    }

    // Members are destroyed in reverse order, so the client goes first and the folder last; the
    // base must already be closed by TearDown.
    vqtesting::TempFolder folder_{"vq-client-base"};
    std::string name_;
    TDbBase* base_ = nullptr;
    std::vector<std::string> shown_;
    TDatabaseClient client_;
};

TEST_F(NativeBaseRecord, GamesWrittenThroughFieldsReadBackAsSet) {
    CreateBase();
    // The braced list is evaluated in order, so Kasparov is stored first, then Karpov, then Tal,
    // matching the indexes used in kGames.
    const int players[] = {
        WriteLibraryRecord("Players", {{kMeaningName, "Kasparov Garry"}, {kMeaningCountry, "RUS"}}),
        WriteLibraryRecord("Players", {{kMeaningName, "Karpov Anatoly"}}),
        WriteLibraryRecord("Players", {{kMeaningName, "Tal Mikhail"}, {kMeaningCountry, "LAT"}})};
    EXPECT_EQ(players[0], 0);
    EXPECT_EQ(players[1], 1);
    const int event = WriteLibraryRecord("Events", {{kMeaningEvent, "Linares"}});

    {
        TRecord game(*PatternOf(base_));
        for (const TGame& g : kGames) {
            // The same record is reused for each game. The third game has no moves and skips the
            // PGN reader, so without this it would keep the moves of the second.
            game.Clear();
            // An index of -1 makes the reference empty; the third game has no Black player and the
            // second and third have no event.
            static_cast<TLibRefField*>(game.FieldByMeaning(kMeaningWhite))
                ->SetIndex(g.white < 0 ? -1 : players[g.white]);
            static_cast<TLibRefField*>(game.FieldByMeaning(kMeaningBlack))
                ->SetIndex(g.black < 0 ? -1 : players[g.black]);
            static_cast<TLibRefField*>(game.FieldByMeaning(kMeaningEvent))
                ->SetIndex(g.withEvent ? event : -1);
            game.FieldByMeaning(kMeaningWhiteELO)->SetText(g.whiteElo);
            game.FieldByMeaning(kMeaningResult)->SetText(g.result);
            game.FieldByMeaning(kMeaningDate)->SetText(g.date);
            game.FieldByMeaning(kMeaningRound)->SetText(g.round);
            game.FieldByMeaning(kMeaningECO)->SetText(g.eco);
            const std::string pgn = g.moves;
            VQGM_Game* body = static_cast<TChessField*>(game.FieldByMeaning(kMeaningMoves))->GetBody();
            if (!pgn.empty()) {
                ASSERT_NE(GameReadPgn(body, pgn.c_str(), static_cast<std::uint32_t>(pgn.size())), 0);
            }
            EXPECT_TRUE(game.IsChanged());
            // Base_Write sees only the raw handle, so the client record is told of the write by
            // this call before it and DoAfterWrite behind it. Reading below is bracketed in the
            // same way.
            game.DoBeforeWrite(-1);
            EXPECT_GE(Base_Write(base_, kAppend, game.Handle()), 0);
            game.DoAfterWrite(-1);
        }
    }
    Reopen();
    ASSERT_EQ(Base_GetBaseLength(base_), 3);

    TRecord game(*PatternOf(base_));
    // Reading loads the referenced library records.
    for (int i = 0; i < game.Count(); ++i) {
        TField* f = game.Fields(i);
        // Clears bit 0 alone and keeps the other flags. It has to happen before the first read to
        // take effect there.
        if (f && f->StorageType() == stLibRef) f->SetFlags(f->GetFlags() & ~1);
    }
    int changes = 0;
    game.OnChange = [&](TRecord&) { ++changes; };
    // A full player text carries the country in brackets; Karpov was stored without one and so
    // gets no brackets.
    const std::string names[] = {"Kasparov Garry (RUS)", "Karpov Anatoly", "Tal Mikhail (LAT)"};
    for (int i = 0; i < 3; ++i) {
        const TGame& g = kGames[i];
        game.DoBeforeRead(i);
        ASSERT_EQ(Base_Read(base_, i, game.Handle()), 1) << i;
        game.DoAfterRead(i);
        EXPECT_FALSE(game.IsChanged()) << i;
        // Black's rating and the site were never set, so they must read back empty and not hold
        // something from a neighbouring field.
        const std::pair<std::uint8_t, std::string> expected[] = {
            {kMeaningWhite, g.white < 0 ? "" : names[g.white]},
            {kMeaningBlack, g.black < 0 ? "" : names[g.black]},
            {kMeaningEvent, g.withEvent ? "Linares" : ""},
            {kMeaningWhiteELO, g.whiteElo},
            {kMeaningBlackELO, ""},
            {kMeaningResult, g.result},
            {kMeaningDate, g.date},
            {kMeaningRound, g.round},
            {kMeaningECO, g.eco},
            {kMeaningSite, ""},
            {kMeaningMoves, TextOf(g.moves)},
        };
        for (const auto& [m, text] : expected)
            EXPECT_EQ(game.FieldByMeaning(m)->AsText(), text) << "game " << i << ", " << ClientMeaningName(m);
    }
    // The loop ended on the third game, so the first is read again before its White field is
    // examined.
    game.DoBeforeRead(0);
    ASSERT_EQ(Base_Read(base_, 0, game.Handle()), 1);
    game.DoAfterRead(0);
    auto* white = static_cast<TLibRefField*>(game.FieldByMeaning(kMeaningWhite));
    EXPECT_EQ(white->GetIndex(), players[0]);
    // The short form cuts the first name to its initial and leaves out the country; the long form
    // keeps both.
    EXPECT_EQ(white->DisplayText(false), "Kasparov G.");
    EXPECT_EQ(white->DisplayText(true), "Kasparov Garry (RUS)");
    EXPECT_EQ(LibraryRecordText(kMeaningWhite, white->LibraryRecord(), true), "Kasparov Garry (RUS)");
    EXPECT_EQ(white->LibraryRecord().FieldByMeaning(kMeaningCountry)->AsText(), "RUS");

    // Changed flags: set twice, one change; a read clears them.
    changes = 0;
    white->SetChanged(true);
    white->SetChanged(true);
    EXPECT_EQ(changes, 1);
    white->SetIndex(players[1]);
    EXPECT_EQ(white->AsText(), "Karpov Anatoly");
    // Nothing is read from the base here: this call alone clears the changed state. Together with
    // SetIndex it raises the count from 1 to 2.
    game.DoAfterRead(0);
    EXPECT_FALSE(game.IsChanged());
    EXPECT_EQ(changes, 2);

    // A copy from another reference takes its number; none empties.
    TRecord other(*PatternOf(base_));
    auto* black = static_cast<TLibRefField*>(other.FieldByMeaning(kMeaningBlack));
    // Black takes over White's current reference, number 1 since the SetIndex above, although the
    // two fields belong to different records.
    black->Assign(*white);
    EXPECT_EQ(black->GetIndex(), players[1]);
    EXPECT_TRUE(black->Changed());
    white->SetIndex(-1);
    EXPECT_EQ(white->AsText(), "");
    EXPECT_EQ(white->DisplayText(false), "");
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(shown_.empty()) << shown_.front();
}

TEST_F(NativeBaseRecord, LibraryCriteriaHoldRecordNumbersAndCopyThem) {
    CreateBase();
    // Stored in this order; sorted by name Karpov (1), Kasparov (0), Tal (2).
    for (const char* name : {"Kasparov Garry", "Karpov Anatoly", "Tal Mikhail"})
        WriteLibraryRecord("Players", {{kMeaningName, name}});
    TDbBase* players = Base_EmbeddedBaseOpen(base_, "Players");
    ASSERT_NE(players, nullptr);
    // Confirms that sorted position and record number differ here: position 0 is record 1.
    // Otherwise the subset checks below could not tell the two apart.
    ASSERT_EQ(Base_UnsortedFromSorted(players, 0), 1);

    TFieldInfo crit = Info(kMeaningWhite, stLibRefCrit, "Players");
    crit.SubPattern = PatternOf(players);
    TRecordPattern pattern(1);
    pattern.SetField(0, crit);
    TRecord a(pattern), b(pattern);
    auto* ca = static_cast<TCoreLibRefFieldCrit*>(a.Fields(0));
    auto* cb = static_cast<TCoreLibRefFieldCrit*>(b.Fields(0));
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->AsText(), "");
    // A criterion on a library reference takes no text: the call changes nothing and does not mark
    // the field.
    ca->SetText("Kasparov");
    EXPECT_FALSE(ca->Changed());

    // The library base comes before the subset because turning sorted positions into record
    // numbers needs it.
    ca->SetLibraryBase(players);
    auto sorted = TSubSet::CreateTemporary(3);
    // The range covers position 0 alone, as the count of 1 below confirms. It is held as record
    // number 1.
    sorted->IncludeRange(0, 1);  // Karpov
    ca->SetSubset(*sorted);
    EXPECT_TRUE(ca->Changed());
    EXPECT_EQ(ca->Subset().Count(), 1);
    EXPECT_EQ(ca->Subset().BaseNum(0), 1) << "Karpov's record number";

    // The copy keeps the record numbers (read as sorted positions they would
    // name Kasparov).
    b.DoAfterRead(-1);
    cb->Assign(*ca);
    EXPECT_TRUE(cb->Changed());
    EXPECT_EQ(cb->LibraryBase(), players);
    ASSERT_EQ(cb->Subset().Count(), 1);
    EXPECT_EQ(cb->Subset().BaseNum(0), 1);
    Base_BaseDestroy(players);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
}

TEST_F(NativeBaseRecord, ChessCriteriaCopyThemselves) {
    TRecordPattern pattern(1);
    pattern.SetField(0, Info(kMeaningMoves, stChessCrit));
    TRecord a(pattern), b(pattern);
    auto* ca = static_cast<TCoreChessFieldCrit*>(a.Fields(0));
    auto* cb = static_cast<TCoreChessFieldCrit*>(b.Fields(0));
    ASSERT_TRUE(ca && cb);

    ca->SetNVariations(3);
    EXPECT_FALSE(ca->Changed()) << "the number of variations marks nothing";
    ca->SetStartPos(true);
    EXPECT_TRUE(ca->Changed());
    ca->SetAnyCom(true);
    // The length is set before the pairs and makes indexes 0 and 1 valid; each pair is given as
    // upper and then lower bound.
    ca->SetLength(2);
    ca->SetPair(0, 40, 20);
    ca->SetPair(1, 90, 60);
    // Set on the raw handle, past the client's own setters, so the copy must carry over more than
    // the properties used above.
    ChessFieldCrit_SetRestInfo(ca->Handle(), 1, 0, 0, 0, 2, 1);
    EXPECT_EQ(ca->AsText(), "");

    b.DoAfterRead(-1);
    cb->Assign(*ca);
    EXPECT_TRUE(cb->Changed());
    EXPECT_EQ(cb->GetNVariations(), 3);
    EXPECT_TRUE(cb->GetStartPos());
    EXPECT_TRUE(cb->GetAnyCom());
    ASSERT_EQ(cb->GetLength(), 2);
    std::int32_t upper = 0, lower = 0;
    cb->GetPair(1, upper, lower);
    EXPECT_EQ(upper, 90);
    EXPECT_EQ(lower, 60);
    int normal = 0, advanced = 0, alternative = 0, sides = 0, variations = 0;
    ChessFieldCrit_GetRestInfo(cb->Handle(), &normal, &advanced, &alternative, &sides, &variations);
    EXPECT_EQ(normal, 1) << "the whole library criterion is copied";
    EXPECT_EQ(sides, 2);
    EXPECT_EQ(variations, 1);

    // A pair past the length is the library's fatal error.
    EXPECT_THROW(cb->GetPair(2, upper, lower), EDBEngine);
    // Other criteria copy nothing from it.
    TRecordPattern ints(1);
    ints.SetField(0, Info(kMeaningWhiteELO, stIntCrit));
    TRecord c(ints);
    // Source and target are criteria of different types, so the range criterion keeps its length
    // of 0.
    c.Fields(0)->Assign(*ca);
    EXPECT_EQ(static_cast<TRangeFieldCrit*>(c.Fields(0))->GetLength(), 0);
}

TEST_F(NativeBaseRecord, AForeignVersionIsShownOnceAndGivesNoBase) {
    CreateBase();
    Base_BaseDestroy(base_);
    // The pointer is cleared because TearDown would otherwise close this base a second time.
    base_ = nullptr;
    const std::string rvx = name_ + ".rvx";
    std::string bytes;
    {
        std::ifstream in(rvx, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The byte changed next has index 50 + 34 = 84, so the file needs at least 85 bytes.
    ASSERT_GT(bytes.size(), 84u);
    bytes[50 + 34] = '2';  // the version in the second banner
    // The temporary stream is flushed and closed at the end of this statement, so the changed byte
    // is on file before the base is opened.
    std::ofstream(rvx, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));

    // This failure does not throw even though a client is alive: the open gives null and the error
    // goes to the dialog hook.
    EXPECT_EQ(Base_BaseOpen(name_.c_str(), 0), nullptr);
    ASSERT_EQ(shown_.size(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with this message; more may
    // follow it.
    EXPECT_EQ(shown_[0].rfind("Error # 904\nBASE: Unsupported base format version", 0), 0u) << shown_[0];
    EXPECT_NE(shown_[0].find("|1|4"), std::string::npos) << shown_[0];
}

}  // namespace
}  // namespace vqclient
