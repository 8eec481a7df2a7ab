// Helpers of the storage tests: the code of the fatal error a call raises,
// and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/core/MessageTable.h"

namespace vqdb::test {

// The code of the fatal error that `call` raises, 0 when it returns.
template <class F>
std::uint32_t ErrorOf(F&& call) {
    try {
        call();
    } catch (const fException& e) {
        return e.GetCode();
    }
    return 0;
}

// The report (code, text and detail) of the fatal error that `call` raises.
template <class F>
std::string ReportOf(F&& call) {
    try {
        call();
    } catch (const fException& e) {
        return e.Report();
    }
    return "";
}

// A private folder made with mkdtemp, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && base[0] == '/' ? base : "/tmp") + "/vqdb-test-XXXXXX";
        if (!::mkdtemp(name.data())) ADD_FAILURE() << "mkdtemp";
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

private:
    std::string path_;
};

// Standard output of a program run with an argument vector.
inline std::string Capture(std::vector<std::string> args) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, std::size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vqdb::test
