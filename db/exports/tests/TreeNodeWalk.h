// The nodes of a base tree found by a plain walk of its stream (every node
// with its games, parent, depth, the move item into it and its position in
// the tree's forms), the oracle of the user-tree tests, with the positions
// they look for and the nodes the walk finds for each; the fixture's base
// tree written with its driver; and fixture games given as moves in
// coordinate form.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TGenerator.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/core/TDiskFile.h"
#include "db/exports/tests/TreeTestSupport.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeNavigator.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/GmMoveElement.h"
#include "testing/ModelBoard.h"
#include "testing/TreeFileWriter.h"
#include "testing/UciMoves.h"

namespace vqdb::test {

using TKey = std::vector<std::uint8_t>;
using TNode = TTreeNavigator::TFoundNode;

// One node of the brute-force walk.
struct TBruteNode {
    TNode node;
    std::int32_t parent = -1;
    std::int32_t depth = 0;
    std::array<std::uint8_t, 4> move{};  // the move item into the node
    std::array<std::int8_t, 128> board{};
    std::uint16_t side = 0;
    std::uint8_t castling = 0, ep = 0;
    TKey key;
};

inline TKey KeyOf(const std::int8_t* board, int side, std::uint8_t castling, std::uint8_t ep) {
    ARBOR_Position p{};
    p.board = board;
    p.side = static_cast<std::uint16_t>(side);
    p.castling = castling;
    p.ep = ep;
    std::uint8_t key[64] = {};
    const int n = PackPosition(&p, key);
    return TKey(key, key + n);
}

// Every node of the tree in walk order.
inline std::vector<TBruteNode> BruteWalk(const std::string& data, std::int32_t games) {
    std::unique_ptr<TArrayFile> file = TDiskFile::OpenNamed(-1, data, kAccessRead, kShareRead);
    file->SetRecordSize(1);
    TTreeStream s;
    std::vector<TBruteNode> nodes;
    if (!s.Open(*file, games)) return nodes;
    TTreeGamer g;
    g.SetMode(0);
    g.SetStartPosition();
    std::vector<std::int32_t> stack{0};
    auto add = [&](std::int32_t parent, const std::array<std::uint8_t, 4>& move) {
        TBruteNode b;
        b.node = {s.GetOffset(), s.GetListStart(), s.GetGameCount()};
        b.parent = parent;
        b.depth = parent < 0 ? 0 : nodes[static_cast<std::size_t>(parent)].depth + 1;
        b.move = move;
        std::memcpy(b.board.data(), g.GetBoard(), 128);
        b.side = g.SideToMove();
        b.castling = g.GetCastling();
        b.ep = g.GetEnPassant();
        b.key = KeyOf(b.board.data(), b.side, b.castling, b.ep);
        nodes.push_back(b);
    };
    s.Rewind();
    add(-1, {});
    std::uint8_t m[3];
    for (;;) {
        const std::int32_t flags = s.NextMove(m);
        for (int i = 0; i < s.Pops(); ++i) {
            g.PopPosition();
            stack.pop_back();
        }
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < s.Pushes(); ++i) {
            g.PushPosition();
            stack.push_back(stack.back());
        }
        TCodePosition position;
        position.Attach(&g.GetPieceList(), g.SideToMove());
        TTwoByteMove two;
        position.DecodeMove(m, 3, two);
        TBoardMoveDecoder decoder;
        decoder.SetPosition(g.GetBoard(), g.SideToMove());
        std::array<std::uint8_t, 4> item{};
        decoder.DecodeMove(two, item.data());
        g.ExecuteMove(m, 3);
        add(stack.back(), item);
        stack.back() = static_cast<std::int32_t>(nodes.size()) - 1;
    }
    return nodes;
}

// The nodes of each key, in walk order.
inline std::map<TKey, std::vector<std::int32_t>> NodesByKey(const std::vector<TBruteNode>& nodes) {
    std::map<TKey, std::vector<std::int32_t>> byKey;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        byKey[nodes[i].key].push_back(static_cast<std::int32_t>(i));
    return byKey;
}

// A position looked for, by name.
struct TWanted {
    std::string name;
    std::array<std::int8_t, 128> board{};
    std::uint16_t side = 0;
    std::uint8_t castling = 0, ep = 0;
    ARBOR_Position Record() const {
        ARBOR_Position p{};
        p.board = board.data();
        p.side = side;
        p.castling = castling;
        p.ep = ep;
        return p;
    }
};

