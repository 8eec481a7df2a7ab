// Coding tables of the compact position code: the section layout shared by
// the pack file "addonce1.dll" (one code word per value) and the unpack file
// "addonce2.dll" (one decoding tree per section), and the two in-memory
// tables, each read whole from its file and shared through a use count.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace arbor {

// Failure to read a coding table file: missing, short, or not decodable.
class ETableFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace cps {

inline constexpr std::uint32_t kPackFileBytes = 640896;     // 0x9C780
inline constexpr std::uint32_t kUnpackFileBytes = 1281792;  // 2 * kPackFileBytes
inline constexpr std::uint32_t kPackWords = kPackFileBytes / 4;
inline constexpr const char* kPackFileName = "addonce1.dll";
inline constexpr const char* kUnpackFileName = "addonce2.dll";

// Pack code word: bits 27..31 the length, bits 0..26 the code bits in the
// order written (bit 0 first); 0 = the value has no code.
inline constexpr std::uint32_t kMaxCodeLength = 27;
constexpr std::uint32_t CodeLength(std::uint32_t word) {
    return word >> 27;
}
constexpr std::uint32_t CodeBits(std::uint32_t word) {
    return word & 0x07FFFFFFu;
}
constexpr std::uint32_t MakeCodeWord(std::uint32_t length, std::uint32_t bits) {
    return length << 27 | bits;
}

// Decoding-tree node word: bit 31 set = leaf with the value in bits 0..30,
// else the index of the next node within the same section (node 0 = root).
inline constexpr std::uint32_t kLeafBit = 0x80000000u;

// A section: its first word in the pack file (which is also its first
// 8-byte node in the unpack file) and its number of entries.
struct Section {
    std::uint32_t word;
    std::uint32_t entries;
    constexpr std::uint32_t ByteOffset() const { return word * 4; }
};

// Colour index: 0 White, 1 Black.
inline constexpr Section PawnStructure[2] = {{0, 65536}, {65536, 65536}};
constexpr Section PawnsClass1(int colour, int file) {
    return {131072u + 48u * colour + 6u * file, 6};
}
constexpr Section PawnsClass2(int colour, int file) {
    return {131168u + 128u * colour + 16u * file, 16};
}
inline constexpr Section MinorSignature{131424, 256};
inline constexpr Section MajorSignature{131680, 1024};
inline constexpr Section King[2] = {{132704, 64}, {132768, 64}};
inline constexpr Section OneKnight[2] = {{132832, 64}, {132896, 64}};
inline constexpr Section TwoKnights[2] = {{132960, 4096}, {137056, 4096}};
inline constexpr Section LightBishop[2] = {{141152, 32}, {141184, 32}};
inline constexpr Section DarkBishop[2] = {{141216, 32}, {141248, 32}};
inline constexpr Section TwoBishops[2] = {{141280, 1024}, {142304, 1024}};
inline constexpr Section RookClass1[2] = {{143328, 64}, {143520, 64}};
inline constexpr Section RookClass5[2] = {{143392, 64}, {143584, 64}};
inline constexpr Section RookClass6[2] = {{143456, 64}, {143648, 64}};
inline constexpr Section TwoRooks[2] = {{143712, 4096}, {147808, 4096}};
inline constexpr Section OneQueen[2] = {{151904, 64}, {151968, 64}};
inline constexpr Section TwoQueens[2] = {{152032, 4096}, {156128, 4096}};

// Pawn class (0 none, 1, 2, 3 = three or more) and index within the class of
// a file's pawn mask (bit r = a pawn on rank r + 2). Class 2 indexes the rank
// pairs (low < high) in the order (0,1), (0,2), (1,2), (0,3), ...; class 3
// keeps the mask.
struct PawnFile {
    std::uint8_t cls;
    std::uint8_t index;
};
inline constexpr std::array<PawnFile, 64> kPawnFileOfMask = [] {
    std::array<PawnFile, 64> t{};
    for (int mask = 1; mask < 64; ++mask) {
        const int n = std::popcount(static_cast<unsigned>(mask));
        const int low = std::countr_zero(static_cast<unsigned>(mask)),
                  high = 31 - std::countl_zero(static_cast<unsigned>(mask));
        t[mask].cls = static_cast<std::uint8_t>(n < 3 ? n : 3);
        t[mask].index = static_cast<std::uint8_t>(n == 1 ? low : n == 2 ? high * (high - 1) / 2 + low : mask);
    }
    return t;
}();

// Every section in file order; together they cover both files exactly.
std::vector<Section> AllSections();

}  // namespace cps

