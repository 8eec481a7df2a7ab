// The native base's files byte by byte: the golden file set, the header
// before and after its rewrite, stored values, length headers, slot maps,
// address entries and relocation, the key index, and what opening refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/bases/TNativeBase.h"
#include "db/core/NativeFormat.h"
#include "db/exports/tests/NativeTestSupport.h"
#include "testing/RunTool.h"

namespace vqdb::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A range that runs past the end comes back empty, so a comparison with expected bytes fails
// instead of reading outside the vector.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t n) {
    if (at + n > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Reads the bytes in the machine's own byte order. One to three bytes left at the end are dropped,
// so 10 bytes give two values. The empty check keeps memcpy from being handed a null pointer.
std::vector<std::int32_t> Int32s(const Bytes& bytes) {
    std::vector<std::int32_t> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Patches four bytes by reading and writing back the whole file, so it is used while the base is
// closed. A failed ASSERT returns from this helper and not from the test that called it.
void PutInt32(const std::string& file, std::size_t at, std::int32_t value) {
    Bytes bytes = ReadWholeFile(file);
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(bytes.data() + at, &value, 4);
    WriteWholeFile(file, bytes);
}

// Field records of a header file: (type, name, kind, width, group, slot).
struct Stored {
    std::int32_t type;
    std::string name;
    std::int32_t kind, width, group, slot;
    // Memberwise equality lets a whole field list be compared in one EXPECT_EQ, the order of the
    // fields included.
    bool operator==(const Stored&) const = default;
};

std::vector<Stored> StoredFields(const std::string& rvx) {
    const Bytes bytes = ReadWholeFile(rvx);
    TNativeHeader header;
    std::string found;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failed
    // parse the caller still gets whatever fields the header holds.
    EXPECT_EQ(ParseNativeHeader(bytes.data(), bytes.size(), header, found), THeaderParse::Ok);
    std::vector<Stored> out;
    for (const TNativeFieldRecord& f : header.fields)
        out.push_back({f.type, f.name, f.kind, f.width, f.group, f.slot});
    return out;
}

// Every file of the set whose name starts with the base's leaf.
std::map<std::string, Bytes> FileSet(const std::string& base) {
    // The map sorts by extension, so the list of extensions and the hex dump come out in one order
    // whatever order the directory is walked in.
    std::map<std::string, Bytes> files;
    const std::filesystem::path path(base);
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string leaf = entry.path().filename().string();
        const std::string stem = path.filename().string();
        // The dot in the prefix keeps a base "G" from picking up the files of a base "GX". The
        // keys keep their dot: "G.a01" is stored under ".a01".
        if (leaf.rfind(stem + ".", 0) == 0)
            files[leaf.substr(stem.size())] = ReadWholeFile(entry.path().string());
    }
    return files;
}

class NativeFormat : public NativeExportTest {
protected:
    // A failed creation is reported here with the driver's error text, but null is still returned,
    // so callers assert on the result before using it.
    TDbBase* Create(const std::string& leaf, TPatternBuilder& p) {
        const std::string name = folder_ / leaf;
        TDbBase* base = Base_BaseCreate(name.c_str(), p.Get(), 0);
        EXPECT_NE(base, nullptr) << LastError();
        return base;
    }
    // Checks nothing itself, because some tests expect null from it.
    TDbBase* Open(const std::string& leaf) { return Base_BaseOpen((folder_ / leaf).c_str(), 0); }
    std::string File(const std::string& leaf, const char* extension) { return folder_ / (leaf + extension); }
};

TEST_F(NativeFormat, GoldenFilesAndBothHeaderOrders) {
    TPatternBuilder p;
    p.Add(1, "Name").Add(2, "Elo", "2").Add(4, "~22").Add(3, "Date", "Y");
    TDbBase* base = Create("G", p);
    ASSERT_NE(base, nullptr);
    const Bytes created = ReadWholeFile(File("G", ".rvx"));
    // Each banner fills 50 bytes padded with zeros: 29 characters and 21 zeros here, 35 characters
    // and 15 zeros for the version that follows.
    std::string banner(reinterpret_cast<const char*>(created.data()), 50);
    EXPECT_EQ(banner, std::string("Velmarquistovan 3.0 database.") + std::string(21, '\0'));
    std::string version(reinterpret_cast<const char*>(created.data()) + 50, 50);
    EXPECT_EQ(version, std::string("\nChess Ravelbox format. Version 1.3") + std::string(15, '\0'));
    // As created, the records follow the order of the Add calls. Elo and Date have width 2 and
    // share group 0 as slots 0 and 1, while Name and ~22 have width 0 and a group each.
    const std::vector<Stored> patternOrder = {
        {1, "Name", 2, 0, 1, 0}, {2, "Elo", 1, 2, 0, 0}, {4, "~22", 2, 0, 2, 0}, {3, "Date", 1, 2, 0, 1}};
    EXPECT_EQ(StoredFields(File("G", ".rvx")), patternOrder);
    std::vector<std::string> extensions;
    for (const auto& [extension, bytes] : FileSet(folder_ / "G")) extensions.push_back(extension);
    EXPECT_EQ(extensions, (std::vector<std::string>{".a01", ".a02", ".axx", ".d00", ".d01", ".d02", ".dxx",
                                                    ".emb", ".rvx"}));

    TRecord record(p.Get());
    StringField_SetStr(record.Field(0), "Tal");
    IntField_SetValue(record.Field(1), 2500);
    SetGame(record.Field(2), "1. e4 e5");
    DateField_SetYear(record.Field(3), 1999);
    EXPECT_EQ(Base_Write(base, 0x10000000, record.Get()), 0);
    Base_Update(base);
    // The slots of group 0 lie side by side, low byte first: 2500 is 0x09C4 and gives C4 09, 1999
    // is 0x07CF and gives CF 07.
    EXPECT_EQ(Slice(ReadWholeFile(File("G", ".d00")), 0, 4), (Bytes{0xC4, 0x09, 0xCF, 0x07}));
    record.Reset();
    Base_BaseDestroy(base);
    // After the write and the close, the same records are sorted by group and then by slot, so
    // Date moves ahead of Name.
    const std::vector<Stored> storageOrder = {
        {2, "Elo", 1, 2, 0, 0}, {3, "Date", 1, 2, 0, 1}, {1, "Name", 2, 0, 1, 0}, {4, "~22", 2, 0, 2, 0}};
    EXPECT_EQ(StoredFields(File("G", ".rvx")), storageOrder);
    // A leftover .rvx.new would mean that the header's rewrite was not carried through to the end.
    EXPECT_FALSE(std::filesystem::exists(File("G", ".rvx.new")));

    // The pinned bytes of every file.
    std::string dump;
    for (const auto& [extension, bytes] : FileSet(folder_ / "G"))
        dump += "== " + extension + "\n" + Capture({"hexdump", "-C", File("G", extension.c_str())});
    const std::string goldenName = std::string(VQ_SOURCE_DIR) + "/db/exports/tests/data/native.golden";
    const Bytes golden = ReadWholeFile(goldenName);
    // The dump is compared as one text. On a mismatch it is saved in the build directory for
    // comparison, and the golden file itself is left alone.
    if (std::string(golden.begin(), golden.end()) != dump) {
        const std::string actual = std::string(VQ_BINARY_DIR) + "/native.actual";
        WriteWholeFile(actual, Bytes(dump.begin(), dump.end()));
        ADD_FAILURE() << "the base differs from " << goldenName << "; this build's dump is " << actual;
    }

    // Both header orders open to the same pattern, in storage order.
    std::vector<std::vector<std::string>> patterns;
    // Both headers are in memory before the loop body first runs, so overwriting the .rvx file
    // cannot affect the rewritten one. The created header dates from before the write, and the
    // loop compares patterns without reading records.
    for (const Bytes& header : {ReadWholeFile(File("G", ".rvx")), created}) {
        WriteWholeFile(File("G", ".rvx"), header);
        base = Open("G");
        ASSERT_NE(base, nullptr) << LastError();
        TExportPattern* pattern = Base_GetRecordPattern(base);
        std::vector<std::string> names;
        // Type, name and subtype are joined into one string, so type 2, "Elo" and subtype "2"
        // become "2Elo2".
        for (int i = 0; i < pattern->count; ++i)
            names.push_back(std::to_string(pattern->entries[i].type) + pattern->entries[i].name +
                            pattern->entries[i].subtype);
        patterns.push_back(names);
        // The pattern is the caller's to release, and this is done before its base is closed.
        Core_DestroyRP(pattern);
        Base_BaseDestroy(base);
    }
    EXPECT_EQ(patterns[0], (std::vector<std::string>{"2Elo2", "3DateY", "1Name", "4~22"}));
    EXPECT_EQ(patterns[1], patterns[0]);
}

// A length is stored seven bits to a byte, lowest bits first, with the top bit set when another
// byte follows. F0 A2 04 is 112 + 34 * 128 + 4 * 16384 = 70000. Four bytes carry 28 bits, so the
// largest length is 2^28 - 1.
TEST_F(NativeFormat, LengthHeadersAndSlotMaps) {
    struct Case {
        Bytes bytes;
        std::uint32_t length;
        std::size_t used;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0xC8, 0x01}, 200, 2},
        {{0xF0, 0xA2, 0x04}, 70000, 3},
        {{0x80, 0x80, 0x80, 0x01}, 1u << 21, 4},
        {{0x80, 0x80, 0x80, 0x81, 0x7F}, 1u << 21, 4},  // a fifth byte is never read
        {{0xFF, 0xFF, 0xFF, 0x7F}, (1u << 28) - 1, 4},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        std::uint32_t length = 0;
        ASSERT_TRUE(DecodeBodyLength(c.bytes.data(), c.bytes.size(), &pos, &length)) << c.length;
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(pos, c.used) << c.length;
        // The two cases of length 2^21 are checked for decoding alone. One of them sets the
        // continuation bit in its fourth byte, and one length cannot encode to both byte strings.
        if (c.used < c.bytes.size() || c.length == (1u << 21)) continue;
        Bytes encoded;
        AppendBodyLength(encoded, c.length);
        EXPECT_EQ(encoded, c.bytes) << c.length;
    }
    std::size_t pos = 0;
    std::uint32_t length = 0;
    // Both bytes announce another one, so decoding must fail when the input runs out instead of
    // returning a partial length.
    const Bytes cut = {0x80, 0x80};
    EXPECT_FALSE(DecodeBodyLength(cut.data(), cut.size(), &pos, &length)) << "the bytes end first";

    EXPECT_EQ(SlotMapBitLength(3, 0x80), 17) << "ends at the first bit of the last byte";
    EXPECT_EQ(SlotMapBitLength(3, 0x00), 24) << "a zero byte contributes all 8 bits";
    EXPECT_EQ(SlotMapBitLength(1, 0x01), 8);
    // Bits count from the top of each byte, and the lowest set bit of the last byte ends the map.
    // The first byte gives 8, and 0x10 is the fourth bit of the second, so the length is 12.
    EXPECT_EQ(SlotMapBitLength(2, 0x10), 12);
    EXPECT_EQ(SlotMapBitLength(0, 0), 0);
}

