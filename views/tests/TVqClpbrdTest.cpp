// The clipboard of game lines: the overflow and record questions answered
// in the program's message dialog, long and empty names, lines stored from
// mid-game and cut to their current position, pasting with the name, a
// seeded run against a model of the slots, and the written text of a cut
// line read by the outside PGN tool.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "platform/TModalDialog.h"
#include "testing/EcoReference.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"
#include "views/TVqClpbrd.h"

namespace vqviews {
namespace {

using vqchess::TLine;

// Two kings and a white pawn on e2, White to move. The tests play 1.e4 or 1.Kf1 from it, and its
// start differs from the initial position, which is what the record question depends on.
constexpr const char* kSetUpFen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

// A null fen leaves the new line at its default start. SetFEN has to come before ParseMovesText,
// because the moves are read from the start it sets. The line is handed back at its start, so a
// test that cuts in mid-game must first go to a ply.
std::unique_ptr<TLine> MakeLine(const char* fen, const char* moves) {
    auto line = std::make_unique<TLine>();
    if (fen) {
        EXPECT_EQ(line->SetFEN(fen), 1);
    }
    EXPECT_EQ(line->ParseMovesText(moves), 0) << moves;
    line->GoToStart();
    return line;
}

// The board's FEN begins with the text.
::testing::AssertionResult FenStarts(const TLine& line, const std::string& fen) {
    // Just the first fen.size() characters are compared, so an expected text may leave out the
    // move counters. A FEN shorter than the text compares unequal and fails.
    const std::string got = line.GetFEN();
    if (got.compare(0, fen.size(), fen) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << fen;
}

class TVqClpbrdTest : public ::testing::Test {
protected:
    // The hook set by Answer holds a pointer to this fixture, so it is taken out before the
    // fixture goes.
    void TearDown() override { vqplatform::SetModalDialogHook({}); }
    // Every question answered with that button ("frame": closed by the
    // frame); the dialog's title, buttons and message noted.
    void Answer(std::string how) {
        // The answer is captured by value, because the hook runs after Answer has returned.
        vqplatform::SetModalDialogHook([this, how](vqplatform::TModalDialog& d) {
            const QLabel* message = d.findChild<QLabel*>("Message");
            std::string seen = d.windowTitle().toStdString() + "|";
            for (const char* b : {"Yes", "No", "OK", "Cancel"})
                if (d.findChild<QWidget*>(b) != nullptr) seen += std::string(b) + " ";
            seen += "|" + (message ? message->text().toStdString() : std::string());
            // Noted before the dialog is closed, so the entry is there whichever way it ends.
            Asked.push_back(seen);
            if (how == "frame")
                vqplatform::CloseByFrame(d);
            else
                vqplatform::ClickNamed(d, QString::fromStdString(how));
        });
    }
    // Grows by one entry per dialog until a test clears it, so an extra question shows up as an
    // extra entry.
    std::vector<std::string> Asked;
};

// One clipboard runs through all the rows, so a row depends on the rows before it and their order
// matters.
TEST_F(TVqClpbrdTest, QuestionsAndSlotsAsATable) {
    TVqClpbrd clip;
    // The first two lines share the initial start but differ in moves, and the third has another
    // start. This shows that the record question goes by name and start, not by moves: "n2" with
    // 1.d4 still meets "n2" with 1.e4 e5.
    const auto initial = MakeLine(nullptr, "1.e4 e5");
    const auto other = MakeLine(nullptr, "1.d4");
    const auto setUp = MakeLine(kSetUpFen, "1.e4");
    const std::string overflow = "Warning|Yes No |Clipboard overflow. Overwrite ";
    const std::string record = "Warning|Yes No |The record \"";
    const struct {
        const char* name;
        const TLine* line;
        std::string store;  // the name stored
        const char* answer;
        std::string question;  // "" none
        bool result;
        // While slots are free the ring follows the newest slot: 0, 1, 2. Overwriting a record of
        // the same name and start leaves it alone, so it stays at 2 when slot 1 is replaced.
        int count, ring;
        int slot;  // the slot that holds the line afterwards, -1 none
    } steps[] = {
        {"first", initial.get(), "n1", "Yes", "", true, 1, 0, 0},
        {"second", initial.get(), "n2", "Yes", "", true, 2, 1, 1},
        {"same name, other start", setUp.get(), "n1", "Yes", "", true, 3, 2, 2},
        {"same name and start: Yes", other.get(), "n2", "Yes", record + "n2\" already exists. Overwrite it?",
         true, 3, 2, 1},
        {"same name and start: No", initial.get(), "n2", "No", record + "n2\" already exists. Overwrite it?",
         false, 3, 2, -1},
        {"same name and start: frame", initial.get(), "n2", "frame",
         record + "n2\" already exists. Overwrite it?", false, 3, 2, -1},
    };
    for (const auto& s : steps) {
        Asked.clear();
        Answer(s.answer);
        EXPECT_EQ(clip.StoreNamed(*s.line, s.store, true), s.result) << s.name;
        // The whole list is compared, so a second question fails as well as a missing or wrong
        // one.
        EXPECT_EQ(Asked,
                  s.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.question})
            << s.name;
        EXPECT_EQ(clip.Count(), s.count) << s.name;
        EXPECT_EQ(clip.RingIndex(), s.ring) << s.name;
        // Declined rows carry -1, as there is no newly stored line to look up; count and ring show
        // that nothing moved.
        if (s.slot >= 0) {
            TLine stored;
            ASSERT_TRUE(clip.LoadSlot(s.slot, stored)) << s.name;
            EXPECT_EQ(stored.SaveToBlock(), s.line->SaveToBlock()) << s.name;
            EXPECT_EQ(clip.SlotName(s.slot), s.store) << s.name;
        }
    }
    // Without ask an equal entry is not overwritten: a further entry is made.
    EXPECT_TRUE(clip.StoreNamed(*initial, "n2", false));
    EXPECT_EQ(clip.Count(), 4);
    // Pasting by a name that two entries share loads the first.
    TLine pasted;
    // "n1" stands in slot 0 with the initial start and in slot 2 with the set-up start, so the
    // block compared next tells which of them was loaded.
    ASSERT_TRUE(clip.PasteLine(pasted, "n1", false));
    EXPECT_EQ(pasted.SaveToBlock(), initial->SaveToBlock());
    EXPECT_FALSE(clip.PasteLine(pasted, "n9", false));
    // Names come in slot order and a shared name is listed once per slot.
    EXPECT_EQ(clip.GetNames(), (std::vector<std::string>{"n1", "n2", "n1", "n2"}));
}

TEST_F(TVqClpbrdTest, OverflowAsksForTheOldest) {
    TVqClpbrd clip;
    // An empty clipboard gives no list at all rather than an empty one.
    EXPECT_EQ(clip.GetNames(), std::nullopt);
    const auto line = MakeLine(nullptr, "1.e4");
    Answer("Yes");
    // The lines are equal, so the names must differ or the record question would come up. Sixteen
    // stores fill the slots without a question and leave the ring at 15.
    for (int i = 1; i <= 16; ++i) ASSERT_TRUE(clip.StoreNamed(*line, "line " + std::to_string(i), true));
    EXPECT_TRUE(Asked.empty());
    const struct {
        const char* answer;
        const char* named;
        bool result;
        int ring;
    } cases[] = {
        {"Yes", "line 1", true, 0},  // the 17th overwrites slot 0
        {"Yes", "line 2", true, 1},  // the 18th slot 1
        {"No", "line 3", false, 1},  // declined: nothing stored
        {"frame", "line 3", false, 1}, {"Yes", "line 3", true, 2},
    };
    int n = 17;
    for (const auto& c : cases) {
        Asked.clear();
        Answer(c.answer);
        const std::string name = "line " + std::to_string(n);
        EXPECT_EQ(clip.StoreNamed(*line, name, true), c.result) << name << " " << c.answer;
        // Stops the test here, since the next check reads the first entry.
        ASSERT_EQ(Asked.size(), 1u) << name;
        EXPECT_EQ(Asked[0], std::string("Warning|Yes No |Clipboard overflow. Overwrite ") + c.named + "?")
            << name;
        EXPECT_EQ(clip.RingIndex(), c.ring) << name;
        EXPECT_EQ(clip.Count(), 16);
        if (c.result) {
            EXPECT_EQ(clip.SlotName(c.ring), name);
        }
        if (c.result) ++n;
    }
    // Three overwrites reached slots 0 to 2; slot 3 still has its first entry.
    EXPECT_EQ(clip.SlotName(3), "line 4");
}

TEST_F(TVqClpbrdTest, LongAndEmptyNames) {
    TVqClpbrd clip;
    const auto line = MakeLine(nullptr, "1.e4 e5");
    const std::string longName(150, 'x');
    ASSERT_TRUE(clip.StoreNamed(*line, longName, true));
    // A name of 150 characters is kept as its first 99.
    EXPECT_EQ(clip.GetNames(), std::vector<std::string>{std::string(99, 'x')});
    TLine pasted;
    // Pasting by the full name still finds the entry, so the lookup has to allow for the same cut
    // as the store.
    EXPECT_TRUE(clip.PasteLine(pasted, longName, false));

    EXPECT_TRUE(clip.StoreNamed(*line, "", true)) << "a stored scratch line is a success";
    EXPECT_TRUE(clip.HasScratch());
    // The empty name goes to the scratch, which takes no slot and leaves the count at 1.
    EXPECT_EQ(clip.Count(), 1);
    TLine scratch;
    // Pasting the scratch uses it up: the first paste succeeds, the second finds nothing. Entries
    // with a name stay after a paste.
    EXPECT_TRUE(clip.PasteLine(scratch, "", false));
    EXPECT_EQ(scratch.SaveToBlock(), line->SaveToBlock());
    EXPECT_FALSE(clip.PasteLine(scratch, "", false));
    EXPECT_FALSE(clip.HasScratch());
}

TEST_F(TVqClpbrdTest, StoreLineFromMidGame) {
    auto line = MakeLine(nullptr, "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6");
    // The comment hangs on ply 4, 2...Nc6, so the cases can tell whether texts move along with the
    // plies that are kept.
    line->AppendText(line->PlyEntryIndex(4), vqchess::kKindComment, "knight out");
    const struct {
        const char* name;
        int ply;
        bool after;
        // With the board after ply 3, this moves the stored start on to ply 4. With the board
        // before ply 3, the start is the board's own position, at ply 2. After the last ply there
        // is nothing further, and the start stays at 6.
        bool oneMore;
        int maxPlies;
        const char* fen;  // the stored start
        // Plies played before the stored start. Without a limit, the plies kept are the six of the
        // source less this number: 6 - 3 = 3.
        int startPly;
        int plies;
    } cases[] = {
        {"after 2.Nf3", 3, true, false, 1000, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -", 3,
         3},
        {"one more after 2.Nf3", 3, true, true, 1000,
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 4, 2},
        {"one more before 2.Nf3", 3, false, true, 1000,
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", 2, 4},
        {"two plies at most", 3, true, false, 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
         3, 2},
        {"none at most", 3, true, false, 0, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -", 3,
         0},
        {"after the last", 6, true, true, 1000,
         "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", 6, 0},
    };
    for (const auto& c : cases) {
        // A new clipboard per case, while the source line is shared and only moved to another ply.
        TVqClpbrd clip;
        line->GoToPly(c.ply, c.after);
        // The block, the current entry and the board's ply are noted separately, so that a store
        // which moves the source's cursor is caught even where the moves are intact.
        const std::vector<std::uint8_t> before = line->SaveToBlock();
        const int index = line->CurrentIndex(), boardPly = line->BoardPly();
        ASSERT_TRUE(clip.StoreLine(*line, c.maxPlies, c.oneMore, c.name)) << c.name;
        EXPECT_EQ(line->SaveToBlock(), before) << c.name << ": the source is unchanged";
        EXPECT_EQ(line->CurrentIndex(), index) << c.name;
        EXPECT_EQ(line->BoardPly(), boardPly) << c.name;
        TLine stored;
        ASSERT_TRUE(clip.PasteLine(stored, c.name, false)) << c.name;
        EXPECT_TRUE(FenStarts(stored, c.fen)) << c.name;
        // The stored starts lie after at least two plies and differ from the initial position, so
        // the flag is set in each case.
        EXPECT_EQ(stored.StartBlock().SetUp, 1) << c.name;
        EXPECT_EQ(stored.StartPly(), c.startPly) << c.name;
        EXPECT_EQ(stored.LastPly(), c.plies) << c.name;
        EXPECT_EQ(stored.CurrentPly(), 0) << c.name;
        // The remaining moves are the source's, with their comments.
        for (int p = 1; p <= stored.LastPly(); ++p)
            EXPECT_EQ(stored.Entry(stored.PlyEntryIndex(p)), line->Entry(line->PlyEntryIndex(c.startPly + p)))
                << c.name << " ply " << p;
        // The commented ply 4 of the source is ply 4 - startPly of the stored line. With a start
        // at 3 it is ply 1, and with a start at 2 it is ply 2. The check is left out where the
        // start is already past it or, as with a limit of 0, where that ply was not kept.
        if (c.startPly < 4 && c.plies >= 4 - c.startPly) {
            const auto texts =
                stored.GetTextList(stored.PlyEntryIndex(4 - c.startPly), vqchess::kKindComment);
            ASSERT_TRUE(texts && !texts->empty()) << c.name;
            EXPECT_EQ(texts->front(), "knight out") << c.name;
        }
    }
}

TEST_F(TVqClpbrdTest, CutLineBeforeCurrent) {
    // At the start: a line set up at the initial position loses the flag,
    // the moves stay; a set-up start keeps it.
    auto initial = MakeLine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "1.e4 e5");
    // SetFEN raises the flag even for the initial position, so the cut below has something to
    // clear.
    ASSERT_EQ(initial->StartBlock().SetUp, 1);
    CutLineBeforeCurrent(*initial);
    EXPECT_EQ(initial->StartBlock().SetUp, 0);
    EXPECT_EQ(initial->LastPly(), 2);
    auto setUp = MakeLine(kSetUpFen, "1.e4 Kd7");
    CutLineBeforeCurrent(*setUp);
    EXPECT_EQ(setUp->StartBlock().SetUp, 1);
    EXPECT_EQ(setUp->LastPly(), 2);

    // Cut back to the initial position: no set-up flag, no offset.
    auto back = MakeLine(nullptr, "1.Nf3 Nf6 2.Ng1 Ng8 3.e4");
    // After four knight plies the pieces are back where they began. The start then counts as the
    // initial position, and the offset is 0 rather than 4.
    back->GoToPly(4, true);
    CutLineBeforeCurrent(*back);
    EXPECT_EQ(back->StartBlock().SetUp, 0);
    EXPECT_EQ(back->StartPly(), 0);
    EXPECT_EQ(back->LastPly(), 1);
    EXPECT_EQ(back->CurrentPly(), 0);

    // A set-up game cut after a move: the offset grows by the plies removed.
    auto later = MakeLine("4k3/8/8/8/8/8/4P3/4K3 b - - 0 12", "12...Kd7 13.e4 Ke6");
    // Black to move at move 12 means 11 full moves and one ply went before: 2 * 11 + 1 = 23.
    // Cutting after two more plies gives 25.
    ASSERT_EQ(later->StartPly(), 23);
    later->GoToPly(2, true);
    CutLineBeforeCurrent(*later);
    EXPECT_EQ(later->StartPly(), 25);
    EXPECT_TRUE(FenStarts(*later, "8/3k4/8/8/4P3/8/8/4K3 b - -"));
    EXPECT_EQ(later->LastPly(), 1);

    // Inside a variation: the rest of the variation with its own
    // variations; the enclosing lines go.
    auto var = MakeLine(nullptr, "1.e4 e5 (1...c5 2.Nf3 d6 (2...Nc6) 3.d4) 2.Nf3");
    // The variation replaces ply 2, so the cursor must stand on 1...e5 before the variation can be
    // entered. After that, plies count along the variation.
    var->GoToPly(2, true);
    var->EnterVariation(1);
    var->GoToPly(3, true);  // 2.Nf3 in the variation
    CutLineBeforeCurrent(*var);
    EXPECT_TRUE(FenStarts(*var, "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq"));
    EXPECT_EQ(var->LastPly(), 2);
    var->GoToPly(1, true);
    EXPECT_EQ(var->GetVariationCount(), 1) << "2...Nc6 stays";
    // The moves d6, Nc6 and d4 take three entries and the inner variation's start and end two
    // more. The last index stands one past them, at 6.
    EXPECT_EQ(var->LastIndex(), 6);
}

TEST_F(TVqClpbrdTest, PasteWithTheNameAndNames) {
    TVqClpbrd clip;
    auto line = MakeLine(nullptr, "1.e4 e5 2.Nf3");
    ASSERT_TRUE(clip.StoreNamed(*line, "Open game", true));
    ASSERT_TRUE(clip.StoreNamed(*MakeLine(nullptr, "1.d4"), "Closed", true));
    TLine pasted;
    // With the last argument true, the entry's name is added as a comment on the last move, here
    // ply 3. The game itself has no comment, so the list holds that name alone.
    ASSERT_TRUE(clip.PasteLine(pasted, "Open game", true));
    EXPECT_EQ(pasted.CurrentPly(), 0);
    const auto texts = pasted.GetTextList(pasted.PlyEntryIndex(3), vqchess::kKindComment);
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, std::vector<std::string>{"Open game"});
    EXPECT_EQ(clip.GetNames(), (std::vector<std::string>{"Open game", "Closed"}));
    EXPECT_EQ(clip.Count(), 2) << "pasting a named line keeps it";
}

// A model of the clipboard: names and start keys of 16 slots, the ring,
// and the scratch.
struct TClipModel {
    // The position in the vector is the slot number. The start is an index into the test's lines
    // and stands for the whole game, as there is one line per start.
    std::vector<std::pair<std::string, int>> Slots;  // name, start
    // Begins at -1 so that the first store brings it to 0.
    int Ring = -1;
    bool Scratch = false;
    int ScratchStart = -1;
};

TEST_F(TVqClpbrdTest, SeededRunsMatchAModel) {
    const char* starts[] = {nullptr, kSetUpFen, "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1"};
    std::vector<std::unique_ptr<TLine>> lines;
    // 1.Kf1 can be played from both set-up starts, so one move text serves for both.
    for (const char* fen : starts) lines.push_back(MakeLine(fen, fen ? "1.Kf1" : "1.e4"));
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The generator is seeded per run, so a failure can be repeated from the seed and step in
        // its message.
        std::mt19937 random(seed);
        TVqClpbrd clip;
        TClipModel model;
        std::vector<std::string> questions;
        // In the model 7 declines a question and 6 accepts it.
        int answer = 6;
        // Answers in place of the dialog and notes the plain question, without title or buttons.
        clip.Ask = [&](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        for (int step = 0; step < 80; ++step) {
            const int start = static_cast<int>(random() % 3);
            // Twenty names for sixteen slots give repeated names as well as overflows; about one
            // step in six uses the scratch.
            const std::string name = random() % 6 == 0 ? "" : "n" + std::to_string(random() % 20);
            answer = random() % 3 == 0 ? 7 : 6;
            const bool ask = random() % 4 != 0;
            if (random() % 4 == 0) {
                TLine game;
                bool expected = false;
                int expectedStart = -1;
                if (name.empty()) {
                    expected = model.Scratch;
                    expectedStart = model.ScratchStart;
                    model.Scratch = false;
                } else {
                    // The search stops at the first match, since several slots may share a name.
                    for (const auto& [n, s] : model.Slots)
                        if (n == name) {
                            expected = true;
                            expectedStart = s;
                            break;
                        }
                }
                // Ends the test at the first difference, because from there the model and the
                // clipboard would no longer match and later messages would mislead.
                ASSERT_EQ(clip.PasteLine(game, name, false), expected) << seed << " " << step;
                if (expected) {
                    EXPECT_EQ(game.SaveToBlock(),
                              lines[static_cast<std::size_t>(expectedStart)]->SaveToBlock())
                        << seed << " " << step;
                }
                continue;
            }
            questions.clear();
            bool expected = true;
            std::vector<std::string> asked;
            if (name.empty()) {
                model.Scratch = true;
                model.ScratchStart = start;
            } else {
                int slot = -1;
                // Without ask the search is skipped, so an equal entry does not stop a further one
                // from being made.
                for (std::size_t i = 0; i < model.Slots.size() && ask; ++i)
                    if (model.Slots[i].first == name && model.Slots[i].second == start) {
                        asked.push_back("The record \"" + name + "\" already exists. Overwrite it?");
                        // -2 marks a declined question, -1 that no equal entry was found, and 0 or
                        // more the slot to overwrite.
                        slot = answer == 7 ? -2 : static_cast<int>(i);
                        break;
                    }
                if (slot == -2) {
                    expected = false;
                } else if (slot >= 0) {
                    // The ring stays where it is, even when the replaced slot is a different one.
                    model.Slots[static_cast<std::size_t>(slot)] = {name, start};
                } else if (model.Slots.size() < 16) {
                    model.Slots.push_back({name, start});
                    ++model.Ring;
                } else {
                    const int next = (model.Ring + 1) % 16;
                    // The overflow question is expected whether or not ask is set; ask governs the
                    // record question alone.
                    asked.push_back("Clipboard overflow. Overwrite " +
                                    model.Slots[static_cast<std::size_t>(next)].first + "?");
                    if (answer == 7) {
                        expected = false;
                    } else {
                        // The ring moves only once the overwrite is accepted, so a declined store
                        // names the same slot next time.
                        model.Ring = next;
                        model.Slots[static_cast<std::size_t>(next)] = {name, start};
                    }
                }
            }
            ASSERT_EQ(clip.StoreNamed(*lines[static_cast<std::size_t>(start)], name, ask), expected)
                << seed << " " << step;
            ASSERT_EQ(questions, asked) << seed << " " << step;
            ASSERT_EQ(clip.RingIndex(), model.Ring) << seed << " " << step;
            ASSERT_EQ(clip.HasScratch(), model.Scratch) << seed << " " << step;
        }
        std::vector<std::string> names;
        for (const auto& s : model.Slots) names.push_back(s.first);
        if (names.empty()) {
            EXPECT_EQ(clip.GetNames(), std::nullopt);
        } else {
            EXPECT_EQ(clip.GetNames(), names) << seed;
        }
    }
}

TEST_F(TVqClpbrdTest, CutLineReadByTheOutsidePgnTool) {
    // Without the outside tool the test ends here.
    if (!vqtesting::RequireTool(vqtesting::kPgnExtractTool)) return;
    auto line = MakeLine(nullptr, "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6");
    line->GoToPly(5, true);  // after 3.d4
    TVqClpbrd clip;
    // The limit of 1000 is far above the five plies left, so it cuts nothing.
    ASSERT_TRUE(clip.StoreLine(*line, 1000, false, "Sicilian"));
    TLine stored;
    ASSERT_TRUE(clip.PasteLine(stored, "Sicilian", false));
    vqtesting::TempFolder folder;
    const std::string path = folder / "cut.pgn";
    // The game's text as the writer gives it; the result token that ends a
    // game in a file is the file writer's.
    ASSERT_TRUE(vqtesting::WriteText(path, std::string(stored.WriteGameText()) + " *\r\n"));
    const auto games = vqtesting::ReferencePositions(path);
    ASSERT_EQ(games.size(), 1u) << stored.WriteGameText();
    ASSERT_EQ(games[0].size(), 6u) << "the start and the five plies after it";
    // The positions are compared with the source line, not with the stored copy, so a mistake in
    // the cut cannot hide on both sides.
    line->GoToPly(5, true);
    // The whole FEN is compared here, counters included, so the cut line has to pass on its move
    // number and half-move clock too.
    EXPECT_EQ(games[0][0], line->GetFEN());
    for (int p = 1; p <= 5; ++p) {
        line->GoToPly(5 + p, true);
        EXPECT_EQ(games[0][static_cast<std::size_t>(p)], line->GetFEN()) << p;
    }
}

}  // namespace
}  // namespace vqviews
