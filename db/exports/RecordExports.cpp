// The Record_ and Field_ families and the accessors of the typed fields and
// criteria.
#include <cstring>

#include "db/bases/PgnBuffers.h"
#include "db/core/Memory.h"
#include "db/exports/ExportFrame.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/PatternExport.h"
#include "db/records/fields/TDbDateField.h"
#include "db/records/fields/TDbECOField.h"
#include "db/records/fields/TDbECOFieldCrit.h"
#include "db/records/fields/TDbIntField.h"
#include "db/records/fields/TDbMaskCrit.h"
#include "db/records/fields/TDbRangeCrit.h"
#include "db/records/fields/TDbResultField.h"
#include "db/records/fields/TDbRoundField.h"
#include "db/records/fields/TDbSexField.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TDbStringField.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Gives the host access to records, their fields and the criteria used in searches. Each accessor
// turns its handle into an object through Record, Field or FieldAs, which also checks the class,
// and the families of like accessors share the templates below. Records and single fields created
// here belong to the handle table until they are destroyed, while a field fetched from a record
// belongs to that record. A getter's failure value, 0 or null, may also be a valid answer.
TDbRecord& Record(TDbRecordHandle* record) {
    return Checked<TDbRecord>(record, THandleKind::Record);
}

TDbField& Field(TDbFieldHandle* field) {
    // Checked casts the stored void pointer without converting it, so what was registered must
    // have been a TDbField pointer.
    return Checked<TDbField>(field, THandleKind::Field);
}

// The field as the class an accessor needs; Error 7 for another class.
template <class T>
T& FieldAs(TDbFieldHandle* field) {
    // The handle's kind says no more than that this is a field; the run-time type decides whether
    // the accessor fits. An accessor for dates called on a string field thus ends in Error 7 and
    // not in a wrong cast.
    T* typed = dynamic_cast<T*>(&Field(field));
    if (!typed) IllegalHandle();
    return *typed;
}

// Taking a TDbField pointer makes the compiler convert from a derived class first, so the handle
// has the address that Field expects.
TDbFieldHandle* Handle(TDbField* field) {
    return reinterpret_cast<TDbFieldHandle*>(field);
}

void DestroyRecord(void* record) {
    delete static_cast<TDbRecord*>(record);
}

void DestroyField(void* field) {
    delete static_cast<TDbField*>(field);
}

// The caller passes the export's name, so an error names the export that the host called and not
// this helper. Works for field classes that offer Value().
template <class T>
int GetValue(const char* name, TDbFieldHandle* field) {
    return RunExport(name, 0, [&] { return FieldAs<T>(field).Value(); });
}

// The counterpart of GetValue for classes with SetValue(). The number goes to the field as given,
// with no range test at this level.
template <class T>
void SetValue(const char* name, TDbFieldHandle* field, int value) {
    RunExport(name, [&] { FieldAs<T>(field).SetValue(value); });
}

// Shared by the criteria that hold a list of pairs; the length counts pairs, which GetPair and
// SetPair address by index.
template <class T>
int GetLength(const char* name, TDbFieldHandle* criterion) {
    return RunExport(name, 0, [&] { return FieldAs<T>(criterion).GetLength(); });
}

template <class T>
void SetLength(const char* name, TDbFieldHandle* criterion, int length) {
    RunExport(name, [&] { FieldAs<T>(criterion).SetLength(length); });
}

// The locals receive the pair first, so the host's variables are written only after the call has
// succeeded. After a fatal error they keep their old contents, and either pointer may be null if
// the host wants one half.
template <class T>
void GetPair(const char* name, TDbFieldHandle* criterion, int i, int* a, int* b) {
    RunExport(name, [&] {
        std::int32_t first = 0, second = 0;
        FieldAs<T>(criterion).GetPair(i, first, second);
        if (a) *a = first;
        if (b) *b = second;
    });
}

