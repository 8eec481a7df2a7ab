// The files of a base's libraries in its volume: which names belong to a
// library, listing them, copying them into another volume, and empty
// library records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "db/bases/LibraryFiles.h"
#include "db/bases/TNativeBase.h"
#include "db/core/FileUtils.h"
#include "db/core/TArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

// The part after the dot has to match as a whole: a and d take exactly two digits from 00 to 19,
// so L.a19 belongs while L.a20 and L.a1 do not. The part before it is compared whole and with its
// case, which rules out LL.rvx and l.rvx.
TEST(LibraryFiles, NamesOfALibrary) {
    struct Case {
        const char* file;
        bool belongs;
    } cases[] = {
        {"L.rvx", true},  {"L.iii", true},   {"L.axx", true},   {"L.dxx", true},  {"L.a00", true},
        {"L.a19", true},  {"L.d00", true},   {"L.d19", true},   {"L.a20", false}, {"L.d20", false},
        {"L.a1", false},  {"L.rvx2", false}, {"LL.rvx", false}, {"L", false},     {"M.rvx", false},
        {"L.b00", false}, {"l.rvx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLibraryFile(c.file, "L"), c.belongs) << c.file;
}

class LibraryVolume : public NativeExportTest {};

TEST_F(LibraryVolume, ListsAndCopiesALibrarysFiles) {
    TPatternBuilder player, site, games;
    player.Add(1, "~3", "", 2);
    site.Add(1, "~4");
    games.Add(0, "~1", "Players", 0, &player).Add(0, "~5", "Sites", 0, &site);
    const std::string name = folder_ / "B";
    TDbBase* base = Base_BaseCreate(name.c_str(), games.Get(), 0);
    ASSERT_NE(base, nullptr) << LastError();
    TRecord r(games.Get());
    Record_LinkToBase(r.Get(), base);
    StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(0)), 0), "Tal");
    StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(1)), 0), "Riga");
    ASSERT_EQ(Base_Write(base, 0x10000000, r.Get()), 0);
    r.Reset();
    Base_Update(base);

    // The volume is borrowed from the base, so all use of it has to stay above Base_BaseDestroy.
    TVolumeContainer& volume = *reinterpret_cast<TNativeBase*>(base)->GetEmbeddedVolume();
    std::vector<std::string> files = ListLibraryFiles(volume, "Players");
    // The listing promises no order here; sorting makes it comparable with the sorted names
    // expected below.
    std::sort(files.begin(), files.end());
    // The list holds the files that are present, not each name IsLibraryFile would accept: there
    // is a Players.a01 but no Players.a00.
    EXPECT_EQ(files, (std::vector<std::string>{"Players.a01", "Players.axx", "Players.d00", "Players.d01",
                                               "Players.dxx", "Players.iii", "Players.rvx"}));
    // "Site" is the beginning of "Sites", whose files are in this volume, so a comparison by
    // prefix would return them.
    EXPECT_EQ(ListLibraryFiles(volume, "Site"), std::vector<std::string>{}) << "names compare whole";

    // Opens the entry as an array of one-byte elements, so that Count is the length in bytes. An
    // empty file gives an empty vector without a call of Read.
    const auto bytes = [](TVolumeContainer& v, const std::string& file) {
        TArray a(TVolumeEntryFile::Open(-1, file, v, 0), 1);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(a.Count()));
        if (!out.empty()) a.Read(0, out.data(), static_cast<std::uint32_t>(out.size()));
        a.Close();
        return out;
    };
    {
        TVolumeContainer copy(folder_ / "copy.emb", 100000, true);
        for (const std::string& f : files) CopyVolumeFile(volume, f, copy, f);
        // Compared before copy.Update(), so copied files have to be readable from the new volume
        // before it is updated.
        for (const std::string& f : files) EXPECT_EQ(bytes(copy, f), bytes(volume, f)) << f;
        // The source volume has Sites files too; the copy took just the names listed for Players.
        EXPECT_EQ(ListLibraryFiles(copy, "Sites"), std::vector<std::string>{});
        copy.Update();
    }
    Base_BaseDestroy(base);

    // A record of empty fields, and one of no fields at all.
    TRecord empty(player.Get());
    // The player pattern has a single text field, so setting it to "x" is enough to turn the
    // answer to false.
    EXPECT_TRUE(AllFieldsEmpty(*reinterpret_cast<TDbRecord*>(empty.Get())));
    StringField_SetStr(empty.Field(0), "x");
    EXPECT_FALSE(AllFieldsEmpty(*reinterpret_cast<TDbRecord*>(empty.Get())));
    TDbRecordPattern nothing;
    // With no field that could be filled, the answer is true.
    EXPECT_TRUE(AllFieldsEmpty(TDbRecord(nothing)));
    empty.Reset();
}

