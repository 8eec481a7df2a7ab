// Client bases over native bases made through the library: opening (also
// of an embedded library and of a missing base), companion volumes and
// their layouts, repair of stored subsets, reading and writing records,
// class subsets, imports of older subset files, the tree status bits and
// the base manager.
#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "client/ClientFields.h"
#include "client/EDBEngine.h"
#include "client/TBase.h"
#include "client/TBaseManager.h"
#include "client/TChessGameCrit.h"
#include "client/TSearchCriterion.h"
#include "client/TSubSet.h"
#include "client/TVolume.h"
#include "client/tests/ClientBaseSupport.h"

namespace vqclient::test {
namespace {

namespace fs = std::filesystem;

// A subset of `records` records (the given ones included) in the volume.
void PutSubset(TVolume& volume, std::int32_t folder, const std::string& name, std::int32_t records,
               std::int32_t included = 0) {
    // The size is given in records and stored as bits, so 16 records take 2 bytes and 17 take 3.
    // Many sizes in these tests follow from this.
    TDbSubsetHandle* s = Subset_CreateInAVolume(records, name.c_str(), folder, volume.Handle());
    if (included > 0) Subset_IncludeRange(s, 0, included);
    Subset_Destroy(s);
    // The subset was made through the library's handle and not through the volume object, so the
    // object has to reread its entries before it can list the new one.
    volume.Update();
}

void PutFile(TVolume& volume, std::int32_t folder, const std::string& name, const std::string& bytes) {
    // The file is created with its final size and then filled in one write. The length comes from
    // the string, so zero bytes inside it are kept.
    TDbVolumeFile* f =
        Volume_CreateFile(volume.Handle(), name.c_str(), static_cast<int>(bytes.size()), folder);
    Volume_BlockWriteFile(f, bytes.data(), static_cast<int>(bytes.size()));
    Volume_CloseFile(f);
    volume.Update();
}

// Returns the id of a folder of the root, making the folder when it is missing. The volume has a
// current folder, so this starts from the root and leaves it there for the next caller.
std::int32_t Folder(TVolume& volume, const std::string& name) {
    volume.GoRoot();
    // The 1 asks for a folder, whereas Sizes below picks files by the flag value 2.
    if (volume.IndexOf(name, 1) < 0) {
        volume.MakeFolder(name);
        volume.Update();
    }
    const std::int32_t id = volume.ChangeDir(name);
    volume.GoRoot();
    return id;
}

// Name -> size of the files of a volume folder.
std::map<std::string, std::int32_t> Sizes(TVolume& volume, const std::string& folder = {}) {
    // Listing works on the current folder, so it is set first and put back to the root at the end.
    // Folders are left out of the result by their flag.
    volume.GoRoot();
    if (!folder.empty()) volume.ChangeDir(folder);
    std::map<std::string, std::int32_t> sizes;
    for (std::int32_t i = 0; i < volume.Count(); ++i)
        if (volume.Entry(i).FileFlags == 2) sizes[volume.Entry(i).Name] = volume.Entry(i).Size;
    volume.GoRoot();
    return sizes;
}

// An older-format subset file: the comment, the record count and the bits.
std::string OldSubset(const std::string& comment, std::int32_t records) {
    // The header takes 89 bytes and the bits follow, rounded up to whole bytes: 17 records give 89
    // + 3 = 92. The comment has a length byte at 43 and its text from 44, so it must stay within
    // 41 characters to end before the count at 85.
    std::string bytes(89 + static_cast<std::size_t>((records + 7) / 8), '\0');
    bytes[43] = static_cast<char>(comment.size());
    bytes.replace(44, comment.size(), comment);
    // The count is stored low byte first, so 17 becomes 0x11, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[85 + static_cast<std::size_t>(i)] = static_cast<char>(records >> (8 * i));
    // 0x05 sets bits 0 and 2, which includes records 0 and 2. At least one record is needed, or
    // this byte would lie past the end.
    bytes[89] = 0x05;
    return bytes;
}

// Maps the path of each file to its whole content, so comparing two snapshots finds files that
// were added, removed or changed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = ReadAll(e.path().string());
    return files;
}

using ClientBase = ClientBaseTest;

TEST_F(ClientBase, OpeningMainEmbeddedAndMissingBases) {
    const std::string name = MakeBase("games", 3);
    TBase base(name, 0);
    ASSERT_NE(base.Handle(), nullptr);
    EXPECT_EQ(hourglass_, 0) << "the hourglass is taken back";
    const TRecordPattern& p = base.RecordPattern();
    ASSERT_EQ(p.Count(), 5);
    // The order of the pattern is part of the contract: the criterion below is expected to follow
    // it field by field.
    const std::uint8_t order[] = {kMeaningWhite, kMeaningBlack, kMeaningResult, kMeaningEvent, kMeaningMoves};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.Items(i)->Meaning, order[i]) << "field " << i;
    EXPECT_EQ(base.FileStem(), name);
    EXPECT_EQ(base.FullName(), name);
    EXPECT_EQ(base.Title(), "Games");
    EXPECT_EQ(base.EmbeddedName(), name);
    EXPECT_FALSE(base.IsEmbedded());
    EXPECT_FALSE(base.IsReadOnly());
    EXPECT_TRUE(base.CanAppend() && base.CanWrite());
    EXPECT_EQ(base.Length(), 3);
    EXPECT_TRUE(fs::exists(name + ".st0")) << "the subsets volume is made when missing";
    EXPECT_EQ(base.CommentsVolume(), nullptr);