inline TWanted WantedAt(const TBruteNode& b, std::string name) {
    return TWanted{std::move(name), b.board, b.side, b.castling, b.ep};
}

// The nodes matching board, side, castling and e.p. in walk order; with
// bit 15 of the side White to move first.
inline std::vector<TNode> BruteFind(const std::vector<TBruteNode>& nodes, const TWanted& w) {
    std::vector<TNode> out;
    const bool both = (w.side & 0x8000) != 0;
    for (int side = both ? 0 : (w.side & 1); side <= (both ? 1 : (w.side & 1)); ++side)
        for (const TBruteNode& b : nodes)
            if (b.board == w.board && b.side == side && b.castling == w.castling && b.ep == w.ep)
                out.push_back(b.node);
    return out;
}

// The nodes a navigator found, in its order.
inline std::vector<TNode> FoundNodes(const TTreeNavigator& n) {
    std::vector<TNode> out;
    for (std::int32_t i = 0; i < n.GetFoundCount(); ++i) out.push_back(n.Found(i));
    return out;
}

// The 40 positions of the finding tests: the start; positions at three
// nodes and more, at two, then at one; six of them with the other side and
// with both to move; an absent one; the start without castling rights.
// `skip` leaves out a position (given its nodes) after it has counted
// towards its quota.
inline std::vector<TWanted> FinderPositions(
    const std::vector<TBruteNode>& nodes, const std::map<TKey, std::vector<std::int32_t>>& byKey,
    const std::function<bool(const std::vector<std::int32_t>&)>& skip = {}) {
    std::vector<TWanted> out;
    out.push_back(WantedAt(nodes[0], "start"));
    const std::size_t quota[4] = {0, 24, 10, 6};
    for (const std::size_t k : {3u, 2u, 1u}) {
        std::size_t taken = 0;
        for (const auto& [key, list] : byKey) {
            if (std::min<std::size_t>(list.size(), 3) != k || out.size() >= 25 || taken >= quota[k]) continue;
            if (nodes[static_cast<std::size_t>(list[0])].depth == 0) continue;
            ++taken;
            if (skip && skip(list)) continue;
            out.push_back(
                WantedAt(nodes[static_cast<std::size_t>(list[0])], "nodes " + std::to_string(list.size())));
        }
    }
    const std::size_t picked = out.size();
    for (std::size_t i = 1; i < picked && i < 7; ++i) {
        TWanted w = out[i];
        w.side ^= 1;
        w.name += " other side";
        out.push_back(w);
        w.side = 0x8000;
        w.name += " both sides";
        out.push_back(w);
    }
    TWanted absent = out[0];
    absent.board[0x14] = 0;
    absent.board[0x44] = 1;
    absent.board[0x13] = 0;
    absent.board[0x43] = 1;
    absent.name = "absent";
    out.push_back(absent);
    absent.side = 0x8000;
    out.push_back(absent);
    TWanted noRights = out[0];
    noRights.castling = 0;
    noRights.name = "start without castling rights";
    out.push_back(noRights);
    return out;
}

// Writes the base tree of the games (those from the initial position) at
// `path`; returns the driver of their main lines.
inline std::unique_ptr<TRawLines> WriteFixtureTree(const std::string& path,
                                                   const std::vector<TFixtureGame>& games) {
    const std::vector<vqtesting::TTreeWriter::TKey> keys = FixtureKeys(games);
    vqtesting::TTreeWriter().Write(path, keys);
    std::vector<std::optional<std::string>> lines;
    std::vector<int> results;
    for (const TFixtureGame& g : games) {
        lines.emplace_back(std::nullopt);
        results.push_back(g.result);
    }
    for (const auto& k : keys) lines[static_cast<std::size_t>(k.record)] = k.line;
    return std::make_unique<TRawLines>(path, lines, results);
}

inline TFixtureGame UciGame(const std::string& moves) {
    vqchess::TGenerator g = vqtesting::InitialModel();
    TFixtureGame game;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
        game.moves.push_back(vqtesting::GmMoveElement(m, g.GetFEN()));
        g.MakeMove(vqchess::test::UciMove(g, m));
    }
    return game;
}

}  // namespace vqdb::test
