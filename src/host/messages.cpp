#include "host/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zin {
namespace {

// Read from drawing threads too (a fatal message can come from any).
std::atomic<const char*> name{"zintavor"};

std::mutex last_mutex;
std::string last;

}  // namespace

void set_message_name(const char* new_name) { name.store(new_name); }

const char* message_name() { return name.load(); }

void report(const char* format, ...) {
  char text[1024];
  std::va_list args;
  va_start(args, format);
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
