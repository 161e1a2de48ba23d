#include "apps/picture_text.h"
#include "apps/window_runner.h"
#include "host/parent_console.h"
#include "program/main_cycle.h"
#include "program/render/pixel_counts.h"

int main(int argc, char** argv) {
  zin::use_parent_console();
  zin::ScreenModel::instance().set_describer(describe_picture);
  return zin::run_window(argc, argv, program_main, screen_pixels_iterated);
}
