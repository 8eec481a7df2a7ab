// Reading and writing of the exercise script components.
#include "school/core/CourseGameComponents.h"

#include <span>

#include "chess/TextFunctions.h"
#include "school/core/ScriptWords.h"

namespace vqschool {

using vqchess::CutFirstWord;
using vqchess::TrimBlanks;

namespace {

// "{#KEYWORD fields KEYWORD#}".
std::string OneLineBlock(std::string_view keyword, std::string_view fields) {
    return OpeningTag(keyword) + ' ' + std::string(fields) + ' ' + EndTag(keyword);
}

std::string SquareWord(TPoint p) {
    return vqchess::PointToSquareName(p.X, p.Y);
}

// The word is cut off the caller's text, so successive calls read successive fields.
TPoint CutSquareWord(std::string& text) {
    return vqchess::SquareNameToPoint(CutFirstWord(text));
}

// The lines of a block that holds lines only: opening tag, lines, end tag.
void WriteLinesBlock(std::string_view keyword, const TScriptLines& lines, TScriptLines& out) {
    // The output is emptied before the lines are copied, so it must not be the same list as the
    // lines.
    out.clear();
    out.push_back(OpeningTag(keyword));
    out.insert(out.end(), lines.begin(), lines.end());
    out.push_back(EndTag(keyword));
}

// The body of ERROR and HELP: each "{# #}" hands the lines collected since
// the previous one to the next script; what is left at the end goes to the
// next unread script; once every script is read the rest is ignored.
void ReadNestedScripts(const TScriptLines& body, std::span<std::unique_ptr<TCourseGameScript>> scripts) {
    std::size_t next = 0;
    TScriptLines collected;
    for (const std::string& line : body) {
        if (next >= scripts.size()) return;
        if (IsNestedScriptTagLine(line)) continue;
        if (line == kScriptSeparator) {
            // A separator uses up a script even when nothing was collected. With four scripts, the
            // body "a", separator, separator, "b" gives "a" to the first, an empty body to the
            // second and "b" to the third; the fourth is not read.
            scripts[next++]->Read(collected);
            collected.clear();
            continue;
        }
        collected.push_back(line);
    }
    if (next < scripts.size()) scripts[next]->Read(collected);
}

// A separator follows each script, empty ones too, so ReadNestedScripts puts every script back in
// the same place. The last separator uses up the last script, so nothing is left over for the read
// after its loop.
void WriteNestedScripts(std::string_view keyword, std::span<const std::unique_ptr<TCourseGameScript>> scripts,
                        TScriptLines& out) {
    out.clear();
    out.push_back(OpeningTag(keyword));
    for (const auto& script : scripts) {
        AppendComponentLines(*script, out);
        out.emplace_back(kScriptSeparator);
    }
    out.push_back(EndTag(keyword));
}

}  // namespace

void TCourseGameOptions::Read(const TScriptLines& body) {
    // An empty body leaves the former text, which is "LD" in a new object.
    if (!body.empty()) Text = TrimBlanks(body[0]);
}

void TCourseGameOptions::Write(TScriptLines& out) const {
    // assign replaces whatever the caller's list held with this single line.
    out.assign(1, OneLineBlock(Name, Text));
}

TCourseGamePosition::TCourseGamePosition()
    : TCourseGameComponent("POSITION"), Board(std::make_unique<vqchess::TChessPosition>()) {}

void TCourseGamePosition::Read(const TScriptLines& body) {
    if (body.empty()) return;
    std::string fen;
    for (const std::string& line : body) {
        // The blank in front of each line keeps fields on different lines apart; the one it puts
        // at the very start goes with the trimming below.
        fen += ' ';
        fen += line;
    }
    vqchess::Unquote(fen);  // trims as well
    Fen = std::move(fen);
}

void TCourseGamePosition::Write(TScriptLines& out) const {
    // Quotes taken off by Read are not put back.
    out.assign(1, OneLineBlock(Name, Fen));
}

void TCourseGameAssGame::Read(const TScriptLines& body) {
    if (!body.empty()) Text = TrimBlanks(body[0]);
}

void TCourseGameAssGame::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, Text));
}

// The fields are reset before the empty test, so here an empty body means no text and hidden
// markers, not the former values.
void TCourseGameMarkers::Read(const TScriptLines& body) {
    Text.clear();
    Show = 0;
    AlwaysShow = 0;
    if (body.empty()) return;
    const std::string& first = body[0];
    if (!first.empty() && first[0] == '+') {
        Show = 1;
    } else if (!first.empty() && first[0] == '*') {
        Show = 1;
        AlwaysShow = 1;
    }
    // Positions 0 and 1 are the flag and its blank: "+ abc" gives Show 1 and the text "abc". The
    // first line is not trimmed, so the flag must be its very first character; a line of two
    // characters or fewer adds no text.
    if (first.size() > 2) Text = first.substr(2);
    for (std::size_t i = 1; i < body.size(); ++i) {
        Text += ' ';
        Text += TrimBlanks(body[i]);
    }
}

