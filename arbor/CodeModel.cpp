// Piece-square weights (roughly: how often in a thousand positions of
// opening and middle-game play the piece stands there), seen from the
// piece's own side. Black uses the same tables mirrored by rank.
#include "arbor/CodeModel.h"

#include <algorithm>

namespace arbor {

namespace {

// Relative rank 0 is the piece's own back rank; file 0 is the a-file.
std::uint32_t WeightFromOwnSide(int type, int rank, int file) {
    switch (type) {
        case 1: {  // pawn
            static constexpr std::uint32_t byRank[8] = {1, 550, 120, 130, 70, 30, 15, 1};
            return byRank[rank];
        }
        case 2: {  // knight
            if (rank == 0) return (file == 1 || file == 6) ? 250 : 5;
            if (rank == 1) return (file == 3 || file == 4) ? 40 : 10;
            if (rank == 2) return (file == 2 || file == 5) ? 150 : 25;
            static constexpr std::uint32_t byRank[8] = {0, 0, 0, 30, 20, 10, 4, 2};
            return byRank[rank];
        }
        case 3: {  // bishop
            if (rank == 0) return (file == 2 || file == 5) ? 250 : 10;
            if (rank == 1) return (file == 1 || file == 6) ? 60 : 40;
            static constexpr std::uint32_t byRank[8] = {0, 0, 30, 35, 25, 10, 5, 2};
            return byRank[rank];
        }
        case 4: {  // rook
            if (rank == 0) {
                static constexpr std::uint32_t byFile[8] = {280, 25, 40, 100, 100, 100, 25, 280};
                return byFile[file];
            }
            static constexpr std::uint32_t byRank[8] = {0, 10, 8, 8, 8, 8, 20, 8};
            return byRank[rank];
        }
        case 5: {  // queen
            if (rank == 0) return file == 3 ? 300 : 10;
            if (rank == 1) return (file >= 2 && file <= 4) ? 60 : 15;
            return rank == 2 ? 30 : 15;
        }
        default: {  // king
            if (rank == 0) {
                static constexpr std::uint32_t byFile[8] = {5, 40, 50, 20, 400, 20, 250, 40};
                return byFile[file];
            }
            if (rank == 1) return file >= 5 ? 15 : 8;
            return 3;
        }
    }
}

}  // namespace

std::uint32_t PieceSquareWeight(int pieceClass, int square) {
    const bool black = pieceClass > 6;
    const int type = black ? pieceClass - 6 : pieceClass;
    const int rank = square / 8, file = square % 8;
    return std::max<std::uint32_t>(1, WeightFromOwnSide(type, black ? 7 - rank : rank, file));
}

std::uint32_t EmptySquareWeight(int square) {
    std::uint32_t pieces = 0;
    for (int c = 1; c <= 12; ++c) pieces += PieceSquareWeight(c, square);
    return pieces >= 900 ? 100 : 1000 - pieces;
}

}  // namespace arbor
