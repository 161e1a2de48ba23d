#pragma once
// devices/shared/: what the window, the page and the script runner share.
// The program's output as a terminal shows it: code page 437 as UTF-8, and text the program
// placed elsewhere on the screen (gotoxy, clrscr) starting a line of its own, so each screen
// row and read-out stands on a line.
#include <cstdint>
#include <string>
#include <string_view>

namespace zin {

class TerminalText {
 public:
  // The UTF-8 for `bytes`, written after the cursor had been placed `placements` times.
  std::string add(std::string_view bytes, std::uint32_t placements);
  // What closes the last line, if it is still open.
  std::string end();

 private:
  bool line_open_ = false;
  std::uint32_t placements_ = 0;
};

}  // namespace zin