    // The criterion: one per field in field order, the moves criterion last.
    const TSearchCriterion& c = *base.Criterion();
    // Five entries stand for five fields. The casts below check the class chosen for each kind:
    // references for the two players, then the result, a text and a number.
    ASSERT_EQ(c.Count(), 5);
    EXPECT_NE(dynamic_cast<TLibRefCrit*>(c.Items(0)), nullptr);
    EXPECT_NE(dynamic_cast<TLibRefCrit*>(c.Items(1)), nullptr);
    EXPECT_NE(dynamic_cast<TResultCrit*>(c.Items(2)), nullptr);
    EXPECT_NE(dynamic_cast<TStringCrit*>(c.Items(3)), nullptr);
    auto* moves = dynamic_cast<TNumberCrit*>(c.Items(4));
    ASSERT_NE(moves, nullptr);
    EXPECT_TRUE(moves->Moves);
    EXPECT_EQ(moves->Name, "Moves");
    EXPECT_EQ(moves->StorageType, stInt);
    EXPECT_EQ(c.MeaningIndex(kMeaningEvent), 3);
    // The moves criterion exists at position 4 but is not found by its meaning, so code that needs
    // it has to go by position.
    EXPECT_EQ(c.MeaningIndex(kMeaningMoves), -1);

    auto players = TBase::CreateEmbedded(base, "Players");
    ASSERT_NE(players->Handle(), nullptr);
    EXPECT_TRUE(players->IsEmbedded());
    // The embedded base keeps a pointer to its parent, so the parent must live longer. Here that
    // holds because it is declared first and therefore destroyed last.
    EXPECT_EQ(players->Parent(), &base);
    EXPECT_EQ(players->RecordPattern().Items(0)->Meaning, kMeaningName) << "the embedded order";
    EXPECT_EQ(players->RecordPattern().Items(1)->Meaning, kMeaningCountry);
    EXPECT_EQ(players->FileStem(), name + ",Players");
    EXPECT_EQ(players->EmbeddedName(), "Players");
    EXPECT_EQ(players->FullName().rfind("Games,", 0), 0u) << players->FullName();
    EXPECT_EQ(players->IsReadOnly(), base.IsReadOnly());
    EXPECT_EQ(players->CanWrite(), base.CanWrite());
    EXPECT_EQ(players->Length(), 6) << "White and Black of each game";
    EXPECT_EQ(players->SubsetsVolume(), nullptr) << "no companion volumes";

    // A missing library throws to the caller. A missing main base, checked next, shows a dialog
    // instead and leaves a null handle, so callers have to test for it.
    EXPECT_THROW(TBase::CreateEmbedded(base, "Events"), EDBEngine) << "no such library: the error goes on";

    ASSERT_TRUE(dialogs_.empty());
    TBase missing(folder_ / "none", 0);
    EXPECT_EQ(missing.Handle(), nullptr);
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].rfind("Error # 503\n", 0), 0u) << dialogs_[0];
    // The last four characters of the recorded text are compared, since the wording between the
    // error number and this ending is not fixed here.
    EXPECT_EQ(dialogs_[0].substr(dialogs_[0].size() - 4), "|1|8") << "an error with Cancel alone";
    EXPECT_EQ(hourglass_, 0);
}

