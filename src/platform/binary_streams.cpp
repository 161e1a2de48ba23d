/*
 * Sends bytes to stdout and keeps the first failure in two file-level variables, which a closing
 * call turns into a message.
 */
#include "platform/binary_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zin {

void use_binary_standard_streams() {
#ifdef _WIN32
  // Text already buffered must leave before the mode changes, or it would be written in the new
  // one.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

namespace {
int output_error = 0;  // the errno of the first failed write, or 0
bool output_failed = false;

void note(bool ok) {
  if (ok || output_failed) return;
  output_failed = true;
  output_error = errno;
}
}  // namespace

void write_standard_output(std::string_view bytes) {
  errno = 0;
  note(std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
  note(std::fflush(stdout) == 0);
}

std::optional<std::string> standard_output_failure() {
  errno = 0;
  // ferror also catches writes that failed elsewhere; errno may then be 0.
  note(std::fflush(stdout) == 0 && !std::ferror(stdout));
  if (!output_failed) return std::nullopt;
  return output_error != 0 ? std::strerror(output_error) : "write failed";
}

}  // namespace zin
