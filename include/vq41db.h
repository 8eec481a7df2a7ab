/* Public interface of the VQ41DB chess database library.
 *
 * Texts are zero-terminated 8-bit strings owned by the caller for the
 * duration of a call. Callbacks are called synchronously on the caller's
 * thread, from inside the library call that reports.
 */
#ifndef VQ41DB_H
#define VQ41DB_H

#include "vq_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error callback: receives the report of a fatal error ("Error # n\ntext",
 * with a third line for a detail). It may leave by throwing the host's own
 * exception; when it returns, the failing export returns its failure value. */
typedef void (*TDbErrorFunc)(const char* text);

/* Progress callbacks, registered together by SetMessageFunctions. A nonzero
 * answer of a step callback cancels the running operation. */
typedef int (*TDbProgressStartFunc)(const char* text, int one);
typedef void (*TDbProgressStartCursorFunc)(const char* text, int one);
typedef int (*TDbProgressStepFunc)(int position, int total);
typedef int (*TDbProgressEndFunc)(void);
typedef int (*TDbProgressValueFunc)(int position, int total, int value);

/* Message dialog: kind 0 warning, 1 error; buttons is a bit set (bit 0 Yes,
 * 1 No, 2 OK, 3 Cancel, 4 Abort, 5 Retry, 6 Ignore, 7 All, 8 No to all,
 * 9 Yes to all, 10 Help). The answer 3 means Abort. */
typedef int (*TDbMessageDlgFunc)(const char* text, int kind, int buttons);

/* Tree-building messages: (-1, 0) at the start, then (position, value). */
typedef int (*TDbTreeMessageFunc)(int a, int b);

/* Setters: each replaces the earlier callback; null unregisters it. They
 * may be called at any time, also before Core_Startup and after Core_Done. */
VQ_EXPORT TDbErrorFunc SetErrorFunction(TDbErrorFunc callback);
VQ_EXPORT void SetMessageFunctions(TDbProgressStartFunc start, TDbProgressStartCursorFunc startWithCursor,
                                   TDbProgressStepFunc step, TDbProgressEndFunc end,
                                   TDbProgressValueFunc stepWithValue);
VQ_EXPORT TDbMessageDlgFunc SetMessageDlg(TDbMessageDlgFunc callback);
VQ_EXPORT TDbTreeMessageFunc SetTreeMessageFunctionPtr(TDbTreeMessageFunc callback);

/* Record pattern in its exported form: a count and an array of entries,
 * one per field. An entry of type 0 (library reference) may carry the
 * pattern of the library's records as its subpattern; every other entry
 * carries null there. A pattern that the library hands out (header, entries,
 * texts and subpatterns) belongs to the caller, who frees it with
 * Core_DestroyRP; a pattern that the caller hands in is only read. */
typedef struct TExportPattern TExportPattern;
typedef struct TExportPatternEntry {
    int type;                   /* field type; 0x10000 + type for a criterion */
    char* name;                 /* "~n" names standard meaning n */
    int flags;                  /* 1 reference only, 2 key, 4 descending, 8 raw game body */
    char* subtype;              /* integer/date subtype, or a library's name */
    TExportPattern* subpattern; /* type 0 only */
} TExportPatternEntry;
struct TExportPattern {
    int count;
    TExportPatternEntry* entries; /* null when count is 0 */
};

/* Handles: opaque objects made and freed only by the library. Every export
 * checks the handles it is given: a null (where 0 is not allowed), unknown
 * or freed handle, or one of the wrong kind, is Error 7 "RAM: Illegal
 * pointer" with the export's name as detail. Objects that another object
 * owns (a record's fields, a criterion's subset, a base's deleted set) live
 * as long as their owner and are not freed by the caller. Closing a volume
 * closes the searches, files and subsets that live in it. */
typedef struct TDbBase TDbBase;
typedef struct TDbRecordHandle TDbRecordHandle;
typedef struct TDbFieldHandle TDbFieldHandle;
typedef struct TDbSubsetHandle TDbSubsetHandle;
typedef struct TDbVolume TDbVolume;
typedef struct TDbVolumeSearch TDbVolumeSearch;
typedef struct TDbVolumeFile TDbVolumeFile;

/* Results and failures. Outside Core_Startup ... Core_Done only the
 * setters, Core_SetProgramPath, Core_NBaseTypes, Compare, CompareCounted,
 * Fill and Swap may be called; every other export reports Error 50 "library
 * not started". A fatal error goes to the error callback (or, with none,
 * to the message dialog or standard error); then the export returns its
 * failure value: null for handles and texts, 0 for numbers and flags, -1
 * for positions and record numbers (as noted). Texts that exports return
 * live in one result buffer of the library, valid until the next export
 * that returns a text. */

/* Library life. */
VQ_EXPORT void Core_Startup(void);
VQ_EXPORT void Core_Done(void);
VQ_EXPORT void Core_SetProgramPath(const char* path);
VQ_EXPORT int Core_NBaseTypes(void);
VQ_EXPORT const char* Core_BaseTypeNameStr(int type);
VQ_EXPORT const char* Core_BaseShortTypeNameStr(int type);
VQ_EXPORT const char* Core_BaseExtStr(int type);
VQ_EXPORT int Core_BaseTypeFlags(int type);
VQ_EXPORT const char* Core_BaseTempName(void);
VQ_EXPORT const char* Core_GetFieldTypeName(int fieldType);
VQ_EXPORT int Core_NFieldSubtypes(int fieldType);
VQ_EXPORT const char* Core_GetFieldSubtypeName(int fieldType, int index);
VQ_EXPORT const char* Core_GetFieldSubtypeStr(int fieldType, int index);
VQ_EXPORT int Core_GetFieldSubtypeInt(int fieldType, const char* subtype);
/* Frees a pattern handed out by the library; null is ignored. */
VQ_EXPORT void Core_DestroyRP(TExportPattern* pattern);

/* Block and error routines. Compare and CompareCounted give -1, 0 or 1
 * (bytes compared as unsigned; CompareCounted: over the common length, then
 * the shorter block is the smaller). Swap moves `length` bytes at `position`
 * by `shift`. Error reports message `code` with an optional detail. */
VQ_EXPORT int Compare(void* a, void* b, long count);
VQ_EXPORT int CompareCounted(void* a, long countA, void* b, long countB);
VQ_EXPORT void Fill(void* block, long count, unsigned char value);
VQ_EXPORT void Swap(void* block, long position, long length, long shift);
VQ_EXPORT void Error(unsigned short code, char* detail, int fatal);