TEST_F(ClientBase, OptionsFiles) {
    // This is the whole file expected for a new base, with its order, type digits and CRLF line
    // ends. ShowDeleted starts as TRUE here, unlike when the key is missing from an existing file.
    const std::string fresh =
        "BaseInfoVersion,0=23\r\nReadOnly,2=FALSE\r\nUseOEMCoding,2=FALSE\r\nCopyEventToSite,2=FALSE\r\n"
        "ShowDeleted,2=TRUE\r\nBaseType,0=0\r\n[ENDSECTION]\r\n";
    const std::string plain = MakeBase("plain", 2, false);
    {
        TBase base(plain, 0);
        // The options are written when the base is destroyed, not when it is opened. This is why
        // the checks of the file stand outside the inner blocks.
        EXPECT_FALSE(fs::exists(plain + ".bo0"));
        EXPECT_TRUE(base.ShowDeleted());
    }
    EXPECT_EQ(ReadAll(plain + ".bo0"), fresh) << "a new base";

    WriteAll(plain + ".bo0", "BaseInfoVersion,0=22\r\nReadOnly,2=TRUE\r\nBaseType,0=5\r\n[ENDSECTION]\r\n");
    {
        TBase base(plain, 0);
        // The file said TRUE and 5, yet the values of a new base apply: a file of another version
        // is dropped as a whole and not merged.
        EXPECT_FALSE(base.IsReadOnly()) << "version 22 is ignored";
        EXPECT_EQ(base.OptionsBaseType(), 0);
    }
    EXPECT_EQ(ReadAll(plain + ".bo0"), fresh) << "and rewritten";

    WriteAll(plain + ".bo0", "BaseInfoVersion,0=23\r\nReadOnly,2=TRUE\r\nBaseType,0=5\r\n[ENDSECTION]\r\n");
    {
        TBase base(plain, 0);
        EXPECT_TRUE(base.IsReadOnly());
        // A missing key reads as FALSE here, although a new base starts with TRUE. The two
        // defaults differ, so a file without the key does not behave like no file.
        EXPECT_FALSE(base.ShowDeleted()) << "missing keys take their defaults";
        EXPECT_EQ(base.OptionsBaseType(), 5);
    }
    // Keys that were read keep their places, and the missing ones are added behind them, before
    // the end of the section.
    EXPECT_EQ(ReadAll(plain + ".bo0"),
              "BaseInfoVersion,0=23\r\nReadOnly,2=TRUE\r\nBaseType,0=5\r\nUseOEMCoding,2=FALSE\r\n"
              "CopyEventToSite,2=FALSE\r\nShowDeleted,2=FALSE\r\n[ENDSECTION]\r\n");

    // A library opened by the criterion keeps its options in a section of
    // the base's own file, without a version.
    const std::string games = MakeBase("games", 2);
    { TBase base(games, 0); }
    // The section of the library is indented by one space and closed by its own end line, ahead of
    // the keys of the base itself. The version stands once, at the top.
    EXPECT_EQ(ReadAll(games + ".bo0"),
              "BaseInfoVersion,0=23\r\n[Players]\r\n ReadOnly,2=FALSE\r\n UseOEMCoding,2=FALSE\r\n"
              " CopyEventToSite,2=FALSE\r\n ShowDeleted,2=TRUE\r\n BaseType,0=0\r\n[ENDSECTION]\r\n"
              "ReadOnly,2=FALSE\r\nUseOEMCoding,2=FALSE\r\nCopyEventToSite,2=FALSE\r\nShowDeleted,2=TRUE\r\n"
              "BaseType,0=0\r\n[ENDSECTION]\r\n");
    {
        TBase base(games, 0);
        auto players = TBase::CreateEmbedded(base, "Players");
        // The TRUE must come from the section, because a missing key would read as FALSE.
        EXPECT_TRUE(players->ShowDeleted());
    }

    // A file that cannot be written is shown, never thrown out of the
    // destructor; what is in the way stays.
    fs::remove(plain + ".bo0");
    // A folder with the name of the options file makes writing it fail, whoever runs the test.
    fs::create_directory(plain + ".bo0");
    dialogs_.clear();
    { TBase base(plain, 0); }
    // One dialog is expected for opening and closing together, as the list was emptied just
    // before.
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_TRUE(fs::is_directory(plain + ".bo0"));
}

TEST_F(ClientBase, CompanionLayouts) {
    const std::string name = MakeBase("games", 2);
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        std::int32_t layout;
    };
    // The layout is read from marks in the root of the comments volume. The name is code 6
    // followed by a digit, written as two literals because the hex escape would otherwise take the
    // digit in. The NCVersion bytes need an explicit length, since they contain zeros.
    const Case cases[] = {
        {"no marks", "S", std::string(1, '\0'), 0},
        {"a root entry named code 6 and 1",
         "\x06"
         "1",
         "x", 1},
        {"code 6 and 2 is no mark",
         "\x06"
         "2",
         "x", 0},
        {"NCVersion", "NCVersion", std::string("\0\0\2\0", 4), 2},
    };
    for (const Case& c : cases) {
        // The comments volume is made by the test, as opening a base does not create one. Removing
        // it first keeps the mark of one case from deciding the next.
        fs::remove(name + ".co0");
        {
            TVolume co(name + ".co0", false, true);
            PutFile(co, 0, c.file, c.bytes);
        }
        TBase base(name, 0);
        ASSERT_NE(base.CommentsVolume(), nullptr) << c.what;
        EXPECT_EQ(base.CompanionLayout(), c.layout) << c.what;
    }
}

