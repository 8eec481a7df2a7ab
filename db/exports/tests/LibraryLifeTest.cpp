// Start-up and shut-down of the library. Each case runs in a child process
// of its own (the library starts once per process); the child prints what
// did not hold and exits with the number of such checks.
#include <cstdio>
#include <cstdlib>

#include "db/core/LibraryState.h"
#include "db/exports/tests/ExportTestSupport.h"

namespace vqdb::test {
namespace {

// Counted inside the child and handed to the parent as the exit code, so 0 means that every check
// held.
int failures = 0;

// Goes on after a failed check, so one run prints them all. A gtest EXPECT in the child would not
// fail the parent's test, which judges the exit code.
void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "did not hold: %s\n", what.c_str());
    ++failures;
}

// std::_Exit runs no static destructors and no atexit handlers, so nothing at process end can
// change the result. It need not flush streams either, hence the fflush before it.
[[noreturn]] void Finish() {
    std::fflush(stderr);
    std::_Exit(failures);
}

// Death tests run before all others, while the library is still loaded.
using LibraryLifeDeathTest = ::testing::Test;

[[noreturn]] void OnlyTheAllowedExportsWorkOutsideTheRunningSpanChild() {
    SetErrorFunction(HostRecorder::OnError);
    // The checks down to Core_Startup need the phase before start-up, which the process cannot
    // return to, so they have to come first.
    Expect(LibraryPhase() == TLibraryPhase::Loaded, "loaded");
    Expect(Core_NBaseTypes() == 6, "six types before start-up");
    char a[] = "abc", b[] = "abd";
    // "abc" against "abd" differs at the third character, giving -1. Counted, "abc" against "ab"
    // gives 1 and "ab" against "abd" gives -1: when one text begins the other, the longer is
    // greater.
    Expect(
        ::Compare(a, b, 3) == -1 && ::CompareCounted(a, 3, b, 2) == 1 && ::CompareCounted(a, 2, b, 3) == -1,
        "Compare");
    ::Fill(a, 2, 'x');
    ::Swap(a, 0, 1, 2);
    // Filling two characters turns "abc" into "xxc"; the swap then exchanges the last two, which
    // leaves "xcx".
    Expect(std::string(a) == "xcx", "Fill and Swap: " + std::string(a));
    Core_SetProgramPath("/somewhere/");
    Expect(GetProgramPath() == "/somewhere/", "program path");
    Expect(Core_BaseExtStr(0) == nullptr, "no text before start-up");
    // Exactly one report shows that the calls before Core_BaseExtStr work without a started
    // library. The size is tested first, so errors[0] is read only if it exists.
    Expect(HostRecorder::errors.size() == 1 &&
               HostRecorder::errors[0] == "Error # 50\nERROR : Unexpected exception\nlibrary not started",
           "Error 50 before start-up");
    ::Error(901, nullptr, 1);
    // The caller asked for error 901, but the host receives error 50 in its place.
    Expect(HostRecorder::errors.size() == 2 && HostRecorder::errors[1].starts_with("Error # 50\n"),
           "the exported Error needs a started library");

    Core_Startup();
    Expect(GetProgramPath().empty(), "start-up clears the program path");
    const std::string path(300, 'p');
    Core_SetProgramPath(path.c_str());
    Expect(GetProgramPath() == path.substr(0, 260), "260 of 300 characters");
    const char* first = Core_BaseExtStr(0);
    Core_BaseExtStr(2);
    // Type 0 has the extension .rvx and type 2 has .pgn. The second call overwrites the text the
    // first pointer refers to, so a caller has to copy a result before asking for the next.
    Expect(first && std::string(first) == ".pgn", "one result buffer");
    Finish();
}

