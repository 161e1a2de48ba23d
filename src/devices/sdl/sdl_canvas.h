#pragma once
// The window's picture: the screen captured, scaled to the window at 4:3 and painted into
// its surface, with only what changed sent to the display; and a notice over it.
#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/shared/presentation.h"
#include "devices/shared/screen_capture.h"

namespace zin {

class SdlCanvas {
 public:
  using Clock = std::chrono::steady_clock;

  SdlCanvas() = default;
  SdlCanvas(const SdlCanvas&) = delete;
  SdlCanvas& operator=(const SdlCanvas&) = delete;
  ~SdlCanvas();

  void attach(SDL_Window* window) { window_ = window; }
  // The process ends without freeing what SDL_Quit takes away.
  void detach();

  // Shows the screen as it is now, sending only what changed since the last time, or all
  // of it after a change of mode, size or palette. Returns how many pixels are drawn.
  // With `cleared_only` after a change of mode, only the cleared screen is shown at once,
  // and what is drawn on it follows with the next frame.
  std::size_t present(Clock::time_point now, bool cleared_only = false);
  // The next present() paints everything.
  void repaint() { full_repaint_ = true; }
  bool repaint_due() const { return full_repaint_ || !shown_valid_; }
  // A late change of the window's size is seen and repainted.
  void check_size() { ensure_canvas(); }
  // Shows the last finished picture instead of the screen (an opened picture that was an
  // F12 picture), until turned off.
  void show_kept(bool on) {
    kept_ = on;
    full_repaint_ = true;
  }
  // Where the picture is on the window, at 4:3.
  const Rect& picture_area() const { return picture_; }

  void show_notice(std::string text, Clock::time_point now);
  // A notice whose time is over is taken away.
  void expire_notice(Clock::time_point now);
  std::optional<Clock::time_point> notice_until() const;
  Clock::time_point next_blink(Clock::time_point now) const { return capture_.next_blink(now); }

  // Lines in a box over the picture, on the canvas only (the help overlay, or why the
  // program ended): centred, or at the bottom so the screen's text above stays readable.
  void show_overlay(std::vector<std::string> lines, bool at_bottom);
  void hide_overlay();

 private:
  struct Span {
    int lo = 0, hi = 0;  // half-open
  };

  bool ensure_canvas();
  bool needs_full_repaint(const Rect& box) const;
  void clear_to_index_0(const Rect& box, std::vector<SDL_Rect>& rects);
  // The bands of rows that differ from what is shown, painted; true if one meets the notice.
  bool paint_changes(bool everything, std::vector<SDL_Rect>& rects);
  void settle_argb();
  void paint(const Rect& r);
  void paint_notice();
  void paint_overlay();
  void clear_notice();
  void send(std::vector<SDL_Rect>& rects);
  // Where the screen is shown smaller than it is, the zoom box's one-pixel lines could fall
  // between the pixels kept and its read-out would be too small to read: both are drawn
  // again at the window's own pixels over the scaled picture.
  struct Marks {
    std::vector<Rect> rects;  // the read-out, then the box's four edges, in canvas pixels
    XorRectangle box;         // in screen pixels, inside the screen
    int readout_w = 0, readout_h = 0;
    bool operator==(const Marks&) const;
  };
  Marks marks_wanted() const;
  void draw_marks();
  // Takes the old marks away and draws the new ones when either changed; true if one meets
  // the notice.
  bool update_marks(bool everything, std::vector<SDL_Rect>& rects);

  SDL_Window* window_ = nullptr;
  ScreenCapture capture_{ScreenCapture::Colours::kArgb};

  // What the window shows: the source image (palette indices and their colours) and the
  // scaled canvas, one pixel per window pixel, sent to the display region by region.
  int src_w_ = 0, src_h_ = 0;
  std::vector<std::uint8_t> shown_;            // indices on display
  std::vector<std::uint32_t> argb_;            // their colours
  std::optional<std::uint32_t> argb_pending_;  // all of them one colour, not yet written
  bool shown_valid_ = false;
  bool shown_text_ = false;
  std::uint32_t shown_palette_ = 0;
  // The window's own surface when it holds 32-bit XRGB, else a copy blitted onto it.
  std::vector<std::uint32_t> own_canvas_;
  SDL_Surface* canvas_surface_ = nullptr;  // the copy's surface, when there is one
  SDL_Surface* target_seen_ = nullptr;
  std::uint32_t* canvas_ = nullptr;
  int canvas_w_ = 0, canvas_h_ = 0, canvas_pitch_ = 0;  // pitch in pixels
  Rect picture_;                                        // the 4:3 area in the canvas
  AxisMap x_map_, y_map_;
  bool full_repaint_ = true;
  bool kept_ = false;
  std::size_t drawn_ = 0;  // pixels on display that are not 0
  Marks marks_;            // as drawn now

  // A notice over the picture (a save, or why it failed), on the canvas only.
  std::string notice_;
  Rect notice_rect_;
  Clock::time_point notice_until_;

  std::vector<std::string> overlay_;
  bool overlay_at_bottom_ = false;
  Rect overlay_rect_;
};

}  // namespace zin
