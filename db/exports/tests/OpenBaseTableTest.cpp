// Sharing of open bases, families of embedded bases, the table's growth,
// creating and erasing, and the errors of the open-base table, through the
// Base_ exports and an in-memory driver.
#include <dirent.h>

#include "db/core/LibraryState.h"
#include "db/exports/tests/ExportTestSupport.h"

namespace vqdb::test {
namespace {

using OpenBaseSharing = ExportTest;

TOpenBaseTable& Table() {
    return *OpenBaseTable();
}

// Looks an entry up by canonical name, so callers may pass any spelling of the path. Slots whose
// base is null are free and are passed over. A miss records a test failure and returns a static
// blank entry, so the reference stays valid and the calling test runs on to its other checks.
const TOpenBaseEntry& EntryOf(const std::string& name) {
    const std::string canonical = CanonicalBaseName(name);
    for (std::int32_t i = 0; i < Table().Used(); ++i)
        if (Table().Entry(i).base && Table().Entry(i).name.View() == canonical) return Table().Entry(i);
    static const TOpenBaseEntry none;
    ADD_FAILURE() << "not registered: " << name;
    return none;
}

// Counts the entries of /proc/self/fd. The figure includes "." and ".." and the descriptor that
// opendir itself holds, so only the difference between two calls means anything. Where the
// directory cannot be opened the result is 0.
int OpenDescriptors() {
    int n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++n;
        ::closedir(dir);
    }
    return n;
}

TEST_F(OpenBaseSharing, OneBaseIsOneObjectUntilItsLastClose) {
    const std::string b = MakeBase("B");
    TDbBase* first = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(first, nullptr) << LastError();
    // The second path differs as text but has the same canonical name, so the open must find the
    // first object and raise its count to 2 instead of building another driver.
    TDbBase* second = Base_BaseOpen((folder_.Path() + "/./B").c_str(), 0);
    EXPECT_EQ(second, first) << "\"B\" and \"./B\" name one base";
    EXPECT_EQ(EntryOf(b).openCount, 2);
    Base_BaseDestroy(first);
    EXPECT_TRUE(TTestBases::destroyed.empty());
    Base_BaseDestroy(second);
    EXPECT_EQ(TTestBases::destroyed, std::vector<std::string>{CanonicalBaseName(b)});
    // The object behind first is gone by now. Only its address is handed over to be looked up, and
    // it must no longer be found in the table.
    EXPECT_FALSE(IsRegisteredBase(first));
}

TEST_F(OpenBaseSharing, EmbeddedOpenedWhileParentIsClosedBringsTheFamily) {
    const std::string b = MakeBase("B");
    // The plans must stand before the open, as the driver takes its embedded bases from them. They
    // give a family of four names: B, B,E and B,F, and B,E,G one level deeper.
    TTestBases::Plan(b).embedded = {"E", "F"};
    TTestBases::Plan(b + ",E").embedded = {"G"};
    TDbBase* e = Base_BaseOpen((b + ",E").c_str(), 0);
    ASSERT_NE(e, nullptr) << LastError();
    EXPECT_EQ(Driver(e).Name(), CanonicalBaseName(b + ",E"));
    // Peek finds an entry without taking a handle, which is why the counts checked below still
    // show B at 0 after this call.
    const std::int32_t top =
        Table().IndexOf(reinterpret_cast<TBaseDriver*>(Table().Peek(0, CanonicalBaseName(b))));
    // The family is flat: each of the four entries carries the index of B, B itself included, and
    // so does G, although G hangs below E. Only E was asked for, so it alone has an open count of
    // 1, and the others are present with 0.
    for (const char* name : {"", ",E", ",F", ",E,G"}) {
        const TOpenBaseEntry& entry = EntryOf(b + name);
        EXPECT_EQ(entry.parentIndex, top) << name;
        EXPECT_EQ(entry.openCount, std::string(name) == ",E" ? 1 : 0) << name;
    }
    // The top entry counts the handles of the whole family apart from its own openCount. Here it
    // is 1 for the handle on E, while B's own count is 0, and this keeps all four objects alive
    // until E is closed.
    EXPECT_EQ(EntryOf(b).familyCount, 1);
    Base_BaseDestroy(e);
    EXPECT_EQ(TTestBases::live, 0);
    EXPECT_EQ(TTestBases::destroyed.size(), 4u);
    EXPECT_EQ(TTestBases::destroyed.back(), CanonicalBaseName(b)) << "the last index first, the parent last";
}

TEST_F(OpenBaseSharing, EmbeddedOpenedWhileParentIsOpenIsTheRegisteredObject) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).embedded = {"E"};
    TDbBase* parent = Base_BaseOpen(b.c_str(), 0);
    const auto registered = reinterpret_cast<TDbBase*>(Table().Peek(0, CanonicalBaseName(b + ",E")));
    TDbBase* e = Base_BaseOpen((b + ",E").c_str(), 0);
    EXPECT_EQ(e, registered);
    // A third handle in the family: one on B, one on E by its full name, and now another on E
    // through the parent. All opens of E must yield the object that was registered along with B.
    EXPECT_EQ(Base_EmbeddedBaseOpen(parent, "E"), registered);
    Base_BaseDestroy(e);
    // After this call B has no handle of its own, yet one of E's two remains. The family may go
    // only when its last handle is given back, so nothing is destroyed until the next close of E.
    Base_BaseDestroy(parent);
    EXPECT_TRUE(TTestBases::destroyed.empty()) << "E still has a handle";
    Base_BaseDestroy(e);
    EXPECT_EQ(TTestBases::live, 0);
}

