// The task of an exercise as a printed game carries it: " +D " gives the
// draw text, " +V " the win text, " +D" or " +V" followed by a number the
// stalemate or mate text with its N replaced by the number; else nothing.
#pragma once

#include <string>
#include <string_view>

namespace vqschool {

std::string TaskTextForPrint(std::string_view exerciseText);

}  // namespace vqschool
