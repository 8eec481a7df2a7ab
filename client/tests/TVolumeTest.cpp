// Volumes and subsets through the library: listings, folders, subsets in
// files and volumes, and the archive of older-format subsets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "client/TSubSet.h"
#include "client/TVolume.h"
#include "testing/Files.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

using vqtesting::Exists;

// A file that cannot be opened gives an empty string and no error, so comparing two results says
// little unless one is known to have content.
std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ClientVolume : public ::testing::Test {
protected:
    void SetUp() override {
        // Records each message as text|kind|buttons and answers 1 at once, so no dialog waits. The
        // hook holds the fixture's address and must be cleared in TearDown.
        ClientHooks().MessageDlg = [this](const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
            shown_.push_back(text + "|" + std::to_string(kind) + "|" + std::to_string(buttons));
            return 1;
        };
        // The archive name is shared by the process; pointing it into the test folder keeps the
        // records of older subsets in there.
        SetSubsetArchiveName(folder_ / "trainer.dbs");
    }
    void TearDown() override {
        ClientHooks().MessageDlg = nullptr;
        SetSubsetArchiveName({});
    }
    TDatabaseClient client_;
    vqtesting::TempFolder folder_{"vq-volume"};
    std::vector<std::string> shown_;
};

TEST_F(ClientVolume, ListingsAndFolders) {
    const std::string name = folder_ / "sets.vol";
    // The second argument puts folders first in the listing, the third makes a new volume. Even
    // with the third false, a missing file is created.
    TVolume v(name, true, false);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(v.Count(), 0);
    // The temporary subset holds records 10 to 14. Its copies in the volume are closed at the end
    // of their braces and stay there as files.
    auto tmp = TSubSet::CreateTemporary(100);
    tmp->IncludeRange(10, 5);
    { auto kept = TSubSet::CreateCopyInVolume(*tmp, v, 0, "zeta"); }
    v.MakeFolder("Openings");
    EXPECT_EQ(v.IndexOf("openings", 1), -1);  // not listed before the next relist
    v.Update();
    { auto kept = TSubSet::CreateCopyInVolume(*tmp, v, 0, "alpha"); }

    // Folders first, then files in the volume's order.
    struct Entry {
        const char* name;
        int fileFlags;
    };
    // Flag 1 marks a folder and 2 a file. Openings was made after zeta but comes first; zeta stays
    // before alpha because files keep their order in the volume and are not sorted by name.
    const Entry firstOrder[] = {{"Openings", 1}, {"zeta", 2}, {"alpha", 2}};
    ASSERT_EQ(v.Count(), 3);
    EXPECT_EQ(v.FolderCount(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.Entry(i).Name, firstOrder[i].name) << i;
        EXPECT_EQ(v.Entry(i).FileFlags, firstOrder[i].fileFlags) << i;
    }
    EXPECT_GT(v.Entry(1).Size, 0);
    // IndexOf ignores case but honours the flag: asking for the folder as a file finds nothing.
    // The index counts through the whole listing, folders included, so ALPHA is at 2.
    EXPECT_EQ(v.IndexOf("OPENINGS", 1), 0);
    EXPECT_EQ(v.IndexOf("openings", 2), -1);
    EXPECT_EQ(v.IndexOf("ALPHA", 2), 2);

    // A failed ChangeDir returns 0 and leaves the current listing as it was.
    EXPECT_EQ(v.ChangeDir("Missing"), 0);
    EXPECT_EQ(v.Count(), 3);
    EXPECT_EQ(v.ChangeDir("openings"), 0);  // names of folders match exactly
    // The result is the folder's number, which CreateCopyInVolume and OpenInVolume need to reach
    // this folder; the copies at the top were made with 0.
    const std::int32_t openings = v.ChangeDir("Openings");
    EXPECT_NE(openings, 0);
    EXPECT_EQ(v.Count(), 0);
    { auto kept = TSubSet::CreateCopyInVolume(*tmp, v, openings, "Sicilian"); }
    EXPECT_EQ(v.Count(), 1);
    {
        // Files are found ignoring case, unlike the folder names of ChangeDir, and Info() gives
        // the name as it was stored.
        TVolumeFile f(v, "sicilian");
        ASSERT_NE(f.Handle(), nullptr);
        EXPECT_EQ(f.Info().Name, "Sicilian");
        std::vector<char> bytes(static_cast<std::size_t>(f.Info().Size));
        EXPECT_EQ(f.ReadBlock(bytes.data(), f.Info().Size), f.Info().Size);
        // A name that is not there raises no error; the caller has to test Handle() before
        // reading.
        TVolumeFile missing(v, "Dutch");
        EXPECT_EQ(missing.Handle(), nullptr);
    }
    {
        // The subset is closed at the end of this block, before the entries are counted again.
        auto reopened = TSubSet::OpenInVolume("Sicilian", 100, v, openings);
        EXPECT_EQ(reopened->Count(), 5);
        EXPECT_EQ(reopened->BaseNum(0), 10);
        EXPECT_FALSE(reopened->Temporary());
    }
    EXPECT_EQ(v.Count(), 1);  // a lasting subset stays
    EXPECT_EQ(v.ChangeDir(""), 0);
    v.DeleteFile("zeta", 2);
    EXPECT_EQ(v.IndexOf("zeta", 2), -1);

    // In volume order the folder keeps its place among the files.
    TVolume plain(name + "2", false, false);
    plain.MakeFolder("B");
    { auto kept = TSubSet::CreateCopyInVolume(*tmp, plain, 0, "A"); }
    plain.MakeFolder("C");
    plain.Update();
    ASSERT_EQ(plain.Count(), 3);
    // In this order folders and files are mixed (B, A, C), so FolderCount is a plain total and
    // cannot be used as the index of the first file.
    EXPECT_EQ(plain.FolderCount(), 2);
    EXPECT_EQ(plain.Entry(0).Name, "B");
    EXPECT_EQ(plain.Entry(1).Name, "A");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ClientVolume, NewVolumesNeverOverwriteAFile) {
    struct Case {
        const char* name;
        bool makeNew;
        std::vector<std::string> existing;  // files there before, by suffix
        std::string keptAs;
    };
    // A file in the way is kept under name.bad, or with the first free number behind it: when .bad
    // and .bad1 are taken, it becomes .bad2.
    const Case cases[] = {
        {"make new over a volume", true, {""}, ".bad"},
        {"unreadable file", false, {""}, ".bad"},
        {"first free suffix", false, {"", ".bad", ".bad1"}, ".bad2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own volume name, so the .bad files of one do not change the suffix
        // expected in the next.
        const std::string name = folder_ / ("v" + std::to_string(n++) + ".vol");
        for (const std::string& suffix : c.existing)
            ASSERT_TRUE(vqtesting::WriteText(name + suffix, "user data " + suffix));
        if (c.makeNew) {
            // The text file gives way to a real volume with one subset, to show that making a new
            // volume keeps even a readable one.
            std::filesystem::remove(name);
            TVolume first(name, false, false);
            { auto kept = TSubSet::CreateCopyInVolume(*TSubSet::CreateTemporary(8), first, 0, "mine"); }
        }
        // Read before the volume is opened again, since afterwards the name belongs to the new,
        // empty volume.
        const std::string before = ReadAll(name);
        {
            TVolume v(name, false, c.makeNew);
            EXPECT_EQ(v.Count(), 0) << c.name;
        }
        EXPECT_EQ(ReadAll(name + c.keptAs), before) << c.name;
    }
}

TEST_F(ClientVolume, SubsetFilesAndTheArchive) {
    const std::string archive = folder_ / "trainer.dbs";
    auto source = TSubSet::CreateTemporary(50);
    source->IncludeRange(3, 4);
    EXPECT_EQ(source->Count(), 4);
    EXPECT_EQ(source->MaxLength(), 50);
    source->Expand(10);
    EXPECT_EQ(source->MaxLength(), 60);
    // Records 3 to 6 were included, so dropping one from 3 on leaves 4, 5 and 6, the three that
    // the copy below must hold.
    source->ExcludeRange(3, 1);
    EXPECT_EQ(source->BaseNum(0), 4);
    EXPECT_EQ(source->GetComment(), "");

    // A temporary copy in a file leaves nothing behind.
    const std::string copyName = folder_ / "copy.sub";
    {
        // A copy made in a file is temporary: the file exists while the object lives and is
        // deleted with it, without going to the archive.
        auto copy = TSubSet::CreateCopy(*source, copyName);
        EXPECT_TRUE(copy->Temporary());
        EXPECT_EQ(copy->Count(), 3);
        EXPECT_TRUE(Exists(copyName));
    }
    EXPECT_FALSE(Exists(copyName));
    EXPECT_FALSE(Exists(archive));

    // An older-format subset of 70,000 bytes: 89-byte header, count at 85.
    const std::string oldName = folder_ / "old.sub";
    std::string bytes(70000, '\0');
    // Each byte after the header holds 8 records: 69,911 * 8 = 559,288, or 0x000888B8, stored low
    // byte first as b8 88 08 00.
    const std::uint32_t count = (70000 - 89) * 8;
    for (int i = 0; i < 4; ++i) bytes[85 + i] = static_cast<char>(count >> (8 * i));
    for (std::size_t i = 89; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 % 251);
    ASSERT_TRUE(vqtesting::WriteText(oldName, bytes));
    {
        // Closing this subset is what moves it: the whole file is appended to the archive and then
        // removed. The checks on both files therefore come after the block.
        auto old = TSubSet::OpenForOldBase(oldName);
        EXPECT_FALSE(old->Temporary());
        EXPECT_EQ(old->MaxLength(), static_cast<std::int32_t>(count));
    }
    EXPECT_FALSE(Exists(oldName));
    const std::string stored = ReadAll(archive);
    // A record is the length of the name in 4 bytes, the full path, the size in 4 bytes and then
    // the contents, with no header before the first record.
    ASSERT_EQ(stored.size(), 4 + oldName.size() + 4 + 70000);

    // Read back by an outside reader.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "n,=struct.unpack_from('<i',d,0)\n"
        "name=d[4:4+n].decode()\n"
        "s,=struct.unpack_from('<i',d,4+n)\n"
        "body=d[8+n:8+n+s]\n"
        "print(name,s,len(d)-(8+n+s),body[85:89].hex(),sum(body)%65521)\n";
    int rc = -1;
    const std::string out = vqtesting::Capture({"/usr/bin/python3", "-c", script, archive}, &rc);
    ASSERT_EQ(rc, 0);
    std::uint32_t sum = 0;
    // Going through unsigned char matters: where char is signed, bytes from 128 up would be
    // subtracted and the sum would not match the script's.
    for (unsigned char ch : bytes) sum += ch;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", count & 0xFF, (count >> 8) & 0xFF,
                  (count >> 16) & 0xFF, count >> 24);
    // The 0 after the size is the number of bytes left behind the record, so the archive holds
    // this one record and nothing more.
    EXPECT_EQ(out, oldName + " 70000 0 " + hex + " " + std::to_string(sum % 65521) + "\n");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ClientVolume, FailuresInDestructorsAreShownNotThrown) {
    // An archive that cannot be written keeps the older-format file.
    const std::string oldName = folder_ / "old.sub";
    // The smallest useful file of the older format: the 89-byte header and 2 bytes for the 16
    // records given at offset 85.
    std::string bytes(89 + 2, '\0');
    bytes[85] = 16;
    ASSERT_TRUE(vqtesting::WriteText(oldName, bytes));
    // The parent folder does not exist, so opening the archive for writing fails when the subset
    // is closed.
    SetSubsetArchiveName(folder_ / "no-such-folder/trainer.dbs");
    { auto old = TSubSet::OpenForOldBase(oldName); }
    // The source may be deleted only after it has been archived; otherwise the failure would lose
    // the user's subset.
    EXPECT_TRUE(Exists(oldName));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("trainer.dbs"), std::string::npos);
    EXPECT_EQ(shown_[0].substr(shown_[0].size() - 4), "|1|4");

    // A library error while freeing a subset.
    TDbSubsetHandle* freed = Subset_CreateTmp(5);
    // The handle is already released when the wrapper receives it, so the wrapper's own release
    // fails in the library. Its destructor must turn that error into a message, as an exception
    // leaving it would end the program.
    Subset_Destroy(freed);
    {
        TSubSet wrapper;
        wrapper.SetHandle(freed);
    }
    ASSERT_EQ(shown_.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text whatever follows it.
    EXPECT_EQ(shown_[1].rfind("Error # 7\n", 0), 0u) << shown_[1];
}

