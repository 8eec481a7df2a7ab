// The tablebase probing library bin/libtb.so over the Gaviota prober
// (libgaviotatb): the tables found in one folder get numbers from 1 in the
// order of their names, a position's index packs its squares six bits each in
// the table's piece order, and a probe unpacks them for the prober. The
// prober is process-wide; one mutex keeps every call into it whole, and
// starts on the same folder are counted, so that one user's close leaves the
// tables and cache of the others.
#include "platform/tablebase/TbProbe.h"

#include <dirent.h>
#include <gtb-probe.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kSides = 2;
constexpr int kTypes = 6;  // 1 pawn .. 5 queen; 0 unused
constexpr int kMaxPieces = 5;
constexpr int kNoSquare = 64;
// Share of the cache kept for win-draw-loss probes (of 128); only distances
// are probed here.
constexpr int kWdlFraction = 0;

using TCounts = std::array<std::array<int, kTypes>, kSides>;

struct TPieceRef {
    int Side;  // 0 the table's first side, 1 its second
    int Type;  // 1 pawn .. 5 queen, 6 king
    int Slot;  // entry of the side's square array
};

struct TTable {
    std::string Name;  // "kqk"
    TCounts Counts{};
    std::vector<TPieceRef> Order;  // first king, first side's pieces, second king, ...
    bool PawnsOnBothSides = false;
    std::string File;  // its file in the folder
};

struct TState {
    std::mutex Lock;
    std::vector<TTable> Tables;
    const char** Paths = nullptr;
    bool Started = false;
    int Scheme = 0;
    std::string Folder;
    int Users = 0;  // starts not yet closed: one user's close leaves the others' tables
    unsigned long CacheSize = 0;
    long long TableBytes = 0;
    // The prober reads every table file of the folder it is given: it is
    // given a private folder of links to the sound ones.
    std::string Links;
};

TState& State() {
    static TState state;
    return state;
}

int TypeOfLetter(char c) {
    switch (c) {
        case 'p':
            return 1;
        case 'n':
            return 2;
        case 'b':
            return 3;
        case 'r':
            return 4;
        case 'q':
            return 5;
        default:
            return 0;
    }
}

// "kqkr" -> the table; false for a name that is not two sides' material.
bool ParseTableName(const std::string& name, TTable& table) {
    const std::size_t second = name.find('k', 1);
    if (name.empty() || name[0] != 'k' || second == std::string::npos) return false;
    if (name.size() > kMaxPieces) return false;
    table = TTable{};
    table.Name = name;
    std::array<int, kTypes> seen[kSides]{};
    for (int side = 0; side < kSides; ++side) {
        const std::size_t from = side == 0 ? 0 : second;
        const std::size_t to = side == 0 ? second : name.size();
        table.Order.push_back({side, 6, 0});
        for (std::size_t i = from + 1; i < to; ++i) {
            const int type = TypeOfLetter(name[i]);
            if (type == 0) return false;
            const int k = seen[side][type]++;
            if (k > 2) return false;
            table.Counts[side][type]++;
            table.Order.push_back({side, type, type + 5 * k});
        }
    }
    table.PawnsOnBothSides = table.Counts[0][1] > 0 && table.Counts[1][1] > 0;
    return true;
}

// "kqk.gtb.cp4" -> "kqk" and 4.
bool SplitFileName(const std::string& file, std::string& name, int& scheme) {
    static const std::string kTail = ".gtb.cp";
    const std::size_t at = file.find(kTail);
    if (at == std::string::npos || at + kTail.size() + 1 != file.size()) return false;
    const char digit = file.back();
    if (digit < '1' || digit > '4') return false;
    name = file.substr(0, at);
    scheme = digit - '0';
    return true;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
}

