// The generated coding table files: layout, code properties, decoding trees,
// the key-length bound, the pinned checksums, and failures to read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "arbor/CPSTables.h"
#include "testing/Files.h"
#include "testing/Sha256.h"
#include "testing/TempFolder.h"

namespace arbor {
namespace {

namespace fs = std::filesystem;
using cps::Section;

std::string BinFile(const char* name) {
    return vqtesting::BinaryPath(std::string("bin/") + name);
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    return vqtesting::ReadBytes(path);
}

// Assembles little-endian words by shifting, so the result does not depend on the host's byte
// order: bytes 18 00 00 01 become 0x01000018. The division drops one to three trailing bytes.
std::vector<std::uint32_t> Words(const std::vector<unsigned char>& bytes) {
    std::vector<std::uint32_t> w(bytes.size() / 4);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
               std::uint32_t{bytes[4 * i + 3]} << 24;
    return w;
}

// A private folder holding table files written by the test.
class TempFolder : public vqtesting::TempFolder {
public:
    TempFolder() : vqtesting::TempFolder("cpstab") {}
    std::string File(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::string p = *this / name;
        vqtesting::WriteBytes(p, bytes);
        return p;
    }
    std::string Path(const std::string& name) const { return *this / name; }
};

// The pack file holds 640896 / 4 = 160224 code words. The unpack file has twice that many, because
// a tree node needs two child words where a value needs one code word.
TEST(CPSTables, FilesHaveTheirSizesAndPinnedChecksums) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* sha256;
    };
    const Case cases[] = {
        {"addonce1.dll", 640896, "61e319d4d3c1ee41c2b470d85e80dec5f1b72b6cc2b13d4835de47bd2d8a02cb"},
        {"addonce2.dll", 1281792, "9fd347e8c737c35e2183fad48a6c75ed3576676c7edb94146b6b3cd890365ffa"},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = ReadAll(BinFile(c.name));
        EXPECT_EQ(bytes.size(), c.size) << c.name;
        EXPECT_EQ(vqtesting::Sha256Hex(bytes), c.sha256) << c.name << ": the coding tables changed";
    }
}

