// The files of a base's libraries in its volume: which names belong to a
// library, listing them, copying them into another volume, and empty
// library records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/bases/LibraryFiles.h"
#include "db/bases/TNativeBase.h"
#include "db/core/TArray.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/TVolumeEntryFile.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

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

    TVolumeContainer& volume = *reinterpret_cast<TNativeBase*>(base)->GetEmbeddedVolume();
    std::vector<std::string> files = ListLibraryFiles(volume, "Players");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Players.a01", "Players.axx", "Players.d00", "Players.d01",
                                               "Players.dxx", "Players.iii", "Players.rvx"}));
    EXPECT_EQ(ListLibraryFiles(volume, "Site"), std::vector<std::string>{}) << "names compare whole";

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
        for (const std::string& f : files) EXPECT_EQ(bytes(copy, f), bytes(volume, f)) << f;
        EXPECT_EQ(ListLibraryFiles(copy, "Sites"), std::vector<std::string>{});
        copy.Update();
    }
    Base_BaseDestroy(base);

    // A record of empty fields, and one of no fields at all.
    TRecord empty(player.Get());
    EXPECT_TRUE(AllFieldsEmpty(*reinterpret_cast<TDbRecord*>(empty.Get())));
    StringField_SetStr(empty.Field(0), "x");
    EXPECT_FALSE(AllFieldsEmpty(*reinterpret_cast<TDbRecord*>(empty.Get())));
    TDbRecordPattern nothing;
    EXPECT_TRUE(AllFieldsEmpty(TDbRecord(nothing)));
    empty.Reset();
}

}  // namespace
}  // namespace vqdb::test