/* Bases. Types: 0 "VQ Win", 1 "VQ DOS", 2 "PGN", 3 "CB .cbf", 4 "CD ref",
 * 5 "CB .cbh". A base is named by its path without extension; an embedded
 * base by its parent's name, a comma and its own name. */
VQ_EXPORT TDbBase* Base_BaseOpen(const char* name, int type);
VQ_EXPORT TDbBase* Base_BaseCreate(const char* name, const TExportPattern* pattern, int type);
VQ_EXPORT void Base_BaseDestroy(TDbBase* base);
VQ_EXPORT void Base_BaseErase(const char* name, int type);
/* out: the record count (int, -1 unknown) at 0, the text from 4 (260 bytes). */
VQ_EXPORT void Base_GetShortInfo(int type, const char* name, void* out);
VQ_EXPORT TDbBase* Base_EmbeddedBaseOpen(TDbBase* base, const char* name);
VQ_EXPORT TDbBase* Base_EmbeddedBaseCreate(TDbBase* base, const char* name, const TExportPattern* pattern);
VQ_EXPORT int Base_GetBaseType(TDbBase* base);
VQ_EXPORT int Base_GetBaseLength(TDbBase* base);
VQ_EXPORT int Base_GetOEMCoding(TDbBase* base);
VQ_EXPORT void Base_SetOEMCoding(TDbBase* base, int flag);
VQ_EXPORT int Base_GetCopyEventToSite(TDbBase* base);
VQ_EXPORT void Base_SetCopyEventToSite(TDbBase* base, int flag);
/* The 784-byte information block: flags (int) at 0, then 260-byte texts:
 * path at 4, description at 264, tree path at 524. Set takes the flags and
 * the description. */
VQ_EXPORT void Base_GetBaseInfo(TDbBase* base, void* out);
VQ_EXPORT void Base_SetBaseInfo(TDbBase* base, const void* in);
VQ_EXPORT int Base_GetRecordLength(TDbBase* base);
VQ_EXPORT TExportPattern* Base_GetRecordPattern(TDbBase* base);
/* 1 when read, 0 after an error. */
VQ_EXPORT int Base_Read(TDbBase* base, int record, TDbRecordHandle* into);
/* record 0x10000000 appends, 0x10000001 adds in key order; gives the
 * position taken, -1 after an error. */
VQ_EXPORT int Base_Write(TDbBase* base, int record, TDbRecordHandle* from);
VQ_EXPORT void Base_Update(TDbBase* base);
/* The first position whose key is not below the key record's first field
 * (over the subset's positions when it is not null); *exact tells whether
 * the keys are equal. -1 after an error. */
VQ_EXPORT int Base_Find(TDbBase* base, TDbRecordHandle* key, TDbSubsetHandle* subset, int* exact);
VQ_EXPORT int Base_UnsortedFromSorted(TDbBase* base, int position);
VQ_EXPORT int Base_IsDeleted(TDbBase* base, int record);
VQ_EXPORT TDbSubsetHandle* Base_GetDeletedSubset(TDbBase* base);
VQ_EXPORT void Base_ToggleDelete(TDbBase* base, int record);
/* Keeps in the subset the games with an annotation or a variation. */
VQ_EXPORT void Base_GetCommented(TDbBase* base, TDbSubsetHandle* subset);
/* Keeps in the subset the records that pass the criteria records (the
 * second may be null: no criteria). */
VQ_EXPORT void Base_Search(TDbBase* base, TDbSubsetHandle* subset, TDbRecordHandle* criteria1,
                           TDbRecordHandle* criteria2);
VQ_EXPORT void Base_EnableFastAccess(TDbBase* base, TDbRecordHandle* record);
VQ_EXPORT void Base_DisableFastAccess(TDbBase* base);
/* Library maintenance of a native base. LibraryCompress drops the library
 * records no game uses; MultiChange merges records of the base's library
 * `library` by `replacements` (one int per library record: r >= 0 and r != i
 * merges record i into r, anything else keeps it). Both put the new
 * libraries in place in the base, renumber its references and give the
 * name of the temporary base that holds the new libraries (the shared text
 * result), empty when nothing was done. KillEmptyLibRecs keeps every record
 * (an empty record is marked -1, which keeps it). */
VQ_EXPORT const char* Base_LibraryCompress(TDbBase* base);
VQ_EXPORT const char* Base_MultiChange(TDbBase* base, TDbBase* library, int* replacements);
VQ_EXPORT void Base_KillEmptyLibRecs(TDbBase* base);
/* Sorts the subset's records by the keys of the pattern's fields: order
 * (one int per set record) gets, in key order, the scan numbers of the
 * records (k: the k-th set record). 1 when sorted (also for a pattern of no
 * fields, which leaves order untouched), 0 when cancelled, abandoned or
 * after an error. */
VQ_EXPORT int Base_SortSubset(TDbBase* base, int* order, TDbSubsetHandle* subset,
                              const TExportPattern* pattern);
/* Appends the subset's records of the source to the destination and gives
 * the number appended (-1 after an error). The library records they refer
 * to come along. flags bit 0: every library record is copied first; bit 1:
 * the generic record-by-record append. order (may be null): one int per set
 * record, the k-th record appended is the set record order[k]. With progress
 * the host can cancel; the records appended so far stay. A game a native
 * destination cannot keep (a set-up position its reader refuses) is left
 * out and the append goes on; their number is reported once at the end
 * (Error 812, not fatal). */
VQ_EXPORT int Base_AppendAnother(TDbBase* source, TDbBase* destination, TDbSubsetHandle* subset, int progress,
                                 int flags, int* order);

/* The base's own position tree: files P.td<d> and P.ti<d> beside the base
 * (P its path, d its type digit), else at its tree path. Base_BuildTree
 * replaces them from the current records (1 built; 0 nothing written: no
 * records, more than 16,777,215 records, too little disk space, a cancel or
 * an error; the old files stay). Base_CheckTree: 1 a valid pair, -1 a pair
 * with another banner, 0 none (-1 after an error). Base_DeleteTree deletes
 * the pair beside the base (1; 0 after an error). */