TEST_F(OpenBaseSharing, GrowsPastFiftyEntries) {
    std::vector<TDbBase*> bases;
    // Sixty bases stay open at the same time, so the table has to grow while earlier entries are
    // in use. The names are read back only after the last open, which shows that growth left the
    // older objects and their pointers usable.
    for (int i = 0; i < 60; ++i) bases.push_back(Base_BaseOpen(MakeBase("B" + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(Table().Capacity(), 100);
    for (int i = 0; i < 60; ++i) {
        ASSERT_NE(bases[std::size_t(i)], nullptr) << i;
        EXPECT_EQ(Driver(bases[std::size_t(i)]).Name(),
                  CanonicalBaseName(folder_ / ("B" + std::to_string(i))));
    }
    for (TDbBase* base : bases) Base_BaseDestroy(base);
    // Freed entries are taken again before the table grows.
    TDbBase* again = Base_BaseOpen(MakeBase("again").c_str(), 0);
    // All sixty entries are free again at this point, and the new base must land in the first of
    // them, index 0, not behind the used ones.
    EXPECT_EQ(Table().IndexOf(reinterpret_cast<TBaseDriver*>(again)), 0);
    Base_BaseDestroy(again);
}

TEST_F(OpenBaseSharing, ACloseTooManyChangesNoCount) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).embedded = {"E"};
    TDbBase* e = Base_BaseOpen((b + ",E").c_str(), 0);
    auto* parent = reinterpret_cast<TDbBase*>(Table().Peek(0, CanonicalBaseName(b)));
    // B is in the table only because E was opened, so its own count is 0 and this close has no
    // matching open. It must be reported and leave both counts alone. If it lowered familyCount
    // from 1 to 0, the handle e would lose its base.
    Base_BaseDestroy(parent);
    EXPECT_EQ(LastDialog(), "1 4 Error # 911\nBASE: Delete not opened base\n" + CanonicalBaseName(b) + " 1");
    EXPECT_EQ(EntryOf(b).openCount, 0);
    EXPECT_EQ(EntryOf(b).familyCount, 1);
    Base_BaseDestroy(e);
    EXPECT_EQ(TTestBases::live, 0);
    EXPECT_TRUE(HostRecorder::dialogs.empty()) << "no 912 at the family's close";
}

TEST_F(OpenBaseSharing, ErrorsOfOpeningAndCreating) {
    const std::string b = MakeBase("B");
    TDbBase* open = Base_BaseOpen(b.c_str(), 0);
    const TExportPattern empty{0, nullptr};
    // Each call checks its own return value, and the loop afterwards compares the error text it
    // left behind. The lambdas capture locals by reference, so they have to run inside this test.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string report;
    } cases[] = {
        {"empty name", [] { EXPECT_EQ(Base_BaseOpen("", 0), nullptr); },
         "Error # 913\nBASE: Invalid base name"},
        {"type 6", [&] { EXPECT_EQ(Base_BaseOpen(b.c_str(), 6), nullptr); },
         "Error # 901\nBASE: Unsupported base type"},
        {"creating an open base", [&] { EXPECT_EQ(Base_BaseCreate(b.c_str(), &empty, 0), nullptr); },
         "Error # 917\nBASE: Creating already opened base"},
        {"creating a DOS base",
         [&] { EXPECT_EQ(Base_BaseCreate((folder_ / "D").c_str(), &empty, 1), nullptr); },
         "Error # 907\nBASE: Unsupported action"},
        {"a .cbh base without its other members",
         [&] { EXPECT_EQ(Base_BaseOpen(MakeBase("C", ".cbh").c_str(), 5), nullptr); },
         "Error # 506\nARRAY: Cannot open file\n" + CanonicalBaseName(folder_ / "C") + ".cbp"},
        {"missing main file", [&] { EXPECT_EQ(Base_BaseOpen((folder_ / "none").c_str(), 0), nullptr); },
         "Error # 503\nARRAY: File not found"},
        {"erasing an open base", [&] { Base_BaseErase(b.c_str(), 0); },
         "Error # 509\nARRAY: Error deleting file\n" + CanonicalBaseName(b)},
        {"embedded name past the embedded bases",
         [&] { EXPECT_EQ(Base_BaseOpen((b + ",X").c_str(), 0), nullptr); },
         "Error # 914\nBASE: Opened base is not registered"},
    };
    // The base opened at the top stays open during the whole loop. The cases for creating and
    // erasing an open base, and the one for the unknown embedded name, depend on that.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(LastError(), c.report) << c.what;
    }
    EXPECT_TRUE(FileExists(b + ".rvx")) << "nothing erased";
    Base_BaseDestroy(open);

    // This driver is built directly and never entered in the table, so it has no entry under which
    // an embedded base could be opened: error 914. Asking it for an embedded name gives 908
    // instead.
    TTestDriver loose(0, TString::Copy("loose"));
    EXPECT_EQ(ErrorOf([&] { loose.OpenEmbeddedBase(TString::Copy("E")); }), 914u);
    EXPECT_EQ(ErrorOf([&] { loose.GetEmbeddedName(0); }), 908u);
}

