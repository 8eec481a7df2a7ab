// The tablebase binder: binding, probe arrays, probes, best moves and lines.
#include "engines/TTableBases.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

#include "chess/Pieces.h"
#include "chess/Squares.h"
#include "chess/TRules.h"
#include "engines/EngineDebug.h"

namespace vqengines {

using vqchess::TMoveCode;

// Loads an endgame tablebase library at run time and answers from it what a chess position of few
// pieces is worth, which moves keep that value and how play goes on. The constructor binds the
// entries, initialises the library on a folder, checks the files there and hands over a cache;
// probes are answered only once all of that has succeeded. A probe turns the position into piece
// counters and square lists, finds the table, computes an index and reads the score. Move choice
// and ranking probe the position after each legal move, and lines repeat move choice. Every probe
// overwrites the same arrays, table, index and state.
const std::array<TTbEntryName, 12> kTbEntryNames = {{
    {"?IInitializeTb@@YGHPAD@Z", "IInitializeTb is not found"},
    {"?FTbSetCacheSize@@YGHPAXK@Z", "FTbSetCacheSize is not found"},
    {"?VTbCloseFiles@@YGXXZ", "VTbCloseFiles is not found"},
    {"?FReadTableToMemory@@YGHHHPAE@Z", "FReadTableToMemory is not found"},
    {"?FMapTableToMemory@@YGHHH@Z", "FMapTableToMemory is not found"},
    {"?L_TbtProbeTable@@YGHHHK@Z", "L_TbtProbeTable is not found"},
    {"?IDescFindFromCounters@@YGHPAH@Z", "DescFindFromCounters is not found"},
    {"?FRegisteredFun@@YGHHH@Z", "FRegisteredFun is not found"},
    {"?SearchIndex@@YGHHHPAH0HH@Z", "SearchIndex is not found"},
    {"?EnableCRC@@YGXXZ", "EnableCRC is not found"},
    {"?DisableCRC@@YGXXZ", "DisableCRC is not found"},
    {"?GetcbEGTBCompBytes@@YGHXZ", "GetcbEGTBCompBytes is not found"},
}};

namespace {

constexpr long long kMegabyte = 1048576;
constexpr int kMaxOnSide = 3;
constexpr int kMaxPieces = 5;

// Numbers the squares 0 to 63 by rank and then file, as the probe arrays hold them: file 4 on rank
// 3, both counted from 0, gives 3 * 8 + 4 = 28.
constexpr int Square64(int sq) {
    return vqchess::SquareRank(sq) * 8 + vqchess::SquareFile(sq);
}

// The legal moves of a position, copied out of the generator's list.
std::vector<TMoveCode> LegalMoves(vqchess::TRules& work) {
    work.GenerateMoves();
    const auto moves = work.Moves();
    return {moves.begin(), moves.end()};
}

// True when no piece other than a king stands on the board. ChildValue uses it to score as a draw
// a position that the probe has no value for.
bool BareKings(const vqchess::TGenerator& position) {
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int v = position.PieceAt(vqchess::MakeSquare(file, rank));
            if (vqchess::IsPieceValue(v) && vqchess::KindType(v) != vqchess::ptKing) return false;
        }
    return true;
}

}  // namespace

// The two branches meet without a jump: a hash of 14 or less gives 2 MB, 15 gives 3 and 20 gives
// 8.
long long TableBaseCacheMegabytes(int hash) {
    return hash > 14 ? static_cast<long long>(hash) - 12 : 2;
}

