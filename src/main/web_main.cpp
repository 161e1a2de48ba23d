/*
 * Gives the screen model its describer, then returns run_web's status for program_main.
 */
#include "main/main_cycle.h"
#include "main/picture_text.h"
#include "platform/web/web_device.h"
#include "render/pixel_counts.h"

int main() {
  zin::ScreenModel::instance().set_describer(describe_picture);
  return zin::run_web(program_main, screen_pixels_iterated);
}
