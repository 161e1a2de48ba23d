// The mouse as zoom-box keys: a drag's keys bring the box to the dragged rectangle as the
// program's own zoom box moves and sizes it.
#include "devices/shared/zoom_drag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zin {
namespace {

// The zoom box as the program keeps it: a divisor changed by 1.1, a corner moved by 2.
struct Box {
  int max_x, max_y;
  float divisor = 3.0f;
  int x, y;
  Box(int mx, int my) : max_x(mx), max_y(my) {
    x = max_x / 2 - w() / 2;
    y = max_y / 2 - h() / 2;
  }
  int w() const { return static_cast<int>(max_x / divisor); }
  int h() const { return static_cast<int>(max_y / divisor); }
  XorRectangle shown() const { return {true, x, y, x + w(), y + h()}; }
  void type(int key) {
    if (key == '+') divisor = static_cast<float>(divisor * 1.1);
    if (key == '-') divisor = static_cast<float>(divisor / 1.1);
    if (key == '6') x += 2;
    if (key == '4') x -= 2;
    if (key == '2') y += 2;
    if (key == '8') y -= 2;
  }
};

TEST(ZoomDrag, TheKeysBringTheBoxOverTheDraggedRectangle) {
  const struct {
    int max_x, max_y;
    PcPoint a, b;
  } rows[] = {
      {319, 199, {20, 20}, {200, 140}},    // larger than the first box, to the top left
      {319, 199, {250, 170}, {230, 150}},  // small, dragged from the bottom right
      {639, 479, {300, 200}, {340, 400}},  // tall: the box must cover its height
      {639, 479, {-40, -30}, {700, 500}},  // beyond the screen
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.a.x) + "," + std::to_string(row.a.y));
    Box box(row.max_x, row.max_y);
    ZoomDrag drag;
    drag.start(row.a, row.b);
    std::string keys;
    while (const auto key = drag.next_key(box.shown(), row.max_x, row.max_y)) {
      box.type(*key);
      keys += static_cast<char>(*key);
      ASSERT_LT(keys.size(), 5000u) << keys;
    }
    const int left = std::min(row.a.x, row.b.x), top = std::min(row.a.y, row.b.y);
    const int w = std::abs(row.a.x - row.b.x), h = std::abs(row.a.y - row.b.y);
    EXPECT_LE(std::abs(box.x - left), 1) << keys;
    EXPECT_LE(std::abs(box.y - top), 1) << keys;
    // The smallest box the keys give that covers the rectangle.
    EXPECT_TRUE(box.w() >= w && box.h() >= h) << keys;
    EXPECT_TRUE(static_cast<int>(box.max_x / (box.divisor * 1.1)) < w ||
                static_cast<int>(box.max_y / (box.divisor * 1.1)) < h)
        << keys;
    EXPECT_EQ(keys.find_first_not_of("+-2468"), std::string::npos) << keys;
  }
}

TEST(ZoomDrag, OutsideAZoomBoxOrStoppedItTypesNothing) {
  ZoomDrag drag;
  drag.start({0, 0}, {100, 100});
  EXPECT_EQ(drag.next_key(XorRectangle{}, 319, 199), std::nullopt);
  EXPECT_FALSE(drag.active());
  drag.start({0, 0}, {100, 100});
  drag.stop();
  EXPECT_EQ(drag.next_key(Box(319, 199).shown(), 319, 199), std::nullopt);
}

TEST(ZoomDrag, WindowPointsMapToThePcScreensPixels) {
  const Rect picture{160, 0, 1280, 960};  // a 1600x960 output, letterboxed
  EXPECT_EQ(screen_point(picture, 320, 200, 160, 0).x, 0);
  EXPECT_EQ(screen_point(picture, 320, 200, 1439, 959).x, 319);
  EXPECT_EQ(screen_point(picture, 320, 200, 1439, 959).y, 199);
  EXPECT_EQ(screen_point(picture, 320, 200, 159, 0).x, -1);  // in the margin, off the screen
}

}  // namespace
}  // namespace zin
