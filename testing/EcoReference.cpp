// The outside reference games of the PGN tool.
#include "testing/EcoReference.h"

#include <sstream>

#include "testing/Files.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqtesting {

namespace {

// Supplies reference data for PGN games. ReferencePositions lets an outside tool write the
// positions into a temporary file, reads them back game by game and passes each line through
// ModelFen, which brings it to a four-field form; PgnMovetexts cuts PGN text into one movetext per
// game without the tool.
std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

bool EcoReferenceInstalled() {
    return ToolExists(kPgnExtractTool) && !ReadText(kEcoFile).empty();
}

std::vector<std::string> PgnMovetexts(const std::string& text, const std::string& lineEnd) {
    std::istringstream in(text);
    std::vector<std::string> texts;
    bool inTags = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Only the first tag line after a movetext opens a new game.
            if (!inTags) texts.emplace_back();
            inTags = true;
        } else if (!texts.empty()) {
            inTags = false;
            // The blank line after the tags is added too: "1. e4" with a lineEnd of " " becomes "
            // 1. e4 ".
            texts.back() += line + lineEnd;
        }
    }
    return texts;
}

std::string ModelFen(const std::string& epd) {
    const std::vector<std::string> f = Fields(epd);
    if (f.size() < 4) return epd;
    std::string ep = f[3];
    if (ep != "-") {
        std::vector<std::string> rows;
        std::istringstream s(f[0]);
        for (std::string r; std::getline(s, r, '/');) {
            // Digits become dots, so a column can be used as an index: "4P3" gives "....P...".
            std::string expanded;
            for (char c : r)
                expanded += (c >= '1' && c <= '8') ? std::string(static_cast<std::size_t>(c - '0'), '.')
                                                   : std::string(1, c);
            rows.push_back(expanded);
        }
        const int file = ep[0] - 'a';
        const int rank = f[1] == "w" ? 5 : 4;  // rank of the pawn that stepped, from 1
        // Row 0 is rank 8. After 1. e4 the square is e3, the row is 8 - 4 = 4, no black pawn
        // stands on d4 or f4, and the field becomes "-".
        const std::string& row = rows[static_cast<std::size_t>(8 - rank)];
        const char pawn = f[1] == "w" ? 'P' : 'p';
        const bool beside = (file > 0 && row[static_cast<std::size_t>(file - 1)] == pawn) ||
                            (file < 7 && row[static_cast<std::size_t>(file + 1)] == pawn);
        if (!beside) ep = "-";
    }
    return f[0] + " " + f[1] + " " + f[2] + " " + ep;
}

std::vector<std::vector<std::string>> ReferencePositions(const std::string& pgnFile) {
    TempFolder folder;
    const std::string epdPath = folder.Path() + "/games.epd";
    if (RunTool({kPgnExtractTool, "-s", "-Wepd", "-o", epdPath, pgnFile}, "/dev/null") != 0) return {};
    std::vector<std::vector<std::string>> positions(1);
    std::istringstream epd(ReadText(epdPath));
    for (std::string line; std::getline(epd, line);) {
        if (line.empty()) {
            // A blank line ends a game; repeated ones add no empty game.
            if (!positions.back().empty()) positions.emplace_back();
        } else {
            positions.back().push_back(ModelFen(line));
        }
    }
    if (positions.back().empty()) positions.pop_back();
    return positions;
}

}  // namespace vqtesting
