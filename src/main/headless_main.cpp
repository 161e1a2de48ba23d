#include "main/main_cycle.h"
#include "platform/headless/headless_runner.h"

int main(int argc, char** argv) { return zin::run_headless(argc, argv, program_main); }
