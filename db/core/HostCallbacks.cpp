// The registered host callbacks and the thinning rule of progress reports.
#include "db/core/HostCallbacks.h"

#include <exception>

namespace vqdb {
namespace {

// Holds the host's callbacks in one process-wide table and passes the library's reports on to
// them. The start reporters reset a shared count; the step reporters first test whether the
// position has moved far enough and only then call the host. The ordinary and the tree reporters
// use the same count, so starting one while the other runs restarts the other's thinning as well.
struct {
    TDbErrorFunc error = nullptr;
    TDbProgressStartFunc start = nullptr;
    TDbProgressStartCursorFunc startWithCursor = nullptr;  // kept, never called
    TDbProgressStepFunc step = nullptr;
    TDbProgressEndFunc end = nullptr;
    TDbProgressValueFunc stepWithValue = nullptr;
    TDbMessageDlgFunc messageDlg = nullptr;
    TDbTreeMessageFunc tree = nullptr;
} callbacks;

std::int32_t lastPosition = 0;
std::int32_t reportStep = 0;

void Restart(std::int32_t step) {
    lastPosition = 0;
    reportStep = step;
}

// Signed comparison, widened so that no difference overflows.
bool Due(std::int32_t position) {
    // The mark moves to the reported position itself, not to a multiple of the step: with step
    // 100, position 130 reports and the next report is due at 230. It moves even when no callback
    // is registered, as the reporters look at the pointer afterwards.
    if (std::int64_t{position} - lastPosition < reportStep) return false;
    lastPosition = position;
    return true;
}

}  // namespace

TDbErrorFunc ErrorFunction() {
    return callbacks.error;
}
bool HasMessageDlg() {
    return callbacks.messageDlg != nullptr;
}

int ProgressStart(const char* text, std::int32_t step) {
    Restart(step);
    return callbacks.start ? callbacks.start(text, 1) : 0;
}

int ProgressStep(std::int32_t position, std::int32_t total) {
    if (!Due(position)) return 0;
    return callbacks.step ? callbacks.step(position, total) : 0;
}

int ProgressStepValue(std::int32_t position, std::int32_t total, std::int32_t value) {
    if (!Due(position)) return 0;
    return callbacks.stepWithValue ? callbacks.stepWithValue(position, total, value) : 0;
}

int ProgressEnd() {
    return callbacks.end ? callbacks.end() : 0;
}

int ShowMessageDlg(const char* text, int kind, int buttons) {
    return callbacks.messageDlg ? callbacks.messageDlg(text, kind, buttons) : 0;
}

void TreeProgressStart(std::int32_t step) {
    Restart(step);
    if (callbacks.tree) callbacks.tree(-1, 0);
}

void TreeProgressStep(std::int32_t position, std::int32_t value) {
    if (Due(position) && callbacks.tree) callbacks.tree(position, value);
}

// Passes both values straight on, without the thinning test and without moving the mark, and gives
// back the host's answer, which TreeProgressStep drops.
int TreeProgressCall(int a, int b) {
    return callbacks.tree ? callbacks.tree(a, b) : 0;
}

// Destructors are noexcept by default, so without noexcept(false) an exception from the host's end
// callback would terminate the process even when nothing else is unwinding.
TProgressRun::~TProgressRun() noexcept(false) {
    // While a fatal error unwinds, an exception of the host's end callback
    // must not escape (it would terminate the host).
    if (std::uncaught_exceptions() == 0) {
        ProgressEnd();
        return;
    }
    try {
        ProgressEnd();
    } catch (...) {}
}

}  // namespace vqdb

// Null unregisters. The result is the callback just set, not the one it replaced.
TDbErrorFunc SetErrorFunction(TDbErrorFunc callback) {
    vqdb::callbacks.error = callback;
    return callback;
}

void SetMessageFunctions(TDbProgressStartFunc start, TDbProgressStartCursorFunc startWithCursor,
                         TDbProgressStepFunc step, TDbProgressEndFunc end,
                         TDbProgressValueFunc stepWithValue) {
    vqdb::callbacks.start = start;
    vqdb::callbacks.startWithCursor = startWithCursor;
    vqdb::callbacks.step = step;
    vqdb::callbacks.end = end;
    vqdb::callbacks.stepWithValue = stepWithValue;
}

TDbMessageDlgFunc SetMessageDlg(TDbMessageDlgFunc callback) {
    vqdb::callbacks.messageDlg = callback;
    return callback;
}

TDbTreeMessageFunc SetTreeMessageFunctionPtr(TDbTreeMessageFunc callback) {
    vqdb::callbacks.tree = callback;
    return callback;
}
