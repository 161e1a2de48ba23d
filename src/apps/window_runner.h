#pragma once
// The runner of zintavor: `zintavor [OPTIONS]` opens the window as the screen model's device
// and runs the program entry in it, returning the entry's status. --help and --version:
// status 0; a bad command line: a message and status 2. No window (no display): a message
// naming zintavor-headless, and status 1. A display lost under the window ends the program
// from inside the window with kDisplayLostStatus (7).
#include "devices/shared/presentation.h"

namespace zin {

// `pixels_iterated` gives the renderer's count for the title; may be null.
int run_window(int argc, char** argv, int (*entry)(), PixelCounter pixels_iterated);

}  // namespace zin
