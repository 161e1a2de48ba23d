/*
 * Remembers the first standard output failure across writes, until output_status turns it into the
 * exit status. Separately, report sends a formatted message to standard error and stores it under
 * a mutex for last_report.
 */
#include "host/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zin {
namespace {

// Read from drawing threads too (a fatal message can come from any).
std::atomic<const char*> name{"zintavor"};

int output_error = 0;  // the errno of the first failed write, or 0
// Kept apart from output_error, because a write can fail with errno still 0.
bool output_failed = false;

void note(bool ok) {
  if (ok || output_failed) return;
  output_failed = true;
  output_error = errno;
}

std::mutex last_mutex;
std::string last;

}  // namespace

void set_message_name(const char* new_name) { name.store(new_name); }

const char* message_name() { return name.load(); }

void write_standard_output(std::string_view bytes) {
  errno = 0;
  note(std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
  note(std::fflush(stdout) == 0);
}

int output_status(int status) {
  errno = 0;
  // ferror also catches an earlier failed write made outside write_standard_output, though its
  // errno is gone by then.
  note(std::fflush(stdout) == 0 && !std::ferror(stdout));
  if (!output_failed) return status;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", message_name(),
               output_error != 0 ? std::strerror(output_error) : "write failed");
  return kOutputFailedStatus;
}

void report(const char* format, ...) {
  char text[1024];
  std::va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 bytes, both on standard error and in `last`.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", message_name(), text);
  std::lock_guard lock(last_mutex);
  last = text;
}

std::string last_report() {
  std::lock_guard lock(last_mutex);
  return last;
}

}  // namespace zin
