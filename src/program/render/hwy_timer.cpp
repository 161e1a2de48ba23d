// Highway's shared library measures its timer's resolution while it loads, for its
// nanobenchmark, which nothing here uses: milliseconds of busy waiting before main, in every
// run. The executable's definition comes first in the dynamic linker's search, so this one
// takes the library's place and starting costs nothing.
#include <hwy/nanobenchmark.h>

namespace hwy::platform {
uint64_t TimerResolution() { return 1; }
}  // namespace hwy::platform
