// Helpers of the storage tests: the code of the fatal error a call raises,
// and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/core/MessageTable.h"
#include "testing/Files.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqdb::test {

// The code of the fatal error that `call` raises, 0 when it returns.
template <class F>
std::uint32_t ErrorOf(F&& call) {
    try {
        call();
    } catch (const fException& e) {
        return e.GetCode();
    }
    return 0;
}

// The report (code, text and detail) of the fatal error that `call` raises.
template <class F>
std::string ReportOf(F&& call) {
    try {
        call();
    } catch (const fException& e) {
        return e.Report();
    }
    return "";
}

// A private folder of the test's own, removed with its contents.
using ScratchFolder = vqtesting::TempFolder;
using vqtesting::Capture;

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& name) {
    return vqtesting::ReadBytes(name);
}

inline void WriteWholeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    vqtesting::WriteBytes(name, bytes);
}

}  // namespace vqdb::test
