// The obsolete-move rule of the command buffer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engines/TCommandBuffer.h"

using namespace vqengines;

namespace {

// Queues whole command sequences and compares what comes out with what the obsolete-move rule
// should leave. A case adds all its commands before taking any, since a later command can remove
// only a move that is still waiting. This helper then empties the buffer in order, taking an empty
// text as the end, so a case must not queue one.
std::vector<std::string> Drain(TCommandBuffer& buffer) {
    std::vector<std::string> out;
    int kind = 0;
    for (std::string line = buffer.ExecuteCommand(kind); !line.empty(); line = buffer.ExecuteCommand(kind))
        out.push_back(line);
    return out;
}

TEST(TCommandBuffer, ObsoleteMoves) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> in;
        std::vector<std::string> out;
    };
    // An undo removes a waiting move together with itself, passing over a plain command such as
    // level, but a search in between keeps all three. A reset drops the move and stays. With two
    // moves and two undos one pair goes, leaving e2e4 and an undo.
    const Case cases[] = {
        {"move undo", {{"e2e4", ckMove}, {"undo", ckUndo}}, {}},
        {"move level undo",
         {{"e2e4", ckMove}, {"level 40 5 0", ckOther}, {"undo", ckUndo}},
         {"level 40 5 0"}},
        {"move go undo", {{"e2e4", ckMove}, {"go", ckSearch}, {"undo", ckUndo}}, {"e2e4", "go", "undo"}},
        {"move new", {{"e2e4", ckMove}, {"new", ckReset}}, {"new"}},
        {"move edit", {{"e2e4", ckMove}, {"edit\r\n#\r\n.\r\n", ckReset}}, {"edit\r\n#\r\n.\r\n"}},
        {"two moves two undos",
         {{"e2e4", ckMove}, {"e7e5", ckMove}, {"undo", ckUndo}, {"undo", ckUndo}},
         {"e2e4", "undo"}},
        {"plain", {{"xboard", ckOther}, {"new", ckReset}, {"post", ckOther}}, {"xboard", "new", "post"}},
    };
    for (const Case& c : cases) {
        TCommandBuffer buffer;
        for (const auto& [text, kind] : c.in) buffer.AddCommand(text, kind);
        EXPECT_EQ(Drain(buffer), c.out) << c.name;
        EXPECT_TRUE(buffer.Empty()) << c.name;
    }
}

TEST(TCommandBuffer, EmptyGivesEmptyText) {
    TCommandBuffer buffer;
    int kind = -1;
    EXPECT_EQ(buffer.ExecuteCommand(kind), "");
    buffer.AddCommand("go", ckSearch);
    // An empty answer is no lasting state: the same buffer serves the next command and sets its
    // kind.
    EXPECT_EQ(buffer.ExecuteCommand(kind), "go");
    EXPECT_EQ(kind, ckSearch);
}

}  // namespace