VQ_EXPORT int Base_BuildTree(TDbBase* base);
VQ_EXPORT int Base_CheckTree(TDbBase* base);
VQ_EXPORT int Base_DeleteTree(TDbBase* base);
/* The tree indexes over the own tree. Base_CheckUTree: 1 the own tree is
 * valid and a user (.ue/.uh) or full (.fe/.fh) index exists, 0 not, -1 the
 * own tree is invalid. Base_CheckUTreeAlone does the same for the files
 * name.td<digit> ... (digit 0-9; any other gives 0). Base_DeleteUTree
 * deletes the indexes, then the own tree (1; 0 after an error).
 * Base_GetTreeStatus: bits 0-7 the kinds present (1 own tree, 2 user index,
 * 4 full index, 8 direct tree .elm/.hsh), bits 8-15 those beside the base,
 * bits 16-23 those at a different tree path; Base_GetAloneTreeStatus gives
 * bits 0-15 for one name and digit. */
VQ_EXPORT int Base_CheckUTree(TDbBase* base);
VQ_EXPORT int Base_CheckUTreeAlone(const char* name, int digit);
VQ_EXPORT int Base_DeleteUTree(TDbBase* base);
VQ_EXPORT unsigned int Base_GetTreeStatus(TDbBase* base);
VQ_EXPORT unsigned int Base_GetAloneTreeStatus(const char* name, int digit);
/* Position indexes of the own tree, built in the tree library: a user index
 * (P.ue<d>, P.uh<d>) of the positions met at two or more nodes, a full index
 * (P.fe<d>, P.fh<d>) of all. Base_BuildUTree builds a user index with a
 * filter of 27 bits and a budget of 24,000,000 bytes. Base_BuildUTreeEx
 * builds a full index (full nonzero) with the budget memory, or a user index
 * with a filter of bits (3-32) and the budget memory - 2^(bits-3). Results:
 * 1 built; -1 no valid own tree, a cancel (no index files are left) or an
 * error (bits outside 3-32 or no budget left: Error 12); -2 the disk space
 * question was answered with abort. */
VQ_EXPORT int Base_BuildUTree(TDbBase* base);
VQ_EXPORT int Base_BuildUTreeEx(TDbBase* base, int memory, int bits, int full);
/* After the games of second were appended to base (Base_AppendAnother):
 * rebuilds base's own tree and its user index, indexing the nodes that held
 * a transposition before and those whose position second's full index holds
 * (built when missing), with the tree library's budget. 1 done; -1 no own
 * tree or user index, a failed rebuild (the old tree files stay) or a cancel
 * in pass 1 or 2; -2 a cancel in pass 3. Once the tree was rebuilt, a
 * failure leaves no user index. */
VQ_EXPORT int UTree_Append(TDbBase* base, TDbBase* second, int budget);

/* User trees: a handle that stands on a position of a base's own tree (or
 * of the tree files name.td<digit>/name.ti<digit>) and reports the ways in
 * (the tree nodes that hold the position). The tree opened on a base
 * belongs to the base (closing the base frees it). Position record: the
 * tree library's 20-byte layout: board (128 signed piece types on the 0x88
 * board, White positive, -6..6), side (bit 0: Black to move; bit 15: either
 * side), castling (bits 0-3: White h, White a, Black h, Black a), en-passant
 * square. UTree_ToPosition and the moves give the ways in (with a filter
 * the visible ones; a board byte outside -6..6 is Error 12, the tree stays
 * where it was). UTree_SetSubset copies the filter (null: none). GetSubset
 * fills the subset with the games of the ways in. GetWayIn: way n as a new
 * game (the caller's), null for no such way; ExecuteWayIn stands on the
 * position after plies moves of way n (0 for no such way, the tree stays).
 * GetNovelty: the plies of the game (record's when game is null) in the
 * tree, -1 the whole game, -2 no position index or no base; the subset gets
 * the games of the last common position except the record. IsFastAvail: 1
 * when the position index holds the position. */
struct VQGM_Game;
typedef struct TDbUserTree TDbUserTree;
typedef struct TUTreePosition {
    unsigned char reserved[12];
    const signed char* board;
    unsigned short side;
    unsigned char castling;
    unsigned char ep;
} TUTreePosition;
VQ_EXPORT TDbUserTree* Base_OpenUTree(TDbBase* base);
VQ_EXPORT TDbUserTree* UTree_OpenStandAlone(const char* name, int digit);
VQ_EXPORT void UTree_Close(TDbUserTree* tree);
VQ_EXPORT int UTree_ToPosition(TDbUserTree* tree, const TUTreePosition* position);
VQ_EXPORT int UTree_ToPositionUseGamer(TDbUserTree* tree, struct VQGM_Game* game);
VQ_EXPORT int UTree_GetSubset(TDbUserTree* tree, TDbSubsetHandle* subset);
VQ_EXPORT int UTree_SetSubset(TDbUserTree* tree, TDbSubsetHandle* subset);
VQ_EXPORT int UTree_nWaysIn(TDbUserTree* tree);
VQ_EXPORT struct VQGM_Game* UTree_GetWayIn(TDbUserTree* tree, int n);
VQ_EXPORT int UTree_ExecuteWayIn(TDbUserTree* tree, int n, int plies, const TUTreePosition* position);
VQ_EXPORT int UTree_GetNovelty(TDbUserTree* tree, int record, struct VQGM_Game* game,
                               TDbSubsetHandle* subset);
VQ_EXPORT unsigned char UTree_IsFastAvail(TDbUserTree* tree, const TUTreePosition* position);

/* Branch pools and moves-in pools of a user tree. Both belong to the tree
 * (closing it, or its base, frees them; a later call is Error 7) and to no
 * other tree (Error 7 when given to one).
 * UTree_GetBranchPool: the distinct lines leaving the tree's position over
 * all its ways in, each cut after depth moves, where games end (the line
 * then ends with the end marker, which GetBranch gives as the null move
 * 1, 0, 255, 255 and which is not one of its moves), and, with a share
 * above 0, at the parent of a node holding fewer than that share of its way
 * in's games (a negative or not finite share counts as 0; a depth below 1
 * gives an empty pool). ProcessStatEx counts the games of the subset only
 * (null: all games, as ProcessStat). GetBranch: for n below GetNBranches a
 * new game of the line from the position (the caller's), its moves and its
 * games per result class 0-3, -1 in all four before a ProcessStat; nothing
 * written for any other n. UTree_ExecuteBranch stands on the position after
 * plies moves of branch n (its end for any plies below 0, its way in for
 * 0); position is that position's record (Error 7 for null); an n outside
 * the pool leaves the tree where it was and gives 0.
 * UTree_GetMovesIn: the distinct last moves of the visible ways in (none at
 * the start position). GetArray writes 20 bytes per move: byte 0 1, byte 1
 * the piece type after the move, bytes 2-3 source and target (0x88; the
 * king's move for castling), bytes 4-17 zero, bytes 18 and 19 the castling
 * rights and en-passant square before the move. GetStatArray writes 36
 * bytes per move: those 20, then the games per result class 0-3 (uint32).
 * With a subset and a tree filter set when the pool was made, the subset
 * is first intersected in place with that filter (so it changes), then
 * counts only its games; without a subset the filter counts.
 * UTree_ExecuteMoveIn stands on the position before move n (position: its
 * record); an n outside the pool leaves the tree where it was and gives 0. */