// Writes both halves at once. To change one half, the host has to read the pair and pass the other
// half back.
template <class T>
void SetPair(const char* name, TDbFieldHandle* criterion, int i, int a, int b) {
    RunExport(name, [&] { FieldAs<T>(criterion).SetPair(i, a, b); });
}

}  // namespace

TDbRecordHandle* Record_CreateRecord(const TExportPattern* pattern) {
    return RunExport("Record_CreateRecord", nullptr, [&] {
        if (!pattern) IllegalHandle();
        // The imported pattern is a temporary that is freed at the end of this statement, once the
        // record has been built from it.
        auto record = std::make_unique<TDbRecord>(*ImportRecordPattern(pattern));
        // Registered before release, so the record is still freed if the table cannot take it. It
        // has no owner and lives until Record_Destroy.
        AddHandle(record.get(), THandleKind::Record, nullptr, DestroyRecord);
        return reinterpret_cast<TDbRecordHandle*>(record.release());
    });
}

void Record_Destroy(TDbRecordHandle* record) {
    RunExport("Record_Destroy", [&] {
        if (!record) return;
        // Checks the kind, which ReleaseHandle does not do. The release also drops the handles of
        // the fields that Record_GetField gave out for this record.
        Record(record);
        ReleaseHandle(record);
    });
}

char* Record_GetPGNBuffer(TDbRecordHandle* record) {
    // The text is not entered in the handle table and is not the shared result buffer. The host
    // has to give it back through Record_DeletePGNBuffer.
    return RunExport("Record_GetPGNBuffer", nullptr, [&] { return RecordToPgnBuffer(Record(record)); });
}

void Record_CreateFromPGNBuffer(const char* text, int length, TDbRecordHandle* record) {
    RunExport("Record_CreateFromPGNBuffer", [&] {
        TDbRecord& r = Record(record);
        // A negative length must stop here, because the cast below would turn -1 into 4294967295.
        // Null text is accepted with length 0.
        if (length < 0 || (!text && length > 0)) IllegalHandle();
        RecordFromPgnBuffer(text, static_cast<std::uint32_t>(length), r);
    });
}

void Record_DeletePGNBuffer(char* text) {
    // The pointer goes to MemFree without a lookup, so it must come from Record_GetPGNBuffer and
    // be given back once.
    RunExport("Record_DeletePGNBuffer", [&] { MemFree(text); });
}

TDbFieldHandle* Record_GetField(TDbRecordHandle* record, int index) {
    return RunExport("Record_GetField", nullptr, [&] {
        TDbRecord& r = Record(record);
        TDbField& field = r.GetField(index);
        // The record is the owner and there is no destroy function: the handle ends with the
        // record, and Field_DestroyField refuses it. Asking for the same field again yields the
        // same handle and leaves the table as it is.
        AddHandle(&field, THandleKind::Field, &r, nullptr);
        return Handle(&field);
    });
}

int Field_NMeanings(void) {
    return RunExport("Field_NMeanings", 0, [] { return MeaningCount(); });
}

const char* Field_MeaningName(int meaning) {
    // The text is valid until the next text result, so two names cannot be held at once without
    // copying the first.
    return RunExport("Field_MeaningName", nullptr, [&] { return ResultText(MeaningName(meaning)); });
}

int Field_NMeaningPairs(int meaning) {
    return RunExport("Field_NMeaningPairs", 0, [&] { return MeaningPairCount(meaning); });
}

int Field_MeaningPairFieldType(int meaning, int pair) {
    return RunExport("Field_MeaningPairFieldType", 0, [&] { return MeaningPairFieldType(meaning, pair); });
}

int Field_MeaningPairSubtype(int meaning, int pair) {
    return RunExport("Field_MeaningPairSubtype", 0, [&] { return MeaningPairSubtype(meaning, pair); });
}

