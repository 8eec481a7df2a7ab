// The pieces of the DOS-format base that stand without a driver: packed
// name-list texts and their symbol table, the sorted order by ranges, the
// comment symbol conversion, the comments reader over descriptor and body
// bytes in memory, and the case-blind lookup of member files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "db/core/DosNameLists.h"
#include "db/core/FileUtils.h"
#include "db/core/TArray.h"
#include "db/core/TDosComments.h"
#include "db/core/TMemoryFile.h"
#include "db/core/tests/StorageTestSupport.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

using test::ErrorOf;
using test::ReportOf;

// Units packed two to a byte, the first in the low half.
std::vector<std::uint8_t> Units(std::vector<int> units) {
    // An odd count gets a closing unit 0, so {0, 11, 3} becomes the bytes B0 03. UnpackListText is
    // given a byte count and therefore sees that extra unit; the odd cases below rely on a closing
    // 0 adding nothing to the text.
    if (units.size() % 2) units.push_back(0);
    std::vector<std::uint8_t> bytes;
    // The size is even by now, so units[i + 1] stays in range. Each unit must lie in 0..15, or its
    // bits would run into the neighbouring half.
    for (std::size_t i = 0; i < units.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(units[i] | units[i + 1] << 4));
    return bytes;
}

// The order of this table is part of the file format: a unit is an index into it, so moving one
// entry changes the meaning of stored texts.
TEST(DosNameLists, SymbolTableIsPinned) {
    std::string table;
    // Zero entries are shown as underscores, which makes the table comparable as one string. They
    // stand at indexes 0, 14, 15 and 47, the places that the unpacker uses for the case switch,
    // the two prefixes and the escape.
    for (char c : DosListSymbols()) table += c ? c : '_';
    EXPECT_EQ(table, "_ eainrostlkhv__bcdfgjmpquwxyz0123456789.,-'()/_");
    EXPECT_STREQ(DosCountryCode(13), "ISD");
    EXPECT_STREQ(DosCountryCode(29), "YUG");
}

// Traced for "B19": 14 0 gives index (14 - 13) * 16 + 0 = 16, the "b"; 14 15 gives 31, the digit
// 1; 15 7 gives 39, the digit 9. The pair 15 15 would be index 47, so that slot is free for the
// escape. The two units after an escape form m with the low half first: 13 0 is m = 13, and 1 4 is
// 1 + 4 * 16 = 65.
TEST(DosNameLists, UnpackListText) {
    // 14/15 w: entry (first - 13) * 16 + w; 15 15 escapes.
    const struct {
        const char* name;
        // Written one by one for reading; Units packs them just before the call.
        std::vector<int> units;
        std::string text;
    } cases[] = {
        {"capital at the start and after a blank", {11, 3, 8, 1, 11, 3}, "Kas Ka"},
        {"unit 0 first: lower case", {0, 11, 3}, "ka"},
        {"unit 0 twice: upper again", {0, 0, 11, 3}, "Ka"},
        {"two-unit letters and digits", {14, 0, 14, 15, 15, 7}, "B19"},
        {"escape m = 13: a country", {11, 15, 15, 13, 0, 3}, "K (ISD)a"},
        {"escape m = 65: the byte", {15, 15, 1, 4, 3}, "Aa"},
        {"after \"(\" and \".\" capital", {15, 12, 3, 15, 8, 3}, "(A.A"},
        {"a cut escape stops", {3, 15, 15, 1}, "A"},
        {"a cut two-unit symbol stops", {3, 14}, "A"},
    };
    // Capitals are not stored as such: a letter is raised at the start and after a blank, "(" or
    // ".", and a unit 0 in front turns that choice around. A text that ends inside a symbol keeps
    // what was read before it.
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = Units(c.units);
        EXPECT_EQ(UnpackListText(bytes.data(), bytes.size()), c.text) << c.name;
    }
    // The data pointer of an empty vector may be null, so a length of zero has to be accepted
    // without touching the bytes.
    const std::vector<std::uint8_t> none;
    EXPECT_EQ(UnpackListText(none.data(), 0), "");
}

