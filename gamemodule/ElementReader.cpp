// Element-by-element reading of a game.
#include "gamemodule/ElementReader.h"

#include "chess/GameData.h"

#include <cstring>

namespace vqgm {

namespace {

// Copies the block out byte by byte, since game.startBlock is a plain byte pointer that promises
// no alignment for a TStartBlock.
vqchess::TStartBlock StartOf(const GameView& game) {
    vqchess::TStartBlock start;
    std::memcpy(&start, game.startBlock, sizeof start);
    return start;
}

void Clear(VQGM_Element& element, std::uint8_t kind) {
    std::memset(&element, 0, sizeof element);
    element.kind = kind;
}

}  // namespace

// Entry 0 is the opening marker. It is never given as a move, but the walk begins there so that
// notes before the first move are found.
bool ElementReader::Rewind(const GameView& game) {
    positionPending_ = StartOf(game).SetUp != 0;
    entry_ = 0;
    elementGiven_ = false;
    recordPosition_ = 0;
    return positionPending_;
}

// Castling rights are read from the rooks: a rook of the castling kind on h1, a1, h8 or a8 sets
// bit 1, 2, 4 or 8, so rooks on h1 and a8 give 9. The element points at board_, which the next
// call overwrites.
void ElementReader::FillPosition(const GameView& game, VQGM_Element& element) {
    const vqchess::TStartBlock start = StartOf(game);
    std::memset(board_, 0, sizeof board_);
    std::uint8_t castling = 0;
    for (int slot = 0; slot < vqchess::SlotCount; ++slot) {
        const int kind = start.Kinds[slot];
        const int square = start.Squares[slot];
        if (kind == 0 || !vqchess::IsSquare(square)) continue;
        int type = vqchess::KindType(kind);
        if (type == vqchess::ptCastlingRook) {
            type = vqchess::ptRook;
            if (square == 0x07) castling |= 1;
            if (square == 0x00) castling |= 2;
            if (square == 0x77) castling |= 4;
            if (square == 0x70) castling |= 8;
        }
        board_[square] = static_cast<std::int8_t>(vqchess::KindColour(kind) ? -type : type);
    }
    Clear(element, VQGM_POSITION);
    element.board = board_;
    element.side = static_cast<std::uint16_t>(start.StartPly());
    element.castling = castling;
    element.ep = start.EnPassant;
}

bool ElementReader::NextPlain(const GameView& game, VQGM_Element& element) {
    if (positionPending_) {
        positionPending_ = false;
        FillPosition(game, element);
        return true;
    }
    // The move array must hold at least one entry, as the unsigned subtraction would wrap on none.
    const std::uint32_t last = static_cast<std::uint32_t>(game.moves.size()) - 1;
    const vqchess::AnnotationStore& store = *game.annotations;
    // An entry is visited over several calls: the first gives its element, the later ones one
    // record each, until no record is left.
    while (entry_ <= last) {
        if (!elementGiven_) {
            elementGiven_ = true;
            recordPosition_ = entry_ < game.offsets.size() ? game.offsets[entry_] : 0;
            // The outer markers are passed over, and only their records are given.
            if (entry_ != 0 && entry_ != last) {
                FillEntry(game.moves[entry_], element);
                return true;
            }
        }
        if (recordPosition_ != 0) {
            std::uint32_t length = store.RecordLengthAt(recordPosition_);
            if (length != 0) {
                const std::uint8_t* data;
                std::uint32_t dataLength;
                store.RecordData(recordPosition_, data, dataLength);
                Clear(element, VQGM_ANNOTATION);
                // A 1 marks a record of the closing marker, which GameBuilder::Append holds back
                // for the end.
                element.piece = entry_ == last ? 1 : 0;
                element.data = data - 1;  // the kind byte stands right before the data
                element.length = dataLength + 1;
                recordPosition_ += length;
                return true;
            }
        }
        ++entry_;
        elementGiven_ = false;
    }
    return false;
}

}  // namespace vqgm
