// TTableBases: endgame tablebases through the probing library "tb.dll"
// (bin/libtb.so), bound at run time by the decorated names of its twelve
// entries. It sets up the probe arrays of a position, probes, and builds best
// moves, ranked moves and lines of best play from the values.
//
// Values are for the side to move: above 0 a win (32000 - d for a mate in d
// plies), below 0 a loss, 0 a draw, kTbNoValue none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chess/TGenerator.h"
#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "platform/dynlib/TDynamicLibrary.h"

namespace vqengines {

// The probing library's entries, as this program calls them.
using TTbInitialize = int (*)(char* folder);
using TTbSetCacheSize = int (*)(void* memory, unsigned long size);
using TTbCloseFiles = void (*)();
using TTbReadTableToMemory = int (*)(int table, int side, unsigned char* memory);
using TTbMapTableToMemory = int (*)(int table, int side);
using TTbProbeTable = int (*)(int table, int side, unsigned long index);
using TTbDescFindFromCounters = int (*)(int* counters);
using TTbRegisteredFun = int (*)(int table, int side);
using TTbSearchIndex = int (*)(int table, int side, int* first, int* second, int enPassant, int inverted);
using TTbCrc = void (*)();
using TTbCompBytes = int (*)();

// Entry names in binding order, with the text shown when one is missing.
struct TTbEntryName {
    const char* Decorated;
    const char* Missing;
};
extern const std::array<TTbEntryName, 12> kTbEntryNames;

inline constexpr int kTbNoValue = 32767;

// The probe arrays, laid out as the library expects them.
struct TTbProbeArrays {
    std::int32_t Side = 0;  // 0 White, 1 Black
    std::int32_t Inverted = 0;
    std::int32_t EnPassant = 64;  // 0..63, 64 none
    // White pawns, knights, bishops, rooks, queens, then Black's.
    std::array<std::int32_t, 10> Counters{};
    // [0] the king; piece k of type t (1 pawn .. 5 queen) at [t + 5 * k].
    std::array<std::int32_t, 16> White{};
    std::array<std::int32_t, 16> Black{};
};

// The cache the tablebase engine asks for: hash - 12 megabytes above a hash
// of 14, else 2.
long long TableBaseCacheMegabytes(int hash);

class TTableBases {
public:
    enum : int {
        tsOk = 0,
        tsNoValue = -1,       // the table has no value for the position
        tsNoTable = -2,       // no table for this material
        tsNotTablebase = -3,  // more than five pieces, or more than three on a side
        tsNotBound = -4,      // the library could not be bound
        tsNoCache = -5,       // the cache could not be set
        tsNoMoveKeeps = -6,   // no move keeps the position's result
    };
    // A line of best play never grows beyond this many plies (longer than
    // any mate of five-piece tables).
    static constexpr int kMaxLinePlies = 500;

    // Binds the library, starts it on the folder and gives it a cache of
    // cacheMegabytes; the state tells what failed.
    TTableBases(const std::string& library, long long cacheMegabytes, const std::string& folder);
    ~TTableBases();
    TTableBases(const TTableBases&) = delete;
    TTableBases& operator=(const TTableBases&) = delete;

    // Loads the library and binds the twelve entries in order; the first
    // failure shows its message and unloads the library.
    bool Bind(const std::string& library);

    // Fills the probe arrays; true for a tablebase position (both kings, at
    // most three pieces on a side and five in all).
    bool SetupPosition(const vqchess::TGenerator& position);
    // The position's value; false (score kTbNoValue) with the state saying why.
    bool ProbePosition(const vqchess::TGenerator& position, int& score);
    // The move that keeps the result best (fastest win, longest defence),
    // with the number of moves that keep a win or a draw; score is the
    // position's own value. False, state -6, when no move qualifies.
    bool BestMove(const vqchess::TGenerator& position, vqchess::TMoveCode& move, int& count, int& score);
    // The moves that keep the result (all moves of a lost position), best
    // first, with their values for the side to move.
    int RankMoves(const vqchess::TGenerator& position, std::vector<vqchess::TMoveCode>& moves,
                  std::vector<int>& scores);
    // A new line from the line's current position: first, then best moves
    // until none is found (at most kMaxLinePlies, or plies further moves);
    // left at its start. Null when first is not a legal move there.
    std::unique_ptr<vqchess::TLine> BestLine(vqchess::TLine& line, vqchess::TMoveCode first);
    std::unique_ptr<vqchess::TLine> BestLineLimited(vqchess::TLine& line, vqchess::TMoveCode first,
                                                    int plies);

    int State() const { return state_; }
    bool Bound() const { return bound_; }
    const TTbProbeArrays& Arrays() const { return arrays_; }
    int TableNumber() const { return table_; }
    int PositionIndex() const { return index_; }
    std::size_t CacheBytes() const { return cacheSize_; }
    int InitResult() const { return initResult_; }
    // What the start found wrong with the folder, each shown once when
    // found: a missing folder, one without tables, each table file the
    // library refused (damaged, or of another compression than the rest);
    // later, a table whose file could not be read for a position.
    const std::vector<std::string>& Problems() const { return problems_; }
    int CompressedMegabytes() const { return compressedMegabytes_; }

private:
    // The value of the position after a move for the mover; false when the
    // tables have none. Bare kings are a draw.
    bool ChildValue(vqchess::TRules& work, vqchess::TMoveCode move, int& value);
    void Unbind();
    void CheckFolder(const std::string& given);
    // Shows once per table that a position of it had no value.
    void ReportUnreadTable();

    int state_ = tsOk;
    vqplatform::TDynamicLibrary library_;
    TTbProbeArrays arrays_;
    int table_ = 0;
    int index_ = 0;
    void* cache_ = nullptr;
    std::size_t cacheSize_ = 0;
    int initResult_ = 0;
    std::vector<std::string> problems_;
    std::string folder_;
    std::vector<int> unreadTables_;
    int compressedMegabytes_ = 0;
    bool bound_ = false;
    bool usable_ = false;  // bound, started and given its cache

    TTbInitialize IInitializeTb_ = nullptr;
    TTbSetCacheSize FTbSetCacheSize_ = nullptr;
    TTbCloseFiles VTbCloseFiles_ = nullptr;
    TTbReadTableToMemory FReadTableToMemory_ = nullptr;
    TTbMapTableToMemory FMapTableToMemory_ = nullptr;
    TTbProbeTable L_TbtProbeTable_ = nullptr;
    TTbDescFindFromCounters IDescFindFromCounters_ = nullptr;
    TTbRegisteredFun FRegisteredFun_ = nullptr;
    TTbSearchIndex SearchIndex_ = nullptr;
    TTbCrc EnableCRC_ = nullptr;
    TTbCrc DisableCRC_ = nullptr;
    TTbCompBytes GetcbEGTBCompBytes_ = nullptr;
};

}  // namespace vqengines
