// Reference bases (type 4) through the exports: a native base whose main
// file is read-only opens as one, reads as itself, keeps its count, refuses
// writes, keeps its position tree beside the reference file (or reads the
// base's own pair), appends through the native fast path, gives its short
// information, refuses references it cannot follow, and forwards its
// embedded bases to those of the referenced base.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/bases/TRefBase.h"
#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TBaseDriver.h"
#include "testing/ModelBoard.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

// Each list gives a different number of first moves: these games all begin 1. e4, so a tree over
// them has one continuation from the start position, while kOtherGames begins with d4, c4 and Nf3
// and gives three. The tests tell from that 1 or 3 whose tree was read. Each game is three plies
// long.
const std::vector<const char*> kKingPawnGames = {"1. e4 e5 2. Nf3", "1. e4 c5 2. Nf3", "1. e4 e6 2. d4"};
const std::vector<const char*> kOtherGames = {"1. d4 d5 2. c4", "1. c4 e5 2. Nc3", "1. Nf3 d5 2. g3"};

// Writes one record per game, naming White "P0", "P1" and so on, so a reader can match a record to
// its index. The base is closed before the name is returned, so callers can change its mode or
// copy its files at once. ASSERT macros need a void function, hence EXPECT here.
std::string MakeGames(const std::string& b, const std::vector<const char*>& games) {
    TPatternBuilder p;
    p.Add(1, "White").Add(4, "~22");
    TDbBase* base = Base_BaseCreate(b.c_str(), p.Get(), 0);
    EXPECT_NE(base, nullptr);
    {
        TRecord record(p.Get());
        for (std::size_t i = 0; i < games.size(); ++i) {
            StringField_SetStr(record.Field(0), ("P" + std::to_string(i)).c_str());
            SetGame(record.Field(1), games[i]);
            // The index 0x10000000 appends: on a base of three records the same call returns 3,
            // the new record's index, in TheCountIsTakenAtTheOpen.
            Base_Write(base, 0x10000000, record.Get());
        }
    }
    Base_BaseDestroy(base);
    return b;
}

// Changes the mode of the main file alone; the base's other files stay writable. A failed ASSERT
// here returns from this helper, not from the test that called it.
void MakeReadOnly(const std::string& b) {
    ASSERT_EQ(::chmod((b + ".rvx").c_str(), 0444), 0);
}

// The set removes the unspecified order of directory_iterator, so two listings compare directly.
// It holds names alone: an added or removed file shows up, a file with changed contents does not.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
    return out;
}

// The number of continuations from the start position.
int StartContinuations(TDbBase* base) {
    const int n = Base_GetBaseLength(base);
    TDbSubsetHandle* filter = Subset_CreateTmp(n);
    TDbSubsetHandle* result = Subset_CreateTmp(n);
    // The pair 0, -1 selects the whole range: with a subset of three, the append tests below copy
    // three records.
    Subset_IncludeRange(filter, 0, -1);
    const vqtesting::TModelBoard board = vqtesting::BoardOfFen(vqtesting::kStartFen);
    TDbPosStat* stat =
        Base_GetPositionStats(base, filter, result, reinterpret_cast<const signed char*>(board.data()), 1);
    // A failed call gives -1, which cannot pass for an expected 1 or 3. The count is read before
    // the statistics are deleted.
    const int count = stat ? PosStat_GetPrevCount(stat) : -1;
    PosStat_Delete(stat);
    Subset_Destroy(filter);
    Subset_Destroy(result);
    return count;
}

// Unpacks the block the export fills: a four-byte count, then the text from offset 4. The buffer
// starts zeroed, so the text reads as empty if the call writes nothing.
std::string ShortInfo(int type, const std::string& name, int& count) {
    std::vector<char> out(4 + 260, 0);
    Base_GetShortInfo(type, name.c_str(), out.data());
    std::memcpy(&count, out.data(), 4);
    return out.data() + 4;
}