typedef struct TDbBranchPool TDbBranchPool;
typedef struct TDbMovesInPool TDbMovesInPool;
typedef struct TBranchPoolDescription {
    struct VQGM_Game* game;
    int moves;
    int counts[4];
} TBranchPoolDescription;
VQ_EXPORT TDbBranchPool* UTree_GetBranchPool(TDbUserTree* tree, int depth, double share);
VQ_EXPORT int UTree_ExecuteBranch(TDbUserTree* tree, TDbBranchPool* pool, int n,
                                  const TUTreePosition* position, int plies);
VQ_EXPORT TDbMovesInPool* UTree_GetMovesIn(TDbUserTree* tree);
VQ_EXPORT int UTree_ExecuteMoveIn(TDbUserTree* tree, TDbMovesInPool* pool, int n,
                                  const TUTreePosition* position);
VQ_EXPORT int BranchPool_GetNBranches(TDbBranchPool* pool);
VQ_EXPORT void BranchPool_ProcessStat(TDbBranchPool* pool);
VQ_EXPORT void BranchPool_ProcessStatEx(TDbBranchPool* pool, TDbSubsetHandle* subset);
VQ_EXPORT void BranchPool_GetBranch(TDbBranchPool* pool, int n, TBranchPoolDescription* description);
VQ_EXPORT void BranchPool_Delete(TDbBranchPool* pool);
VQ_EXPORT int MovesInPool_nMoves(TDbMovesInPool* pool);
VQ_EXPORT void MovesInPool_GetArray(TDbMovesInPool* pool, void* records);
VQ_EXPORT void MovesInPool_GetStatArray(TDbMovesInPool* pool, void* records, TDbSubsetHandle* subset);
VQ_EXPORT void MovesInPool_Delete(TDbMovesInPool* pool);

/* Direct tree of the base's own tree (P.hsh, P.elm): every position down to
 * plyLimit plies (negative: no limit) once, with the statistics of the moves
 * played from it and of the games ending there; with gameLines nonzero one
 * comment line per game with its continuation; with cut nonzero a game that
 * leaves the shared part without meeting a transposition is stored as one
 * line where it leaves (the user index is built first when the base has no
 * index). The own tree is built first when it is not valid. budget: bytes of
 * the tree library, 2 or more (Error 12 otherwise); unused is not read.
 * Result 1 built; 0 not built (a cancel, an abort, an error), and then no
 * P.hsh or P.elm is left. */
VQ_EXPORT int Base_BuildDTree(TDbBase* base, int budget, int unused, int plyLimit, int cut, int gameLines);

/* Novelty search over the base's own tree: the plies of the game that stay
 * in the tree (positions held by a game other than the game itself, the
 * transpositions included), and in the subset the games of the last common
 * position. -1 the whole game is in the tree (subset untouched); -2 the
 * base has no valid tree; -3 a cancel (the subset holds the games of the
 * last position looked up), a record missing from the tree's game list,
 * damaged tree data (shown as message 1020) or an error. ...OneBase takes
 * the game of a base record (game null) or, with a game, that game as the
 * record's edited form; the record is left out of the subset. progress
 * nonzero shows progress and allows a cancel. */
struct VQGM_Game;
VQ_EXPORT int Base_SearchNoveltyWithTreeOneBase(TDbBase* base, int record, struct VQGM_Game* game,
                                                TDbSubsetHandle* subset, int progress);
VQ_EXPORT int Base_SearchNoveltyWithTree(TDbBase* base, struct VQGM_Game* game, TDbSubsetHandle* subset,
                                         int progress);
/* The record's moves (the field of meaning 22) as PGN text, without a
 * terminator: the bytes written; minus the bytes needed, nothing written,
 * when the buffer is smaller; 0 when the base has no such field. */
VQ_EXPORT int NW_ReadNotationPGN(TDbBase* base, int record, void* buffer, int size);

/* Branch lists: what the base's own tree tells about one position. The
 * list belongs to its base (closing the base frees it). Base_BranchList:
 * null without a valid tree (a wrong banner also shows message 1020); the
 * subset is the filter unless it holds every record. SetPosition (board:
 * 128 signed piece types on the 0x88 board, White positive; side 1 White,
 * 2 Black to move): the nodes that hold it, 0 none, -1 damaged tree data
 * (1020 shown); the subset receives the games through them. Process(depth,
 * fraction): the moves out, grouped by their first depth moves, groups
 * below fraction of a node's games cut; GetMovesOutStat writes one 36-byte
 * record per move out: byte 0 1, byte 1 the piece, bytes 2-3 source and
 * target (0, 255, 255 for games that end at the position), bytes 20-35 the
 * games per result class 0-3; bytes 4-19 are not written. GetMovesInCount
 * (-1 damaged data) and GetMovesInStat: the last moves of the ways in,
 * bytes 4-7 the target square's content before the move (129 for long
 * castling, promotion and en passant). GetBranch: 1 and the group's line as
 * a new game (the caller's), or 0 for n out of range; SearchBack: the way
 * in to passing node n as a new game, or null. */
typedef struct TDbBranchList TDbBranchList;
typedef struct TBranchDescription {
    struct VQGM_Game* game;
    int entries;
    unsigned int counts[4];
} TBranchDescription;
VQ_EXPORT TDbBranchList* Base_BranchList(TDbBase* base, TDbSubsetHandle* subset);
VQ_EXPORT int BranchList_SetPosition(TDbBranchList* list, const signed char* board, int side,
                                     TDbSubsetHandle* subset);
