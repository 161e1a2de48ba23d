#include "apps/headless_runner.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "devices/headless/headless_device.h"
#include "host/input_file.h"
#include "host/messages.h"

namespace zin {

int run_headless(int argc, char** argv, int (*entry)()) {
  set_message_name(program_name(Program::kHeadless));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const char* path = command_line.script.c_str();
  std::string error;
  const InputFile file = open_input_file(path, nullptr, &error);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, path, error.c_str());
    return kBadScriptStatus;
  }
  // Checked whole first, so a bad script runs nothing; then read again as the program runs,
  // an item at a time.
  ScriptItem item;
  ScriptReader check(file.get());
  while (check.next(item)) {
  }
  if (!check.error().empty() || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", self, path,
                 check.error().empty() ? "cannot read the script again" : check.error().c_str());
    return kBadScriptStatus;
  }
  ScriptReader reader(file.get());
  HeadlessDevice device(reader, path);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  model.set_device(nullptr);
  std::fflush(stdout);
  return status;
}

}  // namespace zin
