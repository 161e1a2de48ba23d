#pragma once
// How many CPUs this process may run on: what the system's affinity allows it (fewer than the
// machine has under taskset, a container's CPU set or a job's mask), at least 1.
namespace zin {
unsigned usable_cpus();
}  // namespace zin
