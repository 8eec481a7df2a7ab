// Family utilities: filling and trimming of texts, file-name splitting,
// deletion of files by mask, player-name shortening and the base filter list.
// Texts are 8-bit byte strings; "blank" is the character 32 only, and paths
// use "/" as separator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vqchess {

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline constexpr char kBlank = ' ';

constexpr int PliesToMoves(std::uint16_t n) {
    return (n + 1) / 2;
}
constexpr int IntMin(int a, int b) {
    return a < b ? a : b;
}
constexpr int IntMax(int a, int b) {
    return a > b ? a : b;
}
constexpr TPoint MakePoint(int x, int y) {
    return TPoint{x, y};
}

// A zero-terminated copy of the text, owned by the caller.
std::unique_ptr<char[]> StringToNewPChar(std::string_view text);

struct TFileNameParts {
    std::string Folder;     // with its trailing "/", empty without a folder
    std::string Name;       // without the extension
    std::string Extension;  // with its dot, empty without an extension
};
TFileNameParts SplitFileName(std::string_view path);

// The part before the first character of `set` and the part after it; without
// such a character the whole text and an empty text.
std::pair<std::string, std::string> SplitAtCharSet(std::string_view text, std::string_view set);
std::pair<std::string, std::string> SplitAtChar(std::string_view text, char c);

// Filled to `length` on the right / left; longer texts come back unchanged.
std::string PadRight(std::string_view text, char fill, std::size_t length);
std::string PadLeft(std::string_view text, char fill, std::size_t length);
std::string PadLeftBlanks(std::string_view text, std::size_t length);

std::string RemoveBlanks(std::string_view text);
std::string TrimLeftBlanks(std::string_view text);
std::string TrimRightBlanks(std::string_view text);
std::string TrimBlanks(std::string_view text);

// Upper case by the rules of the Windows-1251 code page.
char UpperChar1251(char c);
std::string UpperCase1251(std::string_view text);
std::string UpperTrim(std::string_view text);

// Deletes the regular files directly inside `folder` whose names match `mask`
// ("*" any run, "?" one character, case-insensitive; "name.*" also matches a
// name without extension). Links, folders and other entries are never touched
// and no link is followed, the folder's own last component included. An empty
// folder means "./". The mask must be a plain name pattern (no "/"). Both are
// the program's own values: callers never take them from a course or INI file.
// Returns the number of files deleted, or -1 when the folder cannot be opened
// or the mask is refused.
int DeleteFilesByMask(std::string_view folder, std::string_view mask);

// "Surname Given Names" → "Surname G.", keeping a comma prefix or a leading
// name particle ("VAN DER", "DE", …) whole.
std::string ShortenPlayerName(std::string_view name);

// The running program's folder with its trailing "/"; "/" when unknown.
std::string GetProgramFolder();

// Lines "number?name?text" naming base types and their filters.
class TBaseFilterList {
public:
    void AddFilter(int number, std::string_view name, std::string_view text);
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t i) const { return lines_.at(i); }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

}  // namespace vqchess
