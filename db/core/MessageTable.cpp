// The numbered message table, the lookup of a text by number and `Error`,
// which turns a number into a report.
#include "db/core/MessageTable.h"

#include <algorithm>
#include <cstdio>

#include "db/core/ExportGuard.h"
#include "db/core/HostCallbacks.h"
#include "db/core/LibraryState.h"
#include "vq41db.h"

namespace vqdb {
namespace {

// Rows by number, from the one list of messages; the older build has no
// texts for the features it lacks.
constexpr TMessageRow kMessages[] = {
#define VQDB_MESSAGE(name, number, text) {number, text},
#ifdef VQ_DB_LEGACY
#define VQDB_NEWER_MESSAGE(name, number, text)
#endif
#include "db/core/MessageList.inc"
#ifdef VQ_DB_LEGACY
#undef VQDB_NEWER_MESSAGE
#endif
#undef VQDB_MESSAGE
};

// Looks up message texts by number and delivers errors. This check runs at compile time and guards
// the binary search in MessageText, from which the reports take their texts. A fatal error leaves
// by throwing fException, while a non-fatal one is composed into a report that goes to one
// receiver: the host's dialog, else its error callback, else stderr.
constexpr bool Ascending() {
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].number >= kMessages[i].number) return false;
    return true;
}
#ifdef VQ_DB_LEGACY
// Each build has its own row count, so a row added to the list or lost from it stops the
// compilation until the count is changed too.
static_assert(std::size(kMessages) == 188);
#else
static_assert(std::size(kMessages) == 232);
#endif
static_assert(Ascending(), "lookups rely on ascending, unique numbers");

}  // namespace

std::span<const TMessageRow> MessageRows() {
    return kMessages;
}

std::string_view MessageText(std::uint32_t code) {
    const auto* end = std::end(kMessages);
    // Finds the first row whose number is not below the code. For a code in a gap that is the next
    // higher number, hence the equality test; an unknown code gives an empty text.
    const auto* row = std::lower_bound(std::begin(kMessages), end, code,
                                       [](const TMessageRow& r, std::uint32_t n) { return r.number < n; });
    return row != end && row->number == code ? std::string_view(row->text) : std::string_view();
}

std::string GetMessageText(std::uint32_t code) {
    return std::string(MessageText(code));
}

TString LookupMessage(std::uint32_t code) {
    return TString::Copy(MessageText(code));
}

std::string ComposeErrorReport(std::uint32_t code, const char* detail) {
    std::string report = "Error # " + std::to_string(code) + "\n";
    report += MessageText(code);
    // Null leaves out the last line, while an empty detail still adds its line break.
    if (detail) {
        report += '\n';
        report += detail;
    }
    return report;
}

std::string fException::GetMessageText() const {
    return vqdb::GetMessageText(GetCode());
}

std::string fException::Report() const {
    return ComposeErrorReport(GetCode(), hasDetail_ ? detail_.c_str() : nullptr);
}

void fException::Show() const {
    ShowMessageDlg(GetMessageText().c_str(), 1, 4);
}

void fException::ReportFatal() const {
    FatalError(static_cast<Err>(GetCode()));
}

void Error(Err code, const char* detail, int fatal) {
    // FatalError throws, so the box below is reached only by non-fatal errors.
    if (fatal) FatalError(code, detail);
    ShowErrorBox(ComposeErrorReport(Number(code), detail));
}

void FatalError(Err code, const char* detail) {
    throw fException(code, detail);
}

void ShowErrorBox(const std::string& text) {
    if (HasMessageDlg()) {
        ShowMessageDlg(text.c_str(), 1, 4);
        return;
    }
    // A host that takes errors but shows no dialogs gets it as an error.
    if (TDbErrorFunc callback = ErrorFunction()) {
        callback(text.c_str());
        return;
    }
    std::fprintf(stderr, "Database Driver: %s\n", text.c_str());
}

}  // namespace vqdb

void Error(unsigned short code, char* detail, int fatal) {
    vqdb::GuardExport([&] {
        // Outside the running phase this raises Error 50 in place of the caller's error.
        vqdb::RequireRunning();
        vqdb::Error(static_cast<vqdb::Err>(code), detail, fatal);
    });
}
