// The 21 exported functions of the tree library. Each one checks its handle
// against the registry of live handles and turns every exception into its
// failure value, so that nothing it is given ends the host.
#include <cstring>
#include <exception>
#include <string>

#include "arbor.h"
#include "arbor/TreeClosing.h"
#include "arbor/exports/TArborLibrary.h"
#include "chess/GameData.h"
#include "vq20gm.h"

using arbor::TArborLibrary;
using arbor::TBookData5;
using arbor::TFullDllData;
using TKind = arbor::TArborLibrary::TKind;

// Gives the host a flat C interface over the tree classes; a handle is an object's address and
// counts only while it stands in the library's registry. An export runs its body inside Guard,
// resolves the handle to its class, checks key and pointers, and then works on the tree's data and
// path. Adding a key places the path on its element, and the calls that follow with info, move
// statistics or a game act on that place. The working position, packer, line and board are single
// shared objects, so a returned board lasts until the next call that fills it.
static_assert(sizeof(ARBOR_MoveStat) == 36);
// The host fills these records by itself, so their layout is fixed here. With 8-byte pointers the
// board sits at offset 16, the side at 24, the castling byte at 26 and the en passant byte at 27.
static_assert(offsetof(ARBOR_MoveStat, from) == 2 && offsetof(ARBOR_MoveStat, counters) == 20);
static_assert(offsetof(ARBOR_Position, board) == (sizeof(void*) == 8 ? 16 : 12));
static_assert(offsetof(ARBOR_Position, side) == offsetof(ARBOR_Position, board) + sizeof(void*));
static_assert(offsetof(ARBOR_Position, castling) == offsetof(ARBOR_Position, side) + 2);
static_assert(offsetof(ARBOR_Position, ep) == offsetof(ARBOR_Position, side) + 3);
static_assert(sizeof(VQGM_GameData) == sizeof(vqchess::TGameData));
static_assert(offsetof(VQGM_GameData, startBlock) == offsetof(vqchess::TGameData, StartBlock));
static_assert(offsetof(VQGM_GameData, flagsValid) == offsetof(vqchess::TGameData, FlagsValid));

namespace {

// 0 and 1 already mean a key that was present and a key that is new, so a refusal needs a value of
// its own.
constexpr int32_t kRefused = 3;
constexpr uint8_t kGameText = 4;
// Both limits are checked before a game is merged into a stored line; a game that would reach
// either one is left out of the line whole.
constexpr int32_t kMaxLineEntries = 4000;
constexpr int32_t kMaxLineTextBytes = 8000;

TArborLibrary& Library() {
    // When the library's constructor throws, its static object stays unmade and the next export
    // tries again. That is why exports call this inside Guard.
    return TArborLibrary::Instance();
}

// Tells the host of the error, if it can be told.
void Report(const std::exception& e) noexcept {
    // Telling the host can throw as well, since it builds a string and may have to construct the
    // library first. In a noexcept function an exception that got out would end the process.
    try {
        Library().ReportError(e.what());
    } catch (...) {}
}

// Runs f; any exception gives the failure value and is told to the host.
template <class R, class F>
R Guard(R failure, F&& f) noexcept {
    try {
        return f();
    } catch (const std::exception& e) {
        Report(e);
        return failure;
    } catch (...) {
        return failure;
    }
}

// The form for exports without a result: after an exception the call simply returns.
template <class F>
void Guard(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        Report(e);
    } catch (...) {}
}

bool IsKind(ARBOR_Tree* tree, TKind wanted) {
    TKind kind;
    // The kind is set only when the handle was found, so the look-up has to come first.
    return Library().KindOf(tree, kind) && kind == wanted;
}

// The handle as its class; nil when it is no live handle.
TFullDllData* IndexData(ARBOR_Tree* tree) {
    TKind kind;
    if (!Library().KindOf(tree, kind) || kind == TKind::DirectTree) return nullptr;
    // TDllData derives from TFullDllData, so U-tree and full-tree handles can both be worked
    // through this class.
    return reinterpret_cast<TFullDllData*>(tree);
}

TBookData5* DirectData(ARBOR_Tree* tree) {
    return IsKind(tree, TKind::DirectTree) ? reinterpret_cast<TBookData5*>(tree) : nullptr;
}

