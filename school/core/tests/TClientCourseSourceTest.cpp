// Course bases read through the database client: what the opener refuses
// (a missing base, a Moves field that is not a game) and what the data
// module makes of it.
#include <gtest/gtest.h>

#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "school/core/LangText.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "testing/TempFolder.h"
#include "vq41db.h"

namespace vqschool {
namespace {

class ClientCourseSource : public ::testing::Test {
protected:
    void SetUp() override {
        SetInterfaceTexts(true);
        vqclient::ClientHooks().MessageDlg = [this](const std::string& text, std::uint8_t, std::uint32_t) {
            dialogs_.push_back(text);
            return 1;
        };
    }
    void TearDown() override { vqclient::ClientHooks().MessageDlg = nullptr; }

    // A native base of one string field of meaning `moves`.
    void MakeBase(const std::string& name, const char* moves) {
        char empty[] = "";
        TExportPatternEntry entry{1, const_cast<char*>(moves), 0, empty, nullptr};
        const TExportPattern pattern{1, &entry};
        TDbBase* base = Base_BaseCreate(name.c_str(), &pattern, 0);
        ASSERT_NE(base, nullptr);
        Base_BaseDestroy(base);
    }

    vqtesting::TempFolder folder_{"vq-course-source"};
    vqclient::TDatabaseClient client_;
    std::vector<std::string> dialogs_;
};

TEST_F(ClientCourseSource, RefusesAMissingBaseAndAMovesFieldThatIsNoGame) {
    EXPECT_THROW(TClientCourseSource(folder_ / "missing"), std::exception);
    MakeBase(folder_ / "strings", "~22");
    try {
        TClientCourseSource source(folder_ / "strings");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "its Moves field is not a game field");
    }
    // The base was closed again: it can be erased.
    EXPECT_NO_THROW(Base_BaseErase((folder_ / "strings").c_str(), 0));
}

TEST_F(ClientCourseSource, TheDataModuleReportsABaseThatDoesNotOpenOnce) {
    MakeBase(folder_ / "strings", "~22");
    TCourseCfg cfg;
    cfg.CourseBases = {folder_ / "strings.rvx", folder_ / "missing.rvx"};
    cfg.ContentsFiles.clear();
    std::vector<std::string> messages;
    TCourseData data(
        cfg, [&](const std::string& m) { messages.push_back(m); }, ClientCourseBaseOpener());
    messages.clear();  // the contents files are missing too
    for (int n : {1, 1, 2}) EXPECT_EQ(data.GetCourseBase(n), nullptr) << n;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "Unable to open course base " + folder_ / "strings" + ": its Moves field is not a game field");
    EXPECT_EQ(messages[1].rfind("Unable to open course base " + folder_ / "missing", 0), 0u) << messages[1];
}

}  // namespace
}  // namespace vqschool