// Keeps the bases in media_ apart from the program folder, where references are created, so a test
// can tell which side a file landed on.
class RefBase : public NativeExportTest {
protected:
    void SetUp() override {
        // Must come first: program_ and media_ are built under folder_, which the parent fixture
        // supplies.
        NativeExportTest::SetUp();
        program_ = folder_ / "program";
        media_ = folder_ / "media";
        fs::create_directory(program_);
        fs::create_directory(media_);
        Core_SetProgramPath(program_.c_str());
    }
    void TearDown() override {
        // The program path is set through a global call and would otherwise carry over into the
        // next test after this one's folder is finished with.
        Core_SetProgramPath("");
        NativeExportTest::TearDown();
    }
    // A base handle is the driver's own address under another type; the library tests below cast
    // the other way.
    static TBaseDriver& Driver(TDbBase* base) { return *reinterpret_cast<TBaseDriver*>(base); }
    static std::string RefName(TDbBase* base) {
        // The cast is unchecked, so the handle must belong to a type 4 base. The name is that of
        // the reference, not of the base it refers to.
        return static_cast<TRefForwarder&>(Driver(base)).Name().ToStdString();
    }

    fs::path program_;
    fs::path media_;
};

TEST_F(RefBase, AReadOnlyBaseOpensAsAReferenceAndReadsAsItself) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    MakeReadOnly(b);
    // Type 0 is requested, yet the read-only main file makes the open answer with a type 4 base.
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(base), 4);
    EXPECT_EQ(Driver(base).GetBaseInfo().treeBaseType, 0) << "the information tells the referenced type";
    // rfind with position 0 tests for a prefix. The trailing slash belongs to it, so a folder
    // whose name merely begins with CD-Refer would not match.
    EXPECT_EQ(RefName(base).rfind((program_ / "CD-Refer/").string(), 0), 0u);
    ASSERT_EQ(Base_GetBaseLength(base), 3);
    {
        TRecord record(base);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Base_Read(base, i, record.Get()), 1) << LastError();
            EXPECT_STREQ(StringField_GetStrPtr(record.Field(0)), ("P" + std::to_string(i)).c_str());
            EXPECT_EQ(Plies(record.Field(1)), 3);
        }
        // The two refusals report differently: a write returns -1 and leaves its error for
        // LastError, while the delete toggle below raises a dialog. The deletion mark and the
        // length are then read back to show that nothing changed.
        EXPECT_EQ(Base_Write(base, 0x10000000, record.Get()), -1);
        EXPECT_EQ(LastError(), "Error # 907\nBASE: Unsupported action");
    }
    Base_ToggleDelete(base, 1);
    EXPECT_EQ(LastDialog(), "1 4 Error # 907\nBASE: Unsupported action");
    EXPECT_EQ(Base_IsDeleted(base, 1), 0);
    EXPECT_EQ(Base_GetBaseLength(base), 3);
    Base_BaseDestroy(base);
}

