/* A C11 host of the library that uses only its public header: a volume
 * file written and read back, a record's string field, a subset, failures
 * without an error callback, and shut-down. The argument is a folder for
 * the volume. Exit status 0 when everything held. */
#include <stdio.h>
#include <string.h>

#include "vq41db.h"

/* Runs one fixed sequence against the library and counts each expectation that does not hold in a
   single counter, which becomes the exit status. Check reports and goes on, so one run shows
   several failures. The order matters: start-up comes before the handles are made, the volume is
   closed before the record and subset steps, and shut-down comes after both have been destroyed. */
static int failures = 0;

static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(int argc, char** argv) {
    char volumeName[1024];
    snprintf(volumeName, sizeof volumeName, "%s/c_client.vol", argc > 1 ? argv[1] : ".");
    /* Clears a volume left by an earlier run; when there is none the call fails, and that does not
       matter. */
    remove(volumeName);

    Check(Core_NBaseTypes() == 6, "six base types before start-up");
    Core_Startup();
    Core_SetProgramPath(argc > 1 ? argv[1] : ".");

    TDbVolume* volume = Volume_Create(volumeName);
    Check(volume != NULL, "volume created");
    TDbVolumeFile* file = Volume_CreateFile(volume, "notes", 0, 0);
    Check(file != NULL, "file created");
    const char text[] = "written through the library";
    /* The length takes in the terminating zero: 27 characters make 28 bytes, the size the listing
       must give below. */
    Volume_BlockWriteFile(file, text, (int)sizeof text);
    Volume_CloseFile(file);
    file = Volume_OpenFile(volume, "notes", 0);
    char back[sizeof text] = {0};
    Volume_BlockReadFile(file, back, (int)sizeof back);
    Check(memcmp(back, text, sizeof text) == 0, "file read back");
    Volume_CloseFile(file);
    TDbVolumeSearch* search = Volume_FindFirst(volume, 2, 0);
    Check(search != NULL && strcmp(Volume_GetFileName(search), "notes") == 0, "file listed");
    Check(Volume_GetFileSize(search) == (int)sizeof text, "file size");
    Check(Volume_FindNext(volume, search) == NULL, "one file");
    Volume_Close(volume);

    TExportPatternEntry entry = {1, "Remark", 0, "", NULL};
    TExportPattern pattern = {1, &entry};
    TDbRecordHandle* record = Record_CreateRecord(&pattern);
    TDbFieldHandle* remark = Record_GetField(record, 0);
    StringField_SetStr(remark, "a quiet game");
    Check(strcmp(StringField_GetStrPtr(remark), "a quiet game") == 0, "string field");

    TDbSubsetHandle* subset = Subset_CreateTmp(100);
    Subset_IncludeRange(subset, 10, 5);
    /* Five records from 10 are 10 to 14, so record 12 is a member and position 4, counted from 0,
       is record 14. */
    Check(Subset_CurLength(subset) == 5 && Subset_Item(subset, 12) == 1 && Subset_BaseNum(subset, 4) == 14,
          "subset");

    /* Failures return their failure value, and the process goes on. */
    Check(Record_GetField(record, 5) == NULL, "field outside the record");
    /* The subset was made for 100 records, numbered 0 to 99, so 100 is the first number outside. */
    Check(Subset_Item(subset, 100) == 0, "record outside the subset");
    Check(Subset_BaseNum((TDbSubsetHandle*)record, 0) == -1, "a record is no subset");
    Check(Base_BaseOpen("", 0) == NULL, "empty base name");
    /* With six types numbered from 0, 5 is the last and 6 the first without a name. */
    Check(Core_BaseTypeNameStr(6) == NULL, "type 6");
    char missing[1100];
    snprintf(missing, sizeof missing, "%s.missing", volumeName);
    Check(Volume_Open(missing) == NULL, "missing volume");

    Subset_Destroy(subset);
    Record_Destroy(record);
    Check(Subset_CurLength(subset) == 0, "freed subset");
    Core_Done();
    Check(Core_BaseExtStr(0) == NULL, "after shut-down");
    remove(volumeName);
    if (failures == 0) printf("all held\n");
    return failures;
}