TEST_F(ClientBase, RepairOfStoredSubsets) {
    // With 17 records a subset needs 3 bytes, so those made below for 16 records, with 2 bytes,
    // are one byte short.
    const std::string name = MakeBase("games", 17);
    // The log starts with the date and time, so the clock is fixed to allow comparing the whole
    // text.
    SetRepairClock([] { return EncodeDateTime({2024, 3, 5, 14, 7, 0}); });
    const std::string logName = name + ".log";
    char message[1024];
    std::snprintf(message, sizeof message, kRepairMessage, logName.c_str());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::int32_t>> subsets;  // name, records
        std::string marker;
        std::map<std::string, std::int32_t> sizes;
        std::string log;
    };
    // The layout decides which names are checked. Layout 0 takes names without the code 8 prefix,
    // layout 1 those with it, and layout 2 neither of the two. Log lines give the size found and
    // the size needed. In layout 1, A grows from 2 to 3, while B with 4 is logged but keeps its
    // size.
    const Case cases[] = {
        {"layout 0",
         {{"S1", 16},
          {"Whole", 17},
          {"\x08"
           "A",
           16}},
         "",
         {{"S1", 3},
          {"Whole", 3},
          {"\x08"
           "A",
           2}},
         "    2    3 \\S1\r\n"},
        {"layout 1",
         {{"S1", 16},
          {"\x08"
           "A",
           16},
          {"\x08"
           "B",
           32}},
         "\x06"
         "1",
         {{"S1", 2},
          {"\x08"
           "A",
           3},
          {"\x08"
           "B",
           4},
          {"\x06"
           "1",
           1}},
         "    2    3 \\\x08"
         "A\r\n    4    3 \\\x08"
         "B\r\n"},
        {"layout 2",
         {{"S1", 16},
          {"\x08"
           "A",
           16}},
         "NCVersion",
         {{"S1", 2},
          {"\x08"
           "A",
           2},
          {"NCVersion", 4}},
         ""},
    };
    for (const Case& c : cases) {
        dialogs_.clear();
        fs::remove(name + ".co0");
        // The log goes too, so that it holds the lines of this case alone.
        fs::remove(logName);
        {
            TVolume co(name + ".co0", false, true);
            for (const auto& [leaf, records] : c.subsets) PutSubset(co, 0, leaf, records);
            if (c.marker == "NCVersion")
                PutFile(co, 0, c.marker, std::string("\0\0\2\0", 4));
            else if (!c.marker.empty())
                PutFile(co, 0, c.marker, "x");
        }
        {
            TBase base(name, 0);
            EXPECT_EQ(Sizes(*base.CommentsVolume()), c.sizes) << c.what;
        }
        // An empty log text means no repair at all: neither a dialog nor a log file may appear.
        if (c.log.empty()) {
            EXPECT_TRUE(dialogs_.empty()) << c.what;
            EXPECT_FALSE(fs::exists(logName)) << c.what;
            continue;
        }
        // One dialog covers the whole repair, even where two subsets are logged.
        EXPECT_EQ(dialogs_, std::vector<std::string>{std::string(message) + "|1|4"}) << c.what;
        EXPECT_EQ(ReadAll(logName), "05 March 2024, 14:07\r\n" + c.log) << c.what;
    }
    // The real clock is back from here, so the next log is searched for its line instead of being
    // compared whole.
    SetRepairClock({});

    // A folder of the comments volume is checked with its path.
    fs::remove(name + ".co0");
    {
        TVolume co(name + ".co0", false, true);
        // Eight records make 1 byte where 3 are needed. The volume has no mark, so layout 0
        // applies and "Deep" is checked.
        PutSubset(co, Folder(co, "Sub"), "Deep", 8);
    }
    { TBase base(name, 0); }
    const std::string log = ReadAll(logName);
    EXPECT_NE(log.find("\r\n    1    3 \\Sub\\Deep\r\n"), std::string::npos) << log;
    fs::remove(name + ".co0");

    // The subsets volume: a first subset of 4 bytes (the base shrank)
    // renews it, the old file kept aside; one of 1 byte grows by 16 records.
    {
        TVolume st(name + ".st0", true, true);
        // 32 records take 4 bytes, more than the 3 that 17 records need, so the subset was made
        // for a longer base and its bits can no longer be relied on.
        PutSubset(st, 0, "Big", 32);
        PutSubset(st, Folder(st, kClassesFolder), "~0", 32);
    }
    {
        TBase base(name, 0);
        EXPECT_TRUE(fs::exists(name + ".st0.bad"));
        EXPECT_TRUE(Sizes(*base.SubsetsVolume()).empty());
        EXPECT_TRUE(Sizes(*base.SubsetsVolume(), kClassesFolder).empty());
        // Slot 1 would hold "~0", which was stored in the old volume, so a null here shows that
        // nothing was carried over.
        EXPECT_EQ(base.ClassSubset(1), nullptr) << "no class subsets from a renewed volume";
    }
    {
        TVolume st(name + ".st0", true, true);
        // One byte has to grow to three, so two bytes or 16 records are added to the 8. This is
        // why the subset is opened with 24 records below and not with 17.
        PutSubset(st, 0, "Small", 8, 8);
        PutSubset(st, 0, "Other", 8, 3);
    }
    {
        TBase base(name, 0);
        EXPECT_EQ(Sizes(*base.SubsetsVolume()),
                  (std::map<std::string, std::int32_t>{{"Small", 3}, {"Other", 3}}));
        auto small = TSubSet::OpenInVolume("Small", 24, *base.SubsetsVolume(), 0);
        EXPECT_EQ(small->MaxLength(), 24);
        // All 8 old records were included, so the count tells both that they survived and that the
        // added bits are zero.
        EXPECT_EQ(small->Count(), 8) << "the 9 new records are not included, the old 8 kept";
    }
    // A subsets volume that cannot be opened is kept aside too.
    WriteAll(name + ".st0", "not a volume");
    {
        TBase base(name, 0);
        ASSERT_NE(base.SubsetsVolume(), nullptr);
        EXPECT_TRUE(Sizes(*base.SubsetsVolume()).empty());
    }
    bool kept = false;
    // The renewal above already left a ".bad" file, so this one may be kept under a numbered name.
    // The content decides which it is.
    for (const char* bad : {".bad", ".bad1", ".bad2", ".bad3", ".bad4"})
        kept = kept || ReadAll(name + ".st0" + bad) == "not a volume";
    EXPECT_TRUE(kept);
    EXPECT_EQ(hourglass_, 0);
}