const char* Field_PackMeaningName(int meaning, const char* name) {
    // The packed name comes back in the shared result buffer; a null name is packed as an empty
    // one.
    return RunExport("Field_PackMeaningName", nullptr,
                     [&] { return ResultText(PackMeaningName(meaning, InText(name))); });
}

int Field_UnpackFieldMeaning(const char* name) {
    return RunExport("Field_UnpackFieldMeaning", 0, [&] { return UnpackFieldMeaning(InText(name)); });
}

const char* Field_UnpackFieldName(const char* name) {
    return RunExport("Field_UnpackFieldName", nullptr,
                     [&] { return ResultText(UnpackFieldName(InText(name))); });
}

TDbFieldHandle* Field_CreateField(const TExportPatternEntry* descriptor) {
    return RunExport("Field_CreateField", nullptr, [&] {
        if (!descriptor) IllegalHandle();
        // Wraps the single descriptor in a pattern of one entry on the stack, so that it goes
        // through the same import as a whole record pattern. The const_cast merely suits the
        // member's type.
        TExportPattern one{1, const_cast<TExportPatternEntry*>(descriptor)};
        const std::unique_ptr<TDbRecordPattern> pattern = ImportRecordPattern(&one);
        // Item(0) is the one entry imported above, and the pattern stays alive until the field has
        // been built from it.
        std::unique_ptr<TDbField> field = CreateField(pattern->Item(0));
        // With a destroy function and no owner, this field is one that Field_DestroyField accepts,
        // unlike a field fetched from a record.
        AddHandle(field.get(), THandleKind::Field, nullptr, DestroyField);
        return Handle(field.release());
    });
}

void Field_DestroyField(TDbFieldHandle* field) {
    RunExport("Field_DestroyField", [&] {
        if (!field) return;
        // Must come before the test for destroyability, which is true for records and subsets with
        // a destroy function as well.
        Field(field);
        // A record's field goes with its record.
        if (!IsDestroyable(field)) IllegalHandle();
        ReleaseHandle(field);
    });
}

int Field_GetFlags(TDbFieldHandle* field) {
    return RunExport("Field_GetFlags", 0, [&] { return Field(field).Flags(); });
}

void Field_SetFlags(TDbFieldHandle* field, int flags) {
    // Replaces the flags with the number given. To change a single flag, read them with
    // Field_GetFlags first.
    RunExport("Field_SetFlags", [&] { Field(field).SetFlags(flags); });
}

void Field_SetEmpty(TDbFieldHandle* field) {
    RunExport("Field_SetEmpty", [&] { Field(field).SetEmpty(); });
}

VQGM_Game* ChessField_GetBody(TDbFieldHandle* field) {
    // The game is returned as it is and gets no entry in the handle table, so ReleaseHandle has
    // nothing to free for it.
    return RunExport("ChessField_GetBody", static_cast<VQGM_Game*>(nullptr),
                     [&] { return FieldAs<TDbChessField>(field).GetGame(); });
}

int ChessField_EqualTo(TDbFieldHandle* field, TDbFieldHandle* other) {
    // Only the first field must be a chess field; the second may be of any class and is left to
    // Compare. The result 0 stands for a difference as well as for a fatal error.
    return RunExport("ChessField_EqualTo", 0,
                     [&] { return FieldAs<TDbChessField>(field).Compare(Field(other)) == 0 ? 1 : 0; });
}

int FieldCrit_Pack(TDbFieldHandle* field, void* buffer, int size) {
    return RunExport("FieldCrit_Pack", 0, [&] {
        TDbField& f = Field(field);
        // A negative size has its own error, apart from the illegal pointer reported for a bad
        // handle.
        if (size < 0) FatalError(Err::RamSizeLessThanZero);
        // Without a buffer the size is passed on as 0, whatever the caller gave, so no room is
        // claimed that does not exist.
        return PackFieldValue(f, static_cast<std::uint8_t*>(buffer), buffer ? size : 0);
    });
}

