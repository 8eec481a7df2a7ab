// The exports of library maintenance: compressing and merging the libraries
// of a native base, and the pass over empty library records.
#include "db/bases/LibraryMaintenance.h"
#include "db/exports/ExportFrame.h"
#include "db/records/record/OpenBases.h"
#include "vq41db.h"

using namespace vqdb;

namespace {

TBaseDriver& Base(TDbBase* base) {
    if (!IsRegisteredBase(base)) IllegalHandle();
    return *reinterpret_cast<TBaseDriver*>(base);
}

}  // namespace

const char* Base_LibraryCompress(TDbBase* base) {
    TString name;
    RunExport("Base_LibraryCompress", [&] { name = CompressLibraries(Base(base)); });
    return ResultText(name);
}

const char* Base_MultiChange(TDbBase* base, TDbBase* library, int* replacements) {
    TString name;
    RunExport("Base_MultiChange", [&] {
        TBaseDriver& driver = Base(base);
        TBaseDriver& embedded = Base(library);
        if (!replacements && embedded.RecordCount() > 0) IllegalHandle();
        name = MultiChangeRecords(driver, embedded, replacements);
    });
    return ResultText(name);
}

void Base_KillEmptyLibRecs(TDbBase* base) {
    RunExport("Base_KillEmptyLibRecs", [&] { KillEmptyLibraryRecords(Base(base)); });
}