VQ_EXPORT int BranchList_Process(TDbBranchList* list, int depth, float fraction);
VQ_EXPORT int BranchList_GetBranch(TDbBranchList* list, int n, TBranchDescription* description);
VQ_EXPORT struct VQGM_Game* BranchList_SearchBack(TDbBranchList* list, int n);
VQ_EXPORT int BranchList_GetMovesInCount(TDbBranchList* list);
VQ_EXPORT void BranchList_GetMovesInStat(TDbBranchList* list, void* records);
VQ_EXPORT void BranchList_GetMovesOutStat(TDbBranchList* list, void* records);
VQ_EXPORT void BranchList_Delete(TDbBranchList* list);

/* Check and repair of native bases. Base_BaseRVXTest checks the base named
 * (its path without extension) without opening it, appends its findings to
 * the log (null: "Test.log" in the program folder), clears the first
 * record-count positions of the subset and sets those of the records that
 * pass: 1 when the base passed, 0 otherwise. Base_Repair copies the records
 * of the source (the subset's, null: all) that can be read into the
 * destination; flags bit 0 keeps only games with moves, bit 1 (before bit 0)
 * only records with a value; it stops after more than `limit` consecutive
 * failed reads (0 or less: no limit) and gives the number of source records
 * gone through (-1 after an error). Base_Repair2 does the same from the base
 * of that name and type, -1 when it does not open. */
VQ_EXPORT int Base_BaseRVXTest(const char* name, const char* logName, TDbSubsetHandle* subset);
VQ_EXPORT int Base_Repair(TDbBase* source, TDbBase* destination, TDbSubsetHandle* subset, int flags,
                          int limit);
VQ_EXPORT int Base_Repair2(const char* name, int type, TDbBase* destination, int flags, int limit);

/* Records and fields. */
VQ_EXPORT TDbRecordHandle* Record_CreateRecord(const TExportPattern* pattern);
VQ_EXPORT void Record_Destroy(TDbRecordHandle* record);
VQ_EXPORT TDbFieldHandle* Record_GetField(TDbRecordHandle* record, int index);
/* PGN text of one record. GetPGNBuffer gives the record as one PGN game, a
 * new zero-terminated block freed with Record_DeletePGNBuffer (null after an
 * error). CreateFromPGNBuffer reads the first game of the text (length
 * bytes) into the record's fields that correspond to the game's tags and
 * moves; a text without a game reports Error 903 and changes nothing. */
VQ_EXPORT char* Record_GetPGNBuffer(TDbRecordHandle* record);
VQ_EXPORT void Record_CreateFromPGNBuffer(const char* text, int length, TDbRecordHandle* record);
VQ_EXPORT void Record_DeletePGNBuffer(char* text);

VQ_EXPORT int Field_NMeanings(void);
VQ_EXPORT const char* Field_MeaningName(int meaning);
VQ_EXPORT int Field_NMeaningPairs(int meaning);
VQ_EXPORT int Field_MeaningPairFieldType(int meaning, int pair);
VQ_EXPORT int Field_MeaningPairSubtype(int meaning, int pair);
VQ_EXPORT const char* Field_PackMeaningName(int meaning, const char* name);
VQ_EXPORT int Field_UnpackFieldMeaning(const char* name);
VQ_EXPORT const char* Field_UnpackFieldName(const char* name);
VQ_EXPORT TDbFieldHandle* Field_CreateField(const TExportPatternEntry* descriptor);
VQ_EXPORT void Field_DestroyField(TDbFieldHandle* field);
VQ_EXPORT int Field_GetFlags(TDbFieldHandle* field);
VQ_EXPORT void Field_SetFlags(TDbFieldHandle* field, int flags);
VQ_EXPORT void Field_SetEmpty(TDbFieldHandle* field);
/* Chess game fields: the field's game of the game module (VQ20_GM), owned by
 * the field; 1 when the main lines of two chess fields have equal moves and
 * positions, else 0. */
VQ_EXPORT struct VQGM_Game* ChessField_GetBody(TDbFieldHandle* field);
VQ_EXPORT int ChessField_EqualTo(TDbFieldHandle* field, TDbFieldHandle* other);
/* The packed length, or minus it (nothing copied) when size is smaller. */
VQ_EXPORT int FieldCrit_Pack(TDbFieldHandle* field, void* buffer, int size);
VQ_EXPORT void FieldCrit_UnPack(TDbFieldHandle* field, const void* data, int length);
VQ_EXPORT int FieldCrit_PackDate(int year, int month, int day);

/* Library references. Record_LinkToBase binds every library-reference
 * field of the record to the library of the base's field of the same name
 * (and opens it). A field's index is its library record number, -1 for
 * none; setting it reads that library record into the field (or empties the
 * field for a number outside the library). The library record and the
 * open library base belong to the field; GetRP hands out a new pattern
 * (freed with Core_DestroyRP). A criterion holds a subset of library record
 * numbers; SetSubsetBody takes a subset of positions in the library's sorted
 * order and keeps it as record numbers of that library. */
VQ_EXPORT void Record_LinkToBase(TDbRecordHandle* record, TDbBase* base);
VQ_EXPORT int LibRefField_GetIndex(TDbFieldHandle* field);
VQ_EXPORT void LibRefField_SetIndex(TDbFieldHandle* field, int index);
VQ_EXPORT TDbBase* LibRefField_GetBaseBody(TDbFieldHandle* field);
VQ_EXPORT TDbRecordHandle* LibRefField_GetRecord(TDbFieldHandle* field);
VQ_EXPORT int LibRefField_GetRecordLength(TDbFieldHandle* field);
VQ_EXPORT TExportPattern* LibRefField_GetRP(TDbFieldHandle* field);
VQ_EXPORT TDbSubsetHandle* LibRefFieldCrit_GetSubsetBody(TDbFieldHandle* criterion);
VQ_EXPORT void LibRefFieldCrit_SetBase(TDbFieldHandle* criterion, TDbBase* base);
VQ_EXPORT void LibRefFieldCrit_SetSubsetBody(TDbFieldHandle* criterion, TDbSubsetHandle* subset,
                                             TDbBase* base);

