// The key list of a course base: a text file beside the base (the base name
// with ".idx"), one exercise key per line; line k (from 0) names the record
// at position k of the base's sorted order. Lines end in CR LF, LF or CR.
// Lookup ignores letter case (Windows-1251) and gives the first line that
// matches, through a map of upper-cased keys.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqschool {

class TCourseKeys {
public:
    // False (and no keys) when the file cannot be read.
    bool LoadFromFile(const std::string& path);
    void LoadFromText(std::string_view text);
    void Clear();

    // The first line equal to the key, letter case ignored; -1 when none.
    int IndexOfKey(std::string_view key) const;

    const std::vector<std::string>& Keys() const { return keys_; }
    int Count() const { return static_cast<int>(keys_.size()); }

private:
    std::vector<std::string> keys_;
    std::unordered_map<std::string, int> index_;
};

}  // namespace vqschool
