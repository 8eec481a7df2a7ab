// Helpers of the base tree tests: the tree files read back and their stream
// decoded, and the fixture maker of the tree tests: games that begin with
// the reference opening lines (eco.pgn, when installed) and go on with
// random moves to 60-120 plies, with repeated games, games that stop where
// another goes on, and games from set-up positions, written as PGN by the
// game module, with the keys the tree holds for them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "chess/TGenerator.h"
#include "db/core/GameHandle.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveByteTable.h"
#include "db/core/MoveCode.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/trees/TTreeBodySource.h"
#include "testing/EcoReference.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"
#include "testing/TreeFileWriter.h"
#include "vq20gm.h"

namespace vqdb::test {

// The bytes of a file; empty when it is missing.
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A driver of raw main lines: record i is lines[i] (none: a game from a
// set-up position) with results[i], handed out through the fast reader.
class TRawLines : public TBaseDriver, public TTreeBodySource {
public:
    TRawLines(std::string path, std::vector<std::optional<std::string>> lines, std::vector<int> results,
              std::set<int> deleted = {}, std::int32_t count = -1)
        : path_(std::move(path)),
          lines_(std::move(lines)),
          results_(std::move(results)),
          deleted_(std::move(deleted)) {
        baseType_ = 0;
        opened_ = 1;
        recordCount_ = count >= 0 ? count : static_cast<std::int32_t>(lines_.size());
    }
    TBaseInfo GetBaseInfo() override {
        TBaseInfo info;
        info.path = TString::Copy(path_);
        info.treePath = TString::Copy(treePath_.empty() ? path_ : treePath_);
        info.treeBaseType = 0;
        return info;
    }
    void Read(std::int32_t, TDbRecord&) override { FatalError(Err::BaseUnsupportedAction); }
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override { return pattern; }
    bool IsDeleted(std::int32_t record) override { return deleted_.count(record) != 0; }
    TTreeBodySource* GetTreeBodySource() override { return this; }
    bool BeginTreeRead(std::int32_t* length) override {
        length_ = length;
        return true;
    }
    const std::uint8_t* ReadTreeGameBody(std::int32_t record) override {
        const auto& line = lines_[static_cast<std::size_t>(record)];
        if (!line) return nullptr;
        *length_ = static_cast<std::int32_t>(line->size());
        return reinterpret_cast<const std::uint8_t*>(line->data());
    }
    std::uint8_t ReadTreeFixedByte(std::int32_t record) override {
        return static_cast<std::uint8_t>(results_[static_cast<std::size_t>(record)]);
    }
    void SetTreePath(std::string path) { treePath_ = std::move(path); }

    // The keys of the lines the tree holds, for the test writer.
    std::vector<vqtesting::TTreeWriter::TKey> Keys() const {
        std::vector<vqtesting::TTreeWriter::TKey> keys;
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i] && !deleted_.count(static_cast<int>(i)))
                keys.push_back({*lines_[i], results_[i], static_cast<int>(i)});
        return keys;
    }

private:
    std::string path_, treePath_;
    std::vector<std::optional<std::string>> lines_;
    std::vector<int> results_;
    std::set<int> deleted_;
    std::int32_t* length_ = nullptr;
};

struct TTreeImage {
    std::string data;
    std::vector<std::uint32_t> index;
};

inline TTreeImage ReadTree(const std::string& path, int type) {
    const std::string digit(1, static_cast<char>('0' + type));
    TTreeImage t;
    t.data = FileText(path + ".td" + digit);
    const std::string index = FileText(path + ".ti" + digit);
    for (std::size_t i = 0; i + 4 <= index.size(); i += 4)
        t.index.push_back(vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(index.data() + i)));
    return t;
}

// The stream after the header, decoded; a 231 is followed by its two plain
// fields.
inline std::vector<std::uint32_t> DecodeStream(const std::string& data) {
    std::vector<std::uint32_t> out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    for (std::size_t i = 132; i < data.size();) {
        const std::uint8_t code = DecodeTreeByte(bytes[i], i);
        out.push_back(code);
        ++i;
        if (code == kCodeVariationStart && i + 8 <= data.size()) {
            out.push_back(vqbytes::LoadLE32(bytes + i));
            out.push_back(vqbytes::LoadLE32(bytes + i + 4));
            i += 8;
        }
    }
    return out;
}

