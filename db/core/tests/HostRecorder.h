// Records what the library hands to the host's callbacks, for the tests of
// the error boundary and the progress reporters. Callbacks are process-wide
// state: the fixture unregisters them before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/core/ExportGuard.h"
#include "db/core/LibraryState.h"
#include "vq41db.h"

namespace vqdb::test {

struct HostRecorder {
    static inline std::vector<std::string> errors;
    static inline std::vector<std::string> dialogs;   // "kind buttons text"
    static inline std::vector<std::string> progress;  // "start text", "step 100/300", ...
    static inline int answer = 0;                     // given by step and dialog callbacks

    static void Reset() {
        errors.clear();
        dialogs.clear();
        progress.clear();
        answer = 0;
        SetErrorFunction(nullptr);
        SetMessageFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
        SetMessageDlg(nullptr);
        SetTreeMessageFunctionPtr(nullptr);
        ClearLastError();
        // The exported Error reports only while the library runs.
        BeginRunning();
    }

    static void OnError(const char* text) { errors.emplace_back(text); }
    static int OnDialog(const char* text, int kind, int buttons) {
        dialogs.push_back(std::to_string(kind) + " " + std::to_string(buttons) + " " + text);
        return answer;
    }
    static int OnStart(const char* text, int one) {
        progress.push_back("start " + std::string(text) + " " + std::to_string(one));
        return 0;
    }
    static void OnStartCursor(const char* text, int) { progress.push_back("cursor " + std::string(text)); }
    static int OnStep(int position, int total) {
        progress.push_back("step " + std::to_string(position) + "/" + std::to_string(total));
        return answer;
    }
    static int OnEnd() {
        progress.push_back("end");
        return 0;
    }
    static int OnValue(int position, int total, int value) {
        progress.push_back("value " + std::to_string(position) + "/" + std::to_string(total) + " " +
                           std::to_string(value));
        return answer;
    }
    static int OnTree(int a, int b) {
        progress.push_back("tree " + std::to_string(a) + " " + std::to_string(b));
        return answer;
    }

    static void RegisterProgress() { SetMessageFunctions(OnStart, OnStartCursor, OnStep, OnEnd, OnValue); }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { HostRecorder::Reset(); }
    void TearDown() override { HostRecorder::Reset(); }

    // The last error report (dialog) handed to the host, and clears them.
    static std::string LastError() { return TakeLast(HostRecorder::errors); }
    static std::string LastDialog() { return TakeLast(HostRecorder::dialogs); }

private:
    static std::string TakeLast(std::vector<std::string>& list) {
        std::string last = list.empty() ? "" : list.back();
        list.clear();
        return last;
    }
};

}  // namespace vqdb::test
