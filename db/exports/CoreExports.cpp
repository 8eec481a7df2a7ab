// The Core_ family: start-up and shut-down, the program folder, the base
// type and field type catalogues, and freeing exported record patterns.
#include "db/bases/TCbfBase.h"
#include "db/bases/TCbhBase.h"
#include "db/bases/TDosBase.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TPgnBase.h"
#include "db/bases/TRefBase.h"
#include "db/core/BaseTypes.h"
#include "db/core/FileUtils.h"
#include "db/core/MoveByteTable.h"
#include "db/exports/ExportFrame.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/fields/BitCountTables.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/PatternExport.h"
#include "db/records/record/OpenBases.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Handles owned by a base (its deleted set) go with its driver.
void OnBaseDestroyed(TBaseDriver* base) {
    // Starts and stops the library and answers queries on its catalogues of base types and field
    // types. Core_Startup fills the tables, installs this hook and registers the base types before
    // it lets the guarded exports run; Core_Done closes the bases and then ends that state. Text
    // answers share one result buffer, so a caller must copy one before asking for the next.
    ReleaseOwnedBy(base);
}

}  // namespace

void Core_Startup(void) {
    RunAnytime("Core_Startup", 0, [] {
        // Only the Loaded phase goes on. In any other phase the call returns with no table rebuilt
        // and no type registered twice.
        if (LibraryPhase() != TLibraryPhase::Loaded) return 0;
        ClearProgramPath();
        InitBitCountTables();
        InitPieceIndexTable();
        InitMaterialMaskTable();
        BuildMoveByteInverse();
        // Set before the table of open bases is created, so no base can be closed without its
        // handles being released.
        SetBaseDestroyedHook(OnBaseDestroyed);
        CreateOpenBaseTable();
        RegisterNativeBaseType();
        RegisterPgnBaseType();
        RegisterCbfBaseType();
        RegisterDosBaseType();
        RegisterRefBaseType();
        RegisterCbhBaseType();
        // Comes last because RunExport admits calls from here on, and those rely on the tables and
        // types above.
        BeginRunning();
        return 0;
    });
}

void Core_Done(void) {
    RunExport("Core_Done", [] {
        // The library stops even when closing a base fails.
        struct TStop {
            // Runs when the body is left, after ShutdownOpenBases, so the bases are closed while
            // the library still counts as running.
            ~TStop() { EndRunning(); }
        } stop;
        ShutdownOpenBases();
    });
}

void Core_SetProgramPath(const char* path) {
    // Allowed in every phase, but Core_Startup calls ClearProgramPath, so the order of the two
    // calls matters.
    RunAnytime("Core_SetProgramPath", 0, [&] {
        SetProgramPath(path);
        return 0;
    });
}

int Core_NBaseTypes(void) {
    // Goes without RunExport: it needs no running library and leaves the current export's name as
    // it was.
    return GetBaseTypeCount();
}

const char* Core_BaseTypeNameStr(int type) {
    return RunExport("Core_BaseTypeNameStr", nullptr, [&] { return ResultText(BaseTypeName(type)); });
}

const char* Core_BaseShortTypeNameStr(int type) {
    return RunExport("Core_BaseShortTypeNameStr", nullptr,
                     [&] { return ResultText(BaseTypeShortName(type)); });
}

const char* Core_BaseExtStr(int type) {
    return RunExport("Core_BaseExtStr", nullptr, [&] { return ResultText(BaseTypeExtension(type)); });
}

int Core_BaseTypeFlags(int type) {
    return RunExport("Core_BaseTypeFlags", 0, [&] { return BaseTypeFlags(type); });
}

const char* Core_BaseTempName(void) {
    return RunExport("Core_BaseTempName", nullptr, [] { return ResultText(MakeTempBaseName()); });
}

const char* Core_GetFieldTypeName(int fieldType) {
    return RunExport("Core_GetFieldTypeName", nullptr, [&] { return ResultText(FieldTypeName(fieldType)); });
}

int Core_NFieldSubtypes(int fieldType) {
    return RunExport("Core_NFieldSubtypes", 0, [&] { return FieldSubtypeCount(fieldType); });
}

const char* Core_GetFieldSubtypeName(int fieldType, int index) {
    return RunExport("Core_GetFieldSubtypeName", nullptr,
                     [&] { return ResultText(FieldSubtypeName(fieldType, index)); });
}

const char* Core_GetFieldSubtypeStr(int fieldType, int index) {
    return RunExport("Core_GetFieldSubtypeStr", nullptr,
                     [&] { return ResultText(FieldSubtypeStr(fieldType, index)); });
}

int Core_GetFieldSubtypeInt(int fieldType, const char* subtype) {
    return RunExport("Core_GetFieldSubtypeInt", 0,
                     [&] { return FieldSubtypeIndex(fieldType, InText(subtype)); });
}

void Core_DestroyRP(TExportPattern* pattern) {
    RunExport("Core_DestroyRP", [&] {
        if (!pattern) return;
        // Makes sure that the handle is a pattern, since ReleaseHandle would free an object of any
        // kind.
        CheckHandle(pattern, THandleKind::Pattern);
        ReleaseHandle(pattern);
    });
}
