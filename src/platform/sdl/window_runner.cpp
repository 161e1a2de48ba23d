/*
 * Parses the command line, opens the window, lends it to the screen model while the entry runs and
 * hands back the entry's status.
 */
#include "platform/sdl/window_runner.h"

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/sdl/sdl_window.h"

namespace zin {

int run_window(int argc, char** argv, int (*entry)(), std::uint64_t (*pixels_computed)()) {
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kWindow, argc, argv, command_line)) return *status;
  std::string error;
  auto window = SdlWindow::open(pixels_computed, &error);
  if (!window) {
    std::fprintf(stderr,
                 "zintavor: cannot open a window, no display (%s); zintavor-headless SCRIPT "
                 "runs scripted sessions without one.\n",
                 error.c_str());
    return 1;
  }
  ScreenModel::instance().set_device(window.get());
  const int status = entry();
  std::fflush(stdout);
  // The model was given a bare pointer, so it is cleared before the window behind it is destroyed.
  ScreenModel::instance().set_device(nullptr);
  window.reset();
  return status;
}

}  // namespace zin