TEST_F(NativeFormat, StringsAddressEntriesAndRelocation) {
    TPatternBuilder p;
    p.Add(1, "S");
    TDbBase* base = Create("R", p);
    ASSERT_NE(base, nullptr);
    TRecord record(p.Get());
    // The update after each write lets the test look at the files on disk while the base stays
    // open. Without a key, the returned value is the record number.
    const auto write = [&](int n, const std::string& text) {
        StringField_SetStr(record.Field(0), text.c_str());
        const int r = Base_Write(base, n, record.Get());
        Base_Update(base);
        return r;
    };
    const auto addresses = [&] { return Int32s(ReadWholeFile(File("R", ".a01"))); };
    EXPECT_EQ(write(0x10000000, "A"), 0);
    EXPECT_EQ(write(0x10000000, "B"), 1);
    // A one-letter string takes two bytes, its length and the letter, so the second record starts
    // at 2.
    EXPECT_EQ(addresses(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(write(0, "AAAA"), 0);
    // "AAAA" needs five bytes and the old body has two, so the new body goes to the end of the
    // data at 4. Record 0's entry becomes -2, which points to slot 2, where the new address is
    // kept.
    EXPECT_EQ(addresses(), (std::vector<std::int32_t>{-2, 2, 4}));
    EXPECT_EQ(write(0x10000000, "C"), 2);
    EXPECT_EQ(addresses(), (std::vector<std::int32_t>{-2, 2, 4, 9}));
    // The map marks slots that belong to records: 0xD0 is 1101 from the top, so slots 0, 1 and 3
    // are records and slot 2 is the overflow entry. Record numbers and slot numbers differ from
    // here on.
    EXPECT_EQ(ReadWholeFile(File("R", ".axx")), (Bytes{0xD0})) << "the third record takes slot 3";
    // Three bytes fit into the five that "AAAA" held, so no address changes.
    EXPECT_EQ(write(0, "AA"), 0);
    EXPECT_EQ(addresses(), (std::vector<std::int32_t>{-2, 2, 4, 9}));
    EXPECT_EQ(Slice(ReadWholeFile(File("R", ".d01")), 4, 3), (Bytes{2, 'A', 'A'})) << "written in place at 4";
    const std::string long200(200, 'x');
    EXPECT_EQ(write(1, long200), 1);
    const Bytes data = ReadWholeFile(File("R", ".d01"));
    // "C" fills bytes 9 and 10, so the longer string moves to 11. Its header is C8 01: 72 + 1 *
    // 128 = 200.
    EXPECT_EQ(Slice(data, 11, 2), (Bytes{0xC8, 0x01})) << "a 200-byte string's length header";

    TRecord back(p.Get());
    // A null string pointer is shown as "(null)", which keeps it apart from an empty string and
    // out of std::string's constructor.
    const auto text = [&](int n) {
        EXPECT_EQ(Base_Read(base, n, back.Get()), 1) << LastError();
        const char* s = StringField_GetStrPtr(back.Field(0));
        return std::string(s ? s : "(null)");
    };
    EXPECT_EQ(text(0), "AA");
    EXPECT_EQ(text(1), long200);
    EXPECT_EQ(text(2), "C");
    record.Reset();
    back.Reset();
    Base_BaseDestroy(base);

    // An entry that holds no data reads as an empty group; an overflow entry
    // past the address file, or an address past the data file, is a damaged
    // base.
    struct Case {
        std::int32_t entry;
        const char* read;
        std::string error;
    } cases[] = {
        {INT32_MIN, "", ""},
        {-5, nullptr, "Error # 945\nBase corrupted!\nRecord Number: 2, invalid address"},
        {-40, nullptr, "Error # 945\nBase corrupted!\nRecord Number: 2, invalid address"},
        {1 << 20, nullptr, "Error # 945\nBase corrupted!\nRecord Number: 2, invalid address"},
    };
    const Bytes saved = ReadWholeFile(File("R", ".a01"));
    for (const Case& c : cases) {
        // The saved addresses are put back first, so the damage or rewrite of one case does not
        // carry over into the next one's address file.
        WriteWholeFile(File("R", ".a01"), saved);
        PutInt32(File("R", ".a01"), 3 * 4, c.entry);
        base = Open("R");
        ASSERT_NE(base, nullptr);
        TRecord again(p.Get());
        // The old text shows whether a successful read really clears the field: an untouched field
        // would still say "stale".
        StringField_SetStr(again.Field(0), "stale");
        EXPECT_EQ(Base_Read(base, 2, again.Get()), c.read ? 1 : 0) << c.entry;
        if (c.read) {
            EXPECT_STREQ(StringField_GetStrPtr(again.Field(0)), c.read) << c.entry;
        }
        EXPECT_EQ(LastError(), c.error) << c.entry;
        // A record without old data is rewritten through a new overflow entry.
        if (c.read) {
            StringField_SetStr(again.Field(0), "again");
            EXPECT_EQ(Base_Write(base, 2, again.Get()), 2);
            EXPECT_EQ(Base_Read(base, 2, again.Get()), 1);
            EXPECT_STREQ(StringField_GetStrPtr(again.Field(0)), "again") << c.entry;
            // Record 1 has the long body at 11, which a rewrite of record 2 must not overwrite.
            EXPECT_EQ(Base_Read(base, 1, again.Get()), 1);
            EXPECT_EQ(StringField_GetStrPtr(again.Field(0)), long200) << "a later body stays whole";
        }
        again.Reset();
        Base_BaseDestroy(base);
    }
}

// Appends and growing and shrinking rewrites, checked against a model
// after every step and after reopening.
TEST_F(NativeFormat, RandomWritesMatchTheModel) {
    TPatternBuilder p;
    p.Add(1, "A").Add(2, "N", "4").Add(1, "B");
    TDbBase* base = Create("M", p);
    ASSERT_NE(base, nullptr);
    struct Row {
        std::string a, b;
        int n;
    };
    std::vector<Row> model;
    // The fixed seed makes a failing step repeatable with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 random(20240611);
    const auto text = [&] {
        // Lengths from 0 to 300 cover empty strings and both sides of 128, where the length header
        // grows from one byte to two.
        const int n = std::uniform_int_distribution<int>(0, 300)(random);
        return std::string(static_cast<std::size_t>(n), static_cast<char>('a' + random() % 26));
    };
    TRecord record(p.Get());
    TRecord back(p.Get());
    const auto check = [&](int step) {
        ASSERT_EQ(Base_GetBaseLength(base), static_cast<int>(model.size()));
        // Every record is read back after each step, since a rewrite that goes wrong may harm a
        // neighbour and not the record just written.
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(Base_Read(base, static_cast<int>(i), back.Get()), 1) << LastError();
            ASSERT_EQ(StringField_GetStrPtr(back.Field(0)), model[i].a) << "step " << step << " record " << i;
            ASSERT_EQ(IntField_GetValue(back.Field(1)), model[i].n) << "step " << step << " record " << i;
            ASSERT_EQ(StringField_GetStrPtr(back.Field(2)), model[i].b) << "step " << step << " record " << i;
        }
    };
    for (int step = 0; step < 200; ++step) {
        Row row{text(), text(), static_cast<int>(random())};
        // The empty check comes first, so the first step appends and the modulo below never
        // divides by zero.
        const bool append = model.empty() || random() % 3 == 0;
        const int n = append ? static_cast<int>(model.size())
                             : static_cast<int>(random() % static_cast<unsigned>(model.size()));
        StringField_SetStr(record.Field(0), row.a.c_str());
        IntField_SetValue(record.Field(1), row.n);
        StringField_SetStr(record.Field(2), row.b.c_str());
        // An append must return the old record count and a rewrite its own number, so one expected
        // value serves both.
        ASSERT_EQ(Base_Write(base, append ? 0x10000000 : n, record.Get()), n) << LastError();
        if (append)
            model.push_back(row);
        else
            model[static_cast<std::size_t>(n)] = row;
        check(step);
    }
    record.Reset();
    back.Reset();
    Base_BaseDestroy(base);
    base = Open("M");
    ASSERT_NE(base, nullptr);
    TRecord reopened(p.Get());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(Base_Read(base, static_cast<int>(i), reopened.Get()), 1);
        EXPECT_EQ(StringField_GetStrPtr(reopened.Field(0)), model[i].a) << i;
        EXPECT_EQ(StringField_GetStrPtr(reopened.Field(2)), model[i].b) << i;
    }
    reopened.Reset();
    Base_BaseDestroy(base);
    EXPECT_EQ(LastError(), "");
}