TEST_F(RefBase, TheTreeLandsBesideTheReferenceAndIsRead) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    const std::string c = MakeGames(folder_ / "C", kOtherGames);
    TDbBase* other = Base_BaseOpen(c.c_str(), 0);
    // C stays writable, so it opens natively and its pair gets the .ti0 and .td0 endings. That
    // pair is used further down as a recognisable foreign tree.
    ASSERT_EQ(Base_BuildTree(other), 1) << LastError();
    Base_BaseDestroy(other);
    MakeReadOnly(b);
    // Taken after all setup in the media folder and before the reference is opened, so any
    // difference later comes from the open or the tree build.
    const std::set<std::string> before = Listing(media_);

    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    const std::string ref = RefName(base);
    EXPECT_EQ(Base_CheckTree(base), 0);
    EXPECT_EQ(Base_BuildTree(base), 1) << LastError();
    // The digit in the ending follows the type of the base that built the tree: 4 for the
    // reference, 0 for a native base.
    EXPECT_TRUE(fs::exists(ref + ".ti4"));
    EXPECT_TRUE(fs::exists(ref + ".td4"));
    EXPECT_EQ(Listing(media_), before) << "nothing written beside the base";
    EXPECT_EQ(Base_CheckTree(base), 1);
    EXPECT_EQ(StartContinuations(base), 1) << "1. e4 only";
    // The statistics read the reference's pair: another base's pair there
    // gives that base's continuations.
    fs::copy_file(c + ".ti0", ref + ".ti4", fs::copy_options::overwrite_existing);
    fs::copy_file(c + ".td0", ref + ".td4", fs::copy_options::overwrite_existing);
    // The base stays open while its pair is exchanged, so going from 1 to 3 also shows that the
    // statistics are not answered from the tree read before.
    EXPECT_EQ(StartContinuations(base), 3);
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(RefBase, TheBasesOwnTreePairIsFoundAtTheTreePath) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    const std::string c = MakeGames(folder_ / "C", kOtherGames);
    TDbBase* other = Base_BaseOpen(c.c_str(), 0);
    ASSERT_EQ(Base_BuildTree(other), 1) << LastError();
    Base_BaseDestroy(other);
    // C's tree is placed under B's name on purpose. B's own games would give one continuation, so
    // a result of 3 proves that this pair was read.
    fs::copy_file(c + ".ti0", b + ".ti0");
    fs::copy_file(c + ".td0", b + ".td0");
    MakeReadOnly(b);

    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(base), 4);
    // A tree is reported although none was built through the reference; the next check shows that
    // no pair was made beside the reference either.
    EXPECT_EQ(Base_CheckTree(base), 1);
    EXPECT_FALSE(fs::exists(RefName(base) + ".ti4"));
    EXPECT_EQ(StartContinuations(base), 3) << "the pair beside the base is read";
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

TEST_F(RefBase, TheCountIsTakenAtTheOpen) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    MakeReadOnly(b);
    TDbBase* reference = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(reference, nullptr) << LastError();
    // Write permission returns while the reference is still open. The second open of the same name
    // then yields a native base, so the choice is made at each open and does not disturb handles
    // already out.
    ASSERT_EQ(::chmod((b + ".rvx").c_str(), 0644), 0);
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(base), 0);
    {
        TRecord record(base);
        SetGame(record.Field(1), "1. g3");
        // Three records occupy indices 0 to 2, so the appended one gets 3. The native base then
        // counts 4, while the reference keeps the 3 it saw when opened.
        EXPECT_EQ(Base_Write(base, 0x10000000, record.Get()), 3);
    }
    EXPECT_EQ(Base_GetBaseLength(base), 4);
    EXPECT_EQ(Base_GetBaseLength(reference), 3);
    Base_BaseDestroy(base);
    Base_BaseDestroy(reference);
}

