// The navigation pages of a web export of games: "gamestoc.htm", a contents
// frame with a game selector, board sizes and previous/next buttons, and
// "chess.htm", the frameset that puts it beside a board and the game text.
// Games are registered by file name (relative to the output folder) and
// title, both Windows-1251 bytes; the pages are written when the writer is
// ended with a folder set and at least one game registered.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vqprint {

class THtmlContents {
public:
    // "Russian" takes the Russian move-button captions, anything else the
    // English ones.
    explicit THtmlContents(const std::string& language = "English");

    void AddGame(const std::string& file, const std::string& title);
    // Writes both pages into `folder` (ending with "/") when enabled, a game
    // is registered and the folder is not empty; then forgets the games.
    // Throws vqbase::EInOutError naming the file that could not be written;
    // an older file of that name stays whole.
    void WriteContents(const std::string& folder);

    const std::vector<std::string>& Files() const { return files_; }
    const std::vector<std::string>& Titles() const { return titles_; }

    std::string OutputFolder;
    bool Enabled = true;
    bool FixedBoard = false;  // no board sizes; games load into frame 1
    // Start, previous, next, last move.
    std::array<std::string, 4> MoveCaptions;

    // The two pages' texts (CR LF line ends).
    std::string ContentsPage(const std::string& folder) const;
    static std::string FramesetPage();

private:
    std::vector<std::string> files_;
    std::vector<std::string> titles_;
};

// The folder's last component with "/" after it: ".../export/games/" gives
// "games/".
std::string SubFolderText(const std::string& folder);
// Text for HTML content and attribute values: & < > " as entities.
std::string HtmlEscape(const std::string& text);
// The inside of a double-quoted script string: quotes, backslashes and line
// ends escaped, "<" as \x3C.
std::string ScriptEscape(const std::string& text);

// The process-wide writer, made by the program's start-up.
THtmlContents* HtmlContents();
void CreateHtmlContents(const std::string& language);
// Writes the contents into the writer's output folder and frees it, also when
// writing fails (the error is thrown on). Nothing when there is no writer.
void EndHtmlContents();

}  // namespace vqprint
