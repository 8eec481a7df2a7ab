// The engine library's function table: the module handle and the 38 entries
// bound by their decorated names in a fixed order (the loader also finds the
// undecorated names a shared library exports), with LoadTigerLibrary and
// FreeTigerLibrary.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dynlib/TDynamicLibrary.h"
#include "vqtiger.h"

namespace vqengines {

// Entry, decorated name.
#define VQ_TIGER_ENTRIES(X)                      \
    X(CT_Init, "_CT_Init@0")                     \
    X(CT_Terminate, "_CT_Terminate@0")           \
    X(CT_Err, "_CT_Err@0")                       \
    X(CT_ErrMsg, "_CT_ErrMsg@0")                 \
    X(CT_FineTune, "_CT_FineTune@0")             \
    X(CT_FreeMem, "_CT_FreeMem@0")               \
    X(CT_AllocMem, "_CT_AllocMem@0")             \
    X(CT_Clear, "_CT_Clear@0")                   \
    X(CT_SoftClear, "_CT_SoftClear@0")           \
    X(CT_Set, "_CT_Set@8")                       \
    X(CT_Get, "_CT_Get@4")                       \
    X(CT_SetNum, "_CT_SetNum@8")                 \
    X(CT_GetNum, "_CT_GetNum@4")                 \
    X(CT_NewGame, "_CT_NewGame@0")               \
    X(CT_GetPos, "_CT_GetPos@4")                 \
    X(CT_SetPos, "_CT_SetPos@4")                 \
    X(CT_Goto, "_CT_Goto@4")                     \
    X(CT_DoMove, "_CT_DoMove@4")                 \
    X(CT_IsDraw, "_CT_IsDraw@0")                 \
    X(CT_MateIn, "_CT_MateIn@0")                 \
    X(CT_SetCallBack, "_CT_SetCallBack@8")       \
    X(CT_ThinkAndPlay, "_CT_ThinkAndPlay@8")     \
    X(CT_Analyse, "_CT_Analyse@4")               \
    X(CT_CanStartPB, "_CT_CanStartPB@0")         \
    X(CT_Move2SAN, "_CT_Move2SAN@4")             \
    X(CT_FromTo2Move, "_CT_FromTo2Move@4")       \
    X(CT_Move2FromTo, "_CT_Move2FromTo@4")       \
    X(CT_Text2Square, "_CT_Text2Square@4")       \
    X(CT_Square2Text, "_CT_Square2Text@4")       \
    X(CT_Piece2Number, "_CT_Piece2Number@4")     \
    X(CT_IsLegal, "_CT_IsLegal@4")               \
    X(CT_PermanentBrain, "_CT_PermanentBrain@4") \
    X(CT_SaveHT, "_CT_SaveHT@0")                 \
    X(CT_LoadHT, "_CT_LoadHT@0")                 \
    X(CT_CheckHT, "_CT_CheckHT@0")               \
    X(CT_IsOver, "_CT_IsOver@0")                 \
    X(CT_Corrupted, "_CT_Corrupted@0")           \
    X(CT_LoadGame, "_CT_LoadGame@4")

struct TigerFunctionTable {
    vqplatform::TModuleHandle Module = nullptr;
#define VQ_TIGER_MEMBER(name, decorated) decltype(&::name) name = nullptr;
    VQ_TIGER_ENTRIES(VQ_TIGER_MEMBER)
#undef VQ_TIGER_MEMBER
};

inline constexpr std::array<std::string_view, 38> kTigerEntryNames = {
#define VQ_TIGER_NAME(name, decorated) decorated,
    VQ_TIGER_ENTRIES(VQ_TIGER_NAME)
#undef VQ_TIGER_NAME
};

// Clears the table, loads the library and binds the 38 entries in order.
// On failure the table stays empty (the library unloaded) and `message`
// says why: "Tiger DLL <path> is not found", or the first missing entry's
// undecorated name + " is not found" ("CT_FineTune not found" for entry 5).
bool LoadTigerLibrary(const std::string& path, TigerFunctionTable& table, std::string& message);
// Unloads the library and clears the table.
void FreeTigerLibrary(TigerFunctionTable& table);

}  // namespace vqengines
