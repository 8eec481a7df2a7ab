// What the export guard does with a fatal error that reached it.
#include "db/core/ExportGuard.h"

#include <exception>
#include <new>

#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Keeps the last fatal error and passes it on to the host, through its callback or else an error
// box. ReportCurrentException sorts the exception in flight into a code and a report, which
// ReportToHost stores and delivers.
std::uint32_t lastCode = 0;
std::string lastText;

}  // namespace

std::uint32_t LastErrorCode() {
    return lastCode;
}
const std::string& LastErrorText() {
    return lastText;
}

void ClearLastError() {
    lastCode = 0;
    lastText.clear();
}

void ReportToHost(std::uint32_t code, const std::string& report) {
    // Stored before the callback runs, since the callback may leave by an exception.
    lastCode = code;
    lastText = report;
    if (TDbErrorFunc callback = ErrorFunction()) {
        callback(report.c_str());
        return;
    }
    ShowErrorBox(report);
}

void ReportCurrentException() {
    try {
        // Rethrows so that the handlers can sort by type; outside a catch block this would end the
        // process.
        throw;
    } catch (const fException& e) {
        ReportToHost(e.GetCode(), e.Report());
    } catch (const std::bad_alloc&) {
        ReportToHost(1, ComposeErrorReport(1, nullptr));
    } catch (const std::exception& e) {
        ReportToHost(50, ComposeErrorReport(50, e.what()));
    }
}

}  // namespace vqdb
