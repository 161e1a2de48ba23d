#pragma once
// A picture's progress as the window's title and the page's status line show it: from the
// first kbhit of a drawing the screen model starts, to the wait that follows it or the key
// that stops it.
#include <chrono>
#include <cstdint>
#include <string>

#include "devices/shared/presentation.h"

namespace zin {

class DrawingProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DrawingProgress(PixelCounter pixels_iterated) : pixels_iterated_(pixels_iterated) {}

  // At every kbhit: true when this call is the first of a new drawing.
  bool poll(Clock::time_point now);
  bool drawing() const { return drawing_; }
  Clock::time_point started() const { return start_; }
  // The drawing is done (the program waits for a key) or a key stopped it: what the title
  // says then.
  std::string finish(bool stopped);
  // Graphics were opened or closed: a drawing under way is over, and says nothing.
  void mode_changed() { drawing_ = false; }

 private:
  PixelCounter pixels_iterated_;
  std::uint32_t seen_ = 0;  // the screen model's count of drawings started
  bool drawing_ = false;
  Clock::time_point start_;
  std::uint64_t iterated_at_start_ = 0;
};

}  // namespace zin
