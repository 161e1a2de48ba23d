/*
 * On Windows, empties both output buffers before the mode switch, so earlier text keeps its
 * translation.
 */
#include "host/binary_streams.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zin {

void use_binary_standard_streams() {
#ifdef _WIN32
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace zin
