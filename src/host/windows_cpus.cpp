// The Windows side of usable_cpus.h: the process's affinity mask.
#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

#include "host/usable_cpus.h"

namespace zin {

unsigned usable_cpus() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  // Spread over processor groups the mask is 0: the library's count then.
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace zin
