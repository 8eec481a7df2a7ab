// TProgressSink: where the library's progress reports go. The progress
// callbacks of the binding talk to the one sink installed (the progress
// window when the program has a screen); with none installed nothing is
// written and the steps answer 0.
#pragma once

#include <cstdint>
#include <string>

namespace vqclient {

class TProgressSink {
public:
    virtual ~TProgressSink() = default;

    virtual void Begin(const std::string& text, std::int32_t stepParameter) = 0;
    // Begin without a way to cancel, under the hourglass cursor.
    virtual void BeginHourglass(const std::string& text, std::int32_t stepParameter) = 0;
    // True asks the library to cancel.
    virtual bool Step(std::int32_t current, std::int32_t total) = 0;
    virtual bool StepValue(std::int32_t current, std::int32_t total, std::int32_t value) = 0;
    virtual void End() = 0;
};

// The installed sink, or none. The sink is not owned: whoever installs it
// removes it (nullptr) before it goes.
void SetProgressSink(TProgressSink* sink);
TProgressSink* ProgressSink();

}  // namespace vqclient