TEST(SubsetArchive, AFailedAppendLeavesWholeRecords) {
    TDatabaseClient client;
    vqtesting::TempFolder folder("vq-archive");
    const std::string archive = folder / "a.dbs";
    ASSERT_TRUE(vqtesting::WriteText(folder / "one", "12345"));
    AppendToSubsetArchive(folder / "one", archive);
    const std::string before = ReadAll(archive);
    // Ties the size to one whole record (4 + path + 4 + 5 bytes), so the later comparisons with
    // before cannot pass on an empty archive.
    EXPECT_EQ(before.size(), 4 + (folder / "one").size() + 4 + 5);
    // A folder opens but cannot be read: nothing of the record stays.
    EXPECT_THROW(AppendToSubsetArchive(folder.Path(), archive), std::runtime_error);
    EXPECT_EQ(ReadAll(archive), before);
    // A source that cannot even be opened is reported by the same exception, and the archive keeps
    // its earlier record unchanged.
    EXPECT_THROW(AppendToSubsetArchive(folder / "missing", archive), std::runtime_error);
    EXPECT_EQ(ReadAll(archive), before);
    // Nothing lies at a.dbs.bad yet, so the plain suffix is free and gets no number.
    EXPECT_EQ(FreeBadName(archive), archive + ".bad");
}

}  // namespace
}  // namespace vqclient
