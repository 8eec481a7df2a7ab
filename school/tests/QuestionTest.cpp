// The question panel on its own: numeric choices under fixed draws, typed
// answers, the layout of question, answers, edit box and button, the result
// timer, and answers given while a result shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <random>
#include <set>

#include "platform/Graphics.h"
#include "platform/TCanvas.h"
#include "school/TQuestion.h"

namespace vqschool {
namespace {

// Declared ahead because the constructor of Question calls it before its definition below.
void Fill(TCourseGameQuestion& q, const std::string& text, std::vector<std::string> answers, bool typed);

// A question worth 10 with penalty 5.
struct Question : TCourseGameQuestion {
    Question(const std::string& text, std::vector<std::string> answers, bool typed) {
        Fill(*this, text, std::move(answers), typed);
    }
};

// RightAnswer is not set here. The tests that click answers without setting it rely on its
// default, which makes the first answer the right one.
void Fill(TCourseGameQuestion& q, const std::string& text, std::vector<std::string> answers, bool typed) {
    q.Question = {text};
    q.Answers = std::move(answers);
    q.TypedAnswer = typed ? 1 : 0;
    q.Points = 10;
    q.Penalty = 5;
}

// Draw rules: always the least, always the greatest, and seeded sequences.
std::vector<std::pair<std::string, TRandomDraw>> Draws() {
    // A draw gets n and returns a number from 0 to n - 1. The two constant draws reach both ends
    // of that range, and they would hang any code that draws again until it gets a different
    // number.
    std::vector<std::pair<std::string, TRandomDraw>> draws = {
        {"least", [](int) { return 0; }},
        {"greatest", [](int n) { return n - 1; }},
    };
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        // The generator is shared so that copies of the draw function continue one sequence; a
        // copy with its own generator would repeat the same numbers.
        auto generator = std::make_shared<std::mt19937>(seed);
        draws.emplace_back("seed " + std::to_string(seed), [generator](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(*generator);
        });
    }
    return draws;
}

// MakeNumericChoices turns a typed whole number into a choice of three different numbers, one of
// them the answer. The largest answer here is 715827882, whose triple 2147483646 still fits a
// signed 32-bit integer. Its upper bound, four times the answer, does not, hence the long long
// values.
TEST(QuestionTest, NumericAnswersBecomeThreeDistinctChoices) {
    const struct {
        const char* Answer;
        long long Value;
        long long Highest;
    } cases[] = {
        {"4", 4, 16}, {"20", 20, 64}, {" 7 ", 7, 28}, {"0", 0, 4}, {"715827882", 715827882, 4LL * 715827882},
    };
    for (const auto& c : cases)
        for (const auto& [name, draw] : Draws()) {
            const std::string what = std::string(c.Answer) + ", " + name;
            for (int round = 0; round < 20; ++round) {
                // Each round needs a new question, since a converted one is no longer typed and
                // would be refused. Only the seeded draws differ from round to round.
                Question q("How many?", {c.Answer}, true);
                ASSERT_TRUE(MakeNumericChoices(q, draw)) << what;
                EXPECT_EQ(q.TypedAnswer, 0) << what;
                ASSERT_EQ(q.Answers.size(), 3u) << what;
                std::set<long long> values;
                for (const std::string& a : q.Answers) values.insert(std::stoll(a));
                EXPECT_EQ(values.size(), 3u) << what;
                // The choices start at 1, except that 0 may appear when it is the answer itself.
                EXPECT_GE(*values.begin(), std::min(c.Value, 1LL)) << what;
                EXPECT_LE(*values.rbegin(), c.Highest) << what;
                ASSERT_GE(q.RightAnswer, 1) << what;
                ASSERT_LE(q.RightAnswer, 3) << what;
                // RightAnswer counts from 1, the vector from 0.
                EXPECT_EQ(std::stoll(q.Answers[static_cast<std::size_t>(q.RightAnswer - 1)]), c.Value)
                    << what;
            }
        }
}

// A refused question must come back unchanged, still typed if it was typed. 715827883 is the first
// number too large: its triple, 2147483649, is past the signed 32-bit limit of 2147483647. Signs,
// letters and empty text are refused as well.
TEST(QuestionTest, OtherTypedAnswersStayTyped) {
    const struct {
        const char* Answer;
        bool Typed;
    } cases[] = {
        {"123456789012", true},  // three times it needs more than 32 bits
        {"715827883", true},    {"f7", true}, {"4a", true},
        {"-4", true},           {"", true},   {"4", false},  // a choice question is left alone
    };
    for (const auto& c : cases) {
        Question q("Which?", {c.Answer}, c.Typed);
        EXPECT_FALSE(MakeNumericChoices(q, [](int) { return 0; })) << c.Answer;
        EXPECT_EQ(q.Answers, std::vector<std::string>{c.Answer}) << c.Answer;
        EXPECT_EQ(q.TypedAnswer, c.Typed ? 1 : 0) << c.Answer;
    }
    Question none("Which?", {}, true);
    EXPECT_FALSE(MakeNumericChoices(none, [](int) { return 0; }));
}

// Both sides are normalised before they are compared: letters become capitals, spaces go, and a
// separator or a run of them becomes one comma. So "e4..d5" equals "E4,D5", but "E4 D5" becomes
// "E4D5", which "e4d5" matches and "e4; d5" does not.
TEST(QuestionTest, TypedAnswersAreComparedNormalised) {
    const struct {
        const char* Typed;
        const char* Answer;
        bool Right;
    } cases[] = {
        {"e4; d5", "E4, D5", true}, {"e4; d5", "E4 D5", false}, {"e4d5", "E4 D5", true},
        {"E4|D5", "e4,d5", true},   {"  f7 ", "f7", true},      {"", "f7", false},
        {"e4 : d5", "E4,D5", true}, {"e4..d5", "E4,D5", true},  {"e4/d5", "e4, d5", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchTypedAnswer(c.Typed, {c.Answer}) != 0, c.Right) << c.Typed << " / " << c.Answer;
    // The result is the answer's position counted from 1, and 0 means no match. Here " F7 " at
    // position 2 comes before the exact "f7" at 3.
    EXPECT_EQ(MatchTypedAnswer("f7", {"g7", " F7 ", "f7"}), 2) << "the first equal answer";
    for (const char* typed : {"", "f7", " "}) EXPECT_EQ(MatchTypedAnswer(typed, {}), 0) << "no answers";
    EXPECT_EQ(NormalizeTypedAnswer("e4; d5"), "E4,D5");
}

// A panel with its callbacks counted.
struct Rig {
    // The callbacks append one letter each, so the log shows their order as well as their number:
    // R right, W wrong, D result shown, C continue. They capture this, so a Rig must not be copied
    // or moved.
    Rig() {
        panel.SetBounds(0, 0, 300, 320);
        panel.Random = [](int) { return 0; };
        panel.btDontKnow.Caption = "I don't know";
        panel.OnRight = [this] { log += "R"; };
        panel.OnWrong = [this] { log += "W"; };
        panel.OnResultShown = [this] { log += "D"; };
        panel.OnContinue = [this] { log += "C"; };
    }
    TQuestion panel;
    std::string log;
};

// The first row below the control, one more than what QRect::bottom() gives.
int Bottom(const vqplatform::TControl& c) {
    return c.Top() + c.Height();
}

// The layout runs downwards from the question: a gap of 10, the answers with no gap between them,
// then 12 above the button.
TEST(QuestionTest, ChoicesAreStackedBelowTheQuestion) {
    Rig rig;
    Question q("What is this opening called?", {"Spanish Game", "Italian Game", "Scotch Game"}, false);
    rig.panel.ShowQuestion(q);
    TQuestion& p = rig.panel;
    ASSERT_TRUE(p.Showing());
    ASSERT_EQ(p.AnswerLabels().size(), 3u);
    EXPECT_EQ(p.Edit(), nullptr);
    const int width = p.Width() - 2 * p.Margins();
    EXPECT_EQ(p.QuestionLabel.Width(), width);
    EXPECT_EQ(p.QuestionLabel.Caption, "What is this opening called? ");
    int top = Bottom(p.QuestionLabel) + 10;
    const char* texts[] = {"  1. Spanish Game", "  2. Italian Game", "  3. Scotch Game"};
    for (std::size_t i = 0; i < 3; ++i) {
        const TQuestionLabel& label = *p.AnswerLabels()[i];
        EXPECT_EQ(label.Top(), top) << i;
        EXPECT_EQ(label.Left(), p.Margins()) << i;
        EXPECT_EQ(label.Width(), width) << i;
        EXPECT_EQ(label.Widget()->toolTip().toStdString(), std::to_string(i + 1));
        vqplatform::TRecordingCanvas canvas;
        const_cast<TQuestionLabel&>(label).PaintOn(canvas);
        // Only the start of the recorded line is compared, so whatever follows the text does not
        // matter. The label paints from its own corner, not the panel's.
        const std::string drawn = "TextOut 0,0 \"" + std::string(texts[i]) + "\"";
        EXPECT_TRUE(std::any_of(canvas.Lines().begin(), canvas.Lines().end(), [&](const std::string& l) {
            return l.rfind(drawn, 0) == 0;
        })) << texts[i];
        top = Bottom(label);
    }
    EXPECT_EQ(p.btDontKnow.Top(), top + 12);
    EXPECT_EQ(p.btDontKnow.Width(), 120);

    p.SetActivecolor(vqplatform::clNavy);
    for (const auto& label : p.AnswerLabels()) EXPECT_EQ(label->ActiveColor, vqplatform::clNavy);
}

// The eleventh answer is dropped. The ampersand must reach the screen as written instead of
// marking a shortcut letter.
TEST(QuestionTest, AtMostTenAnswersAndAnAmpersandIsShown) {
    Rig rig;
    std::vector<std::string> answers;
    for (int i = 1; i <= 11; ++i) answers.push_back("Answer & " + std::to_string(i));
    Question q("Which?", answers, false);
    rig.panel.ShowQuestion(q);
    ASSERT_EQ(rig.panel.AnswerLabels().size(), 10u);
    EXPECT_EQ(rig.panel.AnswerLabels()[9]->ShownText(), "  10. Answer & 10");

    Question empty("Nothing to choose", {}, false);
    // Showing a second question replaces the ten labels of the first without a call to
    // ClearAnswers.
    rig.panel.ShowQuestion(empty);
    EXPECT_TRUE(rig.panel.AnswerLabels().empty());
    EXPECT_TRUE(rig.panel.Showing()) << "only the button";
}

TEST(QuestionTest, TypedQuestionHasTheEditBoxBelowTheQuestion) {
    Rig rig;
    Question q("From which square?", {"f7"}, true);
    rig.panel.ShowQuestion(q);
    TQuestion& p = rig.panel;
    ASSERT_NE(p.Edit(), nullptr);
    EXPECT_TRUE(p.AnswerLabels().empty());
    EXPECT_EQ(p.Edit()->y(), Bottom(p.QuestionLabel) + 5);
    EXPECT_EQ(p.Edit()->width(), p.Width() - 2 * p.Margins());
    // QRect::bottom() is the last row inside the box, so 1 is added before the gap of 5.
    EXPECT_EQ(p.btDontKnow.Top(), p.Edit()->geometry().bottom() + 1 + 5);

    // Wrong: the box empties once the result has shown.
    p.Edit()->setText("g7");
    p.AnswerTyped();
    p.AnswerTyped();  // Enter again while the result shows
    EXPECT_EQ(rig.log, "W");
    EXPECT_EQ(p.Edit()->text(), "g7");
    p.ResultTimer.Fire();
    EXPECT_EQ(rig.log, "WD");
    EXPECT_EQ(p.Edit()->text(), "");
    p.Edit()->setText(" F7 ");
    p.AnswerTyped();
    EXPECT_EQ(rig.log, "WDR");
    // Two tries were made, one wrong and one right, so Answered does not count tries.
    EXPECT_EQ(p.Answered, 1);
    EXPECT_EQ(p.RightGiven, 1);
    // After a right answer the timer reports D and then C; after a wrong one it reports D alone
    // and the question stays open.
    p.ResultTimer.Fire();
    EXPECT_EQ(rig.log, "WDRDC");
}

// From an answer until ResultTimer fires, further input is dropped. Otherwise one question could
// be scored twice or left before its result has been seen.
TEST(QuestionTest, AnswersWhileTheResultShowsAreIgnored) {
    Rig rig;
    Question q("Which?", {"a", "b", "c"}, false);
    TQuestion& p = rig.panel;
    p.ShowQuestion(q);
    p.AnswerClick(2);
    EXPECT_TRUE(p.ResultShowing());
    EXPECT_EQ(p.ResultTimer.Interval(), 2500);
    p.AnswerClick(1);
    p.btDontKnowClick();
    EXPECT_EQ(rig.log, "W") << "a click and \"I don't know\" during the result do nothing";
    EXPECT_TRUE(p.Showing());
    p.ResultTimer.Fire();
    EXPECT_FALSE(p.ResultShowing());
    p.AnswerClick(1);
    EXPECT_EQ(rig.log, "WDR");
    p.btDontKnowClick();
    EXPECT_EQ(rig.log, "WDR") << "the earned points are kept";
    p.ResultTimer.Fire();
    EXPECT_EQ(rig.log, "WDRDC");

    // Freed while the result shows: the timer stops with it.
    Question typed("Which?", {"f7"}, true);
    p.ShowQuestion(typed);
    p.Edit()->setText("x");
    p.AnswerTyped();
    p.ClearAnswers();
    EXPECT_FALSE(p.ResultTimer.Enabled());
    EXPECT_EQ(p.Edit(), nullptr);
    EXPECT_FALSE(p.Showing());
}

// AnswerKey returns whether it took the key. Keys 1 to 9 pick the answer of that number and 0 the
// tenth, but only if that answer exists. For a typed question it must return false, or digits
// would never reach the edit box.
TEST(QuestionTest, AChoiceIsAnsweredByItsNumberKey) {
    const struct {
        const char* Name;
        std::vector<std::string> Answers;
        bool Typed;
        int Key;
        bool Taken;
        const char* Log;
    } cases[] = {
        {"right", {"a", "b", "c"}, false, Qt::Key_1, true, "R"},
        {"wrong", {"a", "b", "c"}, false, Qt::Key_3, true, "W"},
        {"no such answer", {"a", "b", "c"}, false, Qt::Key_4, false, ""},
        {"tenth by 0", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, false, Qt::Key_0, true, "W"},
        {"0 without a tenth", {"a", "b"}, false, Qt::Key_0, false, ""},
        {"a letter", {"a", "b", "c"}, false, Qt::Key_A, false, ""},
        {"typed: digits go to the edit box", {"f7"}, true, Qt::Key_1, false, ""},
    };
    for (const auto& c : cases) {
        Rig rig;
        Question q("Which?", c.Answers, c.Typed);
        q.RightAnswer = 1;
        rig.panel.ShowQuestion(q);
        EXPECT_EQ(rig.panel.AnswerKey(c.Key), c.Taken) << c.Name;
        EXPECT_EQ(rig.log, c.Log) << c.Name;
        // While the result shows, a second key is taken and ignored.
        if (c.Taken) {
            EXPECT_TRUE(rig.panel.AnswerKey(c.Key)) << c.Name;
            EXPECT_EQ(rig.log, c.Log) << c.Name;
        }
    }
    Rig hidden;
    EXPECT_FALSE(hidden.panel.AnswerKey(Qt::Key_1)) << "no question shows";
}

TEST(QuestionTest, DontKnowHidesThePanelAndGoesOn) {
    Rig rig;
    Question q("Which?", {"a", "b"}, false);
    rig.panel.ShowQuestion(q);
    // Clicking the button itself also tests its link to the handler. Giving up logs C at once,
    // with no W or D, and does not count as answered.
    rig.panel.btDontKnow.Click();
    EXPECT_EQ(rig.log, "C");
    EXPECT_FALSE(rig.panel.Showing());
    EXPECT_EQ(rig.panel.Answered, 0);
    EXPECT_TRUE(rig.panel.AnswerLabels().empty());
}

}  // namespace
}  // namespace vqschool
