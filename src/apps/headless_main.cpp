/*
 * Starts the windowless program: it gives the shared screen model its describer, picture packer
 * and key observer before run_headless gets program_main to run.
 */
#include "apps/headless_runner.h"
#include "apps/picture_text.h"
#include "host/deflate.h"
#include "program/main_cycle.h"
#include "session/session_log.h"

int main(int argc, char** argv) {
  zin::ScreenModel::instance().set_describer(describe_picture);
  static const zin::ScreenModel::PicturePacker packer{zin::deflate_bytes, zin::inflate_bytes};
  zin::ScreenModel::instance().set_picture_packer(&packer);
  zin::ScreenModel::instance().set_key_observer(&zin::SessionLog::instance());
  return zin::run_headless(argc, argv, program_main);
}