void FieldCrit_UnPack(TDbFieldHandle* field, const void* data, int length) {
    RunExport("FieldCrit_UnPack", [&] {
        TDbField& f = Field(field);
        if (length < 0) FatalError(Err::RamSizeLessThanZero);
        // Null data is refused only when bytes are expected; null with length 0 goes through to
        // UnpackFieldValue.
        if (!data && length > 0) IllegalHandle();
        UnpackFieldValue(f, static_cast<const std::uint8_t*>(data), length);
    });
}

int FieldCrit_PackDate(int year, int month, int day) {
    // Works on plain numbers and needs no field, but the library must still be running.
    return RunExport("FieldCrit_PackDate", 0, [&] { return PackDate(year, month, day); });
}

int IntField_GetValue(TDbFieldHandle* field) {
    // Uses GetInt, not the GetValue template, which calls Value() on the field.
    return RunExport("IntField_GetValue", 0, [&] { return FieldAs<TDbIntField>(field).GetInt(); });
}

void IntField_SetValue(TDbFieldHandle* field, int value) {
    RunExport("IntField_SetValue", [&] { FieldAs<TDbIntField>(field).SetInt(value); });
}

int ECOField_GetValue(TDbFieldHandle* field) {
    // An answer of 0 may be the stored value or the failure value; the number alone does not tell
    // them apart.
    return GetValue<TDbECOField>("ECOField_GetValue", field);
}

void ECOField_SetValue(TDbFieldHandle* field, int value) {
    SetValue<TDbECOField>("ECOField_SetValue", field, value);
}

int ResultField_GetValue(TDbFieldHandle* field) {
    return GetValue<TDbResultField>("ResultField_GetValue", field);
}

void ResultField_SetValue(TDbFieldHandle* field, int value) {
    SetValue<TDbResultField>("ResultField_SetValue", field, value);
}

int SexField_GetValue(TDbFieldHandle* field) {
    return GetValue<TDbSexField>("SexField_GetValue", field);
}

void SexField_SetValue(TDbFieldHandle* field, int value) {
    SetValue<TDbSexField>("SexField_SetValue", field, value);
}

int DateField_GetDay(TDbFieldHandle* field) {
    // Day, month and year each have their own pair of calls, so a date is set in up to three steps
    // and is visible half changed between them.
    return RunExport("DateField_GetDay", 0, [&] { return FieldAs<TDbDateField>(field).Day(); });
}

void DateField_SetDay(TDbFieldHandle* field, int value) {
    RunExport("DateField_SetDay", [&] { FieldAs<TDbDateField>(field).SetDay(value); });
}

int DateField_GetMonth(TDbFieldHandle* field) {
    return RunExport("DateField_GetMonth", 0, [&] { return FieldAs<TDbDateField>(field).Month(); });
}

void DateField_SetMonth(TDbFieldHandle* field, int value) {
    RunExport("DateField_SetMonth", [&] { FieldAs<TDbDateField>(field).SetMonth(value); });
}

int DateField_GetYear(TDbFieldHandle* field) {
    return RunExport("DateField_GetYear", 0, [&] { return FieldAs<TDbDateField>(field).Year(); });
}

void DateField_SetYear(TDbFieldHandle* field, int value) {
    RunExport("DateField_SetYear", [&] { FieldAs<TDbDateField>(field).SetYear(value); });
}

int RoundField_GetRoundN(TDbFieldHandle* field) {
    // The round and the game number are two parts of one field, read and set separately.
    return RunExport("RoundField_GetRoundN", 0, [&] { return FieldAs<TDbRoundField>(field).RoundN(); });
}

void RoundField_SetRoundN(TDbFieldHandle* field, int value) {
    RunExport("RoundField_SetRoundN", [&] { FieldAs<TDbRoundField>(field).SetRoundN(value); });
}

