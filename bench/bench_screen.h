#pragma once
// How the benchmarks start a picture: the screen opened (and so cleared) in a mode with the
// repository's own driver file, and a view set. A missing driver file skips the benchmark.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"

namespace bench {

// Opens the screen in `mode`; false when the driver file is not found.
inline bool open_screen(int mode) {
  static const std::string directory = ZIN_SOURCE_DIR "/data";
  int driver = installuserdriver("SUPERVGA", nullptr);
  initgraph(&driver, &mode, directory.c_str());
  return zin::ScreenModel::instance().graphics_open();
}

// A cleared screen in `mode` showing nothing yet, with the standard parameters and then
// `set_view`'s; false (the benchmark skipped) when the driver file is not found.
inline bool start_picture(benchmark::State& state, int mode, void (*set_view)()) {
  if (!open_screen(mode)) {
    state.SkipWithError("SUPERVGA.BGI not found");
    return false;
  }
  reset_parameters();
  set_view();
  return true;
}

}  // namespace bench
