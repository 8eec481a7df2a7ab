// The byte-lane kernels over the sixteen piece slots of a side (the Kinds
// and Squares bytes of the board block). Each has a plain form, compiled in
// every build and compared with the fast one by chess/tests/BoardKernelsTest;
// the name without a suffix is the one the generator uses. Their figures,
// fast beside plain, are in bench/KERNELS.md (bench/BoardKernelsBench.cpp).
#pragma once

#include <cstdint>

#include "base/ByteLanes.h"
#include "base/ByteOrder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqchess {

// Bit i set for each of the 16 squares (lane i) on the board that shares a
// rank, file or diagonal with the square king or is a knight's jump from it:
// every square from which the attack table lets any piece reach king.
inline unsigned LinedUpSquaresPlain(const std::uint8_t* squares, int king) {
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        const int sq = squares[i];
        if (sq & 0x88) continue;
        const int df = (king & 7) - (sq & 7), dr = ((king & 0x70) - (sq & 0x70)) >> 4;
        const int af = df < 0 ? -df : df, ar = dr < 0 ? -dr : dr;
        if (af == 0 || ar == 0 || af == ar || af + ar == 3) mask |= 1u << i;
    }
    return mask;
}

#if defined(__SSE2__)
inline unsigned LinedUpSquaresSse2(const std::uint8_t* squares, int king) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(squares));
    const __m128i k = _mm_set1_epi8(static_cast<char>(king));
    const __m128i onBoard = _mm_cmpeq_epi8(_mm_and_si128(s, _mm_set1_epi8(static_cast<char>(0x88))), zero);
    // Rank and file distances, both in steps of 16 (-112 ... 112), as
    // magnitudes: the smaller of x and -x read unsigned.
    const __m128i fileMask = _mm_set1_epi8(7);
    const __m128i rankMask = _mm_set1_epi8(0x70);
    const __m128i files = _mm_sub_epi8(_mm_and_si128(k, fileMask), _mm_and_si128(s, fileMask));
    const __m128i df = _mm_and_si128(_mm_slli_epi16(files, 4), _mm_set1_epi8(static_cast<char>(0xF0)));
    const __m128i dr = _mm_sub_epi8(_mm_and_si128(k, rankMask), _mm_and_si128(s, rankMask));
    const __m128i af = _mm_min_epu8(df, _mm_sub_epi8(zero, df));
    const __m128i ar = _mm_min_epu8(dr, _mm_sub_epi8(zero, dr));
    // One distance zero, both equal, or 1 and 2 (a sum of 3 steps also
    // takes 0 and 3, lined up anyway).
    const __m128i lined =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(af, ar), zero), _mm_cmpeq_epi8(af, ar)),
                     _mm_cmpeq_epi8(_mm_add_epi8(af, ar), _mm_set1_epi8(48)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(onBoard, lined)));
}
#endif

inline unsigned LinedUpSquares(const std::uint8_t* squares, int king) {
#if defined(__SSE2__)
    return LinedUpSquaresSse2(squares, king);
#else
    return LinedUpSquaresPlain(squares, king);
#endif
}

// Bit i set for each of the 16 kind bytes (lane i) that is k1 or k2.
inline unsigned SlotsOfKindsPlain(const std::uint8_t* kinds, int k1, int k2) {
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(kinds[i] == k1 || kinds[i] == k2) << i;
    return mask;
}

#if defined(__SSE2__)
inline unsigned SlotsOfKindsSse2(const std::uint8_t* kinds, int k1, int k2) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(k, _mm_set1_epi8(static_cast<char>(k1))),
                                      _mm_cmpeq_epi8(k, _mm_set1_epi8(static_cast<char>(k2))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

inline unsigned SlotsOfKinds(const std::uint8_t* kinds, int k1, int k2) {
#if defined(__SSE2__)
    return SlotsOfKindsSse2(kinds, k1, k2);
#else
    return SlotsOfKindsPlain(kinds, k1, k2);
#endif
}

// Bit i set for each of the 16 slots (lane i) with a kind and a square on
// the board.
inline std::uint32_t ListedSlotsPlain(const std::uint8_t* kinds, const std::uint8_t* squares) {
    std::uint32_t mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= static_cast<std::uint32_t>(kinds[i] != 0 && (squares[i] & 0x88) == 0) << i;
    return mask;
}

// The same eight lanes at a time in 64-bit words.
inline std::uint32_t ListedSlotsWords(const std::uint8_t* kinds, const std::uint8_t* squares) {
    std::uint32_t listed = 0;
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t k = vqbytes::LoadLE64(kinds + 8 * half);
        const std::uint64_t s = vqbytes::LoadLE64(squares + 8 * half);
        const std::uint64_t onBoard = vqbytes::ZeroBytes(s & 0x8888888888888888ull);
        listed |= vqbytes::HighBitsOfBytes(onBoard & ~vqbytes::ZeroBytes(k)) << (8 * half);
    }
    return listed;
}

inline std::uint32_t ListedSlots(const std::uint8_t* kinds, const std::uint8_t* squares) {
    return ListedSlotsWords(kinds, squares);
}

}  // namespace vqchess
