#include "main/main_cycle.h"
#include "platform/web/web_device.h"
#include "render/block_renderer.h"

int main() { return zin::run_web(program_main, screen_pixels_iterated); }
