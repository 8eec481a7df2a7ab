// Fixtures and whole files for the tests.
#include "testing/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vqtesting {

std::string SourcePath(std::string_view relative) {
    // The separator is joined to VQ_SOURCE_DIR as adjacent literals, so the macro must expand to a
    // string literal.
    return std::string(VQ_SOURCE_DIR "/") + std::string(relative);
}

std::string BinaryPath(std::string_view relative) {
    return std::string(VQ_BINARY_DIR "/") + std::string(relative);
}

std::string ReadText(const std::string& path) {
    // A failed open leaves nothing to extract, so the result is empty, just as for an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the test brings out errors of buffered writes; a failed open also ends here
    // as false.
    return static_cast<bool>(out.flush());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The explicit size keeps zero bytes inside the data.
    return WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would fail on a dangling one.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    // Directory iteration has no specified order, so sorting gives tests a stable list; subfolders
    // are named but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vqtesting
