// The live child processes of this program, by name, read from /proc: what
// a test counts to see that nothing it started is left behind.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>

namespace vqtesting {

// Processes whose parent is this program and whose name is the given one;
// zombies do not count.
inline int ChildrenNamed(const std::string& name) {
    int count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return 0;
    while (const dirent* e = ::readdir(proc.get())) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) continue;
        const std::string comm = text.substr(open + 1, close - open - 1);
        const char state = text[close + 2];
        const long parent = std::stol(text.substr(close + 4));
        if (comm == name && parent == ::getpid() && state != 'Z') ++count;
    }
    return count;
}

}  // namespace vqtesting
