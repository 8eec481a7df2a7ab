/*
 * Checks the buffers and the modified flag of the base record: input and output start at 2048
 * bytes, grow separately and return to that size on Reset. A small descendant shows that Reset
 * also reaches overridden flag clearing.
 */
#include "trees/TStdRec.h"

#include <gtest/gtest.h>

using vqtrees::TBitStream;
using vqtrees::TStdRec;

namespace {

// A descendant that keeps a modified flag of its own, as the tree records do.
class TCountingRec : public TStdRec {
public:
    void ClearModified() override {
        TStdRec::ClearModified();
        ownFlags = 0;
    }
    int ownFlags = 5;
};

TEST(StdRec, EnsureBufferSizeRoundsToSixteen) {
    // A request within the current size keeps the buffer. A larger one gets (n / 16 + 1) * 16
    // bytes, so an exact multiple gains a further 16: 4096 gives 4112.
    const struct {
        int32_t n, size;
        bool replaced;
    } cases[] = {
        {100, 2048, false}, {2048, 2048, false}, {2049, 2064, true}, {4096, 4112, true}, {4100, 4112, true}};
    for (auto c : cases) {
        TStdRec r;
        const uint32_t* before = r.InputBuffer();
        r.EnsureBufferSize(c.n);
        EXPECT_EQ(r.InputSize(), c.size) << "n = " << c.n;
        EXPECT_EQ(r.InputBuffer() != before, c.replaced) << "n = " << c.n;
        EXPECT_EQ(r.OutputSize(), 2048) << "n = " << c.n;
    }
}

TEST(StdRec, ResetGivesBackBuffersGrownByAPack) {
    TCountingRec r;
    TBitStream s;
    r.WriteToOutput(s);
    // 600 words take 2400 bytes, so the output must outgrow its 2048 while it is being written.
    for (int i = 0; i < 600; ++i) {
        ASSERT_NE(s.EnsureRoom(4), 2);
        s.WriteBits(static_cast<uint32_t>(i), 32);
    }
    EXPECT_GT(r.OutputSize(), 2048);
    EXPECT_EQ(r.OutputBuffer()[599], 599u);
    r.EnsureBufferSize(5000);
    r.SetModified();
    EXPECT_TRUE(r.GetModified());

    r.Reset();
    EXPECT_EQ(r.OutputSize(), 2048);
    EXPECT_EQ(r.InputSize(), 2048);
    EXPECT_FALSE(r.GetModified());
    EXPECT_EQ(r.ownFlags, 0) << "Reset runs the descendant's ClearModified";
}

TEST(StdRec, ModifiedFlagAndBaseDefaults) {
    TStdRec a, b;
    EXPECT_FALSE(a.GetModified());
    EXPECT_EQ(a.ReadMask(), 1u);
    EXPECT_EQ(a.GetText(), "");
    // Even with nothing to merge, the base method marks the record as modified.
    a.MergeFrom(b);
    EXPECT_TRUE(a.GetModified());
    a.ClearModified();
    EXPECT_FALSE(a.GetModified());
}

}  // namespace