vqtrees::TTreeData* AnyData(ARBOR_Tree* tree) {
    if (TBookData5* d = DirectData(tree)) return d;
    return IndexData(tree);
}

arbor::TPath5* PathOf(ARBOR_Tree* tree) {
    if (TBookData5* d = DirectData(tree)) return &d->Path5();
    if (TFullDllData* d = IndexData(tree)) return &d->Path5();
    return nullptr;
}

bool ValidKey(const uint8_t* key, int32_t length) {
    // An empty key is refused like one that is too long, so the tree code gets lengths from 1 to
    // its maximum only.
    return key && length >= 1 && length <= arbor::TByteTree5::kMaxKeyLength;
}

ARBOR_Tree* AsHandle(vqtrees::TTreeData* data, TKind kind) {
    if (!data) return nullptr;
    Library().Register(data, kind);
    // The handle is the address of the TTreeData base, and IndexData casts it straight to the
    // derived class. The base must therefore lie at the very start of the object.
    return reinterpret_cast<ARBOR_Tree*>(data);
}

ARBOR_Tree* MakeTree(const char* name, int32_t budget, int32_t number, bool full) {
    if (!name || !*name) return nullptr;
    TArborLibrary& lib = Library();
    // The cast gives both branches one type: the two handler classes convert to their common base
    // but not to each other.
    arbor::TTreeHandler& handler =
        full ? static_cast<arbor::TTreeHandler&>(lib.FullHandler()) : lib.UHandler();
    vqtrees::TTreeData* data = handler.CreateTree(budget, name, number, 0);
    if (!data) return nullptr;
    // No export begins an update, so it is done here before the host gets the handle.
    data->BeginUpdate();
    return AsHandle(data, full ? TKind::FullTree : TKind::UTree);
}

ARBOR_Tree* Open(const char* name, int32_t budget, uint8_t readOnly, int32_t number, bool full) {
    if (!name || !*name) return nullptr;
    TArborLibrary& lib = Library();
    arbor::TTreeHandler& handler =
        full ? static_cast<arbor::TTreeHandler&>(lib.FullHandler()) : lib.UHandler();
    vqtrees::TTreeData* data = handler.OpenTree(budget, name, number, readOnly != 0);
    // Result 2 is told to the host as damage; other failures of the open give nil without this
    // message.
    if (!data && handler.LastResult() == 2)
        lib.ReportError(std::string("Damaged tree files \"") + name + "\"");
    return AsHandle(data, full ? TKind::FullTree : TKind::UTree);
}

// Closes by the kind the handle really has, whichever export was called; fullExport only picks the
// announced text of a full tree. CloseTree on a full tree thus says pass 3 of 3 and CloseFullTree
// says pass 2 of 2. A direct tree's handle is left open.
void CloseIndex(ARBOR_Tree* tree, bool fullExport) {
    TKind kind;
    TArborLibrary& lib = Library();
    if (!lib.KindOf(tree, kind) || kind == TKind::DirectTree) return;
    // Goes before the join: should that throw, the handle is already unknown and a second close
    // does nothing with the same data.
    lib.Unregister(tree);
    auto* data = reinterpret_cast<TFullDllData*>(tree);
    const arbor::TAnnounce announce = [&lib](const std::string& text) { lib.Announce(text); };
    if (kind == TKind::UTree && !fullExport) {
        arbor::CloseUTreeData(lib.UHandler(), static_cast<arbor::TDllData*>(data), &lib.JoinDisplay(),
                              announce);
    } else if (kind == TKind::FullTree) {
        // CloseTree of a full tree being built announces its own last pass.
        const arbor::TAnnounce asUTree = [&lib](const std::string&) { lib.Announce(arbor::kUTreeLastPass); };
        arbor::CloseFullTreeData(lib.FullHandler(), data, &lib.JoinDisplay(),
                                 fullExport ? announce : asUTree);
    } else {
        // CloseFullTree of a U-tree handle: the handle goes back to its own handler.
        arbor::CloseUTreeData(lib.UHandler(), static_cast<arbor::TDllData*>(data), &lib.JoinDisplay(),
                              announce);
    }
}

