#pragma once
// The screen as the window and the page show it: palette indices (the framebuffer, or the
// text screen drawn in the 8 x 16 font with its blinking cursor) and the table of their
// colours, made again only when the palette or the kind of screen changes.
#include <chrono>
#include <cstdint>
#include <vector>

#include "devices/shared/presentation.h"

namespace zin {

// The VGA blinks its cursor every 8 frames of 70 Hz.
inline constexpr std::chrono::milliseconds kCursorBlink{114};

class ScreenCapture {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Colours { kArgb, kRgba };  // the window's surface, the page's canvas

  explicit ScreenCapture(Colours colours) : colours_(colours) {}

  // Takes the screen as it is now, or with `kept` the last finished picture, when there is one.
  void take(Clock::time_point now, bool kept = false);
  bool text() const { return text_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // width() * height() indices, row by row; the caller may swap them out.
  std::vector<std::uint8_t>& indices() { return indices_; }
  const ColourTable& table() const { return table_; }
  // Changes with the palette; 0 for the text screen.
  std::uint32_t palette_id() const { return palette_id_; }

  bool cursor_visible(Clock::time_point now) const;
  // When the cursor next turns on or off.
  Clock::time_point next_blink(Clock::time_point now) const;

 private:
  Colours colours_;
  Clock::time_point epoch_ = Clock::now();
  std::vector<std::uint8_t> indices_;
  int width_ = 0, height_ = 0;
  bool text_ = false;
  std::uint32_t palette_id_ = 0;
  ColourTable table_{};
  bool table_valid_ = false;
  bool table_text_ = false;
  std::uint32_t table_generation_ = 0;
};

// The text screen as indices of text_palette(), with or without the cursor (screenshots
// leave it out).
void text_screen_image(bool cursor, std::vector<std::uint8_t>& pixels);

// A saved shot of the text screen: 640 x 480, the 4:3 the window and the page show it at,
// its 400 rows stretched by whole rows (nearest), so the PNG keeps the text palette.
inline constexpr int kTextShotWidth = kTextPixelWidth;
inline constexpr int kTextShotHeight = kTextPixelWidth * 3 / 4;
void text_screen_shot(std::vector<std::uint8_t>& pixels);
// The text chunks of such a shot, from the picture's `described` ones: the session that
// leads to the text screen (opening the shot replays it) and the software, no view.
PictureText text_shot_text(const PictureText& described);

}  // namespace zin