TEST_F(RefBase, AppendingToANativeBaseTakesTheNativePath) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    const std::string copy = folder_ / "Copy";
    for (const char* ext : {".rvx", ".axx", ".dxx", ".emb", ".d00", ".a01", ".d01", ".a02", ".d02"})
        if (fs::exists(b + ext)) fs::copy_file(b + ext, copy + ext);
    // Must follow the copying: copy_file carries the permissions along, so a copy made later would
    // be read-only too and would open as a reference instead of serving as the native source.
    MakeReadOnly(b);
    HostRecorder::RegisterProgress();
    TPatternBuilder p;
    p.Add(1, "White").Add(4, "~22");
    // Appends all three games from one source to a new base and returns the "start" lines of the
    // progress log. They serve as a fingerprint of the path taken, since both paths give the same
    // record count.
    const auto append = [&](const std::string& from, const char* to, int flags) {
        TDbBase* source = Base_BaseOpen(from.c_str(), 0);
        TDbBase* destination = Base_BaseCreate((folder_ / to).c_str(), p.Get(), 0);
        TDbSubsetHandle* all = Subset_CreateTmp(3);
        Subset_IncludeRange(all, 0, -1);
        // Drops what earlier calls and the opening of the two bases may have logged, so the lines
        // collected belong to this append.
        HostRecorder::progress.clear();
        EXPECT_EQ(Base_AppendAnother(source, destination, all, 1, flags, nullptr), 3) << LastError();
        std::vector<std::string> starts;
        for (const std::string& line : HostRecorder::progress)
            if (line.rfind("start ", 0) == 0) starts.push_back(line);
        EXPECT_EQ(Base_GetBaseLength(destination), 3);
        EXPECT_EQ(Base_GetBaseType(source), from == b ? 4 : 0);
        Subset_Destroy(all);
        Base_BaseDestroy(destination);
        Base_BaseDestroy(source);
        return starts;
    };
    const std::vector<std::string> native = append(copy, "D1", 0);
    // Without any start lines, the equality below would hold between two empty lists and prove
    // nothing.
    ASSERT_FALSE(native.empty());
    EXPECT_EQ(append(b, "D2", 0), native);
    // Flag 1 asks for the generic append.
    EXPECT_NE(append(copy, "D3", 2), native);
    // The value 2 is bit 1 set. With it, the reference too must leave the native path.
    EXPECT_NE(append(b, "D4", 2), native);
    EXPECT_EQ(LastError(), "");
}

TEST_F(RefBase, LibraryServicesReachANativeBaseOnly) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    MakeReadOnly(b);
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    // This reference and the one taken for the destination point into the open bases, so neither
    // may be used once its handle is destroyed.
    auto& reference = static_cast<TRefBase&>(Driver(base));
    TPatternBuilder p;
    p.Add(1, "White").Add(4, "~22");
    TDbBase* destination = Base_BaseCreate((folder_ / "D").c_str(), p.Get(), 0);
    ASSERT_NE(destination, nullptr) << LastError();
    auto& native = static_cast<TNativeBase&>(Driver(destination));
    auto all = TDbSubset::CreateTmp(3);
    all->IncludeRange(0, -1);
    // The last argument and the result differ in meaning: the result is the number of records
    // carried over, three here, which the destination's length confirms.
    EXPECT_EQ(reference.TranslateLibraryRefs(native, *all, 0, nullptr, 4), 3);
    EXPECT_EQ(Base_GetBaseLength(destination), 3);
    EXPECT_EQ(reference.GetLibraryMap(), nullptr) << "an unkeyed destination has no map";
    reference.FreeLibraryMap();
    Base_BaseDestroy(base);

    const std::string pgn = folder_ / "P";
    vqtesting::WriteText(pgn + ".pgn", "[White \"w\"]\n\n1. e4 *\n");
    const std::string ref = program_ / "ToPgn";
    // The reference file is written by hand with type 2, so this reference leads to a PGN base
    // instead of a native one. The destination stays open from the first half.
    WriteRefFile(ref, 2, pgn);
    base = Base_BaseOpen(ref.c_str(), 4);
    ASSERT_NE(base, nullptr) << LastError();
    auto& toPgn = static_cast<TRefBase&>(Driver(base));
    // The same call through a reference to a non-native base returns -1, and asking for or freeing
    // the map is still allowed. The reference itself works on and counts its one game.
    EXPECT_EQ(toPgn.TranslateLibraryRefs(native, *all, 0, nullptr, 4), -1);
    EXPECT_EQ(toPgn.GetLibraryMap(), nullptr);
    toPgn.FreeLibraryMap();
    EXPECT_EQ(Base_GetBaseLength(base), 1);
    Base_BaseDestroy(base);
    Base_BaseDestroy(destination);
    EXPECT_EQ(LastError(), "");
}

