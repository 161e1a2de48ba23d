// zintavor: the explorer in a window.
#include <cstdio>
#include <string>

#include "main/main_cycle.h"
#include "main/picture_text.h"
#include "platform/sdl/sdl_window.h"
#include "render/block_renderer.h"

// Opens the window, gives the screen model its describer and device, runs the program and returns
// its status; without a window it prints the reason and returns 1. The model is detached before
// the window is destroyed, so it keeps no dangling pointer.
int main() {
  std::string error;
  zin::WindowOptions options;
  auto window = zin::SdlWindow::open(screen_pixels_iterated, std::move(options), &error);
  if (!window) {
    std::fprintf(stderr,
                 "zintavor: cannot open a window, no display (%s); zintavor-headless SCRIPT "
                 "runs scripted sessions without one.\n",
                 error.c_str());
    return 1;
  }
  zin::ScreenModel& model = zin::ScreenModel::instance();
  model.set_describer(describe_picture);
  model.set_device(window.get());
  const int status = program_main();
  window->program_ended();
  model.set_device(nullptr);
  window.reset();
  return status;
}
