/* VQ20_GM, the game module: keeps games (moves, variations, annotations, a
 * set-up start) behind opaque handles, builds them from elements, reads them
 * back element by element, and hands a whole game over as one record of
 * counts and pointers.
 *
 * Entries by the number the database library knows them by (bound by name;
 * nothing is bound by number):
 *
 *   no.  function              arguments                  result
 *   18   GameCreate            -                          new empty game, NULL on failure
 *   16   GameDestroy           game                       -
 *   15   GameClear             game                       -
 *   14   GameRewind            game                       nonzero when the game starts from a set-up position
 *   13   GameNextElement       game, element out          nonzero while an element was given, 0 at the end
 *   12   GameAppendElement     game, element              nonzero when appended, 0 when refused
 *   11   GameFinish            game                       nonzero when the game was completed
 *    -   GameGetPointers       game, game data out        nonzero on success
 *    -   GameRebuild           game, game data            nonzero on success; a refused record leaves the game empty
 *   10   GameWritePgn          game, text out, length out nonzero on success; the text stays valid until the
 *                                                         game changes or is written again; the caller frees nothing
 *    9   GameReadPgn           game, text, length         nonzero when the whole text was read; on an error the
 *                                                         moves before it stay (then GameFinish, as after a build)
 *    7   GameReadCbh           game, bytes, length        nonzero when the whole .cbh game block was read (moves,
 *                                                         variations, a set-up start; encoding mode 0); on an error
 *                                                         the moves before it stay; the game is finished either way
 *    -   SetPGNMarkups         flag                       -
 *    8   GameReadCbf           game, bytes, length        nonzero when the whole .cbf body was read; a body
 *                                                         that does not decode leaves the game empty
 *
 * Reading order: a set-up position (kind 5) first when the game has one, the
 * annotations of the game (before its first move), then every move with its
 * annotations; a variation comes as kind 2, its moves, kind 3, standing
 * before the main-line move it replaces, and its annotations follow its
 * kind 2 (those at its start) and its kind 3 (those at its end). Annotations
 * at the end of the main line come last, with `piece` = 1.
 *
 * Building: GameClear (or a new game), GameAppendElement per element in that
 * order, then GameFinish. The first append after a finished build empties
 * the game and starts a new one. An annotation belongs to the element appended
 * before it (to the start of the game when none was), or to the end of the
 * main line when its `piece` is 1. A move that is not legal in its position
 * and an element out of place are refused; GameFinish closes variations left
 * open.
 *
 * PGN text: entry 10 writes optional [SetUp "1"] and [FEN "…"] tag lines and
 * an empty line, then the moves with numbered variations in parentheses,
 * comments, evaluations ("{+1.25|d12 Engine}") and NAGs, without the result.
 * Move signs are written as the standard NAGs: "!" "?" "!!" "??" "!?" "?!" as
 * $1-$6, a glyph sign as its NAG ($10, $13-$19, $22, $44 ...; where White and
 * Black have a NAG each, the form of the side that moved), a NAG without a
 * glyph as itself ($146). Nothing stands bare before the first move: the
 * game's own comments, signs and evaluations are comments there ("{!}",
 * "{+0.25}"), and a glyph inside them is its NAG text ("{$14 White}").
 * Comment bytes: a comment whose bytes form valid UTF-8 with characters
 * above 127 is UTF-8 text from another program and is written with its bytes
 * unchanged; every other comment is Windows-1251 text whose glyph bytes (the
 * figurine font's signs) are written as their texts ("$14", "'centre'", the
 * piece letters). In both, "}" and line ends are escaped ("^125", "^010"),
 * and so are "^", "$" and "'" where the reader would take them for an escape,
 * a NAG or a glyph name. A long comment is broken into lines only at a single
 * blank, so that a reader gives it back unchanged. A display shows UTF-8
 * comments decoded as UTF-8 and the others as Windows-1251 with glyphs.
 * After SetPGNMarkups(1) comments carry their kind markers ("{%04text}") so
 * that every annotation reads back as it was: comment bytes come back
 * exactly (a glyph whose text would read back otherwise is written "^ddd"),
 * and a sign is a NAG only when it reads back as the same sign. Before it
 * comments are plain PGN comments, without markers or trailing blanks.
 * Entry 9 takes the [FEN] and [SetUp] tags of a PGN game and ignores its
 * other tags; it reads the moves up to the result. Comment bytes are kept as
 * they stand, UTF-8 or not; inside a comment "$n" becomes the glyph of NAG n
 * ("!!" ... "?!" for $3-$6; one without a glyph stays text), a quoted glyph
 * name its glyph, "^ddd" byte ddd, "^^" a "^". A NAG after a move becomes its
 * sign; a NAG or sign before the first move joins the game's comments, as a
 * comment there does. What entry 10 writes, entry 9 reads back so that
 * entry 10 writes the same text again.
 *
 * .cbf body (entry 8; multi-byte numbers big-endian unless said otherwise):
 *   6 bytes      the record's header bytes 10 and 11 (11 is not used), the
 *                move data length m and the annotation length v, each
 *                16-bit little-endian
 *   33 bytes     only when bit 0 of the first byte is set: the start
 *                position, 64 nibbles a1, b1 ... h8, low nibble first (0
 *                empty, 1-6 White pawn ... king, 9-14 Black); byte 32 bit 0
 *                Black to move, bits 4-7 the castling bits 1, 2, 4, 8 above
 *   m bytes      2-byte units in reading order: a move is its from-square
 *                0-63 (a1 = 0, b1 = 1, ... h8 = 63), then its to-square in
 *                bits 0-5 with the promoted piece in bits 6-7 (0 queen or
 *                no promotion, 1 knight, 2 bishop, 3 rook); 80 00 variation
 *                start, 81 00 variation end, 82 00 null move, FF FF the end
 *                (the last unit); any other unit is damaged
 *   v bytes      annotation records: 16-bit unit number (the annotation
 *                follows the element of that unit, counted from 1; 0 the
 *                game's start, where it becomes the game's comment (kind
 *                5); the FF FF unit the end of the main line),
 *                the annotation kind (2 move sign, 3 position sign, 4 text),
 *                16-bit length n, n data bytes
 * An illegal move, a unit or record cut by its section's end, a length that
 * does not add up, an unknown unit or kind: the body does not decode.
 *
 * A wrong handle (not made by GameCreate, or destroyed) gives the failure
 * value and changes nothing.
 */
