// The comments of one game of a DOS-format base: texts, annotation symbols,
// markers and variation trees stored apart from the moves, in the descriptor
// file N".DSC" and the bodies file N".BDY", inserted at their plies while the
// game's body is converted.
//
// N".DSC": a 58-byte header, then the blocks. Block of address d (d >= 1):
//   d + 57   uint16  block length (low 15 bits)
//   d + 59   uint16  descriptor count k, then k descriptors of 6 bytes:
//            0  uint16  ply + 1 (700 before the first move, 701 after the last)
//            2  uint32  bits 30-31 kind (0 tree, 1 text, 2 symbols, 3 marker),
//                       bits 0-29 value (trees and texts: offset into N".BDY" - 40;
//                       symbols: byte 0 first, byte 1 second)
// N".BDY": a 40-byte header, then bodies, each a uint16 length (low 15 bits)
// and that many bytes: a text, or a tree block:
//   0  uint8  number of variation records n
//   1  uint8  length t of the tree's text
//   2  t      the text
//   then n records: uint8 id (from 1), uint8 parent id (0: the main line),
//   uint16 start ply within the parent, uint16 entry count c, c uint32
//   entries: bits 0-15 a move word (0xFFF2 in the last entry), bits 16-31
//   the symbols after the move (low byte first); the last entry carries
//   symbols only.
//
// Every offset and length is checked against the files before anything is
// read: a failing one is Error 517 with the file and the game as detail.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/TDosCommentsReader.h"

namespace vqdb {

class TArray;

// Comment bytes of the DOS symbol set turned into the Windows set.
std::string ConvertDosSymbols(std::string_view text);

class TDosComments final : public TDosCommentsReader {
public:
    static constexpr std::int32_t kDescriptorHeader = 58;
    static constexpr std::int32_t kBodiesHeader = 40;
    static constexpr std::uint16_t kPlyBeforeGame = 700;
    static constexpr std::uint16_t kPlyAfterGame = 701;
    enum TKind : int { kTree = 0, kText = 1, kSymbols = 2, kMarker = 3 };
    // Words of a flattened variation list.
    static constexpr std::uint16_t kOpen = 0xFFF0, kClose = 0xFFF1, kNoMove = 0xFFF2, kOneSymbol = 0xFFF3,
                                   kTwoSymbols = 0xFFF4;

    // Reads and prepares the block at `address` of the descriptor file;
    // `game` names the game in error details. Both arrays hold 1-byte
    // records.
    TDosComments(TArray& descriptors, TArray& bodies, std::uint32_t address, std::int32_t game);

    void GameEdge(VQGM_Game* game, int atStart) override { AddGameComments(game, atStart); }
    bool AppendMove(VQGM_Game* game, const VQGM_Element& move) override { return AddMove(game, move); }

    void AddGameComments(VQGM_Game* game, int atStart);
    bool AddMove(VQGM_Game* game, const VQGM_Element& move);

    // What a descriptor holds once prepared.
    struct TPrepared {
        std::uint16_t ply = 0;  // as stored: ply + 1
        int kind = 0;
        std::uint32_t value = 0;
        std::string text;                   // converted text, or the tree's text
        std::vector<std::uint16_t> words;   // a tree's flattened lists, chained
        std::vector<std::size_t> listEnds;  // where each chained list ends in words
    };
    const std::vector<TPrepared>& Descriptors() const { return prepared_; }

    // The indexes of the last descriptor of each kind stored for the ply (as
    // stored, ply + 1); -1 for none.
    std::array<int, 4> FindDescriptors(std::uint16_t storedPly) const;

private:
    struct TRecord {
        std::uint8_t id = 0;
        std::uint8_t parent = 0;
        std::uint16_t start = 0;
        std::vector<std::uint32_t> entries;
        bool taken = false;
    };

    [[noreturn]] void Bounds(const TArray& file) const;
    // `n` bytes at `offset` of the file, checked.
    void ReadChecked(TArray& file, std::uint64_t offset, void* into, std::uint32_t n);
    void LoadTree(TArray& bodies, TPrepared& into);
    void FlattenVariation(std::vector<TRecord>& records, std::size_t index,
                          std::vector<std::uint16_t>& words);
    static void InsertSymbolWords(std::uint16_t symbols, std::vector<std::uint16_t>& words);

    bool Append(VQGM_Game* game, const VQGM_Element& e);
    bool AddText(VQGM_Game* game, const std::string& text);
    bool AddSymbol(VQGM_Game* game, std::uint8_t first, std::uint8_t second);
    bool AddMarker(VQGM_Game* game);
    bool AddVariationTree(VQGM_Game* game, const TPrepared& tree, int side);
    // One list from `at` to `end`: a nested list runs to its closing word;
    // the top list ends with the text, when given.
    bool AddVariation(VQGM_Game* game, const std::vector<std::uint16_t>& words, std::size_t& at,
                      std::size_t end, int side, bool nested, const std::string* text);
    bool AddNotes(VQGM_Game* game, const TPrepared* symbols, const TPrepared* text, bool marker);
    bool AddMoveWord(VQGM_Game* game, std::uint16_t word, int side);

    std::int32_t game_;
    std::vector<TPrepared> prepared_;
    // Descriptor indexes ordered by ply, then by their place in the block.
    std::vector<int> byPly_;
    int ply_ = 0;
    std::string buffer_;
};

}  // namespace vqdb
