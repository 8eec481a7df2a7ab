// Progress display of the library's joins: every progress report asks the
// host's tick function, whose answer becomes the abort value (a positive value
// stops the join). The tick function is injected; without one the value is 0.
#pragma once

#include <functional>

#include "trees/TTreeDisplay.h"

namespace arbor {

using vqtrees::TTreeDisplay;

class TJoinDisplay : public TTreeDisplay {
public:
    using TTickFunction = std::function<int32_t(int32_t done, int32_t total)>;

    explicit TJoinDisplay(TTickFunction tick = {});

    void ShowProgress(int32_t done, int32_t total) override;
    void SetTickFunction(TTickFunction tick) { tick_ = std::move(tick); }

private:
    TTickFunction tick_;
};

}  // namespace arbor