TTableBases::TTableBases(const std::string& library, long long cacheMegabytes, const std::string& folder) {
    if (!Bind(library)) {
        state_ = tsNotBound;
        return;
    }
    // The library is given the folder as an absolute path: it may keep it
    // and use it from elsewhere.
    std::string path = folder;
    std::error_code ec;
    // On an error the folder goes to the library as given.
    if (!folder.empty()) {
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
        if (!ec) path = absolute.lexically_normal().string();
    }
    initResult_ = IInitializeTb_(path.data());
    // This has to follow the initialise call, since it asks the library which tables it holds and
    // reads initResult_.
    CheckFolder(path);
    folder_ = path;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    compressedMegabytes_ = static_cast<int>(GetcbEGTBCompBytes_() / kMegabyte);
    // The bound keeps the multiplication below from overflowing size_t. A count that is zero,
    // negative or too large makes the size 0, which skips mmap and takes the same path as a failed
    // allocation.
    const bool fits = cacheMegabytes > 0 && static_cast<unsigned long long>(cacheMegabytes) <=
                                                std::numeric_limits<std::size_t>::max() /
                                                    static_cast<unsigned long long>(kMegabyte);
    const std::size_t size = fits ? static_cast<std::size_t>(cacheMegabytes) * kMegabyte : 0;
    // mmap, so that a size beyond what the system gives fails here instead of
    // ending the program.
    void* memory =
        size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    if (memory == MAP_FAILED) {
        DebugLine("tablebase cache of " + std::to_string(cacheMegabytes) + " MB could not be allocated");
        // The library stays bound without a cache, so the destructor still closes its files, but
        // usable_ is not set and probes return at once.
        initResult_ = 0;
        state_ = tsNoCache;
        return;
    }
    if (!FTbSetCacheSize_(memory, static_cast<unsigned long>(size))) {
        ::munmap(memory, size);
        DebugLine("tablebase cache of " + std::to_string(cacheMegabytes) + " MB refused");
        initResult_ = 0;
        state_ = tsNoCache;
        return;
    }
    cache_ = memory;
    cacheSize_ = size;
    usable_ = true;
}

// Collects problems with the folder and shows them at the end. A file whose name contains
// ".gtb.cp" is reported when its name can't be read as material or the library knows no table for
// it. Files with other names are passed over.
void TTableBases::CheckFolder(const std::string& given) {
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        problems_.push_back("tablebase folder " + folder + " is missing");
    } else {
        bool any = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            const std::size_t tail = name.find(".gtb.cp");
            if (tail == std::string::npos) continue;
            any = true;
            // The material of the name; a table the library has none for was refused.
            std::array<int, 10> counters{};
            // The first k moves side to 0 and the second to 1, and the letters after each count
            // for that side. "kqkr" sets counters[4] for the queen and counters[5 + 3 = 8] for the
            // rook. A letter before the first k or after a third one makes the name unreadable,
            // and so does an unknown letter.
            int side = -1;
            bool read = tail > 0;
            for (std::size_t i = 0; i < tail && read; ++i) {
                const char c = name[i];
                const std::size_t type = std::string_view("pnbrq").find(c);
                if (c == 'k') {
                    ++side;
                } else if (type == std::string_view::npos || side < 0 || side > 1) {
                    read = false;
                } else {
                    ++counters[static_cast<std::size_t>(side) * 5 + type];
                }
            }
            // Either sign counts as present, because a negative number means the table exists with
            // the colours exchanged, as in ProbePosition.
            if (read && side == 1 && IDescFindFromCounters_(counters.data()) != 0) continue;
            problems_.push_back("tablebase file " + folder + "/" + name +
                                " is refused (damaged or unreadable)");
        }
        if (initResult_ == 0 && problems_.empty())
            problems_.push_back(any ? "no usable tablebase in " + folder : "no tablebase files in " + folder);
        else if (initResult_ == 0)
            problems_.push_back("no usable tablebase in " + folder);
    }
    for (const std::string& problem : problems_) ShowEngineMessage(problem);
}

// The order matters: the library is told of a cache size of 0 before the memory is unmapped, and
// its entries are called before Unbind frees the library that holds them.
TTableBases::~TTableBases() {
    if (!bound_) return;
    FTbSetCacheSize_(cache_, 0);
    if (cache_) ::munmap(cache_, cacheSize_);
    cache_ = nullptr;
    VTbCloseFiles_();
    Unbind();
}

