// The writer of the one-byte move code: turns the elements of a game of the
// game module, in the order the module delivers them, into a stored body.
#pragma once

#include <cstdint>

#include "db/core/TCodeBuffer.h"
#include "db/core/TPackBoard.h"
#include "vq20gm.h"

namespace vqdb {

class TMoveEncoder {
public:
    TMoveEncoder() = default;
    TMoveEncoder(const TMoveEncoder&) = delete;
    TMoveEncoder& operator=(const TMoveEncoder&) = delete;

    // Starts a new body: initial board, White to move, no bytes.
    void Reset();
    // Writes one element. Errors: 808 a variation end with none open, 811 a
    // promotion that is not in the side's table or whose new type is not
    // 2-5, 812 an element of another kind, 807 a position with too many
    // pieces of one kind.
    void Write(const VQGM_Element& element);
    // Error 813 when a variation is still open. The body is Bytes().
    void Finish();

    const TCodeBuffer& Bytes() const { return out_; }
    int Side() const { return side_; }

private:
    void WriteMove(const VQGM_Element& element);
    void WriteAnnotation(const VQGM_Element& element);
    void WritePosition(const VQGM_Element& element);

    TPackBoard board_;
    TCodeBuffer out_;
    int side_ = 0;
};

// The native body of a whole game: rewinds it and writes every element.
void EncodeGame(VQGM_Game* game, TMoveEncoder& encoder);

}  // namespace vqdb
