/*
 * Runs the program against a scripted device instead of a window: the script is opened first, then
 * the device is installed in the shared ScreenModel, and entry runs last, so a script that fails
 * to open ends the run before the program starts.
 */
#include "platform/headless/headless_runner.h"

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/headless/headless_device.h"

namespace zin {

int run_headless(int argc, char** argv, int (*entry)()) {
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const char* path = command_line.script.c_str();
  std::string error;
  bool unreadable = false;
  ScriptFeed feed;
  if (!feed.open(path, error, unreadable)) {
    if (unreadable)
      std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, path, error.c_str());
    else
      std::fprintf(stderr, "%s: %s: %s\n", self, path, error.c_str());
    return kBadScriptStatus;
  }
  HeadlessDevice device(feed, path);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  // The device is a local, so the model must drop its pointer before this function returns.
  model.set_device(nullptr);
  return checked_status(status);
}

}  // namespace zin