VQ_EXPORT int IntField_GetValue(TDbFieldHandle* field);
VQ_EXPORT void IntField_SetValue(TDbFieldHandle* field, int value);
VQ_EXPORT int ECOField_GetValue(TDbFieldHandle* field);
VQ_EXPORT void ECOField_SetValue(TDbFieldHandle* field, int value);
VQ_EXPORT int ResultField_GetValue(TDbFieldHandle* field);
VQ_EXPORT void ResultField_SetValue(TDbFieldHandle* field, int value);
VQ_EXPORT int SexField_GetValue(TDbFieldHandle* field);
VQ_EXPORT void SexField_SetValue(TDbFieldHandle* field, int value);
VQ_EXPORT int DateField_GetDay(TDbFieldHandle* field);
VQ_EXPORT void DateField_SetDay(TDbFieldHandle* field, int value);
VQ_EXPORT int DateField_GetMonth(TDbFieldHandle* field);
VQ_EXPORT void DateField_SetMonth(TDbFieldHandle* field, int value);
VQ_EXPORT int DateField_GetYear(TDbFieldHandle* field);
VQ_EXPORT void DateField_SetYear(TDbFieldHandle* field, int value);
VQ_EXPORT int RoundField_GetRoundN(TDbFieldHandle* field);
VQ_EXPORT void RoundField_SetRoundN(TDbFieldHandle* field, int value);
VQ_EXPORT int RoundField_GetGameN(TDbFieldHandle* field);
VQ_EXPORT void RoundField_SetGameN(TDbFieldHandle* field, int value);
/* The field's own text, valid until the field changes. */
VQ_EXPORT const char* StringField_GetStrPtr(TDbFieldHandle* field);
VQ_EXPORT void StringField_SetStr(TDbFieldHandle* field, const char* text);
VQ_EXPORT const char* StringFieldCrit_GetStrPtr(TDbFieldHandle* criterion);
VQ_EXPORT void StringFieldCrit_SetStr(TDbFieldHandle* criterion, const char* text);
VQ_EXPORT int StringFieldCrit_GetSearchType(TDbFieldHandle* criterion);
VQ_EXPORT void StringFieldCrit_SetSearchType(TDbFieldHandle* criterion, int type);
VQ_EXPORT int ResultFieldCrit_GetValue(TDbFieldHandle* criterion);
VQ_EXPORT void ResultFieldCrit_SetValue(TDbFieldHandle* criterion, int value);
VQ_EXPORT int SexFieldCrit_GetValue(TDbFieldHandle* criterion);
VQ_EXPORT void SexFieldCrit_SetValue(TDbFieldHandle* criterion, int value);
/* Range criteria: a list of pairs (a, b). */
VQ_EXPORT int IntFieldCrit_GetLength(TDbFieldHandle* criterion);
VQ_EXPORT void IntFieldCrit_SetLength(TDbFieldHandle* criterion, int length);
VQ_EXPORT void IntFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b);
VQ_EXPORT void IntFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b);
VQ_EXPORT int DateFieldCrit_GetLength(TDbFieldHandle* criterion);
VQ_EXPORT void DateFieldCrit_SetLength(TDbFieldHandle* criterion, int length);
VQ_EXPORT void DateFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b);
VQ_EXPORT void DateFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b);
VQ_EXPORT int RoundFieldCrit_GetLength(TDbFieldHandle* criterion);
VQ_EXPORT void RoundFieldCrit_SetLength(TDbFieldHandle* criterion, int length);
VQ_EXPORT void RoundFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b);
VQ_EXPORT void RoundFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b);
/* The criterion's own set of ECO codes (owned by the criterion). */
VQ_EXPORT TDbSubsetHandle* ECOFieldCrit_GetSubsetBody(TDbFieldHandle* criterion);
VQ_EXPORT void ECOFieldCrit_SetSubsetBody(TDbFieldHandle* criterion, TDbSubsetHandle* subset);
VQ_EXPORT int ECOFieldCrit_GetItem(TDbFieldHandle* criterion, int code);
VQ_EXPORT void ECOFieldCrit_SetItem(TDbFieldHandle* criterion, int code, int flag);

/* Chess criteria (type 0x10004). The settings are stored as given; the
 * calls marked (prepares) derive the criterion's working tables, which the
 * other setters leave until the next such call.
 * ChessField_Find: the game's verdict; on a hit *first receives the position
 * index of the first match (1 the initial position, each move, variation
 * start and end one more), a main-line match preferred.
 * GetNormalPos: 128 int masks, one per 0x88 square, written in place (OR of
 * allowed codes: empty 32768, White 16384 >> type, Black 64 >> type).
 * GetAdvancedPos: 128 zone-bit words (bits 0-3). GetMaterial: 14 pairs
 * {max, min} of zone 0-3 (White P N B R Q K total, Black the same).
 * SetRestInfo(normal, advancedA, alternative zone, advancedB, sides 1 White
 * 2 Black, search in variations) (prepares); GetRestInfo gives normal,
 * advanced, alternative zone, sides, search in variations.
 * Length ranges: pairs (upper, lower) of full moves of the main line.
 * SetEventList(list or null, events depend on the position) (prepares): the
 * list's first int is its length in bytes. SetMatDiff(ranges or null): five
 * minimums then five maximums (pawn, knight, bishop, rook, queen; a minimum
 * of INT_MIN: no condition). SetMirrors(mode): bit 0 flanks, bit 1 ranks and
 * colours. Copy(source, destination) (prepares). FieldCrit_UnPack prepares. */
VQ_EXPORT int ChessField_Find(TDbFieldHandle* field, TDbFieldHandle* criterion, int* first);
VQ_EXPORT int* ChessFieldCrit_GetNormalPos(TDbFieldHandle* criterion);
VQ_EXPORT unsigned* ChessFieldCrit_GetAdvancedPos(TDbFieldHandle* criterion);
VQ_EXPORT int* ChessFieldCrit_GetMaterial(TDbFieldHandle* criterion, int zone);
VQ_EXPORT void ChessFieldCrit_GetRestInfo(TDbFieldHandle* criterion, int* normal, int* advanced,
                                          int* alternative, int* sides, int* variations);
VQ_EXPORT void ChessFieldCrit_SetRestInfo(TDbFieldHandle* criterion, int normal, int advancedA,
                                          int alternative, int advancedB, int sides, int variations);
