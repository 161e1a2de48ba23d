#include "platform/headless/headless_runner.h"

#include <cstdio>
#include <string>

#include "platform/headless/headless_device.h"
#include "platform/input_file.h"

namespace zin {

int run_headless(int argc, char** argv, int (*entry)()) {
  const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "zintavor-headless";
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCRIPT\n", self);
    return kBadScriptStatus;
  }
  std::string error;
  const InputFile file = open_input_file(argv[1], nullptr, &error);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, argv[1], error.c_str());
    return kBadScriptStatus;
  }
  // Checked whole first, so a bad script runs nothing; then read again as the program runs,
  // an item at a time.
  ScriptItem item;
  ScriptReader check(file.get());
  while (check.next(item)) {
  }
  if (!check.error().empty() || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", self, argv[1],
                 check.error().empty() ? "cannot read the script again" : check.error().c_str());
    return kBadScriptStatus;
  }
  ScriptReader reader(file.get());
  HeadlessDevice device(reader, argv[1]);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  model.set_device(nullptr);
  std::fflush(stdout);
  return status;
}

}  // namespace zin
