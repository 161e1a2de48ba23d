#include "apps/headless_runner.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "devices/headless/headless_device.h"
#include "host/messages.h"
#include "session/script.h"

namespace zin {

int run_headless(int argc, char** argv, int (*entry)()) {
  set_message_name(program_name(Program::kHeadless));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const char* path = command_line.script.c_str();
  const bool from_input = command_line.script == "-";
  const char* shown = from_input ? "standard input" : path;
  std::string error;
  bool unreadable = false;
  ScriptFile script;
  if (!script.open_stream(path, error, unreadable)) {
    if (unreadable)
      std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, shown, error.c_str());
    else
      std::fprintf(stderr, "%s: %s: %s\n", self, shown, error.c_str());
    return kBadScriptStatus;
  }
  HeadlessDevice device(script.reader(), shown, command_line.raw);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  model.set_device(nullptr);
  device.end_output();
  return output_status(status);
}

}  // namespace zin
