// The cores this process may run on: the affinity mask, so that a program
// started under taskset or in a limited cgroup sizes its worker pools for
// the cores it has, not for the machine; and the one-core start of a child
// whose threads race while it starts.
#pragma once

#include <sched.h>
#include <sys/types.h>

namespace vqbase {

// The cores in the calling thread's affinity mask, at least 1; the
// machine's count when the mask cannot be read.
int UsableCores();

// Keeps the calling thread on the core it runs on while the object lives,
// so that a child started meanwhile begins on that one core; the thread's
// own cores come back at the end. Pinned() is false when the mask could not
// be changed (nothing to give back then).
class TOneCoreStart {
public:
    TOneCoreStart();
    ~TOneCoreStart();
    TOneCoreStart(const TOneCoreStart&) = delete;
    TOneCoreStart& operator=(const TOneCoreStart&) = delete;

    bool Pinned() const { return pinned_; }
    // The cores the thread had before.
    const cpu_set_t& Saved() const { return saved_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// Gives every thread of every process in the process group `group` the
// cores of `cores`; threads started meanwhile are seen by a second pass.
void SetGroupCores(pid_t group, const cpu_set_t& cores);

}  // namespace vqbase
