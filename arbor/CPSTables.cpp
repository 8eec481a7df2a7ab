// Reading, checking and sharing the two coding table files.
#include "arbor/CPSTables.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/ByteOrder.h"

namespace arbor {

namespace cps {

// A section's place in this list is also the number of its root table in TCPSUnPackTab, which is
// stored in one byte, so the list must stay below 257 sections.
std::vector<Section> AllSections() {
    std::vector<Section> s = {PawnStructure[0], PawnStructure[1]};
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 8; ++f) s.push_back(PawnsClass1(c, f));
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 8; ++f) s.push_back(PawnsClass2(c, f));
    s.insert(s.end(),
             {MinorSignature, MajorSignature, King[0],        King[1],        OneKnight[0],  OneKnight[1],
              TwoKnights[0],  TwoKnights[1],  LightBishop[0], LightBishop[1], DarkBishop[0], DarkBishop[1],
              TwoBishops[0],  TwoBishops[1],  RookClass1[0],  RookClass5[0],  RookClass6[0], RookClass1[1],
              RookClass5[1],  RookClass6[1],  TwoRooks[0],    TwoRooks[1],    OneQueen[0],   OneQueen[1],
              TwoQueens[0],   TwoQueens[1]});
    return s;
}

}  // namespace cps

namespace {

// The whole file as little-endian 32-bit words; it must have exactly `bytes`.
std::vector<std::uint32_t> ReadWords(const std::string& fileName, std::uint32_t bytes) {
    const std::string what = "coding table file \"" + fileName + "\"";
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ETableFile(what + " cannot be opened: " + std::strerror(errno));
    std::vector<unsigned char> raw(bytes);
    in.read(reinterpret_cast<char*>(raw.data()), bytes);
    const auto got = static_cast<std::uint32_t>(in.gcount());
    // A short file shows in the count of bytes read, a long one in a further byte after them.
    if (got != bytes || in.peek() != std::char_traits<char>::eof())
        throw ETableFile(what + " does not have the size of " + std::to_string(bytes) + " bytes");
    std::vector<std::uint32_t> words(bytes / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = vqbytes::LoadLE32(&raw[4 * i]);
    return words;
}

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // The call cuts a long path without reporting it, so a result that fills the buffer may be
    // incomplete and the current folder is used instead.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "./";
    path.resize(static_cast<std::size_t>(n));
    // The slash is kept, so a file name can be appended directly.
    return path.substr(0, path.rfind('/') + 1);
}

// Holds one table for all its users; the table exists exactly while uses is above 0.
template <class Table>
struct Shared {
    std::unique_ptr<Table> table;
    int uses = 0;

    const Table& Acquire(const std::string& fileName) {
        // Only the first acquire looks at the file name; later ones get the loaded table whatever
        // they pass. If reading throws, uses is still 0 and the next acquire tries again.
        if (uses == 0) table = std::make_unique<Table>(fileName);
        ++uses;
        return *table;
    }
    void Release() {
        // A release without a matching acquire is ignored, so the count cannot go below 0.
        if (uses > 0 && --uses == 0) table.reset();
    }
};

Shared<TCPSTab>& SharedPack() {
    static Shared<TCPSTab> shared;
    return shared;
}

Shared<TCPSUnPackTab>& SharedUnpack() {
    static Shared<TCPSUnPackTab> shared;
    return shared;
}

}  // namespace