TEST_F(RefBase, ShortInformationNamesTheReferencedBase) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    {
        TDbBase* base = Base_BaseOpen(b.c_str(), 0);
        std::vector<char> info(784, 0);
        // The short information returns the text stored at offset 264 of this block, so the native
        // and reference cases below have something recognisable to show.
        std::strcpy(info.data() + 264, "Openings");
        Base_SetBaseInfo(base, info.data());
        Base_BaseDestroy(base);
    }
    const std::string pgn = folder_ / "P";
    vqtesting::WriteText(pgn + ".pgn", "[Event \"e\"]\n[White \"w\"]\n\n1. e4 *\n");
    const std::string gone = folder_ / "Gone";
    int nativeCount = 0;
    const std::string nativeText = ShortInfo(0, b, nativeCount);
    // The expected texts below are built from this result, so a wrong baseline stops the test
    // here.
    ASSERT_EQ(nativeCount, 3);
    ASSERT_EQ(nativeText, "Openings");
    // Only a native target supplies its own text and count, "Openings" and 3. A PGN target gives a
    // dash and -1. A type 4 target counts as not present even when, as here, a native base exists
    // under that name.
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string target;
        std::string text;
        int count;
    } cases[] = {
        {"pgn", 2, pgn, " -   Reference to: " + pgn, -1},
        {"missing", 0, gone, " Base not present now!   Reference to: " + gone, -1},
        {"native", 0, b, nativeText + "   Reference to: " + b, 3},
        {"reference", 4, b, " Base not present now!   Reference to: " + b, -1},
    };
    for (const Case& c : cases) {
        const std::string ref = (program_ / c.name).string();
        WriteRefFile(ref, c.type, c.target);
        // Starts at 0, so an expected -1 has to be written by the call.
        int count = 0;
        EXPECT_EQ(ShortInfo(4, ref, count), c.text) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
    EXPECT_EQ(LastError(), "");
}

// Covers a missing target, a reference to itself, a reference to a reference and a damaged
// reference file. Each fails with a dialog and leaves LastError empty.
TEST_F(RefBase, ReferencesThatCannotBeFollowedDoNotOpen) {
    const std::string b = MakeGames(media_ / "B", kKingPawnGames);
    const std::string gone = folder_ / "Gone";
    const std::string self = program_ / "Self";
    const std::string damaged = program_ / "Damaged";
    WriteRefFile((program_ / "ToGone").string(), 0, gone);
    WriteRefFile(self, 4, self);
    // The expected detail for this case is ToGone, not Gone: the chain is refused at its first
    // step and not followed to the end.
    WriteRefFile((program_ / "ToRef").string(), 4, (program_ / "ToGone").string());
    // Written as raw bytes because WriteRefFile makes well-formed files. The message for it names
    // the .ror file itself instead of a target.
    WriteWholeFile(damaged + ".ror", {0, 0, 0, 0, 50, 0, 0, 0, 'a'});
    struct Case {
        std::string ref;
        std::string detail;
    } cases[] = {
        {(program_ / "ToGone").string(), gone},
        {self, self},
        {(program_ / "ToRef").string(), (program_ / "ToGone").string()},
        {damaged, damaged + ".ror"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base_BaseOpen(c.ref.c_str(), 4), nullptr) << c.ref;
        EXPECT_EQ(LastDialog(), "1 4 Error # 921\nBASE: Cannot access base\n" + c.detail) << c.ref;
        EXPECT_EQ(LastError(), "") << c.ref;
    }
    // With no reference file at all, the failure comes from opening the file: it arrives through
    // LastError as 506, not as the 921 dialog above.
    EXPECT_EQ(Base_BaseOpen((program_ / "Missing").c_str(), 4), nullptr);
    EXPECT_EQ(LastError(), "Error # 506\nARRAY: Cannot open file\n" + (program_ / "Missing.ror").string());

    // A reference file on read-only media opens as it is.
    const std::string readOnly = program_ / "ReadOnly";
    WriteRefFile(readOnly, 0, b);
    // Here the reference's own file is read-only while the target stays writable. The opened base
    // keeps this file's name, and no second reference is made under CD-Refer.
    ASSERT_EQ(::chmod((readOnly + ".ror").c_str(), 0444), 0);
    TDbBase* base = Base_BaseOpen(readOnly.c_str(), 4);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(RefName(base), CanonicalBaseName(readOnly));
    EXPECT_EQ(Base_GetBaseLength(base), 3);
    Base_BaseDestroy(base);
    EXPECT_FALSE(fs::exists(program_ / "CD-Refer")) << "no reference to the reference";
}

