// The run-time loader: where a name is looked for, the ".dll" twin, entry
// names decorated or not, and failures that carry the loader's own text.
#include "platform/dynlib/TDynamicLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/TempFolder.h"

using namespace vqplatform;

namespace {

// The library exports CT_Init and Name, undecorated, so a decorated name can only be found by the
// second lookup.
const std::string kProbe = "libdynlib_probe.so";  // built into the program folder

}  // namespace

TEST(TDynamicLibrary, UndecoratedNames) {
    const struct {
        const char* given;
        const char* plain;
    } cases[] = {
        {"_CT_Init@0", "CT_Init"},
        {"_CT_SetCallBack@8", "CT_SetCallBack"},
        {"?Name@@YAXXZ", "Name"},
        {"CT_Init", "CT_Init"},
        {"plain@", "plain"},
        {"_", ""},
        {"", ""},
    };
    // The last two rows reach the empty cases: "_" loses its only character, and "" must not have
    // front() called on it.
    for (const auto& c : cases) EXPECT_EQ(UndecoratedName(c.given), c.plain) << c.given;
}

TEST(TDynamicLibrary, FindsEntriesAsGivenOrUndecorated) {
    TDynamicLibrary lib;
    ASSERT_TRUE(lib.Load(kProbe)) << lib.Error();  // a bare name: the program folder
    EXPECT_EQ(lib.Path(), ProgramFolder() + "/" + kProbe);
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"CT_Init", true},
                 {"_CT_Init@0", true},
                 {"?Name@@YAXXZ", true},
                 {"_Missing@4", false},
                 {"Missing", false}};
    for (const auto& c : cases) {
        void* entry = lib.Find(c.name);
        EXPECT_EQ(entry != nullptr, c.found) << c.name;
        if (!c.found) {
            // For "_Missing@4" the text comes from the second lookup, which asked for "Missing".
            EXPECT_NE(lib.Error().find("Missing"), std::string::npos) << lib.Error();
        }
    }
    auto init = reinterpret_cast<int (*)()>(lib.Find("_CT_Init@0"));
    ASSERT_NE(init, nullptr);
    // The probe's CT_Init returns 42, so the decorated name led to the right function and not just
    // to some address.
    EXPECT_EQ(init(), 42);
    lib.Free();
    EXPECT_FALSE(lib.Loaded());
}

TEST(TDynamicLibrary, DllNamesFindTheirSharedTwin) {
    vqtesting::TempFolder folder("vq-dynlib");
    std::filesystem::copy_file(ProgramFolder() + "/" + kProbe, folder / "libtiger.so");
    // The copy is a real shared library under a ".DLL" name, and there is no "libreal.so" beside
    // it: it can load only if the existing file is taken before a twin is looked for.
    std::filesystem::copy_file(ProgramFolder() + "/" + kProbe, folder / "Real.DLL");
    const struct {
        std::string path;
        std::string loads;  // "" for a failure
    } cases[] = {
        {folder / "Tiger.dll", folder / "libtiger.so"},
        {folder / "TIGER.DLL", folder / "libtiger.so"},
        {folder / "Real.DLL", folder / "Real.DLL"},  // an existing file is taken as it is
        {folder / "tb.dll", ""},
        {folder / "tiger", ""},
        {"no-such-library.so", ""},  // bare: only the program folder
        {"", ""},
    };
    // "tb.dll" fails because the folder has no "libtb.so"; "tiger" fails although "libtiger.so" is
    // there, because only names ending in ".dll" get a twin.
    for (const auto& c : cases) {
        // A new object for each row starts with no library and no error, and its destructor frees
        // what the row loaded.
        TDynamicLibrary lib;
        const bool loaded = lib.Load(c.path);
        EXPECT_EQ(loaded, !c.loads.empty()) << c.path << ": " << lib.Error();
        if (loaded) {
            EXPECT_EQ(lib.Path(), c.loads);
        } else {
            EXPECT_FALSE(lib.Error().empty()) << c.path;
        }
    }
}

TEST(TDynamicLibrary, FailuresCarryTheLoadersText) {
    vqtesting::TempFolder folder("vq-dynlib");
    {
        // The inner block closes the stream, so the text is on disk before dlopen reads the file.
        std::ofstream junk(folder / "libjunk.so");
        junk << "not a library";
    }
    EXPECT_EQ(LoadLibrary(folder / "missing.so"), nullptr);
    EXPECT_NE(LastLibraryError().find("No such file"), std::string::npos) << LastLibraryError();
    EXPECT_EQ(LoadLibrary(folder / "junk.dll"), nullptr);  // the twin libjunk.so is no library
    // The request said "junk.dll", so finding the twin's name in the text shows that the path was
    // resolved before dlopen failed.
    EXPECT_NE(LastLibraryError().find("libjunk.so"), std::string::npos) << LastLibraryError();
    EXPECT_EQ(GetProcAddress(nullptr, "CT_Init"), nullptr);
    EXPECT_FALSE(LastLibraryError().empty());
    // The refusal also leaves a text behind, which the successful load below has to clear.
    EXPECT_FALSE(FreeLibrary(nullptr));

    TModuleHandle module = LoadLibrary(kProbe);
    ASSERT_NE(module, nullptr) << LastLibraryError();
    EXPECT_TRUE(LastLibraryError().empty());
    EXPECT_NE(GetProcAddress(module, "Name"), nullptr);
    // A handle from the free functions has no owner, so it is released by hand.
    EXPECT_TRUE(FreeLibrary(module));
}
