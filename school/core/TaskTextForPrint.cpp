// The printed task text of an exercise.
#include "school/core/TaskTextForPrint.h"

#include <cctype>

#include "school/core/LangText.h"

namespace vqschool {

std::string TaskTextForPrint(std::string_view text) {
    // The tags with a space behind them are looked for first, so they win over a numbered tag
    // elsewhere in the text.
    if (text.find(" +D ") != std::string_view::npos) return MainWindowTexts[MainWindow::DRAW];
    if (text.find(" +V ") != std::string_view::npos) return MainWindowTexts[MainWindow::WIN];
    for (const char tag : {'D', 'V'}) {
        const std::string key = std::string(" +") + tag;
        const auto at = text.find(key);
        if (at == std::string_view::npos) continue;
        // The number begins behind the three characters of the tag.
        std::size_t end = at + 3;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        // Without a digit here the other letter is still tried.
        if (end == at + 3) continue;
        const std::string number(text.substr(at + 3, end - at - 3));
        std::string task = MainWindowTexts[tag == 'V' ? MainWindow::MateTheBlackKingInNo
                                                      : MainWindow::StalemateTheBlackKingInNo];
        // For " +V3" the mate text has its " N " replaced by " 3 "; a text without " N " is
        // returned unchanged.
        if (const auto n = task.find(" N "); n != std::string::npos) task.replace(n, 3, " " + number + " ");
        return task;
    }
    return {};
}

}  // namespace vqschool
