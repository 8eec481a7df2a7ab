// CD-reference bases from outside: a reference file R.ror naming the native
// template base (its type, the name's length and the name, the input
// changing each, or the whole file the input's bytes), over the template's
// files kept or mutated. Promises: no export faults or lets an exception
// out; a reference that does not open says why; one that opens gives its
// record pattern or says why (as the base it names does when a library of
// that base does not open), reads each record or reports an error for it,
// a read that gives success reported no error, it refuses every write with
// an error, and the base it names, open beside it, has as many records.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "NativeTemplate.h"
#include "vq41db.h"

namespace {

using namespace vqfuzz_native;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Template();
    vqfuzz::TInput in(data, size);
    const std::uint8_t form = in.Take<std::uint8_t>();
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    const fs::path target = folder / "base";
    fs::remove_all(folder);
    if (form & 2) {
        WriteFiles(in, target);
    } else {
        fs::create_directories(target);
        for (const auto& [file, bytes] : Template().files)
            std::ofstream(target / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> ror;
    bool exact = false;  // the reference names the template base as it is
    if (form & 1) {
        ror = in.Rest();
    } else {
        const auto type = in.Take<std::uint32_t>();
        const auto delta = in.Take<std::int8_t>();
        const std::vector<std::uint8_t> suffix = in.Rest();
        exact = type == 0 && delta == 0 && suffix.empty();
        std::string named = (target / "B").string();
        named.append(suffix.begin(), suffix.end());
        Put32(ror, type);
        Put32(ror, static_cast<std::uint32_t>(static_cast<std::int64_t>(named.size()) + delta));
        ror.insert(ror.end(), named.begin(), named.end());
    }
    std::ofstream(folder / "R.ror", std::ios::binary)
        .write(reinterpret_cast<const char*>(ror.data()), static_cast<std::streamsize>(ror.size()));
    const std::string name = (folder / "R").string();

    char info[264] = {};
    Base_GetShortInfo(4, name.c_str(), info);
    gErrors = 0;
    TDbBase* base = Base_BaseOpen(name.c_str(), 4);
    if (!base) {
        if (gErrors == 0) vqfuzz::Broken("a reference was refused without an error");
        return 0;
    }
    const int count = Base_GetBaseLength(base);
    gErrors = 0;
    TExportPattern* pattern = Base_GetRecordPattern(base);
    if (!pattern && gErrors == 0) vqfuzz::Broken("a reference gave no record pattern and no error");
    TDbRecordHandle* record = pattern ? Record_CreateRecord(pattern) : nullptr;
    if (pattern) Core_DestroyRP(pattern);
    for (int r = 0; r < std::min(count, 64) && record; ++r) {
        gErrors = 0;
        const int read = Base_Read(base, r, record);
        if (read == 1 && gErrors != 0) vqfuzz::Broken("a read that reported an error gave success");
        if (read != 1 && gErrors == 0) vqfuzz::Broken("a record did not read and no error was reported");
    }
    gErrors = 0;
    if (record && (Base_Write(base, 0x10000000, record) >= 0 || gErrors == 0))
        vqfuzz::Broken("a write through a reference was not refused");
    TDbBase* direct = Base_BaseOpen((target / "B").string().c_str(), 0);
    if (direct) {
        if (exact && Base_GetBaseLength(direct) != count)
            vqfuzz::Broken("a reference and the base it names count differently");
        Base_BaseDestroy(direct);
    }
    if (record) Record_Destroy(record);
    Base_BaseDestroy(base);
    return 0;
}
