// The tablebase engine: its analysis reports the three best moves' lines,
// worst first; outside the tables it reports nothing; other commands change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
#include "testing/TempFolder.h"

namespace {

using namespace enginetest;
using tbtest::LineOf;

// The tablebase engine with a sentinel to wait on and a record of the
// replies that reached its handler.
class SyncedTbEngine : public SyncedEngine<TEGTBEngine> {
public:
    using SyncedEngine::SyncedEngine;

    // Returns a copy made under the lock, so the test can read it while the engine's handler may
    // still be adding entries.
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
    // Mutable because the const reader above has to lock it too.
    mutable std::mutex mutex_;
    std::vector<std::int32_t> variantParams_;
};

// Every move of the variation text is legal in turn from the position.
bool LineIsLegal(const std::string& fen, const std::string& text) {
    auto line = LineOf(fen);
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        TMoveCode move;
        // Zero means the word was found as a move; any other result ends the check. An empty text
        // passes, so callers test for that separately.
        if (line->FindMoveByText(word, move) != 0) return false;
        // The move must be played before the next word is read, as each word is looked up in the
        // position reached so far.
        line->AddRebuiltMove(move);
    }
    return true;
}

class TEGTBEngineTest : public ::testing::Test {
protected:
    void SetUp() override { vqtesting::RequireInstalled({tbtest::kTableFolder + "kqk.gtb.cp4"}, false); }

    TEnginePtr<SyncedTbEngine> Start() {
        // The last path component is a filler name: the engine takes the folder in front of it, as
        // the TableFolder check shows.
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

    // A fixture member, so it outlives the engine that each test holds as a local.
    RecordingMonitor monitor_;
};

TEST_F(TEGTBEngineTest, AnalyzeReportsThreeBestLinesBestLast) {
    const std::string fen = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
    auto engine = Start();
    EXPECT_EQ(engine->TableFolder(), tbtest::kTableFolder);
    ASSERT_TRUE(engine->PostSetBoard(fen));
    ASSERT_TRUE(engine->PostCommand(cmAnalyze));
    // Returns once the commands posted so far are handled. Replies posted during the analysis may
    // be queued behind this sentinel, so a second one has to follow them.
    engine->Sync();
    engine->Sync();  // the replies posted while analysing
    const std::vector<Recorded> variants = Variants();
    // Stops the test on a wrong count, before the loop compares neighbours.
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_EQ(engine->VariantParams(), (std::vector<std::int32_t>{1, 1, 1}));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        // White has the queen and the move, so even the worst of the three lines must score as a
        // win.
        EXPECT_GT(variants[i].Score, 0) << i;
        if (i > 0) {
            // Equal scores are allowed, since different moves can be equally good.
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
    // Six men, kings included. Both Sync calls are needed here as well, or a late report would be
    // missed and the test would pass wrongly.
    ASSERT_TRUE(engine->PostSetBoard("4k2r/8/8/8/8/8/8/1NBQK3 w - - 0 1"));
    ASSERT_TRUE(engine->PostCommand(cmAnalyze));
    engine->Sync();
    engine->Sync();
    EXPECT_TRUE(Variants().empty());
    // Back to a position that gave three reports under cmAnalyze, so silence now comes from the
    // commands and not from the board.
    ASSERT_TRUE(engine->PostSetBoard("8/8/8/4k3/8/8/8/3QK3 w - - 0 1"));
    for (const int code : {cmGo, cmForceMove, cmPonder, cmEGTB, cmUndo})
        ASSERT_TRUE(engine->PostCommand(code)) << code;
    engine->Sync();
    EXPECT_TRUE(Variants().empty());
    EXPECT_FALSE(engine->IsBusy());
}

// A folder the engine cannot analyse with: no start, and the reason names
// the folder, or the refused file; tables beside a damaged one still serve.
TEST_F(TEGTBEngineTest, MissingEmptyOrDamagedTablesNameTheirFault) {
    vqtesting::TempFolder folder("vq-egtb");
    const std::string empty = folder / "empty", zeros = folder / "zeros", mixed = folder / "mixed";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(zeros);
    std::filesystem::create_directories(mixed);
    // Zero bytes stored under a real table's file name: the file is found in the folder but
    // refused when it is read.
    const std::string noise(9443, '\0');
    std::ofstream(zeros + "/kqk.gtb.cp4", std::ios::binary) << noise;
    std::ofstream(mixed + "/kqk.gtb.cp4", std::ios::binary) << noise;
    // One sound table is enough for the engine to start, while the damaged one beside it is still
    // named in a message.
    std::filesystem::copy_file(tbtest::kTableFolder + "krk.gtb.cp4", mixed + "/krk.gtb.cp4");
    const struct {
        const char* Name;
        std::string Folder;
        bool Starts;
        std::string Named;  // in the start error, or in a message shown
    } cases[] = {
        {"missing folder", folder / "missing", false,
         "tablebase folder " + (folder / "missing") + " is missing"},
        {"empty folder", empty, false, "no tablebase files in " + empty},
        {"only a damaged table", zeros, false, "no usable tablebase in " + zeros},
        {"a damaged table beside a sound one", mixed, true,
         "tablebase file " + mixed + "/kqk.gtb.cp4 is refused (damaged or unreadable)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        // The hook keeps a reference to this round's list, so it has to be removed before the list
        // goes out of scope.
        SetShowErrorHook([&shown](std::string_view, std::string_view text) { shown.emplace_back(text); });
        auto engine = TEngine::Create<TEGTBEngine>(c.Folder + "/any", "tablebases", 16, tbtest::Library());
        EXPECT_EQ(engine->WaitUntilRunning(kHangBound), c.Starts) << c.Name;
        if (!c.Starts) {
            EXPECT_EQ(engine->StartError(), c.Named) << c.Name;
        }
        // The engine goes first, while the hook is still set, so messages from its shutdown are
        // also caught.
        engine.reset();
        SetShowErrorHook({});
        // Checked for failed starts too: the reason is both kept as the start error and shown.
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.Named), shown.end()) << c.Name;
    }
}

TEST_F(TEGTBEngineTest, KindFiveOfTheClassTableIsTheTablebaseEngine) {
    EXPECT_EQ(kEngineClasses[5].ClassName, "TEGTBEngine");
    // Goes through the factory, so the table's entry and the object really built are both checked.
    auto engine = CreateEngineOfKind(5, tbtest::kTableFolder + "any", "tablebases", 16);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(dynamic_cast<TEGTBEngine*>(engine.get()), nullptr);
}

}  // namespace
