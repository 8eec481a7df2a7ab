/* The engine library's 38 entries, as the engine adapter binds them by name
 * at run time and as the stand-in library (bin/engines/libtiger.so) exports
 * them. One search state per process. Texts returned stay valid until the
 * next call into the library. Error numbers of CT_Err: 0 none, 1 general,
 * 2 file exists, 3 file missing, 4 corrupted file, 5 write error, 6 no such
 * line, 7 illegal index, 8 text too long, 9 read-only value, 10 unknown
 * variable, 11 illegal value, 12 illegal move.
 *
 * Board buffer (CT_BOARD_SIZE bytes): 0..255 piece code at index = square
 * code ((file + 1) * 16 + rank + 1); 260 side to move (1 White, 2 Black);
 * 261 castling rights (White: 1 king side, 2 queen side; Black's times 4);
 * 262 square code of the pawn that may be taken en passant; 264..267 side
 * to move as a 32-bit little-endian word (0 White, 1 Black); other bytes 0.
 * Piece code: bit 0 White, 1 Black, 2 pawn, 3 knight, 4 bishop, 5 rook,
 * 6 queen, 7 king. Move code (little-endian word): to, from, promotion piece,
 * square of the pawn taken en passant; castling 1, 2, 4, 8 with from 0xFF.
 */
#ifndef VQTIGER_H
#define VQTIGER_H

#include <stdint.h>

#include "vq_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CT_BOARD_SIZE 268

/* Called during a search: 1 the user value, 3 pondering, 4 root-move value,
 * 5 root-move index from 0, 6 root-move text, 7 positions, 8 time
 * (centiseconds), 9 flag word (bit 0: a new variation), 10 a count (the
 * depth: root moves are meant from above 4 on), 11 depth, 12 score,
 * 13 variation text; 2 and 14 unused. Returns 0 go on, 1 stop, 2 the
 * pondered reply came, 3 another reply came. */
typedef int32_t (*CT_CallBack)(void* user, int32_t unused2, int32_t pondering, int32_t rootValue,
                               int32_t rootIndex, const char* rootText, int32_t positions, int32_t time,
                               int32_t* flags, int32_t count, int32_t depth, int32_t score,
                               const char* variation, int32_t unused14);

VQ_EXPORT int32_t CT_Init(void);
VQ_EXPORT void CT_Terminate(void);
VQ_EXPORT int32_t CT_Err(void);
VQ_EXPORT const char* CT_ErrMsg(void);
VQ_EXPORT int32_t CT_FineTune(void);
VQ_EXPORT void CT_FreeMem(void);
VQ_EXPORT int32_t CT_AllocMem(void);
VQ_EXPORT void CT_Clear(void);
VQ_EXPORT void CT_SoftClear(void);
VQ_EXPORT void CT_Set(const char* name, const char* value);
VQ_EXPORT const char* CT_Get(const char* name);
VQ_EXPORT void CT_SetNum(const char* name, int32_t value);
VQ_EXPORT int32_t CT_GetNum(const char* name);
VQ_EXPORT void CT_NewGame(void);
VQ_EXPORT void CT_GetPos(uint8_t* board);
VQ_EXPORT void CT_SetPos(const uint8_t* board);
VQ_EXPORT void CT_Goto(int32_t ply);
VQ_EXPORT void CT_DoMove(uint32_t move);
VQ_EXPORT int32_t CT_IsDraw(void);
VQ_EXPORT int32_t CT_MateIn(void);
VQ_EXPORT void CT_SetCallBack(CT_CallBack callback, void* user);
/* excluded: move codes ended by 0 (or null); time in centiseconds. */
VQ_EXPORT void CT_ThinkAndPlay(const uint32_t* excluded, int32_t time);
VQ_EXPORT void CT_Analyse(const uint32_t* excluded);
VQ_EXPORT int32_t CT_CanStartPB(void);
VQ_EXPORT const char* CT_Move2SAN(uint32_t move);
VQ_EXPORT uint32_t CT_FromTo2Move(const char* text);
VQ_EXPORT const char* CT_Move2FromTo(uint32_t move);
VQ_EXPORT int32_t CT_Text2Square(const char* text);
VQ_EXPORT const char* CT_Square2Text(int32_t square);
VQ_EXPORT int32_t CT_Piece2Number(int32_t piece);
VQ_EXPORT int32_t CT_IsLegal(uint32_t move);
VQ_EXPORT void CT_PermanentBrain(int32_t time);
VQ_EXPORT void CT_SaveHT(void);
VQ_EXPORT void CT_LoadHT(void);
VQ_EXPORT int32_t CT_CheckHT(void);
VQ_EXPORT int32_t CT_IsOver(void);
VQ_EXPORT int32_t CT_Corrupted(void);
VQ_EXPORT int32_t CT_LoadGame(const char* file);

#ifdef __cplusplus
}
#endif

#endif /* VQTIGER_H */
