// The cores this process may run on: the affinity mask, so that a program
// started under taskset or in a limited cgroup sizes its worker pools for
// the cores it has, not for the machine.
#pragma once

namespace vqbase {

// The cores in the calling thread's affinity mask, at least 1; the
// machine's count when the mask cannot be read.
int UsableCores();

}  // namespace vqbase
