// Exercise script components: the keyword factory, defaults, reading each
// kind's body, integer words, nested scripts, and written blocks read back,
// of chosen fields and of random bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>

#include "school/core/ScriptWords.h"
#include "school/core/tests/ExerciseTestKit.h"

namespace vqschool {
namespace {

using test::Fields;
using test::LinesText;
using test::TReadBack;

// Builds script components from text and flattens their fields to one string, so that a case is a
// body and the string it must give. ReadScript feeds lines to a fresh script object, ReadFields
// joins the fields of the blocks found, and the table tests compare the result with a literal.
// Later tests turn the path round: they write a component, read its lines back and compare again,
// first with the list from Samples, then with bytes from RandomLines. The list handed to a writer
// already holds "stale", which shows that Write replaces what it is given.
std::unique_ptr<TCourseGameScript> ReadScript(const TScriptLines& lines) {
    auto script = std::make_unique<TCourseGameScript>();
    script->Read(lines);
    return script;
}

// Every keyword, and one that is none.
const char* const kKeywords[] = {"OPTIONS",  "POSITION", "ASSGAME",  "MARKERS",  "ANIMARKERS", "MOVE",
                                 "TASK",     "TEXT",     "TEXT_BTN", "QUESTION", "BLINK",      "DELAY",
                                 "NOTATION", "LANGUAGE", "ERROR",    "HELP",     "SCRIPT",     "X"};

// Up to seven lines of random bytes and pieces of tags and fields.
TScriptLines RandomLines(std::mt19937& random) {
    // An element size of 10 holds the longest pieces, of eight characters, with their terminator.
    // Pieces are appended as C strings, so "\0" adds nothing; a real zero byte can only come from
    // the single random byte below.
    const char pieces[][10] = {"{#",       "#}",       "{# #}",   "|",       "|!",     "!", " ",
                               "SCRIPT#}", "{#SCRIPT", "ERROR#}", "$",       "0x",     "-", "9",
                               "e4",       "\xFF",     "\0",      "TEXT#}",  "{#TEXT", "+", "*",
                               "K",        " |a",      " |!b",    "1 2 + K "};
    // Zero lines is a possible result, so a caller that needs a first or last line must add one
    // itself.
    TScriptLines lines(random() % 8);
    for (std::string& line : lines) {
        // Zero to five additions a line, each either a whole piece or one byte at even odds, so
        // that half-formed tags sit among arbitrary bytes.
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
            if (random() % 2)
                line += pieces[random() % std::size(pieces)];
            else
                line += static_cast<char>(random() % 256);
        }
    }
    return lines;
}

// The fields of each component of a script read from the lines, one a line.
std::string ReadFields(const TScriptLines& lines) {
    const auto script = ReadScript(lines);
    std::string s;
    // One line per component makes the string show order and count as well: no component gives "",
    // while an unknown block still shows up as "COMPONENT ".
    for (const auto& c : script->Components) s += Fields(*c) + "\n";
    return s;
}

TEST(CourseGameComponents, FactoryMakesEachKindInAnyCaseWithItsDefaults) {
    struct Case {
        const char* keyword;
        const char* fields;          // of the default object
        const char* read = nullptr;  // after reading an empty body, when it differs
    };
    // The keywords mix upper and lower case while the expected names are in capitals, since the
    // lookup ignores case and a component carries its own spelling. Only QUESTION has a third
    // string: reading an empty body leaves one empty question line, <>, where the default object
    // has none.
    const Case cases[] = {
        {"OPTIONS", "OPTIONS <LD>"},
        {"position", "POSITION <8/8/8/8/8/8/8/8 b - ->"},
        {"AssGame", "ASSGAME <>"},
        {"markers", "MARKERS <> 00"},
        {"AniMarkers", "ANIMARKERS (0,0)(0,0) 500 0"},
        {"move", "MOVE 0"},
        {"Task", "TASK []"},
        {"text", "TEXT []"},
        {"Text_Btn", "TEXT_BTN []{}{}"},
        {"question", "QUESTION 0 0 1 0000[][]", "QUESTION 0 0 1 0000[<>][]"},
        {"blink", "BLINK (0,0) 500 3"},
        {"Delay", "DELAY 1000"},
        {"NOTATION", "NOTATION 1"},
        {"language", "LANGUAGE 0"},
        {"error", "ERROR {}{}{}{}"},
        {"help", "HELP {}{}"},
        {"Script", "SCRIPT {}"},
    };
    for (const Case& c : cases) {
        const auto component = CreateCourseGameComponent(c.keyword);
        EXPECT_EQ(Fields(*component), c.fields) << c.keyword;
        // The second argument makes the factory read a body as well. An empty one must leave the
        // defaults alone, so DELAY stays 1000 and does not drop to 0.
        const auto read = CreateCourseGameComponent(c.keyword, TScriptLines{});
        EXPECT_EQ(Fields(*read), c.read ? c.read : c.fields) << c.keyword << " with an empty body";
    }
    const auto position = CreateCourseGameComponent("POSITION");
    // The cast relies on the factory giving a TCourseGamePosition for this keyword. The board is
    // looked at directly because it must exist at 8 by 8 before any position has been read.
    const auto& board = *static_cast<TCourseGamePosition&>(*position).Board;
    EXPECT_EQ(board.Width(), 8);
    EXPECT_EQ(board.Height(), 8);

    // Near misses: the whole word has to match, so DELAYS does not pass as DELAY, nor TEXTBTN as
    // TEXT_BTN. The body given along with them leaves no trace.
    for (const char* unknown : {"", "DELAYS", "TEXTBTN", "COMPONENT", "{#"}) {
        const auto component = CreateCourseGameComponent(unknown, TScriptLines{"500", "x"});
        // typeid of the dereferenced pointer gives the dynamic type, so a derived class that
        // merely kept the base name would fail here.
        EXPECT_EQ(typeid(*component), typeid(TCourseGameComponent)) << unknown;
        EXPECT_EQ(component->Name, "COMPONENT") << unknown;
        TScriptLines out{"stale"};
        // An unknown component has no block to write, yet it must still clear the list.
        component->Write(out);
        EXPECT_TRUE(out.empty()) << unknown;
    }
}

// An opening tag counts only at the very start of a line, so " {#DELAY 1 DELAY#}" with its leading
// blank is passed over. The end tag must repeat the keyword as the opening tag spelled it: {#delay
// 500 DELAY#} never closes and yields no component, just like a block that is cut short.
TEST(CourseGameComponents, BlocksOfAScript) {
    struct Case {
        const char* what;
        TScriptLines lines;
        // Squares in these strings count from zero, file first: c2 is (2,1), and z9 passes through
        // as (25,8). The two digits after MARKERS are 10 for +, 11 for * and 00 for -.
        const char* fields;
    };
    // Kinds join their lines differently. QUESTION adds nothing between them, so "Which pi" and
    // "ece wins?" become one phrase; POSITION puts in a blank; TEXT and TASK keep separate lines.
    // TEXT drops what follows its opening tag, while TASK keeps it but skips leading empty lines.
    // Both gain an empty last line when the end tag stands on a line of its own. MARKERS takes
    // away the sign and the character after it, whatever that is, so "*a1" leaves "1".
    const Case cases[] = {
        {"delay on one line", {"{#DELAY 500 DELAY#}"}, "DELAY 500\n"},
        {"keyword in lower case", {"{#delay 500 delay#}"}, "DELAY 500\n"},
        {"end tag in another case never closes", {"{#delay 500 DELAY#}", "x"}, ""},
        {"block that never closes", {"{#TEXT", "a", "b"}, ""},
        {"lines outside blocks", {"x", " {#DELAY 1 DELAY#}", "DELAY#}", "{#DELAY 2 DELAY#}"}, "DELAY 2\n"},
        {"text after the end tag", {"{#DELAY 7 DELAY#} 9"}, "DELAY 7\n"},
        {"markers always shown", {"{#MARKERS * a1 b2 MARKERS#}"}, "MARKERS <a1 b2 > 11\n"},
        {"markers shown", {"{#MARKERS + a1 MARKERS#}"}, "MARKERS <a1 > 10\n"},
        {"markers hidden", {"{#MARKERS - a1 MARKERS#}"}, "MARKERS <a1 > 00\n"},
        {"markers over lines", {"{#MARKERS *a1", "  b2 ", "c3 MARKERS#}"}, "MARKERS <1 b2 c3> 11\n"},
        {"question over lines",
         {"{#QUESTION 10 3 + K Which pi", "ece wins? |Kni", "ght QUESTION#}"},
         "QUESTION 10 3 1 1100[<Which piece wins?>][<Knight >]\n"},
        {"question body lines",
         {"{#QUESTION", "10 3 + K Which pi", "ece wins? |Kni", "ght", "QUESTION#}"},
         "QUESTION 10 3 1 1100[<Which piece wins?>][<Knight>]\n"},
        {"text drops the opening line", {"{#TEXT dropped", "a", " b ", "TEXT#}"}, "TEXT [<a>< b ><>]\n"},
        {"task skips leading empty lines", {"{#TASK", "", "a", "", "TASK#}"}, "TASK [<a><><>]\n"},
        {"task from the opening line", {"{#TASK a", "TASK#}"}, "TASK [<a><>]\n"},
        {"options trimmed", {"{#OPTIONS  XY  OPTIONS#}"}, "OPTIONS <XY>\n"},
        {"position joined and unquoted",
         {"{#POSITION \"8/8/8/8", "8/8/8/8 w - -\"", "POSITION#}"},
         "POSITION <8/8/8/8 8/8/8/8 w - ->\n"},
        {"animarkers", {"{#ANIMARKERS c2 f7 250 4 ANIMARKERS#}"}, "ANIMARKERS (2,1)(5,6) 250 4\n"},
        {"squares are not range checked", {"{#BLINK z9 1 2 BLINK#}"}, "BLINK (25,8) 1 2\n"},
        {"move block", {"{#MOVE 5 \"??\" MOVE#}"}, "MOVE 5\n"},
        {"two blocks", {"{#NOTATION 2 NOTATION#}", "{#LANGUAGE 3 LANGUAGE#}"}, "NOTATION 2\nLANGUAGE 3\n"},
        {"unknown keyword", {"{#FOO 1 FOO#}"}, "COMPONENT \n"},
        {"empty keyword", {"{# #}"}, "COMPONENT \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadFields(c.lines), c.fields) << c.what;
}

TEST(CourseGameComponents, TextWithButtonsReadsTwoScripts) {
    // The "{# #}" lines split the body into text, first script and second script. The SCRIPT lines
    // around a script are stripped, so DELAY 5 lands straight in the first slot. Nothing but the
    // end tag follows the second separator, which leaves the second slot empty.
    const auto script = ReadScript(
        {"{#TEXT_BTN", "line", "{# #}", "{#SCRIPT", "{#DELAY 5 DELAY#}", "SCRIPT#}", "{# #}", "TEXT_BTN#}"});
    ASSERT_EQ(script->Components.size(), 1u);
    EXPECT_EQ(Fields(*script->Components[0]), "TEXT_BTN [<line>]{DELAY 5;}{}");

    // A SCRIPT line among the text is dropped whole, with the word behind it, and the text goes on
    // with "b". Scripts may also stand without SCRIPT lines. There are two slots, so DELAY 3 and
    // DELAY 4 are discarded.
    const auto three = ReadScript({"{#TEXT_BTN", "a", "{#SCRIPT skipped", "b", "{# #}", "{#DELAY 1 DELAY#}",
                                   "{# #}", "{#DELAY 2 DELAY#}", "{# #}", "{#DELAY 3 DELAY#}", "{# #}",
                                   "{#DELAY 4 DELAY#}", "TEXT_BTN#}"});
    ASSERT_EQ(three->Components.size(), 1u);
    EXPECT_EQ(Fields(*three->Components[0]), "TEXT_BTN [<a><b>]{DELAY 1;}{DELAY 2;}");
}

TEST(CourseGameComponents, QuestionDetails) {
    struct Case {
        const char* body;
        // The third number is the right answer, counted from one, and the four digits are flags
        // that +, K, C and L set in that order. A lower case k sets none.
        const char* fields;
    };
    // With no mark the right answer is 1, and with several the last one wins: "a|!b|!c" gives 3.
    // The mark has to follow the bar directly, so in "a| !b" it is part of the text. A question
    // that ends at a bar is trimmed, as "C  q  |" gives <q>, but without a bar it keeps its
    // blanks.
    const Case cases[] = {
        {"1 2 + K q |a|b|c", "QUESTION 1 2 1 1100[<q>][<a><b><c>]"},
        {"1 2 - C  q  | a | b ", "QUESTION 1 2 1 0010[<q>][<a>< b >]"},
        {"1 2 x L q|!a|b", "QUESTION 1 2 1 0001[<q>][<a><b>]"},
        {"1 2 x x q|a|!b|!c", "QUESTION 1 2 3 0000[<q>][<a><b><c>]"},
        {"1 2 x x q|!a|!b|c", "QUESTION 1 2 2 0000[<q>][<a><b><c>]"},
        {"1 2 x x q|a| !b", "QUESTION 1 2 1 0000[<q>][<a>< !b>]"},
        {"1 2 x x q|! a|b", "QUESTION 1 2 1 0000[<q>][< a><b>]"},
        {"1 2 x x  no bar ", "QUESTION 1 2 1 0000[< no bar >][]"},
        {"1 2 + k q|a", "QUESTION 1 2 1 1000[<q>][<a>]"},
        {"", "QUESTION 0 0 1 0000[<>][]"},
        {"$10 -3", "QUESTION 16 -3 1 0000[<>][]"},
        {"99999 -99999 + K q|a", "QUESTION 32767 -32768 1 1100[<q>][<a>]"},
        // Empty answers are dropped and not counted.
        {"1 2 x x q||a||!b|", "QUESTION 1 2 2 0000[<q>][<a><b>]"},
        {"1 2 x x q|a|!", "QUESTION 1 2 1 0000[<q>][<a>]"},
        {"1 2 x x q|!|a| ", "QUESTION 1 2 1 0000[<q>][<a>]"},
        {"1 2 x x q|   |a|!  ", "QUESTION 1 2 1 0000[<q>][<a>]"},
        {"1 2 x x q|", "QUESTION 1 2 1 0000[<q>][]"},
    };
    // Empty answers go before the counting: "||a||!b|" leaves a and b, so the right answer is 2
    // and not the fourth place where b stood.
    for (const Case& c : cases) {
        TCourseGameQuestion q;
        // Leftovers from an earlier use: Read has to empty the answers and put the right answer
        // back to 1, even for a body that names neither.
        q.Answers = {"stale"};
        q.RightAnswer = 5;
        q.Read({c.body});
        EXPECT_EQ(Fields(q), c.fields) << c.body;
    }
}

TEST(CourseGameComponents, IntegerWords) {
    struct Case {
        const char* word;
        std::int32_t value;
    };
    // An optional sign comes first, then $ or 0x for hexadecimal, then digits up to the first
    // character that is none, so 7abc is 7 and a word without digits is 0. Values beyond 32 bits
    // stop at the limit and do not wrap: $FFFFFFFF gives INT_MAX, not -1.
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"7abc", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"$", 0},
        {"0x", 0},
        {"0xG", 0},
        {"x12", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"$FFFFFFFF", INT_MAX},
        {"0x7FFFFFFF", INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadIntWord(c.word), c.value) << c.word;

    // Component fields hold a narrower range than the word reader, -32768 to 32767, and stop at
    // its ends. $10000 is 65536, which would wrap to 0 in 16 bits, but must give 32767.
    const struct {
        const char* line;
        const char* fields;
    } clamped[] = {
        {"{#DELAY 70000 DELAY#}", "DELAY 32767\n"},
        {"{#DELAY -70000 DELAY#}", "DELAY -32768\n"},
        {"{#DELAY 32767 DELAY#}", "DELAY 32767\n"},
        {"{#DELAY -32768 DELAY#}", "DELAY -32768\n"},
        {"{#NOTATION 99999999999 NOTATION#}", "NOTATION 32767\n"},
        {"{#LANGUAGE $10000 LANGUAGE#}", "LANGUAGE 32767\n"},
        {"{#MOVE -40000 MOVE#}", "MOVE -32768\n"},
        {"{#BLINK a1 70000 -70000 BLINK#}", "BLINK (0,0) 32767 -32768\n"},
        {"{#ANIMARKERS a1 b2 x 9y ANIMARKERS#}", "ANIMARKERS (0,0)(1,1) 0 9\n"},
    };
    for (const auto& c : clamped) EXPECT_EQ(ReadFields({c.line}), c.fields) << c.line;
}

TEST(CourseGameComponents, ErrorAndHelpFillTheirScripts) {
    struct Case {
        const char* what;
        TScriptLines lines;
        const char* fields;
    };
    // ERROR has four slots and HELP two; scripts beyond them are dropped. A line that opens or
    // closes a SCRIPT is lost with everything on it, so DELAY 1 and DELAY 3 vanish in the nested
    // case. A separator must match exactly: "{# #} " with a trailing blank is read as a block with
    // an empty keyword, and the script simply goes on.
    const Case cases[] = {
        {"four scripts",
         {"{#ERROR", "{#SCRIPT", "{#DELAY 1 DELAY#}", "SCRIPT#}", "{# #}", "{#DELAY 2 DELAY#}", "{# #}",
          "{#DELAY 3 DELAY#}", "{# #}", "{#DELAY 4 DELAY#}", "{# #}", "{#DELAY 5 DELAY#}", "{# #}",
          "{#DELAY 6 DELAY#}", "ERROR#}"},
         "ERROR {DELAY 1;}{DELAY 2;}{DELAY 3;}{DELAY 4;}"},
        {"lines after the last separator go to the next script",
         {"{#ERROR {#DELAY 1 DELAY#}", "{# #}", "{#DELAY 2 DELAY#}", "ERROR#}"},
         "ERROR {DELAY 1;}{DELAY 2;}{}{}"},
        {"empty error", {"{#ERROR ERROR#}"}, "ERROR {}{}{}{}"},
        {"nested script tags skipped",
         {"{#ERROR", "{#SCRIPT {#DELAY 1 DELAY#}", "{#DELAY 2 DELAY#}", "SCRIPT#} {#DELAY 3 DELAY#}",
          "ERROR#}"},
         "ERROR {DELAY 2;}{}{}{}"},
        {"help reads two",
         {"{#HELP {#DELAY 1 DELAY#}", "{# #}", "{#DELAY 2 DELAY#}", "{# #}", "{#DELAY 3 DELAY#}", "HELP#}"},
         "HELP {DELAY 1;}{DELAY 2;}"},
        {"separator with blanks is no separator",
         {"{#HELP {#DELAY 1 DELAY#}", "{# #} ", "{#DELAY 2 DELAY#}", "HELP#}"},
         "HELP {DELAY 1;COMPONENT ;DELAY 2;}{}"},
    };
    for (const Case& c : cases) {
        const auto script = ReadScript(c.lines);
        // The inner blocks belong to the outer one, so the script itself must hold a single
        // component.
        ASSERT_EQ(script->Components.size(), 1u) << c.what;
        EXPECT_EQ(Fields(*script->Components[0]), c.fields) << c.what;
    }

    TCourseGameUserHelp help;
    help.Read({"{#DELAY 1 DELAY#}"});
    // Without a reset the first slot would hold DELAY 1 and DELAY 2 together.
    help.Read({"{#DELAY 2 DELAY#}", "{# #}"});
    EXPECT_EQ(Fields(help), "HELP {DELAY 2;}{}") << "a second read starts afresh";
}

// A component of each kind with fields away from their defaults.
TComponentList Samples() {
    // WrittenBlocksReadBack pairs this list with its expected blocks by position, so a new or
    // moved entry must be matched in the tables there.
    TComponentList list;
    auto options = std::make_unique<TCourseGameOptions>();
    options->Text = "LDX";
    auto position = std::make_unique<TCourseGamePosition>();
    position->Fen = "4k3/8/8/8/8/8/8/4K3 w - -";
    auto game = std::make_unique<TCourseGameAssGame>();
    game->Text = "12 \xC0\xE1";
    auto markers = std::make_unique<TCourseGameMarkers>();
    markers->Text = "#B a1 h8";
    markers->Show = 1;
    auto always = std::make_unique<TCourseGameMarkers>();
    always->Text = "x";
    always->Show = 1;
    // Show alone is written as +, and with AlwaysShow as *, which is why two marker samples are
    // needed.
    always->AlwaysShow = 1;
    auto ani = std::make_unique<TCourseGameAniMarkers>();
    ani->From = {0, 0};
    ani->To = {7, 7};
    auto move = std::make_unique<TCourseGameMove>();
    move->Points = 5;
    auto task = std::make_unique<TCourseGameTask>();
    // The leading empty line is written but skipped on reading, so this sample does not come back
    // unchanged.
    task->Lines = {"", "Find", " the move "};
    auto text = std::make_unique<TCourseGameTexts>();
    text->Lines = {"", "a", ""};
    auto button = std::make_unique<TCourseGameTextsBtn>();
    button->Lines = {"press"};
    button->Script1->Components.push_back(std::make_unique<TCourseGameDelay>());
    auto question = std::make_unique<TCourseGameQuestion>();
    question->Points = 10;
    question->Penalty = 3;
    question->ShowMarkersOnError = 1;
    question->TypedAnswer = 1;
    question->Question = {"Which?"};
    question->Answers = {"a", "b"};
    // Counted from one, so the mark goes before the second answer: "|a |!b".
    question->RightAnswer = 2;
    auto blink = std::make_unique<TCourseGameBlink>();
    blink->Square = {4, 3};
    blink->Interval = -1;
    auto delay = std::make_unique<TCourseGameDelay>();
    delay->Delay = 500;
    auto notation = std::make_unique<TCourseGameNotation>();
    notation->Notation = 3;
    auto language = std::make_unique<TCourseGameLanguage>();
    language->Language = 2;
    auto error = std::make_unique<TCourseGameUserError>();
    error->Scripts[0]->Components.push_back(std::make_unique<TCourseGameDelay>());
    error->Scripts[3]->Components.push_back(std::make_unique<TCourseGameTexts>());
    auto help = std::make_unique<TCourseGameUserHelp>();
    help->Scripts[1]->Components.push_back(std::make_unique<TCourseGameBlink>());
    auto script = std::make_unique<TCourseGameScript>();
    script->Components.push_back(std::make_unique<TCourseGameLanguage>());
    // An initializer_list gives only const access to its elements, so unique_ptrs could not be
    // moved out of it. The raw pointers are released here and owned again as soon as emplace_back
    // takes them.
    for (auto* c : std::initializer_list<TCourseGameComponent*>{
             options.release(), position.release(), game.release(), markers.release(), always.release(),
             ani.release(), move.release(), task.release(), text.release(), button.release(),
             question.release(), blink.release(), delay.release(), notation.release(), language.release(),
             error.release(), help.release(), script.release()})
        list.emplace_back(c);
    return list;
}

TEST(CourseGameComponents, WrittenBlocksReadBack) {
    const TComponentList samples = Samples();
    // Indexed like the samples. A nullptr marks a kind written over several lines, whose block is
    // the next one in multiLine; samples past the end of this table are looked up there too.
    const char* oneLine[] = {
        "{#OPTIONS LDX OPTIONS#}",
        "{#POSITION 4k3/8/8/8/8/8/8/4K3 w - - POSITION#}",
        "{#ASSGAME 12 \xC0\xE1 ASSGAME#}",
        "{#MARKERS + #B a1 h8 MARKERS#}",
        "{#MARKERS * x MARKERS#}",
        "{#ANIMARKERS a1 h8 500 0 ANIMARKERS#}",
        "{#MOVE 5 \"??\" MOVE#}",
        nullptr,
        nullptr,
        nullptr,
        "{#QUESTION 10 3 + K Which? |a |!b QUESTION#}",
        "{#BLINK e4 -1 3 BLINK#}",
        "{#DELAY 500 DELAY#}",
        "{#NOTATION 3 NOTATION#}",
        "{#LANGUAGE 2 LANGUAGE#}",
    };
    // Script slots are written even when empty, as a bare pair of SCRIPT lines, and a separator
    // follows each slot, the last one included. This keeps later scripts in their places: the
    // fourth ERROR script stays fourth.
    const TScriptLines multiLine[] = {
        {"{#TASK", "", "Find", " the move ", "TASK#}"},
        {"{#TEXT", "", "a", "", "TEXT#}"},
        {"{#TEXT_BTN", "press", "{# #}", "{#SCRIPT", "{#DELAY 1000 DELAY#}", "SCRIPT#}", "{# #}", "{#SCRIPT",
         "SCRIPT#}", "{# #}", "TEXT_BTN#}"},
        {"{#ERROR", "{#SCRIPT", "{#DELAY 1000 DELAY#}", "SCRIPT#}", "{# #}", "{#SCRIPT", "SCRIPT#}", "{# #}",
         "{#SCRIPT", "SCRIPT#}", "{# #}", "{#SCRIPT", "{#TEXT", "TEXT#}", "SCRIPT#}", "{# #}", "ERROR#}"},
        {"{#HELP", "{#SCRIPT", "SCRIPT#}", "{# #}", "{#SCRIPT", "{#BLINK a1 500 3 BLINK#}", "SCRIPT#}",
         "{# #}", "HELP#}"},
        {"{#SCRIPT", "{#LANGUAGE 0 LANGUAGE#}", "SCRIPT#}"},
    };
    std::size_t multi = 0;
    TScriptLines all;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const TCourseGameComponent& c = *samples[i];
        TScriptLines out{"stale"};
        c.Write(out);
        // The size test must come first, since the last three samples lie beyond the table.
        if (i < std::size(oneLine) && oneLine[i]) {
            EXPECT_EQ(out, TScriptLines{oneLine[i]}) << c.Name;
        } else {
            EXPECT_EQ(out, multiLine[multi++]) << c.Name;
        }
        all.insert(all.end(), out.begin(), out.end());
        const auto back = ReadScript(out);
        ASSERT_EQ(back->Components.size(), 1u) << c.Name;
        // kRead asks for the fields as they should stand after reading, because text and task
        // lines do not survive the trip exactly.
        EXPECT_EQ(Fields(*back->Components[0]), Fields(c, TReadBack::kRead)) << c.Name;
    }
    // Each multi-line block must have been used, or a sample is missing or sits in the wrong
    // table.
    EXPECT_EQ(multi, std::size(multiLine));

    // All blocks one after another in one script, and that script in a SCRIPT block.
    const auto back = ReadScript(all);
    // Equal counts show that no block swallows its neighbour or breaks in two when they stand side
    // by side.
    ASSERT_EQ(back->Components.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(Fields(*back->Components[i]), Fields(*samples[i], TReadBack::kRead)) << samples[i]->Name;
}

TEST(CourseGameComponents, WrittenTextGainsOneEmptyLine) {
    TCourseGameTexts text;
    text.Lines = {"one", "two"};
    TScriptLines out;
    text.Write(out);
    EXPECT_EQ(out, (TScriptLines{"{#TEXT", "one", "two", "TEXT#}"}));
    const auto back = ReadScript(out);
    ASSERT_EQ(back->Components.size(), 1u);
    // The line with TEXT#} counts as a last, empty line of text, so each trip of writing and
    // reading adds one more.
    EXPECT_EQ(static_cast<TCourseGameTexts&>(*back->Components[0]).Lines, (TScriptLines{"one", "two", ""}));
}

// Random bytes as a block's body, given to each kind: it reads them, and
// writes its block, which reads back as a component of its kind.
TEST(CourseGameComponents, RandomBodiesAreWrittenAsTheirBlocks) {
    // A fixed seed and plain remainders, with no library distribution, give the same bytes on each
    // platform, so a failure can be repeated.
    std::mt19937 random(30);
    for (int round = 0; round < 400; ++round) {
        const TScriptLines body = RandomLines(random);
        for (const char* keyword : kKeywords) {
            const auto c = CreateCourseGameComponent(keyword, body);
            TScriptLines out{"stale"};
            c->Write(out);
            // Only the unknown keyword ends here. Its output is empty, so front() and back() below
            // must not be reached.
            if (c->Name == "COMPONENT") {
                EXPECT_TRUE(out.empty()) << keyword;
                continue;
            }
            ASSERT_FALSE(out.empty()) << keyword;
            EXPECT_TRUE(out.front().starts_with(OpeningTag(c->Name))) << keyword << " " << out.front();
            EXPECT_TRUE(out.back().ends_with(EndTag(c->Name))) << keyword << " " << out.back();
            const auto back = ReadScript(out);
            // Only the first component and its name are checked. A random body may hold its own
            // end tag, which closes the block early and can leave further blocks behind it.
            ASSERT_FALSE(back->Components.empty()) << keyword << " " << LinesText(out);
            EXPECT_EQ(back->Components[0]->Name, c->Name) << LinesText(out);
        }
    }
}

// True when the line holds some block's end tag twice.
bool HoldsAnEndTagTwice(const std::string& line) {
    for (const char* keyword : kKeywords) {
        const std::string tag = EndTag(keyword);
        // The search is for the exact spelling. A second find from just past the first hit catches
        // a line such as "TEXT#} a TEXT#}".
        const auto first = line.find(tag);
        if (first != std::string::npos && line.find(tag, first + 1) != std::string::npos) return true;
    }
    return false;
}

// Random bytes in a script: every block read from it is written so that it
// reads back with the same fields (an unknown block is not written). Not so
// with a line that holds a block's end tag twice: the reader keeps the text
// after the first as the block's, and written, the second ends the block.
TEST(CourseGameComponents, BlocksOfRandomScriptsReadBackAsWritten) {
    std::mt19937 random(31);
    // Gathers the names seen, to prove at the end that the random scripts reached every kind.
    std::set<std::string> kinds;
    int scripts = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string keyword = kKeywords[random() % std::size(kKeywords)];
        TScriptLines script = RandomLines(random);
        // front() and back() need at least one line, and RandomLines may give none.
        if (script.empty()) script.emplace_back();
        // Half of them open with the words before a question's text.
        script.front() = OpeningTag(keyword) + (random() % 2 ? " 1 2 + K " : " ") + script.front();
        // With a single line this is also the front line, which then holds the whole block.
        script.back() += " " + EndTag(keyword);
        // Tested after the tags are added, because a random "TEXT#}" in the last line and the end
        // tag just appended already make two.
        if (std::any_of(script.begin(), script.end(), HoldsAnEndTagTwice)) continue;
        ++scripts;
        const auto read = ReadScript(script);
        for (const auto& c : read->Components) {
            kinds.insert(c->Name);
            TScriptLines out{"stale"};
            c->Write(out);
            if (c->Name == "COMPONENT") {
                EXPECT_TRUE(out.empty());
                continue;
            }
            const auto back = ReadScript(out);
            // Stricter than for random bodies: these fields came from reading, so the written
            // block must give exactly one component.
            ASSERT_EQ(back->Components.size(), 1u) << LinesText(script) << "\nwritten " << LinesText(out);
            EXPECT_EQ(Fields(*back->Components[0]), Fields(*c, TReadBack::kRead))
                << LinesText(script) << "\nwritten " << LinesText(out);
        }
    }
    // Keeps the skip above from emptying the test: more than 3600 of the 4000 rounds must really
    // have run.
    EXPECT_GT(scripts, 3600);
    // The sizes agree because X, the keyword that is none, is matched by the name COMPONENT.
    EXPECT_EQ(kinds.size(), std::size(kKeywords));  // every kind, the unknown one too
}

}  // namespace
}  // namespace vqschool
