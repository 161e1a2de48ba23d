// The POSIX side of usable_cpus.h: Linux's affinity mask, else the count the library gives.
#include <cerrno>
#include <cstddef>
#include <thread>

#include "host/usable_cpus.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace zin {

unsigned usable_cpus() {
#if defined(__linux__)
  // A mask as large as the kernel's: grown until the call stops refusing it as too small.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int result = sched_getaffinity(0, size, set);
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0 && count > 0) return static_cast<unsigned>(count);
    if (result != 0 && errno != EINVAL) break;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace zin
