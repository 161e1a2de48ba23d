/*
 * Hooks the describer, the deflate and inflate pair and the key observer into the screen model
 * before run_window starts the program entry.
 */
#include "apps/picture_text.h"
#include "apps/window_runner.h"
#include "host/deflate.h"
#include "host/parent_console.h"
#include "program/main_cycle.h"
#include "program/render/pixel_counts.h"
#include "session/session_log.h"

int main(int argc, char** argv) {
  zin::use_parent_console();
  zin::ScreenModel::instance().set_describer(describe_picture);
  // Static, so the address passed on stays valid after main's locals are gone.
  static const zin::ScreenModel::PicturePacker packer{zin::deflate_bytes, zin::inflate_bytes};
  zin::ScreenModel::instance().set_picture_packer(&packer);
  zin::ScreenModel::instance().set_key_observer(&zin::SessionLog::instance());
  return zin::run_window(argc, argv, program_main, screen_pixels_iterated);
}
