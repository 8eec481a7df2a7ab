// The cores of the affinity mask.
#include "base/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vqbase {

int UsableCores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        cores = cores > 0 ? std::min(cores, allowed) : allowed;
    }
    return std::max(cores, 1);
}

}  // namespace vqbase
