// Seeded random exercises: legal games with variations nested three deep,
// random components written into script lines spread over the plies of each
// line, random per-move entries and move signs. The compiled tree must mirror
// the game, give the components back, and agree with a recount of the tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "school/core/TExerciseCompiler.h"
#include "school/core/tests/ExerciseTestKit.h"

namespace vqschool {
namespace {

using test::Fields;
using test::TReadBack;
using vqchess::TLine;
using vqchess::TMoveCode;

using TRandom = std::mt19937;

// Gives 0 to n - 1. n must be above 0, as a remainder by zero is undefined; callers drawing an
// index from a list that may be empty add 1 or test it first. The generator's sequence is fixed by
// the C++ standard, while that of the library's distributions is not.
int Below(TRandom& random, int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
}

// Texts that cannot hold a tag, a separator, an answer bar, a quote or a
// sign: the format's limits are told in the component tests.
std::string RandomWord(TRandom& random) {
    static const std::string kLetters = "abcdefXYZ0189/-.,\xC0\xE9\xFF";
    std::string word;
    for (int n = 1 + Below(random, 6); n > 0; --n)
        word += kLetters[static_cast<std::size_t>(Below(random, 17))];
    return word;
}

// Gives 0 to maxWords words with one blank between them, so the text may be empty but has no
// blanks at its ends.
std::string RandomText(TRandom& random, int maxWords = 4) {
    std::string text;
    for (int n = Below(random, maxWords + 1); n > 0; --n)
        text += (text.empty() ? "" : " ") + RandomWord(random);
    return text;
}

// One draw in five is an empty line and one has blanks around a word, such as "  abc ", so that
// lost empty lines or trimmed edges show up in the comparison.
std::string RandomLine(TRandom& random) {
    switch (Below(random, 5)) {
        case 0:
            return "";
        case 1:
            return "  " + RandomWord(random) + " ";
        default:
            return RandomText(random);
    }
}

TScriptLines RandomLines(TRandom& random) {
    TScriptLines lines(static_cast<std::size_t>(Below(random, 4)));
    for (std::string& line : lines) line = RandomLine(random);
    return lines;
}

// Keeps the low 16 bits of the draw, so negative values and both ends of the range can occur.
std::int16_t RandomInt16(TRandom& random) {
    return static_cast<std::int16_t>(random());
}

vqchess::TPoint RandomSquare(TRandom& random) {
    return {Below(random, 8), Below(random, 8)};
}

// Declared ahead because FillScript and RandomComponent call each other. FillScript passes false,
// which ends the recursion after one level of nesting.
std::unique_ptr<TCourseGameComponent> RandomComponent(TRandom& random, bool withScripts);

void FillScript(TCourseGameScript& script, TRandom& random) {
    for (int n = Below(random, 3); n > 0; --n) script.Components.push_back(RandomComponent(random, false));
}

// Any kind; nested scripts hold only kinds without scripts of their own.
std::unique_ptr<TCourseGameComponent> RandomComponent(TRandom& random, bool withScripts) {
    // Kinds 0 to 12 have no scripts. 13 to 16 hold some and can be drawn only when withScripts is
    // true; the default branch stands for 16.
    switch (Below(random, withScripts ? 17 : 13)) {
        case 0: {
            auto c = std::make_unique<TCourseGameOptions>();
            c->Text = RandomText(random);
            return c;
        }
        case 1: {
            auto c = std::make_unique<TCourseGamePosition>();
            c->Fen = RandomText(random, 6);
            return c;
        }
        case 2: {
            auto c = std::make_unique<TCourseGameAssGame>();
            c->Text = RandomText(random);
            return c;
        }
        case 3: {
            auto c = std::make_unique<TCourseGameMarkers>();
            c->Text = RandomLine(random);
            c->Show = Below(random, 2);
            // AlwaysShow is drawn only when Show is set, so the pair "always shown but not shown"
            // is never built.
            c->AlwaysShow = c->Show && Below(random, 2);
            return c;
        }
        case 4: {
            auto c = std::make_unique<TCourseGameAniMarkers>();
            c->From = RandomSquare(random);
            c->To = RandomSquare(random);
            c->Interval = RandomInt16(random);
            c->Count = RandomInt16(random);
            return c;
        }
        case 5: {
            auto c = std::make_unique<TCourseGameMove>();
            c->Points = RandomInt16(random);
            return c;
        }
        case 6: {
            auto c = std::make_unique<TCourseGameTask>();
            c->Lines = RandomLines(random);
            return c;
        }
        case 7: {
            auto c = std::make_unique<TCourseGameTexts>();
            c->Lines = RandomLines(random);
            return c;
        }
        case 8: {
            auto c = std::make_unique<TCourseGameQuestion>();
            c->Points = RandomInt16(random);
            c->Penalty = RandomInt16(random);
            c->ShowMarkersOnError = Below(random, 2);
            // One draw for three flags, so at most one of them is set; 0 leaves all three off.
            const int letter = Below(random, 4);
            c->TypedAnswer = letter == 1;
            c->FlagC = letter == 2;
            c->FlagL = letter == 3;
            c->Question = {RandomText(random)};
            // The second text may be empty, which would leave a blank at the end of the answer;
            // trimming removes it.
            for (int n = Below(random, 4); n > 0; --n)
                c->Answers.push_back(vqchess::TrimBlanks(RandomWord(random) + " " + RandomText(random)));
            // The right answer counts from 1: with three answers it is 1, 2 or 3. Without answers
            // there is nothing to point at and the field keeps its default.
            if (!c->Answers.empty())
                c->RightAnswer =
                    static_cast<std::int16_t>(1 + Below(random, static_cast<int>(c->Answers.size())));
            return c;
        }
        case 9: {
            auto c = std::make_unique<TCourseGameBlink>();
            c->Square = RandomSquare(random);
            c->Interval = RandomInt16(random);
            c->Count = RandomInt16(random);
            return c;
        }
        case 10: {
            auto c = std::make_unique<TCourseGameDelay>();
            c->Delay = RandomInt16(random);
            return c;
        }
        case 11: {
            auto c = std::make_unique<TCourseGameNotation>();
            c->Notation = RandomInt16(random);
            return c;
        }
        case 12: {
            auto c = std::make_unique<TCourseGameLanguage>();
            c->Language = RandomInt16(random);
            return c;
        }
        case 13: {
            auto c = std::make_unique<TCourseGameTextsBtn>();
            c->Lines = RandomLines(random);
            FillScript(*c->Script1, random);
            FillScript(*c->Script2, random);
            return c;
        }
        case 14: {
            auto c = std::make_unique<TCourseGameUserError>();
            // The script objects already exist after construction, so they are filled in place and
            // not replaced.
            for (auto& script : c->Scripts) FillScript(*script, random);
            return c;
        }
        case 15: {
            auto c = std::make_unique<TCourseGameUserHelp>();
            for (auto& script : c->Scripts) FillScript(*script, random);
            return c;
        }
        default: {
            auto c = std::make_unique<TCourseGameScript>();
            FillScript(*c, random);
            return c;
        }
    }
}

std::string RandomEntry(TRandom& random) {
    const char* kinds[] = {"A", "A", "B", "I", "I5", "x", "", "-"};
    const int k = Below(random, 10);
    if (k < 8) return kinds[k] + (k == 1 || k == 7 ? std::to_string(Below(random, 100)) : std::string());
    return std::to_string(Below(random, 20));
}

// A ply holds variations and a variation holds plies, so one type must be named first. std::vector
// may have an incomplete element type as a member, provided it is complete before the vector is
// used.
struct TLineModel;

// What the compiled tree is expected to show for one move. It owns its closing components through
// unique pointers, so it can be moved but not copied.
struct TPlyModel {
    TMoveCode Move;
    std::vector<std::pair<int, std::string>> Records;  // (kind, text) in record order
    TComponentList Closing;                            // components whose last line stands here
    std::vector<TLineModel> Variations;
};

struct TLineModel {
    std::vector<TPlyModel> Plies;
};

// Adds moves to the game's current line, spreads components and entries over
// them, then branches variations off random plies.
void Grow(TLine& game, TLineModel& line, TRandom& random, int depth) {
    // Up to 14 moves in the main line and up to 5 in a variation.
    for (int n = 1 + Below(random, depth == 0 ? 14 : 5); n > 0; --n) {
        game.GoToPly(game.LastPly(), true);
        // The move list belongs to the current position, so it is made anew after stepping to the
        // end of the line. No moves means mate or stalemate, and the line ends early.
        game.GenerateMoves();
        if (game.MoveCount() == 0) break;
        const TMoveCode m = game.Move(Below(random, game.MoveCount()));
        game.AddMove(m, true);
        line.Plies.emplace_back().Move = m;
    }
    const int plies = static_cast<int>(line.Plies.size());
    if (plies == 0) return;

    // This ply only moves forward, so the lines of a component stay in order and components finish
    // in the order they were written.
    int ply = 0;
    for (int n = Below(random, 5); n > 0; --n) {
        auto component = RandomComponent(random, true);
        TScriptLines lines;
        component->Write(lines);
        for (std::string& text : lines) {
            // One time in three a line goes 0 to 2 plies further on, never past the last ply. A
            // component of three lines may thus stand on plies 2, 2 and 4.
            if (Below(random, 3) == 0) ply = std::min(plies - 1, ply + Below(random, 3));
            line.Plies[static_cast<std::size_t>(ply)].Records.emplace_back(17, std::move(text));
        }
        // A component is complete only with its last line, so CheckLine expects it there, just
        // before that ply's move.
        line.Plies[static_cast<std::size_t>(ply)].Closing.push_back(std::move(component));
    }
    for (TPlyModel& p : line.Plies) {
        for (int n = Below(random, 3); n > 0; --n) {
            // The added 1 allows the place after the last record. Entries of kind 16 may thus land
            // between the script lines of a component, which must still come back whole.
            const auto at = p.Records.begin() + Below(random, static_cast<int>(p.Records.size()) + 1);
            p.Records.emplace(at, 16, RandomEntry(random));
        }
    }
    // Only variations get signs, because it is the parent move that reports the sign of a
    // variation's first move.
    if (depth > 0 && Below(random, 2)) {
        const char* signs[] = {"!", "?", "??", "!?", "?!", ""};
        auto& records = line.Plies.front().Records;
        // A decoy: this "!" is a comment and not a sign, so it must not mark the variation as
        // good.
        if (Below(random, 3) == 0) records.emplace(records.begin(), vqchess::kKindComment, "!");
        records.emplace(records.begin() + Below(random, static_cast<int>(records.size()) + 1), 2,
                        signs[Below(random, 6)]);
    }
    // Written only now, as the records were inserted in random places and AppendText is called in
    // their final order. It also has to come before the branching below, while the game still
    // stands in this line.
    const int first = game.FirstPly();
    for (int p = 0; p < plies; ++p)
        for (const auto& [kind, text] : line.Plies[static_cast<std::size_t>(p)].Records)
            ASSERT_TRUE(
                game.AppendText(game.PlyEntryIndex(first + p), static_cast<std::uint8_t>(kind), text));

    // The main line has depth 0, so variations nest at most three deep.
    if (depth >= 3) return;
    for (int n = Below(random, 3); n > 0; --n) {
        const int at = Below(random, plies);
        TPlyModel& branch = line.Plies[static_cast<std::size_t>(at)];
        // Several variations may hang on one move, and a later draw can hit the same ply again;
        // they are kept in the order they were added.
        for (int k = 1 + Below(random, 2); k > 0; --k) {
            // A variation replaces a move, so it starts from the position before it. With first =
            // 1 and at = 3 the replaced move is ply 4, and the game goes to ply 3.
            game.GoToPly(first + at - 1, true);
            game.BeginVariation();
            // The references stay valid: line.Plies no longer grows at this point, and the
            // recursion changes only the new variation's own model.
            Grow(game, branch.Variations.emplace_back(), random, depth + 1);
            // Returns to the parent line, so that the next GoToPly counts plies there again.
            game.EndVariation();
        }
    }
}

bool HasTasks(const TLineModel& line) {
    for (const TPlyModel& p : line.Plies) {
        for (const auto& [kind, text] : p.Records)
            if (kind == 16 && !text.empty() && (text[0] == 'I' || (text[0] >= '0' && text[0] <= '9')))
                return true;
        for (std::size_t v = 0; v < p.Variations.size() && v < 10; ++v)
            if (HasTasks(p.Variations[v])) return true;
    }
    return false;
}

// The sign of the first move: only kind-2 records carry one here.
std::pair<int, int> Signs(const TLineModel& line) {
    // The pair is (unmarked, good), so a bad move is {0, 0}. A line without moves counts as
    // unmarked.
    if (line.Plies.empty()) return {1, 0};
    for (const auto& [kind, text] : line.Plies.front().Records) {
        if (kind != 2) continue;
        // Any sign beginning with "!" is good, so "!?" gives {0, 1}. "?!" matches neither test and
        // ends as unmarked, {1, 0}.
        if (!text.empty() && text[0] == '!') return {0, 1};
        if (text == "?" || text == "??") return {0, 0};
    }
    return {1, 0};
}

std::string SquaresOf(TMoveCode m) {
    return test::MoveName(m);
}

// Walks the list with one index: for each ply first the components that close there, then the move
// itself. The assertions leave only the current call, so the caller goes on after a failed
// variation.
void CheckLine(const TComponentList& list, const TLineModel& line, const std::string& where) {
    std::size_t k = 0;
    for (std::size_t p = 0; p < line.Plies.size(); ++p) {
        const TPlyModel& ply = line.Plies[p];
        const std::string at = where + " ply " + std::to_string(p + 1);
        for (const auto& component : ply.Closing) {
            ASSERT_LT(k, list.size()) << at;
            // Components are compared by the text of their fields. Only the model's side is asked
            // for in its compiled form.
            EXPECT_EQ(Fields(*list[k]), Fields(*component, TReadBack::kCompiled)) << at;
            ++k;
        }
        ASSERT_LT(k, list.size()) << at;
        // The cast gives null if something other than a move stands here. Random components can be
        // TCourseGameMove too; those were already passed in the loop above, so this one must be
        // the played move.
        const auto* item = dynamic_cast<const TCourseGameMove*>(list[k++].get());
        ASSERT_TRUE(item) << at;
        EXPECT_EQ(test::SquareText(item->From) + test::SquareText(item->To), SquaresOf(ply.Move)) << at;
        // A compiled move holds at most ten variations; the model may list more, and the surplus
        // is left out of the comparison.
        const int count = std::min<int>(static_cast<int>(ply.Variations.size()), 10);
        ASSERT_EQ(item->VariationCount, count) << at;
        bool tasks = false;
        for (int v = 0; v < count; ++v) {
            const TLineModel& variation = ply.Variations[static_cast<std::size_t>(v)];
            const std::string var = at + " var " + std::to_string(v + 1);
            // A variation without moves is expected to leave both squares at a1.
            const std::string first =
                variation.Plies.empty() ? "a1a1" : SquaresOf(variation.Plies.front().Move);
            EXPECT_EQ(test::SquareText(item->VarFrom[v]) + test::SquareText(item->VarTo[v]), first) << var;
            EXPECT_EQ(item->VarHasTasks[v], HasTasks(variation) ? 1 : 0) << var;
            const auto [unmarked, good] = Signs(variation);
            EXPECT_EQ(item->VarUnmarked[v], unmarked) << var;
            EXPECT_EQ(item->VarMarkedGood[v], good) << var;
            tasks = tasks || HasTasks(variation);
            // The place text grows with the depth, for example "round 4 ply 3 var 1 ply 2", and
            // leads straight to the failing spot.
            CheckLine(item->VarList[v], variation, var);
        }
        // Set when at least one direct variation has tasks; those nested deeper count through it,
        // as HasTasks looks down the whole branch.
        EXPECT_EQ(item->VariationTasks, tasks ? 1 : 0) << at;
    }
    // Nothing may be left over after the last move.
    EXPECT_EQ(k, list.size()) << where;
}

TEST(RandomExercises, CompiledTreesMirrorTheirGames) {
    // A fixed seed, so that a failing round can be run again. Adding or moving a draw changes the
    // exercises that follow.
    TRandom random(20261214);
    // Compiler and exercise are shared by all rounds, so anything left over from the round before
    // would break the comparison with the model.
    TExerciseCompiler compiler;
    TCourseGame exercise("*");
    for (int round = 0; round < 150; ++round) {
        TLine game;
        // Starts that make castling, en passant and promotions likely.
        const char* starts[] = {"", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
                                "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1"};
        // Every third round keeps the normal start; the others use entry 1 or 2 of the list, and
        // SetFEN must accept it.
        if (round % 3 != 0) {
            ASSERT_EQ(game.SetFEN(starts[round % 3]), 1);
        }
        TLineModel model;
        Grow(game, model, random, 0);
        // Growing moves the game's cursor about; compiling begins from the start position.
        game.GoToStart();
        const std::string where = "round " + std::to_string(round);

        compiler.CompileExercise(game, exercise);  // into the same exercise each round
        CheckLine(exercise.Script->Components, model, where);
        TComponentList again;
        // Compiles once more into a fresh list. Equal dumps show that the first run left the game
        // unchanged and that the reused exercise kept nothing old.
        compiler.CompileExercise(game, again);
        EXPECT_EQ(test::Dump(again), test::Dump(exercise.Script->Components)) << where;
    }
}

// Nothing is compared with a model here: the compiler just has to get through broken tags, half
// entries and stray bytes without crashing or throwing.
TEST(RandomExercises, RandomBytesNeverHurt) {
    TRandom random(7);
    // Opening and closing tags, bars and entry beginnings. The draw below uses the fixed number
    // 20, so it has to change with this list.
    const char* pieces[] = {"{#",       "#}",       "{# #}", "{#TEXT", "TEXT#}", "{#ERROR", "ERROR#}",
                            "{#SCRIPT", "SCRIPT#}", "|",     "|!",     "A",      "I",       "B",
                            "$",        "0x",       "-",     "9",      " ",      "\xFF"};
    for (int round = 0; round < 60; ++round) {
        TLine game;
        TLineModel model;
        Grow(game, model, random, 0);
        for (int n = Below(random, 40); n > 0; --n) {
            std::string text;
            // Up to seven parts, each either a piece from the list or one byte of any value. Built
            // with a length, the string keeps a zero byte too.
            for (int k = Below(random, 8); k > 0; --k)
                text += Below(random, 2) ? std::string(pieces[Below(random, 20)])
                                         : std::string(1, static_cast<char>(random()));
            // Any entry of the game may be hit, including those inside variations.
            const int entry = Below(random, game.LastIndex() + 1);
            // Kinds 15 to 18 take in the entries (16) and script lines (17) and one neighbour on
            // each side. The result is ignored, so a refused text does not matter.
            game.AppendText(entry, static_cast<std::uint8_t>(15 + Below(random, 4)), text);
        }
        TExerciseCompiler compiler;
        TComponentList list;
        compiler.CompileExercise(game, list);
        // Draws a base from 0 to 30, which must be accepted, then compiles the same damaged game
        // again into the list that is already filled.
        ASSERT_TRUE(compiler.SetKindBase(Below(random, 31)));
        compiler.CompileExercise(game, list);
    }
}

}  // namespace
}  // namespace vqschool
