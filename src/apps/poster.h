#pragma once
// zintavor-headless --poster WIDTHxHEIGHT FILE.png OUT.png: the picture's session replayed
// to the drawing that made the picture, which is discarded; a mode of the poster's size
// (added for the run, the driver file untouched) is chosen on the setup screen, and the view
// is set so that the poster keeps the picture's steps in proportion and shows its region
// whole and centred, more of the plane filling the rest. The poster is drawn on every core
// and written to OUT.png with its text chunks and the picture's own session.
#include "apps/command_line.h"

namespace zin {

// The number the poster's mode takes for the run.
inline constexpr int kPosterMode = 32767;

int run_poster(const CommandLine& line, int (*entry)());

}  // namespace zin
