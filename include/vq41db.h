/* Public interface of the VQ41DB chess database library.
 *
 * Texts are zero-terminated 8-bit strings owned by the caller for the
 * duration of a call. Callbacks are called synchronously on the caller's
 * thread, from inside the library call that reports.
 */
#ifndef VQ41DB_H
#define VQ41DB_H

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

/* Setters: each replaces the earlier callback; null unregisters it. */
TDbErrorFunc SetErrorFunction(TDbErrorFunc callback);
void SetMessageFunctions(TDbProgressStartFunc start, TDbProgressStartCursorFunc startWithCursor,
                         TDbProgressStepFunc step, TDbProgressEndFunc end,
                         TDbProgressValueFunc stepWithValue);
TDbMessageDlgFunc SetMessageDlg(TDbMessageDlgFunc callback);
TDbTreeMessageFunc SetTreeMessageFunctionPtr(TDbTreeMessageFunc callback);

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

/* Frees a pattern handed out by the library; null is ignored. */
void Core_DestroyRP(TExportPattern* pattern);

#ifdef __cplusplus
}

/* Block and error routines, exported under names that carry their
 * signatures. Compare gives -1, 0 or 1 (bytes compared as unsigned). */
int Compare(void* a, void* b, long count);
int Compare(void* a, long countA, void* b, long countB);
void Fill(void* block, long count, unsigned char value);
void Swap(void* block, long position, long length, long shift);
void Error(unsigned short code, char* detail, int fatal);
#endif

#endif /* VQ41DB_H */