// Checks the hash helper against two published digests, so that a mismatch in the pinned checksums
// can be blamed on the table files and not on the hashing.
TEST(CPSTables, Sha256OfKnownTexts) {
    EXPECT_EQ(vqtesting::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(vqtesting::Sha256Hex({abc.begin(), abc.end()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CPSTables, SectionsTileBothFilesAtTheirOffsets) {
    // Byte offsets of the pack file, in file order.
    const std::uint32_t offsets[] = {
        0x00000, 0x40000,                                                        // pawn structures
        0x80000, 0x80018, 0x80030, 0x80048, 0x80060, 0x80078, 0x80090, 0x800A8,  // white class 1
        0x800C0, 0x800D8, 0x800F0, 0x80108, 0x80120, 0x80138, 0x80150, 0x80168,  // black class 1
        0x80180, 0x801C0, 0x80200, 0x80240, 0x80280, 0x802C0, 0x80300, 0x80340,  // white class 2
        0x80380, 0x803C0, 0x80400, 0x80440, 0x80480, 0x804C0, 0x80500, 0x80540,  // black class 2
        0x80580, 0x80980, 0x81980, 0x81A80, 0x81B80, 0x81C80, 0x81D80, 0x85D80,  // signatures .. knights
        0x89D80, 0x89E00, 0x89E80, 0x89F00, 0x89F80, 0x8AF80,                    // bishops
        0x8BF80, 0x8C080, 0x8C180, 0x8C280, 0x8C380, 0x8C480, 0x8C580, 0x90580,  // rooks
        0x94580, 0x94680, 0x94780, 0x98780};                                     // queens
    const std::vector<Section> sections = cps::AllSections();
    ASSERT_EQ(sections.size(), std::size(offsets));
    // end is the word index at which the next section has to begin, so a gap and an overlap both
    // show as a mismatch. The first pawn structure section has 65536 entries, so the second must
    // start at word 65536, which is byte 0x40000.
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].ByteOffset(), offsets[i]) << "section " << i;
        EXPECT_EQ(sections[i].word, end) << "section " << i << " does not follow the one before";
        end = sections[i].word + sections[i].entries;
    }
    // Both files share one section numbering; an entry takes one 4-byte word in the pack file and
    // two in the unpack file.
    EXPECT_EQ(end * 4, cps::kPackFileBytes);
    EXPECT_EQ(end * 8, cps::kUnpackFileBytes);
}

TEST(CPSTables, WordOffsetsOfTheIncrementalKeyPackerLandOnTheirSections) {
    // Word indexes that the incremental key packer adds to its feature values.
    struct Case {
        std::uint32_t word;
        Section section;
        const char* name;
    };
    // The sums show the layout. Single-pawn sections have 6 entries and start at word 131072, pair
    // sections have 16 and start at 131072 + 16 * 6 = 131168, and the group number is 8 * colour +
    // file. Black's c-file is therefore group 10 and starts at 131072 + 60 = 131132.
    const Case cases[] = {
        {0, cps::PawnStructure[0], "white pawn structure"},
        {65536, cps::PawnStructure[1], "black pawn structure"},
        {131680, cps::MajorSignature, "major signature"},
        {131424, cps::MinorSignature, "minor signature"},
        {131072 + 6 * 3, cps::PawnsClass1(0, 3), "white class 1, file d (group 3)"},
        {131072 + 6 * 10, cps::PawnsClass1(1, 2), "black class 1, file c (group 10)"},
        {131168 + 16 * 7, cps::PawnsClass2(0, 7), "white class 2, file h (group 7)"},
        {131168 + 16 * 8, cps::PawnsClass2(1, 0), "black class 2, file a (group 8)"},
        {151904, cps::OneQueen[0], "one white queen"},
        {152032, cps::TwoQueens[0], "two white queens"},
        {151904 + 64, cps::OneQueen[1], "one black queen"},
        {152032 + 4096, cps::TwoQueens[1], "two black queens"},
        {132704, cps::King[0], "white king"},
        {143328, cps::RookClass1[0], "white rook class 1"},
        {143712, cps::TwoRooks[0], "two white rooks"},
        {143392, cps::RookClass5[0], "white rook class 5"},
        {143456, cps::RookClass6[0], "white rook class 6"},
        {132768, cps::King[1], "black king"},
        {143520, cps::RookClass1[1], "black rook class 1"},
        {147808, cps::TwoRooks[1], "two black rooks"},
        {143584, cps::RookClass5[1], "black rook class 5"},
        {143648, cps::RookClass6[1], "black rook class 6"},
        {141152, cps::LightBishop[0], "white light bishop"},
        {141216, cps::DarkBishop[0], "white dark bishop"},
        {141280, cps::TwoBishops[0], "two white bishops"},
        {141152 + 32, cps::LightBishop[1], "black light bishop"},
        {141248 + 0, cps::DarkBishop[1], "black dark bishop"},
        {141280 + 1024, cps::TwoBishops[1], "two black bishops"},
        {132832, cps::OneKnight[0], "one white knight"},
        {132960, cps::TwoKnights[0], "two white knights"},
        {132832 + 64, cps::OneKnight[1], "one black knight"},
        {132960 + 4096, cps::TwoKnights[1], "two black knights"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.word, c.section.word) << c.name;
}

// Both files as raw words, read without TCPSTab or TCPSUnPackTab, so that tests can hold the
// results of those classes against values they did not supply. The member initializers read the
// files anew for each Tables object.
struct Tables {
    std::vector<std::uint32_t> pack = Words(ReadAll(BinFile("addonce1.dll")));
    std::vector<std::uint32_t> unpack = Words(ReadAll(BinFile("addonce2.dll")));
    std::uint32_t Length(const Section& s, std::uint32_t v) const {
        return cps::CodeLength(pack[s.word + v]);
    }
    std::uint32_t MaxLength(const Section& s) const {
        std::uint32_t m = 0;
        for (std::uint32_t v = 0; v < s.entries; ++v) m = std::max(m, Length(s, v));
        return m;
    }
};

// Checks that the codes fill the code space exactly, that no code begins another, and that the
// tree leads each code to its value. The size ASSERTs come first because the loops index the words
// by section offset.
TEST(CPSTables, EverySectionIsACompletePrefixCodeDecodedByItsTree) {
    const Tables t;
    ASSERT_EQ(t.pack.size() * 4, cps::kPackFileBytes);
    ASSERT_EQ(t.unpack.size() * 4, cps::kUnpackFileBytes);
    const TCPSUnPackTab tab(BinFile("addonce2.dll"));
    for (const Section& s : cps::AllSections()) {
        // By the Kraft equality the sum of 2^-length over a complete prefix code is 1. Scaled by
        // 2^27, 27 being the longest length allowed, it stays an integer: lengths 1, 2 and 2 would
        // add 2^26 + 2^25 + 2^25 = 2^27.
        std::uint64_t kraft = 0;  // in units of 2^-27
        std::vector<std::string> codes;
        for (std::uint32_t v = 0; v < s.entries; ++v) {
            const std::uint32_t word = t.pack[s.word + v];
            if (word == 0) continue;
            const std::uint32_t length = cps::CodeLength(word), bits = cps::CodeBits(word);
            ASSERT_GE(length, 1u);
            ASSERT_LE(length, 27u);
            ASSERT_EQ(bits >> length, 0u);
            kraft += std::uint64_t{1} << (27 - length);
            // Spells the code with bit 0 first, the order in which the tree consumes it, so that a
            // text prefix is a code prefix. Bits 0b01 with length 2 become "10".
            std::string code;
            for (std::uint32_t i = 0; i < length; ++i) code += static_cast<char>('0' + ((bits >> i) & 1));
            codes.push_back(code);
            // Walk the tree by hand: node words of this section only.
            std::uint32_t node = 0, i = 0, child = 0;
            for (; i < length; ++i) {
                // Node numbers are relative to the section. The check stands before the read
                // because a larger number would silently follow a node of a later section.
                ASSERT_LT(node, s.entries) << "section at " << s.word;
                // A node is a pair of words, the child for bit 0 and then the child for bit 1;
                // node 5 of a section at word w is read at 2 * (w + 5).
                child = t.unpack[2 * (s.word + node) + ((bits >> i) & 1)];
                if (child & cps::kLeafBit) break;
                node = child;
            }
            // The break at a leaf skips the increment, so i + 1 is the number of bits read. If no
            // leaf turns up, the loop leaves i equal to length and this comparison fails.
            ASSERT_EQ(i + 1, length) << "section at " << s.word << ", value " << v;
            ASSERT_EQ(child, cps::kLeafBit | v) << "section at " << s.word << ", value " << v;
            // The table's decoder agrees, whatever bits follow the code.
            std::uint32_t used = 0;
            // The fixed pattern behind the code must not affect the result. With codes of 25 bits
            // or more its top bits fall off the 64-bit word, which unsigned shifts permit.
            ASSERT_EQ(tab.DecodeBits(s, bits | 0xA5C3A5C3A5ull << length, used),
                      static_cast<std::int32_t>(v));
            ASSERT_EQ(used, length) << "section at " << s.word << ", value " << v;
        }
        EXPECT_EQ(kraft, std::uint64_t{1} << 27) << "code of the section at " << s.word << " is not complete";
        // In sorted order the texts that begin with a given code follow it directly, so comparing
        // neighbours is enough to find a clash, equal codes included.
        std::sort(codes.begin(), codes.end());
        for (std::size_t i = 1; i < codes.size(); ++i)
            ASSERT_FALSE(codes[i].starts_with(codes[i - 1]))
                << "section at " << s.word << ": " << codes[i - 1];
    }
}

// The longest compact key the tables allow: the leading bit, both pawn
// structures with the pawns of their files, the two signatures with the
// pieces they announce, en passant (4 bits) and the side to move.
TEST(CPSTables, NoCompactKeyExceeds32Bytes) {
    const Tables t;
    std::uint32_t pawns = 0;
    for (int c = 0; c < 2; ++c) {
        std::uint32_t file[8][4];
        for (int f = 0; f < 8; ++f)
            file[f][0] = 0, file[f][1] = t.MaxLength(cps::PawnsClass1(c, f)),
            file[f][2] = t.MaxLength(cps::PawnsClass2(c, f)),
            file[f][3] = 6;  // the raw mask
        std::uint32_t worst = 0;
        for (std::uint32_t v = 0; v < 65536; ++v) {
            if (t.Length(cps::PawnStructure[c], v) == 0) continue;
            std::uint32_t bits = t.Length(cps::PawnStructure[c], v);
            // File f has bits 2f and 2f + 1 of the structure, which hold its class. v = 0b1001
            // means one pawn on the a-file, two on the b-file and none elsewhere; class 3 stands
            // for a raw six-bit mask.
            for (int f = 0; f < 8; ++f) bits += file[f][(v >> (2 * f)) & 3];
            worst = std::max(worst, bits);
        }
        pawns += worst;
    }
    // Longest piece codes of one side, by knight count, bishop flags, rook
    // class and queen count.
    std::uint32_t side[2][4][4][8][4] = {};
    for (int c = 0; c < 2; ++c) {
        const std::uint32_t king = t.MaxLength(cps::King[c]);
        const std::uint32_t knights[4] = {0, t.MaxLength(cps::OneKnight[c]), t.MaxLength(cps::TwoKnights[c]),
                                          0};
        const std::uint32_t bishops[4] = {0, t.MaxLength(cps::LightBishop[c]),
                                          t.MaxLength(cps::DarkBishop[c]), t.MaxLength(cps::TwoBishops[c])};
        // Rook classes differ in whether the king is written. Classes 0, 1 and 4 include the
        // king's code, 5 and 6 carry just one rook field, and 2, 3 and 7 add no bits; the initial
        // position has class 7 on both sides.
        const std::uint32_t rooks[8] = {king,
                                        king + t.MaxLength(cps::RookClass1[c]),
                                        0,
                                        0,
                                        king + t.MaxLength(cps::TwoRooks[c]),
                                        t.MaxLength(cps::RookClass5[c]),
                                        t.MaxLength(cps::RookClass6[c]),
                                        0};
        const std::uint32_t queens[4] = {0, t.MaxLength(cps::OneQueen[c]), t.MaxLength(cps::TwoQueens[c]), 0};
        for (int n = 0; n < 4; ++n)
            for (int b = 0; b < 4; ++b)
                for (int r = 0; r < 8; ++r)
                    for (int q = 0; q < 4; ++q)
                        side[c][n][b][r][q] = knights[n] + bishops[b] + rooks[r] + queens[q];
    }
    std::uint32_t pieces = 0;
    // The signatures are searched as pairs together with the piece fields they announce, because
    // adding separate maxima could combine a long signature with pieces it does not describe.
    // White's parts occupy the upper bits of both.
    for (std::uint32_t minor = 0; minor < 256; ++minor) {
        if (t.Length(cps::MinorSignature, minor) == 0) continue;
        for (std::uint32_t major = 0; major < 1024; ++major) {
            if (t.Length(cps::MajorSignature, major) == 0) continue;
            pieces =
                std::max(pieces, t.Length(cps::MinorSignature, minor) + t.Length(cps::MajorSignature, major) +
                                     side[0][minor >> 6 & 3][minor >> 4 & 3][major >> 7 & 7][major >> 5 & 3] +
                                     side[1][minor >> 2 & 3][minor & 3][major >> 2 & 7][major & 3]);
        }
    }
    // The 4 is a written en-passant file with its flag. 32 bytes hold 256 bits, so a key of
    // exactly that length still fits.
    const std::uint32_t longest = 1 + pawns + pieces + 4 + 1;
    EXPECT_LE(longest, 256u) << "pawns " << pawns << ", pieces " << pieces;
}

// What a file's pawns add to the compact code comes from its class section,
// or is the plain mask; a pawn code word missing from the file is marked.
TEST(CPSTables, PawnCodesByMask) {
    TempFolder dir;
    std::vector<unsigned char> pack = ReadAll(BinFile("addonce1.dll"));
    const TCPSTab whole(BinFile("addonce1.dll"));
    EXPECT_TRUE(whole.HasAllPawnCodes());
    struct Case {
        int colour, file;
        std::uint32_t mask, expected;
    };
    // Six ranks allow 6 * 5 / 2 = 15 pairs, so pair indexes run from 0 to 14: the mask 0b101 has
    // index 1 and 0b110000, the two highest ranks, index 14. Masks of three or more pawns need no
    // table and are written as six plain bits.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 3, 1, whole.Code(cps::PawnsClass1(0, 3), 0)},
        {1, 7, 1u << 5, whole.Code(cps::PawnsClass1(1, 7), 5)},
        {1, 2, 0b101, whole.Code(cps::PawnsClass2(1, 2), 1)},
        {0, 6, 0b110000, whole.Code(cps::PawnsClass2(0, 6), 14)},
        {0, 1, 0b111, cps::MakeCodeWord(6, 0b111)},
        {1, 4, 0b101101, cps::MakeCodeWord(6, 0b101101)},
    };
    for (const Case& c : cases) {
        // Guards the case list itself: the expected word may be 0 just for the empty mask, so a
        // code missing from the table cannot pass as a match.
        EXPECT_NE(c.mask == 0, c.expected != 0);
        EXPECT_EQ(whole.PawnCode(c.colour, c.file, c.mask), c.expected)
            << c.colour << " " << c.file << " " << c.mask;
    }
    // Black pawns on the f-file's rank 4 lose their code word.
    const std::uint32_t word = cps::PawnsClass1(1, 5).word + 2;
    for (int b = 0; b < 4; ++b) pack[4 * word + b] = 0;
    const TCPSTab gap(dir.File("gap.dll", pack));
    EXPECT_FALSE(gap.HasAllPawnCodes());
    // An empty file already yields 0, so a missing code has a marker of its own. White's code for
    // the same mask survives because the colours use separate sections.
    EXPECT_EQ(gap.PawnCode(1, 5, 1u << 2), TCPSTab::kNoPawnCode);
    EXPECT_EQ(gap.PawnCode(0, 5, 1u << 2), whole.PawnCode(0, 5, 1u << 2));
}

TEST(CPSTables, UnreadableFilesAreClearErrors) {
    TempFolder dir;
    std::vector<unsigned char> pack = ReadAll(BinFile("addonce1.dll"));
    std::vector<unsigned char> unpack = ReadAll(BinFile("addonce2.dll"));
    std::vector<unsigned char> badCode = pack;
    // Byte 3 is the top byte of the little-endian word. The length sits in its upper five bits,
    // 0xE8 >> 3 = 29, and codes may have at most 27.
    badCode[3] = 0xE8;  // length 29 on the first word
    std::vector<unsigned char> badTree = unpack;
    const std::uint32_t outside = cps::King[0].entries;  // first node of the white king's tree
    // Node indexes run from 0 to entries - 1, so this child is one past the end. The factor 8 is a
    // node's two 4-byte words, and the bytes written are the root's child for bit 0, low byte
    // first.
    for (int b = 0; b < 4; ++b)
        badTree[8 * cps::King[0].word + b] = static_cast<unsigned char>(outside >> (8 * b));
    std::vector<unsigned char> longer = pack;
    longer.push_back(0);

    struct Case {
        std::string file;
        bool packFile;
        const char* message;
    };
    const Case cases[] = {
        {dir.Path("missing.dll"), true, "cannot be opened"},
        {dir.Path("missing.dll"), false, "cannot be opened"},
        {dir.File("short1.dll", {pack.begin(), pack.end() - 1}), true, "does not have the size"},
        {dir.File("long1.dll", longer), true, "does not have the size"},
        {dir.File("short2.dll", {unpack.begin(), unpack.begin() + 100}), false, "does not have the size"},
        {dir.File("code.dll", badCode), true, "malformed code word"},
        {dir.File("tree.dll", badTree), false, "leaves its section"},
    };
    for (const Case& c : cases) {
        try {
            if (c.packFile)
                TCPSTab tab(c.file);
            else
                TCPSUnPackTab tab(c.file);
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const ETableFile& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
}

TEST(CPSTables, DecodeStopsOnATreeThatLoops) {
    TempFolder dir;
    std::vector<unsigned char> unpack = ReadAll(BinFile("addonce2.dll"));
    // The root's 0-child of the white king's tree points back at the root.
    for (int b = 0; b < 4; ++b) unpack[8 * cps::King[0].word + b] = 0;
    // Loading is expected to succeed, because 0 is a valid node number inside the section; the
    // loop only matters once something is decoded.
    const TCPSUnPackTab tab(dir.File("loop.dll", unpack));
    std::uint32_t used = 0;
    // An input of zeros takes the child for bit 0 at each step and so stays on the root. The
    // decoder gives up after 27 steps, the longest code length, and reports -1 with all 27 bits
    // counted as used.
    EXPECT_EQ(tab.DecodeBits(cps::King[0], 0, used), -1);
    EXPECT_EQ(used, 27u);
}

// Damaged trees decode as a plain walk of at most 27 steps does, whatever
// their loops and shared nodes: a loop back to the root deep in a tree,
// loops from many nodes at once, and one node reached by two paths.
TEST(CPSTables, DamagedTreesDecodeAsTheirWalk) {
    TempFolder dir;
    const std::vector<unsigned char> whole = ReadAll(BinFile("addonce2.dll"));
    const std::vector<std::uint32_t> words = Words(whole);
    auto setWord = [](std::vector<unsigned char>& bytes, std::size_t i, std::uint32_t w) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(w >> (8 * b));
    };
    // The node reached from the root over the given bits of a section.
    auto nodeAt = [&](const Section& s, std::uint32_t bits, int depth) {
        std::uint32_t node = 0;
        // Stops early at a leaf and returns the leaf word with its mark still set, so callers test
        // kLeafBit to see whether they got a node.
        for (int i = 0; i < depth && !(node & cps::kLeafBit); ++i)
            node = words[2 * (s.word + node) + (bits >> i & 1)];
        return node;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        // Ten bits into the white pawn structures, back to the root.
        std::vector<unsigned char> b = whole;
        const Section s = cps::PawnStructure[0];
        // Follows ten 1-bits. Once this node's child for bit 0 is the root, ten ones and a zero
        // lead back to the start after 11 steps, which leaves 16 of the 27 for the second pass.
        const std::uint32_t node = nodeAt(s, 0x3FF, 10);
        ASSERT_EQ(node & cps::kLeafBit, 0u);
        setWord(b, 2 * (s.word + node), 0);
        cases.push_back({"one deep loop", b});
    }
    {
        // Leaves of every third node of both pawn structures lead to the root.
        std::vector<unsigned char> b = whole;
        // A step of 6 words is three nodes, and j covers the two child words of the chosen node.
        // Links to inner nodes are left alone, so the trees keep their inner shape and gain many
        // ways back to the root.
        for (const Section& s : cps::PawnStructure)
            for (std::uint32_t i = 2 * s.word; i < 2 * (s.word + s.entries); i += 6)
                for (std::uint32_t j = i; j < i + 2; ++j)
                    if (words[j] & cps::kLeafBit) setWord(b, j, 0);
        cases.push_back({"many loops", b});
    }
    {
        // Two nine-bit paths of a two-knight tree end in one node.
        std::vector<unsigned char> b = whole;
        const Section s = cps::TwoKnights[1];
        auto firstInner = [&](std::uint32_t bits, int depth) {
            while (bits < 512 && (nodeAt(s, bits, depth) & cps::kLeafBit)) ++bits;
            return bits;
        };
        const std::uint32_t path = firstInner(0, 8);
        // The search for the second node starts at path + 1, so it does not return the first path
        // with a 0 appended, which is the very link that gets replaced. Afterwards both nine-bit
        // paths reach other.
        const std::uint32_t parent = nodeAt(s, path, 8), other = nodeAt(s, firstInner(path + 1, 9), 9);
        ASSERT_EQ((parent | other) & cps::kLeafBit, 0u);
        setWord(b, 2 * (s.word + parent), other);
        cases.push_back({"shared node", b});
    }
    std::mt19937_64 random(27);
    for (const Case& c : cases) {
        const TCPSUnPackTab tab(dir.File("damaged.dll", c.bytes));
        const std::vector<std::uint32_t> tree = Words(c.bytes);
        for (const Section& s : cps::AllSections()) {
            for (int n = 0; n < 2048; ++n) {
                // Ones then zeros, zeros then ones, then random bits.
                const std::uint64_t run = ~0ull << (n / 2);
                const std::uint64_t bits = n < 64 ? (n & 1 ? run : ~run) : random();
                // These defaults are the answer for a walk that meets no leaf. The loop below
                // reads one raw child word per bit, which makes it the reference for DecodeBits.
                std::int32_t expected = -1;
                std::uint32_t expectedUsed = 27, node = 0;
                for (std::uint32_t i = 0; i < 27; ++i) {
                    const std::uint32_t child = tree[2 * (s.word + node) + (bits >> i & 1)];
                    if (child & cps::kLeafBit) {
                        expected = static_cast<std::int32_t>(child & ~cps::kLeafBit);
                        expectedUsed = i + 1;
                        break;
                    }
                    node = child;
                }
                std::uint32_t used = 0;
                ASSERT_EQ(tab.DecodeBits(s, bits, used), expected) << c.name << ", section at " << s.word;
                ASSERT_EQ(used, expectedUsed) << c.name << ", section at " << s.word;
            }
        }
    }
}

TEST(CPSTables, SharedTablesAreReadOnceAndFreedByTheLastUser) {
    TempFolder dir;
    const std::string pack = dir.File("p.dll", ReadAll(BinFile("addonce1.dll")));
    const TCPSTab& first = AcquirePackTable(pack);
    // With the file gone, the second acquire can succeed just from the copy in memory; the equal
    // addresses confirm that both callers share one object.
    fs::remove(pack);
    const TCPSTab& second = AcquirePackTable(pack);  // still loaded
    EXPECT_EQ(&first, &second);
    // Two acquires need two releases. The last one frees the table, so the next acquire has to
    // read the file again and throws.
    ReleasePackTable();
    ReleasePackTable();
    EXPECT_THROW(AcquirePackTable(pack), ETableFile);  // freed; the file is gone
    EXPECT_EQ(GetPackTableFileName(0), "");
    EXPECT_EQ(GetUnpackTableFileName(1), BinFile("addonce2.dll"));
}

}  // namespace
}  // namespace arbor