void TCourseGameMarkers::Write(TScriptLines& out) const {
    // AlwaysShow is tested first because Read sets Show along with it; testing Show first would
    // write "*" back as "+".
    const char flag = AlwaysShow ? '*' : Show ? '+' : '-';
    // The brackets build a string first; flag + ' ' alone would add two characters as numbers.
    out.assign(1, OneLineBlock(Name, flag + (' ' + Text)));
}

// The defaults set here last only when the body is empty; otherwise all four fields are cut from
// the first line, in the order Write puts them.
void TCourseGameAniMarkers::Read(const TScriptLines& body) {
    From = TPoint{};
    To = TPoint{};
    Interval = 500;
    Count = 0;
    if (body.empty()) return;
    std::string line = body[0];
    From = CutSquareWord(line);
    To = CutSquareWord(line);
    Interval = CutInt16Word(line);
    Count = CutInt16Word(line);
}

void TCourseGameAniMarkers::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, SquareWord(From) + ' ' + SquareWord(To) + ' ' +
                                         std::to_string(Interval) + ' ' + std::to_string(Count)));
}

void TCourseGameTask::Read(const TScriptLines& body) {
    std::size_t i = 0;
    while (i < body.size() && body[i].empty()) ++i;
    // Lines are appended, so a second Read on the same object adds to the first. If every line is
    // empty, i equals the size and nothing is added. Only leading empty lines go; later ones stay
    // as part of the task.
    Lines.insert(Lines.end(), body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
}

void TCourseGameTask::Write(TScriptLines& out) const {
    WriteLinesBlock(Name, Lines, out);
}

void TCourseGameTexts::Read(const TScriptLines& body) {
    // The size test keeps begin() + 1 within the body; a body of one line adds nothing. As in
    // TASK, lines are added to those already there.
    if (body.size() > 1) Lines.insert(Lines.end(), body.begin() + 1, body.end());
}

void TCourseGameTexts::Write(TScriptLines& out) const {
    WriteLinesBlock(Name, Lines, out);
}

TCourseGameTextsBtn::TCourseGameTextsBtn()
    : TCourseGameComponent("TEXT_BTN"),
      Script1(std::make_unique<TCourseGameScript>()),
      Script2(std::make_unique<TCourseGameScript>()) {}

// Separators steer the reading: lines before the first are the text, the second closes Script1 and
// the third closes Script2. A script is read only at its closing separator, and lines after the
// third go nowhere. The body's first line is skipped, as in TEXT.
void TCourseGameTextsBtn::Read(const TScriptLines& body) {
    int separators = 0;
    TScriptLines collected;
    for (std::size_t i = 1; i < body.size(); ++i) {
        const std::string& line = body[i];
        if (IsNestedScriptTagLine(line)) continue;
        if (line == kScriptSeparator) {
            ++separators;
            if (separators == 2) Script1->Read(collected);
            if (separators == 3) Script2->Read(collected);
            // Emptied at every separator, so the second script does not start with the lines of
            // the first.
            collected.clear();
        } else if (separators == 0) {
            Lines.push_back(line);
        } else {
            collected.push_back(line);
        }
    }
}

// Writes the three separators that Read counts: after the text, after Script1 and after Script2.
void TCourseGameTextsBtn::Write(TScriptLines& out) const {
    out.clear();
    out.push_back(OpeningTag(Name));
    out.insert(out.end(), Lines.begin(), Lines.end());
    out.emplace_back(kScriptSeparator);
    AppendComponentLines(*Script1, out);
    out.emplace_back(kScriptSeparator);
    AppendComponentLines(*Script2, out);
    out.emplace_back(kScriptSeparator);
    out.push_back(EndTag(Name));
}

// The fields are cut from the front in a fixed order, and what remains is the question with its
// answers. "2 1 + K Who? |no |!yes" gives Points 2, Penalty 1, ShowMarkersOnError 1, TypedAnswer
// 1, the question "Who?", the answers "no" and "yes", and RightAnswer 2.
void TCourseGameQuestion::Read(const TScriptLines& body) {
    Question.clear();
    Answers.clear();
    Points = 0;
    Penalty = 0;
    RightAnswer = 1;
    ShowMarkersOnError = 0;
    TypedAnswer = 0;
    FlagC = 0;
    FlagL = 0;

    std::string text;
    // Lines are joined with nothing between them, so "ab" and "cd" become "abcd"; a blank needed
    // at a line break must be in the text.
    for (const std::string& line : body) text += line;
    Points = CutInt16Word(text);
    Penalty = CutInt16Word(text);
    // The word is cut off whatever it is, so a placeholder such as "-" must stand here when the
    // markers are not wanted; otherwise the kind letter would be taken in its place.
    if (CutFirstWord(text) == "+") ShowMarkersOnError = 1;
    const std::string kind = CutFirstWord(text);
    // Any other word, such as the "*" that Write puts, leaves all three flags at 0.
    if (kind == "K") TypedAnswer = 1;
    if (kind == "C") FlagC = 1;
    if (kind == "L") FlagL = 1;

    std::size_t bar = text.find('|');
    // Without a bar there are no answers: all the remaining text is the question, and RightAnswer
    // keeps its 1.
    if (bar == std::string::npos) {
        Question.push_back(std::move(text));
        return;
    }
    Question.push_back(TrimBlanks(std::string_view(text).substr(0, bar)));
    while (bar != std::string::npos) {
        const std::size_t next = text.find('|', bar + 1);
        // The last piece is taken as it stands, the others trimmed.
        std::string answer = next == std::string::npos
                                 ? text.substr(bar + 1)
                                 : TrimBlanks(std::string_view(text).substr(bar + 1, next - bar - 1));
        // Moved on before the empty test below, since its continue would otherwise repeat the same
        // piece for ever.
        bar = next;
        const bool right = !answer.empty() && answer[0] == '!';
        // The mark goes before the empty test, so a bare "!" counts as an empty answer and does
        // not change RightAnswer.
        if (right) answer.erase(0, 1);
        if (TrimBlanks(answer).empty()) continue;  // an empty answer is refused
        Answers.push_back(std::move(answer));
        // Taken from the size after adding, so it is the 1-based place among the answers kept, not
        // among the pieces. If several are marked, the last one wins.
        if (right) RightAnswer = ClampInt16(static_cast<std::int32_t>(Answers.size()));
    }
}

void TCourseGameQuestion::Write(TScriptLines& out) const {
    // Only one kind can be written; should several flags be set, L goes before C, and C before K.
    const char* kind = FlagL ? "L" : FlagC ? "C" : TypedAnswer ? "K" : "*";
    std::string fields = std::to_string(Points) + ' ' + std::to_string(Penalty) + ' ' +
                         (ShowMarkersOnError ? "+" : "-") + ' ' + kind + ' ' +
                         (Question.empty() ? std::string() : Question.front());
    for (std::size_t i = 0; i < Answers.size(); ++i) {
        // RightAnswer is 1-based and i is 0-based: with RightAnswer 2, "no" and "yes" become " |no
        // |!yes". A question read without a mark has RightAnswer 1, so its first answer is written
        // as marked.
        fields += i + 1 == static_cast<std::size_t>(RightAnswer) ? " |!" : " |";
        fields += Answers[i];
    }
    out.assign(1, OneLineBlock(Name, fields));
}

void TCourseGameBlink::Read(const TScriptLines& body) {
    // An empty body keeps the present values, unlike ANIMARKERS, which goes back to its defaults
    // first.
    if (body.empty()) return;
    std::string line = body[0];
    Square = CutSquareWord(line);
    Interval = CutInt16Word(line);
    Count = CutInt16Word(line);
}

void TCourseGameBlink::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, SquareWord(Square) + ' ' + std::to_string(Interval) + ' ' +
                                         std::to_string(Count)));
}

