// Files of a template made once by a fuzz target (a base, a tree, a book)
// and the input's version of them: each file kept, replaced by input bytes,
// changed at a few places, or cut.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "FuzzInput.h"

namespace vqfuzz {

using TNamedFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folder by name, in name order.
inline TNamedFiles FolderFiles(const std::filesystem::path& folder) {
    TNamedFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.emplace_back(entry.path().filename().string(), FileBytes(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

// The input's version of every file, written to a fresh `folder`; a
// replacement takes at most `maxReplacement` input bytes.
inline void WriteMutatedFiles(TInput& in, const TNamedFiles& files, const std::filesystem::path& folder,
                              std::size_t maxReplacement) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, original] : files) {
        std::vector<std::uint8_t> bytes = original;
        switch (in.Take<std::uint8_t>() % 5) {
            case 0:
            case 1:
                break;
            case 2:
                bytes = in.Bytes(in.Take<std::uint16_t>() % maxReplacement);
                break;
            case 3:
                for (int k = in.Take<std::uint8_t>() % 8; k >= 0 && !bytes.empty(); --k) {
                    const std::size_t at = in.Take<std::uint16_t>() % bytes.size();
                    bytes[at] = in.Take<std::uint8_t>();
                }
                break;
            case 4:
                bytes.resize(bytes.empty() ? 0 : in.Take<std::uint16_t>() % bytes.size());
                break;
        }
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// The input as whole files: for each name a 32-bit length, then as many
// bytes (what is left when fewer); the length 0xFFFFFFFF leaves the file
// out. Written as `stem` + name to a fresh `folder`.
inline void WriteFramedFiles(TInput& in, const std::vector<std::string>& names,
                             const std::filesystem::path& folder, const std::string& stem) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) {
        const auto length = in.Take<std::uint32_t>();
        if (length == 0xFFFFFFFFu) continue;
        const std::vector<std::uint8_t> bytes = in.Bytes(length);
        std::ofstream(folder / (stem + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace vqfuzz
