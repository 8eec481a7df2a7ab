// The library-reference exports: binding a record's library fields to a
// base, the field's number, library record and library base, and the
// criterion's subset of library records.
#include "db/exports/ExportFrame.h"
#include "db/records/fields/PatternExport.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

// Connects library fields, which hold the number of a record in a library base, with that base and
// its records. Record_LinkToBase tells the fields of a record where their libraries are, and the
// LibRefField_ exports then fetch the number, base, record or pattern. Records and subsets inside
// a field are registered with the field as owner, so their handles end with it. An exported
// pattern has no owner and must be given back by the host.
TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

TDbRecord& Record(TDbRecordHandle* record) {
    return Checked<TDbRecord>(record, THandleKind::Record);
}

template <class T>
T& FieldAs(TDbFieldHandle* field) {
    // Checked casts the stored address straight to TDbField, so field handles must be registered
    // under their TDbField address. The dynamic_cast then finds the real class and gives null for
    // a field of another one.
    T* typed = dynamic_cast<T*>(&Checked<TDbField>(field, THandleKind::Field));
    if (!typed) IllegalHandle();
    return *typed;
}

}  // namespace

void Record_LinkToBase(TDbRecordHandle* record, TDbBase* base) {
    RunExport("Record_LinkToBase", [&] {
        TDbRecord& r = Record(record);
        TBaseDriver& b = Base(base);
        for (std::int32_t i = 0; i < r.Count(); ++i) {
            // A record mixes field classes; those that are no library references are passed over,
            // not refused.
            auto* field = dynamic_cast<TDbLibRefField*>(&r.GetField(i));
            if (!field) continue;
            // A field that the base does not have names no library.
            const TString library = b.GetLibraryBaseName(field->Desc());
            if (library.Length() == 0) continue;
            field->SetLibraryBase(b.BaseType(), EmbeddedNameOf(b, library));
            field->GetLibraryBase();
        }
    });
}

int LibRefField_GetIndex(TDbFieldHandle* field) {
    // Fails with -1, so that an error cannot be taken for record number 0.
    return RunExport("LibRefField_GetIndex", -1, [&] { return FieldAs<TDbLibRefField>(field).GetInt(); });
}

void LibRefField_SetIndex(TDbFieldHandle* field, int index) {
    RunExport("LibRefField_SetIndex", [&] { FieldAs<TDbLibRefField>(field).SetInt(index); });
}

TDbBase* LibRefField_GetBaseBody(TDbFieldHandle* field) {
    return RunExport("LibRefField_GetBaseBody", static_cast<TDbBase*>(nullptr), [&] {
        // Not added to the handle table, because base handles are checked against the open bases
        // instead.
        return reinterpret_cast<TDbBase*>(FieldAs<TDbLibRefField>(field).OpenLibraryBase());
    });
}

TDbRecordHandle* LibRefField_GetRecord(TDbFieldHandle* field) {
    return RunExport("LibRefField_GetRecord", static_cast<TDbRecordHandle*>(nullptr), [&] {
        TDbLibRefField& f = FieldAs<TDbLibRefField>(field);
        TDbRecord& library = f.LibraryRecord();
        // The owner is given as a TDbField pointer because that is the address the field's own
        // handle is stored under. The address of the derived class could differ, and releasing the
        // field would then miss this entry. There is no destroy function, as the record belongs to
        // the field.
        AddHandle(&library, THandleKind::Record, static_cast<TDbField*>(&f), nullptr);
        return reinterpret_cast<TDbRecordHandle*>(&library);
    });
}

int LibRefField_GetRecordLength(TDbFieldHandle* field) {
    return RunExport("LibRefField_GetRecordLength", 0,
                     [&] { return FieldAs<TDbLibRefField>(field).LibraryRecord().Count(); });
}

TExportPattern* LibRefField_GetRP(TDbFieldHandle* field) {
    return RunExport("LibRefField_GetRP", static_cast<TExportPattern*>(nullptr), [&] {
        TDbRecordPattern pattern;
        FieldAs<TDbLibRefField>(field).LibraryRecord().GetPattern(pattern);
        TExportPattern* exported = ExportRecordPattern(pattern);
        // This handle stands alone and carries its own destroy function, which Core_DestroyRP
        // reaches through ReleaseHandle.
        AddHandle(exported, THandleKind::Pattern, nullptr,
                  [](void* p) { DestroyExportPattern(static_cast<TExportPattern*>(p)); });
        return exported;
    });
}

TDbSubsetHandle* LibRefFieldCrit_GetSubsetBody(TDbFieldHandle* criterion) {
    return RunExport("LibRefFieldCrit_GetSubsetBody", static_cast<TDbSubsetHandle*>(nullptr), [&] {
        TDbLibRefFieldCrit& crit = FieldAs<TDbLibRefFieldCrit>(criterion);
        TDbSubset& subset = crit.GetSubsetBody();
        // As with a field's library record, the criterion keeps the subset and its release takes
        // the handle along.
        AddHandle(&subset, THandleKind::Subset, static_cast<TDbField*>(&crit), nullptr);
        return reinterpret_cast<TDbSubsetHandle*>(&subset);
    });
}

void LibRefFieldCrit_SetBase(TDbFieldHandle* criterion, TDbBase* base) {
    RunExport("LibRefFieldCrit_SetBase", [&] {
        TDbLibRefFieldCrit& crit = FieldAs<TDbLibRefFieldCrit>(criterion);
        // Null is a valid argument here and is passed on as no base, while any other pointer must
        // be an open base.
        crit.SetBase(base ? &Base(base) : nullptr);
    });
}

void LibRefFieldCrit_SetSubsetBody(TDbFieldHandle* criterion, TDbSubsetHandle* subset, TDbBase* base) {
    RunExport("LibRefFieldCrit_SetSubsetBody", [&] {
        TDbLibRefFieldCrit& crit = FieldAs<TDbLibRefFieldCrit>(criterion);
        // Both arguments are checked before the call is made, so a bad subset or base leaves the
        // criterion as it was.
        crit.SetSubsetBody(Checked<TDbSubset>(subset, THandleKind::Subset), Base(base));
    });
}