// Finds or adds the key, then brings the data's working position in line with it, since statistics
// and games are checked against that position. Gives 0 for a key that was present, 1 for a new one
// and 3 for a refusal.
int32_t LocatePosition(ARBOR_Tree* tree, const uint8_t* key, int32_t length) {
    TArborLibrary& lib = Library();
    TKind kind;
    if (!lib.KindOf(tree, kind) || !ValidKey(key, length)) return kRefused;
    TBookData5* direct = kind == TKind::DirectTree ? reinterpret_cast<TBookData5*>(tree) : nullptr;
    vqtrees::TTreeData* data = direct
                                   ? static_cast<vqtrees::TTreeData*>(direct)
                                   : static_cast<vqtrees::TTreeData*>(reinterpret_cast<TFullDllData*>(tree));
    // The loaded record belongs to the element the path stands on, so it is let go before
    // LocateKey moves the path.
    data->UnloadRecord();
    const int result = data->LocateKey(key, length);
    if (result != 0 && result != 1) return kRefused;
    // A key the packer just wrote takes the position the packer built from
    // the board, or one built from its key record; it is not decoded.
    const arbor::TCPSPackingPosition& packer = lib.Packer();
    // The short way needs a direct tree, a compact key from the packer, and the same length and
    // bytes as that key. Only then is the packer's block or key record tried, and if that is
    // refused too, the key is decoded after all. The tests stand in this order because the memcmp
    // relies on equal lengths.
    if (!direct || !packer.LastWasCompact() || packer.LastLength() != length ||
        std::memcmp(key, packer.Bytes(), static_cast<size_t>(length)) != 0 ||
        !(packer.LastHasBlock() ? direct->KeyToPosition(packer.Block(), length)
                                : direct->KeyToPosition(packer.Keys(), length)))
        data->KeyToPosition();
    else if (result == 1)
        direct->Tree().NotePackerKey();
    // A new element has no record yet, so there is something to load only when the key was
    // present.
    if (result == 0) data->LoadRecord();
    return result;
}

// The working position from a position record; false when the board is no position.
bool LoadPosition(const ARBOR_Position& p, vqchess::TGenerator& position) {
    if (!p.board) return false;
    vqchess::TBoardBlock block{};
    for (int sq = 0; sq < 128; ++sq) {
        const int v = p.board[sq];
        // Half of the 128 entries are no squares; whatever the host left in them is ignored.
        if (v == 0 || !vqchess::IsSquare(sq)) continue;
        if (v > vqchess::ptKing || v < -vqchess::ptKing) return false;
        // A black piece is its type with the black bit set, so -2 becomes 2 | BlackBit. The bit is
        // not added to white pieces, because | binds tighter than the conditional.
        block.Board[sq] = static_cast<uint8_t>(v > 0 ? v : -v | vqchess::BlackBit);
    }
    // Needs the filled board, so it runs after the loop. Only the low four castling bits are
    // passed on.
    if (!vqchess::BuildPieceLists(block, p.castling & 15)) return false;
    block.Side = p.side & 1;
    // A value that is no square becomes 0, which can stand for none because a1 is never an en
    // passant square.
    block.EnPassant = vqchess::IsSquare(p.ep) ? p.ep : 0;
    // Copied only after the checks have passed, so a refused record leaves the working position as
    // it was.
    position.BoardBlock() = block;
    return true;
}

// Fills the record from the working position; the library's board is the result.
const int8_t* StorePosition(vqchess::TGenerator& position, ARBOR_Position* out) {
    int8_t* board = Library().Board();
    // Empty squares are skipped below, so pieces of an earlier result have to be cleared first.
    std::memset(board, 0, 128);
    for (int sq = 0; sq < 128; ++sq) {
        if (!vqchess::IsSquare(sq)) continue;
        const int v = position.PieceAt(sq);
        if (!vqchess::IsPieceValue(v)) continue;
        int type = vqchess::KindType(v);
        // A rook with castling rights has a kind of its own inside; the host's board knows one
        // rook type.
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        board[sq] = static_cast<int8_t>(vqchess::KindColour(v) ? -type : type);
    }
    out->board = board;
    out->side = static_cast<uint16_t>(position.SideToMove() == vqchess::Black ? 1 : 0);
    // White's rights take the low two bits and Black's the next two: with both sides at 3 the byte
    // is 3 * 4 + 3 = 15.
    out->castling = static_cast<uint8_t>(position.BlackCastlingRights() * 4 + position.WhiteCastlingRights());
    out->ep = static_cast<uint8_t>(position.GetEnPassantSquare());
    return board;
}

