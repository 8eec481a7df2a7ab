// The log and state lines both tree versions send their display: the byte
// count clamped to the display's 32 bits, nothing without a display, and the
// time stamp of log lines.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "trees/TTreeDisplay.h"

using namespace vqtrees;

namespace {

class TStateDisplay : public TTreeDisplay {
public:
    void ShowName(const std::string& text) override { name = text; }
    void ShowCount(int32_t value) override { count = value; }
    void ShowBytes(int32_t value) override { bytes = value; }
    void LogLine(const std::string& text) override { lines.push_back(text); }

    std::string name;
    int32_t count = -1;
    int32_t bytes = -1;
    std::vector<std::string> lines;
};

}  // namespace

TEST(TreeDisplayLines, StateShowsTheBytesClampedTo32Bits) {
    const struct {
        int64_t bytes;
        int32_t shown;
    } cases[] = {{0, 0},
                 {12345, 12345},
                 {INT32_MAX, INT32_MAX},
                 {int64_t{INT32_MAX} + 1, INT32_MAX},
                 {int64_t{1} << 40, INT32_MAX}};
    for (const auto& c : cases) {
        TStateDisplay display;
        ShowTreeState(&display, "tree", 7, c.bytes);
        EXPECT_EQ(display.name, "tree") << c.bytes;
        EXPECT_EQ(display.count, 7) << c.bytes;
        EXPECT_EQ(display.bytes, c.shown) << c.bytes;
    }
}

TEST(TreeDisplayLines, LogLinesGoToTheDisplayWhenThereIsOne) {
    ShowTreeState(nullptr, "tree", 1, 2);
    LogLine(nullptr, "dropped");
    TStateDisplay display;
    LogLine(&display, "line");
    EXPECT_EQ(display.lines, std::vector<std::string>{"line"});
    // "dd.mm.yyyy hh:mm:ss", a digit at each 'd'.
    const std::string stamp = LogTime();
    const std::string shape = "dd.dd.dddd dd:dd:dd";
    ASSERT_EQ(stamp.size(), shape.size()) << stamp;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], shape[i]) << stamp;
    }
}
