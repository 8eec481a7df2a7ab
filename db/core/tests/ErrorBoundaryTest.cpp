// The error boundary: what reaches the host for fatal and non-fatal errors,
// with and without its callbacks, and the guard that keeps the host alive.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "db/core/ExportGuard.h"
#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/TBitPackArray.h"
#include "db/core/TByteBuffer.h"
#include "db/core/TChainedHashTable.h"
#include "db/core/TString.h"
#include "db/core/tests/HostRecorder.h"
#include "vq41db.h"

namespace vqdb {
namespace {

using test::HostRecorder;
using ErrorBoundary = test::HostTest;

// Derived from nothing, so a handler for std::exception cannot catch it. That makes it a fair
// model of an exception type known to the host alone.
struct HostError {
    std::string text;
};

// The text is copied into the exception, which therefore does not depend on how long the pointer
// stays valid.
void ThrowingOnError(const char* text) {
    throw HostError{text};
}

// The last argument of Error decides the route: 1 is fatal and goes to the error callback, 0 is
// not and goes to the dialog. The exported ::Error returns here after the callback, since it
// carries its own guard.
TEST_F(ErrorBoundary, FatalErrorReachesTheErrorCallback) {
    SetErrorFunction(HostRecorder::OnError);
    // Registered as well so the test can show that a fatal error leaves it alone.
    SetMessageDlg(HostRecorder::OnDialog);
    ::Error(Number(Err::BaseUnsupportedBaseType), nullptr, 1);
    ASSERT_EQ(HostRecorder::errors.size(), 1u);
    EXPECT_EQ(HostRecorder::errors[0], "Error # 901\nBASE: Unsupported base type");
    EXPECT_TRUE(HostRecorder::dialogs.empty());

    // A detail becomes a third line of the report; with a null pointer, as above, the report ends
    // after the table text.
    char detail[] = "games.rvx";
    ::Error(Number(Err::ArrayFileNotFound), detail, 1);
    ASSERT_EQ(HostRecorder::errors.size(), 2u);
    EXPECT_EQ(HostRecorder::errors[1], "Error # 503\nARRAY: File not found\ngames.rvx");
    // The later error replaces the 901 of the first call.
    EXPECT_EQ(LastErrorCode(), 503u);
}

TEST_F(ErrorBoundary, NonFatalErrorGoesToTheDialogAndTheCallGoesOn) {
    SetErrorFunction(HostRecorder::OnError);
    SetMessageDlg(HostRecorder::OnDialog);
    bool wentOn = false;
    // The first argument is what the guard returns on failure. Here nothing fails, so the 7 of the
    // body comes through instead of -1.
    const int result = GuardExport(-1, [&] {
        Error(Err::BaseProgramStopsWithOpenedBases, "C:/bases/main", 0);
        wentOn = true;
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(HostRecorder::errors.empty());
    ASSERT_EQ(HostRecorder::dialogs.size(), 1u);
    EXPECT_EQ(HostRecorder::dialogs[0],
              "1 4 Error # 916\nBASE: Program stops with opened bases\nC:/bases/main");
    // A non-fatal report is not kept as the last error, so a host that asks for the code after the
    // call sees no failure.
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(ErrorBoundary, NonFatalErrorWithoutDialogGoesToStandardError) {
    testing::internal::CaptureStderr();
    // No guard is needed around this call, as a non-fatal error returns to its caller in the
    // normal way.
    Error(Err::BaseProgramStopsWithOpenedBases, "main", 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Error # 916\nBASE: Program stops with opened bases\nmain"), std::string::npos) << out;
}

TEST_F(ErrorBoundary, FatalErrorUnwindsAlthoughTheCallbackReturns) {
    SetErrorFunction(HostRecorder::OnError);
    bool wentOn = false;
    void* block = GuardExport(nullptr, [&] {
        // 0x80000000 is 2 GB, above the largest request that MemAlloc takes, so it is refused by
        // size before memory is asked for.
        void* b = MemAlloc(0x80000000u);
        // Must not run: code after a failed allocation may count on a valid block, so a callback
        // that simply returns cannot be allowed to resume it.
        wentOn = true;
        return b;
    });
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(wentOn);
    ASSERT_EQ(HostRecorder::errors.size(), 1u);
    EXPECT_EQ(HostRecorder::errors[0], "Error # 2\nRAM: Request size exceeds MaxAlloc");
}

TEST_F(ErrorBoundary, HostExceptionFromTheCallbackReachesTheHost) {
    SetErrorFunction(ThrowingOnError);
    // A plain try block instead of EXPECT_THROW, because the text carried by the exception is
    // checked too.
    try {
        ::Error(Number(Err::BaseCorrupted), nullptr, 1);
        FAIL() << "the host's exception was swallowed";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text, "Error # 945\nBase corrupted!");
    }
    // Exceptions of the host's own types pass through the guard untouched.
    EXPECT_THROW(GuardExport(0, []() -> int { throw HostError{"own"}; }), HostError);
}

// Show sends the bare table text, without the "Error # 515" line that composed reports begin with.
// The objects are not thrown, so showing a message does not disturb the flow of the call.
TEST_F(ErrorBoundary, ShowPassesTheTableTextAsAnError) {
    SetMessageDlg(HostRecorder::OnDialog);
    fException(515).Show();
    TBException().Show();
    ASSERT_EQ(HostRecorder::dialogs.size(), 2u);
    EXPECT_EQ(HostRecorder::dialogs[0], "1 4 ARRAY: Error commiting file");
    EXPECT_EQ(HostRecorder::dialogs[1], "1 4 Velmarquistovan tree data file corrupted. Please rebuild tree");
}

// With no callback registered, every fatal path ends in the guard: the export
// gives its failure value, the report is kept as the last error and shown on
// standard error, and the process goes on.
TEST_F(ErrorBoundary, EveryFatalPathWithoutCallbackReturnsFailure) {
    // These objects are shared by the cases through references and are looked at again after the
    // loop, to see that refused calls left them as they were.
    TByteBuffer buffer(128);
    buffer.Resize(3);
    TBitPackArray bits;
    bits.Allocate(2);
    TChainedHashTable table;
    // One character more than the limit of 65520. The insert case skips the first character to get
    // a string of exactly 65520, and the added one then goes over.
    const std::string tooLong(65521, 'a');
    // For the bit array, the width sits above bit 27 and the value below it: 3 << 27 | 8 asks for
    // 8 in three bits, which end at 7. Index 2 fails because two elements were allocated. The last
    // rows show how foreign exceptions are mapped: std::bad_alloc becomes code 1, and another
    // standard exception code 50 with its what() text as the detail.
    const struct {
        const char* name;
        std::function<void()> run;
        std::uint32_t code;
        const char* detail;
    } cases[] = {
        {"Error 901", [] { Error(Err::BaseUnsupportedBaseType, nullptr, 1); }, 901, nullptr},
        {"Error with detail", [] { Error(Err::BaseInvalidBaseName, "x?", 1); }, 913, "x?"},
        {"MemAlloc 2 GB", [] { MemAlloc(0x80000000u); }, 2, nullptr},
        {"MemRealloc 4 GB", [] { MemRealloc(nullptr, 0xFFFFFFFFu); }, 2, nullptr},
        {"view too long", [&] { TString::TStringFromText(tooLong.c_str()); }, 103, nullptr},
        {"capacity too large", [] { TString::TStringWithCapacity(65521); }, 103, nullptr},
        {"substring past end", [] { TString::TStringFromText("abc").Substring(2, 2); }, 101, nullptr},
        {"insert past limit",
         [&] {
             TString s = TString::TStringFromText(tooLong.c_str() + 1);
             s.InsertChar(0, 'b');
         },
         103, nullptr},
        {"find past end", [] { TString::TStringFromText("abc").FindChar(1, 3, 'c'); }, 101, nullptr},
        {"byte buffer step 0", [] { TByteBuffer b(0); }, 14, nullptr},
        {"byte buffer below zero", [&] { buffer.Resize(-4); }, 14, nullptr},
        {"copy past end", [&] { buffer.CopyFrom(3, buffer, 0, 1); }, 12, nullptr},
        {"bit width 28", [&] { bits.SetValue(0, 28u << 27); }, 12, nullptr},
        {"value wider than width", [&] { bits.SetValue(0, 3u << 27 | 8); }, 12, nullptr},
        {"bit index out", [&] { bits.SetValue(2, 1u << 27 | 1); }, 12, nullptr},
        {"hash bits 0", [&] { table.Init(0, 0); }, 2, nullptr},
        {"hash insert before init", [&] { table.Insert(1, 1); }, 12, nullptr},
        {"tree exception", [] { throw TBException(5); }, 1020, nullptr},
        {"caught and reported", [] { fException(945).ReportFatal(); }, 945, nullptr},
        {"allocation by new", [] { throw std::bad_alloc(); }, 1, nullptr},
        {"standard exception", [] { throw std::out_of_range("index 9"); }, 50, "index 9"},
    };
    for (const auto& c : cases) {
        // Several neighbouring cases share a code, such as 103 or 12. Without clearing, a case
        // that reported nothing could pass on the code left by the one before.
        ClearLastError();
        // Captured anew for each case, so the text found below belongs to this case alone.
        testing::internal::CaptureStderr();
        // The body returns 0 if the call goes through, which tells a missed error apart from the
        // failure value -1.
        const int result = GuardExport(-1, [&] {
            c.run();
            return 0;
        });
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_EQ(LastErrorCode(), c.code) << c.name;
        // The expected text is built by the same function that composes reports, so this checks
        // the code and detail that were passed on, not the wording.
        EXPECT_EQ(LastErrorText(), ComposeErrorReport(c.code, c.detail)) << c.name;
        EXPECT_NE(out.find(LastErrorText()), std::string::npos) << c.name;
    }
    // What failed lost nothing.
    EXPECT_EQ(buffer.Length(), 3);
    EXPECT_EQ(bits.Finish(), 1);

    // The exported forms behave alike.
    testing::internal::CaptureStderr();
    ::Error(Number(Err::BaseIllegalToCopyBaseClasses), nullptr, 1);
    // Taken just to end the capture; the text itself is not compared.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastErrorCode(), 902u);
}

// With nothing to return, a guarded void call gives the host no failure value. The callback and
// the last error are the signs it gets, and the flag shows that the body was left early.
TEST_F(ErrorBoundary, VoidExportsAreGuardedToo) {
    SetErrorFunction(HostRecorder::OnError);
    bool wentOn = false;
    GuardExport([&] {
        // The short form has no detail and counts as fatal.
        Error(Err::RamSizeLessThanZero);
        wentOn = true;
    });
    EXPECT_FALSE(wentOn);
    ASSERT_EQ(HostRecorder::errors.size(), 1u);
    EXPECT_EQ(HostRecorder::errors[0], "Error # 14\nRAM: Size less than zero");
}

}  // namespace
}  // namespace vqdb