// Adds a read-only base of two games whose first field refers to an embedded library, "Players".
// Each game names a different player, so the library ends up with two records, Tal first.
class RefLibraries : public RefBase {
protected:
    void SetUp() override {
        RefBase::SetUp();
        player_.Add(1, "~3", "", 2);
        // The games pattern is given the address of player_, so player_ is filled first. It is
        // also declared first, which makes it the later of the two to be destroyed.
        games_.Add(0, "~1", "Players", 0, &player_).Add(5, "Result");
        name_ = media_ / "L";
        TDbBase* base = Base_BaseCreate(name_.c_str(), games_.Get(), 0);
        ASSERT_NE(base, nullptr) << LastError();
        TRecord record(games_.Get());
        // The record was made from the pattern alone; linking ties it to the base whose library
        // takes the player names written below.
        Record_LinkToBase(record.Get(), base);
        for (const char* player : {"Tal", "Petrosian"}) {
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(record.Field(0)), 0), player);
            Base_Write(base, 0x10000000, record.Get());
        }
        // The record is linked to the base and shares its scope, so it has to be released by hand
        // before the base is closed.
        record.Reset();
        Base_BaseDestroy(base);
        MakeReadOnly(name_);
    }
    static std::string FirstPlayer(TDbBase* players) {
        TRecord record(players);
        EXPECT_EQ(Base_Read(players, 0, record.Get()), 1) << LastError();
        const char* text = StringField_GetStrPtr(record.Field(0));
        // A std::string must not be built from a null pointer, so missing text becomes a visible
        // marker. The text is copied before the record goes away.
        return text ? text : "(null)";
    }

    TPatternBuilder player_;
    TPatternBuilder games_;
    std::string name_;
};

// Opens the same library directly and through a reference, then closes the reference's handles to
// show that the direct ones still work. The second half closes the parent before its library.
TEST_F(RefLibraries, EmbeddedBasesForwardAndOutliveNothing) {
    // The base opened directly (past the read-only detour) with its library.
    TBaseDriver* direct = OpenBaseByType(0, name_);
    ASSERT_NE(direct, nullptr) << LastError();
    TDbBase* directPlayers = Base_EmbeddedBaseOpen(reinterpret_cast<TDbBase*>(direct), "Players");
    ASSERT_NE(directPlayers, nullptr) << LastError();

    TDbBase* reference = Base_BaseOpen(name_.c_str(), 0);
    ASSERT_NE(reference, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(reference), 4);
    EXPECT_EQ(Driver(reference).GetEmbeddedCount(), 1);
    TDbBase* players = Base_EmbeddedBaseOpen(reference, "Players");
    ASSERT_NE(players, nullptr) << LastError();
    EXPECT_NE(players, directPlayers) << "a driver of its own";
    EXPECT_EQ(Base_GetBaseType(players), 4);
    EXPECT_EQ(Base_GetBaseLength(players), 2);
    EXPECT_EQ(FirstPlayer(players), "Tal");
    {
        TRecord record(players);
        StringField_SetStr(record.Field(0), "Smyslov");
        EXPECT_EQ(Base_Write(players, 0x10000000, record.Get()), -1);
        EXPECT_EQ(LastError(), "Error # 907\nBASE: Unsupported action");
    }
    // Read through the direct handle, the length shows that the refused write did not reach the
    // library by way of the reference.
    EXPECT_EQ(Base_GetBaseLength(directPlayers), 2);
    Base_BaseDestroy(players);
    Base_BaseDestroy(reference);

    // The directly opened base and its library work on.
    EXPECT_EQ(FirstPlayer(directPlayers), "Tal");
    EXPECT_EQ(Base_GetBaseLength(directPlayers), 2);
    EXPECT_EQ(direct->RecordCount(), 2);
    Base_BaseDestroy(directPlayers);
    // A driver from OpenBaseByType is closed with CloseBase, after the library handle taken from
    // it; handles from the exports go through Base_BaseDestroy.
    CloseBase(direct);

    // Opened through the reference alone, all goes with its last handle.
    reference = Base_BaseOpen(name_.c_str(), 0);
    ASSERT_NE(reference, nullptr) << LastError();
    players = Base_EmbeddedBaseOpen(reference, "Players");
    EXPECT_EQ(FirstPlayer(players), "Tal");
    // The reverse of the earlier order: the parent handle goes first and the library handle must
    // still answer.
    Base_BaseDestroy(reference);
    EXPECT_EQ(Base_GetBaseLength(players), 2) << "the family lives while a handle is out";
    Base_BaseDestroy(players);
    EXPECT_EQ(LastError(), "");
}

