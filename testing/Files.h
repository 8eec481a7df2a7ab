// Fixtures and whole files for the tests: paths in the source and build
// trees, reading and writing a file in one call, and what a folder holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vqtesting {

// A path below the source tree ("chess/tests/data/x.txt") or the build tree.
std::string SourcePath(std::string_view relative);
std::string BinaryPath(std::string_view relative);

// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
// Replaces the file; false when it cannot be written.
bool WriteText(const std::string& path, std::string_view text);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// True when the name is in its folder (a link counts, whether or not its
// target exists).
bool Exists(const std::string& path);
// The names in the folder, sorted; throws std::filesystem::filesystem_error
// when it cannot be read.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace vqtesting
