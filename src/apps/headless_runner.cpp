/*
 * Runs the program's entry with no window, its keys read from a script or a saved picture's
 * session. run_headless parses the command line, opens each key source, then attaches a
 * HeadlessDevice to the shared ScreenModel for the length of entry. A poster request leaves this
 * path early for run_poster. On the ordinary path, a source that cannot be opened ends the run
 * with a message before entry is called.
 */
#include "apps/headless_runner.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "apps/poster.h"
#include "devices/headless/headless_device.h"
#include "host/messages.h"
#include "session/picture_session.h"
#include "session/script.h"

namespace zin {
namespace {

// A script checked whole, so a bad script runs nothing, then read again as the program runs,
// an item at a time. False after a message. `shown` names it in messages.
bool open_script(ScriptFile& script, const std::string& path, const char* shown) {
  const char* self = program_name(Program::kHeadless);
  std::string error;
  bool unreadable = false;
  if (script.open_stream(path.c_str(), error, unreadable)) return true;
  if (unreadable)
    std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, shown, error.c_str());
  else
    std::fprintf(stderr, "%s: %s: %s\n", self, shown, error.c_str());
  return false;
}

// The result may point into path, so that string has to outlive it.
const char* shown_name(const std::string& path) {
  return path == "-" ? "standard input" : path.c_str();
}

}  // namespace

int run_headless(int argc, char** argv, int (*entry)()) {
  set_message_name(program_name(Program::kHeadless));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const std::string& path = command_line.script;
  if (!command_line.poster.empty()) return output_status(run_poster(command_line, entry));

  // A saved picture's session first, its keys only; then --then's script, if any.
  OpenedPicture picture;
  ScriptFile script, then;
  // A lone - means standard input and is not tested as a picture name.
  const bool opens_picture = path != "-" && is_picture_name(path);
  if (opens_picture) {
    std::string error;
    if (!open_picture(path, picture, &error)) {
      std::fprintf(stderr, "%s: %s\n", self, error.c_str());
      return kBadScriptStatus;
    }
  } else {
    if (!command_line.then.empty()) {
      std::fprintf(stderr, "%s: --then follows a picture (FILE.png), not a script\n", self);
      return kBadScriptStatus;
    }
    if (!open_script(script, path, shown_name(path))) return kBadScriptStatus;
  }
  const bool has_then = !command_line.then.empty();
  // Opened before entry starts, so a bad --then script stops the run before the picture's keys are
  // typed.
  if (has_then && !open_script(then, command_line.then, shown_name(command_line.then)))
    return kBadScriptStatus;
  HeadlessDevice device =
      opens_picture
          ? HeadlessDevice(picture.session->reader(), has_then ? &then.reader() : nullptr,
                           has_then ? shown_name(command_line.then) : path + ": its session",
                           command_line.raw)
          : HeadlessDevice(script.reader(), shown_name(path), command_line.raw);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  // The device is a local object: the shared model must drop it before this function returns.
  model.set_device(nullptr);
  device.end_output();
  return output_status(status);
}

}  // namespace zin
