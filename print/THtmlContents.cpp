// The navigation pages of a web export: the contents frame and the frameset.
#include "print/THtmlContents.h"

#include <QString>

#include "base/TIniFile.h"
#include "base/Text.h"
#include "platform/AnsiText.h"

namespace vqprint {

namespace {

// Builds the contents page and the frameset of a game export as strings of HTML and script, then
// writes them to disk. Games gather in two parallel lists, and a game's position in them ties the
// pages together: it is the option index in the selector and the case number in the generated
// script. ContentsPage turns the lists into that script and its forms, FramesetPage supplies the
// frames that the script addresses by number, and WriteContents saves both. One writer is held for
// the process: it is created first, filled with games, and ended to produce the files.
constexpr const char* kBoardSizes[] = {"14", "18", "24", "32", "40", "48", "56", "68", "80"};
constexpr const char* kCharsetMeta =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";

// Collects lines with CR LF ends.
class TPageText {
public:
    TPageText& operator<<(const std::string& line) {
        text_ += line;
        text_ += "\r\n";
        return *this;
    }
    // Moves the text out, so it can be called only on an expiring page, as in
    // std::move(page).Text(); the page is spent afterwards.
    std::string Text() && { return std::move(text_); }

private:
    std::string text_;
};

std::string BoardPage(const char* size) {
    return std::string("../board") + size + ".htm";
}

}  // namespace

// Drops one trailing slash, then keeps what follows the last remaining one: "a/b" and "a/b/" both
// give "b/", and a bare "games" gives "games/". An empty folder stays empty, without a slash.
std::string SubFolderText(const std::string& folder) {
    if (folder.empty()) return {};
    const std::string inner = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const std::size_t slash = inner.rfind('/');
    return (slash == std::string::npos ? inner : inner.substr(slash + 1)) + "/";
}

std::string HtmlEscape(const std::string& text) {
    return vqbase::MarkupEscaped(text);
}

std::string ScriptEscape(const std::string& text) {
    return vqbase::BackslashEscaped(text, vqbase::StringEscapes::Script);
}

THtmlContents::THtmlContents(const std::string& language) {
    if (language == "Russian") {
        const char* russian[] = {"начальный ход", "предыдущий ход", "следующий ход", "последний ход"};
        // The literals are read as UTF-8 and stored as ANSI bytes, the encoding the pages declare.
        // The list must keep as many entries as MoveCaptions, whose size bounds the loop.
        for (std::size_t i = 0; i < MoveCaptions.size(); ++i)
            MoveCaptions[i] = vqplatform::ToAnsi(QString::fromUtf8(russian[i]));
    } else {
        MoveCaptions = {"start move", "previous move", "next move", "last move"};
    }
}

// Both lists must grow together, since ContentsPage reads the title at the file's index. A
// repeated file is kept as a separate entry.
void THtmlContents::AddGame(const std::string& file, const std::string& title) {
    files_.push_back(file);
    titles_.push_back(title);
}

std::string THtmlContents::ContentsPage(const std::string& folder) const {
    const std::string gameFrame = FixedBoard ? "1" : "2";
    // Writes the script's switch from game number to address. The prefix is script code, not text:
    // an empty one gives page = "game1.htm", while "subdir + " gives page = subdir + "game1.htm".
    // Each case also sets ngame, which the previous and next buttons depend on.
    auto gameSwitch = [this](TPageText& page, const std::string& prefix) {
        page << "  switch (n) {";
        for (std::size_t i = 0; i < files_.size(); ++i)
            page << "    case " + std::to_string(i) + ": page = " + prefix + "\"" + ScriptEscape(files_[i]) +
                        "\"; ngame = " + std::to_string(i) + "; break;";
        page << "  }";
    };
    TPageText page;
    page << std::string("<html><head>") + kCharsetMeta + "<title>games</title></head>";
    page << "<script language=\"JavaScript\">";
    page << "<!--";
    page << "var ngame = 0;";
    page << "var subdir = \"" + ScriptEscape(SubFolderText(folder)) + "\";";
    // Left out with a fixed board, because the size form it serves is not written either and frame
    // 1 then takes the games. The case numbers follow kBoardSizes, as do the options of the size
    // selector below.
    if (!FixedBoard) {
        page << "function SetBoardSize(n) {";
        page << "  var page = \"\";";
        page << "  switch (n) {";
        for (int i = 0; i < 9; ++i)
            page << "    case " + std::to_string(i) + ": page = \"" + BoardPage(kBoardSizes[i]) +
                        "\"; break;";
        page << "  }";
        page << "  parent.frames[1].location = page;";
        page << "  SetGame(document.contents.gamepos.selectedIndex);";
        page << "}";
    }
    page << "function SetGame(n) {";
    page << "  var page = \"\";";
    page << "  ngame = document.contents.gamepos.selectedIndex;";
    gameSwitch(page, "");
    page << "  parent.frames[" + gameFrame + "].location = page;";
    page << "}";
    // Like SetGame, but the address starts with the output folder's own name, such as
    // "games/game1.htm", so it resolves from the folder above, where the board pages lie.
    page << "function SetGameBoard(n) {";
    page << "  var page = \"\";";
    page << "  ngame = document.contents.gamepos.selectedIndex;";
    gameSwitch(page, "subdir + ");
    page << "  parent.frames[" + gameFrame + "].location = page;";
    page << "}";
    page << "function GoPrevGame() {";
    page << "  if (ngame > 0) {";
    page << "    SetGame(ngame - 1);";
    page << "    document.contents.gamepos.selectedIndex = ngame;";
    page << "  }";
    page << "}";
    // The selector still shows the old game when SetGame runs. Going from game 0, SetGame(1) first
    // reads 0 into ngame, then case 1 sets it to 1, and only then is the selector moved to 1. With
    // three games the test reads ngame < 3 - 1, so the last index, 2, goes no further.
    page << "function GoNextGame() {";
    page << "  if (ngame < " + std::to_string(files_.size()) + " - 1) {";
    page << "    SetGame(ngame + 1);";
    page << "    document.contents.gamepos.selectedIndex = ngame;";
    page << "  }";
    page << "}";
    page << "// -->";
    page << "</script>";
    page << "<body background=\"../images/title.gif\" link=\"#dee0be\" vlink=\"#dee0be\" alink=\"#dee0be\" "
            "onload=\"SetGame(ngame)\">";
    page << "<table width=\"100%\" background=\"../images/title.gif\" border=\"0\" cellspacing=\"0\" "
            "cellpadding=\"0\"><tr>";
    if (!FixedBoard) {
        page << "<td><form name=\"boardsize\">&nbsp;Board size";
        page << "<select name=\"size\" onchange=\"SetBoardSize(this.selectedIndex)\">";
        for (const char* size : kBoardSizes)
            page << std::string("<option value=\"") + BoardPage(size) + "\">" + size + "</option>";
        page << "</select></form></td>";
    }
    page << "<td><form name=\"contents\">";
    page << "<select name=\"gamepos\" onchange=\"SetGame(this.selectedIndex)\">";
    // The options must stand in list order, since the script goes by selectedIndex and does not
    // read the option values.
    for (std::size_t i = 0; i < files_.size(); ++i)
        page << "<option value=\"" + HtmlEscape(files_[i]) + "\">" + HtmlEscape(titles_[i]) + "</option>";
    page << "</select></form></td>";
    page << "<td><a href=\"javascript:GoPrevGame()\" "
            "onmousedown=\"document.prev.src='../images/prev_on.gif'\" "
            "onmouseup=\"document.prev.src='../images/prev_off.gif'\"><img name=\"prev\" "
            "src=\"../images/prev_off.gif\" alt=\"previous game\" border=\"0\"></a></td>";
    page << "<td><a href=\"javascript:GoNextGame()\" "
            "onmousedown=\"document.next.src='../images/next_on.gif'\" "
            "onmouseup=\"document.next.src='../images/next_off.gif'\"><img name=\"next\" "
            "src=\"../images/next_off.gif\" alt=\"next game\" border=\"0\"></a></td>";
    page << "<td><a href=\"../index.htm\"><img src=\"../images/home.gif\" border=\"0\"></a></td>";
    page << "</tr></table>";
    // This script has to follow the forms, because it uses them while the page is still loading.
    page << "<script language=\"JavaScript\">";
    page << "<!--";
    page << "document.contents.gamepos.selectedIndex = 0;";
    if (!FixedBoard) {
        // The indexes point into kBoardSizes: 2 is "24", 3 is "32" and 4 is "40". The wider screen
        // is tested first, as it would pass the second test too. Setting selectedIndex from script
        // fires no change event, hence the direct call of SetBoardSize.
        page << "var boardIndex = 2;";
        page << "if (screen.width >= 1000) boardIndex = 4;";
        page << "else if (screen.width >= 800) boardIndex = 3;";
        page << "document.boardsize.size.selectedIndex = boardIndex;";
        page << "SetBoardSize(boardIndex);";
    }
    page << "// -->";
    page << "</script>";
    page << "</body>";
    page << "</html>";
    return std::move(page).Text();
}

// The order of the frames is what the contents script counts on: 0 is the contents, 1 the board, 2
// the game text. Adding or moving a frame means changing those numbers in ContentsPage.
std::string THtmlContents::FramesetPage() {
    TPageText page;
    page << std::string("<html><head>") + kCharsetMeta + "<title>Chess page</title></head>";
    page << "<frameset rows=\"45,*\" frameborder=\"0\" border=\"0\" framespacing=\"0\">";
    page << "<frame name=\"toc\" src=\"gamestoc.htm\" scrolling=\"no\">";
    page << "<frameset cols=\"400,*\">";
    page << "<frame name=\"board\" src=\"../board24.htm\" scrolling=\"yes\">";
    page << "<frame name=\"gamebody\" src=\"game1.htm\" scrolling=\"yes\">";
    page << "</frameset>";
    page << "<noframes><body bgcolor=\"#DEE0BE\"></body></noframes>";
    page << "</frameset>";
    page << "</html>";
    return std::move(page).Text();
}

// The lists are cleared even when nothing is written, but an error thrown by a write leaves them
// filled. The contents page goes first, so its failure leaves the frameset file untouched.
void THtmlContents::WriteContents(const std::string& folder) {
    if (Enabled && !files_.empty() && !folder.empty()) {
        const std::string base = folder.back() == '/' ? folder : folder + "/";
        vqbase::ReplaceFileContents(base + "gamestoc.htm", ContentsPage(base));
        vqbase::ReplaceFileContents(base + "chess.htm", FramesetPage());
    }
    files_.clear();
    titles_.clear();
}

namespace {
std::unique_ptr<THtmlContents> gContents;
}

THtmlContents* HtmlContents() {
    return gContents.get();
}

// Replaces any writer already there, which is then freed without its pages being written.
void CreateHtmlContents(const std::string& language) {
    gContents = std::make_unique<THtmlContents>(language);
}

// Taking the writer out first makes HtmlContents() return null during the write and lets the local
// owner free it if the write throws.
void EndHtmlContents() {
    const std::unique_ptr<THtmlContents> contents = std::move(gContents);
    if (contents) contents->WriteContents(contents->OutputFolder);
}

}  // namespace vqprint