// A body of more than 64 KB is written and read whole.
TEST_F(NativeFormat, BodiesBeyond64KBStayWhole) {
    TPatternBuilder p;
    p.Add(4, "~22");
    TDbBase* base = Create("L", p);
    ASSERT_NE(base, nullptr);
    const std::string comment(70000, 'c');
    const std::string pgn = "1. e4 {" + comment + "} e5 2. Nf3";
    TRecord record(p.Get());
    SetGame(record.Field(0), pgn.c_str());
    // The text read back is compared with the game's own PGN output, which need not match the
    // input's layout. The find below makes sure that the long comment survived into it.
    const std::string written = GamePgn(record.Field(0));
    ASSERT_NE(written.find(comment), std::string::npos);
    EXPECT_EQ(Base_Write(base, 0x10000000, record.Get()), 0);
    record.Reset();
    Base_BaseDestroy(base);

    const Bytes data = ReadWholeFile(File("L", ".d02"));
    std::size_t pos = 0;
    std::uint32_t length = 0;
    ASSERT_TRUE(DecodeBodyLength(data.data(), data.size(), &pos, &length));
    EXPECT_GT(length, 70000u);
    // Three bytes hold lengths from 2^14 to 2^21 - 1, which takes in this one.
    EXPECT_EQ(pos, 3u) << "a three-byte length header";
    // The file holds a single body, so header and length must account for all of its bytes.
    EXPECT_EQ(pos + length, data.size());

    base = Open("L");
    ASSERT_NE(base, nullptr);
    TRecord back(p.Get());
    ASSERT_EQ(Base_Read(base, 0, back.Get()), 1) << LastError();
    EXPECT_EQ(GamePgn(back.Field(0)), written);
    EXPECT_EQ(Plies(back.Field(0)), 3);
    back.Reset();
    Base_BaseDestroy(base);
}

