// Generates the two coding table files of the compact position code:
// "addonce1.dll" (a code word per value of every section) and "addonce2.dll"
// (the decoding tree of every section). Each section gets a complete prefix
// code over the values a position can produce, shaped by the piece-square
// weights of the library and kept within length caps that bound every key
// to 32 bytes; values that cannot occur get no code (word 0).
//
// Usage: make_coding_tables <output folder>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "arbor/CPSTables.h"
#include "arbor/CodeModel.h"
#include "arbor/PrefixCodes.h"

using arbor::cps::Section;

namespace {

constexpr int kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5, kKing = 6;

int ClassOf(int type, int colour) {
    return type + 6 * colour;
}

// Square index of the i-th light (light = true) or dark square.
int ColourSquare(bool light, int i) {
    for (int q = 0, seen = 0; q < 64; ++q) {
        if ((((q % 8) ^ (q / 8)) & 1) != light) continue;
        if (seen++ == i) return q;
    }
    return -1;
}

// Ranks (0..5 for ranks 2..7) of the two pawns of pair index 0..14.
void PawnPair(int index, int& low, int& high) {
    for (high = 1; index >= high; ++high) index -= high;
    low = index;
}

struct Generator {
    std::vector<std::uint32_t> pack = std::vector<std::uint32_t>(arbor::cps::kPackWords, 0);
    std::vector<std::uint32_t> unpack = std::vector<std::uint32_t>(2 * arbor::cps::kPackWords, 0);

    // Codes one section from per-value weights (0 = cannot occur).
    void Add(const Section& s, const std::vector<std::uint64_t>& weights, std::uint8_t cap) {
        if (weights.size() != s.entries) throw std::logic_error("section weights of the wrong size");
        const std::vector<std::uint8_t> caps(s.entries, cap);
        const std::vector<std::uint8_t> lengths = arbor::BuildCodeLengths(weights, caps);
        const std::vector<std::uint32_t> bits = arbor::CanonicalCodeBits(lengths);
        std::vector<bool> set(2 * s.entries, false);
        std::uint32_t nextNode = 1;
        for (std::uint32_t v = 0; v < s.entries; ++v) {
            if (lengths[v] == 0) continue;
            pack[s.word + v] = arbor::cps::MakeCodeWord(lengths[v], bits[v]);
            std::uint32_t node = 0;
            for (int i = 0; i < lengths[v]; ++i) {
                const std::uint32_t child = 2 * node + ((bits[v] >> i) & 1);
                std::uint32_t& word = unpack[2 * s.word + child];
                if (i + 1 == lengths[v]) {
                    if (set[child]) throw std::logic_error("codes of a section are not prefix-free");
                    word = arbor::cps::kLeafBit | v;
                } else if (!set[child]) {
                    word = nextNode++;
                } else if (word & arbor::cps::kLeafBit) {
                    throw std::logic_error("codes of a section are not prefix-free");
                }
                set[child] = true;
                node = word;
            }
        }
        for (std::uint32_t c = 0; c < 2 * nextNode; ++c)
            if (!set[c]) throw std::logic_error("code of a section is not complete");
    }