std::uint32_t Word32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether a table file's frame holds together before the prober reads it:
// ten 32-bit words (the block size at word 2, the offset of the first
// block at word 8), then the blocks' offsets up to the first block, rising,
// the last one the file's end. A damaged frame could crash the prober or
// make it ask for gigabytes; the blocks' contents are left to its
// decompressors, which refuse bad data.
bool TableFileSound(const std::string& path, long long size) {
    constexpr long long kHeader = 40;
    constexpr std::uint32_t kMaxBlock = 1u << 20;
    if (size < kHeader + 8) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char header[kHeader];
    bool sound = std::fread(header, 1, sizeof header, file) == sizeof header;
    const std::uint32_t block = sound ? Word32(header + 8) : 0;
    const std::uint32_t first = sound ? Word32(header + 32) : 0;
    sound = sound && block >= 512 && block <= kMaxBlock && (block & (block - 1)) == 0 &&
            first >= kHeader + 8 && first <= size && (first - kHeader) % 4 == 0;
    // The two 64-bit counts of words 4-7 stay within the blocks' room.
    const long long blocks = sound ? (first - kHeader) / 4 - 1 : 0;
    for (int w = 4; sound && w < 8; w += 2)
        sound = Word32(header + 4 * (w + 1)) == 0 && Word32(header + 4 * w) <= blocks * block;
    std::vector<unsigned char> offsets(sound ? static_cast<std::size_t>(first - kHeader) : 0);
    sound = sound && std::fread(offsets.data(), 1, offsets.size(), file) == offsets.size();
    std::fclose(file);
    if (!sound || Word32(offsets.data()) != first) return false;
    for (std::size_t at = 4; at < offsets.size(); at += 4) {
        const std::uint32_t from = Word32(offsets.data() + at - 4), to = Word32(offsets.data() + at);
        if (to <= from || to - from > 2 * block) return false;
    }
    return Word32(offsets.data() + offsets.size() - 4) == size;
}

// The tables of the scheme most of the folder's tables use.
int ScanFolder(const std::string& folder, std::vector<TTable>& tables, long long& bytes) {
    struct TFound {
        TTable Table;
        int Scheme;
        long long Bytes;
    };
    std::vector<TFound> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            std::string name;
            int scheme = 0;
            TTable table;
            if (!SplitFileName(entry->d_name, name, scheme) || !ParseTableName(name, table)) continue;
            const std::string path = folder + "/" + entry->d_name;
            const long long size = FileSize(path);
            table.File = path;
            if (size > 0 && TableFileSound(path, size)) found.push_back({std::move(table), scheme, size});
        }
        ::closedir(dir);
    }
    std::map<int, int> perScheme;
    for (const TFound& f : found) ++perScheme[f.Scheme];
    int scheme = 0;
    int most = 0;
    for (const auto& [s, n] : perScheme)
        if (n > most) {
            scheme = s;
            most = n;
        }
    tables.clear();
    bytes = 0;
    for (TFound& f : found)
        if (f.Scheme == scheme) {
            bytes += f.Bytes;
            tables.push_back(std::move(f.Table));
        }
    std::sort(tables.begin(), tables.end(), [](const TTable& a, const TTable& b) { return a.Name < b.Name; });
    return scheme;
}

// Locked by the caller. The prober's state is asked of the prober: another
// copy of this library in the process may have started or stopped it.
void StopProber(TState& s) {
    if (tbcache_is_on()) tbcache_done();
    if (tb_is_initialized()) tb_done();
    if (s.Paths) s.Paths = tbpaths_done(s.Paths);
    s.Started = false;
    s.Folder.clear();
    s.Users = 0;
    s.Tables.clear();
    s.TableBytes = 0;
    if (!s.Links.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(s.Links, ec);
        s.Links.clear();
    }
}

// A private folder of links to the tables' files; empty when it cannot be made.
std::string LinkTables(const std::vector<TTable>& tables) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vq-tb-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) return {};
    for (const TTable& t : tables) {
        // The link names the file by its absolute path: a relative one would
        // be read from the links' folder.
        const std::filesystem::path file(t.File);
        const std::filesystem::path target = std::filesystem::absolute(file, ec);
        if (!ec)
            std::filesystem::create_symlink(target, std::filesystem::path(pattern) / file.filename(), ec);
        if (ec) {
            std::filesystem::remove_all(pattern, ec);
            return {};
        }
    }
    return pattern;
}