TEST_F(OpenBaseSharing, CreatingRefusesBeforeItErases) {
    const TExportPattern empty{0, nullptr};
    // For these types creation is refused with 907. The tree file laid down beforehand must
    // survive, which proves that the type is checked before old files are removed; in the other
    // order a refused call would already have destroyed data.
    for (int type : {1, 3, 4, 5}) {
        const std::string name = folder_ / ("T" + std::to_string(type));
        const std::string tree = name + ".ti" + std::to_string(type);
        WriteWholeFile(tree, {1});
        EXPECT_EQ(Base_BaseCreate(name.c_str(), &empty, type), nullptr);
        EXPECT_EQ(LastError(), "Error # 907\nBASE: Unsupported action") << type;
        EXPECT_TRUE(FileExists(tree)) << type;
    }
    // Type 0 erases the old files and creates.
    const std::string n = MakeBase("N");
    WriteWholeFile(n + ".ti0", {1});
    TDbBase* created = Base_BaseCreate(n.c_str(), &empty, 0);
    ASSERT_NE(created, nullptr) << LastError();
    // The driver of these tests keeps its bases in memory and writes no main file, so the absence
    // of both files after a successful creation shows that the old ones were erased.
    EXPECT_FALSE(FileExists(n + ".rvx") || FileExists(n + ".ti0"));
    Base_BaseDestroy(created);
}

