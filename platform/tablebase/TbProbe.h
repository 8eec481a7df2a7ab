// The twelve entries of the tablebase probing library bin/libtb.so, under
// their undecorated names. Probe arrays are 32-bit integers: counters of 10
// (White pawns, knights, bishops, rooks, queens, then Black's), and per side
// 16 squares: [0] the king, piece k of type t (1 pawn .. 5 queen) at
// [t + 5 * k]. Squares are rank * 8 + file (a1 = 0), 64 for no square.
//
// Values are for the side to move: a win with mate in d plies is
// 32000 - d, a loss -(32000 - d), a draw 0, no value kTbNoValue.
#pragma once

#if defined(VQ_BUILDING_LIBRARY)
#define TB_EXPORT __attribute__((visibility("default")))
#else
#define TB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { kTbNoValue = 32767, kTbMateValue = 32000 };

/* Finds the "*.gtb.cpN" tables in the folder and starts the prober on them;
 * the largest piece count among them, 0 when there is none. A start on the
 * folder already started is counted: each start is ended by one
 * VTbCloseFiles, and the last one closes the tables. */
TB_EXPORT int IInitializeTb(char* folder);
/* A cache of `size` bytes (the prober allocates its own; the memory is not
 * used); 0 turns the cache off unless another start still uses it. 1 when
 * the cache is in place, 0 when refused. */
TB_EXPORT int FTbSetCacheSize(void* memory, unsigned long size);
TB_EXPORT void VTbCloseFiles(void);
TB_EXPORT int FReadTableToMemory(int table, int side, unsigned char* memory);
TB_EXPORT int FMapTableToMemory(int table, int side);
/* The value of the position at `index` of the table for the side to move. */
TB_EXPORT int L_TbtProbeTable(int table, int side, unsigned long index);
/* The table of the material: positive when White holds its first side,
 * negative when Black does, 0 when there is none. */
TB_EXPORT int IDescFindFromCounters(int* counters);
TB_EXPORT int FRegisteredFun(int table, int side);
/* The position's index in the table: the first array holds the table's
 * first side. With `inverted` the ranks are mirrored (a colour-swapped
 * position keeps its pawns' direction). -1 when the squares do not fit. */
TB_EXPORT int SearchIndex(int table, int side, int* first, int* second, int enPassant, int inverted);
TB_EXPORT void EnableCRC(void);
TB_EXPORT void DisableCRC(void);
/* The tables' total file size in bytes. */
TB_EXPORT int GetcbEGTBCompBytes(void);

#ifdef __cplusplus
}
#endif
