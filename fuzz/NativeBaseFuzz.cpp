// Native bases from outside. The first byte picks the reader: even bytes give
// the rest to the header parser, which accepts it, calls it a foreign
// version or damaged, and writes back what it accepted so that it parses to
// the same header; odd bytes replace the slot map, the fixed group's data
// and the string group's address and data files of a small base of three
// records, which is then opened and read whole. Every damage is Error 945
// (103 for a stored text too long for a string); nothing is read outside a
// file.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "db/bases/TNativeBase.h"
#include "db/core/MessageTable.h"
#include "db/core/NativeFormat.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TDbRecord.h"

namespace {

vqdb::TDbRecordPattern Pattern() {
    vqdb::TDbRecordPattern pattern;
    const auto add = [&](std::int32_t type, const char* name, const char* subtype) {
        vqdb::TFieldDesc d;
        d.type = type;
        d.name = vqdb::TString::Copy(name);
        d.subtype = vqdb::TString::Copy(subtype);
        pattern.Add(d);
    };
    add(vqdb::kIntField, "N", "2");
    add(vqdb::kStringField, "S", "");
    add(vqdb::kStringField, "T", "");
    return pattern;
}

// A base of three records, made once per run.
const std::string& BaseName() {
    static const std::string name = [] {
        const std::string base = vqfuzz::RunFolder() + "/native";
        const vqdb::TDbRecordPattern pattern = Pattern();
        auto driver = vqdb::TNativeBase::CreateOnDisk(vqdb::TString::Copy(base), pattern);
        vqdb::TDbRecord record(pattern);
        for (int i = 0; i < 3; ++i) {
            record.GetField(0).SetInt(i);
            record.GetField(1).SetText(vqdb::TString::Copy(std::string(static_cast<std::size_t>(i), 's')));
            driver->Write(vqdb::kWriteAppend, record);
        }
        return base;
    }();
    return name;
}

void ParseHeader(const std::vector<std::uint8_t>& bytes) {
    vqdb::TNativeHeader header;
    std::string found;
    if (vqdb::ParseNativeHeader(bytes.data(), bytes.size(), header, found) != vqdb::THeaderParse::Ok) return;
    std::vector<std::uint8_t> again = vqdb::NativeBanners();
    const std::vector<std::uint8_t> tail = vqdb::SerializeHeaderTail(header);
    again.insert(again.end(), tail.begin(), tail.end());
    vqdb::TNativeHeader second;
    if (vqdb::ParseNativeHeader(again.data(), again.size(), second, found) != vqdb::THeaderParse::Ok)
        vqfuzz::Broken("an accepted header does not parse again");
    if (vqdb::SerializeHeaderTail(second) != tail) vqfuzz::Broken("a header reads back otherwise");
}

void ReadBase(vqfuzz::TInput& in) {
    const std::string& base = BaseName();
    for (const char* extension : {".axx", ".d00", ".a01", ".d01"}) {
        const std::vector<std::uint8_t> bytes = in.Bytes(in.Take<std::uint16_t>() % 512);
        vqfuzz::WriteInputFile((std::string("native") + extension).c_str(), bytes.data(), bytes.size());
    }
    try {
        auto driver = vqdb::TNativeBase::OpenOnDisk(vqdb::TString::Copy(base));
        vqdb::TDbRecord record(Pattern());
        for (std::int32_t i = 0; i < driver->RecordCount(); ++i) driver->Read(i, record);
    } catch (const vqdb::fException& e) {
        if (e.GetCode() != 945 && e.GetCode() != 103) vqfuzz::Broken("a damaged base gave another error");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    if ((in.Take<std::uint8_t>() & 1) == 0)
        ParseHeader(in.Rest());
    else
        ReadBase(in);
    return 0;
}