TCPSTab::TCPSTab(const std::string& fileName) : words_(ReadWords(fileName, cps::kPackFileBytes)) {
    for (std::uint32_t w : words_) {
        const std::uint32_t length = cps::CodeLength(w), bits = cps::CodeBits(w);
        // Refuses a nonzero word of length 0, a length over 27 and bits beyond the length. Length
        // 3 with bits 1010 fails, as 10 >> 3 is 1. The packer joins words by OR, so a stray bit
        // would spoil the code after it.
        if ((w != 0 && length == 0) || length > cps::kMaxCodeLength || (bits >> length) != 0)
            throw ETableFile("coding table file \"" + fileName + "\" holds a malformed code word");
    }
    for (int file = 0; file < 8; ++file) {
        for (int colour = 0; colour < 2; ++colour) {
            for (std::uint32_t mask = 0; mask < 64; ++mask) {
                // Mask 000101 has pawns at bits 0 and 2, so it is class 2 with index 2 * 1 / 2 + 0
                // = 1.
                const cps::PawnFile pawns = cps::kPawnFileOfMask[mask];
                std::uint32_t code = 0;
                if (pawns.cls == 1) code = Code(cps::PawnsClass1(colour, file), pawns.index);
                if (pawns.cls == 2) code = Code(cps::PawnsClass2(colour, file), pawns.index);
                if (pawns.cls == 3) code = cps::MakeCodeWord(6, mask);
                // Class 0 rightly has code 0, so only a mask with pawns can be missing its code.
                const bool missing = pawns.cls != 0 && code == 0;
                pawnCodes_[(2 * file + colour) * 64 + mask] = missing ? kNoPawnCode : code;
                allPawnCodes_ = allPawnCodes_ && !missing;
            }
        }
    }
}

TCPSUnPackTab::TCPSUnPackTab(const std::string& fileName)
    : words_(ReadWords(fileName, cps::kUnpackFileBytes)) {
    for (const cps::Section& s : cps::AllSections()) {
        for (std::uint32_t i = 2 * s.word; i < 2 * (s.word + s.entries); ++i) {
            // Leaf values and child nodes must both be below the section's entry count, so
            // DecodeBits can follow them without bounds checks. A tree that loops would pass this
            // test; the step limit in DecodeBits ends such a walk.
            if ((words_[i] & ~cps::kLeafBit) >= s.entries)
                throw ETableFile("coding table file \"" + fileName +
                                 "\" holds a tree that leaves its section");
        }
    }
    const std::vector<cps::Section> sections = cps::AllSections();
    static_assert(cps::kMaxCodeLength > kRootBits);
    // Indexed by a section's first word; the other elements are not used.
    rootOf_.assign(cps::kPackWords, 0);
    roots_.resize(sections.size() * kRootEntries);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const cps::Section& s = sections[i];
        rootOf_[s.word] = static_cast<std::uint8_t>(i);
        // Walks the tree for each possible group of the next 8 code bits, so that DecodeBits can
        // replace its first 8 steps by one lookup.
        for (std::uint32_t bits = 0; bits < kRootEntries; ++bits) {
            std::uint32_t node = 0, entry = 0;
            for (std::uint32_t depth = 0; depth < kRootBits; ++depth) {
                const std::uint32_t child = words_[2 * (s.word + node) + (bits >> depth & 1)];
                if (child & cps::kLeafBit) {
                    // Value 5 reached after 3 steps is stored as 0x83000005. The 5 bits left over
                    // do not matter, so 32 entries hold the same result. Values stay below 65536
                    // and never touch the length field.
                    entry = cps::kLeafBit | (depth + 1) << kRootLengthShift | (child & ~cps::kLeafBit);
                    break;
                }
                // If no leaf comes within 8 steps, the entry stays the node reached, without the
                // leaf bit, and DecodeBits goes on from there.
                node = entry = child;
            }
            roots_[i * kRootEntries + bits] = entry;
        }
    }
}

std::string GetPackTableFileName(int mode) {
    return mode == 1 ? ProgramFolder() + cps::kPackFileName : "";
}
std::string GetUnpackTableFileName(int mode) {
    return mode == 1 ? ProgramFolder() + cps::kUnpackFileName : "";
}

// The reference is valid until the last matching release, which frees the table.
const TCPSTab& AcquirePackTable(const std::string& fileName) {
    return SharedPack().Acquire(fileName);
}
void ReleasePackTable() {
    SharedPack().Release();
}
const TCPSUnPackTab& AcquireUnpackTable(const std::string& fileName) {
    return SharedUnpack().Acquire(fileName);
}
void ReleaseUnpackTable() {
    SharedUnpack().Release();
}

}  // namespace arbor
