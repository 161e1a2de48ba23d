/*
 * Checks the text forms of a window's place and the test of whether it fits the displays. A
 * geometry is a size with an optional position; the stored form adds an optional " full" and a
 * line feed. Both are parsed strictly, and what parses is also written back to the same text.
 */
#include "devices/sdl/window_place.h"

#include <gtest/gtest.h>

#include <optional>

namespace zin {
namespace {

// Sizes run from 320x240 to 32767x32767 and positions from -32767 to 32767. A position needs both
// numbers, each after a plus sign, so a negative one reads "+-10".
TEST(WindowPlace, Geometry) {
  struct Case {
    const char* text;
    std::optional<WindowPlace> place;
  };
  const Case cases[] = {
      {"700x333+50+60", WindowPlace{700, 333, true, 50, 60}},
      {"700x333", WindowPlace{700, 333}},
      {"320x240+-10+-20", WindowPlace{320, 240, true, -10, -20}},
      {"32767x32767+32767+-32767", WindowPlace{32767, 32767, true, 32767, -32767}},
      {"319x240", std::nullopt},
      {"320x239", std::nullopt},
      {"32768x480", std::nullopt},
      {"640x480+32768+0", std::nullopt},
      {"99999999999999999999x480", std::nullopt},
      {"640x480+1", std::nullopt},
      {"640x480+1+", std::nullopt},
      {"640x480-1-1", std::nullopt},
      {"640x480+1+1 ", std::nullopt},
      {" 640x480", std::nullopt},
      {"+640x480", std::nullopt},
      {"-640x480", std::nullopt},
      {"640X480", std::nullopt},
      {"640x480++1+1", std::nullopt},
      {"640x480+--1+1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_geometry(c.text), c.place) << c.text;
    if (c.place) {
      EXPECT_EQ(geometry_text(*c.place), c.text);
    }
  }
}

TEST(WindowPlace, FileIsOneLineWithItsPosition) {
  const WindowPlace full{700, 333, true, 50, 60, true};
  EXPECT_EQ(window_place_text(full), "700x333+50+60 full\n");
  EXPECT_EQ(parse_window_place("700x333+50+60 full\n"), full);
  EXPECT_EQ(parse_window_place("700x333+50+60\n"), (WindowPlace{700, 333, true, 50, 60}));
  for (const char* bad :
       {"700x333+50+60", "700x333\n", "700x333+50+60 full \n", "700x333+50+60\n\n",
        "700x333+50+60  full\n", "full\n", "\n", "700x333+50+60 Full\n"})
    EXPECT_FALSE(parse_window_place(bad)) << bad;
  // The length is given so that the NUL inside the text reaches the parser; without it the view
  // would end at "700x333+5".
  EXPECT_FALSE(parse_window_place(std::string_view("700x333+5\0+60\n", 14)));
}

// A place fits when one display holds all of it; a place without a position is judged by its size.
// At x = 1, a width of 1600 ends at 1601, past the first display.
TEST(WindowPlace, FitsWhereADisplayHasRoom) {
  const std::vector<Rect> two{{0, 0, 1600, 1200}, {1600, 0, 1280, 1024}};
  struct Case {
    WindowPlace place;
    bool fits;
  };
  const Case cases[] = {
      {{700, 333, true, 50, 60}, true},     {{1600, 1200, true, 0, 0}, true},
      {{1600, 1200, true, 1, 0}, false},     // one pixel past the first display
      {{700, 333, true, 2000, 100}, true},   // on the second
      {{700, 333, true, 1500, 100}, false},  // across both
      {{700, 333, true, -1, 60}, false},    {{700, 333, true, 5000, 60}, false},
      {{1280, 1024, true, 1600, 0}, true},  {{1300, 1100, false}, true},  // centred on the first
      {{1700, 1100, false}, false},         {{32767, 32767, true, 32767, 32767}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(place_fits(c.place, two), c.fits) << geometry_text(c.place);
  // With no displays nothing fits.
  EXPECT_FALSE(place_fits({700, 333, true, 0, 0}, {}));
}

}  // namespace
}  // namespace zin
