/*
 * Runs the program with its keys taken from scripts instead of a keyboard. The command line
 * decides the sources: a picture's stored session, optionally followed by a second script, or a
 * single script file. Each is opened and checked before the program starts, then handed in playing
 * order to a device attached to the screen model while the entry function runs. A poster request
 * branches off before any of this.
 */
#include "apps/headless_runner.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "apps/poster.h"
#include "devices/headless/headless_device.h"
#include "host/input_file.h"
#include "host/messages.h"
#include "session/picture_session.h"

namespace zin {
namespace {

// A script file checked whole, so a bad script runs nothing, then read again as the program
// runs, an item at a time. False after a message.
bool open_script(const char* path, InputFile& file) {
  const char* self = program_name(Program::kHeadless);
  std::string error;
  file = open_input_file(path, nullptr, &error);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, path, error.c_str());
    return false;
  }
  ScriptItem item;
  ScriptReader check(file.get());
  // Only the error matters in this pass; the items are discarded.
  while (check.next(item)) {
  }
  // Rewinding lets a second reader start at the first item; a stream that cannot seek is refused.
  if (!check.error().empty() || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", self, path,
                 check.error().empty() ? "cannot read the script again" : check.error().c_str());
    return false;
  }
  return true;
}

}  // namespace

int run_headless(int argc, char** argv, int (*entry)()) {
  set_message_name(program_name(Program::kHeadless));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const std::string& path = command_line.script;
  if (!command_line.poster.empty()) return run_poster(command_line, entry);

  // A saved picture's session first, its keys only; then --then's script, if any.
  OpenedPicture picture;
  std::optional<ScriptReader> session;
  std::vector<ScriptSource> sources;
  InputFile script, then;
  // The sources hold pointers into these readers, so readers and files are declared before the
  // device and outlive it.
  std::optional<ScriptReader> script_reader, then_reader;
  if (is_picture_name(path)) {
    std::string error;
    if (!open_picture(path, picture, &error)) {
      std::fprintf(stderr, "%s: %s\n", self, error.c_str());
      return kBadScriptStatus;
    }
    session.emplace(picture.session);
    sources.push_back({&*session, path + ": its session", true});
  } else {
    if (!command_line.then.empty()) {
      std::fprintf(stderr, "%s: --then follows a picture (FILE.png), not a script\n", self);
      return kBadScriptStatus;
    }
    if (!open_script(path.c_str(), script)) return kBadScriptStatus;
    script_reader.emplace(script.get());
    sources.push_back({&*script_reader, path});
  }
  // Reached with a picture only, as the script branch has already refused --then.
  if (!command_line.then.empty()) {
    if (!open_script(command_line.then.c_str(), then)) return kBadScriptStatus;
    then_reader.emplace(then.get());
    sources.push_back({&*then_reader, command_line.then});
  }
  HeadlessDevice device(std::move(sources));
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  // Detaches the device before it goes out of scope, so that the model, a single shared instance,
  // keeps no dangling pointer.
  model.set_device(nullptr);
  std::fflush(stdout);
  return status;
}

}  // namespace zin
