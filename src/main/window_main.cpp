/*
 * Calls use_parent_console first, gives the screen model its describer, then returns run_window's
 * status for program_main.
 */
#include "main/main_cycle.h"
#include "main/picture_text.h"
#include "platform/parent_console.h"
#include "platform/sdl/window_runner.h"
#include "render/pixel_counts.h"

int main(int argc, char** argv) {
  zin::use_parent_console();
  zin::ScreenModel::instance().set_describer(describe_picture);
  return zin::run_window(argc, argv, program_main, screen_pixels_iterated);
}
