// Callbacks that the host registers (errors, progress, message dialog, tree
// messages) and the reporters that the rest of the library calls. Without a
// registered callback a report is skipped and its reporter gives 0, which
// callers take as "go on" and "no answer".
#pragma once

#include <cstdint>

#include "vq41db.h"

namespace vqdb {

TDbErrorFunc ErrorFunction();
bool HasMessageDlg();

// Progress of an ordinary operation. Steps are reported only when the
// position advanced by at least the step since the last report; each start
// restarts the count from position 0. A nonzero answer means cancel.
int ProgressStart(const char* text, std::int32_t step);
int ProgressStep(std::int32_t position, std::int32_t total);
int ProgressStepValue(std::int32_t position, std::int32_t total, std::int32_t value);
int ProgressEnd();

int ShowMessageDlg(const char* text, int kind, int buttons);

// Progress of tree building, through the tree-message callback; it shares
// the last reported position and the step with the ordinary reporters.
void TreeProgressStart(std::int32_t step);
void TreeProgressStep(std::int32_t position, std::int32_t value);
int TreeProgressCall(int a, int b);

// One progress run: ProgressStart on construction, ProgressEnd on
// destruction, also when a fatal error unwinds through the run.
class TProgressRun {
public:
    TProgressRun(const char* text, std::int32_t step) : answer_(ProgressStart(text, step)) {}
    ~TProgressRun() noexcept(false);
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    int StartAnswer() const { return answer_; }

private:
    int answer_;
};

}  // namespace vqdb
