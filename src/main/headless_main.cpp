/*
 * Gives the screen model its describer, then returns run_headless's status for program_main.
 */
#include "main/main_cycle.h"
#include "main/picture_text.h"
#include "platform/headless/headless_runner.h"

int main(int argc, char** argv) {
  zin::ScreenModel::instance().set_describer(describe_picture);
  return zin::run_headless(argc, argv, program_main);
}
