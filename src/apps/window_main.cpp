/*
 * Runs the program in a window, with the describer and key log attached beforehand.
 */
#include "apps/picture_text.h"
#include "apps/window_runner.h"
#include "host/parent_console.h"
#include "program/main_cycle.h"
#include "program/render/pixel_counts.h"
#include "session/session_log.h"

int main(int argc, char** argv) {
  // Comes first, since run_window may print a refusal at once.
  zin::use_parent_console();
  zin::ScreenModel::instance().set_describer(describe_picture);
  zin::ScreenModel::instance().set_key_observer(&zin::SessionLog::instance());
  return zin::run_window(argc, argv, program_main, screen_pixels_iterated);
}