// The move of a statistics record on the record's position; the null move
// when it is not legal there.
vqchess::TMoveCode StatMove(vqchess::TGenerator& g, const ARBOR_MoveStat& s) {
    using namespace vqchess;
    const int from = s.from, to = s.to;
    if (!IsSquare(from) || !IsSquare(to)) return NullMove;
    const int value = g.PieceAt(from);
    if (!IsPieceValue(value) || KindColour(value) != ColourBit(g.SideToMove())) return NullMove;
    int type = KindType(value);
    if (type == ptCastlingRook) type = ptRook;
    // Only a pawn reaching an end row takes its type from the record's piece, which must then lie
    // between knight and queen. For other moves that field is not read and the board decides.
    if (type == ptPawn && (SquareRow(to) == 0x70 || SquareRow(to) == 0x00)) {
        if (s.piece < ptKnight || s.piece > ptQueen) return NullMove;
        type = s.piece;
    }
    if (!g.IsLegalMove(from, to)) return NullMove;
    return g.BuildMove(type, from, to);
}

}  // namespace

extern "C" {

ARBOR_Tree* CreateTree(const char* name, int32_t budget, int32_t number) {
    return Guard<ARBOR_Tree*>(nullptr, [&] { return MakeTree(name, budget, number, false); });
}

ARBOR_Tree* CreateFullTree(const char* name, int32_t budget, int32_t number) {
    return Guard<ARBOR_Tree*>(nullptr, [&] { return MakeTree(name, budget, number, true); });
}

ARBOR_Tree* OpenTree(const char* name, int32_t budget, uint8_t readOnly, int32_t number) {
    return Guard<ARBOR_Tree*>(nullptr, [&] { return Open(name, budget, readOnly, number, false); });
}

ARBOR_Tree* OpenFullTree(const char* name, int32_t budget, uint8_t readOnly, int32_t number) {
    return Guard<ARBOR_Tree*>(nullptr, [&] { return Open(name, budget, readOnly, number, true); });
}

void CloseTree(ARBOR_Tree* tree) {
    Guard([&] { CloseIndex(tree, false); });
}

void CloseFullTree(ARBOR_Tree* tree) {
    Guard([&] { CloseIndex(tree, true); });
}

ARBOR_Tree* CreateDirectTree(const char* name, int32_t budget, int32_t kind) {
    return Guard<ARBOR_Tree*>(nullptr, [&]() -> ARBOR_Tree* {
        if (!name || !*name) return nullptr;
        return reinterpret_cast<ARBOR_Tree*>(Library().CreateDirectTree(name, budget, kind));
    });
}

int32_t CloseDirectTree(ARBOR_Tree* tree) {
    return Guard<int32_t>(0, [&] {
        TBookData5* data = DirectData(tree);
        return data ? Library().CloseDirectTree(data) : 0;
    });
}

int32_t Add(ARBOR_Tree* tree, const uint8_t* key, int32_t length) {
    return Guard<int32_t>(kRefused, [&] {
        vqtrees::TTreeData* data = AnyData(tree);
        if (!data || !ValidKey(key, length)) return kRefused;
        const int result = data->LocateKey(key, length);
        // Whatever else LocateKey answers is folded into the one refusal value.
        return result == 0 || result == 1 ? result : kRefused;
    });
}

const uint8_t* Search(ARBOR_Tree* tree, const uint8_t* key, int32_t length, int32_t* dataLength) {
    // Set before the guarded part, so the length is 0 on each failing way out, an exception
    // included.
    if (dataLength) *dataLength = 0;
    return Guard<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
        vqtrees::TTreeData* data = AnyData(tree);
        arbor::TPath5* path = PathOf(tree);
        if (!data || !path || !ValidKey(key, length)) return nullptr;
        if (!data->SeekKey(key, length) || !path->Data()) return nullptr;
        // An element holds its key in front of its data. After this step pointer and length cover
        // the data alone: 8 bytes for a list of two numbers.
        path->AdvanceDataPastKey();
        if (dataLength) *dataLength = path->DataLength();
        return path->Data();
    });
}

