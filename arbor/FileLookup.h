// Finding the files of trees and books: a name in a folder is looked up
// exactly, then ignoring the case of its letters; trees are told apart by the
// canonical path of the file found.
#pragma once

#include <string>

namespace arbor {

// The name of the folder's regular file called `file`, looked up exactly,
// then case-insensitively; empty when there is none.
std::string FindFile(const std::string& folder, const std::string& file);
// The folder part of a path ("." for none, "/" for the root) and its last part.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);
// The canonical form of a folder (the folder itself when it cannot be resolved).
std::string CanonicalFolder(const std::string& folder);

}  // namespace arbor
