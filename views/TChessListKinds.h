// Annotation kinds that both the notation list's text and its key commands
// read: the signs after and before a move, and the script commands whose
// presence the list shows with the script sign.
#pragma once

#include <cstdint>

namespace vqviews::chesslist {

inline constexpr std::uint32_t kScriptKinds = (1u << 0) | (1u << 18) | (1u << 20) | (1u << 22) | (1u << 24);
inline constexpr std::uint8_t kKindSignsAfter = 2;
inline constexpr std::uint8_t kKindSignsBefore = 3;

}  // namespace vqviews::chesslist