// A data file of the decoded stream: the header with the frame bound, then
// each code stored at its offset, and the two fields after each 231 plain.
inline std::string EncodeStream(const std::vector<std::uint32_t>& tokens, std::uint32_t bound) {
    std::string data(132, '\0');
    const char* first = "Velmarquistovan 4.0 database.";
    data.replace(0, std::strlen(first), first);
    const char* banner = vqtesting::TTreeWriter::kBanner;
    data.replace(64, std::strlen(banner), banner);
    vqbytes::StoreLE32(reinterpret_cast<std::uint8_t*>(data.data() + 128), bound);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        data.push_back(static_cast<char>(EncodeTreeByte(static_cast<std::uint8_t>(tokens[i]), data.size())));
        if (tokens[i] == kCodeVariationStart && i + 2 < tokens.size()) {
            for (int f = 1; f <= 2; ++f)
                for (int k = 0; k < 4; ++k) data.push_back(static_cast<char>(tokens[i + f] >> (8 * k)));
            i += 2;
        }
    }
    return data;
}

struct TFixtureGame {
    std::string fen;  // empty: the initial position
    std::vector<VQGM_Element> moves;
    int result = 0;  // 0 none, 1 draw, 2 White won, 3 Black won
};

// The moves of a reference line replayed on the model: the game module
// reads the movetext, the model checks every move.
inline std::vector<VQGM_Element> ReferenceLine(const std::string& movetext, vqchess::TGenerator& g) {
    std::vector<VQGM_Element> moves;
    VQGM_Game* game = GameCreate();
    if (GameReadPgn(game, movetext.data(), static_cast<std::uint32_t>(movetext.size()))) {
        GameRewind(game);
        VQGM_Element e{};
        while (GameNextElement(game, &e)) {
            if (e.kind != VQGM_MOVE) continue;
            g.MakeMove(g.BuildMove(e.piece, e.from, e.to));
            moves.push_back(e);
        }
    }
    GameDestroy(game);
    return moves;
}

// n games from the seed: every 10th repeats an earlier game (every other
// one with its result), every 10th + 1 stops part-way through an earlier
// one, every 25th + 2 starts from a set-up position.
inline std::vector<TFixtureGame> MakeFixtureGames(int n, unsigned seed) {
    std::vector<std::string> openings;
    if (vqtesting::EcoReferenceInstalled())
        openings = vqtesting::PgnMovetexts(FileText(vqtesting::kEcoFile), "\n");
    std::mt19937 random(seed);
    std::vector<TFixtureGame> games;
    for (int i = 0; i < n; ++i) {
        TFixtureGame game;
        game.result = static_cast<int>(random() % 4);
        if (i % 10 == 0 && i > 0) {
            const TFixtureGame& earlier = games[random() % games.size()];
            game.fen = earlier.fen;
            game.moves = earlier.moves;
            if (i % 20 == 0) game.result = earlier.result;
            games.push_back(game);
            continue;
        }
        if (i % 10 == 1 && i > 1) {
            const TFixtureGame& earlier = games[random() % games.size()];
            game.fen = earlier.fen;
            game.moves.assign(
                earlier.moves.begin(),
                earlier.moves.begin() + static_cast<std::ptrdiff_t>(random() % (earlier.moves.size() + 1)));
            games.push_back(game);
            continue;
        }
        vqchess::TGenerator g = vqtesting::InitialModel();
        if (!openings.empty()) game.moves = ReferenceLine(openings[random() % openings.size()], g);
        if (i % 25 == 2) {
            // A set-up position: a few random plies, then the game from there.
            for (int k = 0; k < 6; ++k) vqtesting::PlayRandomMove(g, random);
            game.fen = g.GetFEN();
            game.moves.clear();
        }
        const std::size_t plies = 60 + random() % 61;
        vqtesting::TPlayedMove m;
        while (game.moves.size() < plies && vqtesting::PlayRandomMove(g, random, m))
            game.moves.push_back(MoveElement(static_cast<std::uint8_t>(m.piece),
                                             static_cast<std::uint8_t>(m.from),
                                             static_cast<std::uint8_t>(m.to)));
        games.push_back(game);
    }
    return games;
}