int RoundField_GetGameN(TDbFieldHandle* field) {
    return RunExport("RoundField_GetGameN", 0, [&] { return FieldAs<TDbRoundField>(field).GameN(); });
}

void RoundField_SetGameN(TDbFieldHandle* field, int value) {
    RunExport("RoundField_SetGameN", [&] { FieldAs<TDbRoundField>(field).SetGameN(value); });
}

const char* StringField_GetStrPtr(TDbFieldHandle* field) {
    // Points at the field's own text, not at the result buffer. Later text results do not
    // overwrite it, but the pointer must not be used after the field is changed or released.
    return RunExport("StringField_GetStrPtr", nullptr,
                     [&] { return FieldAs<TDbStringField>(field).Value().Text(); });
}

void StringField_SetStr(TDbFieldHandle* field, const char* text) {
    // Null is stored as empty text, since InText turns it into an empty string.
    RunExport("StringField_SetStr", [&] { FieldAs<TDbStringField>(field).SetText(InText(text)); });
}

const char* StringFieldCrit_GetStrPtr(TDbFieldHandle* criterion) {
    // The outer Text() gives the characters of the criterion's string. As with
    // StringField_GetStrPtr nothing is copied, so the pointer depends on the criterion.
    return RunExport("StringFieldCrit_GetStrPtr", nullptr,
                     [&] { return FieldAs<TDbStringFieldCrit>(criterion).Text().Text(); });
}

void StringFieldCrit_SetStr(TDbFieldHandle* criterion, const char* text) {
    RunExport("StringFieldCrit_SetStr",
              [&] { FieldAs<TDbStringFieldCrit>(criterion).SetText(InText(text)); });
}

int StringFieldCrit_GetSearchType(TDbFieldHandle* criterion) {
    return RunExport("StringFieldCrit_GetSearchType", 0,
                     [&] { return FieldAs<TDbStringFieldCrit>(criterion).SearchType(); });
}

void StringFieldCrit_SetSearchType(TDbFieldHandle* criterion, int type) {
    // The text and the search type are set by separate calls; the type goes in through SetInt and
    // is read back with SearchType.
    RunExport("StringFieldCrit_SetSearchType", [&] { FieldAs<TDbStringFieldCrit>(criterion).SetInt(type); });
}

int ResultFieldCrit_GetValue(TDbFieldHandle* criterion) {
    // The criterion answers with a mask, not with one result value, so the number is not to be
    // mixed up with that of ResultField_GetValue.
    return RunExport("ResultFieldCrit_GetValue", 0,
                     [&] { return FieldAs<TDbResultFieldCrit>(criterion).Mask(); });
}

void ResultFieldCrit_SetValue(TDbFieldHandle* criterion, int value) {
    // Takes the whole mask. Adding a value to the criterion means reading the mask, setting the
    // bit and writing it back.
    RunExport("ResultFieldCrit_SetValue", [&] { FieldAs<TDbResultFieldCrit>(criterion).SetInt(value); });
}

int SexFieldCrit_GetValue(TDbFieldHandle* criterion) {
    // A mask, as with the result criterion, and written back as a whole through
    // SexFieldCrit_SetValue.
    return RunExport("SexFieldCrit_GetValue", 0, [&] { return FieldAs<TDbSexFieldCrit>(criterion).Mask(); });
}

void SexFieldCrit_SetValue(TDbFieldHandle* criterion, int value) {
    RunExport("SexFieldCrit_SetValue", [&] { FieldAs<TDbSexFieldCrit>(criterion).SetInt(value); });
}

int IntFieldCrit_GetLength(TDbFieldHandle* criterion) {
    // The integer, date and round criteria differ just in the class named here. A handle whose
    // object is not of that class is refused by FieldAs.
    return GetLength<TDbIntFieldCrit>("IntFieldCrit_GetLength", criterion);
}

void IntFieldCrit_SetLength(TDbFieldHandle* criterion, int length) {
    SetLength<TDbIntFieldCrit>("IntFieldCrit_SetLength", criterion, length);
}

void IntFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b) {
    // Either output may be null, and neither is written if the call fails.
    GetPair<TDbIntFieldCrit>("IntFieldCrit_GetPair", criterion, i, a, b);
}

void IntFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b) {
    SetPair<TDbIntFieldCrit>("IntFieldCrit_SetPair", criterion, i, a, b);
}

int DateFieldCrit_GetLength(TDbFieldHandle* criterion) {
    return GetLength<TDbDateFieldCrit>("DateFieldCrit_GetLength", criterion);
}

void DateFieldCrit_SetLength(TDbFieldHandle* criterion, int length) {
    SetLength<TDbDateFieldCrit>("DateFieldCrit_SetLength", criterion, length);
}

void DateFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b) {
    // For a date criterion both halves are plain integers at this level; they are passed through
    // without being split into day, month and year.
    GetPair<TDbDateFieldCrit>("DateFieldCrit_GetPair", criterion, i, a, b);
}

void DateFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b) {
    SetPair<TDbDateFieldCrit>("DateFieldCrit_SetPair", criterion, i, a, b);
}

int RoundFieldCrit_GetLength(TDbFieldHandle* criterion) {
    return GetLength<TDbRoundFieldCrit>("RoundFieldCrit_GetLength", criterion);
}

void RoundFieldCrit_SetLength(TDbFieldHandle* criterion, int length) {
    SetLength<TDbRoundFieldCrit>("RoundFieldCrit_SetLength", criterion, length);
}

void RoundFieldCrit_GetPair(TDbFieldHandle* criterion, int i, int* a, int* b) {
    GetPair<TDbRoundFieldCrit>("RoundFieldCrit_GetPair", criterion, i, a, b);
}

void RoundFieldCrit_SetPair(TDbFieldHandle* criterion, int i, int a, int b) {
    SetPair<TDbRoundFieldCrit>("RoundFieldCrit_SetPair", criterion, i, a, b);
}

TDbSubsetHandle* ECOFieldCrit_GetSubsetBody(TDbFieldHandle* criterion) {
    return RunExport("ECOFieldCrit_GetSubsetBody", nullptr, [&] {
        TDbECOFieldCrit& crit = FieldAs<TDbECOFieldCrit>(criterion);
        TDbSubset& subset = crit.GetSubsetBody();
        // The owner is cast to TDbField because the criterion's handle is stored under that
        // address. The subset belongs to the criterion, so it has no destroy function and its
        // handle ends with the criterion.
        AddHandle(&subset, THandleKind::Subset, static_cast<TDbField*>(&crit), nullptr);
        return reinterpret_cast<TDbSubsetHandle*>(&subset);
    });
}

void ECOFieldCrit_SetSubsetBody(TDbFieldHandle* criterion, TDbSubsetHandle* subset) {
    RunExport("ECOFieldCrit_SetSubsetBody", [&] {
        TDbECOFieldCrit& crit = FieldAs<TDbECOFieldCrit>(criterion);
        // The subset's handle is checked before the criterion is touched, so a bad one leaves the
        // old subset in place.
        crit.SetSubsetBody(Checked<TDbSubset>(subset, THandleKind::Subset));
    });
}

int ECOFieldCrit_GetItem(TDbFieldHandle* criterion, int code) {
    return RunExport("ECOFieldCrit_GetItem", 0,
                     [&] { return FieldAs<TDbECOFieldCrit>(criterion).GetItem(code) ? 1 : 0; });
}

void ECOFieldCrit_SetItem(TDbFieldHandle* criterion, int code, int flag) {
    // The flag is handed to the criterion unchanged, while ECOFieldCrit_GetItem reports any
    // non-zero item as 1.
    RunExport("ECOFieldCrit_SetItem", [&] { FieldAs<TDbECOFieldCrit>(criterion).SetItem(code, flag); });
}