// The entry pointers keep their old values, so bound_ and usable_ are what guard calls through
// them.
void TTableBases::Unbind() {
    library_.Free();
    bound_ = false;
    usable_ = false;
}

// Binds all twelve entries or none: the first one missing is reported and the library freed before
// any pointer member is assigned.
bool TTableBases::Bind(const std::string& library) {
    if (!library_.Load(library)) {
        std::error_code ec;
        const bool exists = std::filesystem::exists(vqplatform::ResolveLibraryPath(library), ec);
        ShowEngineMessage(library + (exists ? " cannot be loaded: " + library_.Error() : " is not found"));
        return false;
    }
    void* entries[12] = {};
    for (std::size_t i = 0; i < kTbEntryNames.size(); ++i) {
        entries[i] = library_.Find(kTbEntryNames[i].Decorated);
        if (!entries[i]) {
            ShowEngineMessage(kTbEntryNames[i].Missing);
            Unbind();
            return false;
        }
    }
    // The indexes follow the order of kTbEntryNames, so a change of order there must be made here
    // too, or a pointer gets the wrong signature.
    IInitializeTb_ = reinterpret_cast<TTbInitialize>(entries[0]);
    FTbSetCacheSize_ = reinterpret_cast<TTbSetCacheSize>(entries[1]);
    VTbCloseFiles_ = reinterpret_cast<TTbCloseFiles>(entries[2]);
    FReadTableToMemory_ = reinterpret_cast<TTbReadTableToMemory>(entries[3]);
    FMapTableToMemory_ = reinterpret_cast<TTbMapTableToMemory>(entries[4]);
    L_TbtProbeTable_ = reinterpret_cast<TTbProbeTable>(entries[5]);
    IDescFindFromCounters_ = reinterpret_cast<TTbDescFindFromCounters>(entries[6]);
    FRegisteredFun_ = reinterpret_cast<TTbRegisteredFun>(entries[7]);
    SearchIndex_ = reinterpret_cast<TTbSearchIndex>(entries[8]);
    EnableCRC_ = reinterpret_cast<TTbCrc>(entries[9]);
    DisableCRC_ = reinterpret_cast<TTbCrc>(entries[10]);
    GetcbEGTBCompBytes_ = reinterpret_cast<TTbCompBytes>(entries[11]);
    bound_ = true;
    return true;
}

// Fills arrays_ from the board and returns whether the material fits: one king a side, at most
// three pieces a side and five in all, kings included. Three against three is therefore refused.
// The arrays are filled even when the answer is false.
bool TTableBases::SetupPosition(const vqchess::TGenerator& position) {
    arrays_ = TTbProbeArrays{};
    int kings[2] = {0, 0};
    int pieces[2] = {0, 0};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int sq = vqchess::MakeSquare(file, rank);
            const int v = position.PieceAt(sq);
            if (!vqchess::IsPieceValue(v)) continue;
            const int side = vqchess::KindColour(v) ? 1 : 0;
            // A rook that may still castle counts as a rook.
            const int type =
                vqchess::KindType(v) == vqchess::ptCastlingRook ? vqchess::ptRook : vqchess::KindType(v);
            auto& squares = side ? arrays_.Black : arrays_.White;
            ++pieces[side];
            if (type == vqchess::ptKing) {
                ++kings[side];
                squares[0] = Square64(sq);
                continue;
            }
            std::int32_t& counter = arrays_.Counters[static_cast<std::size_t>(side * 5 + type - 1)];
            // Slot 0 is the king's, and each further piece of a type lies five slots on: the
            // second piece of type 4 goes to 4 + 5 = 9. The third of type 5 takes slot 15, the
            // last one allowed.
            const int at = type + 5 * counter;
            // Beyond three pieces a side the position is no tablebase position
            // and the arrays have no room.
            if (at < 16) squares[static_cast<std::size_t>(at)] = Square64(sq);
            ++counter;
        }
    arrays_.Side = position.SideToMove() == vqchess::Black ? 1 : 0;
    const int ep = position.GetEnPassantSquare();
    // A square of 0 from the generator means no en passant, passed on as 64, one past the last
    // board square.
    arrays_.EnPassant = ep ? Square64(ep) : 64;
    return kings[0] == 1 && kings[1] == 1 && pieces[0] <= kMaxOnSide && pieces[1] <= kMaxOnSide &&
           pieces[0] + pieces[1] <= kMaxPieces;
}