#ifndef VQ20GM_H
#define VQ20GM_H

#include <stdint.h>

#include "vq_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VQGM_Game VQGM_Game;

enum {
    VQGM_MOVE = 1,
    VQGM_VARIATION_START = 2,
    VQGM_VARIATION_END = 3,
    VQGM_ANNOTATION = 4,
    VQGM_POSITION = 5
};

/* Element record (pointer-width fields; offsets on 64-bit systems):
 *   0  kind       1 move, 2 variation start, 3 variation end, 4 annotation, 5 position
 *   1  piece      move: piece type after the move (1 pawn .. 6 king; the new piece of a
 *                 promotion; 0 for a null move); annotation: 1 = at the end of the main line
 *   2  from       move: 0x88 from-square (0xFF: null move)
 *   3  to         move: 0x88 to-square (0xFF: null move)
 *   4  length     annotation: number of bytes at `data`
 *   8  data       annotation: the annotation kind byte, then its data
 *  16  board      position: 128 signed piece types on the 0x88 board, White positive
 *  24  side       position: plies played before the position; bit 0 = Black to move
 *  26  castling   position: 1 White king side, 2 White queen side, 4 Black king side,
 *                 8 Black queen side
 *  27  ep         position: en-passant square (the square passed over), 0 none
 * Pointers handed out by GameNextElement stay valid until the game changes. */
typedef struct VQGM_Element {
    uint8_t kind;
    uint8_t piece;
    uint8_t from;
    uint8_t to;
    uint32_t length;
    const uint8_t* data;
    const int8_t* board;
    uint16_t side;
    uint8_t castling;
    uint8_t ep;
} VQGM_Element;

/* Game data record: a whole game as counts and pointers (offsets on 64-bit
 * systems). GameGetPointers gives pointers into the game, valid until it
 * changes; GameRebuild copies what they point to.
 *   0  lastIndex         index of the final end marker n (n + 1 move entries)
 *   4  annotationLength  L (L + 1 annotation bytes from byte 0)
 *   8  moves             n + 1 move entries (32-bit words)
 *  16  offsets           n + 1 annotation offsets
 *  24  annotations       L + 1 annotation bytes
 *  32  startBlock        72-byte start position (kinds 32, squares 32, side, set-up flag,
 *                        16-bit start ply, en-passant square, 3 zero bytes)
 *  40  extraByte         carried with the game
 *  41  flagsValid        1 when the notation and check bits of the moves are set */
typedef struct VQGM_GameData {
    int32_t lastIndex;
    int32_t annotationLength;
    const uint32_t* moves;
    const uint32_t* offsets;
    const uint8_t* annotations;
    const uint8_t* startBlock;
    uint8_t extraByte;
    uint8_t flagsValid;
} VQGM_GameData;

VQ_EXPORT VQGM_Game* GameCreate(void);
VQ_EXPORT void GameDestroy(VQGM_Game* game);
VQ_EXPORT void GameClear(VQGM_Game* game);
VQ_EXPORT int GameRewind(VQGM_Game* game);
VQ_EXPORT int GameNextElement(VQGM_Game* game, VQGM_Element* element);
VQ_EXPORT int GameAppendElement(VQGM_Game* game, const VQGM_Element* element);
VQ_EXPORT int GameFinish(VQGM_Game* game);
VQ_EXPORT int GameGetPointers(VQGM_Game* game, VQGM_GameData* data);
VQ_EXPORT int GameRebuild(VQGM_Game* game, const VQGM_GameData* data);
VQ_EXPORT int GameReadPgn(VQGM_Game* game, const char* text, uint32_t length);
VQ_EXPORT int GameReadCbh(VQGM_Game* game, const uint8_t* bytes, uint32_t length);
VQ_EXPORT int GameWritePgn(VQGM_Game* game, const char** text, uint32_t* length);
VQ_EXPORT void SetPGNMarkups(int flag);
VQ_EXPORT int GameReadCbf(VQGM_Game* game, const uint8_t* bytes, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* VQ20GM_H */
