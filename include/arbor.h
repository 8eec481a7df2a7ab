/* arbor, the position-tree library: builds and searches the trees of a
 * chess database (U trees, full trees and direct trees, each an index file
 * and an element file) and packs positions into the compact position code.
 * Trees are opaque handles made and freed by the library.
 *
 * Exported functions by ordinal (documentation only; bound by name):
 *
 *   no.  function             arguments                              result
 *    1   AddGamer             tree, game of VQ20_GM, text            -
 *    2   AddMoveStat          tree, move statistics record           -
 *    3   AddPosition          tree, key, key length                  1 new key, 0 present, other: refused
 *    4   CloseDirectTree      tree                                   1 written, 0 not
 *    5   CreateDirectTree     name, budget, kind (0, 1, other)       tree or NULL
 *    6   GetNext              tree                                   element data or NULL at the end
 *    7   StartSerialScanning  tree                                   element count (0 or less: nothing)
 *    8   AddInfo              tree, data, length                     -
 *    9   Search               tree, key, key length, length out      element data or NULL
 *   10   Add                  tree, key, key length                  1 new key, 0 present, other: refused
 *   11   CloseFullTree        tree                                   -
 *   12   OpenFullTree         name, budget, read-only, number        tree or NULL
 *   13   CreateFullTree       name, budget, number                   tree or NULL
 *   14   CloseTree            tree (U or full)                       -
 *   15   OpenTree             name, budget, read-only, number        tree or NULL
 *   16   CreateTree           name, budget, number                   tree or NULL
 *   17   GetPackTab           -                                      pack table of the compact code or NULL
 *   18   PackPosition         position record, key out (32 bytes)    key length, 0 when not packed
 *   19   CodeToPosition       key, position record out               board or NULL
 *   20   KeysToPosition       key record, position record out        board or NULL
 *   21   AddPositionGam       tree, key, key length, board (unused)  as AddPosition
 *
 * Files: a U tree is name + ".uh" and ".ue" + the number, a full tree name +
 * ".fh" and ".fe" + the number, a direct tree name + ".hsh" and ".elm".
 * Element data pointers stay valid until the next call on the tree; boards
 * of CodeToPosition and KeysToPosition until the next such call.
 *
 * A wrong handle (NULL, freed, or of another kind) gives the failure value:
 * NULL, 0, or for Add and AddPosition a value other than 0 and 1. Nothing the
 * library is given ends its host. A missing coding-table file ("addonce1.dll",
 * "addonce2.dll" in the program's folder) fails the calls that need it.
 *
 * Host callbacks: a program that exports
 *   void    MessageOpenHost(const char* text, int32_t one)   a building pass starts
 *   int32_t MessageTickHost(int32_t done, int32_t total)     progress; > 0 stops the join
 * is told of the last pass of a build and of its progress; without them a
 * build runs silently to its end. A stopped join removes the tree's files.
 * An error (files found damaged at the open or by a read, a failed read or
 * write, a change refused by a damaged tree) gives the export's failure
 * value and is told with MessageOpenHost(message, 0). A tree file cut short
 * or a page that does not read back is damage: never read as a shorter tree.
 * A damaged tree refuses every change.
 *
 * Counters of a statistic, for the side to move in its position: games
 * drawn, won and lost. Each saturates at 16,777,215.
 */
#ifndef ARBOR_H
#define ARBOR_H

#include <stdint.h>

#include "vq20gm.h"
#include "vq_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ARBOR_Tree ARBOR_Tree;

/* Position record (offsets on 64-bit systems):
 *    0  12  not read
 *   16   8  board: 128 signed piece types on the 0x88 board (a1 = 0), White 1..6
 *           pawn, knight, bishop, rook, queen, king, Black negative, 0 empty
 *   24   2  side: bit 0 = Black to move; the other bits are not read
 *   26   1  castling: Black's rights * 4 + White's (+1 h-side, +2 a-side)
 *   27   1  en-passant square (0x88), 0 none */
typedef struct ARBOR_Position {
    uint8_t reserved[12];
    const int8_t* board;
    uint16_t side;
    uint8_t castling;
    uint8_t ep;
} ARBOR_Position;

/* Move statistics record (36 bytes):
 *    0   1  1
 *    1   1  piece type after the move (the new piece of a promotion); 0 game end
 *    2   1  from square (0x88); 0xFF: the game end, the counters go to the position
 *    3   1  to square (0x88)
 *    4  16  not read
 *   20  16  counters of result classes 0..3 (class 0 not read); class 1 goes
 *           to the first statistic, classes 2 and 3 to the second and third
 *           for White to move and the other way round for Black */
typedef struct ARBOR_MoveStat {
    uint8_t kind;
    uint8_t piece;
    uint8_t from;
    uint8_t to;
    uint8_t reserved[16];
    uint32_t counters[4];
} ARBOR_MoveStat;

typedef void (*ARBOR_MessageOpenHost)(const char* text, int32_t one);
typedef int32_t (*ARBOR_MessageTickHost)(int32_t done, int32_t total);

VQ_EXPORT void AddGamer(ARBOR_Tree* tree, VQGM_Game* game, const char* text);
VQ_EXPORT void AddMoveStat(ARBOR_Tree* tree, const ARBOR_MoveStat* stat);
VQ_EXPORT int32_t AddPosition(ARBOR_Tree* tree, const uint8_t* key, int32_t length);
VQ_EXPORT int32_t CloseDirectTree(ARBOR_Tree* tree);
VQ_EXPORT ARBOR_Tree* CreateDirectTree(const char* name, int32_t budget, int32_t kind);
VQ_EXPORT const uint8_t* GetNext(ARBOR_Tree* tree);
VQ_EXPORT int32_t StartSerialScanning(ARBOR_Tree* tree);
VQ_EXPORT void AddInfo(ARBOR_Tree* tree, const uint8_t* data, int32_t length);
VQ_EXPORT const uint8_t* Search(ARBOR_Tree* tree, const uint8_t* key, int32_t length, int32_t* dataLength);
VQ_EXPORT int32_t Add(ARBOR_Tree* tree, const uint8_t* key, int32_t length);
VQ_EXPORT void CloseFullTree(ARBOR_Tree* tree);
VQ_EXPORT ARBOR_Tree* OpenFullTree(const char* name, int32_t budget, uint8_t readOnly, int32_t number);
VQ_EXPORT ARBOR_Tree* CreateFullTree(const char* name, int32_t budget, int32_t number);
VQ_EXPORT void CloseTree(ARBOR_Tree* tree);
VQ_EXPORT ARBOR_Tree* OpenTree(const char* name, int32_t budget, uint8_t readOnly, int32_t number);
VQ_EXPORT ARBOR_Tree* CreateTree(const char* name, int32_t budget, int32_t number);
VQ_EXPORT const uint32_t* GetPackTab(void);
VQ_EXPORT int32_t PackPosition(const ARBOR_Position* position, uint8_t* key);
VQ_EXPORT const int8_t* CodeToPosition(const uint8_t* key, ARBOR_Position* position);
VQ_EXPORT const int8_t* KeysToPosition(const void* keys, ARBOR_Position* position);
VQ_EXPORT int32_t AddPositionGam(ARBOR_Tree* tree, const uint8_t* key, int32_t length, const void* board);

#ifdef __cplusplus
}
#endif

#endif /* ARBOR_H */
