#pragma once
// devices/web/: the page.
// The web page as the PC's screen and keyboard. The program runs on a worker thread in the
// threaded build and blocks there in getch; in the single-threaded build it runs on the
// page's thread and yields to the browser while it waits (Asyncify). The page's script
// (web/zintavor-page.js) calls the extern "C" functions of web_device.cpp.
#include "devices/shared/presentation.h"

namespace zin {

// Runs the program entry with the page as its device; returns the entry's status.
int run_web(int (*entry)(), PixelCounter pixels_iterated);

}  // namespace zin
