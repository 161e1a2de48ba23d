/*
 * Runs the program on the web device, attaching the picture describer and the key log before any
 * key is read.
 */
#include "apps/picture_text.h"
#include "devices/web/web_device.h"
#include "program/main_cycle.h"
#include "program/render/pixel_counts.h"
#include "session/session_log.h"

int main() {
  zin::ScreenModel::instance().set_describer(describe_picture);
  zin::ScreenModel::instance().set_key_observer(&zin::SessionLog::instance());
  return zin::run_web(program_main, screen_pixels_iterated);
}