TEST_F(OpenBaseSharing, ACommaNamesAnEmbeddedBaseOnlyAfterTheLastSlash) {
    std::filesystem::create_directory(folder_ / "dir,x");
    // The comma stands in the folder's name, before the last slash. It belongs to the path, so the
    // open must give B itself and not look for an embedded base "x/B" of "dir".
    const std::string b = MakeBase("dir,x/B");
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Driver(base).Name(), CanonicalBaseName(b));
    Base_BaseDestroy(base);

    // Creating splits at the last comma: E of B is the parent of F.
    TTestBases::Plan(b).embedded = {"E"};
    const TExportPattern empty{0, nullptr};
    // The name splits into the parent "B,E" and the new base "F". The parent is opened for the
    // creation only. The new entry still points to B, the top of the family, and not to E.
    TDbBase* f = Base_BaseCreate((b + ",E,F").c_str(), &empty, 0);
    ASSERT_NE(f, nullptr) << LastError();
    EXPECT_EQ(TTestBases::createdEmbedded, std::vector<std::string>{CanonicalBaseName(b + ",E") + " + F"});
    EXPECT_EQ(EntryOf(b + ",E,F").parentIndex, Table().IndexOf(Table().Peek(0, CanonicalBaseName(b))));
    EXPECT_EQ(EntryOf(b + ",E,F").openCount, 1);
    EXPECT_EQ(EntryOf(b).familyCount, 1) << "the parent's own handle is given back";
    Base_BaseDestroy(f);
    EXPECT_EQ(TTestBases::live, 0);
}

TEST_F(OpenBaseSharing, EmbeddedBaseByNameThroughItsParent) {
    std::filesystem::create_directory(folder_ / "D");
    const std::string main = MakeBase("D/main");
    // Here the parent's path has a folder in it, while the embedded base is asked for by its bare
    // name. The result must be the object that the table holds under "D/main,Players".
    TTestBases::Plan(main).embedded = {"Players"};
    TDbBase* base = Base_BaseOpen(main.c_str(), 0);
    TDbBase* players = Base_EmbeddedBaseOpen(base, "Players");
    ASSERT_NE(players, nullptr) << LastError();
    EXPECT_EQ(players, reinterpret_cast<TDbBase*>(Table().Peek(0, CanonicalBaseName(main + ",Players"))));
    EXPECT_EQ(Base_GetBaseType(players), 0);
    Base_BaseDestroy(players);
    Base_BaseDestroy(base);
}

TEST_F(OpenBaseSharing, AFailingDriverRegistersNothingAndKeepsNoFile) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).failInConstructor = true;
    // Descriptors and used entries are taken before the failing open and compared after it. A
    // constructor that throws must leave neither an open file nor a half-filled entry behind.
    const int descriptors = OpenDescriptors();
    const std::int32_t used = Table().Used();
    EXPECT_EQ(Base_BaseOpen(b.c_str(), 0), nullptr);
    EXPECT_EQ(LastError(), "Error # 506\nARRAY: Cannot open file\n" + CanonicalBaseName(b));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Table().Used(), used);

    // The plan is reset first, because the constructor failure set above would otherwise still
    // apply and hide the case of a driver that is built but reports itself as not opened.
    TTestBases::Plan(b) = TTestBasePlan{};
    TTestBases::Plan(b).notOpened = true;
    EXPECT_EQ(Base_BaseOpen(b.c_str(), 0), nullptr);
    EXPECT_EQ(LastError(), "") << "a driver that did not open reports its own errors";
    EXPECT_EQ(Table().Peek(0, CanonicalBaseName(b)), nullptr);
}

