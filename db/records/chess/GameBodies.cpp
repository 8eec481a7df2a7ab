// The chess field's conversions between its game and the stored bodies of
// the base types: the one-byte move code (native), the DOS move code, and
// PGN text and .cbf bodies through the game module. A body that does not decode is a
// damaged body: the game is left empty and Error 812 reported.
#include <cstring>
#include <memory>

#include "base/ByteOrder.h"
#include "db/core/DosMoveCode.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TDosCommentsReader.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/chess/DosBodyWalk.h"
#include "db/records/chess/TCodeBoard.h"
#include "db/records/chess/TDbChessField.h"

namespace vqdb {
namespace {

// The largest buffer a thread's move-code writer keeps between games.
constexpr std::uint32_t kKeptEncoderBytes = 1 << 20;

// The writer can give the board a piece list again (no side with more
// pieces of a kind than its slots hold).
bool Packable(const std::int8_t* board) {
    try {
        TPieceList list;
        ListFromBoard(board, list);
        return true;
    } catch (const fException&) {
        return false;
    }
}

// The position element at the start of a native body reads back into a
// game: the game module takes its set-up position (one king a side, the
// side not to move not in check, ...).
bool StartReadsBack(const TCodeBuffer& body) {
    if (body.Count() < static_cast<std::uint32_t>(kPositionElementBytes) || body.Data()[0] != kCodePosition)
        return true;
    const std::uint8_t* element = body.Data();
    TPieceList list;
    std::memcpy(list.bytes.data(), element + 1, kPieceListBytes);
    if (!list.IsSound()) return false;
    std::int8_t squares[128];
    PieceListToBoard(list, squares);
    if (!Packable(squares)) return false;
    thread_local TGameHandle scratch;
    if (!scratch) scratch = NewGame();
    GameClear(scratch.get());
    VQGM_Element e{};
    e.kind = VQGM_POSITION;
    e.board = squares;
    e.side = vqbytes::LoadLE16(element + 1 + kPieceListBytes);
    e.castling = element[3 + kPieceListBytes];
    e.ep = element[4 + kPieceListBytes];
    return GameAppendElement(scratch.get(), &e) != 0;
}

}  // namespace

void TDbChessField::Damaged() {
    EmptyGame(game_.get());
    FatalError(Err::RecordIllegalChessElementType);
}

const TCodeBuffer& TDbChessField::EncodeBody() const {
    // One writer per thread, its buffer kept for the next game unless a
    // long one grew it.
    thread_local std::unique_ptr<TMoveEncoder> encoder;
    if (!encoder || encoder->Bytes().Capacity() > kKeptEncoderBytes)
        encoder = std::make_unique<TMoveEncoder>();
    EncodeGame(game_.get(), *encoder);
    // A set-up position the reader would refuse is refused here, so that no
    // base keeps a record that cannot be read.
    if (!StartReadsBack(encoder->Bytes())) FatalError(Err::RecordIllegalChessElementType, "set-up position");
    return encoder->Bytes();
}

TByteBuffer TDbChessField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    switch (baseType) {
        case kNativeBase: {
            // A game read from text only in part is not stored as if whole.
            if (!readWhole_) FatalError(Err::RecordIllegalChessElementType, "game text not read whole");
            if (KeepsStoredBody())
                return MakeByteBuffer(stored_.data(), static_cast<std::int32_t>(stored_.size()));
            const TCodeBuffer& body = EncodeBody();
            return MakeByteBuffer(body.Data(), static_cast<std::int32_t>(body.Count()));
        }
        case kPgnBase: {
            const char* text = nullptr;
            std::uint32_t length = 0;
            if (!GameWritePgn(game_.get(), &text, &length) || length > 0x7FFFFFFF) return TByteBuffer(1);
            return MakeByteBuffer(text, static_cast<std::int32_t>(length));
        }
        default:
            FatalError(Err::RecordUnsupportedAction);
    }
}

