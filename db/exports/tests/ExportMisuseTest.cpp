// Exports given what no host should give: null objects, negative lengths,
// counts and sizes, an order list with an entry out of range. Each case runs
// in a child process, so that a crash, an escaped exception or a sanitizer
// report shows as such; the child tells the failure value and the error the
// host was told of: 7 for a missing object, 12 for a count out of bounds, or
// the export's own error (14 for a size below zero, 704 for a subset).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/exports/tests/NativeTestSupport.h"
#include "testing/InChild.h"

namespace vqdb::test {
namespace {

// The error numbers reported to the host since the last call, "-" for none.
std::string Reported() {
    // Numbers from the error callback come before those from the dialog callback, whatever order
    // they were raised in. Texts without "Error # " are passed over, and both lists are emptied,
    // so a second call straight after gives "-".
    std::string out;
    for (auto* list : {&HostRecorder::errors, &HostRecorder::dialogs}) {
        for (const std::string& text : *list) {
            const std::size_t at = text.find("Error # ");
            if (at == std::string::npos) continue;
            if (!out.empty()) out += ",";
            // The 8 is the length of "Error # ", so a text starting "Error # 7" and a line break
            // gives "7". Without a line break, find gives npos and substr takes the rest of the
            // text.
            out += text.substr(at + 8, text.find('\n', at) - at - 8);
        }
        list->clear();
    }
    return out.empty() ? "-" : out;
}

// The export has already run when its result arrives as v, so Reported() finds its error: a null
// handle compared with nullptr arrives as 0 and gives, for example, "0 7".
std::string Value(long v) {
    return std::to_string(v) + " " + Reported();
}

// The caller owns the field and has to free it with Field_DestroyField.
TDbFieldHandle* NewField(int type) {
    char name[] = "~22";
    char subtype[] = "";
    TExportPatternEntry entry{type, name, 0, subtype, nullptr};
    return Field_CreateField(&entry);
}

using ExportMisuse = NativeExportTest;

// Base "B" is written and closed in the parent, so the rows can open it by name without sharing a
// handle. As each row has its own process, what it does to the library's memory does not reach the
// next row.
TEST_F(ExportMisuse, BadPointersAndSizesGiveAnErrorAndTheFailureValue) {
    TPatternBuilder games;
    games.Add(2, "N", "4");
    const std::string name = folder_ / "B";
    {
        TDbBase* base = Base_BaseCreate(name.c_str(), games.Get(), 0);
        ASSERT_NE(base, nullptr) << LastError();
        TRecord record(base);
        for (int i = 0; i < 3; ++i) {
            IntField_SetValue(Record_GetField(record.Get(), 0), 10 + i);
            // Record i holds 10 + i, so the base ends with three records, at positions 0 to 2. A
            // refused write gives -1.
            ASSERT_GE(Base_Write(base, 0x10000000, record.Get()), 0);
        }
        Base_BaseDestroy(base);
    }
    // This also empties the recorder, so that no error of the set-up can turn up in a row's
    // outcome.
    ASSERT_EQ(Reported(), "-");
    const std::string target = folder_ / "T";
    // Lambdas that capture take name, games and target by reference; they run in the loop below,
    // while these locals still exist.
    const struct {
        const char* row;
        std::function<std::string()> misuse;
        const char* expected;
    } cases[] = {
        {"Record_CreateRecord(NULL)", [] { return Value(Record_CreateRecord(nullptr) != nullptr); }, "0 7"},
        {"Volume_Close(NULL)",
         [] {
             Volume_Close(nullptr);
             return Reported();
         },
         "7"},
        {"Base_GetBaseInfo without a block",
         [&] {
             TDbBase* base = Base_BaseOpen(name.c_str(), 0);
             Base_GetBaseInfo(base, nullptr);
             // Read before the base is closed, so that the outcome holds only what
             // Base_GetBaseInfo reported.
             const std::string out = Reported();
             Base_BaseDestroy(base);
             return out;
         },
         "7"},
        {"ChessFieldCrit_SetEventList with a negative length",
         [] {
             TDbFieldHandle* crit = NewField(0x10004);
             // The negative length is carried inside the block itself; the last argument of the
             // call is 0.
             const std::uint8_t list[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
             ChessFieldCrit_SetEventList(crit, list, 0);
             const std::string out = Reported();
             // A refused list must not be taken over in part: the criterion still has to give null
             // for its list.
             const bool none = ChessFieldCrit_GetEventList(crit) == nullptr;
             Field_DestroyField(crit);
             return out + (none ? " no list" : " a list");
         },
         "12 no list"},
        {"Base_AppendAnother (generic) with an order entry out of range",
         [&] {
             TDbBase* source = Base_BaseOpen(name.c_str(), 0);
             TDbBase* destination = Base_BaseCreate(target.c_str(), games.Get(), 0);
             TDbSubsetHandle* all = Subset_CreateTmp(3);
             Subset_IncludeRange(all, 0, 3);
             // Entries 2 and 1 name records that exist, 7 does not. The expected "-1 702 then 0
             // records" means that the good entries ahead of the bad one leave nothing in the
             // destination either.
             int order[] = {2, 1, 7};
             const int appended = Base_AppendAnother(source, destination, all, 0, 2, order);
             std::string out = Value(appended) + " then " + std::to_string(Base_GetBaseLength(destination));
             Subset_Destroy(all);
             Base_BaseDestroy(destination);
             Base_BaseDestroy(source);
             return out + " records";
         },
         "-1 702 then 0 records"},
        {"Compare, a negative count",
         [] {
             char a[4] = "abc", b[4] = "abd";
             return Value(Compare(a, b, -1));
         },
         "0 12"},
        {"CompareCounted, a negative count",
         [] {
             char a[4] = "abc", b[4] = "abd";
             // The first count, 3, fits its block, so the error can come only from the second:
             // each count needs its own check.
             return Value(CompareCounted(a, 3, b, -2));
         },
         "0 12"},
        {"Compare, a null block",
         [] {
             char a[4] = "abc";
             // The count is valid here, which is why 7 is expected and not 12.
             return Value(Compare(a, nullptr, 3));
         },
         "0 7"},
        {"Fill, a negative count",
         [] {
             char a[4] = "abc";
             Fill(a, -1, 'x');
             // The block is part of the outcome, so a fill that reported the error but still wrote
             // would show.
             return Reported() + " " + a;
         },
         "12 abc"},
        {"Swap, a negative length",
         [] {
             char a[8] = "abcdefg";
             Swap(a, 1, -2, 1);
             return Reported() + " " + a;
         },
         "12 abcdefg"},
        {"Swap, before the block",
         [] {
             char a[8] = "abcdefg";
             // The length, 2, is valid this time; it is the last argument, -3, that leads out in
             // front of the block.
             Swap(a, 1, 2, -3);
             return Reported() + " " + a;
         },
         "12 abcdefg"},
        {"Subset_CreateTmp, a negative count", [] { return Value(Subset_CreateTmp(-5) != nullptr); },
         "0 704"},
        {"Record_CreateFromPGNBuffer, a negative length",
         [&] {
             TExportPattern empty{0, nullptr};
             TDbRecordHandle* record = Record_CreateRecord(&empty);
             // A negative length is answered here with 7, the number for a missing object, not
             // with the 12 that the block functions above give.
             Record_CreateFromPGNBuffer("1. e4 *", -1, record);
             const std::string out = Reported();
             Record_Destroy(record);
             return out;
         },
         "7"},
        {"FieldCrit_Pack, a negative size",
         [] {
             TDbFieldHandle* crit = NewField(0x10004);
             char buffer[16];
             const std::string out = Value(FieldCrit_Pack(crit, buffer, -1));
             Field_DestroyField(crit);
             return out;
         },
         "0 14"},
        {"FieldCrit_UnPack, a negative length",
         [] {
             TDbFieldHandle* crit = NewField(0x10004);
             const char data[16] = {};
             // This export returns nothing, so the outcome is the error number alone.
             FieldCrit_UnPack(crit, data, -1);
             const std::string out = Reported();
             Field_DestroyField(crit);
             return out;
         },
         "14"},
        {"Volume_BlockReadFile and Volume_BlockWriteFile, negative counts",
         [&] {
             TDbVolume* volume = Volume_Create((folder_ / "V").c_str());
             TDbVolumeFile* file = Volume_CreateFile(volume, "a", 16, 0);
             char buffer[16] = {};
             Volume_BlockWriteFile(file, buffer, -1);
             // Drained between the two calls, so that "14 14" shows one error from each of them; a
             // single drain at the end would join them with a comma.
             std::string out = Reported();
             Volume_BlockReadFile(file, buffer, -1);
             out += " " + Reported();
             Volume_CloseFile(file);
             Volume_Close(volume);
             return out;
         },
         "14 14"},
        {"Volume_CreateFile, a negative size",
         [&] {
             TDbVolume* volume = Volume_Create((folder_ / "W").c_str());
             TDbVolumeFile* file = Volume_CreateFile(volume, "a", -1, 0);
             const std::string out = Value(file != nullptr);
             // Reached only if a file was handed out after all; it is then closed before its
             // volume, and the row fails on its outcome.
             if (file) Volume_CloseFile(file);
             Volume_Close(volume);
             return out;
         },
         "0 14"},
    };
    for (const auto& c : cases) {
        const std::string outcome = vqtesting::InChild([&] { return c.misuse(); });
        // EXPECT, not ASSERT, lets the remaining rows run after a failure; c.row names the one
        // that failed.
        EXPECT_EQ(outcome, c.expected) << c.row;
    }
}

// A throw planted in a driver (its factory throws a standard exception):
// the export reports Error 50 and gives its failure value (in a child).
TEST_F(ExportMisuse, AThrowInsideAnExportGivesItsFailureValue) {
    const std::string name = folder_ / "P";
    // The planted factory throws without reading the file, so three arbitrary bytes are enough for
    // its content.
    WriteWholeFile(name + ".rvx", {1, 2, 3});
    const std::string outcome = vqtesting::InChild([&] {
        TBaseDriverFactory planted;
        // The return type has to be spelled out: a body that only throws would be deduced as void,
        // which does not convert to the factory's function type.
        planted.open = [](const TString&) -> std::unique_ptr<TBaseDriver> {
            throw std::logic_error("planted");
        };
        // Installed inside the child, so the parent keeps its own driver for type 0 and nothing
        // has to be restored.
        SetBaseDriverFactory(0, planted);
        return Value(Base_BaseOpen(name.c_str(), 0) != nullptr);
    });
    EXPECT_EQ(outcome, "0 50");
}

}  // namespace
}  // namespace vqdb::test