TEST_F(OpenBaseSharing, EraseStopsAtTheFirstMissingGroup) {
    const std::string b = folder_ / "B";
    // Numbered files are erased group by group. Group 00 has only .d00, which is enough to go on,
    // and 01 has both files. Group 02 has none, so the erasing ends there and .d03 stays although
    // it exists.
    for (const char* ext : {".rvx", ".d00", ".a01", ".d01", ".d03", ".ti0", ".uh0", ".emb"})
        WriteWholeFile(b + ext, {1});
    Base_BaseErase(b.c_str(), 0);
    for (const char* ext : {".rvx", ".d00", ".a01", ".d01", ".ti0", ".uh0", ".emb"})
        EXPECT_FALSE(FileExists(b + ext)) << ext;
    EXPECT_TRUE(FileExists(b + ".d03"));

    const std::string p = folder_ / "P";
    WriteWholeFile(p + ".pgn", {1});
    WriteWholeFile(p + ".rvx", {1});
    // Type 2 owns just the .pgn file. A native main file with the same stem is another base and
    // must be left alone.
    Base_BaseErase(p.c_str(), 2);
    EXPECT_FALSE(FileExists(p + ".pgn"));
    EXPECT_TRUE(FileExists(p + ".rvx")) << "only the type's own files";
}

// Members of a native base in other case are erased as well, and so are
// the members of a stale older base under a creation; other files stay.
TEST_F(OpenBaseSharing, EraseAndCreateRemoveMembersInAnyCase) {
    const std::string b = folder_ / "Mixed";
    const std::vector<std::string> members = {".RVX", ".Emb", ".d00", ".A00", ".JNL", ".Ti0", ".FH0", ".dXx"};
    // Near misses that must stay: another type's file, a member name with more text behind it, an
    // extension one letter too long, and "MixedX.rvx", whose stem merely begins with the erased
    // name.
    const std::vector<std::string> others = {".pgn", ".rvx.old", ".d00x", "X.rvx"};
    for (const std::string& ext : members) WriteWholeFile(b + ext, {1});
    for (const std::string& ext : others) WriteWholeFile(b + ext, {2});
    Base_BaseErase(b.c_str(), 0);
    for (const std::string& ext : members) EXPECT_FALSE(FileExists(b + ext)) << ext;
    for (const std::string& ext : others) EXPECT_TRUE(FileExists(b + ext)) << ext;

    const std::string n = MakeBase("Stale");
    for (const char* ext : {".EMB", ".Ti0", ".AXX"}) WriteWholeFile(n + ext, {1});
    const TExportPattern empty{0, nullptr};
    TDbBase* created = Base_BaseCreate(n.c_str(), &empty, 0);
    ASSERT_NE(created, nullptr) << LastError();
    // MakeBase supplied the .rvx file and the loop above the other three. As the in-memory driver
    // writes nothing, none of the four may be found once the creation has succeeded.
    for (const char* ext : {".rvx", ".EMB", ".Ti0", ".AXX"}) EXPECT_FALSE(FileExists(n + ext)) << ext;
    Base_BaseDestroy(created);
}

TEST_F(OpenBaseSharing, ShortInformationOfOpenAndClosedBases) {
    const std::string b = MakeBase("B");
    TTestBases::Plan(b).description = std::string(300, 'd');
    TTestBases::Plan(b).keys = {1, 2, 3};
    // The answer is a 4-byte count followed by text. The buffer is longer than the caller's part
    // and filled with '#', so that a write past the end would show.
    std::vector<char> out(4 + 300, '#');
    Base_GetShortInfo(0, b.c_str(), out.data());
    std::int32_t count;
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(std::string(out.data() + 4), "closed " + CanonicalBaseName(b));

    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    // With the base open, the count is that of the three planned keys and the text is the planned
    // description. Its 300 bytes are cut to 259, the terminator sits at offset 4 + 259, and offset
    // 4 + 260 is the first byte that must be untouched.
    Base_GetShortInfo(0, b.c_str(), out.data());
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(out.data() + 4), std::string(259, 'd')) << "259 bytes and the terminator";
    EXPECT_EQ(out[4 + 260], '#') << "nothing past the caller's 260 bytes";
    EXPECT_EQ(EntryOf(b).openCount, 1) << "the handle taken for the information is given back";
    Base_BaseDestroy(base);
}

