// The key list of a course base.
#include "school/core/TCourseKeys.h"

#include <fstream>
#include <iterator>

#include "chess/CommonX.h"

namespace vqschool {

// Cuts a text into lines and files them twice, in reading order and by upper-cased text, so that a
// key can be turned into its position. Both loads start from an empty list.
bool TCourseKeys::LoadFromFile(const std::string& path) {
    Clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    LoadFromText(text);
    return true;
}

void TCourseKeys::LoadFromText(std::string_view text) {
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        keys_.emplace_back(text.substr(start, end - start));
        // try_emplace leaves an existing entry alone, so a repeated key adds a line but keeps the
        // first index.
        index_.try_emplace(vqchess::UpperCase1251(keys_.back()), static_cast<int>(keys_.size()) - 1);
        // For "a\r\nb" the line ends at 1 and the next starts at 3.
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
}

void TCourseKeys::Clear() {
    keys_.clear();
    index_.clear();
}

int TCourseKeys::IndexOfKey(std::string_view key) const {
    const auto it = index_.find(vqchess::UpperCase1251(key));
    return it == index_.end() ? -1 : it->second;
}

}  // namespace vqschool
