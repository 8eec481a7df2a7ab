// The protocol's constant tables.
#include "engines/EngineMessages.h"

namespace vqengines {

// Holds the tables that translate engine message numbers and cm codes, and two lookups over them.
// An entry is tied to its number by position alone, so a change to the enums in the header needs
// the same change, in the same order, in the tables here. MessageName computes an index from the
// number, while CmNameOfMessage searches the message table and reads the name at the position it
// finds.
const std::array<std::string_view, kCommandCount> kCommandNames = {
    "WM_ENGINE_QUIT",       "WM_ENGINE_NEW",          "WM_ENGINE_BOARD",      "WM_ENGINE_LOAD",
    "WM_ENGINE_UNDO",       "WM_ENGINE_FMOVE",        "WM_ENGINE_FORCE_MOVE", "WM_ENGINE_ABORT",
    "WM_ENGINE_FORCE",      "WM_ENGINE_MGOTO",        "WM_ENGINE_MBACK",      "WM_ENGINE_MFORW",
    "WM_ENGINE_WHITE",      "WM_ENGINE_BLACK",        "WM_ENGINE_STIME",      "WM_ENGINE_SDEPTH",
    "WM_ENGINE_SCONTROL1",  "WM_ENGINE_SCONTROL2",    "WM_ENGINE_IGNORE",     "WM_ENGINE_TIME_WHITE",
    "WM_ENGINE_TIME_BLACK", "WM_ENGINE_TIME_REQUEST", "WM_ENGINE_MOVE",       "WM_ENGINE_GO",
    "WM_ENGINE_ANALYZE",    "WM_ENGINE_EGTB",         "WM_ENGINE_PONDER",     "WM_ENGINE_PING",
    "WM_ENGINE_READY",      "WM_ENGINE_LOAD_HT",      "WM_ENGINE_SAVE_HT",    "WM_ENGINE_LINK",
    "WM_ENGINE_USER",
};

// Runs parallel to kCommandNames: message 2047 is entry 23 in both, "WM_ENGINE_GO" and "go".
// Leaving out an entry still compiles; the later ones move up and the last becomes empty.
const std::array<std::string_view, kCommandCount> kCommandTexts = {
    "quit",
    "new",
    "set board",
    "load",
    "undo",
    "add move",
    "force move",
    "abort",
    "force",
    "goto",
    "back",
    "forward",
    "white",
    "black",
    "set time",
    "set depth",
    "set control 1",
    "set control 2",
    "ignore moves",
    "set clock white",
    "set clock black",
    "time request",
    "move",
    "go",
    "analyze",
    "egtb",
    "ponder",
    "ping",
    "ready",
    "load ht",
    "save ht",
    "link",
    "user",
};

const std::array<std::string_view, kReplyCount> kReplyNames = {
    "WM_ENGINE_RESP_ABORT",     "WM_ENGINE_RESP_THINK", "WM_ENGINE_RESP_ROOTMOVE", "WM_ENGINE_RESP_VARIANT",
    "WM_ENGINE_RESP_MOVE",      "WM_ENGINE_RESP_DRAW",  "WM_ENGINE_RESP_DRAW_REP", "WM_ENGINE_RESP_MATE",
    "WM_ENGINE_RESP_STALEMATE", "WM_ENGINE_RESP_TIME",  "WM_ENGINE_RESP_ERROR",
};

// The cm codes follow an order of their own, so a code cannot be had by subtraction: cmNew is 0
// but its message is 2025, and cmQuit is 1 with 2024. WM_ENGINE_BOARD stands twice, for cmSetBoard
// and cmEditBoard, while WM_ENGINE_READY and WM_ENGINE_LINK have no code.
const std::array<std::uint32_t, kCmCodeCount> kCmMessages = {
    WM_ENGINE_NEW,        WM_ENGINE_QUIT,         WM_ENGINE_FORCE,   WM_ENGINE_MOVE,
    WM_ENGINE_GO,         WM_ENGINE_ABORT,        WM_ENGINE_STIME,   WM_ENGINE_SDEPTH,
    WM_ENGINE_SCONTROL1,  WM_ENGINE_SCONTROL2,    WM_ENGINE_BOARD,   WM_ENGINE_BOARD,
    WM_ENGINE_WHITE,      WM_ENGINE_BLACK,        WM_ENGINE_UNDO,    WM_ENGINE_FMOVE,
    WM_ENGINE_FORCE_MOVE, WM_ENGINE_PONDER,       WM_ENGINE_LOAD,    WM_ENGINE_MBACK,
    WM_ENGINE_MFORW,      WM_ENGINE_MGOTO,        WM_ENGINE_PING,    WM_ENGINE_USER,
    WM_ENGINE_ANALYZE,    WM_ENGINE_IGNORE,       WM_ENGINE_EGTB,    WM_ENGINE_TIME_WHITE,
    WM_ENGINE_TIME_BLACK, WM_ENGINE_TIME_REQUEST, WM_ENGINE_LOAD_HT, WM_ENGINE_SAVE_HT,
};

// Must keep the order of kCmMessages, because CmNameOfMessage uses a position found there to read
// this table.
const std::array<std::string_view, kCmCodeCount> kCmNames = {
    "cmNew",       "cmQuit",        "cmForce",       "cmMove",     "cmGo",          "cmAbort", "cmSetTime",
    "cmSetDepth",  "cmSetControl1", "cmSetControl2", "cmSetBoard", "cmEditBoard",   "cmWhite", "cmBlack",
    "cmUndo",      "cmAddMove",     "cmForceMove",   "cmPonder",   "cmLoad",        "cmBack",  "cmForw",
    "cmGoto",      "cmPing",        "cmUserCommand", "cmAnalyze",  "cmIgnoreMoves", "cmEGTB",  "cmTimeWhite",
    "cmTimeBlack", "cmTimeRequest", "cmLoadHT",      "cmSaveHT",
};

// Each range other than {0, 0} starts at 2024, so a queued quit falls in all of them. The upper
// end decides what else does: for "go", {2024, 2027} takes in quit, new, set board and load, but
// not undo at 2028. "analyze" ends at its own number, 2048, so a further analyze falls in its
// range too. No command has the number 0, so {0, 0} matches none.
const std::array<TCancelRange, kCommandCount> kCancelRanges = {{
    {2024, 2024},  // quit
    {2024, 2025},  // new
    {2024, 2026},  // set board
    {2024, 2027},  // load
    {2024, 2027},  // undo
    {2024, 2027},  // add move
    {0, 0},        // force move: never
    {2024, 2024},  // abort
    {2024, 2024},  // force
    {2024, 2027},  // goto
    {2024, 2027},  // back
    {2024, 2027},  // forward
    {2024, 2037},  // white
    {2024, 2037},  // black
    {2024, 2024},  // set time
    {2024, 2024},  // set depth
    {2024, 2024},  // set control 1
    {2024, 2024},  // set control 2
    {2024, 2037},  // ignore moves
    {2024, 2025},  // set clock white
    {2024, 2025},  // set clock black
    {2024, 2025},  // time request
    {2024, 2027},  // move
    {2024, 2027},  // go
    {2024, 2048},  // analyze
    {2024, 2048},  // egtb
    {2024, 2024},  // ponder
    {2024, 2024},  // ping
    {0, 0},        // ready: never
    {2024, 2024},  // load ht
    {2024, 2024},  // save ht
    {0, 0},        // link: never
    {2024, 2024},  // user
}};

std::string_view MessageName(std::uint32_t msg) {
    // The range test must come before the subtraction, since a smaller number would wrap to a huge
    // unsigned index.
    if (IsCommandMessage(msg)) return kCommandNames[msg - kFirstCommand];
    if (IsReplyMessage(msg)) return kReplyNames[msg - kFirstReply];
    return {};
}

std::string_view CmNameOfMessage(std::uint32_t msg) {
    // The first match wins, so 2026 gives "cmSetBoard" and never "cmEditBoard". Reply messages,
    // and the two commands without a code, run through the whole table and end with the empty
    // name.
    for (int code = 0; code < kCmCodeCount; ++code)
        if (kCmMessages[static_cast<std::size_t>(code)] == msg)
            return kCmNames[static_cast<std::size_t>(code)];
    return {};
}

}  // namespace vqengines