// A base whose library does not open opens without it and refuses its
// record pattern (914); a reference to it does the same, and counts the
// same.
TEST_F(RefLibraries, ABaseWhoseLibraryDoesNotOpenIsReferencedAsItIs) {
    const std::vector<std::uint8_t> volume = ReadWholeFile(name_ + ".emb");
    // Works on a fresh copy of the saved volume, so one case's damage does not carry into the
    // next. Replacement and original must have equal length, or bytes after the match would be
    // overwritten.
    const auto damaged = [&](const std::string& from, const std::string& to) {
        std::vector<std::uint8_t> bytes = volume;
        const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(at, bytes.end()) << from;
        // EXPECT does not stop the function, so this keeps a missed search from writing past the
        // end.
        if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
        return bytes;
    };
    const std::string banner = kNativeVersionBanner;
    std::string otherBanner = banner;
    // Flipping the lowest bit changes the last character and keeps the length, for example '0'
    // becomes '1'.
    otherBanner.back() ^= 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> volume;
    } cases[] = {
        {"the library's header lost from the volume", damaged("Players.rvx", "Players.rvy")},
        {"the library of another format version", damaged(banner, otherBanner)},
    };
    const std::string ref = program_ / "R";
    WriteRefFile(ref, 0, name_);
    for (const auto& c : cases) {
        // Possible although the base is read-only, since just the .rvx file lost its write
        // permission. Both bases of the previous round are closed by now.
        WriteWholeFile(name_ + ".emb", c.volume);
        TBaseDriver* direct = OpenBaseByType(0, name_);
        ASSERT_NE(direct, nullptr) << c.name << ": " << LastError();
        LastDialog();
        TDbBase* reference = Base_BaseOpen(ref.c_str(), 4);
        ASSERT_NE(reference, nullptr) << c.name << ": " << LastError();
        // Compared with the direct open instead of a fixed number, because the rule is that the
        // reference behaves as the base does.
        EXPECT_EQ(Base_GetBaseLength(reference), direct->RecordCount()) << c.name;
        // Both handles must refuse in the same way, and the error is read after each call so that
        // one cannot stand in for the other.
        for (TDbBase* base : {reference, reinterpret_cast<TDbBase*>(direct)}) {
            EXPECT_EQ(Base_GetRecordPattern(base), nullptr) << c.name;
            EXPECT_EQ(LastError(), "Error # 914\nBASE: Opened base is not registered") << c.name;
        }
        Base_BaseDestroy(reference);
        CloseBase(direct);
        EXPECT_EQ(LastError(), "") << c.name;
    }
}

}  // namespace
}  // namespace vqdb::test
