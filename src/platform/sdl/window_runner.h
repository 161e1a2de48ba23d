#pragma once
// The runner of zintavor: opens the window as the screen model's device and runs the
// program entry in it, returning the entry's status. No window (no display): a message
// naming zintavor-headless, and status 1.
#include <cstdint>

namespace zin {

// `pixels_computed` gives the renderer's count for the title; may be null.
int run_window(int (*entry)(), std::uint64_t (*pixels_computed)());

}  // namespace zin
