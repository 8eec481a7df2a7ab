// The PGN base and the game module agree on a file's games: for files of
// the same games in the layouts other programs write (tags or none, numbers
// or none, comment lines before games, the next game's tags on the line of
// a result, whole games on one line, quotes inside tag values, line ends of
// every kind, a byte-order mark, escape lines), the base finds exactly those
// games, and the game module reads each game's text in the file, and the
// moves text the base gives of it, as the game it reads from that game's
// own text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/bases/TPgnBase.h"
#include "db/core/tests/StorageTestSupport.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/record/TDbRecord.h"
#include "testing/Files.h"
#include "vq20gm.h"

namespace vqdb::test {
namespace {

struct TGame {
    std::vector<std::pair<std::string, std::string>> tags;  // name, value as written
    std::string moves;                                      // ends with a result
};

const TGame kGames[] = {
    {{{"Event", "a"}, {"White", "W"}, {"Black", "B"}}, "1. e4 e5 2. Nf3 {a comment} Nc6 3. Bb5 a6 1-0"},
    {{{"Event", "b"}, {"Round", "2"}}, "1. d4 d5 2. c4 $1 e6 (2... c6 3. Nf3) 3. Nc3 0-1"},
    {{{"Event", "c"}}, "e4 c5 Nf3 d6 *"},
    {{{"Event", "d"}, {"Site", "s"}}, "1. c4 e5 2. g3 ; to the line end\n2... Nf6 1/2-1/2"},
    {{{"Event", "e"}}, "e2e4 e7e5 g1f3 *"},
    {{{"Event", "f"}}, "1. b3 e5 2. Bb2 Nc6 3. e3 d5 4. Bb5 Bd6 5. f4 Qh4+ 6. g3 Qe7 1-0"},
};

// The game's text as it stands in the file: its tags (when the layout
// keeps them) and its moves, laid out by the layout.
struct TLayout {
    const char* name;
    bool tags;
    // The file's text of the game (the last when `last`).
    std::function<std::string(const std::string& tags, const TGame& game, bool last)> text;
    // The game's own text, read alone by the game module.
    std::function<std::string(const std::string& tags, const TGame& game)> own;
};

std::string TagLines(const TGame& game, std::string_view between, std::string_view quote = "") {
    std::string out;
    // A quote stands inside text values only.
    for (const auto& [name, value] : game.tags) {
        const std::string q = name == "Round" ? "" : std::string(quote);
        out += "[" + name + " \"" + q + value + q + "\"]" + std::string(between);
    }
    return out;
}

// The moves of a game on one line: a ";" comment, which runs to the line
// end, as a comment in braces.
std::string OneLine(std::string moves) {
    if (const std::size_t semi = moves.find(';'); semi != std::string::npos) {
        const std::size_t end = moves.find('\n', semi);
        moves = moves.substr(0, semi) + "{" + moves.substr(semi + 1, end - semi - 1) + "} " +
                moves.substr(end + 1);
    }
    return moves;
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const TLayout kLayouts[] = {
    {"tags, then moves after an empty line", true,
     [](const std::string& tags, const TGame& g, bool) { return tags + "\n" + g.moves + "\n\n"; },
     [](const std::string& tags, const TGame& g) { return tags + "\n" + g.moves; }},
    {"no tags", false, [](const std::string&, const TGame& g, bool) { return g.moves + "\n\n"; },
     [](const std::string&, const TGame& g) { return g.moves; }},
    {"a comment line before each game without tags", false,
     [](const std::string&, const TGame& g, bool) {
         return "{ before " + g.moves.substr(0, 2) + " }\n" + g.moves + "\n\n";
     },
     [](const std::string&, const TGame& g) {
         return "{ before " + g.moves.substr(0, 2) + " }\n" + g.moves;
     }},
    {"the next game's tags on the line of the result", true,
     [](const std::string& tags, const TGame& g, bool last) {
         return tags + "\n" + g.moves + (last ? "\n" : " ");
     },
     [](const std::string& tags, const TGame& g) { return tags + "\n" + g.moves; }},
    {"every game on one line", true,
     [](const std::string&, const TGame& g, bool) { return TagLines(g, "") + OneLine(g.moves); },
     [](const std::string&, const TGame& g) { return TagLines(g, "") + "\n" + OneLine(g.moves); }},
    {"quotes inside tag values", true,
     [](const std::string&, const TGame& g, bool) {
         return TagLines(g, "\n", "\"") + "\n" + g.moves + "\n\n";
     },
     [](const std::string&, const TGame& g) { return TagLines(g, "\n", "\"") + "\n" + g.moves; }},
    {"line ends CR LF, escape lines, tags on one line", true,
     [](const std::string&, const TGame& g, bool) {
         return Crlf("%escape\n" + TagLines(g, " ") + "\n\n" + g.moves + "\n\n");
     },
     [](const std::string&, const TGame& g) { return Crlf(TagLines(g, " ") + "\n\n" + g.moves); }},
    {"moves on the tag line, an empty line inside the tags", true,
     [](const std::string&, const TGame& g, bool) {
         return TagLines(g, "\n") + "\n[Annotator \"x\"] " + g.moves + "\n\n";
     },
     [](const std::string&, const TGame& g) { return TagLines(g, "\n") + "[Annotator \"x\"] " + g.moves; }},
    {"lone CR line ends", true,
     [](const std::string& tags, const TGame& g, bool) {
         std::string text = tags + "\n" + g.moves + "\n\n";
         for (char& c : text)
             if (c == '\n') c = '\r';
         return text;
     },
     [](const std::string& tags, const TGame& g) { return tags + "\n" + g.moves; }},
};

struct TRead {
    int read = 0;
    std::string text;
    bool operator==(const TRead&) const = default;
};

TRead ModuleRead(std::string_view text) {
    VQGM_Game* game = GameCreate();
    TRead out;
    out.read = GameReadPgn(game, text.data(), static_cast<std::uint32_t>(text.size()));
    GameFinish(game);
    const char* written = nullptr;
    std::uint32_t length = 0;
    if (GameWritePgn(game, &written, &length)) out.text.assign(written, length);
    GameDestroy(game);
    return out;
}

std::ostream& operator<<(std::ostream& os, const TRead& r) {
    return os << r.read << " " << r.text;
}

TEST(PgnAgreement, TheBaseFindsTheGamesTheGameModuleReads) {
    ScratchFolder folder;
    int leaf = 0;
    for (const TLayout& layout : kLayouts) {
        for (const bool mark : {false, true}) {
            std::string file = mark ? "\xEF\xBB\xBF" : "";
            std::vector<std::string> own;
            for (std::size_t g = 0; g < std::size(kGames); ++g) {
                const std::string tags = layout.tags ? TagLines(kGames[g], "\n") : "";
                file += layout.text(tags, kGames[g], g + 1 == std::size(kGames));
                own.push_back(layout.own(tags, kGames[g]));
            }
            const std::string what = std::string(layout.name) + (mark ? ", a byte-order mark" : "");
            TPgnText memory(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
            std::vector<std::uint32_t> offsets, plain;
            memory.IndexGames(offsets);
            memory.IndexGamesPlain(plain);
            EXPECT_EQ(offsets, plain) << what;
            ASSERT_EQ(offsets.size(), std::size(kGames)) << what << "\n" << file;
            const std::string name = "agree" + std::to_string(leaf++);
            vqtesting::WriteText(folder / (name + ".pgn"), file);
            TPgnBase base(TString::Copy(folder / name));
            ASSERT_EQ(base.RecordCount(), static_cast<std::int32_t>(std::size(kGames))) << what;
            TDbRecordPattern pattern;
            base.GetRecordPattern(pattern);
            TDbRecord record(pattern);
            for (std::size_t g = 0; g < std::size(kGames); ++g) {
                const std::string at = what + ", game " + std::to_string(g);
                const TRead alone = ModuleRead(own[g]);
                EXPECT_EQ(alone.read, 1) << at << "\n" << own[g];
                const std::size_t end = g + 1 < offsets.size() ? offsets[g + 1] : file.size();
                EXPECT_EQ(ModuleRead(std::string_view(file).substr(offsets[g], end - offsets[g])), alone)
                    << at;
                const std::vector<TPgnSlot> slots = base.ReadSlots(static_cast<std::int32_t>(g));
                EXPECT_EQ(ModuleRead(slots.back().value), alone) << at;
                if (layout.tags && slots.size() > 1) {
                    std::string event = kGames[g].tags[0].second;
                    if (std::string(layout.name) == "quotes inside tag values") event = "\"" + event + "\"";
                    EXPECT_EQ(slots[0].value, event) << at;
                }
                base.Read(static_cast<std::int32_t>(g), record);
                auto& moves = static_cast<TDbChessField&>(record.GetField(pattern.Count() - 1));
                EXPECT_TRUE(moves.ReadWhole()) << at;
            }
        }
    }
}

}  // namespace
}  // namespace vqdb::test
