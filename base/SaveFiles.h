// The names of the new files a save writes before it renames them over the
// file saved (ReplaceFileContents in base/TIniFile.h): "<file's name>" +
// kSaveFileMark + six random letters or digits, a name no person gives a
// copy of the file, so that what a killed save left can be told from the
// user's own files ("USERS.DAT.backup", "USERS.DAT.201226").
#pragma once

#include <string_view>

namespace vqbase {

inline constexpr std::string_view kSaveFileMark = ".vqsave~";

// True when `name` (a file name without folder) is such a new file of a
// save of the file named `target`.
bool IsSaveFileOf(std::string_view name, std::string_view target);

}  // namespace vqbase