VQ_EXPORT int ChessFieldCrit_GetLength(TDbFieldHandle* criterion);
VQ_EXPORT void ChessFieldCrit_SetLength(TDbFieldHandle* criterion, int length);
VQ_EXPORT void ChessFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* upper, int* lower);
VQ_EXPORT void ChessFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int upper, int lower);
VQ_EXPORT int ChessFieldCrit_GetNVariations(TDbFieldHandle* criterion);
VQ_EXPORT void ChessFieldCrit_SetNVariations(TDbFieldHandle* criterion, int n);
VQ_EXPORT int ChessFieldCrit_GetStartPos(TDbFieldHandle* criterion);
VQ_EXPORT void ChessFieldCrit_SetStartPos(TDbFieldHandle* criterion, int flag);
VQ_EXPORT int ChessFieldCrit_GetAnyCom(TDbFieldHandle* criterion);
VQ_EXPORT void ChessFieldCrit_SetAnyCom(TDbFieldHandle* criterion, int flag);
VQ_EXPORT void ChessFieldCrit_SetEventList(TDbFieldHandle* criterion, const void* list, int depends);
VQ_EXPORT const void* ChessFieldCrit_GetEventList(TDbFieldHandle* criterion);
VQ_EXPORT void ChessFieldCrit_SetMatDiff(TDbFieldHandle* criterion, const int* ranges);
VQ_EXPORT void ChessFieldCrit_SetMirrors(TDbFieldHandle* criterion, int mode);
VQ_EXPORT void ChessFieldCrit_Copy(TDbFieldHandle* source, TDbFieldHandle* destination);

/* Volumes: a host file holding folders (kind 1) and files (kind 2); folder
 * 0 is the root. */
VQ_EXPORT TDbVolume* Volume_Create(const char* fileName);
VQ_EXPORT TDbVolume* Volume_Open(const char* fileName);
VQ_EXPORT void Volume_Close(TDbVolume* volume);
VQ_EXPORT void Volume_Update(TDbVolume* volume);
VQ_EXPORT void Volume_CreateEntry(TDbVolume* volume, const char* name, int flags, int directory);
VQ_EXPORT void Volume_DeleteFile(TDbVolume* volume, const char* name, int kindFlags, int directory);
/* The folder of that name in the directory (0 when none); an empty name
 * gives the directory's parent (0 at the root). */
VQ_EXPORT int Volume_ChangeDir(TDbVolume* volume, const char* name, int directory);
VQ_EXPORT void Volume_MoveRename(TDbVolume* volume, const char* oldName, int kindFlags, int oldDirectory,
                                 const char* newName, int newDirectory);
VQ_EXPORT void Volume_ChangeDirEntryPos(TDbVolume* volume, const char* beforeName, int beforeFlags,
                                        const char* name, int flags, int directory);
VQ_EXPORT void Volume_SetFlags(TDbVolume* volume, int userFlags, const char* name, int kindFlags,
                               int directory);
VQ_EXPORT TDbVolumeSearch* Volume_FindFirst(TDbVolume* volume, int wantedFlags, int directory);
/* Null when the search is over; it is then already freed. */
VQ_EXPORT TDbVolumeSearch* Volume_FindNext(TDbVolume* volume, TDbVolumeSearch* search);
VQ_EXPORT void Volume_FindClose(TDbVolume* volume, TDbVolumeSearch* search);
VQ_EXPORT const char* Volume_GetFileName(TDbVolumeSearch* search);
VQ_EXPORT int Volume_GetFileFlags(TDbVolumeSearch* search);
VQ_EXPORT int Volume_GetFlags(TDbVolumeSearch* search);
VQ_EXPORT int Volume_GetFileSize(TDbVolumeSearch* search);
VQ_EXPORT TDbVolumeFile* Volume_OpenFile(TDbVolume* volume, const char* name, int directory);
VQ_EXPORT TDbVolumeFile* Volume_CreateFile(TDbVolume* volume, const char* name, int size, int directory);
VQ_EXPORT void Volume_CloseFile(TDbVolumeFile* file);
/* The first `count` bytes of the file (at most 65535). */
VQ_EXPORT void Volume_BlockReadFile(TDbVolumeFile* file, void* buffer, int count);
VQ_EXPORT void Volume_BlockWriteFile(TDbVolumeFile* file, const void* buffer, int count);

/* Subsets: sets of record numbers 0 .. count - 1. */
VQ_EXPORT TDbSubsetHandle* Subset_CreateTmp(int count);
VQ_EXPORT TDbSubsetHandle* Subset_CreateTmpCopy(TDbSubsetHandle* subset);
VQ_EXPORT TDbSubsetHandle* Subset_CreateInAFile(int count, const char* fileName);
VQ_EXPORT TDbSubsetHandle* Subset_CreateCopyInAFile(TDbSubsetHandle* subset, const char* fileName);
VQ_EXPORT TDbSubsetHandle* Subset_OpenInAFile(int count, const char* fileName);
VQ_EXPORT TDbSubsetHandle* Subset_OpenForOldBase(const char* fileName);
VQ_EXPORT TDbSubsetHandle* Subset_CreateInAVolume(int count, const char* name, int directory,
                                                  TDbVolume* volume);
VQ_EXPORT TDbSubsetHandle* Subset_CreateCopyInAVolume(TDbSubsetHandle* subset, const char* name,
                                                      int directory, TDbVolume* volume);
VQ_EXPORT TDbSubsetHandle* Subset_OpenInAVolume(int count, const char* name, int directory,
                                                TDbVolume* volume);
VQ_EXPORT void Subset_Destroy(TDbSubsetHandle* subset);
VQ_EXPORT void Subset_Update(TDbSubsetHandle* subset);
VQ_EXPORT void Subset_CopySubset(TDbSubsetHandle* destination, TDbSubsetHandle* source);
VQ_EXPORT void Subset_Include(TDbSubsetHandle* subset, int record);
VQ_EXPORT void Subset_Exclude(TDbSubsetHandle* subset, int record);
VQ_EXPORT void Subset_Toggle(TDbSubsetHandle* subset, int record);
/* count -1: to the last record. */
VQ_EXPORT void Subset_IncludeRange(TDbSubsetHandle* subset, int first, int count);
VQ_EXPORT void Subset_ExcludeRange(TDbSubsetHandle* subset, int first, int count);
VQ_EXPORT void Subset_ToggleRange(TDbSubsetHandle* subset, int first, int count);
VQ_EXPORT int Subset_Item(TDbSubsetHandle* subset, int record);
VQ_EXPORT void Subset_Expand(TDbSubsetHandle* subset, int records);
VQ_EXPORT int Subset_CurLength(TDbSubsetHandle* subset);
VQ_EXPORT int Subset_MaxLength(TDbSubsetHandle* subset);
/* The record of the n-th set record; -1 after an error. */
VQ_EXPORT int Subset_BaseNum(TDbSubsetHandle* subset, int n);
/* Sequential scans: records, -1 at the end (and after an error). */
VQ_EXPORT int Subset_SeqAccessInitBase(TDbSubsetHandle* subset, int record);
VQ_EXPORT int Subset_SeqAccessInitSet(TDbSubsetHandle* subset, int n);
VQ_EXPORT int Subset_SeqNext(TDbSubsetHandle* subset);
VQ_EXPORT int Subset_SeqNextExclude(TDbSubsetHandle* subset);
VQ_EXPORT void Subset_SeqStop(TDbSubsetHandle* subset);
VQ_EXPORT void Subset_Intersect(TDbSubsetHandle* subset, TDbSubsetHandle* other);
VQ_EXPORT void Subset_Join(TDbSubsetHandle* subset, TDbSubsetHandle* other);
VQ_EXPORT void Subset_Subtract(TDbSubsetHandle* subset, TDbSubsetHandle* other);
VQ_EXPORT int Subset_GetCommentLength(TDbSubsetHandle* subset);
/* out holds Subset_GetCommentLength + 1 bytes. */
VQ_EXPORT void Subset_GetComment(TDbSubsetHandle* subset, char* out);
VQ_EXPORT void Subset_SetComment(TDbSubsetHandle* subset, const char* text);

