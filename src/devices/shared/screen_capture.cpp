/*
 * Turns the screen model's state into palette indices with a matching colour table, and the text
 * screen into a taller image for saving. A capture picks one of three sources, then rebuilds the
 * table only when the last one no longer fits. The cursor's phase follows from the time since
 * construction, so no blink state is stored.
 */
#include "devices/shared/screen_capture.h"

#include <algorithm>

#include "host/png_writer.h"
#include "pc/font.h"
#include "pc/screen_model.h"

namespace zin {

void text_screen_image(bool cursor, std::vector<std::uint8_t>& pixels) {
  const ScreenModel& m = ScreenModel::instance();
  pixels.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  rasterize_text(m.text(), vga_font(kTextCell), m.cursor_column(), m.cursor_row(), cursor,
                 pixels.data());
}

void text_screen_shot(std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> screen;
  text_screen_image(false, screen);
  pixels.resize(static_cast<std::size_t>(kTextShotWidth) * kTextShotHeight);
  for (int y = 0; y < kTextShotHeight; ++y) {
    // Rounds down: shot rows 0 and 1 both take screen row 0, row 2 takes 1, and row 479 takes 399,
    // so one row in six is a repeat.
    const int from = y * kTextPixelHeight / kTextShotHeight;
    std::copy_n(screen.begin() + static_cast<std::ptrdiff_t>(from) * kTextPixelWidth,
                kTextPixelWidth, pixels.begin() + static_cast<std::ptrdiff_t>(y) * kTextShotWidth);
  }
}

PictureText text_shot_text(const PictureText& described) {
  PictureText kept;
  for (const auto& entry : described)
    if (entry.first == "Software" || entry.first == kSessionKeyword) kept.push_back(entry);
  return kept;
}

void ScreenCapture::take(Clock::time_point now, bool kept) {
  const ScreenModel& m = ScreenModel::instance();
  const KeptPicture* picture = kept ? m.last_picture() : nullptr;
  // Asking for the kept picture before one exists falls back to the live screen.
  text_ = picture == nullptr && !(m.graphics_open() && m.width() > 0 && m.height() > 0);
  if (picture != nullptr) {
    width_ = picture->width;
    height_ = picture->height;
    indices_ = picture->pixels;
    // Its colours are the picture's own: a table apart from the screen's.
    palette_id_ = m.palette_generation() ^ 0x80000000u;
  } else if (text_) {
    width_ = kTextPixelWidth;
    height_ = kTextPixelHeight;
    text_screen_image(cursor_visible(now), indices_);
    palette_id_ = 0;
  } else {
    width_ = m.width();
    height_ = m.height();
    m.copy_pixels(indices_);
    palette_id_ = m.palette_generation();
  }
  // The text palette is fixed, so only graphics compare palette ids.
  if (table_valid_ && table_text_ == text_ && (text_ || table_generation_ == palette_id_)) return;
  const auto& palette = text_                ? text_palette()
                        : picture != nullptr ? picture->palette
                                             : m.palette();
  table_ = colours_ == Colours::kRgba ? colour_table_rgba(palette) : colour_table(palette);
  table_valid_ = true;
  table_text_ = text_;
  table_generation_ = palette_id_;
}

bool ScreenCapture::cursor_visible(Clock::time_point now) const {
  // Even phases show the cursor: on for 0 to 113 ms, off from 114.
  return ((now - epoch_) / kCursorBlink) % 2 == 0;
}

ScreenCapture::Clock::time_point ScreenCapture::next_blink(Clock::time_point now) const {
  // At 300 ms, 72 into a phase, this adds 42 and gives 342; exactly on a boundary it adds a full
  // 114, so the result is later than now.
  return now + (kCursorBlink - (now - epoch_) % kCursorBlink);
}

}  // namespace zin