// Both ends of a range belong to it, and the ranges count in the order given, not by record
// number. Position 3 passes the three records of {5, 7} and lands on the first of {1, 2}, record
// 1.
TEST(DosNameLists, SortedOrderThroughRanges) {
    TDosSortedOrder order;
    // The second argument is the number of records, so 8 allows records 0 to 7 and {0, 8} is
    // refused further down.
    ASSERT_TRUE(order.Assign({{5, 7}, {1, 2}}, 8));
    std::vector<std::int32_t> records;
    for (std::int32_t p = 0; p < 5; ++p) records.push_back(order.UnsortedFromSorted(p));
    EXPECT_EQ(records, (std::vector<std::int32_t>{5, 6, 7, 1, 2}));
    // Five positions are covered, 0 to 4, so 5 is the first one outside. Both sides answer -1
    // rather than raising an error.
    EXPECT_EQ(order.UnsortedFromSorted(5), -1);
    EXPECT_EQ(order.UnsortedFromSorted(-1), -1);
    EXPECT_EQ(order.Covered(), 5);
    EXPECT_FALSE(order.Assign({{3, 2}}, 8)) << "end below start";
    EXPECT_FALSE(order.Assign({{0, 8}}, 8)) << "past the list";
    // A refused Assign does not bring back the earlier ranges: position 0, which gave record 5
    // before, now has no record.
    EXPECT_EQ(order.UnsortedFromSorted(0), -1);
}