int MostPieces(const TState& s) {
    int most = 0;
    for (const TTable& t : s.Tables) most = std::max(most, static_cast<int>(t.Order.size()));
    return most;
}

const TTable* TableOf(const TState& s, int table) {
    if (table < 1 || table > static_cast<int>(s.Tables.size())) return nullptr;
    return &s.Tables[static_cast<std::size_t>(table - 1)];
}

constexpr int kSquareBits = 6;
constexpr int kEpShift = 24;  // e.p. file + 1 above the squares of tables up to four pieces

}  // namespace

extern "C" {

int IInitializeTb(char* folder) {
    TState& s = State();
    std::lock_guard lock(s.Lock);
    try {
        if (!folder) return 0;
        std::string path(folder);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (s.Started && tb_is_initialized() && path == s.Folder) {
            ++s.Users;
            return MostPieces(s);
        }
        const int users = s.Users;
        StopProber(s);
        std::vector<TTable> tables;
        long long bytes = 0;
        const int scheme = ScanFolder(path, tables, bytes);
        if (tables.empty()) return 0;
        s.Links = LinkTables(tables);
        if (s.Links.empty()) return 0;
        s.Paths = tbpaths_add(tbpaths_init(), s.Links.c_str());
        if (!s.Paths) {
            StopProber(s);
            return 0;
        }
        tb_init(0, scheme, s.Paths);
        s.Started = tb_is_initialized() != 0;
        if (!s.Started) {
            StopProber(s);
            return 0;
        }
        s.Scheme = scheme;
        s.Folder = path;
        s.Users = users + 1;
        s.Tables = std::move(tables);
        s.TableBytes = bytes;
        if (s.CacheSize > 0 && !tbcache_init(s.CacheSize, kWdlFraction)) s.CacheSize = 0;
        return MostPieces(s);
    } catch (...) {
        StopProber(s);
        return 0;
    }
}

int FTbSetCacheSize(void* memory, unsigned long size) {
    (void)memory;  // the prober allocates its own cache
    TState& s = State();
    std::lock_guard lock(s.Lock);
    if (size == 0) {
        // Another user's tables keep the cache they probe through.
        if (s.Users > 1) return 1;
        if (tbcache_is_on()) tbcache_done();
        s.CacheSize = 0;
        return 1;
    }
    s.CacheSize = 0;
#ifdef TB_REFUSE_CACHE
    return 0;
#else
    const bool made =
        tbcache_is_on() ? tbcache_restart(size, kWdlFraction) : tbcache_init(size, kWdlFraction);
    if (!made || !tbcache_is_on()) {
        if (tbcache_is_on()) tbcache_done();
        return 0;
    }
    // Tables started before the cache probe through it only once restarted.
    if (s.Started && tb_is_initialized()) tb_restart(0, s.Scheme, s.Paths);
    s.CacheSize = size;
    return 1;
#endif
}

void VTbCloseFiles(void) {
    TState& s = State();
    std::lock_guard lock(s.Lock);
    if (s.Users > 1) {
        --s.Users;
        return;
    }
    StopProber(s);
}

int FReadTableToMemory(int table, int side, unsigned char* memory) {
    (void)table;
    (void)side;
    (void)memory;
    return 0;
}

int FMapTableToMemory(int table, int side) {
    (void)table;
    (void)side;
    return 0;
}

int L_TbtProbeTable(int table, int side, unsigned long index) {
    TState& s = State();
    std::lock_guard lock(s.Lock);
    const TTable* t = TableOf(s, table);
    if (!t || !s.Started || !tb_is_initialized() || (side != 0 && side != 1)) return kTbNoValue;
    const int n = static_cast<int>(t->Order.size());
    const unsigned long squareSpan = 1ul << (kSquareBits * n);
    const bool epField = t->PawnsOnBothSides && n * kSquareBits <= kEpShift;
    if (index >= (epField ? 9ul << kEpShift : squareSpan)) return kTbNoValue;
    unsigned sq[kSides][kMaxPieces + 1];
    unsigned char pc[kSides][kMaxPieces + 1];
    int count[kSides] = {0, 0};
    std::uint64_t taken = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned square = static_cast<unsigned>(index >> (kSquareBits * i)) & 63u;
        if (taken & (std::uint64_t{1} << square)) return kTbNoValue;
        taken |= std::uint64_t{1} << square;
        const TPieceRef& p = t->Order[static_cast<std::size_t>(i)];
        sq[p.Side][count[p.Side]] = square;
        pc[p.Side][count[p.Side]] = static_cast<unsigned char>(p.Type);
        ++count[p.Side];
    }
    for (int k = 0; k < kSides; ++k) {
        sq[k][count[k]] = tb_NOSQUARE;
        pc[k][count[k]] = tb_NOPIECE;
    }
    unsigned ep = tb_NOSQUARE;
    if (epField && index >= squareSpan) {
        const unsigned file = static_cast<unsigned>(index >> kEpShift) - 1;
        ep = (side == 0 ? 40u : 16u) + file;
    }
    unsigned info = tb_UNKNOWN;
    unsigned plies = 0;
    if (!tb_probe_hard(static_cast<unsigned>(side), ep, tb_NOCASTLE, sq[0], sq[1], pc[0], pc[1], &info,
                       &plies))
        return kTbNoValue;
    if (info == tb_DRAW) return 0;
    if ((info != tb_WMATE && info != tb_BMATE) || plies >= static_cast<unsigned>(kTbMateValue))
        return kTbNoValue;
    const int winner = info == tb_WMATE ? 0 : 1;
    const int value = kTbMateValue - static_cast<int>(plies);
    return winner == side ? value : -value;
}

