// Numbered messages of the database library and the error reporter that
// every other unit of the library calls.
//
// Every failure inside the library is a 16-bit message number, named in
// ErrorCodes.h. `Error` with
// a nonzero `fatal` never returns: it unwinds as an `fException` to the guard
// of the export (ExportGuard.h), which hands the report to the host. A
// non-fatal `Error` shows the report and returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "db/core/ErrorCodes.h"
#include "db/core/TString.h"

namespace vqdb {

struct TMessageRow {
    std::uint32_t number;
    const char* text;
};

// The built-in table in ascending order of number. It is constant data,
// readable at any time.
std::span<const TMessageRow> MessageRows();

// Text of a message number; empty when the table lacks it (943, 1041, ...).
std::string_view MessageText(std::uint32_t code);
std::string GetMessageText(std::uint32_t code);
TString LookupMessage(std::uint32_t code);

// "Error # <code>\n<text>" or, with a detail, "Error # <code>\n<text>\n<detail>".
std::string ComposeErrorReport(std::uint32_t code, const char* detail);

// Carries a message number (and the detail of its report) through an
// unwinding stack.
class fException {
public:
    explicit fException(std::uint32_t code) : code_(code) {}
    fException(std::uint32_t code, const char* detail)
        : code_(code), detail_(detail ? detail : ""), hasDetail_(detail != nullptr) {}
    explicit fException(Err code) : fException(Number(code)) {}
    fException(Err code, const char* detail) : fException(Number(code), detail) {}
    virtual ~fException() = default;

    virtual std::uint32_t GetCode() const { return code_; }
    // Table text of GetCode().
    std::string GetMessageText() const;
    // The composed report of GetCode() and the detail, as `Error` builds it.
    std::string Report() const;
    // Shows the table text through the host's message dialog (error, OK).
    void Show() const;
    // Reports GetCode() through `Error` as fatal, without detail.
    [[noreturn]] void ReportFatal() const;

private:
    std::uint32_t code_;
    std::string detail_;
    bool hasDetail_ = false;
};

// Inconsistent position-tree data of a base: always message 1020. The
// detail tells what the reader met (0 a close without an open branch, 1
// other damage, 2 a wrong banner); nobody acts on it.
class TBException : public fException {
public:
    explicit TBException(std::uint32_t code = Number(Err::TreeDataCorrupted), int detail = 1)
        : fException(code), detail_(detail) {}
    std::uint32_t GetCode() const override { return Number(Err::TreeDataCorrupted); }
    int Detail() const { return detail_; }

private:
    int detail_;
};

// Reports error `code` with an optional detail text. A fatal error does not
// return normally: it unwinds as an fException to the guard of the export.
// A non-fatal error is shown (message dialog, or standard error without one)
// and the call returns.
void Error(Err code, const char* detail = nullptr, int fatal = 1);

// `Error(code, detail, 1)`, for callers that need the compiler to know it.
[[noreturn]] void FatalError(Err code, const char* detail = nullptr);

// Stands in for the library's own error box: the host's message dialog as an
// error with OK (kind 1, buttons 4), or standard error when none is set.
void ShowErrorBox(const std::string& text);

}  // namespace vqdb
