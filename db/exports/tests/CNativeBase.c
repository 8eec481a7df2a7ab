/* A C11 host that makes a native base through the library's header alone:
 * White and Black as library references into the library "Players" (keyed
 * by its name field "~3"), a date, a result and a game; three games
 * written, the base closed, reopened and read back through the library and
 * the game module. The argument is a folder for the base. Exit status 0 when
 * everything held. Built with VQ_OLDER_LIBRARY it runs against the older
 * build of the library, which has no Record_LinkToBase: the step is left
 * out, and the program checks that the library it runs on lacks it. */
#ifdef VQ_OLDER_LIBRARY
#define _GNU_SOURCE
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <string.h>

#include "vq20gm.h"
#include "vq41db.h"

static int failures = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static void OnError(const char* text) {
    fprintf(stderr, "library error: %s\n", text);
    ++failures;
}

struct Game {
    const char* white;
    const char* black;
    int year;
    int result;
    const char* moves;
    int plies;
};

static const struct Game games[3] = {
    {"Lind", "Adler", 1999, 2, "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6", 6},
    {"Adler", "Stern", 2001, 1, "1. d4 Nf6 2. c4 e6", 4},
    {"Stern", "Lind", 2003, 3, "1. c4", 1},
};

/* Field indexes of the pattern below. */
enum { WHITE, BLACK, DATE, RESULT, GAME };

static const char* Name(TDbFieldHandle* player) {
    TDbRecordHandle* library = LibRefField_GetRecord(player);
    return library ? StringField_GetStrPtr(Record_GetField(library, 0)) : NULL;
}

static int Plies(TDbFieldHandle* field) {
    VQGM_GameData data;
    memset(&data, 0, sizeof data);
    if (!GameGetPointers(ChessField_GetBody(field), &data)) return -1;
    return data.lastIndex - 1;
}

int main(int argc, char** argv) {
    char name[1024];
    snprintf(name, sizeof name, "%s/c_native", argc > 1 ? argv[1] : ".");
    SetErrorFunction(OnError);
    Core_Startup();
    Core_SetProgramPath(argc > 1 ? argv[1] : ".");

    TExportPatternEntry playerEntries[1] = {{1, "~3", 2, "", NULL}};
    TExportPattern players = {1, playerEntries};
    TExportPatternEntry entries[5] = {
        {0, "~1", 0, "Players", &players}, {0, "~2", 0, "Players", &players}, {3, "Date", 0, "Y", NULL},
        {5, "Result", 0, "", NULL},        {4, "~22", 0, "", NULL},
    };
    TExportPattern pattern = {5, entries};

    TDbBase* base = Base_BaseCreate(name, &pattern, 0);
    Check(base != NULL, "base created");
    if (!base) return 1;
    TDbRecordHandle* record = Record_CreateRecord(&pattern);
#ifdef VQ_OLDER_LIBRARY
    Check(dlsym(RTLD_DEFAULT, "Record_LinkToBase") == NULL, "the older library, without Record_LinkToBase");
    Check(dlsym(RTLD_DEFAULT, "Base_OpenUTree") != NULL, "the older library's user trees");
#else
    Record_LinkToBase(record, base);
#endif
    for (int i = 0; i < 3; ++i) {
        const struct Game* g = &games[i];
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(Record_GetField(record, WHITE)), 0),
                           g->white);
        StringField_SetStr(Record_GetField(LibRefField_GetRecord(Record_GetField(record, BLACK)), 0),
                           g->black);
        DateField_SetYear(Record_GetField(record, DATE), g->year);
        ResultField_SetValue(Record_GetField(record, RESULT), g->result);
        VQGM_Game* game = ChessField_GetBody(Record_GetField(record, GAME));
        GameClear(game);
        Check(GameReadPgn(game, g->moves, (uint32_t)strlen(g->moves)) != 0, "moves read");
        GameFinish(game);
        Check(Base_Write(base, 0x10000000, record) == i, "record number");
    }
    Record_Destroy(record);
    Base_BaseDestroy(base);

    base = Base_BaseOpen(name, 0);
    Check(base != NULL, "base reopened");
    if (!base) return 1;
    Check(Base_GetBaseLength(base) == 3, "three games");
    TDbBase* library = Base_EmbeddedBaseOpen(base, "Players");
    Check(library != NULL && Base_GetBaseLength(library) == 3, "three players, each stored once");
    Base_BaseDestroy(library);
    record = Record_CreateRecord(&pattern);
    int whiteIndex[3] = {0}, blackIndex[3] = {0};
    for (int i = 0; i < 3; ++i) {
        const struct Game* g = &games[i];
        Check(Base_Read(base, i, record) == 1, "record read");
        const char* white = Name(Record_GetField(record, WHITE));
        const char* black = Name(Record_GetField(record, BLACK));
        Check(white && strcmp(white, g->white) == 0, "White");
        Check(black && strcmp(black, g->black) == 0, "Black");
        Check(DateField_GetYear(Record_GetField(record, DATE)) == g->year, "year");
        Check(ResultField_GetValue(Record_GetField(record, RESULT)) == g->result, "result");
        Check(Plies(Record_GetField(record, GAME)) == g->plies, "moves");
        whiteIndex[i] = LibRefField_GetIndex(Record_GetField(record, WHITE));
        blackIndex[i] = LibRefField_GetIndex(Record_GetField(record, BLACK));
    }
    Check(whiteIndex[0] == blackIndex[2] && whiteIndex[1] == blackIndex[0] && whiteIndex[2] == blackIndex[1],
          "one library record and number per player");
    Record_Destroy(record);
    Base_BaseDestroy(base);
    Core_Done();
    if (failures == 0) printf("all held\n");
    return failures;
}
