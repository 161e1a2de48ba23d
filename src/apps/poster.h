#pragma once
// zintavor-headless --poster WIDTHxHEIGHT FILE.png OUT.png: the picture's session replayed
// with one change, a Video Setup choice of a mode of the poster's size (added for the run,
// the driver file untouched) just before the key that drew the picture, so that the region
// accepted from the last zoom box is fitted to the poster as an accepted zoom fits a new
// mode. The picture is drawn on every core and written to OUT.png with its text chunks.
#include "apps/command_line.h"

namespace zin {

// The number the poster's mode takes for the run.
inline constexpr int kPosterMode = 32767;

int run_poster(const CommandLine& line, int (*entry)());

}  // namespace zin
