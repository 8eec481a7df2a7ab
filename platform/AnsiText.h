// The one road of text into and out of Qt: the system's 8-bit texts are
// Windows-1251 bytes; Qt speaks Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vqplatform {

QString FromAnsi(std::string_view text);
// Characters outside the code page become "?".
std::string ToAnsi(const QString& text);

}  // namespace vqplatform
