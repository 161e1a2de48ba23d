#pragma once
// The mouse as keys in the zoom box, for the window and the page: a drag from one corner to
// another is turned into the program's own keys (+ and - for the size, 4 6 8 2 to move),
// typed one at a time, each chosen from the box as the screen shows it after the last
// (the last XOR rectangle drawn), until no key brings it closer to the dragged rectangle.
// The wheel types + and -, a double click Enter. The program never knows a mouse existed.
#include <optional>

#include "devices/shared/presentation.h"
#include "pc/screen_model.h"

namespace zin {

// A point of the PC screen, in its pixels.
struct PcPoint {
  int x = 0, y = 0;
};

// The PC screen's pixel under point (x, y) of a device's output, the screen of `width` by
// `height` pixels being shown in `picture` (the 4:3 area).
PcPoint screen_point(const Rect& picture, int width, int height, int x, int y);

// A drag in progress and the keys it still types.
class ZoomDrag {
 public:
  // At most this many keys for one drag: the box crosses the largest screen in fewer.
  static constexpr int kMaxKeys = 40000;

  void start(PcPoint a, PcPoint b) {
    a_ = a;
    b_ = b;
    active_ = true;
    keys_ = 0;
    sizing_ = 0;
  }
  void stop() { active_ = false; }
  bool active() const { return active_; }
  // At a wait in the zoom box: the next key to type, or nothing when the drag is done. The
  // size comes first (a new size keeps the top-left corner), the smallest box that covers
  // the dragged rectangle, as the box keeps the screen's proportions; then the corner is
  // moved, 2 pixels a key.
  std::optional<int> next_key(const XorRectangle& box, int max_x, int max_y);

 private:
  PcPoint a_, b_;
  bool active_ = false;
  int keys_ = 0;
  int sizing_ = 0;  // the size key typed so far, '+' or '-'; -1 once the size is done
};

// The wheel in the zoom box: a notch away from the user zooms in (+), towards grows (-).
inline int wheel_key(int notches) { return notches > 0 ? '+' : '-'; }

}  // namespace zin