TEST(LibraryLifeDeathTest, OnlyTheAllowedExportsWorkOutsideTheRunningSpan) {
    EXPECT_EXIT(OnlyTheAllowedExportsWorkOutsideTheRunningSpanChild(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void StartsOnceAndStopsForGoodChild() {
    SetErrorFunction(HostRecorder::OnError);
    Core_Startup();
    TOpenBaseTable* table = OpenBaseTable();
    Core_Startup();
    // The same address as before means that the table, with whatever bases it holds, outlives a
    // repeated start-up.
    Expect(OpenBaseTable() == table, "a second start-up builds nothing");
    Core_Done();
    Expect(OpenBaseTable() == nullptr && LibraryPhase() == TLibraryPhase::Done, "done");
    Core_Startup();
    // The phase stays at Done: a later Core_Startup does not build the table again.
    Expect(OpenBaseTable() == nullptr, "no start-up after shut-down");
    Expect(Core_BaseTypeNameStr(0) == nullptr, "stopped");
    Expect(!HostRecorder::errors.empty() && HostRecorder::errors.back().starts_with("Error # 50\n"),
           "the error callback survives shut-down");
    // The number of types is answered in each phase, as it was before start-up in the other case.
    Expect(Core_NBaseTypes() == 6, "types after shut-down");
    Finish();
}

TEST(LibraryLifeDeathTest, StartsOnceAndStopsForGood) {
    EXPECT_EXIT(StartsOnceAndStopsForGoodChild(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void ShutDownClosesWhatIsStillOpenChild() {
    ScratchFolder folder;
    Core_Startup();
    SetBaseDriverFactory(0, TestFactory(0));
    SetMessageDlg(HostRecorder::OnDialog);
    const std::string b = folder / "B";
    // TestFactory's driver stands in for type 0, so a single byte serves as the base file.
    WriteWholeFile(b + ".rvx", {1});
    // The handles are dropped without closing, which leaves three opens of one base for Core_Done
    // to deal with.
    for (int i = 0; i < 3; ++i) Base_BaseOpen(b.c_str(), 0);
    Core_Done();
    const std::string report =
        "1 4 Error # 916\nBASE: Program stops with opened bases\n" + CanonicalBaseName(b);
    // One report for each open, not one for the base: three equal texts, each ending in the base's
    // canonical name.
    Expect(HostRecorder::dialogs == std::vector<std::string>(3, report), "three 916 reports");
    Expect(TTestBases::live == 0, "the base is closed");
    Finish();
}

TEST(LibraryLifeDeathTest, ShutDownClosesWhatIsStillOpen) {
    EXPECT_EXIT(ShutDownClosesWhatIsStillOpenChild(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void BaseTypeTableChild() {
    Core_Startup();
    SetErrorFunction(HostRecorder::OnError);
    const struct {
        const char* shortName;
        const char* name;
        const char* extension;
        int flags;
    } types[] = {
        {"VQ Win", "Velmarquistovan for Windows", ".rvx", 127},
        {"VQ DOS", "Velmarquistovan for DOS", ".bfi", 17},
        {"PGN", "Portable Game Notation", ".pgn", 15},
        {"CB .cbf", "ChessBase .cbf", ".cbf", 1},
        {"CD ref", "CD Reference", ".ror", 1},
        {"CB .cbh", "ChessBase .cbh", ".cbh", 17},
    };
    // Each text is copied into a std::string before the next call, because Core_BaseExtStr uses
    // its result buffer again.
    for (int t = 0; t < 6; ++t) {
        Expect(std::string(Core_BaseShortTypeNameStr(t)) == types[t].shortName, types[t].shortName);
        Expect(std::string(Core_BaseTypeNameStr(t)) == types[t].name, types[t].name);
        Expect(std::string(Core_BaseExtStr(t)) == types[t].extension, types[t].extension);
        Expect(Core_BaseTypeFlags(t) == types[t].flags, "flags of " + std::string(types[t].shortName));
    }
    Expect(Core_BaseTypeNameStr(6) == nullptr, "type 6");
    // Type 6 is one past the last. The whole list is compared, so this also shows that the calls
    // for types 0 to 5 reported nothing.
    Expect(HostRecorder::errors == std::vector<std::string>{"Error # 901\nBASE: Unsupported base type"},
           "901");
    Expect(std::string(Core_GetFieldTypeName(2)) == "integer number", "field type name");
    Expect(Core_NFieldSubtypes(3) == 3 && Core_GetFieldSubtypeInt(3, "ym") == 1, "date subtypes");
    const std::string temp = Core_BaseTempName();
    Expect(temp.find("/~~~") != std::string::npos, "temporary base name " + temp);
    Finish();
}

TEST(LibraryLifeDeathTest, BaseTypeTable) {
    EXPECT_EXIT(BaseTypeTableChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vqdb::test
