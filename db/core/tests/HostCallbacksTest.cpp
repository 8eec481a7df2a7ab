// Progress reporting through the host's callbacks and its thinning rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/tests/HostRecorder.h"

namespace vqdb {
namespace {

using test::HostRecorder;
using Progress = test::HostTest;
using Log = std::vector<std::string>;

TEST_F(Progress, StepsAreThinnedByTheStep) {
    HostRecorder::RegisterProgress();
    EXPECT_EQ(ProgressStart("Searching ...", 100), 0);
    for (int position : {0, 50, 99, 100, 150, 200, 120, 299, 300}) EXPECT_EQ(ProgressStep(position, 1000), 0);
    EXPECT_EQ(ProgressEnd(), 0);
    EXPECT_EQ(HostRecorder::progress,
              (Log{"start Searching ... 1", "step 100/1000", "step 200/1000", "step 300/1000", "end"}));
}

TEST_F(Progress, EachStartRestartsFromZeroAndValuesShareTheRule) {
    HostRecorder::RegisterProgress();
    ProgressStart("a", 10);
    ProgressStep(500, 0);
    ProgressStart("b", 10);
    ProgressStepValue(9, 20, 1);
    ProgressStepValue(10, 20, 2);
    ProgressStep(19, 20);
    ProgressStep(20, 20);
    EXPECT_EQ(HostRecorder::progress,
              (Log{"start a 1", "step 500/0", "start b 1", "value 10/20 2", "step 20/20"}));
}

TEST_F(Progress, StepZeroReportsEveryCallNotGoingBack) {
    HostRecorder::RegisterProgress();
    ProgressStart("z", 0);
    for (int position : {0, 0, 3, 2, 3}) ProgressStep(position, 5);
    EXPECT_EQ(HostRecorder::progress, (Log{"start z 1", "step 0/5", "step 0/5", "step 3/5", "step 3/5"}));
}

TEST_F(Progress, NonzeroStepAnswerCancels) {
    HostRecorder::RegisterProgress();
    HostRecorder::answer = 1;
    ProgressStart("x", 1);
    EXPECT_EQ(ProgressStep(0, 9), 0);  // not reported: no answer
    EXPECT_EQ(ProgressStep(1, 9), 1);
    EXPECT_EQ(ProgressStepValue(2, 9, 4), 1);
}

TEST_F(Progress, WithoutCallbacksEveryReporterGivesZero) {
    EXPECT_EQ(ProgressStart("x", 0), 0);
    EXPECT_EQ(ProgressStep(5, 9), 0);
    EXPECT_EQ(ProgressStepValue(6, 9, 1), 0);
    EXPECT_EQ(ProgressEnd(), 0);
    EXPECT_EQ(ShowMessageDlg("question", 0, 0x14), 0);
    TreeProgressStart(0);
    TreeProgressStep(7, 1);
    EXPECT_EQ(TreeProgressCall(1, 2), 0);
}

TEST_F(Progress, TreeMessagesAndDialogAnswers) {
    SetTreeMessageFunctionPtr(HostRecorder::OnTree);
    SetMessageDlg(HostRecorder::OnDialog);
    TreeProgressStart(5000);
    TreeProgressStep(4999, 1);
    TreeProgressStep(5000, 2);
    HostRecorder::answer = 3;
    EXPECT_EQ(TreeProgressCall(8, 9), 3);
    EXPECT_EQ(ShowMessageDlg("free space?", 0, 0x14), 3);
    EXPECT_EQ(HostRecorder::progress, (Log{"tree -1 0", "tree 5000 2", "tree 8 9"}));
    EXPECT_EQ(HostRecorder::dialogs, (Log{"0 20 free space?"}));
}

TEST_F(Progress, SettersReturnAndReplaceTheirCallbacks) {
    EXPECT_EQ(SetErrorFunction(HostRecorder::OnError), &HostRecorder::OnError);
    EXPECT_EQ(SetMessageDlg(HostRecorder::OnDialog), &HostRecorder::OnDialog);
    EXPECT_EQ(SetTreeMessageFunctionPtr(HostRecorder::OnTree), &HostRecorder::OnTree);
    EXPECT_EQ(SetMessageDlg(nullptr), nullptr);
    EXPECT_EQ(ShowMessageDlg("gone", 1, 4), 0);
    EXPECT_TRUE(HostRecorder::dialogs.empty());
}

TEST_F(Progress, RunEndsAlsoWhenAnErrorUnwinds) {
    HostRecorder::RegisterProgress();
    EXPECT_THROW(
        {
            TProgressRun run(GetMessageText(930).c_str(), 10);
            ProgressStep(10, 20);
            Error(Err::ArrayErrorReadingFile);
        },
        fException);
    // The second start callback is kept but never called.
    EXPECT_EQ(HostRecorder::progress, (Log{"start Searching ... 1", "step 10/20", "end"}));
}

}  // namespace
}  // namespace vqdb