void TDbChessField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                   const TString&) {
    CheckBaseType(baseType);
    GameClear(game_.get());
    readWhole_ = true;
    if (length < 0 || (!bytes && length > 0)) Damaged();
    const auto size = static_cast<std::size_t>(length);
    try {
        switch (baseType) {
            case kNativeBase:
                if (KeepsStoredBody()) {
                    stored_.assign(bytes, bytes + size);
                    GameFinish(game_.get());
                    return;
                }
                UnpackNative(bytes, size);
                return;
            case kDosBase:
                UnpackDos(bytes, size);
                return;
            case kPgnBase:
                // The moves before an error in the text stay, as the game
                // module reads them; the import counts such a game.
                readWhole_ = GameReadPgn(game_.get(), reinterpret_cast<const char*>(bytes),
                                         static_cast<std::uint32_t>(size)) != 0;
                GameFinish(game_.get());
                return;
            case kCbfBase:
                if (!GameReadCbf(game_.get(), bytes, static_cast<std::uint32_t>(size))) Damaged();
                GameFinish(game_.get());
                return;
            case kCbhBase:
                // The game block, then the annotation block (not read yet).
                if (!GameReadCbh(game_.get(), bytes, static_cast<std::uint32_t>(size))) Damaged();
                return;
            default:
                // CD references carry no body.
                GameFinish(game_.get());
                FatalError(Err::RecordUnsupportedAction);
        }
    } catch (const fException&) {
        EmptyGame(game_.get());
        throw;
    }
}

void TDbChessField::UnpackNative(const std::uint8_t* bytes, std::size_t length) {
    VQGM_Game* game = game_.get();
    TCodeBoard board;
    std::int8_t squares[128];
    std::size_t position = 0;
    while (position < length) {
        const std::uint8_t code = bytes[position];
        if (code >= kCodeEnd) break;
        if (IsMoveCode(code)) {
            TDecodedMove m;
            if (!DecodeMoveElement(board.list, board.side, bytes + position, length - position, m)) Damaged();
            const VQGM_Element e =
                code == kCodeNullMove ? MoveElement(0, 255, 255) : MoveElement(m.type, m.from, m.to);
            if (!GameAppendElement(game, &e)) Damaged();
            ApplyDecodedMove(board.list, board.side, m);
            position += m.size;
            continue;
        }
        const std::size_t size = ElementSize(bytes, length, position);
        if (size == 0) Damaged();
        VQGM_Element e{};
        switch (code) {
            case kCodePosition:
                std::memcpy(board.list.bytes.data(), bytes + position + 1, kPieceListBytes);
                if (!board.list.IsSound()) Damaged();
                PieceListToBoard(board.list, squares);
                if (!Packable(squares)) Damaged();
                e.kind = VQGM_POSITION;
                e.board = squares;
                e.side = vqbytes::LoadLE16(bytes + position + 1 + kPieceListBytes);
                e.castling = bytes[position + 3 + kPieceListBytes];
                e.ep = bytes[position + 4 + kPieceListBytes];
                board.side = e.side & 1;
                break;
            case kCodeVariationStart:
                board.EnterVariation();
                e = KindElement(VQGM_VARIATION_START);
                break;
            case kCodeVariationEnd:
                board.LeaveVariation();
                e = KindElement(VQGM_VARIATION_END);
                break;
            default: {  // annotations
                const std::size_t header = code == kCodeAnnotationShort  ? 2
                                           : code == kCodeAnnotationLong ? 5
                                                                         : 1;
                e.kind = VQGM_ANNOTATION;
                e.length = static_cast<std::uint32_t>(size - header);
                e.data = bytes + position + header;
                break;
            }
        }
        if (!GameAppendElement(game, &e)) Damaged();
        position += size;
    }
    board.ClearVariations();
    if (!GameFinish(game)) Damaged();
}

void TDbChessField::UnpackDos(const std::uint8_t* bytes, std::size_t length) {
    VQGM_Game* game = game_.get();
    if (length < sizeof(void*)) Damaged();
    TDosCommentsReader* reader = nullptr;
    std::memcpy(&reader, bytes, sizeof reader);
    const std::uint8_t* body = bytes + sizeof reader;
    const std::size_t n = length - sizeof reader;

    if (reader) reader->GameEdge(game, 1);
    WalkDosBody(
        body, n,
        [&](std::uint8_t type, std::uint8_t from, std::uint8_t to, bool silent, std::size_t) {
            if (silent) return true;
            const VQGM_Element e = MoveElement(type, from, to);
            if (!(reader ? reader->AppendMove(game, e) : GameAppendElement(game, &e) != 0)) Damaged();
            return true;
        },
        [&] { Damaged(); });
    if (reader) reader->GameEdge(game, 0);
    if (!GameFinish(game)) Damaged();
}

}  // namespace vqdb
