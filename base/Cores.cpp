// The cores of the affinity mask, and moving a child's threads between them.
#include "base/Cores.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace vqbase {

namespace {

// The numeric entries of a /proc folder (processes, or a process's threads).
std::set<pid_t> NumericEntries(const std::string& folder) {
    std::set<pid_t> ids;
    DIR* dir = ::opendir(folder.c_str());
    // A process can end between the listing of /proc and the opening of its task folder; it then
    // gives an empty set and the caller moves on.
    if (!dir) return ids;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // The whole name must be digits: "self" gives 0, and "12ab" stops at the "a", so both are
        // refused.
        if (id > 0 && end && *end == '\0') ids.insert(static_cast<pid_t>(id));
    }
    ::closedir(dir);
    return ids;
}

// The process group of a process, from /proc/<pid>/stat: the third field
// after the command, which is in parentheses and may hold anything.
pid_t GroupOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The last parenthesis counts because the command may hold one itself: in "7 (a) b) S 1 42"
    // the scan starts at " S 1 42" and gives 42.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    char state = 0;
    long parent = 0, group = -1;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3) return -1;
    return static_cast<pid_t>(group);
}

}  // namespace

int UsableCores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        // hardware_concurrency may give 0 when the count is unknown, and then the mask alone
        // decides; with 8 and a mask of 2 cores the result is 2.
        cores = cores > 0 ? std::min(cores, allowed) : allowed;
    }
    return std::max(cores, 1);
}

TOneCoreStart::TOneCoreStart() {
    CPU_ZERO(&saved_);
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    int core = ::sched_getcpu();
    // The current core is used only if the saved mask holds it; otherwise the lowest core of the
    // mask is taken.
    if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &saved_)) {
        core = -1;
        for (int c = 0; c < CPU_SETSIZE && core < 0; ++c)
            if (CPU_ISSET(c, &saved_)) core = c;
    }
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

TOneCoreStart::~TOneCoreStart() {
    // Process id 0 means the calling thread, so the object must be destroyed on the thread that
    // made it.
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
}

void SetGroupCores(pid_t group, const cpu_set_t& cores) {
    // GroupOf gives -1 for a process it cannot read, so a group of -1 would match all of those.
    if (group <= 0) return;
    std::set<pid_t> done;
    // A pass that meets no new thread ends the loop, and the limit of three keeps a group that
    // goes on starting threads from holding the caller.
    for (int pass = 0; pass < 3; ++pass) {
        bool found = false;
        for (pid_t pid : NumericEntries("/proc")) {
            if (GroupOf(pid) != group) continue;
            for (pid_t tid : NumericEntries("/proc/" + std::to_string(pid) + "/task")) {
                if (!done.insert(tid).second) continue;
                found = true;
                ::sched_setaffinity(tid, sizeof cores, &cores);
            }
        }
        if (!found) break;
    }
}

}  // namespace vqbase
