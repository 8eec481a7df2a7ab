// Colours as the views store them, 0x00BBGGRR, and the fixed table of system
// colours (a colour with the top bit set names system colour n by its low
// byte), so every machine draws the same.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

namespace vqplatform {

inline constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
inline constexpr std::uint32_t clBtnFaceRef = kSystemColorFlag | 15;
inline constexpr std::uint32_t clWindowTextRef = kSystemColorFlag | 8;

// The colour of a system colour index; black outside the table.
TColor SystemColor(int index);
// A stored colour (0x00BBGGRR or a system colour) as a canvas colour.
TColor ColorFromRef(std::uint32_t ref);

// The table's colours by name, for controls that paint with them.
inline constexpr TColor clBtnFace = MakeColor(240, 240, 240);
inline constexpr TColor clBtnShadow = MakeColor(160, 160, 160);
inline constexpr TColor clGrayText = MakeColor(109, 109, 109);
inline constexpr TColor clBtnText = MakeColor(0, 0, 0);
inline constexpr TColor clCaptionText = MakeColor(0, 0, 0);
inline constexpr TColor clBtnHighlight = MakeColor(255, 255, 255);
inline constexpr TColor cl3DDkShadow = MakeColor(105, 105, 105);
inline constexpr TColor clInfoText = MakeColor(0, 0, 0);
inline constexpr TColor clInfoBk = MakeColor(255, 255, 225);

}  // namespace vqplatform
