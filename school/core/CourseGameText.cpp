// Exercise games as text.
#include "school/core/CourseGameText.h"

#include <algorithm>

#include "chess/TLine.h"
#include "school/core/TExerciseCompiler.h"

namespace vqschool {
namespace {

// The value of a tag line: the quoted text with "\"" and "\\" read.
std::string TagValue(std::string_view line) {
    const std::size_t open = line.find('"');
    std::string value;
    if (open == std::string_view::npos) return value;
    for (std::size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
        // A backslash is skipped and the next character taken as it is, so the loop's quote test
        // never sees an escaped quote: a\"b gives a"b. A backslash at the very end of the line is
        // kept.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

std::string TagName(std::string_view line) {
    // Starts past the "[", which the caller has checked, and stops at a blank or quote: [Key "e1"]
    // gives Key. A lone "[" gives an empty name.
    std::size_t end = 1;
    while (end < line.size() && line[end] != ' ' && line[end] != '"') ++end;
    return std::string(line.substr(1, end - 1));
}

// Every record of every entry, in order: the entry, kind and text.
std::vector<std::string> Records(const vqchess::TLine& line) {
    std::vector<std::string> out;
    // Entries run from 0 to LastIndex inclusive, while the texts of an entry are counted from 1.
    for (int e = 0; e <= line.LastIndex(); ++e) {
        std::uint32_t count = 0, kinds = 0;
        line.GetAnnotationInfo(e, count, kinds);
        for (std::uint32_t i = 1; i <= count; ++i)
            out.push_back(std::to_string(e) + " " + std::to_string(line.GetTextKind(e, i)) + " " +
                          line.GetText(e, i));
    }
    return out;
}

}  // namespace

std::vector<TCourseGameText> SplitCourseGames(std::string_view pgn) {
    std::vector<TCourseGameText> games;
    bool inTags = false;
    int number = 0;
    std::size_t start = 0;
    while (start < pgn.size()) {
        std::size_t end = start;
        while (end < pgn.size() && pgn[end] != '\r' && pgn[end] != '\n') ++end;
        const std::string_view line = pgn.substr(start, end - start);
        // A "\r\n" pair is passed as one line end, so the line numbers stay right for either
        // style. At the end of the text this steps past the size, which ends the loop.
        start = end + (end + 1 < pgn.size() && pgn[end] == '\r' && pgn[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (!line.empty() && line.front() == '[') {
            // Only the first tag of a block opens a game. Any line that is not a tag, even a blank
            // one, ends the block, so a tag after it starts the next game.
            if (!inTags) games.push_back({number, 0, {}, {}, {}, {}});
            inTags = true;
            TCourseGameText& g = games.back();
            const std::string name = TagName(line);
            if (name == "Key") g.Key = TagValue(line);
            if (name == "Header") g.Header = TagValue(line);
            if (name == "FEN") g.Fen = TagValue(line);
            continue;
        }
        inTags = false;
        if (games.empty()) {
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            // Move text with no tags before it still makes a game; its first line serves as both
            // Line and MovesLine.
            games.push_back({number, number, {}, {}, {}, {}});
        }
        TCourseGameText& g = games.back();
        // MovesLine 0 means no move text yet, and blank lines are skipped until it starts. Later
        // blank lines are kept, so line n of Moves is always line MovesLine + n - 1 of the file,
        // which ReadCourseGame relies on.
        if (g.MovesLine == 0) {
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            g.MovesLine = number;
        }
        g.Moves.append(line).append("\n");
    }
    return games;
}

bool ReadCourseGame(const TCourseGameText& game, vqchess::TLine& line, int& errorLine, std::string& error) {
    std::string text;
    if (!game.Fen.empty()) text = "[SetUp \"1\"]\n[FEN \"" + game.Fen + "\"]\n\n";
    // The two tags and the blank line put in front of the moves; this must match the text built
    // above, or reported lines shift.
    const int tagLines = game.Fen.empty() ? 0 : 3;
    text += game.Moves;
    line.Clear();
    if (line.ParseMovesText(text) == 0) return true;
    const int at = line.LineNumber() - tagLines;
    errorLine = at <= 0 ? game.Line : game.MovesLine + at - 1;
    error = line.Message();
    return false;
}

std::vector<std::string> CheckCourseGame(vqchess::TLine& line) {
    std::vector<std::string> problems;
    std::vector<TScriptProblem> script;
    TExerciseCompiler compiler;
    // Must come before compiling, as the problems are collected while the script is compiled.
    compiler.ReportProblemsTo(&script);
    TComponentList list;
    compiler.CompileExercise(line, list);
    for (const TScriptProblem& p : script) problems.push_back("ply " + std::to_string(p.Ply) + ": " + p.Text);

    const std::vector<std::string> records = Records(line);
    // The marker setting stays on in the caller's line after the check.
    line.SetKindMarkers(true);
    const std::string written(line.WriteGameText());
    vqchess::TLine back;
    if (back.ParseMovesText(written) != 0) {
        problems.push_back("the written game does not read back: " + written);
        return problems;
    }
    const std::vector<std::string> again = Records(back);
    // Runs to the longer list, so a lost or an added record shows up against "(none)".
    for (std::size_t i = 0; i < std::max(records.size(), again.size()); ++i) {
        const std::string a = i < records.size() ? records[i] : "(none)";
        const std::string b = i < again.size() ? again[i] : "(none)";
        if (a != b) {
            problems.push_back("record \"" + a + "\" reads back as \"" + b + "\"");
            // One lost record shifts all that follow, so only the first difference is reported.
            break;
        }
    }
    if (line.LastIndex() != back.LastIndex()) problems.push_back("the moves do not read back the same");
    line.GoToStart();
    return problems;
}

}  // namespace vqschool
