#include "devices/shared/zoom_drag.h"

#include <algorithm>
#include <cstdlib>

namespace zin {

PcPoint screen_point(const Rect& picture, int width, int height, int x, int y) {
  if (picture.w <= 0 || picture.h <= 0) return {};
  // Floor division, so a point left of or above the picture is off the screen too.
  const auto scale = [](long offset, long size, long extent) {
    const long v = offset * size;
    return static_cast<int>(v >= 0 ? v / extent : -((-v + extent - 1) / extent));
  };
  return {scale(x - picture.x, width, picture.w), scale(y - picture.y, height, picture.h)};
}

std::optional<int> ZoomDrag::next_key(const XorRectangle& box, int max_x, int max_y) {
  if (!active_ || !box.drawn || max_x <= 0 || max_y <= 0 || keys_ >= kMaxKeys) {
    active_ = false;
    return std::nullopt;
  }
  const int left = std::min(a_.x, b_.x), top = std::min(a_.y, b_.y);
  const double want =
      std::max(double(std::abs(a_.x - b_.x)) / max_x, double(std::abs(a_.y - b_.y)) / max_y) *
      max_x;
  const double w = box.right - box.left;
  // Each key changes the box by a factor 1.1, in one direction only, so that the rounding
  // of its size cannot make the keys go back and forth.
  if (sizing_ >= 0) {
    const int key = w < want ? '-' : w / 1.1 >= want ? '+' : 0;
    if (key != 0 && (sizing_ == 0 || sizing_ == key)) {
      sizing_ = key;
      ++keys_;
      return key;
    }
    sizing_ = -1;
  }
  int key = 0;
  if (box.left - left >= 2)
    key = '4';
  else if (left - box.left >= 2)
    key = '6';
  else if (box.top - top >= 2)
    key = '8';
  else if (top - box.top >= 2)
    key = '2';
  if (key == 0) {
    active_ = false;
    return std::nullopt;
  }
  ++keys_;
  return key;
}

}  // namespace zin
