// Packed criteria of every field type from outside, through the C exports:
// FieldCrit_UnPack into a criterion made by Field_CreateField. Promises: no
// export faults or lets an exception out; a form refused is reported as an
// error; a form accepted packs (FieldCrit_Pack) to bytes that unpack into a
// fresh criterion of the same type and pack again to the same bytes (a range
// criterion of no ranges has no packed form: Error 805).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "vq41db.h"

namespace {

int gErrors = 0;
void OnError(const char* text) {
    ++gErrors;
    if (std::getenv("VQFUZZ_ERRORS")) std::fprintf(stderr, "error: %s\n", text);
}
int OnDialog(const char*, int, int) {
    return 1;
}

struct TKind {
    int type;
    const char* name;
    const char* subtype;
};
// Every criterion type with the subtypes its field takes.
const TKind kKinds[] = {
    {0x10001, "Event", ""},   {0x10002, "Elo", "2"},   {0x10002, "N", "4"},  {0x10002, "B", "1"},
    {0x10003, "Date", "YMD"}, {0x10003, "Date", "YM"}, {0x10004, "~22", ""}, {0x10005, "~14", ""},
    {0x10006, "Round", ""},   {0x10007, "ECO", ""},    {0x10008, "Sex", ""}, {0x10000, "~1", "Players"},
};

TDbFieldHandle* Make(const TKind& kind) {
    TExportPatternEntry entry{kind.type, const_cast<char*>(kind.name), 0, const_cast<char*>(kind.subtype),
                              nullptr};
    return Field_CreateField(&entry);
}

// The packed form; none (false) for a criterion that has no packed form, a
// range criterion of no ranges (Error 805).
bool Pack(TDbFieldHandle* field, std::vector<std::uint8_t>& bytes) {
    gErrors = 0;
    const int n = FieldCrit_Pack(field, nullptr, 0);
    if (n == 0 && gErrors != 0) return false;
    const int length = n < 0 ? -n : n;
    bytes.assign(static_cast<std::size_t>(length), 0);
    if (length > 0 && FieldCrit_Pack(field, bytes.data(), length) != length)
        vqfuzz::Broken("a criterion packs to another length the second time");
    if (gErrors != 0) vqfuzz::Broken("packing an accepted criterion reported an error");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        Core_Startup();
        SetErrorFunction(OnError);
        SetMessageDlg(OnDialog);
        return true;
    }();
    (void)started;
    vqfuzz::TInput in(data, size);
    const TKind& kind = kKinds[in.Take<std::uint8_t>() % (sizeof kKinds / sizeof kKinds[0])];
    const std::vector<std::uint8_t> packed = in.Rest();
    gErrors = 0;
    TDbFieldHandle* field = Make(kind);
    if (!field) return 0;
    FieldCrit_UnPack(field, packed.data(), static_cast<int>(packed.size()));
    std::vector<std::uint8_t> once, twice;
    if (gErrors == 0 && Pack(field, once)) {
        TDbFieldHandle* again = Make(kind);
        gErrors = 0;
        FieldCrit_UnPack(again, once.data(), static_cast<int>(once.size()));
        if (gErrors != 0) vqfuzz::Broken("a packed criterion is refused when unpacked");
        if (!Pack(again, twice) || twice != once)
            vqfuzz::Broken("a criterion packs otherwise after a round trip");
        Field_DestroyField(again);
    }
    Field_DestroyField(field);
    return 0;
}
