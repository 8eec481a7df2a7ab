// The error boundary of the library's exports. A fatal `Error` unwinds as an
// fException to the guard around the export's body; the guard hands the
// report to the host's error callback (which may throw the host's own
// exception on purpose) or, with none, shows it and keeps it as the last
// error; then the export returns its failure value. The library never ends
// its host.
//
//   int Base_Something(void* h) {
//       return vqdb::GuardExport(-1, [&] { return ...; });
//   }
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace vqdb {

// The last fatal error that reached a guard: code 0 and an empty text when
// none has since the start or the last ClearLastError.
std::uint32_t LastErrorCode();
const std::string& LastErrorText();
void ClearLastError();

// Hands a fatal report to the host as the guard does.
void ReportToHost(std::uint32_t code, const std::string& report);

// Called inside a catch block: reports the exception in flight. An
// fException reports its own code, std::bad_alloc message 1 and any other
// standard exception message 50 with its text as detail; exceptions of other
// types (the host's own, thrown by its callbacks) are rethrown.
void ReportCurrentException();

// Runs `body` and gives its result, or `failure` after a fatal error.
template <class F>
std::invoke_result_t<F&> GuardExport(std::type_identity_t<std::invoke_result_t<F&>> failure, F&& body) {
    try {
        return body();
    } catch (...) {
        ReportCurrentException();
    }
    return failure;
}

// The same for an export without a result.
template <class F>
void GuardExport(F&& body) {
    try {
        body();
    } catch (...) {
        ReportCurrentException();
    }
}

}  // namespace vqdb
