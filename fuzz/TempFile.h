// The fuzzer's input as a file in a private folder of the run, for readers
// that open files by name.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vqfuzz {

// A private folder made once per run; files in it are rewritten per input.
inline const std::string& RunFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vqfuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        return pattern;
    }();
    return folder;
}

inline std::string WriteInputFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = RunFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
    return path;
}

}  // namespace vqfuzz
