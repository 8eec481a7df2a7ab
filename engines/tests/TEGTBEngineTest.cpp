// The tablebase engine: its analysis reports the three best moves' lines,
// worst first; outside the tables it reports nothing; other commands change
// nothing.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TRules.h"
#include "engines/EngineClasses.h"
#include "engines/TEGTBEngine.h"
#include "engines/tests/FakeEngine.h"
#include "engines/tests/TbFixture.h"
#include "testing/RequireTool.h"

namespace {

using namespace enginetest;
using tbtest::LineOf;

// The tablebase engine with a sentinel to wait on and a record of the
// replies that reached its handler.
class SyncedTbEngine : public SyncedEngine<TEGTBEngine> {
public:
    using SyncedEngine::SyncedEngine;

    std::vector<std::int32_t> VariantParams() const {
        std::lock_guard lock(mutex_);
        return variantParams_;
    }

protected:
    void Taken(const TEngineMessage& m) override {
        if (m.Msg != WM_ENGINE_RESP_VARIANT) return;
        std::lock_guard lock(mutex_);
        variantParams_.push_back(m.WParam);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::int32_t> variantParams_;
};

// Every move of the variation text is legal in turn from the position.
bool LineIsLegal(const std::string& fen, const std::string& text) {
    auto line = LineOf(fen);
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        TMoveCode move;
        if (line->FindMoveByText(word, move) != 0) return false;
        line->AddRebuiltMove(move);
    }
    return true;
}

class TEGTBEngineTest : public ::testing::Test {
protected:
    void SetUp() override { vqtesting::RequireInstalled({tbtest::kTableFolder + "kqk.gtb.cp4"}, false); }

    TEnginePtr<SyncedTbEngine> Start() {
        auto engine = TEngine::Create<SyncedTbEngine>(tbtest::kTableFolder + "any", "tablebases", 16,
                                                      tbtest::Library());
        engine->AttachMonitor(&monitor_);
        EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
        return engine;
    }

    std::vector<Recorded> Variants() const {
        std::vector<Recorded> out;
        for (const Recorded& r : monitor_.Reports())
            if (r.Flags == 0x3D) out.push_back(r);
        return out;
    }

    RecordingMonitor monitor_;
};

TEST_F(TEGTBEngineTest, AnalyzeReportsThreeBestLinesBestLast) {
    const std::string fen = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
    auto engine = Start();
    EXPECT_EQ(engine->TableFolder(), tbtest::kTableFolder);
    ASSERT_TRUE(engine->PostSetBoard(fen));
    ASSERT_TRUE(engine->PostCommand(cmAnalyze));
    engine->Sync();
    engine->Sync();  // the replies posted while analysing
    const std::vector<Recorded> variants = Variants();
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_EQ(engine->VariantParams(), (std::vector<std::int32_t>{1, 1, 1}));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_GT(variants[i].Score, 0) << i;
        if (i > 0) {
            EXPECT_GE(variants[i].Score, variants[i - 1].Score) << i;
        }
        EXPECT_TRUE(variants[i].HasLine);
        EXPECT_FALSE(variants[i].VariationText.empty()) << i;
        EXPECT_TRUE(LineIsLegal(fen, variants[i].VariationText)) << variants[i].VariationText;
    }
    EXPECT_FALSE(engine->IsBusy());
}

TEST_F(TEGTBEngineTest, OutsideTheTablesAndOtherCommandsReportNothing) {
    auto engine = Start();
    ASSERT_TRUE(engine->PostSetBoard("4k2r/8/8/8/8/8/8/1NBQK3 w - - 0 1"));
    ASSERT_TRUE(engine->PostCommand(cmAnalyze));
    engine->Sync();
    engine->Sync();
    EXPECT_TRUE(Variants().empty());
    ASSERT_TRUE(engine->PostSetBoard("8/8/8/4k3/8/8/8/3QK3 w - - 0 1"));
    for (const int code : {cmGo, cmForceMove, cmPonder, cmEGTB, cmUndo})
        ASSERT_TRUE(engine->PostCommand(code)) << code;
    engine->Sync();
    EXPECT_TRUE(Variants().empty());
    EXPECT_FALSE(engine->IsBusy());
}

TEST_F(TEGTBEngineTest, KindFiveOfTheClassTableIsTheTablebaseEngine) {
    EXPECT_EQ(kEngineClasses[5].ClassName, "TEGTBEngine");
    auto engine = CreateEngineOfKind(5, tbtest::kTableFolder + "any", "tablebases", 16);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(dynamic_cast<TEGTBEngine*>(engine.get()), nullptr);
}

}  // namespace
