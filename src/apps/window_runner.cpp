#include "apps/window_runner.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/command_line.h"
#include "devices/sdl/sdl_window.h"
#include "host/messages.h"
#include "pc/cp437.h"
#include "session/script.h"

namespace zin {
namespace {

constexpr int kBadCommandLine = 2;

int refuse(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_name(Program::kWindow), what.c_str());
  return kBadCommandLine;
}

// The window's options from the command line; a status when the program must end now.
std::optional<int> window_options(const CommandLine& line, WindowOptions& options) {
  options.fullscreen = line.fullscreen;
  options.echo = line.echo;
  if (!line.replay.empty()) {
    std::string error;
    bool unreadable = false;
    options.replay = std::make_unique<ScriptFile>();
    options.replay_name = line.replay;
    if (!options.replay->open(line.replay.c_str(), error, unreadable))
      return refuse(unreadable ? "cannot read " + line.replay + ": " + error
                               : line.replay + ": " + error);
  }
  if (!line.record.empty()) {
    std::error_code ec;
    // Recording into the file being replayed continues it; any other file must be new.
    options.record_continues_replay =
        !line.replay.empty() && std::filesystem::equivalent(line.record, line.replay, ec);
    std::string error;
    options.record = SessionRecorder::open(line.record, options.record_continues_replay, &error);
    if (!options.record) return refuse("cannot record to " + line.record + ": " + error);
  }
  return std::nullopt;
}

}  // namespace

int run_window(int argc, char** argv, int (*entry)(), PixelCounter pixels_iterated) {
  set_message_name(program_name(Program::kWindow));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kWindow, argc, argv, command_line)) return *status;
  WindowOptions options;
  if (auto status = window_options(command_line, options)) return *status;
  std::string error;
  auto window = SdlWindow::open(pixels_iterated, std::move(options), &error);
  if (!window) {
    std::fprintf(stderr,
                 "zintavor: cannot open a window, no display (%s); zintavor-headless SCRIPT "
                 "runs scripted sessions without one.\n",
                 error.c_str());
    return 1;
  }
  ScreenModel::instance().set_device(window.get());
  const int status = entry();
  window->program_ended();
  ScreenModel::instance().set_device(nullptr);
  window.reset();
  return output_status(status);
}

}  // namespace zin