TEST_F(NativeFormat, KeyedLibrary) {
    TPatternBuilder p;
    // The last argument, 2, marks the key field. In a keyed base, Base_Write returns the record's
    // position in key order, while the .iii file lists record numbers in that order.
    p.Add(1, "~3", "", 2);
    TDbBase* base = Create("K", p);
    ASSERT_NE(base, nullptr);
    TRecord record(p.Get());
    const auto write = [&](int n, const char* name) {
        StringField_SetStr(record.Field(0), name);
        const int r = Base_Write(base, n, record.Get());
        Base_Update(base);
        return r;
    };
    const auto index = [&] { return Int32s(ReadWholeFile(File("K", ".iii"))); };
    EXPECT_EQ(write(0x10000000, "Lind"), 0);
    EXPECT_EQ(write(0x10000000, "Adler"), 0);
    EXPECT_EQ(write(0x10000000, "Stern"), 2);
    // Adler is record 1 but sorts first, before Lind (record 0) and Stern (record 2).
    EXPECT_EQ(index(), (std::vector<std::int32_t>{1, 0, 2}));
    // This snapshot covers the whole file set, so the repeated keys below must leave the data and
    // the addresses unchanged as well as the index.
    const auto before = FileSet(folder_ / "K");
    EXPECT_EQ(write(0x10000000, "Adler"), 0);
    EXPECT_EQ(write(3, "Adler"), 0) << "a new record with an existing key";
    EXPECT_EQ(write(0x10000001, "Adler"), 0);
    EXPECT_EQ(write(0x10000001, "Stern"), 2);
    EXPECT_TRUE(FileSet(folder_ / "K") == before) << "an equal key writes nothing";
    // Record 0 changes its key from Lind to Zeller: it keeps its number and moves from position 1
    // to 2.
    EXPECT_EQ(write(0, "Zeller"), 2);
    EXPECT_EQ(index(), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(Base_UnsortedFromSorted(base, 2), 0);
    // With three records, number 3 is still accepted as a new record, as above, but 4 would leave
    // a gap and is refused.
    EXPECT_EQ(write(4, "Zorn"), -1);
    EXPECT_EQ(LastError(), "Error # 903\nBASE: Invalid record number");
    for (const char* name : {"Zorn", "Zweig", "Zz"}) write(0x10000001, name);
    EXPECT_EQ(index(), (std::vector<std::int32_t>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(write(0x10000001, "Berg"), 1) << "out of order: inserted";
    // Berg becomes record 6 and enters the index between Adler and Stern; the later entries shift
    // by one and no record is renumbered.
    EXPECT_EQ(index(), (std::vector<std::int32_t>{1, 6, 2, 0, 3, 4, 5}));
    record.Reset();
    Base_BaseDestroy(base);
}

TEST_F(NativeFormat, OpeningRefusesWhatItCannotRead) {
    TPatternBuilder p;
    p.Add(1, "Name").Add(2, "Elo", "2");
    TDbBase* base = Create("O", p);
    ASSERT_NE(base, nullptr);
    Base_BaseDestroy(base);
    const std::string rvx = File("O", ".rvx");
    const Bytes good = ReadWholeFile(rvx);

    // A foreign version: not fatal, no base, nothing written.
    Bytes foreign = good;
    // The version text starts at 50 and its last character is at index 34 within it, so this turns
    // 1.3 into 1.2.
    foreign[50 + 34] = '2';
    WriteWholeFile(rvx, foreign);
    // Taken after the foreign header is in place, so a difference later can come from the attempt
    // to open.
    const auto files = FileSet(folder_ / "O");
    EXPECT_EQ(Open("O"), nullptr);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(LastDialog(),
              "1 4 Error # 904\nBASE: Unsupported base format version\n\nRequired:\n"
              "\nChess Ravelbox format. Version 1.3\n\n" +
                  CanonicalBaseName(folder_ / "O") + ":\n\nChess Ravelbox format. Version 1.2");
    EXPECT_TRUE(FileSet(folder_ / "O") == files);
    char info[264] = {};
    // The block starts with a four-byte count, followed by text. For a refused version the count
    // is -1 and the text gives the reason.
    Base_GetShortInfo(0, (folder_ / "O").c_str(), info);
    EXPECT_EQ(std::string(info + 4), "Unsupported base format version. Required: Chess Ravelbox 1.3");
    int count = 0;
    std::memcpy(&count, info, 4);
    EXPECT_EQ(count, -1);

    // Any first banner.
    Bytes other = good;
    std::memcpy(other.data(), "Some other program 9.9", 22);
    WriteWholeFile(rvx, other);
    base = Open("O");
    EXPECT_NE(base, nullptr) << LastError();
    Base_BaseDestroy(base);

    // Damaged headers: Error 945 with the name, and nothing stays open.
    const auto withU32 = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const std::size_t fields = 116;  // first field record (empty description)
    struct Damage {
        const char* what;
        Bytes header;
    } damages[] = {
        {"shorter than the banners", Slice(good, 0, 80)},
        {"cut in a field record", Slice(good, 0, good.size() - 3)},
        {"description past the end", withU32(108, 5000)},
        {"field count past the end", withU32(112, 0x01000000)},
        {"field type 12", withU32(fields, 12)},
        {"name past the end", withU32(fields + 4, 0xFFFF)},
        {"storage kind 3", withU32(fields + 20, 3)},
        {"record count above 2^31", withU32(104, 0x80000000u)},
        {"more records than slots", withU32(104, 5)},
    };
    for (const Damage& d : damages) {
        WriteWholeFile(rvx, d.header);
        EXPECT_EQ(Open("O"), nullptr) << d.what;
        EXPECT_EQ(LastError(), "Error # 945\nBase corrupted!\n" + CanonicalBaseName(folder_ / "O")) << d.what;
    }
    // The good header goes back, because the base is opened again further down.
    WriteWholeFile(rvx, good);

    // Refused patterns: nothing is created.
    TPatternBuilder player;
    player.Add(1, "~3", "", 2);
    TPatternBuilder libKey, twoKeys;
    libKey.Add(0, "~1", "Players", 2, &player);
    twoKeys.Add(1, "A", "", 2).Add(1, "B", "", 2);
    EXPECT_EQ(Base_BaseCreate((folder_ / "X").c_str(), libKey.Get(), 0), nullptr);
    EXPECT_EQ(LastError(), "Error # 918\nBASE: LibRefField cannot be key");
    EXPECT_EQ(Base_BaseCreate((folder_ / "X").c_str(), twoKeys.Get(), 0), nullptr);
    EXPECT_EQ(LastError(), "Error # 919\nBASE: Multiple key fields");
    // Both patterns are refused before a header file is made, so a failed creation leaves none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(File("X", ".rvx")));

    // An embedded base holds no library references; its information names
    // it "B,E".
    base = Open("O");
    ASSERT_NE(base, nullptr);
    TPatternBuilder withLibrary;
    withLibrary.Add(0, "~1", "Players", 0, &player);
    EXPECT_EQ(Base_EmbeddedBaseCreate(base, "E", withLibrary.Get()), nullptr);
    EXPECT_EQ(LastError(), "Error # 915\nBASE: Embedded inside embedded");
    TDbBase* embedded = Base_EmbeddedBaseCreate(base, "E", player.Get());
    ASSERT_NE(embedded, nullptr) << LastError();
    char block[784] = {};
    Base_GetBaseInfo(embedded, block);
    // The name follows a four-byte value in the block and is made of the host's full name, a comma
    // and the embedded base's own name.
    EXPECT_EQ(std::string(block + 4), CanonicalBaseName(folder_ / "O") + ",E");
    Base_BaseDestroy(embedded);
    Base_BaseDestroy(base);

    // A variable group's data file that is not empty before the first
    // record: Error 920.
    Bytes junk = {1, 2, 3};
    // Name is stored in group 1, whose data file now ends at 3. A first record belongs at address
    // 0, so the write must fail and leave the record count at 0.
    WriteWholeFile(File("O", ".d01"), junk);
    base = Open("O");
    ASSERT_NE(base, nullptr);
    TRecord record(p.Get());
    EXPECT_EQ(Base_Write(base, 0x10000000, record.Get()), -1);
    EXPECT_EQ(LastError(), "Error # 920\nBASE: Write positive value to zero address in .ann\nNew Record");
    EXPECT_EQ(Base_GetBaseLength(base), 0) << "nothing written";
    record.Reset();
    Base_BaseDestroy(base);
}

}  // namespace
}  // namespace vqdb::test
