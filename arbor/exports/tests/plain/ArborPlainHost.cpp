// A host program without the progress callbacks, run by the export tests:
//   arbor_plain_host build <library> <folder>     builds a U tree, a full tree
//       and a direct tree that spill and join, reopens them; prints "built"
//   arbor_plain_host notables <library> <folder>  run from a folder without
//       the coding tables: the calls needing them fail, the library stays
//       usable; prints "no tables"
// The exit code is 0 when everything behaved, else the number of the check
// that failed.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arbor/exports/tests/ArborApi.h"

namespace {

// A position record of the initial position with one pawn moved from
// square `from` one step ahead (a distinct key for every pawn and step).
struct Board {
    int8_t squares[128] = {};
    ARBOR_Position record{};
    explicit Board(int variant) {
        const int8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        for (int f = 0; f < 8; ++f) {
            squares[f] = back[f];
            squares[0x10 + f] = 1;
            squares[0x60 + f] = -1;
            squares[0x70 + f] = static_cast<int8_t>(-back[f]);
        }
        // Variant v: the white pawn of file v % 8 and the black pawn of file
        // v / 8 % 8 stand one or two steps ahead.
        const int wf = variant % 8, bf = variant / 8 % 8, ws = variant / 64 % 2 + 1,
                  bs = variant / 128 % 2 + 1;
        squares[0x10 + wf] = 0;
        squares[0x10 + 0x10 * ws + wf] = 1;
        squares[0x60 + bf] = 0;
        squares[0x60 - 0x10 * bs + bf] = -1;
        record.board = squares;
        record.castling = 15;
    }
};

int Build(arbor::test::ArborApi& api, const std::string& folder) {
    std::vector<std::vector<uint8_t>> keys;
    for (int v = 0; v < 256; ++v) {
        Board b(v);
        uint8_t key[32];
        const int32_t n = api.PackPosition(&b.record, key);
        if (n <= 0) return 1;
        keys.emplace_back(key, key + n);
    }
    const std::string u = folder + "/u";
    ARBOR_Tree* tree = api.CreateTree(u.c_str(), 8 << 10, 0);
    if (!tree) return 2;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        if (api.Add(tree, keys[i].data(), static_cast<int32_t>(keys[i].size())) > 1) return 3;
        const uint32_t numbers[2] = {i, i | 0x80000000u};
        api.AddInfo(tree, reinterpret_cast<const uint8_t*>(numbers), 8);
    }
    api.CloseTree(tree);
    tree = api.OpenTree(u.c_str(), 1 << 20, 1, 0);
    if (!tree || api.StartSerialScanning(tree) != 256) return 4;
    api.CloseTree(tree);

    const std::string d = folder + "/d";
    tree = api.CreateDirectTree(d.c_str(), 8 << 10, 0);
    if (!tree) return 5;
    for (const auto& k : keys) {
        if (api.AddPositionGam(tree, k.data(), static_cast<int32_t>(k.size()), nullptr) != 1) return 6;
        ARBOR_MoveStat s{};
        s.from = 0xFF;
        s.counters[1] = 1;
        api.AddMoveStat(tree, &s);
    }
    if (api.CloseDirectTree(tree) != 1) return 7;
    std::printf("built\n");
    return 0;
}

int NoTables(arbor::test::ArborApi& api, const std::string& folder) {
    Board b(0);
    uint8_t key[32] = {};
    if (api.PackPosition(&b.record, key) != 0) return 1;
    ARBOR_Position out{};
    if (api.CodeToPosition(key, &out) != nullptr) return 2;
    if (api.GetPackTab() != nullptr) return 3;
    // Trees that need no position code still work.
    const std::string d = folder + "/d";
    ARBOR_Tree* tree = api.CreateDirectTree(d.c_str(), 1 << 20, 0);
    if (!tree) return 4;
    const uint8_t raw[3] = {0x80, 1, 2};
    if (api.Add(tree, raw, 3) != 1) return 5;
    if (api.CloseDirectTree(tree) != 1) return 6;
    std::printf("no tables\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 100;
    arbor::test::ArborApi api;
    if (!api.Load(argv[2])) {
        std::printf("%s\n", ::dlerror());
        return 101;
    }
    const std::string mode = argv[1];
    const int result = mode == "build"      ? Build(api, argv[3])
                       : mode == "notables" ? NoTables(api, argv[3])
                                            : 102;
    api.Unload();
    return result;
}
