// .cbh bases (type 5) through the exports, over member files built here: the
// game records' fields, references translated through the lists (hidden
// records read as -1), the lists as embedded bases in tree order, deleted
// games and guiding texts, the game and annotation blocks with checked
// lengths, member names in any case, and the lists through a reference base
// while the base is also open directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/bases/TCbhBase.h"
#include "db/bases/TCbhLibraryBase.h"
#include "db/bases/TRefBase.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb::test {
namespace {

namespace fs = std::filesystem;

// Stores the low `width` bytes of `value`, most significant first: i = 0 takes the highest of
// them, so 0x012345 with width 3 becomes 01 23 45. Higher bytes of `value` are dropped without
// notice. The vector must already hold at + width bytes, since operator[] does not grow it.
void PutBE(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = std::uint8_t(value >> (8 * (width - 1 - i)));
}

// A name list: records of the list's size with their texts at the given
// offsets (node bytes included), and a tree whose in-order walk is `order`
// (each record the right child of the one before); the other records lie
// outside the tree.
std::vector<std::uint8_t> List(std::int32_t listIndex,
                               const std::vector<std::pair<std::int32_t, std::string>>& texts,
                               std::int32_t count, const std::vector<std::int32_t>& order) {
    // The record size differs per list, so the text offsets callers pass have to be built from the
    // same size: 67 for the players, 99 for the events.
    const std::int32_t size = TCbhLibraryBase::RecordSize(listIndex);
    // 28 header bytes come first, so record n starts at 28 + n * size. The zero fill also ends the
    // texts, which are copied below without a terminator.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(28 + count * size), 0);
    // Unlike the big-endian .cbh fields, the list members are little-endian. This count includes
    // records that the tree does not reach.
    vqbytes::StoreLE32(bytes.data(), static_cast<std::uint32_t>(count));
    for (std::int32_t n = 0; n < count; ++n) {
        // Both link words of a node start as 0xFFFFFFFF, meaning no child. Zero would not do,
        // because 0 is a valid record number.
        vqbytes::StoreLE32(bytes.data() + 28 + n * size, 0xFFFFFFFFu);
        vqbytes::StoreLE32(bytes.data() + 28 + n * size + 4, 0xFFFFFFFFu);
    }
    // `at` counts from the start of record 0, not from the start of the file, so 67 + 9 is byte 9
    // of record 1. Nothing checks that a text stays inside its record or the buffer.
    for (const auto& [at, text] : texts) std::memcpy(bytes.data() + 28 + at, text.data(), text.size());
    // The order {4, 1, 2, 0} links 4 to 1, 1 to 2 and 2 to 0, while record 0 keeps its 0xFFFFFFFF
    // and ends the walk. Writing k + 1 < size() instead of k < size() - 1 matters for an empty
    // order, where the unsigned subtraction would wrap.
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        vqbytes::StoreLE32(bytes.data() + 28 + order[k] * size + 4, static_cast<std::uint32_t>(order[k + 1]));
    // The word at byte 4 names the root, the first of the order because no node has a left child.
    // An empty order gives a tree without a root.
    vqbytes::StoreLE32(bytes.data() + 4, order.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(order[0]));
    return bytes;
}

// One game as WriteCbh stores it. The defaults form a complete undeleted game, so a test sets just
// the fields it is about.
struct TCbhGame {
    // 1 is an ordinary game here; the tests use 0x81 for a deleted game and 0x03 for a guiding
    // text.
    std::uint8_t flags = 1;
    // Record numbers in the list files, counted with the hidden records. The defaults point at
    // Tal, Petrosian, Candidates, Annotator and Informant.
    std::uint32_t white = 0, black = 1, event = 0, annotator = 0, source = 0;
    // Year from bit 9, month in bits 5-8, day in bits 0-4: 17 April 1999 is 1999 * 512 + 4 * 32 +
    // 17 = 1023633, which fits the three bytes the record gives it.
    std::uint32_t date = (1999u << 9) | (4u << 5) | 17u;
    std::uint8_t result = 2;
    std::uint8_t round = 5, subRound = 2;
    std::uint16_t whiteElo = 2700, blackElo = 2650;
    std::uint16_t eco = 0;
    // Left empty, this block is not written and its offset in the record stays 0. The same holds
    // for `notes`.
    std::vector<std::uint8_t> game;   // the game block, its length word first
    std::vector<std::uint8_t> notes;  // the annotation block, its header first
};

// A game block of `n` bytes whose word carries `high` in bits 24-31.
std::vector<std::uint8_t> GameBlock(std::uint32_t n, std::uint32_t high = 0) {
    // `n` counts the whole block with its length word, so it must be at least 4. The bytes after
    // the word follow i * 7 modulo 256 (28, 35, 42 and so on), which makes a shifted or cut copy
    // compare unequal.
    std::vector<std::uint8_t> block(n);
    for (std::uint32_t i = 4; i < n; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    // GameBlock(40, 0x40) stores 0x40000028: the length stays in the low bits and the extra bit
    // lies above it.
    PutBE(block, 0, n | (high << 24), 4);
    return block;
}

// The length stands at bytes 10-13 and counts the header too, so `n` must be at least 14. The
// constant filler differs from the game block's pattern, so a mix-up of the two shows in a
// comparison.
std::vector<std::uint8_t> NotesBlock(std::uint32_t n) {
    std::vector<std::uint8_t> block(n, 0xA5);
    PutBE(block, 10, n, 4);
    return block;
}

// Writes the seven members of base b (extensions as given).
void WriteCbh(const std::string& b, const std::vector<TCbhGame>& games, const char* const ext[7] = nullptr) {
    // The order of the extensions is fixed: headers, games, annotations, players, events,
    // annotators, sources. A caller's own array has to follow it, as the writes below index it by
    // position.
    static const char* const lower[7] = {".cbh", ".cbg", ".cba", ".cbp", ".cbt", ".cbc", ".cbs"};
    if (!ext) ext = lower;
    // The .cbh header takes up one slot of record size, so game g lies at 46 * (g + 1). The two
    // block files begin with 26 bytes of header, which makes 26 the offset of the first block.
    std::vector<std::uint8_t> cbh(46 * (games.size() + 1), 0), cbg(26, 0), cba(26, 0);
    // The stored count includes the header's slot: three games are written as 4, an empty base as
    // 1.
    PutBE(cbh, 6, static_cast<std::uint32_t>(games.size() + 1), 4);
    for (std::size_t g = 0; g < games.size(); ++g) {
        const TCbhGame& c = games[g];
        const std::size_t r = 46 * (g + 1);
        cbh[r] = c.flags;
        // The offset is taken before the insert, while the vector's size is still the place where
        // the block will begin. Swapping the two lines would point past the block.
        if (!c.game.empty()) {
            PutBE(cbh, r + 1, static_cast<std::uint32_t>(cbg.size()), 4);
            cbg.insert(cbg.end(), c.game.begin(), c.game.end());
        }
        if (!c.notes.empty()) {
            PutBE(cbh, r + 5, static_cast<std::uint32_t>(cba.size()), 4);
            cba.insert(cba.end(), c.notes.begin(), c.notes.end());
        }
        // References and the date are three bytes wide, so values above 0xFFFFFF would lose their
        // top byte. Bytes of the record not set here, such as byte 45 with the count of main-line
        // moves, stay zero.
        PutBE(cbh, r + 9, c.white, 3);
        PutBE(cbh, r + 12, c.black, 3);
        PutBE(cbh, r + 15, c.event, 3);
        PutBE(cbh, r + 18, c.annotator, 3);
        PutBE(cbh, r + 21, c.source, 3);
        PutBE(cbh, r + 24, c.date, 3);
        cbh[r + 27] = c.result;
        cbh[r + 29] = c.round;
        cbh[r + 30] = c.subRound;
        PutBE(cbh, r + 31, c.whiteElo, 2);
        PutBE(cbh, r + 33, c.blackElo, 2);
        PutBE(cbh, r + 35, c.eco, 2);
    }
    WriteWholeFile(b + ext[0], cbh);
    WriteWholeFile(b + ext[1], cbg);
    WriteWholeFile(b + ext[2], cba);
    // Players: Tal (0), Petrosian (1), a blank record (2), Smyslov (3)
    // outside the tree, Botvinnik (4); the tree in alphabetical order.
    WriteWholeFile(b + ext[3], List(0,
                                    {{9, "Tal"},
                                     {39, "Mikhail"},
                                     {67 + 9, "Petrosian"},
                                     {3 * 67 + 9, "Smyslov"},
                                     {4 * 67 + 9, "Botvinnik"}},
                                    5, {4, 1, 2, 0}));
    WriteWholeFile(
        b + ext[4],
        List(1, {{9, "Candidates"}, {49, "Curacao"}, {99 + 9, "Olympiad"}, {99 + 49, "Varna"}}, 2, {0, 1}));
    WriteWholeFile(b + ext[5], List(2, {{9, "Annotator"}}, 1, {0}));
    WriteWholeFile(b + ext[6], List(3, {{9, "Informant"}, {34, "Sahovski"}}, 1, {0}));
}

// Follows a reference to its list record and copies the text of that record's first field. Both a
// missing record and a missing text give "(none)", so a failed lookup shows up in a comparison
// instead of crashing.
std::string Library(TDbFieldHandle* field) {
    TDbRecordHandle* library = LibRefField_GetRecord(field);
    const char* text = library ? StringField_GetStrPtr(Record_GetField(library, 0)) : nullptr;
    return text ? text : "(none)";
}

class CbhBase : public NativeExportTest {
protected:
    // The export handle is taken as the driver itself, which opens calls the exports do not offer.
    // It must be a live handle, and destroying it ends the reference too.
    static TBaseDriver& Driver(TDbBase* base) { return *reinterpret_cast<TBaseDriver*>(base); }
};

// Three records cover a plain game, a deleted one with a player outside the tree, and a guiding
// text. Reads go through a pattern chosen by the test, so fields are matched by name and not by
// their place in the base.
TEST_F(CbhBase, GameRecordsReadThroughTheLists) {
    const std::string b = folder_ / "Games";
    TCbhGame first;
    TCbhGame second;
    second.white = 3;  // outside the players' tree
    second.black = 4;
    second.event = 1;
    second.flags = 0x81;  // deleted
    TCbhGame text;
    text.flags = 0x03;  // a guiding text
    WriteCbh(b, {first, second, text});

    TDbBase* base = Base_BaseOpen(b.c_str(), 5);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(base), 5);
    ASSERT_EQ(Base_GetBaseLength(base), 3);
    EXPECT_EQ(Base_IsDeleted(base, 0), 0);
    // A deleted game keeps its number and its fields: it still counts in the length of 3 and is
    // read in full below.
    EXPECT_EQ(Base_IsDeleted(base, 1), 1);
    EXPECT_EQ(Base_IsDeleted(base, 2), 1) << "a guiding text is no game";
    EXPECT_EQ(Base_GetRecordLength(base), 13);

    // The nested patterns describe the library records that the reference fields point to; without
    // them there would be no text for Library to fetch.
    TPatternBuilder players, events, p;
    players.Add(1, "~3");
    events.Add(1, "~16").Add(1, "~11").Add(3, "~15", "F");
    p.Add(0, "~1", "Players", 0, &players)
        .Add(0, "~2", "Players", 0, &players)
        .Add(0, "~16", "Events", 0, &events)
        .Add(0, "~11", "Events", 0, &events)
        .Add(3, "~15", "F")
        .Add(5, "~14")
        .Add(2, "~9", "2U")
        .Add(2, "~10", "2U")
        .Add(1, "~3");
    TRecord record(p.Get());
    // The same record object serves both reads, so the second read also has to replace what the
    // first one left.
    ASSERT_EQ(Base_Read(base, 0, record.Get()), 1) << LastError();
    EXPECT_EQ(Library(record.Field(0)), "Tal Mikhail");
    EXPECT_EQ(Library(record.Field(1)), "Petrosian");
    EXPECT_EQ(LibRefField_GetIndex(record.Field(2)), 0);
    EXPECT_EQ(LibRefField_GetIndex(record.Field(3)), 0) << "Event and Site: one tournament record";
    EXPECT_EQ(Library(record.Field(3)), "Candidates");
    EXPECT_EQ(DateField_GetYear(record.Field(4)), 1999);
    EXPECT_EQ(ResultField_GetValue(record.Field(5)), 2);
    EXPECT_EQ(IntField_GetValue(record.Field(6)), 2700);
    EXPECT_EQ(IntField_GetValue(record.Field(7)), 2650);
    EXPECT_EQ(
        StringField_GetStrPtr(record.Field(8)) ? std::string(StringField_GetStrPtr(record.Field(8))) : "", "")
        << "a Name field is never filled from a game";

    ASSERT_EQ(Base_Read(base, 1, record.Get()), 1) << LastError();
    EXPECT_EQ(LibRefField_GetIndex(record.Field(0)), -1) << "a player outside the list's tree";
    // The file's record 4 becomes 2 because the visible records are 0, 1 and 4. Record 2 is in the
    // tree but blank, and record 3 is not in the tree at all.
    EXPECT_EQ(LibRefField_GetIndex(record.Field(1)), 2) << "Botvinnik, behind the hidden records 2 and 3";
    EXPECT_EQ(Library(record.Field(1)), "Botvinnik");
    EXPECT_EQ(Library(record.Field(2)), "Olympiad");
    EXPECT_EQ(Library(record.Field(3)), "Olympiad");
    // Valid numbers are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(Base_Read(base, 3, record.Get()), 0);
    EXPECT_EQ(LastError(), "Error # 903\nBASE: Invalid record number");
    // The record is released while its base is still open, then the base is closed. The last check
    // shows that neither step reports an error.
    record.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// Opens the four lists by name and compares their visible lengths, then searches the players by
// name in sorted order.
TEST_F(CbhBase, TheListsAreEmbeddedBasesInTreeOrder) {
    const std::string b = folder_ / "Lists";
    WriteCbh(b, {TCbhGame()});
    TDbBase* base = Base_BaseOpen(b.c_str(), 5);
    ASSERT_NE(base, nullptr) << LastError();
    TBaseDriver& driver = Driver(base);
    ASSERT_EQ(driver.GetEmbeddedCount(), 4);
    const char* names[] = {"Players", "Events", "Annotators", "Source"};
    // The players file holds five records, but the blank one and the one outside the tree are left
    // out, which leaves three.
    const int counts[] = {3, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(driver.GetEmbeddedName(i).ToStdString(), names[i]);
        TDbBase* list = Base_EmbeddedBaseOpen(base, names[i]);
        ASSERT_NE(list, nullptr) << names[i] << LastError();
        EXPECT_EQ(Base_GetBaseType(list), 5);
        EXPECT_EQ(Base_GetBaseLength(list), counts[i]) << names[i];
        Base_BaseDestroy(list);
    }
    // The short info and the opened list differ on purpose of the format: 5 is the count word in
    // the file's header, 3 the number of records shown.
    EXPECT_EQ(driver.GetEmbeddedShortInfo(TString::Copy("Players")).count, 5) << "the file's own count";
    EXPECT_EQ(driver.GetEmbeddedShortInfo(TString::Copy("Teams")).count, -1);
    EXPECT_EQ(Base_EmbeddedBaseOpen(base, "Teams"), nullptr);
    // rfind with position 0 tests for a prefix, so the check covers the error number and leaves
    // the rest of the message free.
    EXPECT_EQ(LastError().rfind("Error # 914", 0), 0u);

    // Find over the sorted order of the players.
    TDbBase* players = Base_EmbeddedBaseOpen(base, "Players");
    TRecord key(players);
    // The sorted names are Botvinnik, Petrosian and Tal Mikhail, at 0 to 2. Without an exact match
    // the position is where the name would go: "B" sorts before Botvinnik and gives 0, "Z" follows
    // all three and gives 3.
    struct Case {
        const char* name;
        int position;
        int exact;
    } cases[] = {{"Botvinnik", 0, 1}, {"B", 0, 0}, {"Petrosian", 1, 1}, {"Tal Mikhail", 2, 1}, {"Z", 3, 0}};
    for (const Case& c : cases) {
        StringField_SetStr(key.Field(0), c.name);
        // Starts at a value that matches neither expected answer, so a call that leaves it alone
        // fails the check.
        int exact = -1;
        EXPECT_EQ(Base_Find(players, key.Get(), nullptr, &exact), c.position) << c.name;
        EXPECT_EQ(exact, c.exact) << c.name;
    }
    // Released from the inside out: the key made from the list, the list, then the base that the
    // list belongs to.
    key.Reset();
    Base_BaseDestroy(players);
    Base_BaseDestroy(base);
}

// ReadGameData returns the game block with its length word, followed directly by the annotation
// block if there is one. The error texts number games from 1, so index 2 is reported as game 3.
TEST_F(CbhBase, GameAndAnnotationBlocks) {
    const std::string b = folder_ / "Blocks";
    std::vector<TCbhGame> games(6);
    games[0].game = GameBlock(40);
    games[1].game = GameBlock(40);
    games[1].notes = NotesBlock(30);
    games[2].notes = NotesBlock(30);      // no game block: damage
    games[3].game = GameBlock(40, 0x40);  // bit 30 of the word
    // Longer than 65,535 bytes, so a length cut to 16 bits would come back too short.
    games[4].game = GameBlock(70000);
    games[5].game = GameBlock(40);
    WriteCbh(b, games);
    // Game 6's length runs past the file.
    {
        std::vector<std::uint8_t> cbg = ReadWholeFile(b + ".cbg");
        // Game 6 was appended last and its block has 40 bytes, so its length word starts 40 bytes
        // before the end of the file.
        const std::size_t at = cbg.size() - 40;
        // The top byte is zero, so this is a plain length of 16,777,200 bytes against a file of 26
        // + 4 * 40 + 70000 = 70186.
        PutBE(cbg, at, 0x00FFFFF0u, 4);
        WriteWholeFile(b + ".cbg", cbg);
    }
    TDbBase* base = Base_BaseOpen(b.c_str(), 5);
    ASSERT_NE(base, nullptr) << LastError();
    auto& cbh = static_cast<TCbhBase&>(Driver(base));
    EXPECT_EQ(cbh.ReadGameData(0), games[0].game);
    std::vector<std::uint8_t> both = games[1].game;
    both.insert(both.end(), games[1].notes.begin(), games[1].notes.end());
    EXPECT_EQ(cbh.ReadGameData(1), both);
    EXPECT_EQ(ReportOf([&] { cbh.ReadGameData(2); }),
              "Error # 517\nARRAY: Bounds violation\n" + CanonicalBaseName(b) + ".cbg, game 3");
    // The bit is ignored when the length is worked out but stays in the returned bytes, since the
    // expected block still contains it.
    EXPECT_EQ(cbh.ReadGameData(3), games[3].game) << "the same bytes as without the bit";
    EXPECT_EQ(cbh.ReadGameData(4).size(), 70000u);
    EXPECT_EQ(ReportOf([&] { cbh.ReadGameData(5); }),
              "Error # 517\nARRAY: Bounds violation\n" + CanonicalBaseName(b) + ".cbg, game 6");
    Base_BaseDestroy(base);
}

// The annotation offset is unsigned, as the game offset: an offset with its
// top bit set lies past the file and is refused, never read as "none".
TEST_F(CbhBase, AnnotationOffsetsOutsideTheFileAreRefused) {
    const std::string b = folder_ / "Notes";
    std::vector<TCbhGame> games(2);
    games[0].game = GameBlock(40);
    games[0].notes = NotesBlock(30);
    games[1].game = GameBlock(40);
    WriteCbh(b, games);
    // The untouched headers are kept so that each case edits a fresh copy and no case inherits the
    // offset of the one before.
    const std::vector<std::uint8_t> cbh = ReadWholeFile(b + ".cbh");
    // 26 header bytes and one block of 30 make 56. The case at cba - 13 starts at 43, where 13
    // bytes remain and the 14-byte annotation header does not fit.
    const auto cba = static_cast<std::uint32_t>(fs::file_size(b + ".cba"));
    std::vector<std::uint8_t> both = games[0].game;
    both.insert(both.end(), games[0].notes.begin(), games[0].notes.end());
    const std::string refused =
        "Error # 517\nARRAY: Bounds violation\n" + CanonicalBaseName(b) + ".cba, game 1";
    struct Case {
        const char* name;
        std::uint32_t offset;
        bool read;  // else refused
    } cases[] = {
        {"as written", 26, true},
        {"none", 0, true},
        {"the top bit over the offset", 0x80000000u | 26u, false},
        {"0x80000000", 0x80000000u, false},
        {"0xFFFFFFFF", 0xFFFFFFFFu, false},
        {"0x7FFFFFFF", 0x7FFFFFFFu, false},
        {"the header past the end", cba - 13, false},
        {"the file's end", cba, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> edited = cbh;
        // Game 1 starts at byte 46, and its annotation offset stands 5 bytes into the record.
        PutBE(edited, 46 + 5, c.offset, 4);
        WriteWholeFile(b + ".cbh", edited);
        TDbBase* base = Base_BaseOpen(b.c_str(), 5);
        ASSERT_NE(base, nullptr) << c.name << " " << LastError();
        auto& driver = static_cast<TCbhBase&>(Driver(base));
        // A bad offset is tried by both routes: the driver call raises the error, the exported
        // read returns 0 and leaves the same text in LastError. The record lives in this block, so
        // it is gone before the base is destroyed.
        if (!c.read) {
            EXPECT_EQ(ReportOf([&] { driver.ReadGameData(0); }), refused) << c.name;
            TRecord record(base);
            EXPECT_EQ(Base_Read(base, 0, record.Get()), 0) << c.name;
            EXPECT_EQ(LastError(), refused) << c.name;
        } else {
            // An offset of 0 means no annotations, so the game block comes back alone although the
            // notes are still in the .cba file.
            EXPECT_EQ(driver.ReadGameData(0), c.offset == 0 ? games[0].game : both) << c.name;
        }
        // The second game has to read normally in each case: a bad offset in one record does not
        // spoil its neighbour.
        EXPECT_EQ(driver.ReadGameData(1), games[1].game) << c.name;
        Base_BaseDestroy(base);
    }
}

// A record or block that cannot hold the game, and a move stream that ends
// inside its block while the record counts more main-line moves, read as
// Error 517; a stream whose early end the record does not show reads as it
// stands.
TEST_F(CbhBase, DamagedGamesAreErrors) {
    // 1.e4 e5 2.Nc3 Nc6 3.f4 exf4 and the final branch end (a byte s after
    // n moves is stored as the table's byte plus n).
    const std::vector<std::uint8_t> moves = {0xFF, 0x00, 0x3F, 0xE0, 0xA2, 0x3B};
    // Puts the big-endian length word before a move stream. The length includes the word, so a
    // stream of 7 bytes is stored with 11.
    const auto block = [](std::vector<std::uint8_t> stream) {
        std::vector<std::uint8_t> out(4);
        PutBE(out, 0, static_cast<std::uint32_t>(4 + stream.size()), 4);
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    };
    std::vector<std::uint8_t> whole = moves;
    // The end byte is shifted by the moves before it like any other: after six moves 0x0C is
    // stored as 0x12.
    whole.push_back(0x0C + 6);
    // The game ends after 1.e4 e5 and three stray bytes follow.
    std::vector<std::uint8_t> endsEarly = moves;
    // Replaces the third move with an end byte after two moves, 0x0C + 2. The remaining 0xE0, 0xA2
    // and 0x3B become the stray bytes.
    endsEarly[2] = 0x0C + 2;
    // 1.e4 e5 as the main line inside a branch, 1.d4 as a variation, then
    // the final end and three stray bytes: the main line has two plies.
    const std::vector<std::uint8_t> branched = {0xDC, 0xFF, 0x00, 0x0C + 2, 0x0B + 2, 0x0C + 3, 0, 0, 0};
    // Where `value` is written after the base is made: kOffset replaces the game offset in the
    // .cbh record, kWord the length word in the .cbg file.
    enum Edit { kNone, kOffset, kWord };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        // Goes into byte 45 of the record. It counts full moves, so the intact game of six plies
        // has 3.
        std::uint8_t mainLineMoves;
        Edit edit;
        std::uint32_t value;
        int entries;  // of the game read (variation marks too); -1: Error 517
    };
    // The branched game gives 5 entries: two main-line plies, one ply of the variation and two
    // variation marks. Offset 3 lies inside the 26-byte header, and a block length of 4 leaves no
    // room for a stream.
    const std::vector<Case> cases = {
        {"intact", whole, 3, kNone, 0, 6},
        {"offset 0", whole, 3, kOffset, 0, -1},
        {"offset 0xFFFFFFFF", whole, 3, kOffset, 0xFFFFFFFFu, -1},
        {"offset inside the file's header", whole, 3, kOffset, 3, -1},
        {"block length 0", whole, 3, kWord, 0, -1},
        {"block length 4", whole, 3, kWord, 4, -1},
        {"stream ends early, the record counts 3 moves", endsEarly, 3, kNone, 0, -1},
        {"stream ends early, the record counts 255 or more", endsEarly, 255, kNone, 0, -1},
        {"stream ends early, the record counts none", endsEarly, 0, kNone, 0, 2},
        {"stream ends early, the record counts 1 move", endsEarly, 1, kNone, 0, 2},
        {"early end after a variation, the record counts 2 moves", branched, 2, kNone, 0, 5},
        {"early end after a variation, the record counts 3 moves", branched, 3, kNone, 0, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case keeps the files of the cases apart.
        const std::string b = folder_ / ("Damaged" + std::to_string(n++));
        TCbhGame game;
        game.game = block(c.stream);
        WriteCbh(b, {game});
        std::vector<std::uint8_t> cbh = ReadWholeFile(b + ".cbh");
        cbh[46 + 45] = c.mainLineMoves;
        if (c.edit == kOffset) PutBE(cbh, 46 + 1, c.value, 4);
        WriteWholeFile(b + ".cbh", cbh);
        if (c.edit == kWord) {
            std::vector<std::uint8_t> cbg = ReadWholeFile(b + ".cbg");
            // The single game's block follows the 26-byte header directly, so its length word is
            // at byte 26.
            PutBE(cbg, 26, c.value, 4);
            WriteWholeFile(b + ".cbg", cbg);
        }
        TDbBase* base = Base_BaseOpen(b.c_str(), 5);
        ASSERT_NE(base, nullptr) << c.name << " " << LastError();
        TRecord record(base);
        const int read = Base_Read(base, 0, record.Get());
        if (c.entries < 0) {
            EXPECT_EQ(read, 0) << c.name;
            EXPECT_EQ(LastError(),
                      "Error # 517\nARRAY: Bounds violation\n" + CanonicalBaseName(b) + ".cbg, game 1")
                << c.name;
        } else {
            EXPECT_EQ(read, 1) << c.name << " " << LastError();
            // The moves are the last of the base's 13 fields, hence index 12.
            EXPECT_EQ(Plies(record.Field(12)), c.entries) << c.name;
        }
        record.Reset();
        Base_BaseDestroy(base);
    }
}

// Covers the header's count against the records really held, members with upper-case extensions, a
// driver outside the open-base table, erasing, and a missing member.
TEST_F(CbhBase, CountsAndMemberNames) {
    // One record in the header's count: no games.
    const std::string empty = folder_ / "Empty";
    WriteCbh(empty, {});
    TDbBase* base = Base_BaseOpen(empty.c_str(), 5);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(base), 0);
    Base_BaseDestroy(base);

    // Upper-case members; a count beyond the records held.
    const std::string upper = folder_ / "Upper";
    static const char* const ext[7] = {".CBH", ".CBG", ".CBA", ".CBP", ".CBT", ".CBC", ".CBS"};
    WriteCbh(upper, {TCbhGame(), TCbhGame()}, ext);
    std::vector<std::uint8_t> header = ReadWholeFile(upper + ".CBH");
    // The header now claims 1000 slots while the file holds three, the header's own and two games.
    // The length is cut to what is there, both for the open base and for the short info.
    PutBE(header, 6, 1000, 4);
    WriteWholeFile(upper + ".CBH", header);
    base = Base_BaseOpen(upper.c_str(), 5);
    ASSERT_NE(base, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(base), 2);
    Base_BaseDestroy(base);
    // The buffer receives the count in its first four bytes and a text from byte 4 on. The count
    // is copied out with memcpy because a char buffer must not be read through an int pointer.
    std::vector<char> out(264, 0);
    Base_GetShortInfo(5, upper.c_str(), out.data());
    int count = 0;
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(out.data() + 4, "");

    // A driver the open-base table did not register has no lists to
    // translate references through.
    {
        // Constructed directly instead of through Base_BaseOpen, so the table knows nothing of it.
        // The read fails with 914, the error an unknown list name gives above.
        TCbhBase loose(TString::Copy(CanonicalBaseName(upper)));
        TDbRecordPattern pattern;
        loose.GetRecordPattern(pattern);
        TDbRecord record(pattern);
        EXPECT_EQ(ErrorOf([&] { loose.Read(0, record); }), 914u);
    }

    // Erased in any case; then a missing member.
    const std::string erased = folder_ / "Erased";
    WriteCbh(erased, {TCbhGame()}, ext);
    Base_BaseErase(erased.c_str(), 5);
    EXPECT_EQ(LastError(), "");
    for (const char* e : ext) EXPECT_FALSE(fs::exists(erased + e)) << e;
    // Neither game has annotations, yet the base no longer opens: the .cba member has to exist
    // even if no record points into it.
    fs::remove(upper + ".CBA");
    EXPECT_EQ(Base_BaseOpen(upper.c_str(), 5), nullptr);
    EXPECT_EQ(LastError().rfind("Error # 506", 0), 0u);
}

// Holds the base and its players list open, then opens the same base a second time as a reference
// and reads the list by both routes. Closing the reference must leave the first pair working.
TEST_F(CbhBase, ListsThroughAReferenceWhileOpenDirectly) {
    const fs::path program = folder_ / "program";
    fs::create_directory(program);
    // The program path is process-wide state, so it is set back to the empty string at the end for
    // the tests that follow.
    Core_SetProgramPath(program.c_str());
    const std::string b = folder_ / "Ref";
    WriteCbh(b, {TCbhGame()});
    TDbBase* direct = Base_BaseOpen(b.c_str(), 5);
    ASSERT_NE(direct, nullptr) << LastError();
    TDbBase* directPlayers = Base_EmbeddedBaseOpen(direct, "Players");
    ASSERT_NE(directPlayers, nullptr) << LastError();

    // With the .cbh file read-only, the next open with the same arguments gives a base of type 4,
    // a reference, instead of type 5. The direct base was opened before this and keeps its type.
    ASSERT_EQ(::chmod((b + ".cbh").c_str(), 0444), 0);
    TDbBase* reference = Base_BaseOpen(b.c_str(), 5);
    ASSERT_NE(reference, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseType(reference), 4);
    TBaseDriver& ref = Driver(reference);
    ASSERT_EQ(ref.GetEmbeddedCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ref.GetEmbeddedName(i).ToStdString(), TCbhLibraryBase::ListName(i));
    const std::string refName = static_cast<TRefForwarder&>(ref).Name().ToStdString();
    // A list of a reference is opened by name: the reference's own name, a comma, then the list's
    // name.
    TDbBase* players = Base_BaseOpen((refName + ",Players").c_str(), 4);
    ASSERT_NE(players, nullptr) << LastError();
    EXPECT_EQ(Base_GetBaseLength(players), 3);
    {
        // Record 2 in both is the last visible player, so equal texts show that both routes number
        // the records alike and skip the same hidden ones.
        TRecord a(players), c(directPlayers);
        ASSERT_EQ(Base_Read(players, 2, a.Get()), 1);
        ASSERT_EQ(Base_Read(directPlayers, 2, c.Get()), 1);
        EXPECT_STREQ(StringField_GetStrPtr(a.Field(0)), StringField_GetStrPtr(c.Field(0)));
    }
    // The list goes before the reference it was opened through.
    Base_BaseDestroy(players);
    Base_BaseDestroy(reference);

    // The direct base and its list read on.
    EXPECT_EQ(Base_GetBaseLength(directPlayers), 3);
    {
        TRecord c(directPlayers);
        ASSERT_EQ(Base_Read(directPlayers, 0, c.Get()), 1);
        EXPECT_STREQ(StringField_GetStrPtr(c.Field(0)), "Tal Mikhail");
        TPatternBuilder players2, p;
        players2.Add(1, "~3");
        p.Add(0, "~1", "Players", 0, &players2);
        TRecord game(p.Get());
        // Reading a game makes the direct base translate a player reference again, which checks
        // its lists and not just the list handle held by the test.
        ASSERT_EQ(Base_Read(direct, 0, game.Get()), 1) << LastError();
        EXPECT_EQ(Library(game.Field(0)), "Tal Mikhail");
    }
    Base_BaseDestroy(directPlayers);
    Base_BaseDestroy(direct);
    ::chmod((b + ".cbh").c_str(), 0644);
    Core_SetProgramPath("");
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace vqdb::test
