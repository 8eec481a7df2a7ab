// The engine thread's message protocol: command messages 2024-2056 with their
// cm codes, reply messages 3034-3044, result codes of reports, the name and
// text tables kept for debug output, and the cancellation range of every
// command (the queued messages that make the engine thread drop it).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vqengines {

enum : std::uint32_t {
    WM_ENGINE_QUIT = 2024,
    WM_ENGINE_NEW = 2025,
    WM_ENGINE_BOARD = 2026,
    WM_ENGINE_LOAD = 2027,
    WM_ENGINE_UNDO = 2028,
    WM_ENGINE_FMOVE = 2029,
    WM_ENGINE_FORCE_MOVE = 2030,
    WM_ENGINE_ABORT = 2031,
    WM_ENGINE_FORCE = 2032,
    WM_ENGINE_MGOTO = 2033,
    WM_ENGINE_MBACK = 2034,
    WM_ENGINE_MFORW = 2035,
    WM_ENGINE_WHITE = 2036,
    WM_ENGINE_BLACK = 2037,
    WM_ENGINE_STIME = 2038,
    WM_ENGINE_SDEPTH = 2039,
    WM_ENGINE_SCONTROL1 = 2040,
    WM_ENGINE_SCONTROL2 = 2041,
    WM_ENGINE_IGNORE = 2042,
    WM_ENGINE_TIME_WHITE = 2043,
    WM_ENGINE_TIME_BLACK = 2044,
    WM_ENGINE_TIME_REQUEST = 2045,
    WM_ENGINE_MOVE = 2046,
    WM_ENGINE_GO = 2047,
    WM_ENGINE_ANALYZE = 2048,
    WM_ENGINE_EGTB = 2049,
    WM_ENGINE_PONDER = 2050,
    WM_ENGINE_PING = 2051,
    WM_ENGINE_READY = 2052,
    WM_ENGINE_LOAD_HT = 2053,
    WM_ENGINE_SAVE_HT = 2054,
    WM_ENGINE_LINK = 2055,
    WM_ENGINE_USER = 2056,

    WM_ENGINE_RESP_ABORT = 3034,
    WM_ENGINE_RESP_THINK = 3035,
    WM_ENGINE_RESP_ROOTMOVE = 3036,
    WM_ENGINE_RESP_VARIANT = 3037,
    WM_ENGINE_RESP_MOVE = 3038,
    WM_ENGINE_RESP_DRAW = 3039,
    WM_ENGINE_RESP_DRAW_REP = 3040,
    WM_ENGINE_RESP_MATE = 3041,
    WM_ENGINE_RESP_STALEMATE = 3042,
    WM_ENGINE_RESP_TIME = 3043,
    WM_ENGINE_RESP_ERROR = 3044,
};

constexpr std::uint32_t kFirstCommand = WM_ENGINE_QUIT;
constexpr std::uint32_t kLastCommand = WM_ENGINE_USER;
constexpr std::uint32_t kFirstReply = WM_ENGINE_RESP_ABORT;
constexpr std::uint32_t kLastReply = WM_ENGINE_RESP_ERROR;
constexpr int kCommandCount = kLastCommand - kFirstCommand + 1;  // 33
constexpr int kReplyCount = kLastReply - kFirstReply + 1;        // 11

constexpr bool IsCommandMessage(std::uint32_t msg) {
    return msg >= kFirstCommand && msg <= kLastCommand;
}
constexpr bool IsReplyMessage(std::uint32_t msg) {
    return msg >= kFirstReply && msg <= kLastReply;
}

enum : int {
    cmNew = 0,
    cmQuit = 1,
    cmForce = 2,
    cmMove = 3,
    cmGo = 4,
    cmAbort = 5,
    cmSetTime = 6,
    cmSetDepth = 7,
    cmSetControl1 = 8,
    cmSetControl2 = 9,
    cmSetBoard = 10,
    cmEditBoard = 11,
    cmWhite = 12,
    cmBlack = 13,
    cmUndo = 14,
    cmAddMove = 15,
    cmForceMove = 16,
    cmPonder = 17,
    cmLoad = 18,
    cmBack = 19,
    cmForw = 20,
    cmGoto = 21,
    cmPing = 22,
    cmUserCommand = 23,
    cmAnalyze = 24,
    cmIgnoreMoves = 25,
    cmEGTB = 26,
    cmTimeWhite = 27,
    cmTimeBlack = 28,
    cmTimeRequest = 29,
    cmLoadHT = 30,
    cmSaveHT = 31,
};
constexpr int kCmCodeCount = 32;

enum : int {
    reIllMove = 0,
    reIllMoveInCheck = 1,
    reIllMoveToCheck = 2,
    reErrAmbig = 3,
    reNoMove = 4,
    reErrUnknown = 5,
    reErrIllNow = 6,
    reErrTooManyParams = 7,
    reErrGeneral = 8,
    reMove = 9,
    reHintMove = 10,
    reRootMove = 11,
    reMoveAndScore = 12,
    reTime = 13,
    reGameTime = 14,
    reFlag = 15,
    reResBlackMate = 16,
    reResWhiteMate = 17,
    reResDraw = 18,
    reResDrawRep = 19,
    reResStalemate = 20,
    reResResign = 21,
    reResOfferDraw = 22,
    reVariant = 23,
    reUnParsed = 24,
};
constexpr int kResultCodeCount = 25;

// Indexed by message - 2024.
extern const std::array<std::string_view, kCommandCount> kCommandNames;
extern const std::array<std::string_view, kCommandCount> kCommandTexts;
// Indexed by message - 3034.
extern const std::array<std::string_view, kReplyCount> kReplyNames;
// Indexed by cm code.
extern const std::array<std::uint32_t, kCmCodeCount> kCmMessages;
extern const std::array<std::string_view, kCmCodeCount> kCmNames;

// Queued messages first..last (inclusive) cancel a command; first = 0 for the
// commands that are never cancelled (2030, 2052, 2055).
struct TCancelRange {
    std::uint32_t First;
    std::uint32_t Last;
};
extern const std::array<TCancelRange, kCommandCount> kCancelRanges;

// The name of a command or reply message; empty for other numbers.
std::string_view MessageName(std::uint32_t msg);
// The cm name of a command message's code; empty when it has none.
std::string_view CmNameOfMessage(std::uint32_t msg);

}  // namespace vqengines