/* Position statistics: the continuations played from a position, one entry
 * per distinct line (its moves up to and including the move played from the
 * position, closed by a null move when the game ended there), a game of the
 * game module owned by the statistics, with its games per result class: 0
 * no result, 1 draw, 2 White won, 3 Black won. Base_GetPositionStats (board:
 * 128 signed piece types on the 0x88 board, White positive; side 1 White, 2
 * Black to move) answers from the base's tree when it has a valid one, else
 * from the games; the result subset receives the games of the filter that
 * reach the position. The statistics are freed with PosStat_Delete (null is
 * ignored). */
typedef struct TDbPosStat TDbPosStat;
typedef struct TPosStatEntry {
    struct VQGM_Game* game;
    unsigned int counts[4];
} TPosStatEntry;
VQ_EXPORT TDbPosStat* Base_GetPositionStats(TDbBase* base, TDbSubsetHandle* filter, TDbSubsetHandle* result,
                                            const signed char* board, int side);
VQ_EXPORT int PosStat_GetPrevCount(TDbPosStat* stat);
/* Entry n; Error 12 unless n is below the count. */
VQ_EXPORT TPosStatEntry* PosStat_GetPrevItem(TDbPosStat* stat, int n);
VQ_EXPORT void PosStat_Delete(TDbPosStat* stat);

/* Duplicate games. Base_CopyMan groups the games of a subset (Base_CopyMan2:
 * of two subsets of two bases) whose keys, built from the comparison
 * pattern's fields, are equal; with a Moves field ("~22") the game counts
 * by its main-line moves within a ply window (and, with the annotations
 * option, its variation marks, annotation symbols and comments). Both
 * passes run at once; the result is 0 when the disk question is answered
 * Abort or a pass is cancelled (or on an error), and nothing is kept then.
 *
 * Groups hold elements, not record numbers: the set records of subset 1 in
 * their order are elements 0 to (its set count - 1), those of subset 2
 * follow. The host maps element e to its record with Subset_BaseNum(subset
 * 1, e), or Subset_BaseNum(subset 2, e - set count of subset 1).
 *
 * The options record is read by the manager until CopyMan_Close: the caller
 * keeps it alive as long. Offsets: minimum length 0 (games of no more
 * main-line plies are left out), first ply 4 and last ply 8 (main-line plies
 * up to the first and after the last are left out of the key), prefix 12 (a
 * game joins a group whose key its own extends), annotations 13, plies cut
 * at the end 14 (with fewer than last ply + this plies, the last ply becomes
 * plies - this), preferred base 18 (0 base 1, 1 base 2).
 *
 * Refused, with nothing grouped: a null options record or pattern and an
 * empty pattern (Error 7), a negative first or last ply (Error 12), and for
 * Base_CopyMan2 two subsets of one base that share a record, the same
 * subset twice among them (Error 7). */
typedef struct TDbCopyMan TDbCopyMan;
#pragma pack(push, 1)
typedef struct VQDB_CopyManOptions {
    int minLength;
    int firstPly;
    int lastPly;
    unsigned char prefix;
    unsigned char annotations;
    int pliesCutAtEnd;
    unsigned char preferredBase;
} VQDB_CopyManOptions;
#pragma pack(pop)
VQ_EXPORT TDbCopyMan* Base_CopyMan(TDbBase* base, TDbSubsetHandle* subset, const TExportPattern* pattern,
                                   const VQDB_CopyManOptions* options);
VQ_EXPORT TDbCopyMan* Base_CopyMan2(TDbBase* base1, TDbSubsetHandle* subset1, TDbBase* base2,
                                    TDbSubsetHandle* subset2, const TExportPattern* pattern,
                                    const VQDB_CopyManOptions* options);
VQ_EXPORT int CopyMan_Groups(TDbCopyMan* manager);
/* -1 for a group outside 0 to CopyMan_Groups - 1. */
VQ_EXPORT int CopyMan_ElementsInGroup(TDbCopyMan* manager, int group);
/* The element (see above) at that index of the group; -1 outside it. */
VQ_EXPORT int CopyMan_GetElement(TDbCopyMan* manager, int group, int index);
/* The number of games keyed without a move: with a Moves field, those
 * whose main line has no ply after the first ply (and more plies than the
 * minimum length). They compare by the pattern's other fields alone, so
 * with only a Moves field they all form one group whatever their moves. 0
 * without a Moves field. */
VQ_EXPORT int CopyMan_EmptyMoveKeys(TDbCopyMan* manager);
/* output[g] := the index within group g of its best element. priorities
 * lists up to four criteria, -1 for none: 0 main-line moves, 1 annotations
 * (variations, then the lengths of annotations and comments), 2
 * completeness (filled fields, players and moves first, then site, date and
 * event), 3 the preferred base; the last listed decides first, ties keep
 * the earlier element (in key order: with the prefix option, the shorter
 * game). Any other value is refused (Error 12). 1 done; 0 without groups or
 * when cancelled. */
VQ_EXPORT int CopyMan_SelectBest(TDbCopyMan* manager, int* output, const signed char* priorities);
/* Always 0. */
VQ_EXPORT int CopyMan_GetBestElement(TDbCopyMan* manager);
/* Frees the manager; null is ignored. */
VQ_EXPORT void CopyMan_Close(TDbCopyMan* manager);

#ifdef __cplusplus
}
#endif

#endif /* VQ41DB_H */
