// The length of a run of bytes up to the first of a few stop bytes:
// RunLength compares 16 bytes at a time with each stop byte where the
// processor has SSE2, the rest through a table; RunLengthPlain looks every
// byte up in the table. Both give the same length; base/tests/ByteRunsTest.cpp
// compares them. IndexRunLength is the run of a PGN text's structure scan,
// with its own masked compares, and IndexRunLengthPlain its twin.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vqbytes {

// The bytes that end a run: a table with a nonzero entry for each, and the
// same bytes listed (at most eight).
struct TRunStops {
    std::array<std::uint8_t, 256> table{};
    std::array<std::uint8_t, 8> bytes{};
    int count = 0;
};

// The stops of the bytes of `text` (at most eight).
constexpr TRunStops StopsAt(std::string_view text) {
    TRunStops stops;
    for (const char c : text) {
        stops.table[static_cast<unsigned char>(c)] = 1;
        stops.bytes[static_cast<std::size_t>(stops.count++)] = static_cast<std::uint8_t>(c);
    }
    return stops;
}

// The number of bytes from `first` before `last` up to the first stop byte.
inline std::size_t RunLengthPlain(const std::uint8_t* first, const std::uint8_t* last,
                                  const TRunStops& stops) {
    const std::uint8_t* p = first;
    while (p < last && stops.table[*p] == 0) ++p;
    return static_cast<std::size_t>(p - first);
}

inline std::size_t RunLength(const std::uint8_t* first, const std::uint8_t* last, const TRunStops& stops) {
    const std::uint8_t* p = first;
#if defined(__SSE2__)
    if (last - p >= 16) {
        __m128i keys[8];
        for (int i = 0; i < stops.count; ++i) keys[i] = _mm_set1_epi8(static_cast<char>(stops.bytes[i]));
        do {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i hits = _mm_setzero_si128();
            for (int i = 0; i < stops.count; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, keys[i]));
            const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
            if (mask != 0)
                return static_cast<std::size_t>(p - first) + static_cast<std::size_t>(std::countr_zero(mask));
            p += 16;
        } while (last - p >= 16);
    }
#endif
    return static_cast<std::size_t>(p - first) + RunLengthPlain(p, last, stops);
}

// The stops of a PGN text's structure: line ends, "[" (a tag), "{" and ";"
// (comments).
inline constexpr TRunStops kStructureStops = StopsAt("\n\r[{;");

// RunLength with kStructureStops. The plain twin is IndexRunLengthPlain.
// With SSE2 two masked compares find candidates 16 bytes at a time: a byte
// of 0x08-0x0F (the line ends among them) or one whose bits 0x9F are 0x1B
// (";", "[", "{" and ESC); the table then drops the candidates that are no
// stops.
inline std::size_t IndexRunLengthPlain(const std::uint8_t* first, const std::uint8_t* last) {
    return RunLengthPlain(first, last, kStructureStops);
}

inline std::size_t IndexRunLength(const std::uint8_t* first, const std::uint8_t* last) {
    const std::uint8_t* p = first;
#if defined(__SSE2__)
    if (last - p >= 16) {
        const __m128i lowMask = _mm_set1_epi8(static_cast<char>(0xF8));
        const __m128i lowKey = _mm_set1_epi8(0x08);
        const __m128i highMask = _mm_set1_epi8(static_cast<char>(0x9F));
        const __m128i highKey = _mm_set1_epi8(0x1B);
        do {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, lowMask), lowKey),
                                              _mm_cmpeq_epi8(_mm_and_si128(v, highMask), highKey));
            for (auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits)); mask != 0;
                 mask &= mask - 1) {
                const int i = std::countr_zero(mask);
                if (kStructureStops.table[p[i]] != 0) return static_cast<std::size_t>(p - first + i);
            }
            p += 16;
        } while (last - p >= 16);
    }
#endif
    return static_cast<std::size_t>(p - first) + IndexRunLengthPlain(p, last);
}

}  // namespace vqbytes