// The stamp of a main file last written at 2024-01-01 00:00:00 UTC.
constexpr std::time_t kNewYear2024 = 1704067200;

TEST_F(OpenBaseSharing, ReadOnlyBasesOpenThroughAReferenceBase) {
    const std::string program = folder_ / "program/";
    std::filesystem::create_directory(program);
    Core_SetProgramPath(program.c_str());
    const std::string b = MakeBase("B");
    WriteWholeFile(b + ".bo0", {7});
    const std::string main = b + ".rvx";
    struct utimbuf times {
        kNewYear2024, kNewYear2024
    };
    // The reference is expected below under a fixed file name, so the main file needs a fixed
    // time; with the current time the literal name would not match.
    ASSERT_EQ(::utime(main.c_str(), &times), 0);
    ::chmod(main.c_str(), 0444);
    ASSERT_TRUE(IsReadOnlyFile(main));

    const std::string reference = program + "CD-Refer/0ii539--00";
    TDbBase* base = Base_BaseOpen(b.c_str(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    // Type 0 was asked for, but the read-only base comes back as type 4 under the reference's name
    // in the program folder.
    EXPECT_EQ(Base_GetBaseType(base), 4);
    EXPECT_EQ(Driver(base).Name(), CanonicalBaseName(reference));
    const std::string top = CanonicalBaseName(b);
    // The reference file holds the type as four bytes, here 0, then the length of the name as four
    // bytes, low byte first, then the name without a terminator. The length is written in one byte
    // here, so the test folder's path must stay below 256 characters.
    std::vector<std::uint8_t> expected = {0, 0, 0, 0, std::uint8_t(top.size()), 0, 0, 0};
    expected.insert(expected.end(), top.begin(), top.end());
    EXPECT_EQ(ReadWholeFile(reference + ".ror"), expected);
    EXPECT_EQ(ReadWholeFile(reference + ".bo4"), std::vector<std::uint8_t>{7});
    Base_BaseDestroy(base);

    base = Base_BaseOpen(b.c_str(), 0);
    EXPECT_EQ(Driver(base).Name(), CanonicalBaseName(reference)) << "the reference is found again";
    // A second open must reuse the reference made by the first. Had it made a new one, the next
    // number, 01, would have appeared.
    EXPECT_FALSE(FileExists(program + "CD-Refer/0ii539--01.ror"));
    Base_BaseDestroy(base);
    // The program path is global to the library and outlives this test, so it is cleared for the
    // tests that follow.
    Core_SetProgramPath("");
}

TEST_F(OpenBaseSharing, ReferenceFilesAreCheckedAgainstTheirSize) {
    const std::string name = folder_ / "ref.ror";
    // Type 2, length 5 and five letters, 13 bytes that fit exactly. The next file claims a length
    // of 0xFFFFFFFF with a single letter present, and the last one ends inside the type, so both
    // must be refused.
    WriteWholeFile(name, {2, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
    std::uint32_t type = 0;
    std::string referenced;
    ASSERT_TRUE(ReadRefFile(name, type, referenced));
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(referenced, "abcde");
    WriteWholeFile(name, {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    EXPECT_FALSE(ReadRefFile(name, type, referenced));
    WriteWholeFile(name, {2, 0, 0});
    EXPECT_FALSE(ReadRefFile(name, type, referenced));
}

}  // namespace
}  // namespace vqdb::test
