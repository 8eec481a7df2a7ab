// Join display: progress goes to the host's tick function.
#include "arbor/TJoinDisplay.h"

namespace arbor {

TJoinDisplay::TJoinDisplay(TTickFunction tick) : tick_(std::move(tick)) {
    progressStep_ = 100;
}

void TJoinDisplay::ShowProgress(int32_t done, int32_t total) {
    abortValue_ = tick_ ? tick_(done, total) : 0;
}

}  // namespace arbor