inline const char* ResultText(int result) {
    static const char* const texts[] = {"*", "1/2-1/2", "1-0", "0-1"};
    return texts[result & 3];
}

// One game of the game module.
inline VQGM_Game* FixtureGame(const TFixtureGame& game) {
    VQGM_Game* g = GameCreate();
    // The set-up element as the module reads it from the tags (its data
    // lives in the game that read them).
    VQGM_Game* tags = GameCreate();
    std::vector<VQGM_Element> elements;
    if (!game.fen.empty()) {
        const std::string text = "[SetUp \"1\"]\n[FEN \"" + game.fen + "\"]\n\n*\n";
        GameReadPgn(tags, text.data(), static_cast<std::uint32_t>(text.size()));
        GameRewind(tags);
        VQGM_Element e{};
        while (GameNextElement(tags, &e))
            if (e.kind == VQGM_POSITION) elements.push_back(e);
    }
    GameClear(g);
    elements.insert(elements.end(), game.moves.begin(), game.moves.end());
    for (const VQGM_Element& e : elements) GameAppendElement(g, &e);
    GameFinish(g);
    GameDestroy(tags);
    return g;
}

// The games as one PGN text, written by the game module.
inline std::string FixturePgn(const std::vector<TFixtureGame>& games) {
    std::string out;
    for (std::size_t i = 0; i < games.size(); ++i) {
        VQGM_Game* g = FixtureGame(games[i]);
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(g, &text, &length);
        std::string body(text ? text : "", length);
        GameDestroy(g);
        // The module writes the set-up tags; the other tags go before them.
        out +=
            "[Event \"Game " + std::to_string(i) + "\"]\n[Result \"" + ResultText(games[i].result) + "\"]\n";
        if (body.rfind("[", 0) != 0) out += "\n";
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
            body.pop_back();
        out += body + " " + ResultText(games[i].result) + "\n\n";
    }
    return out;
}

// The native main line of a game of the game module, as the trees pack it:
// its native body with the variations stripped.
inline std::vector<std::uint8_t> NativeMainLine(VQGM_Game* game) {
    TFieldDesc d;
    d.type = kChessField;
    auto field = CreateField(d);
    auto& chess = static_cast<TDbChessField&>(*field);
    VQGM_GameData data{};
    GameGetPointers(game, &data);
    GameRebuild(chess.GetGame(), &data);
    const TByteBuffer body = chess.PackForBase(kNativeBase, TString());
    std::vector<std::uint8_t> bytes(body.Data(), body.Data() + body.Length());
    std::size_t length = bytes.size();
    StripVariations(bytes.data(), length);
    bytes.resize(length);
    return bytes;
}

// The native main line of a fixture game.
inline std::vector<std::uint8_t> NativeMainLine(const TFixtureGame& game) {
    VQGM_Game* g = FixtureGame(game);
    std::vector<std::uint8_t> bytes = NativeMainLine(g);
    GameDestroy(g);
    return bytes;
}

// The keys of the games that the tree holds (not from a set-up position):
// the native main line and the result, by game number.
inline std::vector<vqtesting::TTreeWriter::TKey> FixtureKeys(const std::vector<TFixtureGame>& games) {
    std::vector<vqtesting::TTreeWriter::TKey> keys;
    for (std::size_t i = 0; i < games.size(); ++i) {
        if (!games[i].fen.empty()) continue;
        const std::vector<std::uint8_t> bytes = NativeMainLine(games[i]);
        keys.push_back({std::string(bytes.begin(), bytes.end()), games[i].result, static_cast<int>(i)});
    }
    return keys;
}

// The fixture of the unit tests: 200 games, small enough for the sanitizer
// build; VQ_TREE_FIXTURE_GAMES asks for another size (2000 is the full
// fixture of the tree tests).
inline std::vector<TFixtureGame> SmallFixtureGames() {
    const char* size = std::getenv("VQ_TREE_FIXTURE_GAMES");
    const int n = size ? std::atoi(size) : 0;
    return MakeFixtureGames(n > 0 ? n : 200, 60);
}

}  // namespace vqdb::test
