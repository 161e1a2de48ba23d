#pragma once

namespace zin {

// Gives the window program the console of the command line that started it. On Windows the
// window is a GUI program, which gets no console: started from one, it attaches to it and
// opens there the standard streams that were not redirected, so --help, --version, errors
// and --echo reach it. Elsewhere it does nothing.
void use_parent_console();

}  // namespace zin