// Some symbols take two bytes in the DOS text and one afterwards, so the result can be shorter
// than the input. The pair has to match in order: 2B 2D and 2D 2B give different bytes, and a lone
// 2B at the end or before another character stays. In the last case twelve bytes shrink to six,
// while the reversed pair F1 F0 passes through unchanged.
TEST(DosComments, ConvertDosSymbols) {
    // Literals such as "\x2B" "a" are split on purpose. A hex escape takes in every hex digit that
    // follows, so "\x2Ba" would be read as one oversized character.
    const struct {
        std::string dos, windows;
    } cases[] = {
        {"\x2B\x2D", "\x9D"},
        {"\x2D\x2B", "\xB0"},
        {"\x2B"
         "a",
         "\x2B"
         "a"},
        {"\x2B", "\x2B"},
        {"a\x01\x02\x03\x04\x05\x06", "a\xB1\xB5\xB2\xB3\x9B\xA9"},
        {"\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1C\x1D\x1E\x1F",
         "\x89\x86\x82\x83\x84\x87\x85\x99\xB9\x91\x92\x94\xBB\xAB\xAD"},
        {"\xB3\xC0\xC1\xC4\xD9\x1B", "\x7C\xAA\xAC\x2D\xBA\x1B"},
        {"\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xF1\xF0", "\xA7\xA4\xA5\xA6\xA3\xA2\xF1\xF0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertDosSymbols(c.dos), c.windows) << c.dos;
}

// Descriptor and body files in memory, built descriptor by descriptor.
class TCommentFiles {
public:
    // The two files start with headers of 58 and 40 zero bytes. The reader gets positions that
    // count from fixed points near the end of these headers, so the sizes here must agree with the
    // arithmetic in Body and Block.
    TCommentFiles() : dsc_(58, 0), bdy_(40, 0) {}
    // Appends a body as a 16-bit length, low byte first, and then its bytes. The offset returned
    // counts from the end of the header, so the first body has offset 0. The length field limits a
    // body to 65535 bytes.
    std::uint32_t Body(const std::vector<std::uint8_t>& bytes) {
        const auto offset = static_cast<std::uint32_t>(bdy_.size() - 40);
        bdy_.push_back(static_cast<std::uint8_t>(bytes.size()));
        bdy_.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
        bdy_.insert(bdy_.end(), bytes.begin(), bytes.end());
        return offset;
    }
    // Goes through iterators rather than a C string, so zero bytes inside the text are kept.
    std::uint32_t Text(const std::string& text) {
        return Body(std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // The kind sits in the top two bits and the value in the lower 30. The value is a body offset
    // for texts and trees, and the symbol bytes themselves for symbols; it must stay below 2^30 or
    // it would change the kind.
    void Add(std::uint16_t ply, int kind, std::uint32_t value) {
        descriptors_.push_back({ply, static_cast<std::uint32_t>(kind) << 30 | value});
    }
    // The block of the descriptors added so far; its address.
    std::uint32_t Block() {
        // Taken before anything is appended. Addresses count from 1: the first block starts at
        // byte 58 and gets 58 - 57 = 1.
        const auto address = static_cast<std::uint32_t>(dsc_.size() - 57);
        // The length covers the two-byte count and six bytes for each descriptor, but not the
        // length field itself. Four descriptors give 2 + 6 * 4 = 26.
        const std::size_t length = 2 + 6 * descriptors_.size();
        dsc_.push_back(static_cast<std::uint8_t>(length));
        dsc_.push_back(static_cast<std::uint8_t>(length >> 8));
        dsc_.push_back(static_cast<std::uint8_t>(descriptors_.size()));
        dsc_.push_back(static_cast<std::uint8_t>(descriptors_.size() >> 8));
        for (const auto& [ply, word] : descriptors_) {
            // Six bytes on disk: the ply in two, the packed kind and value in four, both low byte
            // first. They are stored field by field because the in-memory pair may have padding.
            std::uint8_t d[6];
            vqbytes::StoreLE16(d, ply);
            vqbytes::StoreLE32(d + 2, word);
            dsc_.insert(dsc_.end(), d, d + 6);
        }
        // Emptied so that a following block starts with its own descriptors; without this it would
        // repeat those already written.
        descriptors_.clear();
        return address;
    }
    static std::unique_ptr<TArray> Array(const std::vector<std::uint8_t>& bytes) {
        auto array =
            std::make_unique<TArray>(TMemoryFile::Create(static_cast<std::int32_t>(bytes.size())), 1);
        // An empty vector has no bytes to point at, so nothing is written for it.
        if (!bytes.empty()) array->File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return array;
    }
    // Copies the bytes gathered so far into fresh arrays; bodies or blocks added later are not
    // seen by this reader. The arrays are members because they are handed over by reference and
    // must outlive the call, so keep this object alive while the reader is in use. A second call
    // replaces them. The last argument, 6, shows up as "game 7" in error reports.
    TDosComments Reader(std::uint32_t address) {
        dscArray_ = Array(dsc_);
        bdyArray_ = Array(bdy_);
        return TDosComments(*dscArray_, *bdyArray_, address, 6);
    }

private:
    std::vector<std::uint8_t> dsc_, bdy_;
    // Waiting for the next Block call, each as the ply and the packed word.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> descriptors_;
    std::unique_ptr<TArray> dscArray_, bdyArray_;
};

// A tree block: its text, then records {id, parent, start, entries}.
struct TTreeRecord {
    // Parent 0 marks a top-level list. Any other value is the id of the record that this one
    // branches from, wherever that record stands in the block.
    std::uint8_t id, parent;
    // The position of the first entry, on the same scale as the parent's start. A child with start
    // 5 under a parent with start 4 branches at the parent's entry 5 - 4 = 1, its second.
    std::uint16_t start;
    // The low 16 bits hold the move word, the next two bytes up to two symbols. The word 0xFFF2
    // closes the list and may carry symbols of its own.
    std::vector<std::uint32_t> entries;
};
// The record count and the text length take one byte each, so both must stay at 255 or below. A
// record takes 6 bytes plus 4 for each entry: two entries make 14.
std::vector<std::uint8_t> Tree(const std::string& text, const std::vector<TTreeRecord>& records) {
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(records.size()),
                                   static_cast<std::uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    for (const TTreeRecord& r : records) {
        std::uint8_t head[6] = {r.id, r.parent};
        vqbytes::StoreLE16(head + 2, r.start);
        vqbytes::StoreLE16(head + 4, static_cast<std::uint16_t>(r.entries.size()));
        b.insert(b.end(), head, head + 6);
        for (std::uint32_t e : r.entries) {
            std::uint8_t w[4];
            vqbytes::StoreLE32(w, e);
            b.insert(b.end(), w, w + 4);
        }
    }
    return b;
}

// Descriptor 2 wins over descriptor 0 because both are symbols at ply 3; the results are indexes
// in file order, with -1 for a kind that the ply lacks.
TEST(DosComments, FindDescriptorsTakesTheLastOfEachKind) {
    TCommentFiles files;
    files.Add(3, TDosComments::kSymbols, '!');
    files.Add(3, TDosComments::kText, files.Text("first"));
    files.Add(3, TDosComments::kSymbols, '?');
    // The length 5 is given because the string holds a zero byte, where construction from a plain
    // C string would stop.
    files.Add(700, TDosComments::kText, files.Text(std::string("a\0b\x2B\x2D", 5)));
    const TDosComments reader = files.Reader(files.Block());
    const std::array<int, 4> at3 = reader.FindDescriptors(3);
    EXPECT_EQ(at3[TDosComments::kSymbols], 2);
    EXPECT_EQ(at3[TDosComments::kText], 1);
    EXPECT_EQ(at3[TDosComments::kTree], -1);
    EXPECT_EQ(reader.Descriptors()[3].text, "a b\x9D") << "zero bytes become blanks, then the symbols";
    EXPECT_EQ(reader.FindDescriptors(4)[TDosComments::kText], -1);
}

// Variation trees flattened: nested records before the entry they replace,
// symbols after their move, the tree's text after the last list.
TEST(DosComments, FlattenedTrees) {
    using W = std::vector<std::uint16_t>;
    // The flat form is one stream of 16-bit words: moves mixed with these marks. A symbol mark is
    // followed by as many words as it announces, so a walker has to step over them before it looks
    // for the next move.
    constexpr std::uint16_t O = TDosComments::kOpen, C = TDosComments::kClose, S1 = TDosComments::kOneSymbol,
                            S2 = TDosComments::kTwoSymbols;
    const struct {
        const char* name;
        std::vector<TTreeRecord> records;
        W words;
        // Positions in the word stream just past each top-level list, counted from the start of
        // the stream. Two lists of one move each give 1 and 2.
        std::vector<std::size_t> ends;
    } cases[] = {
        {"one list, symbols after moves and the last entry",
         {{1, 0, 4, {0x2001u | ('!' << 16), 0x2002u | ('!' << 16 | '?' << 24), 0xFFF2u | (5u << 16)}}},
         {0x2001, S1, '!', 0x2002, S2, '!', '?', S1, 5},
         {9}},
        {"a nested record before the entry it replaces, records out of id order",
         {{2, 1, 5, {0x3001, 0xFFF2}}, {1, 0, 4, {0x2001, 0x2002, 0xFFF2}}},
         {0x2001, O, 0x3001, C, 0x2002},
         {5}},
        {"two lists; a record without entries adds nothing",
         {{1, 0, 4, {0x2001, 0xFFF2}}, {2, 0, 4, {}}, {3, 0, 4, {0x2003, 0xFFF2}}, {4, 3, 4, {}}},
         {0x2001, 0x2003},
         {1, 2}},
        {"unknown parents and a cycle are never taken",
         {{1, 0, 4, {0x2001, 0xFFF2}},
          {2, 9, 4, {0x2002, 0xFFF2}},
          {3, 4, 4, {0x2003, 0xFFF2}},
          {4, 3, 4, {0x2004, 0xFFF2}},
          {5, 5, 4, {0x2005, 0xFFF2}}},
         {0x2001},
         {1}},
        {"a second symbol of blank counts as none",
         {{1, 0, 0, {0x2001u | ('!' << 16 | ' ' << 24), 0xFFF2}}},
         {0x2001, S1, '!'},
         {3}},
    };
    // Records are reached from parent 0 downwards. That is why a record whose parent is absent,
    // two records naming each other, or one naming itself add nothing and cannot make the walk
    // loop.
    for (const auto& c : cases) {
        TCommentFiles files;
        files.Add(5, TDosComments::kTree, files.Body(Tree("", c.records)));
        const TDosComments reader = files.Reader(files.Block());
        const auto& tree = reader.Descriptors()[0];
        EXPECT_EQ(tree.words, c.words) << c.name;
        EXPECT_EQ(tree.listEnds, c.ends) << c.name;
    }
}

// A parent chain of 255 records nests as deep as it goes, each taken once.
TEST(DosComments, DeepChainEndsWithItsRecords) {
    // 255 is the most that one block can hold, as the count and the ids are single bytes. The loop
    // variable is an int, since a byte could not pass 255 to end the loop.
    std::vector<TTreeRecord> records;
    for (int id = 1; id <= 255; ++id)
        records.push_back(
            {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id - 1), 0, {0x2001, 0xFFF2}});
    // Each child starts at its parent's first entry.
    TCommentFiles files;
    files.Add(1, TDosComments::kTree, files.Body(Tree("t", records)));
    const TDosComments reader = files.Reader(files.Block());
    const auto& words = reader.Descriptors()[0].words;
    // The top record opens no bracket and each of the other 254 opens one. A lower count would
    // mean a record was dropped, a higher one that it was taken twice.
    EXPECT_EQ(std::count(words.begin(), words.end(), TDosComments::kOpen), 254);
    EXPECT_EQ(reader.Descriptors()[0].text, "t");
}

// The elements a reader inserts around a game's moves, as
// "kind[:annotation bytes]".
std::vector<std::string> Inserted(TDosComments& reader, const std::vector<VQGM_Element>& moves) {
    VQGM_Game* game = GameCreate();
    // The edge call with 1 comes before the first move and the one with 0 after the last. Between
    // them AppendMove adds each move together with the notes of its ply, so the calls have to come
    // in this order.
    reader.GameEdge(game, 1);
    for (const VQGM_Element& m : moves) EXPECT_TRUE(reader.AppendMove(game, m));
    reader.GameEdge(game, 0);
    // The game is finished before it is rewound and read back.
    GameFinish(game);
    std::vector<std::string> out;
    GameRewind(game);
    for (VQGM_Element e{}; GameNextElement(game, &e);) {
        std::string item = std::to_string(e.kind);
        if (e.kind == VQGM_ANNOTATION)
            item += ":" + std::string(reinterpret_cast<const char*>(e.data), e.length);
        out.push_back(item);
    }
    GameDestroy(game);
    return out;
}

// Squares have the rank in the high half and the file in the low half, both from 0: 0x14 is e2 and
// 0x34 is e4. The other fields are zeroed.
VQGM_Element Move(int piece, int from, int to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = static_cast<std::uint8_t>(piece);
    e.from = static_cast<std::uint8_t>(from);
    e.to = static_cast<std::uint8_t>(to);
    return e;
}

// The move word of a piece from and to squares (file, rank from 0).
std::uint32_t Word(int type, int fromFile, int fromRank, int toFile, int toRank) {
    // Bits 13 up hold the type, 10 to 12 and 7 to 9 the from square, 3 to 5 and 0 to 2 the to
    // square; bit 6 stays clear. Word(1, 3, 6, 3, 4), the pawn move d7 to d5, is 8192 + 3072 + 768
    // + 24 + 4 = 0x2F1C.
    return static_cast<std::uint32_t>(type << 13 | fromFile << 10 | fromRank << 7 | toFile << 3 | toRank);
}

// Ply 700 stands before the first move; other plies count the moves from 1. A tree comes out ahead
// of the move it is an alternative to, the remaining notes of a ply behind its move.
TEST(DosComments, InsertsAtTheirPlies) {
    TCommentFiles files;
    files.Add(700, TDosComments::kText, files.Text("before"));
    // Two symbols share one value, the first in the low byte, and come out as "!?" in one
    // annotation.
    files.Add(1, TDosComments::kSymbols, '!' | '?' << 8);
    files.Add(1, TDosComments::kMarker, 0);
    // 1... d5 instead of 1... e5; the tree's empty text adds nothing.
    files.Add(2, TDosComments::kTree, files.Body(Tree("", {{1, 0, 1, {Word(1, 3, 6, 3, 4), 0xFFF2}}})));
    // The value 22 is a DOS symbol, 0x16, and arrives converted as 0x85, by the same mapping that
    // ConvertDosSymbols is tested for.
    files.Add(2, TDosComments::kSymbols, 22);
    files.Add(3, TDosComments::kTree,
              files.Body(Tree("idea", {{1, 0, 2, {Word(1, 3, 1, 3, 3) | 1u << 16, 0xFFF2}}})));
    files.Add(3, TDosComments::kText, files.Text("end"));
    TDosComments reader = files.Reader(files.Block());
    const std::vector<std::string> elements =
        Inserted(reader, {Move(1, 0x14, 0x34), Move(1, 0x64, 0x44), Move(2, 0x06, 0x25)});
    // Kind 1 is a move, 2 and 3 open and close a variation, 4 is an annotation. The text "idea"
    // stands inside the brackets, after the last move of its tree.
    const std::vector<std::string> expected = {
        "4:\x04"
        "before",
        "1",
        "4:\x02!?",
        "4:\t",
        "2",
        "1",
        "3",
        "1",
        "4:\x03\x85",
        "2",
        "1",
        "4:\x02\xB1",
        "4:\x04idea",
        "3",
        "1",
        "4:\x04"
        "end"};
    EXPECT_EQ(elements, expected);
}

// After the last move: a tree stands before a null move, then the notes.
TEST(DosComments, AfterTheLastMove) {
    TCommentFiles files;
    // Ply 701 stands for the end of the game. A variation needs a following move to be the
    // alternative to, hence the extra move element in the result.
    files.Add(701, TDosComments::kTree, files.Body(Tree("", {{1, 0, 2, {Word(1, 3, 6, 3, 4), 0xFFF2}}})));
    files.Add(701, TDosComments::kText, files.Text("over"));
    // The game has one move, so ply 699 is not reached and its text must not appear.
    files.Add(699, TDosComments::kText, files.Text("never"));
    TDosComments reader = files.Reader(files.Block());
    const std::vector<std::string> elements = Inserted(reader, {Move(1, 0x14, 0x34)});
    const std::vector<std::string> expected = {"1", "2", "1", "3", "1", "4:\x04over"};
    EXPECT_EQ(elements, expected);
}

TEST(DosComments, OffsetsPastTheFilesStopWith517) {
    {
        TCommentFiles files;
        // The body file holds just its 40 header bytes, so offset 5000 lies far outside. The error
        // comes while the reader is built, before any move is appended.
        files.Add(1, TDosComments::kText, 5000);
        const std::uint32_t address = files.Block();
        const std::string report = ReportOf([&] { files.Reader(address); });
        EXPECT_NE(report.find("517"), std::string::npos) << report;
        EXPECT_NE(report.find("game 7"), std::string::npos) << report;
    }
    {
        TCommentFiles files;
        files.Add(1, TDosComments::kText, files.Text("x"));
        // The address is dropped on purpose; the descriptor file is 68 bytes long, well short of
        // address 1000.
        files.Block();
        EXPECT_EQ(ErrorOf([&] { files.Reader(1000); }), 517u) << "block past the file";
    }
    {
        // A tree whose record runs past its body.
        TCommentFiles files;
        std::vector<std::uint8_t> tree = Tree("", {{1, 0, 0, {0x2001, 0xFFF2}}});
        // The first byte of a tree is its record count. Claiming two while the bytes hold one
        // makes the reader look for a second header beyond the end of the body.
        tree[0] = 2;
        files.Add(1, TDosComments::kTree, files.Body(tree));
        const std::uint32_t address = files.Block();
        EXPECT_EQ(ErrorOf([&] { files.Reader(address); }), 517u) << "record past the tree";
    }
}

// Needs a file system that tells case apart, as Same.lib and SAME.LIB must exist side by side. A
// name without a match comes back as it was given, even when its folder does not exist, so the
// caller can go on to open it and report the name asked for.
TEST(FileUtils, FindFileIgnoringCase) {
    test::ScratchFolder folder;
    std::ofstream(folder / "Base.BFI") << "x";
    std::ofstream(folder / "base.bgh") << "x";
    std::ofstream(folder / "Same.lib") << "x";
    std::ofstream(folder / "SAME.LIB") << "x";
    std::filesystem::create_directory(folder / "dir.BFI");
    EXPECT_EQ(FindFileIgnoringCase(folder / "Base.BFI"), folder / "Base.BFI");
    EXPECT_EQ(FindFileIgnoringCase(folder / "base.bfi"), folder / "Base.BFI");
    EXPECT_EQ(FindFileIgnoringCase(folder / "BASE.BGH"), folder / "base.bgh");
    EXPECT_EQ(FindFileIgnoringCase(folder / "Same.lib"), folder / "Same.lib") << "the exact name first";
    EXPECT_EQ(FindFileIgnoringCase(folder / "dir.bfi"), folder / "dir.bfi") << "folders are not files";
    EXPECT_EQ(FindFileIgnoringCase(folder / "none.bfi"), folder / "none.bfi");
    EXPECT_EQ(FindFileIgnoringCase(folder / "missing/x.bfi"), folder / "missing/x.bfi");
}

// The finder that lists a folder once finds what FindFileIgnoringCase finds,
// name by name, in one folder and across folders.
TEST(FileUtils, FolderFinderAgreesWithFindFileIgnoringCase) {
    test::ScratchFolder folder;
    std::filesystem::create_directory(folder / "sub");
    for (const char* name : {"Base.BFI", "base.bgh", "Same.lib", "SAME.LIB", "sub/Inner.DAT", "sub/x.y"})
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "dir.BFI");
    // The order moves between folders and comes back, so a finder that kept the listing of a wrong
    // folder would be noticed. The name same.LIB fits two files and neither exactly; both ways of
    // searching must pick the same one.
    const std::vector<std::string> names = {
        folder / "Base.BFI",        folder / "base.bfi",      folder / "BASE.BGH",
        folder / "Same.lib",        folder / "same.LIB",      folder / "dir.bfi",
        folder / "none.bfi",        folder / "sub/inner.dat", folder / "SUB/x.y",
        folder / "sub/X.Y",         folder / "missing/x.bfi", folder / "BASE.bfi",
        folder / "sub/none",        folder / "Base.BFI/",     folder / "",
        "no-such-relative-name.TXT"};
    TFolderFinder finder;
    for (const std::string& name : names) EXPECT_EQ(finder.Find(name), FindFileIgnoringCase(name)) << name;
    // A file made after the listing is found by its exact name.
    TFolderFinder later;
    // No exact match here, so this call makes the finder list the folder before Late.BFI exists.
    EXPECT_EQ(later.Find(folder / "base.bfi"), folder / "Base.BFI");
    std::ofstream(folder / "Late.BFI") << "x";
    EXPECT_EQ(later.Find(folder / "Late.BFI"), folder / "Late.BFI") << "an exact name needs no listing";
}

}  // namespace
}  // namespace vqdb