void TCourseGameDelay::Read(const TScriptLines& body) {
    if (body.empty()) return;
    // A copy, because cutting a word changes the string and the body is const.
    std::string line = body[0];
    Delay = CutInt16Word(line);
}

void TCourseGameDelay::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, std::to_string(Delay)));
}

void TCourseGameNotation::Read(const TScriptLines& body) {
    if (body.empty()) return;
    std::string line = body[0];
    Notation = CutInt16Word(line);
}

void TCourseGameNotation::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, std::to_string(Notation)));
}

void TCourseGameLanguage::Read(const TScriptLines& body) {
    if (body.empty()) return;
    std::string line = body[0];
    Language = CutInt16Word(line);
}

void TCourseGameLanguage::Write(TScriptLines& out) const {
    out.assign(1, OneLineBlock(Name, std::to_string(Language)));
}

TCourseGameUserError::TCourseGameUserError() : TCourseGameComponent("ERROR") {
    // The scripts must exist before Read or Write, which use the pointers without a test.
    for (auto& script : Scripts) script = std::make_unique<TCourseGameScript>();
}

void TCourseGameUserError::Read(const TScriptLines& body) {
    ReadNestedScripts(body, Scripts);
}

void TCourseGameUserError::Write(TScriptLines& out) const {
    WriteNestedScripts(Name, Scripts, out);
}

TCourseGameUserHelp::TCourseGameUserHelp() : TCourseGameComponent("HELP") {
    for (auto& script : Scripts) script = std::make_unique<TCourseGameScript>();
}

void TCourseGameUserHelp::Read(const TScriptLines& body) {
    // Emptied first, so a script that the new body does not reach keeps no components from an
    // earlier reading.
    for (auto& script : Scripts) script->Components.clear();
    ReadNestedScripts(body, Scripts);
}

void TCourseGameUserHelp::Write(TScriptLines& out) const {
    WriteNestedScripts(Name, Scripts, out);
}

}  // namespace vqschool
