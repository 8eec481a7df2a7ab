// The binding to VQ41DB through the shared library itself: meanings, base
// type texts and lists, errors as EDBEngine, dialogs and progress without a
// window.
#include <gtest/gtest.h>

#include <optional>

#include "client/DbBinding.h"
#include "client/EDBEngine.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "client/TProgressSink.h"
#include "vq41db.h"

namespace vqclient {
namespace {

// Checks the binding by calling its wrappers and the callbacks meant for the library directly,
// without a window. Each test makes its own TDatabaseClient, because a second one alongside it is
// refused. That client also decides how library errors arrive: as exceptions while it lives, as
// null results after it has gone. Dialog hooks and the progress sink are global state that refers
// to locals of a test, so these are detached before the test ends.
TEST(DbBinding, MeaningsBetweenLibraryAndTrainer) {
    TDatabaseClient client;
    struct Case {
        std::int32_t library;
        std::uint8_t trainer;
    };
    // Library numbers lie one above the trainer's: 1 gives 0 and 22 gives 21. The values tried
    // outside 1 to 22 all give 22, the trainer's number for no known meaning.
    const Case fromLibrary[] = {{-3, 22}, {0, 22}, {1, 0}, {22, 21}, {23, 22}, {99, 22}};
    for (const Case& c : fromLibrary)
        EXPECT_EQ(MeaningFromLibrary(c.library), c.trainer) << "library " << c.library;
    for (int m = 0; m < kMeaningCount; ++m)
        EXPECT_EQ(MeaningFromLibrary(MeaningToLibrary(static_cast<std::uint8_t>(m))), m) << "trainer " << m;

    struct Name {
        const char* name;
        std::uint8_t meaning;
    };
    // The digits after "~" are a library number, so "~5" gives 4. "~3x" shows that trailing text
    // is ignored. A missing "~", missing digits or a number out of range, such as "~99", gives 22.
    const Name names[] = {{"~5", 4}, {"~3x", 2}, {"~", 22}, {"Name", 22}, {"16", 22}, {"~99", 22}, {"~1", 0}};
    for (const Name& n : names) EXPECT_EQ(ClientMeaningFromName(n.name), n.meaning) << n.name;

    // Meaning 22 keeps the name it is given. A known meaning drops that name and is packed as "~"
    // and its library number, 4 becoming "~5".
    EXPECT_EQ(ClientPackMeaningName(22, "Opening"), "Opening");
    EXPECT_EQ(ClientPackMeaningName(4, "anything"), "~5");
    EXPECT_EQ(ClientMeaningName(13), LibraryText(Field_MeaningName(14)));
    EXPECT_FALSE(ClientMeaningName(13).empty());
}

TEST(DbBinding, BaseTypeTextsAreCopiesAndListsFollowTheFlags) {
    TDatabaseClient client;
    // Held across the next library call and compared only afterwards, so a text that was merely
    // pointed to and then replaced would show up.
    const std::string name0 = BaseTypeName(0);
    const std::string ext2 = BaseTypeExtension(2);
    EXPECT_EQ(ext2, ".pgn");
    EXPECT_EQ(name0, "Velmarquistovan for Windows");
    EXPECT_EQ(BaseTypeShortName(0), "VQ Win");

    struct Case {
        int list;
        std::vector<int> types;
    };
    const Case cases[] = {
        {1, {0, 1, 5}}, {2, {0, 1, 2, 3, 4, 5}}, {3, {0, 2}}, {4, {0, 2}}, {5, {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        const auto& list = client.BaseTypeList(c.list);
        // The counts are compared with a fatal assertion because the loop below indexes the list
        // by the expected length.
        ASSERT_EQ(list.Count(), c.types.size()) << "list " << c.list;
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            const int t = c.types[i];
            EXPECT_EQ(list[i], std::to_string(t) + "?" + BaseTypeExtension(t) + "?" + BaseTypeName(t))
                << "list " << c.list << " line " << i;
        }
    }
    EXPECT_EQ(client.BaseTypeList(1)[0], "0?.rvx?Velmarquistovan for Windows");
}

TEST(DbBinding, FatalErrorsBecomeEDBEngineWhileTheClientLives) {
    // An optional lets the test end the client's life halfway and then repeat the failing call
    // without it.
    std::optional<TDatabaseClient> client(std::in_place);
    try {
        BaseTypeName(6);
        FAIL() << "no EDBEngine";
    } catch (const EDBEngine& e) {
        EXPECT_STREQ(e.what(), "Error # 901\nBASE: Unsupported base type");
    }
    EXPECT_EQ(BaseTypeExtension(0), ".rvx");  // the library goes on

    client.reset();
    // Type 6 again, this time through the raw export: with no client alive the same error gives a
    // null pointer instead of an exception.
    EXPECT_NO_THROW(EXPECT_EQ(Core_BaseTypeNameStr(6), nullptr));
    // The first object is unwound when the second one throws, so no client is left behind for the
    // next test.
    EXPECT_THROW(TDatabaseClient again; TDatabaseClient second, std::logic_error);
}

TEST(DbBinding, DialogsGoThroughTheHooks) {
    TDatabaseClient client;
    std::vector<std::pair<std::string, std::uint32_t>> shown;
    ClientHooks().MessageDlg = [&](const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
        shown.emplace_back(text + "/" + std::to_string(kind), buttons);
        return (buttons & mbAbort) ? 3 : 1;
    };
    // Bits 11 and 20 are added to the mask 0x14 and must not reach the hook, which sees 0x14
    // alone. The hook's answer 3 comes back unchanged.
    EXPECT_EQ(OnLibraryMessageDlg("Stop?", 3, 0x14 | (1 << 11) | (1 << 20)), 3);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Stop?/3");
    EXPECT_EQ(shown[0].second, 0x14u);
    ClientHooks().MessageDlg = nullptr;
    // Without a hook nobody can answer, and the result is 0.
    EXPECT_EQ(OnLibraryMessageDlg("Nobody", 1, 4), 0);
}

TEST(DbBinding, ProgressAndTreeMessagesWithoutListeners) {
    TDatabaseClient client;
    ASSERT_EQ(ProgressSink(), nullptr);
    // With no sink the callbacks answer 0, the same value as a sink that does not cancel.
    EXPECT_EQ(OnProgressBegin("text", 1), 0);
    EXPECT_EQ(OnProgressStep(5, 10), 0);
    EXPECT_EQ(OnProgressStepValue(5, 10, 3), 0);
    EXPECT_EQ(OnProgressEnd(), 0);
    EXPECT_EQ(OnTreeMessage(-1, 0), 0);

    std::vector<std::pair<int, int>> tree;
    TreeMessageEvent() = [&](std::int32_t a, std::int32_t b) { tree.emplace_back(a, b); };
    OnTreeMessage(-1, 0);
    OnTreeMessage(7, 9);
    EXPECT_EQ(tree, (std::vector<std::pair<int, int>>{{-1, 0}, {7, 9}}));
}

// A sink that answers cancel from the third step on.
class TCountingSink : public TProgressSink {
public:
    void Begin(const std::string& text, std::int32_t) override { log += "begin " + text + ";"; }
    void BeginHourglass(const std::string& text, std::int32_t) override { log += "hourglass " + text + ";"; }
    bool Step(std::int32_t c, std::int32_t t) override {
        log += std::to_string(c) + "/" + std::to_string(t) + ";";
        // The counter is raised before the comparison: calls one and two give false, the third
        // gives true.
        return ++steps > 2;
    }
    bool StepValue(std::int32_t c, std::int32_t t, std::int32_t v) override {
        log += std::to_string(c) + "/" + std::to_string(t) + "=" + std::to_string(v) + ";";
        return false;
    }
    void End() override { log += "end;"; }
    std::string log;
    int steps = 0;
};

TEST(DbBinding, ProgressCallbacksReachTheSink) {
    TDatabaseClient client;
    TCountingSink s;
    SetProgressSink(&s);
    OnProgressBegin("Sorting", 1);
    OnProgressBeginHourglass("Wait", 1);
    // Elements of a braced list are evaluated from left to right, so the sink sees steps 1, 2 and
    // 3 in this order and the third answer is the cancelling one.
    const int answers[] = {OnProgressStep(1, 3), OnProgressStep(2, 3), OnProgressStep(3, 3)};
    OnProgressStepValue(4, 5, 6);
    OnProgressEnd();
    // The sink is a local variable, so the global pointer must be cleared before it goes out of
    // scope.
    SetProgressSink(nullptr);
    EXPECT_EQ(answers[0], 0);
    EXPECT_EQ(answers[2], 1);
    EXPECT_EQ(s.log, "begin Sorting;hourglass Wait;1/3;2/3;3/3;4/5=6;end;");
}

}  // namespace
}  // namespace vqclient
