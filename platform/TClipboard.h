// The system clipboard's text as the program's 8-bit text (Windows-1251).
#pragma once

#include <string>
#include <string_view>

namespace vqplatform {

std::string ClipboardText();
void SetClipboardText(std::string_view text);

}  // namespace vqplatform