int IDescFindFromCounters(int* counters) {
    if (!counters) return 0;
    TCounts material{};
    for (int side = 0; side < kSides; ++side)
        for (int type = 1; type < kTypes; ++type) {
            const int c = counters[side * 5 + type - 1];
            if (c < 0 || c > 8) return 0;
            material[static_cast<std::size_t>(side)][static_cast<std::size_t>(type)] = c;
        }
    TState& s = State();
    std::lock_guard lock(s.Lock);
    for (std::size_t i = 0; i < s.Tables.size(); ++i) {
        const TCounts& c = s.Tables[i].Counts;
        if (c[0] == material[0] && c[1] == material[1]) return static_cast<int>(i + 1);
        if (c[0] == material[1] && c[1] == material[0]) return -static_cast<int>(i + 1);
    }
    return 0;
}

int FRegisteredFun(int table, int side) {
    (void)table;
    (void)side;
    return 0;
}

int SearchIndex(int table, int side, int* first, int* second, int enPassant, int inverted) {
    (void)side;
    if (!first || !second || enPassant < 0 || enPassant > kNoSquare) return -1;
    TState& s = State();
    std::lock_guard lock(s.Lock);
    const TTable* t = TableOf(s, table);
    if (!t) return -1;
    const int mirror = inverted ? 56 : 0;
    const int* arrays[kSides] = {first, second};
    const int n = static_cast<int>(t->Order.size());
    unsigned long index = 0;
    for (int i = 0; i < n; ++i) {
        const TPieceRef& p = t->Order[static_cast<std::size_t>(i)];
        const int square = arrays[p.Side][p.Slot];
        if (square < 0 || square >= kNoSquare) return -1;
        index |= static_cast<unsigned long>(square ^ mirror) << (kSquareBits * i);
    }
    if (t->PawnsOnBothSides && enPassant != kNoSquare) {
        if (n * kSquareBits > kEpShift) return -1;  // no room for it in the index
        index |= static_cast<unsigned long>(((enPassant ^ mirror) & 7) + 1) << kEpShift;
    }
    return index > static_cast<unsigned long>(INT_MAX) ? -1 : static_cast<int>(index);
}

void EnableCRC(void) {}

void DisableCRC(void) {}

int GetcbEGTBCompBytes(void) {
    TState& s = State();
    std::lock_guard lock(s.Lock);
    return static_cast<int>(std::min<long long>(s.TableBytes, INT_MAX));
}

}  // extern "C"