// A base's update commits its libraries into their volume and writes the
// volume to the disk once; the files hold the bytes of the plain way, each
// library updated on its own (the volume written each time) and then the
// base.
TEST_F(LibraryVolume, AnUpdateWritesTheVolumeOnceAsTheLibrariesOwnUpdatesWould) {
    TPatternBuilder player, site, games;
    player.Add(1, "~3", "", 2);
    site.Add(1, "~4");
    games.Add(0, "~1", "Players", 0, &player).Add(0, "~5", "Sites", 0, &site);
    // Both bases are filled by the same writes in the same order, since their files are compared
    // byte by byte later. The base is returned without an update, which leaves the commit to the
    // two ways under test.
    const auto fill = [&](const std::string& name) {
        TDbBase* base = Base_BaseCreate(name.c_str(), games.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        TRecord r(games.Get());
        Record_LinkToBase(r.Get(), base);
        std::int32_t next = 0;
        for (const auto& [who, where] : {std::pair{"Tal", "Riga"},
                                         {"Keres", "Tallinn"},
                                         {"Tal", "Moscow"},
                                         {"Petrosian", "Riga"},
                                         {"Smyslov", "Moscow"}}) {
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(0)), 0), who);
            StringField_SetStr(Record_GetField(LibRefField_GetRecord(r.Field(1)), 0), where);
            // Each write appends a game and answers with its number, 0 to 4, even where a name
            // such as Tal or Riga comes back.
            EXPECT_EQ(Base_Write(base, 0x10000000, r.Get()), next++) << LastError();
        }
        r.Reset();
        return base;
    };
    const std::string plainName = folder_ / "plain", onceName = folder_ / "once";
    TDbBase* plain = fill(plainName);
    TDbBase* once = fill(onceName);
    ASSERT_TRUE(plain && once);

    auto* native = reinterpret_cast<TNativeBase*>(plain);
    // The counter is shared by the whole process, so only differences between readings count, and
    // nothing else may write between them.
    const std::int64_t s0 = TDiskFile::SyncsForTests();
    for (const char* library : {"Players", "Sites"}) {
        TBaseDriver* opened = native->OpenEmbeddedBase(TString::Copy(library));
        ASSERT_NE(opened, nullptr) << library;
        opened->Update();
        CloseBase(opened);
    }
    Base_Update(plain);
    const std::int64_t s1 = TDiskFile::SyncsForTests();
    Base_Update(once);
    const std::int64_t s2 = TDiskFile::SyncsForTests();
    // The plain way writes the volume once for each of the two libraries, the other way once for
    // both: 2 - 1 = 1. The remaining syncs are equal and cancel out.
    EXPECT_EQ((s1 - s0) - (s2 - s1), 1) << "one write of the volume (and its sync) less";
    // Both bases are closed before their files are read, so the comparison sees what closing
    // leaves on the disk.
    Base_BaseDestroy(plain);
    Base_BaseDestroy(once);

    for (const char* extension : {".emb", ".rvx", ".d00", ".d01", ".a01", ".axx", ".dxx"}) {
        // An extension the plain base does not have is skipped, so the loop alone could pass
        // without comparing anything; the check for .emb after it rules that out for the volume.
        if (!FileExists(plainName + extension)) continue;
        EXPECT_EQ(ReadWholeFile(onceName + extension), ReadWholeFile(plainName + extension)) << extension;
    }
    EXPECT_TRUE(FileExists(onceName + ".emb"));
}

}  // namespace
}  // namespace vqdb::test
