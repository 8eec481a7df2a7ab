// The integer stack: copies on push, node reuse on pop.
#include <gtest/gtest.h>

#include "db/records/trees/TIntStack.h"

namespace vqdb {
namespace {

// Checks a stack of integers kept as a chain of nodes. Push gives the new node the current top
// value, Pop stops at the first node, and popped nodes stay in the chain for later pushes to take
// over.
TEST(TIntStack, PushCopiesTheTopAndPopStopsAtTheHead) {
    TIntStack stack;
    EXPECT_EQ(stack.GetTop(), 0);
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), 0);
    EXPECT_EQ(stack.ChainLength(), 1);

    stack.SetTop(5);
    stack.Push();
    EXPECT_EQ(stack.GetTop(), 5);
    stack.SetTop(7);
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), 5);
    stack.Push();
    EXPECT_EQ(stack.GetTop(), 5) << "a reused node takes the copy, not its stale 7";
}

TEST(TIntStack, ReusesNodesAndResetsToOneNode) {
    TIntStack stack;
    for (int i = 0; i < 3; ++i) {
        stack.Push();
        stack.SetTop(i + 1);
    }
    // The first node plus three pushed ones. The same 4 after the pops and the second round of
    // pushes shows that no node was added.
    EXPECT_EQ(stack.ChainLength(), 4);
    for (int i = 0; i < 3; ++i) stack.Pop();
    EXPECT_EQ(stack.GetTop(), 0);
    for (int i = 0; i < 3; ++i) stack.Push();
    EXPECT_EQ(stack.ChainLength(), 4);
    // The reused nodes last held 1, 2 and 3, so a 0 means that each push copied the value below
    // it.
    EXPECT_EQ(stack.GetTop(), 0);

    stack.Clear();
    // Clear drops the first node too, and Reset puts one back with value 0.
    EXPECT_EQ(stack.ChainLength(), 0);
    stack.Reset();
    EXPECT_EQ(stack.ChainLength(), 1);
    EXPECT_EQ(stack.GetTop(), 0);
}

}  // namespace
}  // namespace vqdb
