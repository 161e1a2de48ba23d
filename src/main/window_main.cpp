#include "main/main_cycle.h"
#include "platform/sdl/window_runner.h"
#include "render/pixel_counts.h"

int main() { return zin::run_window(program_main, screen_pixels_iterated); }