// The pack file held whole: one code word per entry.
class TCPSTab {
public:
    // Reads and checks the file; throws ETableFile.
    explicit TCPSTab(const std::string& fileName);
    std::uint32_t Code(const cps::Section& s, std::uint32_t index) const { return words_[s.word + index]; }
    const std::uint32_t* Words() const { return words_.data(); }
    // What a file's pawns of a colour add to the compact code, by their mask
    // (kPawnFileOfMask): the code word of the class-1 or class-2 index, the
    // mask as 6 plain bits for three pawns or more, no bits (0) for none;
    // kNoPawnCode when the index has no code word.
    static constexpr std::uint32_t kNoPawnCode = 0xFFFFFFFFu;
    std::uint32_t PawnCode(int colour, int file, std::uint32_t mask) const {
        return pawnCodes_[(2 * file + colour) * 64 + mask];
    }
    // True when no PawnCode is kNoPawnCode.
    bool HasAllPawnCodes() const { return allPawnCodes_; }

private:
    std::vector<std::uint32_t> words_;
    std::array<std::uint32_t, 16 * 64> pawnCodes_;
    bool allPawnCodes_ = true;
};

// The unpack file held whole: two child words per node.
class TCPSUnPackTab {
public:
    // Reads the file and checks that every tree stays inside its section and
    // every leaf value is an index of it; throws ETableFile.
    explicit TCPSUnPackTab(const std::string& fileName);

    // Walks the section's tree over a word of code bits, the next one in bit
    // 0 (at least kMaxCodeLength of them); returns the decoded value and sets
    // `used` to the bits taken, or returns -1 with `used` kMaxCodeLength when
    // no leaf is reached within the longest code.
    std::int32_t DecodeBits(const cps::Section& s, std::uint64_t bits, std::uint32_t& used) const {
        // The first kRootBits steps from the section's table of them.
        const std::uint32_t first = roots_[rootOf_[s.word] * kRootEntries + (bits & (kRootEntries - 1))];
        if (first & cps::kLeafBit) {
            used = first >> kRootLengthShift & 31;
            return static_cast<std::int32_t>(first & kRootValueMask);
        }
        const std::uint32_t* tree = &words_[2 * s.word];
        std::uint32_t node = first;
        bits >>= kRootBits;
        for (std::uint32_t depth = kRootBits; depth < cps::kMaxCodeLength; ++depth, bits >>= 1) {
            const std::uint32_t child = tree[2 * node + (bits & 1)];
            if (child & cps::kLeafBit) {
                used = depth + 1;
                return static_cast<std::int32_t>(child & ~cps::kLeafBit);
            }
            node = child;
        }
        used = cps::kMaxCodeLength;
        return -1;
    }

private:
    // Root table entry: kLeafBit, the code length above kRootLengthShift and
    // the value, for a code of at most kRootBits bits; else the node reached
    // after kRootBits steps.
    static constexpr std::uint32_t kRootBits = 8, kRootEntries = 1u << kRootBits;
    static constexpr std::uint32_t kRootLengthShift = 24, kRootValueMask = (1u << kRootLengthShift) - 1;

    std::vector<std::uint32_t> words_;
    std::vector<std::uint32_t> roots_;  // kRootEntries a section
    std::vector<std::uint8_t> rootOf_;  // a section's table by its first word
};

// Table file names: mode 1 gives the folder of the running program's file
// followed by the file name; mode 0 gives "".
std::string GetPackTableFileName(int mode);
std::string GetUnpackTableFileName(int mode);

// Use-counted sharing: the first acquire reads the file (throwing ETableFile
// when it cannot), the last release frees the table.
const TCPSTab& AcquirePackTable(const std::string& fileName);
void ReleasePackTable();
const TCPSUnPackTab& AcquireUnpackTable(const std::string& fileName);
void ReleaseUnpackTable();

// One user's use of a shared table: taken at construction when `wanted` and
// the file can be read, else on the first Get, which throws ETableFile when
// it still cannot. A table that cannot be read is therefore an error of the
// calls that need it, not of the user's construction.
template <class Table>
class TTableUse {
public:
    TTableUse(bool wanted, std::string fileName) : fileName_(std::move(fileName)) {
        if (!wanted) return;
        try {
            Get();
        } catch (const ETableFile&) {
            // Reported by Get when the table is needed.
        }
    }
    ~TTableUse() {
        if (table_) Release();
    }
    TTableUse(const TTableUse&) = delete;
    TTableUse& operator=(const TTableUse&) = delete;

    const Table& Get() {
        if (!table_) table_ = &Acquire(fileName_);
        return *table_;
    }

private:
    static const Table& Acquire(const std::string& name) {
        if constexpr (std::is_same_v<Table, TCPSTab>)
            return AcquirePackTable(name);
        else
            return AcquireUnpackTable(name);
    }
    static void Release() {
        if constexpr (std::is_same_v<Table, TCPSTab>)
            ReleasePackTable();
        else
            ReleaseUnpackTable();
    }

    std::string fileName_;
    const Table* table_ = nullptr;
};

}  // namespace arbor
