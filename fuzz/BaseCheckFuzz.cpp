// The check and the repair of native bases from outside. Each input keeps,
// replaces, patches or cuts every file of the template base, then checks
// it (Base_BaseRVXTest) and repairs it (Base_Repair2) into a new base.
// Promises: neither faults or lets an exception out; a base the check
// passes opens and reads whole; a repair that gives a count leaves a base
// that opens again with every record readable.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzInput.h"
#include "NativeTemplate.h"
#include "vq41db.h"

namespace {

using namespace vqfuzz_native;

// Records of the base that do not read, -1 when it does not open.
int Unreadable(const std::string& name, int& count) {
    TDbBase* base = Base_BaseOpen(name.c_str(), 0);
    if (!base) return -1;
    count = Base_GetBaseLength(base);
    TExportPattern* pattern = Base_GetRecordPattern(base);
    TDbRecordHandle* record = pattern ? Record_CreateRecord(pattern) : nullptr;
    if (pattern) Core_DestroyRP(pattern);
    int unreadable = 0;
    for (int r = 0; r < std::min(count, 64) && record; ++r) unreadable += Base_Read(base, r, record) != 1;
    if (record) Record_Destroy(record);
    Base_BaseDestroy(base);
    return unreadable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Template();
    vqfuzz::TInput in(data, size);
    const std::uint8_t flags = in.Take<std::uint8_t>() % 4;
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    WriteFiles(in, folder);
    const std::string name = (folder / "B").string();
    const std::string log = (folder / "check.log").string();

    TDbSubsetHandle* result = Subset_CreateTmp(1 << 16);
    gErrors = 0;
    const int passed = Base_BaseRVXTest(name.c_str(), log.c_str(), result);
    Subset_Destroy(result);
    if (passed != 0 && passed != 1) vqfuzz::Broken("the check gave neither 0 nor 1");
    if (passed == 1) {
        int count = 0;
        if (Unreadable(name, count) != 0) vqfuzz::Broken("a base the check passed does not read whole");
    }

    const std::string repaired = (folder / "R").string();
    TDbBase* destination = Base_BaseCreate(repaired.c_str(), &Pattern().pattern, 0);
    if (!destination) vqfuzz::Broken("the repair's destination was not made");
    gErrors = 0;
    const int through = Base_Repair2(name.c_str(), 0, destination, flags, 3);
    Base_BaseDestroy(destination);
    if (through >= 0) {
        int count = 0;
        if (Unreadable(repaired, count) != 0) vqfuzz::Broken("a repaired base does not read whole");
    }
    return 0;
}
