// Names of the trainer's files: stored names made into paths, and files
// whose names the system gives in upper or mixed case found ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace vqschool {

// "\" read as "/"; a name starting with "/" is kept, any other gets the
// folder (which ends in "/") in front.
std::string StoredPath(std::string_view folder, std::string_view stored);

// The path when that file exists; else the file of its folder whose name
// equals it but for letter case (the first in name order); else the path.
std::string FindFileNoCase(const std::string& path);

// The path with its extension (after the last "." of the last component)
// replaced, or added when it has none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

}  // namespace vqschool