// Gives the score from the side to move's view. On false the score is kTbNoValue and state_ tells
// why; when the object is unusable, state_ keeps the reason set by the constructor.
bool TTableBases::ProbePosition(const vqchess::TGenerator& position, int& score) {
    score = kTbNoValue;
    if (!usable_) return false;
    if (!SetupPosition(position)) {
        state_ = tsNotTablebase;
        return false;
    }
    state_ = tsOk;
    table_ = IDescFindFromCounters_(arrays_.Counters.data());
    if (table_ == 0) {
        state_ = tsNoTable;
        return false;
    }
    if (table_ < 0) {
        // The tables hold the colours the other way round.
        table_ = -table_;
        // With a result of -12, table 12 is probed with White's and Black's lists exchanged and
        // the side to move flipped. The counters are not exchanged, which ReportUnreadTable relies
        // on when it names the material.
        arrays_.Inverted = 1;
        arrays_.Side ^= 1;
        std::swap(arrays_.White, arrays_.Black);
    }
    index_ = SearchIndex_(table_, arrays_.Side, arrays_.White.data(), arrays_.Black.data(), arrays_.EnPassant,
                          arrays_.Inverted);
    // Going through 32 bits keeps the upper half of a 64-bit unsigned long zero instead of
    // extending a sign into it.
    score = L_TbtProbeTable_(table_, arrays_.Side,
                             static_cast<unsigned long>(static_cast<std::uint32_t>(index_)));
    if (score == kTbNoValue) {
        state_ = tsNoValue;
        ReportUnreadTable();
        return false;
    }
    return true;
}

void TTableBases::ReportUnreadTable() {
    // A legal position of a table the library holds has a value: none means
    // the table's file could not be read there. Told once per table.
    if (std::find(unreadTables_.begin(), unreadTables_.end(), table_) != unreadTables_.end()) return;
    unreadTables_.push_back(table_);
    // The material as the file names it: the stronger side's pieces first.
    std::string sides[2];
    for (int side = 0; side < 2; ++side) {
        sides[side] = "k";
        for (int type = 4; type >= 0; --type)
            sides[side].append(
                static_cast<std::size_t>(arrays_.Counters[static_cast<std::size_t>(side * 5 + type)]),
                "pnbrq"[type]);
    }
    // The counters still have White first, so an inverted probe needs the halves exchanged: White
    // with a rook against a queen gives "kq" + "kr", that is "kqkr".
    const std::string material = arrays_.Inverted ? sides[1] + sides[0] : sides[0] + sides[1];
    const std::string problem = "tablebase file of " + material + " in " + folder_ +
                                " cannot be read for some positions (damaged or unreadable)";
    problems_.push_back(problem);
    ShowEngineMessage(problem);
}

// Values a move for the side that makes it: the probe after the move speaks for the opponent,
// hence the minus sign. The board is restored on both outcomes, but state_, table_ and arrays_ are
// left as the child's probe set them, so callers set state_ again.
bool TTableBases::ChildValue(vqchess::TRules& work, TMoveCode move, int& value) {
    vqchess::TBoardBlock saved;
    work.SaveBoard(saved);
    work.MakeMove(move);
    int score = kTbNoValue;
    bool found = ProbePosition(work, score);
    if (!found && BareKings(work)) {
        score = 0;
        found = true;
    }
    work.RestoreBoard(saved);
    value = found ? -score : -kTbNoValue;
    return found;
}