int32_t StartSerialScanning(ARBOR_Tree* tree) {
    return Guard<int32_t>(0, [&] {
        int32_t count = 0;
        if (TBookData5* d = DirectData(tree)) {
            d->UnloadRecord();
            // A new path makes the first GetNext give the first element, not the one after the
            // last search.
            d->ReplacePath(std::make_unique<arbor::TPath5>(d->Tree()));
            count = d->GetElementCount();
            d->SetReleaseOnScan();
        } else if (TFullDllData* d = IndexData(tree)) {
            d->UnloadRecord();
            d->ReplacePath(std::make_unique<arbor::TPath5>(d->Tree()));
            count = d->GetElementCount();
            d->SetReleaseOnScan();
        }
        return count;
    });
}

const uint8_t* GetNext(ARBOR_Tree* tree) {
    return Guard<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
        vqtrees::TTreeData* data = AnyData(tree);
        arbor::TPath5* path = PathOf(tree);
        if (!data || !path || !data->Next()) return nullptr;
        // Gives the data as Next leaves the path; the step past the key is made in Search only.
        return path->Data();
    });
}

// Replaces the data of the element the path stands on, so it has to follow the Add of its key with
// no other search or add between. A length of 0 is allowed, and bytes may then be null.
void AddInfo(ARBOR_Tree* tree, const uint8_t* bytes, int32_t length) {
    Guard([&] {
        arbor::TPath5* path = PathOf(tree);
        if (!path || length < 0 || (length > 0 && !bytes)) return;
        path->ReplaceElementData(bytes, length);
    });
}

int32_t AddPosition(ARBOR_Tree* tree, const uint8_t* key, int32_t length) {
    return Guard<int32_t>(kRefused, [&] { return LocatePosition(tree, key, length); });
}

// The fourth argument is not read; the call does the same as AddPosition.
int32_t AddPositionGam(ARBOR_Tree* tree, const uint8_t* key, int32_t length, const void*) {
    return Guard<int32_t>(kRefused, [&] { return LocatePosition(tree, key, length); });
}

void AddMoveStat(ARBOR_Tree* tree, const ARBOR_MoveStat* stat) {
    Guard([&] {
        TBookData5* data = DirectData(tree);
        if (!data || !stat) return;
        vqchess::TGenerator& g = data->Generator();
        // The triple is turned to the side to move: counters 1, 2, 3 stay in order for White and
        // become 1, 3, 2 for Black.
        const vqtrees::TResultTriple triple = vqtrees::TripleOfResults(
            stat->counters[1], stat->counters[2], stat->counters[3], g.SideToMove() == vqchess::Black);
        vqtrees::TChessRec& r = data->ChessRecord();
        // 0xFF is no square and means the position itself, whose counts are entry 0 of the record.
        if (stat->from == 0xFF) {
            r.AddStats(0, triple);
        } else {
            const vqchess::TMoveCode move = StatMove(g, *stat);
            if (vqchess::MoveIsNull(move)) return;
            // A positive index is a new move, whose counts are set; a negative one is a move
            // already present, whose counts are added to. Sending 5, 6, 7 twice for one move
            // leaves 10, 12, 14.
            const int32_t n = data->AddMove(move);
            if (n > 0)
                r.SetStats(n, triple);
            else if (n < 0)
                r.AddStats(-n, triple);
            else
                return;
        }
        // The early returns above skip this, so a refused move does not mark the record as
        // changed.
        data->MarkChanged();
    });
}

