// zintavor: the explorer in a window.
#include <cstdio>
#include <string>

#include "main/main_cycle.h"
#include "platform/command_line.h"
#include "platform/sdl/sdl_window.h"
#include "render/block_renderer.h"

int main(int argc, char** argv) {
  zin::CommandLine command_line;
  if (auto status = zin::parse_command_line(zin::Program::kWindow, argc, argv, command_line))
    return *status;
  std::string error;
  auto window = zin::SdlWindow::open(screen_pixels_iterated, &error);
  if (!window) {
    std::fprintf(stderr,
                 "zintavor: cannot open a window, no display (%s); zintavor-headless SCRIPT "
                 "runs scripted sessions without one.\n",
                 error.c_str());
    return 1;
  }
  zin::ScreenModel::instance().set_device(window.get());
  const int status = program_main();
  std::fflush(stdout);
  zin::ScreenModel::instance().set_device(nullptr);
  window.reset();
  return status;
}