// An appended record grows the comments volume's subsets of the layout, in
// every folder, and leaves its other files alone.
TEST_F(ClientBase, AppendingGrowsTheCommentsSubsetsInEveryFolder) {
    using TSizes = std::map<std::string, std::int32_t>;
    struct Case {
        const char* what;
        std::string marker;
        std::string subLeaf;  // the subset in the folder "Sub"
        TSizes root, sub;     // after the append
    };
    // After the append the subsets of the layout have 3 bytes and the others still 2. Layout 0
    // grows names without code 8, layout 1 those with it, and layout 2 NCSubset alone. The folder
    // "Sub" holds one subset that the layout covers, to show that folders are searched as well.
    const Case cases[] = {
        {"layout 0",
         "",
         "Deep",
         {{"S1", 3},
          {"\x08"
           "A",
           2},
          {"NCSubset", 3}},
         {{"Deep", 3}}},
        {"layout 1",
         "\x06"
         "1",
         "\x08"
         "B",
         {{"S1", 2},
          {"\x08"
           "A",
           3},
          {"NCSubset", 2},
          {"\x06"
           "1",
           1}},
         {{"\x08"
           "B",
           3}}},
        {"layout 2",
         "NCVersion",
         "NCSubset",
         {{"S1", 2},
          {"\x08"
           "A",
           2},
          {"NCSubset", 3},
          {"NCVersion", 4}},
         {{"NCSubset", 3}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // 16 records fill exactly 2 bytes, so the 17th makes the growth visible in the file size.
        // The counter gives each case a base of its own.
        const std::string name = MakeBase("grown" + std::to_string(++n), 16);
        {
            TVolume co(name + ".co0", false, true);
            for (const char* leaf : {"S1",
                                     "\x08"
                                     "A",
                                     "NCSubset"})
                PutSubset(co, 0, leaf, 16);
            PutSubset(co, Folder(co, "Sub"), c.subLeaf, 16);
            if (c.marker == "NCVersion")
                PutFile(co, 0, c.marker, std::string("\0\0\2\0", 4));
            else if (!c.marker.empty())
                PutFile(co, 0, c.marker, "x");
        }
        TBase base(name, 0);
        ASSERT_NE(base.CommentsVolume(), nullptr) << c.what;
        TRecord record(base.RecordPattern());
        // Starting from record 0 supplies valid references to players, so the event is all that
        // has to be changed.
        base.ReadRecord(0, record);
        static_cast<TStringField*>(record.FieldByMeaning(kMeaningEvent))->SetStr("New");
        // Writing at the current length, here 16, appends, and the result is the number of the
        // record written.
        ASSERT_EQ(base.WriteRecord(16, record), 16) << c.what;
        EXPECT_EQ(Sizes(*base.CommentsVolume()), c.root) << c.what;
        EXPECT_EQ(Sizes(*base.CommentsVolume(), "Sub"), c.sub) << c.what;
    }
}

TEST_F(ClientBase, ReadingAndWritingRecords) {
    const std::string name = MakeBase("games", 16);
    {
        TVolume st(name + ".st0", true, true);
        // All 16 records are included at the start, so a count of 16 after the append proves that
        // the new record was left out.
        PutSubset(st, 0, "Root", 16, 16);
        const std::int32_t classes = Folder(st, kClassesFolder);
        PutSubset(st, classes, "~0", 16, 16);
        PutSubset(st, classes, "~9", 16, 16);
    }
    TBase base(name, 0);
    ASSERT_NE(base.ClassSubset(1), nullptr) << "slot 1 holds class 0";
    const TRecordPattern& p = base.RecordPattern();
    TRecord record(p);
    base.ReadRecord(4, record);
    EXPECT_EQ(Player(Record_GetField(record.Handle(), p.MeaningIndex(kMeaningWhite))), "P1")
        << "the library records of the references are read";
    EXPECT_EQ(Player(Record_GetField(record.Handle(), p.MeaningIndex(kMeaningBlack))), "Q0");
    EXPECT_EQ(record.FieldByMeaning(kMeaningEvent)->AsText(), "E4");
    base.Read(5, record);
    EXPECT_EQ(record.FieldByMeaning(kMeaningEvent)->AsText(), "E5") << "sorted order is stored order";

    // Pending writes must reach the disk before the snapshot, or they would look like a change
    // made by WriteRecord. The second Update brings out what that call might have left in memory.
    base.Update();
    const auto before = Snapshot(folder_.Path());
    EXPECT_EQ(base.WriteRecord(5, record), 5) << "an unchanged record";
    base.Update();
    EXPECT_EQ(Snapshot(folder_.Path()), before) << "nothing written";

    // Appending grows every stored subset by one record, not included.
    static_cast<TStringField*>(record.FieldByMeaning(kMeaningEvent))->SetStr("New");
    // One append must show in three places: the length of the base, the class subset held in
    // memory and the stored subsets, which go from 2 to 3 bytes.
    EXPECT_EQ(base.WriteRecord(16, record), 16);
    EXPECT_EQ(base.Length(), 17);
    EXPECT_EQ(base.ClassSubset(1)->MaxLength(), 17);
    EXPECT_EQ(base.ClassSubset(1)->Count(), 16);
    EXPECT_EQ(Sizes(*base.SubsetsVolume()), (std::map<std::string, std::int32_t>{{"Root", 3}}));
    EXPECT_EQ(Sizes(*base.SubsetsVolume(), kClassesFolder),
              (std::map<std::string, std::int32_t>{{"~0", 3}, {"~9", 3}}));
    for (const char* leaf : {"Root", "Classes/~9"}) {
        const std::string s = leaf;
        const std::int32_t folder =
            s.find('/') == std::string::npos ? 0 : Folder(*base.SubsetsVolume(), kClassesFolder);
        // For "Root" the search finds no slash, and npos + 1 wraps around to 0, so the whole name
        // is taken. For "Classes/~9" the part after the slash is "~9".
        auto subset = TSubSet::OpenInVolume(s.substr(s.find('/') + 1), 17, *base.SubsetsVolume(), folder);
        EXPECT_EQ(subset->Count(), 16) << leaf;
    }
    TRecord back(p);
    // Reading into a second record shows what was stored, not what the first one still holds in
    // memory.
    base.ReadRecord(16, back);
    EXPECT_EQ(back.FieldByMeaning(kMeaningEvent)->AsText(), "New");

    // The write rule over (can write, can append, n); L is the length.
    struct Rule {
        bool write, append;
        std::int32_t offset;  // n = L + offset
        bool written;
    };
    // Without any right nothing is written. The right to append also covers the last record, at
    // offset -1, but not the one before it. The right to write reaches older records.
    const Rule rules[] = {{false, false, -1, false}, {false, false, 0, false}, {false, false, -5, false},
                          {false, true, -1, true},   {false, true, 0, true},   {false, true, -2, false},
                          {true, false, -5, true}};
    for (const Rule& r : rules) {
        // The append right comes first in this call, while the table lists the write right first.
        base.SetCapabilities(r.append, r.write);
        // The length is read anew for each rule because the one with offset 0 appends: it grows
        // from 17 to 18, and the next rule, with offset -2, then aims at record 16.
        const std::int32_t length = base.Length();
        const std::int32_t n = length + r.offset;
        // The text is changed before the call, so a refusal cannot be mistaken for an unchanged
        // record being passed over.
        static_cast<TStringField*>(record.FieldByMeaning(kMeaningEvent))->SetStr("R" + std::to_string(n));
        const std::int32_t got = base.WriteRecord(n, record);
        const std::string what =
            std::to_string(r.write) + std::to_string(r.append) + " n=L" + std::to_string(r.offset);
        if (!r.written) {
            // A refused write returns -1 without throwing and must leave the length alone.
            EXPECT_EQ(got, -1) << what;
            EXPECT_EQ(base.Length(), length) << what;
            continue;
        }
        EXPECT_EQ(got, n) << what;
        base.ReadRecord(n, back);
        EXPECT_EQ(back.FieldByMeaning(kMeaningEvent)->AsText(), "R" + std::to_string(n)) << what;
    }
    // The embedded base follows its parent in what it may write, so the rights are restored before
    // the append below.
    base.SetCapabilities(true, true);

    // A write into an embedded base tells the main window.
    auto players = TBase::CreateEmbedded(base, "Players");
    TRecord player(players->RecordPattern());
    static_cast<TStringField*>(player.FieldByMeaning(kMeaningName))->SetStr("Tal");
    // Earlier writes may have left messages, and the list is compared whole.
    messages_.clear();
    const std::int32_t length = players->Length();
    EXPECT_EQ(players->WriteRecord(length, player), length);
    EXPECT_EQ(messages_, std::vector<std::uint32_t>{kMsgEmbeddedWritten});
    EXPECT_EQ(embeddedMsg_, (std::vector<std::int32_t>{6, 0, 0, 0, 0}));
    // The message refers to the embedded base itself and not to its parent.
    EXPECT_EQ(embeddedBase_, players.get());
}

TEST_F(ClientBase, ClassSubsetsAndTheClassesFolder) {
    const std::string name = MakeBase("games", 5);
    {
        TVolume st(name + ".st0", true, true);
        const std::int32_t classes = Folder(st, kClassesFolder);
        // Four of these names belong to the first slots. "~3" and "~-3" are there to show that a
        // stored subset outside them is not taken into a slot.
        for (const char* leaf : {"~-2", "~0", "~1", "~2", "~3", "~-3"}) PutSubset(st, classes, leaf, 5, 1);
    }
    {
        TBase base(name, 0);
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            ASSERT_NE(base.ClassSubset(slot), nullptr) << slot;
            // Slot 0 belongs to class -2, and the slots after it to their number less one: slot 1
            // gives "~0" and slot 3 gives "~2".
            EXPECT_EQ(base.ClassSubset(slot)->FileName(), "~" + std::to_string(slot - (slot == 0 ? 2 : 1)));
            EXPECT_EQ(base.ClassSubset(slot)->MaxLength(), 5);
        }
        for (std::int32_t slot = 4; slot < kClassSlots; ++slot)
            EXPECT_EQ(base.ClassSubset(slot), nullptr) << slot;
        EXPECT_NE(base.ClassesFolder(false), 0);
    }
    // The base above was closed by the end of its block, so its volume can be removed and the next
    // opening starts without one.
    fs::remove(name + ".st0");
    TBase base(name, 0);
    EXPECT_TRUE(Sizes(*base.SubsetsVolume(), kClassesFolder).empty()) << "the folder is made";
    base.SubsetsVolume()->GoRoot();
    // The folder is deleted while the base is open, so ClassesFolder must look in the volume each
    // time and not return an id kept from opening.
    base.SubsetsVolume()->DeleteFile(kClassesFolder, 1);
    base.SubsetsVolume()->Update();
    // With false the call only looks and answers 0 for a missing folder; with true it makes the
    // folder. The id returned then has to agree with a later look.
    EXPECT_EQ(base.ClassesFolder(false), 0);
    const std::int32_t made = base.ClassesFolder(true);
    EXPECT_NE(made, 0);
    EXPECT_EQ(base.ClassesFolder(false), made);
}

TEST_F(ClientBase, OlderSubsetFilesAreImportedOnce) {
    const std::string name = MakeBase("games", 17);
    // An archive name is set so that the check at the end means something: imports must not create
    // that file even when its name is known.
    SetSubsetArchiveName(folder_ / "trainer.dbs");
    WriteAll(name + ".bim", OldSubset("Best", 17));
    WriteAll(name + ".0", OldSubset("First", 17));
    WriteAll(name + ".7", OldSubset("Seventh", 17));
    // This file has an empty comment. Numbered files are stored under their comment, so it has no
    // name to go by and is missing from the result below.
    WriteAll(name + ".3", OldSubset("", 17));
    TBase base(name, 0);
    base.ImportOldClassSubset();
    // The subset becomes "~-2", the name of slot 0, and its comment "Best" is not used. The 17
    // records take 3 bytes.
    EXPECT_EQ(Sizes(*base.SubsetsVolume(), kClassesFolder), (std::map<std::string, std::int32_t>{{"~-2", 3}}))
        << "\".BIM\" found ignoring case";
    base.ImportOldClassSubset();
    EXPECT_EQ(Sizes(*base.SubsetsVolume(), kClassesFolder).size(), 1u) << "a second import adds nothing";
    base.ImportOldSubsets();
    // The numbered files go to the root under their comments, apart from the class subset, which
    // stays in its folder.
    EXPECT_EQ(Sizes(*base.SubsetsVolume()),
              (std::map<std::string, std::int32_t>{{"First", 3}, {"Seventh", 3}}));
    auto first = TSubSet::OpenInVolume("First", 17, *base.SubsetsVolume(), 0);
    EXPECT_EQ(first->Count(), 2) << "records 0 and 2";
    // The import copies: the old files stay where they are.
    for (const char* suffix : {".bim", ".0", ".7", ".3"}) EXPECT_TRUE(fs::exists(name + suffix)) << suffix;
    EXPECT_FALSE(fs::exists(folder_ / "trainer.dbs")) << "nothing archived";
    // The archive name outlives the test object, so it is cleared for the tests that follow.
    SetSubsetArchiveName({});
}

TEST(TreeStatusBit, OfTheMask) {
    struct Case {
        std::int32_t mask;
        std::uint8_t kind;
        bool own, expected;
    };
    // Two bits have to be set together: the bit of the kind, and the same bit 8 places higher for
    // an own tree or 16 places higher for another. For kind 3, 0x808 has bits 3 and 11 and so
    // answers true for own; 0x100 lacks the low bit and fails.
    const Case cases[] = {{0x101, 0, true, true},    {0x101, 0, false, false}, {0x10001, 0, false, true},
                          {0x10001, 0, true, false}, {0x100, 0, true, false},  {0x808, 3, true, true},
                          {0x808, 2, true, false},   {0x101, 4, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TreeStatusBit(c.mask, c.kind, c.own), c.expected)
            << std::hex << c.mask << " kind " << int(c.kind) << (c.own ? " own" : " other");
}

// Logs its closing and its destruction, so a test can compare the order across several windows. It
// keeps a reference to the log, which therefore must outlive the window.
class TRecordingWindow : public TBaseWindow {
public:
    TRecordingWindow(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {
        // The handler captures this, so the window must stay at one address; the tests hold it by
        // unique_ptr for that.
        OnClose = [this](TBaseWindow& w, std::int32_t action) {
            // The suffix records whether Closing was already set when the handler ran, which the
            // tests expect.
            log_.push_back(name_ + ":" + std::to_string(action) + (w.Closing ? ":closing" : ""));
        };
    }
    ~TRecordingWindow() override { log_.push_back(name_ + " freed"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(ClientBase, ManagerClosesBases) {
    const std::string name = MakeBase("games", 2);
    TBaseManager& manager = client_.BaseManager();
    EXPECT_EQ(BaseManager(), &manager);
    EXPECT_EQ(manager.DefaultCriterion().Meaning, kMeaningMoves);
    std::vector<std::string> log;

    // The manager takes ownership, and the test goes on by the index returned from Add.
    const std::int32_t i = manager.Add(std::make_unique<TBase>(name, 0));
    manager.Entry(i).Windows.push_back(std::make_unique<TRecordingWindow>(log, "first"));
    manager.Entry(i).Windows.push_back(std::make_unique<TRecordingWindow>(log, "second"));
    messages_.clear();
    manager.CloseBase(i, false);
    EXPECT_EQ(messages_, (std::vector<std::uint32_t>{kMsgBaseClosing, kMsgBaseClosed}));
    // Each window is closed and freed before the next one is closed. All closings followed by all
    // frees would give a different log.
    EXPECT_EQ(log, (std::vector<std::string>{"first:2:closing", "first freed", "second:2:closing",
                                             "second freed"}));
    EXPECT_EQ(manager.Count(), 0);

    // This is a global switch, so it is turned off again below; left on, it would silence the
    // messages that later tests wait for.
    SetClientClosing(true);
    messages_.clear();
    manager.CloseBase(manager.Add(std::make_unique<TBase>(name, 0)), false);
    EXPECT_TRUE(messages_.empty()) << "nothing while closing";
    SetClientClosing(false);

    // With keep-date the main file keeps its date over a write.
    const std::string main = name + BaseTypeExtension(0);
    ASSERT_TRUE(fs::exists(main)) << main;
    // Both the access and the modification time are set, far enough back that a write made now
    // cannot give the same second.
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    for (bool keep : {true, false}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, main.c_str(), old, 0), 0);
        const std::int32_t k = manager.Add(std::make_unique<TBase>(name, 0));
        // The reference is valid until CloseBase frees the base, so what follows that call works
        // with the file name.
        TBase& base = *manager.Entry(k).Base;
        TRecord record(base.RecordPattern());
        static_cast<TStringField*>(record.FieldByMeaning(kMeaningEvent))->SetStr("Later");
        const std::int32_t length = base.Length();
        // The append changes the main file in both rounds, so an old date afterwards can only come
        // from being put back.
        EXPECT_EQ(base.WriteRecord(length, record), length);
        manager.CloseBase(k, keep);
        struct stat st {};
        ASSERT_EQ(::stat(main.c_str(), &st), 0);
        // With keep the date must be the old one to the second; without it, the date must have
        // moved on.
        EXPECT_EQ(st.st_mtim.tv_sec == 978307200, keep) << "keep " << keep;
    }
}

TEST_F(ClientBase, ManagerFreesEmbeddedBasesBeforeTheirParent) {
    const std::string name = MakeBase("games", 2);
    std::vector<std::string> log;
    {
        // A manager of the test's own, so that its destructor runs at the end of the block with
        // both bases still in it. The log is declared outside because the windows write to it
        // during that destruction.
        TBaseManager manager;
        const std::int32_t g = manager.Add(std::make_unique<TBase>(name, 0));
        TBase& games = *manager.Entry(g).Base;
        manager.Entry(g).Windows.push_back(std::make_unique<TRecordingWindow>(log, "games"));
        const std::int32_t p = manager.Add(TBase::CreateEmbedded(games, "Players"));
        manager.Entry(p).Windows.push_back(std::make_unique<TRecordingWindow>(log, "players"));
    }
    // The library was added last but goes first, because it points to the base it is embedded in.
    // Its window is closed and freed before that of the parent.
    EXPECT_EQ(log, (std::vector<std::string>{"players:2:closing", "players freed", "games:2:closing",
                                             "games freed"}));
}

TEST_F(ClientBase, TreesOfTheBase) {
    const std::string name = MakeBase("games", 4, false);
    TBase base(name, 0);
    EXPECT_FALSE(base.HasTree());
    // The tree is built through the library behind the back of the object, which must notice it
    // without being opened again.
    ASSERT_EQ(Base_BuildTree(base.Handle()), 1);
    EXPECT_TRUE(base.HasTree());
    // An index of the tree goes with it.
    std::ofstream(name + ".ue0") << "x";
    std::ofstream(name + ".uh0") << "x";
    base.DeleteTrees();
    EXPECT_FALSE(base.HasTree());
    // Opening a file for reading fails when it does not exist, so this checks that the tree files
    // and the index files made above are all gone.
    for (const char* e : {".td0", ".ti0", ".ue0", ".uh0"}) EXPECT_FALSE(std::ifstream(name + e).good()) << e;
}

}  // namespace
}  // namespace vqclient::test