// Attaches what a game plays after the record's position, either as the record's line or merged
// into the line it has. Nothing happens when the tree keeps no lines or the game does not reach
// the position.
void AddGamer(ARBOR_Tree* tree, VQGM_Game* game, const char* text) {
    Guard([&] {
        TBookData5* data = DirectData(tree);
        if (!data || !game || (data->PartFlags() & vqtrees::kPartLine) == 0) return;
        VQGM_GameData gd{};
        if (!GameGetPointers(game, &gd)) return;
        vqchess::TGameData td{};
        td.LastIndex = gd.lastIndex;
        td.AnnotationLength = gd.annotationLength;
        td.Moves = gd.moves;
        td.Offsets = gd.offsets;
        td.Annotations = gd.annotations;
        td.StartBlock = gd.startBlock;
        td.ExtraByte = gd.extraByte;
        td.FlagsValid = gd.flagsValid;
        TArborLibrary& lib = Library();
        vqchess::ObjPos& g = lib.Position();
        if (!g.LoadGameData(td)) return;
        const std::string note = text ? text : "";
        // The last ply whose position is the record's (the start is not looked at).
        g.GoToStart();
        bool reached = false;
        // Counts down, so a position that occurs more than once is met at its last occurrence and
        // only the moves after that are taken.
        for (int n = g.LastPly() + 1; n >= 1 && !reached; --n) {
            g.GoToPly(n, true);
            reached = g.SamePosition(data->Generator());
        }
        if (!reached) return;
        vqchess::TLine& work = lib.Line();
        if (data->HasLine()) {
            vqchess::TLine& line = *data->GetLine();
            work.Clear();
            work.TakeRestOfLine(g);
            // A game that ends at this very position has no moves to merge; only its text is
            // appended, to the entry of ply 0.
            if (work.LastPly() > 0) {
                work.AppendTextToCurrentMove(kGameText, note);
                // With last indexes 2500 and 1497 the sum is 3999 and the game is merged; one
                // entry more gives 4000 and it is not.
                if (line.LastIndex() + work.LastIndex() + 2 < kMaxLineEntries &&
                    line.Annotations().Length() + work.Annotations().Length() < kMaxLineTextBytes)
                    line.MergeGame(work);
            } else {
                line.AppendText(line.PlyEntryIndex(0), kGameText, " ; " + note);
            }
            line.GoToStart();
        } else {
            vqchess::TLine& line = data->NewLine();
            line.TakeRestOfLine(g);
            line.AppendTextToCurrentMove(kGameText, note);
            line.GoToStart();
        }
        data->MarkChanged();
    });
}

int32_t PackPosition(const ARBOR_Position* position, uint8_t* key) {
    return Guard<int32_t>(0, [&] {
        if (!position || !key) return 0;
        TArborLibrary& lib = Library();
        // The packer first works straight on the host's board. When that gives nothing, the
        // position is built and checked by LoadPosition and packed from there.
        int n = position->board ? lib.Packer().PackBoard(position->board, position->castling & 15,
                                                         position->side & 1, position->ep)
                                : 0;
        if (n <= 0) {
            vqchess::ObjPos& g = lib.Position();
            if (!LoadPosition(*position, g)) return 0;
            n = lib.Packer().Pack(g);
        }
        if (n <= 0) return 0;
        // The host's buffer must have room for the key, of which at most 32 bytes are copied.
        std::memcpy(key, lib.Packer().Bytes(), static_cast<size_t>(n < 32 ? n : 32));
        return n;
    });
}

const int8_t* CodeToPosition(const uint8_t* key, ARBOR_Position* position) {
    return Guard<const int8_t*>(nullptr, [&]() -> const int8_t* {
        if (!key || !position) return nullptr;
        TArborLibrary& lib = Library();
        vqchess::ObjPos& g = lib.Position();
        // The host passes no length, so the longest key a tree allows is given as the bound.
        if (lib.Unpacker().Unpack(key, arbor::TByteTree5::kMaxKeyLength, g) <= 0) return nullptr;
        return StorePosition(g, position);
    });
}

const int8_t* KeysToPosition(const void* keys, ARBOR_Position* position) {
    return Guard<const int8_t*>(nullptr, [&]() -> const int8_t* {
        if (!keys || !position) return nullptr;
        arbor::TCPSKeyRecord record;
        // UnpackSignatures changes the record in place, so it works on a copy and the host's bytes
        // stay as they were.
        std::memcpy(&record, keys, sizeof record);
        arbor::UnpackSignatures(record);
        vqchess::ObjPos& g = Library().Position();
        if (!arbor::PositionFromKeys(record, g)) return nullptr;
        return StorePosition(g, position);
    });
}

const uint32_t* GetPackTab(void) {
    return Guard<const uint32_t*>(
        nullptr, [] { return arbor::AcquirePackTable(arbor::GetPackTableFileName(1)).Words(); });
}

}  // extern "C"
