// Version-5 U and full trees from outside, through the tree library's C
// exports. A U tree (numbers per position) and a full tree (moves and
// statistics per position) are built once per run; each input keeps,
// replaces, patches or cuts each of their files, and the trees are opened
// read-only, scanned serially and searched for every key they were built
// with. Promises: no export faults or lets an exception out; a scan ends;
// the data a search gives can be read over the length it names.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "TempFile.h"
#include "arbor.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kBudget = 1 << 22;

struct TTemplate {
    std::vector<std::vector<std::uint8_t>> keys;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

// Keys of the initial position and of each one-pawn-step position.
std::vector<std::vector<std::uint8_t>> Keys() {
    std::vector<std::vector<std::uint8_t>> keys;
    const std::int8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int moved = -1; moved < 16; ++moved) {
        std::int8_t board[128] = {};
        for (int f = 0; f < 8; ++f) {
            board[f] = back[f];
            board[0x10 + f] = 1;
            board[0x60 + f] = -1;
            board[0x70 + f] = static_cast<std::int8_t>(-back[f]);
        }
        if (moved >= 0) {
            const int f = moved % 8;
            board[0x10 + f] = 0;
            board[(moved < 8 ? 0x20 : 0x30) + f] = 1;
        }
        ARBOR_Position p{};
        p.board = board;
        p.side = moved >= 0 ? 1 : 0;
        p.castling = 15;
        std::vector<std::uint8_t> key(32);
        const std::int32_t n = PackPosition(&p, key.data());
        if (n <= 0) continue;
        key.resize(static_cast<std::size_t>(n));
        keys.push_back(key);
    }
    return keys;
}

const TTemplate& Template() {
    static const TTemplate made = [] {
        TTemplate t;
        t.keys = Keys();
        if (t.keys.empty()) vqfuzz::Broken("no position packs (coding tables missing?)");
        const fs::path folder = fs::path(vqfuzz::RunFolder()) / "template";
        fs::create_directories(folder);
        ARBOR_Tree* u = CreateTree((folder / "u").c_str(), kBudget, 0);
        ARBOR_Tree* full = CreateFullTree((folder / "f").c_str(), kBudget, 0);
        if (!u || !full) vqfuzz::Broken("the template trees were not made");
        std::uint32_t number = 0;
        for (const auto& key : t.keys) {
            Add(u, key.data(), static_cast<std::int32_t>(key.size()));
            const std::uint32_t numbers[3] = {number, number + 7, (number + 100) | 0x80000000u};
            AddInfo(u, reinterpret_cast<const std::uint8_t*>(numbers), sizeof numbers);
            AddPosition(full, key.data(), static_cast<std::int32_t>(key.size()));
            ARBOR_MoveStat stat{};
            stat.kind = 1;
            stat.piece = 1;
            stat.from = static_cast<std::uint8_t>(0x10 + number % 8);
            stat.to = static_cast<std::uint8_t>(0x30 + number % 8);
            stat.counters[1] = number;
            stat.counters[2] = 3;
            stat.counters[3] = 1;
            AddMoveStat(full, &stat);
            ++number;
        }
        CloseTree(u);
        CloseFullTree(full);
        t.files = vqfuzz::FolderFiles(folder);
        return t;
    }();
    return made;
}

void WriteFiles(vqfuzz::TInput& in, const fs::path& folder) {
    vqfuzz::WriteMutatedFiles(in, Template().files, folder, 8192);
}

void Walk(ARBOR_Tree* tree) {
    StartSerialScanning(tree);
    // Files of at most 8 KiB hold far fewer elements than this.
    std::int32_t seen = 0;
    for (const std::uint8_t* element = GetNext(tree); element; element = GetNext(tree))
        if (++seen > (1 << 16)) vqfuzz::Broken("a scan never ends");
    for (const auto& key : Template().keys) {
        std::int32_t length = -1;
        const std::uint8_t* data = Search(tree, key.data(), static_cast<std::int32_t>(key.size()), &length);
        if (data && length < 0) vqfuzz::Broken("a search found data of a negative length");
        if (data && length > 0) {
            volatile std::uint8_t last = data[length - 1];
            (void)last;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Template();
    vqfuzz::TInput in(data, size);
    const fs::path folder = fs::path(vqfuzz::RunFolder()) / "run";
    WriteFiles(in, folder);
    if (ARBOR_Tree* u = OpenTree((folder / "u").c_str(), kBudget, 1, 0)) {
        Walk(u);
        CloseTree(u);
    }
    if (ARBOR_Tree* full = OpenFullTree((folder / "f").c_str(), kBudget, 1, 0)) {
        Walk(full);
        CloseFullTree(full);
    }
    return 0;
}