    void WriteFile(const std::string& path, const std::vector<std::uint32_t>& words) const {
        std::vector<unsigned char> bytes(4 * words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
        const std::string temporary = path + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            throw std::runtime_error("cannot replace " + path);
    }
};

std::uint64_t W(int type, int colour, int square) {
    return arbor::PieceSquareWeight(ClassOf(type, colour), square);
}

// One piece on any of the 64 squares, except the excluded ones.
std::vector<std::uint64_t> OnePiece(int type, int colour, std::initializer_list<int> excluded = {}) {
    std::vector<std::uint64_t> w(64);
    for (int q = 0; q < 64; ++q) w[q] = W(type, colour, q);
    for (int q : excluded) w[q] = 0;
    return w;
}

// Two pieces of one kind: lower square * 64 + higher square.
std::vector<std::uint64_t> TwoPieces(int type, int colour) {
    std::vector<std::uint64_t> w(4096, 0);
    for (int lo = 0; lo < 64; ++lo)
        for (int hi = lo + 1; hi < 64; ++hi) w[lo * 64 + hi] = W(type, colour, lo) * W(type, colour, hi);
    return w;
}

std::vector<std::uint64_t> Bishop(int colour, bool light) {
    std::vector<std::uint64_t> w(32);
    for (int i = 0; i < 32; ++i) w[i] = W(kBishop, colour, ColourSquare(light, i));
    return w;
}

std::vector<std::uint64_t> TwoBishops(int colour) {
    std::vector<std::uint64_t> w(1024);
    for (int light = 0; light < 32; ++light)
        for (int dark = 0; dark < 32; ++dark)
            w[light + 32 * dark] =
                W(kBishop, colour, ColourSquare(true, light)) * W(kBishop, colour, ColourSquare(false, dark));
    return w;
}

// Pawn structure: two bits per file, the pawn class 0 none, 1, 2, 3 = three or
// more. A structure needing more than eight pawns cannot occur.
std::vector<std::uint64_t> PawnStructure() {
    static constexpr std::uint64_t byClass[4] = {25, 65, 9, 1};
    std::vector<std::uint64_t> w(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        std::uint64_t weight = 1;
        int pawns = 0;
        for (int f = 0; f < 8; ++f) {
            const int cls = (v >> (2 * f)) & 3;
            pawns += cls;
            weight *= byClass[cls];
        }
        w[v] = pawns <= 8 ? weight : 0;
    }
    return w;
}

std::uint64_t PawnWeight(int colour, int file, int r) {
    return W(kPawn, colour, 8 * (r + 1) + file);
}

std::vector<std::uint64_t> PawnsClass1(int colour, int file) {
    std::vector<std::uint64_t> w(6);
    for (int r = 0; r < 6; ++r) w[r] = PawnWeight(colour, file, r);
    return w;
}

std::vector<std::uint64_t> PawnsClass2(int colour, int file) {
    std::vector<std::uint64_t> w(16, 0);
    for (int i = 0; i < 15; ++i) {
        int low, high;
        PawnPair(i, low, high);
        w[i] = PawnWeight(colour, file, low) * PawnWeight(colour, file, high);
    }
    return w;
}

// Knight counts 0..2 and bishop flags 0..3 of both sides.
std::vector<std::uint64_t> MinorSignature() {
    static constexpr std::uint64_t knights[4] = {30, 35, 35, 0}, bishops[4] = {25, 15, 15, 45};
    std::vector<std::uint64_t> w(256);
    for (int v = 0; v < 256; ++v)
        w[v] = knights[v >> 6 & 3] * bishops[v >> 4 & 3] * knights[v >> 2 & 3] * bishops[v & 3];
    return w;
}

// Rook classes 0..7 and queen counts 0..2 of both sides.
std::vector<std::uint64_t> MajorSignature() {
    static constexpr std::uint64_t rooks[8] = {15, 20, 2, 2, 35, 6, 3, 17}, queens[4] = {40, 58, 2, 0};
    std::vector<std::uint64_t> w(1024);
    for (int v = 0; v < 1024; ++v)
        w[v] = rooks[v >> 7 & 7] * queens[v >> 5 & 3] * rooks[v >> 2 & 7] * queens[v & 3];
    return w;
}

void Generate(Generator& g) {
    namespace c = arbor::cps;
    for (int colour = 0; colour < 2; ++colour) {
        const int back = colour == 0 ? 0 : 56;  // a1 or a8
        g.Add(c::PawnStructure[colour], PawnStructure(), 20);
        for (int f = 0; f < 8; ++f) {
            g.Add(c::PawnsClass1(colour, f), PawnsClass1(colour, f), 4);
            g.Add(c::PawnsClass2(colour, f), PawnsClass2(colour, f), 6);
        }
        g.Add(c::King[colour], OnePiece(kKing, colour), 8);
        g.Add(c::OneKnight[colour], OnePiece(kKnight, colour), 8);
        g.Add(c::TwoKnights[colour], TwoPieces(kKnight, colour), 13);
        g.Add(c::LightBishop[colour], Bishop(colour, true), 7);
        g.Add(c::DarkBishop[colour], Bishop(colour, false), 7);
        g.Add(c::TwoBishops[colour], TwoBishops(colour), 12);
        g.Add(c::RookClass1[colour], OnePiece(kRook, colour), 8);
        // Classes 5 and 6: the king stands on e1 (e8) beside a castling rook on
        // the h- or a-corner, so the plain rook is on neither.
        g.Add(c::RookClass5[colour], OnePiece(kRook, colour, {back + 4, back + 7}), 8);
        g.Add(c::RookClass6[colour], OnePiece(kRook, colour, {back + 4, back}), 8);
        g.Add(c::TwoRooks[colour], TwoPieces(kRook, colour), 13);
        g.Add(c::OneQueen[colour], OnePiece(kQueen, colour), 8);
        g.Add(c::TwoQueens[colour], TwoPieces(kQueen, colour), 13);
    }
    g.Add(c::MinorSignature, MinorSignature(), 12);
    g.Add(c::MajorSignature, MajorSignature(), 12);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    try {
        Generator g;
        Generate(g);
        const std::string folder = std::string(argv[1]) + "/";
        g.WriteFile(folder + arbor::cps::kPackFileName, g.pack);
        g.WriteFile(folder + arbor::cps::kUnpackFileName, g.unpack);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_coding_tables: %s\n", e.what());
        return 1;
    }
    return 0;
}
