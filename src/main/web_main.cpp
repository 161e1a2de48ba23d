#include "main/main_cycle.h"
#include "platform/web/web_device.h"
#include "render/pixel_counts.h"

int main() { return zin::run_web(program_main, screen_pixels_iterated); }
