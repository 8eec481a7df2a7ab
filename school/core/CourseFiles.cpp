// Names of the trainer's files.
#include "school/core/CourseFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "chess/CommonX.h"

namespace vqschool {

std::string StoredPath(std::string_view folder, std::string_view stored) {
    std::string name(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.front() == '/') return name;
    return std::string(folder) + name;
}

// An exact match wins at once, so the folder is searched only when the name as given is absent.
std::string FindFileNoCase(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string wanted =
        vqchess::UpperCase1251(slash == std::string::npos ? path : path.substr(slash + 1));
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code forms end the loop instead of throwing: a folder that can't be opened finds
    // nothing, and the path comes back as given.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (vqchess::UpperCase1251(leaf) == wanted) found.push_back(leaf);
    }
    if (found.empty()) return path;
    // Directory order is unspecified; sorting makes the choice repeatable when several names
    // differ only in case.
    std::sort(found.begin(), found.end());
    // With no slash in the path, "." served only for the search and is left out of the result.
    return (slash == std::string::npos ? std::string() : folder) + found.front();
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    std::string out(path);
    // A dot before the last slash belongs to a folder: "a.b/game" with ".txt" gives
    // "a.b/game.txt".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) out.resize(dot);
    return out.append(ext);
}

}  // namespace vqschool
