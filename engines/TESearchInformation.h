// What engines report: the payload objects that replies carry to the engine
// thread (think output, move with score, root move), the report record handed
// to the search monitor, and the monitor's interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"

namespace vqengines {

// A search line: the game as the engine knows it with the variation's moves
// added at the engine's current position, left at its start.
struct TThinkOutput {
    std::int32_t Depth = 0;
    std::int32_t Score = 0;
    std::int32_t Time = 0;
    std::int32_t Nodes = 0;
    std::unique_ptr<vqchess::TLine> Line;
};

struct TMoveInfo {
    vqchess::TMoveCode Move;
    std::int32_t Score = 0;
};

struct TRootMoveInfo {
    std::int32_t First = 0;
    std::int32_t Ordinal = 0;  // current root move, from 1
    vqchess::TMoveCode Move;
};

// Flag bits: which fields of a report are valid.
enum : std::uint16_t {
    sfLine = 0x1,
    sfMove = 0x2,
    sfScore = 0x4,
    sfNodes = 0x8,  // nodes and the variation text
    sfTime = 0x10,
    sfDepth = 0x20,
    sfRootMove = 0x40,
    sfTimeInfo = 0x80,
    sfClockTime = 0x100,
    sfResult = 0x200,
    sfError = 0x400,
    sfUnparsed = 0x800,
};

// Result kinds and error kinds of a report.
enum : std::uint8_t {
    rkDraw = 0,
    rkDrawRepetition = 1,
    rkStalemate = 2,
    rkWhiteMates = 3,
    rkBlackMates = 4,
    rkResignation = 5,
    rkDrawOffer = 6,
    rkFlagFell = 7,
};
enum : std::uint8_t {
    ekIllegalMove = 0,
    ekNoMove = 1,
    ekIllegalNow = 2,
    ekTooManyParameters = 3,
    ekGeneral = 4,
    ekUnknownCommand = 5,
};

struct TESearchInformation {
    std::uint16_t Flags = 0;
    // The monitor may take the line; whatever it leaves is freed with the record.
    std::unique_ptr<vqchess::TLine> Line;
    vqchess::TMoveCode Move;
    std::int32_t Score = 0;
    std::int32_t RootFirst = 0;
    std::int32_t RootOrdinal = 0;
    vqchess::TMoveCode RootMove;
    std::int32_t Nodes = 0;
    std::int32_t SearchTime = 0;
    std::int32_t Depth = 0;
    std::int32_t TimeInfo = 0;   // seconds
    std::int32_t ClockTime = 0;  // engine side's used milliseconds
    std::uint8_t ResultKind = 0;
    std::uint8_t ErrorKind = 0;
    std::string VariationText;
    std::string UnparsedText;
    // What failed, in words for the user (errors only; may be empty).
    std::string ErrorText;
};

// Receives reports in the engine thread, under the engine's lock.
class TESearchMonitor {
public:
    virtual ~TESearchMonitor() = default;
    virtual void Notify(TESearchInformation& info) { (void)info; }
};

}  // namespace vqengines