// Picks the move with the highest value, the first one among equals. count is the number of
// winning moves in a won position or of drawing moves in a drawn one, and stays 0 in a lost one.
bool TTableBases::BestMove(const vqchess::TGenerator& position, TMoveCode& move, int& count, int& score) {
    count = 0;
    move = vqchess::NullMove;
    if (!ProbePosition(position, score)) return false;
    const int own = score;
    // A move must beat the threshold strictly. With own = 0 it is -1, so a draw passes and a loss
    // doesn't; with own = -50 it is -52, so a move worth -51 still passes.
    int threshold = own >= 0 ? own - 1 : own - 2;
    bool found = false;
    vqchess::TRules work;
    work.AssignPosition(position);
    for (const TMoveCode m : LegalMoves(work)) {
        int v = 0;
        if (!ChildValue(work, m, v)) continue;
        if ((own > 0 && v > 0) || (own == 0 && v == 0)) ++count;
        if (v > threshold) {
            move = m;
            threshold = v;
            found = true;
        }
    }
    score = own;
    // The probes of the children have overwritten state_, so it is set afresh for the position
    // asked about. Without a move that passes, move stays NullMove.
    state_ = found ? tsOk : tsNoMoveKeeps;
    return found;
}

// Lists the moves that keep the result, best first: winning moves in a won position, moves that
// don't lose in a drawn one, and in a lost one every move with a value. Returns their number, 0
// also when the position has no value.
int TTableBases::RankMoves(const vqchess::TGenerator& position, std::vector<TMoveCode>& moves,
                           std::vector<int>& scores) {
    moves.clear();
    scores.clear();
    int own = 0;
    if (!ProbePosition(position, own)) return 0;
    vqchess::TRules work;
    work.AssignPosition(position);
    for (const TMoveCode m : LegalMoves(work)) {
        int v = 0;
        if (!ChildValue(work, m, v)) continue;
        if ((own == 0 && v >= 0) || (own > 0 && v > 0) || own < 0) {
            moves.push_back(m);
            scores.push_back(v);
        }
    }
    for (std::size_t i = 0; i < moves.size(); ++i)
        for (std::size_t j = i + 1; j < moves.size(); ++j)
            if (scores[j] > scores[i]) {
                // Both lists are swapped in step so that each score stays with its move. Scores 3,
                // 7, 5 become 7, 3, 5 and then 7, 5, 3.
                std::swap(scores[i], scores[j]);
                std::swap(moves[i], moves[j]);
            }
    state_ = tsOk;
    return static_cast<int>(moves.size());
}

std::unique_ptr<vqchess::TLine> TTableBases::BestLine(vqchess::TLine& line, TMoveCode first) {
    return BestLineLimited(line, first, kMaxLinePlies - 1);
}

// Returns a new game with first and up to plies best replies after it, or null when first is not
// legal in the line's current position. The given line is only read from here.
std::unique_ptr<vqchess::TLine> TTableBases::BestLineLimited(vqchess::TLine& line, TMoveCode first,
                                                             int plies) {
    vqchess::TRules work;
    work.AssignPosition(line);
    bool legal = false;
    for (const TMoveCode m : LegalMoves(work))
        if (vqchess::SameMove(m, first)) legal = true;
    if (!legal) return nullptr;
    auto out = std::make_unique<vqchess::TLine>();
    out->AssignGame(line);
    out->AddRebuiltMove(first);
    // One ply is kept back for first, so at most kMaxLinePlies moves are added. The cap also ends
    // drawn lines, which could otherwise go on without end.
    const int limit = std::min(plies, kMaxLinePlies - 1);
    for (int i = 0; i < limit; ++i) {
        TMoveCode move;
        int count = 0;
        int score = 0;
        // The line ends early where the position has no value or no move passes the threshold, as
        // when there is no legal move.
        if (!BestMove(*out, move, count, score)) break;
        out->AddRebuiltMove(move);
    }
    out->GoToStart();
    return out;
}

}  // namespace vqengines
