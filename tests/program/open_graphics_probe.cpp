// Opens graphics as the program does, in the current directory:
//   open_graphics_probe DRIVER_NAME VIDEO_MODE MAP_FILENAME [palette]
// and on success prints the resolution and the driver number, and with "palette" entry 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/open_graphics.h"
#include "program/parameters.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  std::snprintf(Parameters.driver_name, sizeof Parameters.driver_name, "%s", argv[1]);
  Parameters.video_mode = static_cast<std::int16_t>(std::atoi(argv[2]));
  std::snprintf(Parameters.map_filename, sizeof Parameters.map_filename, "%s", argv[3]);
  open_graphics();
  std::printf("%dx%d driver %d\n", getmaxx() + 1, getmaxy() + 1, Parameters.graph_driver);
  if (argc == 5) {
    const auto& entry = zin::ScreenModel::instance().palette()[0];
    std::printf("entry 0: %d %d %d\n", entry.r, entry.g, entry.b);
  }
  closegraph();
  return 0;
}
