#pragma once
// program/: the program as it was written, calling only the PC's graphics.h and console.h.
// The program entry: start-up, the setup / picture / zoom box cycle, exit. Returns the
// process exit status. The device is set up by the caller.
int program_main();
