#include "devices/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if ZIN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "devices/sdl/key_translation.h"
#include "devices/shared/presentation.h"
#include "devices/shared/zoom_drag.h"
#include "host/file_writer.h"
#include "host/png_writer.h"
#include "pc/cp437.h"
#include "pc/font.h"
#include "session/journal.h"
#include "session/picture_session.h"

namespace zin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

// While a picture is drawn the window shows it at this pace, which leaves room below 150 ms
// between updates on a busy machine; only what changed is scaled and sent to the display.
constexpr auto kDrawingFrame = milliseconds(80);
// The new mode shows this soon after a drawing starts; a picture done sooner shows when it
// is done, in one frame instead of two.
constexpr auto kFirstFrame = milliseconds(5);
constexpr auto kEventCheck = milliseconds(4);  // a key stops drawing within a few ms
// The VGA blinks its cursor every 8 frames of 70 Hz.
constexpr auto kCursorBlink = milliseconds(114);
constexpr auto kNoticeTime = milliseconds(2500);
// After a change of size the display server may settle late (window managers, full
// screen): the size is checked again for a while.
constexpr auto kSettleTime = milliseconds(2000);
constexpr auto kSettleCheck = milliseconds(100);
constexpr int kBand = 16;  // rows compared and updated together

// Whether a window manager runs that takes requests for full screen (under X, one that
// names itself on the root window); other systems always have one.
bool window_manager_runs(SDL_Window* window) {
#if ZIN_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                     XA_WINDOW, &type, &format, &count, &after, &data);
  const bool found = got == Success && data != nullptr && count == 1;
  if (data) XFree(data);
  return found;
#else
  (void)window;
  return true;
#endif
}

struct Span {
  int lo = 0, hi = 0;  // half-open
};

// Whether a screen is what a saved PNG holds: its size, its indices and its colours.
bool same_screen(const PngContents& png, int w, int h, const std::uint8_t* pixels,
                 const std::array<Rgb6, 256>& palette) {
  if (!png.indexed || png.width != w || png.height != h) return false;
  for (int i = 0; i < 256; ++i) {
    const std::array<std::uint8_t, 3> c = {rgb6_to_8(palette[i].r), rgb6_to_8(palette[i].g),
                                           rgb6_to_8(palette[i].b)};
    if (c != png.palette[i]) return false;
  }
  return std::equal(png.pixels.begin(), png.pixels.end(), pixels);
}

}  // namespace

struct SdlWindow::Impl {
  PixelCounter pixels_iterated = nullptr;
  SDL_Window* window = nullptr;
  WindowOptions options;

  // What the window shows: the source image (palette indices and their colours) and the
  // scaled canvas, one pixel per window pixel, sent to the display region by region.
  int src_w = 0, src_h = 0;
  std::vector<std::uint8_t> shown;            // indices on display
  std::vector<std::uint32_t> argb;            // their colours
  std::optional<std::uint32_t> argb_pending;  // all of them one colour, not yet written
  bool shown_valid = false;
  bool shown_text = false;
  std::uint32_t shown_palette = 0;
  ColourTable table{};
  // The window's own surface when it holds 32-bit XRGB, else a copy blitted onto it.
  std::vector<std::uint32_t> own_canvas;
  SDL_Surface* canvas_surface = nullptr;  // the copy's surface, when there is one
  SDL_Surface* target_seen = nullptr;
  std::uint32_t* canvas = nullptr;
  int canvas_w = 0, canvas_h = 0, canvas_pitch = 0;  // pitch in pixels
  Rect picture;                                      // the 4:3 area in the canvas
  AxisMap x_map, y_map;
  bool full_repaint = true;
  std::size_t drawn = 0;  // pixels on display that are not 0

  std::vector<std::uint8_t> frame;  // the screen now
  Clock::time_point epoch = Clock::now();

  bool drawing = false;
  bool picture_done = false;
  bool first_frame_due = false;  // this opening's drawing is over: later kbhit calls start none
  Clock::time_point mode_change_time;
  Clock::time_point last_frame;
  Pacing pacing;
  Clock::time_point drawing_start;
  std::uint64_t iterated_at_start = 0;
  Clock::time_point next_event_check;
  Clock::time_point next_present;

  std::string title;
  bool fullscreen = false;
  Rect windowed;  // where the window was before it covered the display by itself
  Clock::time_point settle_until;
  bool text_owned = false;  // the last key press gave its own codes: drop its text
  AltKeypadEntry alt_entry;

  // A notice over the picture (a save, or why it failed), on the canvas only.
  std::string notice;
  Rect notice_rect;
  Clock::time_point notice_until;

  // Replay.
  std::size_t replay_next = 0;
  long replay_polls = 0;
  int replayed_unread = 0;  // replayed keys queued, not yet read
  bool waiting = false;
  // An opened picture's session is replayed: the kept picture is shown, as the picture was
  // an F12 picture, until the next key.
  bool show_kept = false;
  std::optional<OpenedPicture> dropped;  // to open at the next wait
  std::string dropped_name;

  // The mouse in the zoom box, turned into its keys.
  ZoomDrag drag;
  std::optional<PcPoint> drag_from;
  SDL_Cursor* crosshair = nullptr;
  bool crosshair_shown = false;

  // Echo: whether the last line written to standard output is still open.
  bool echo_line_open = false;
  std::uint32_t echo_placements = 0;

  ~Impl() {
    if (crosshair) SDL_FreeCursor(crosshair);
    if (canvas_surface) SDL_FreeSurface(canvas_surface);
    if (window) SDL_DestroyWindow(window);
  }

  static ScreenModel& model() { return ScreenModel::instance(); }

  void set_title(const std::string& text) {
    if (text == title) return;
    title = text;
    SDL_SetWindowTitle(window, title.c_str());
  }

  std::string mode_title() const {
    return model().graphics_open() ? title_mode(model().width(), model().height())
                                   : title_text_mode();
  }

  bool cursor_visible(Clock::time_point now) const {
    return ((now - epoch) / kCursorBlink) % 2 == 0;
  }

  // The screen now as palette indices, with the table of its colours; true for text mode.
  bool capture(Clock::time_point now, int& w, int& h, std::uint32_t& palette_id) {
    const ScreenModel& m = model();
    if (show_kept && m.last_picture() != nullptr) {
      const KeptPicture& p = *m.last_picture();
      w = p.width;
      h = p.height;
      frame = p.pixels;
      palette_id = m.palette_generation() ^ 0x80000000u;
      return false;
    }
    if (m.graphics_open() && m.width() > 0 && m.height() > 0) {
      w = m.width();
      h = m.height();
      m.copy_pixels(frame);
      palette_id = m.palette_generation();
      return false;
    }
    w = kTextPixelWidth;
    h = kTextPixelHeight;
    frame.resize(static_cast<std::size_t>(w) * h);
    rasterize_text(m.text(), vga_font(kTextCell), m.cursor_column(), m.cursor_row(),
                   cursor_visible(now), frame.data());
    palette_id = 0;
    return true;
  }

  bool ensure_canvas() {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) return false;
    if (canvas != nullptr && target == target_seen && canvas_w == target->w &&
        canvas_h == target->h)
      return true;
    if (canvas_surface) SDL_FreeSurface(canvas_surface);
    canvas_surface = nullptr;
    canvas = nullptr;
    target_seen = target;
    canvas_w = target->w;
    canvas_h = target->h;
    full_repaint = true;
    const Uint32 format = target->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
        target->pitch % 4 == 0 && !SDL_MUSTLOCK(target)) {
      // Painted in place: nothing to copy before it is sent.
      canvas = static_cast<std::uint32_t*>(target->pixels);
      canvas_pitch = target->pitch / 4;
      own_canvas.clear();
      return true;
    }
    canvas_pitch = canvas_w;
    own_canvas.assign(static_cast<std::size_t>(canvas_w) * canvas_h, 0xFF000000u);
    canvas = own_canvas.data();
    canvas_surface = SDL_CreateRGBSurfaceWithFormatFrom(canvas, canvas_w, canvas_h, 32,
                                                        canvas_w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (canvas_surface) SDL_SetSurfaceBlendMode(canvas_surface, SDL_BLENDMODE_NONE);
    if (canvas_surface == nullptr) canvas = nullptr;
    return canvas != nullptr;
  }

  void settle_argb() {
    if (!argb_pending) return;
    argb.assign(static_cast<std::size_t>(src_w) * src_h, *argb_pending);
    argb_pending.reset();
  }

  // Paints canvas rectangle `r` (window pixels): margin black, picture from `argb`.
  void paint(const Rect& r) {
    settle_argb();
    for (int y = r.y; y < r.y + r.h; ++y)
      std::fill_n(canvas + static_cast<std::size_t>(y) * canvas_pitch + r.x, r.w, 0xFF000000u);
    const int x0 = std::max(r.x, picture.x) - picture.x;
    const int x1 = std::min(r.x + r.w, picture.x + picture.w) - picture.x;
    const int y0 = std::max(r.y, picture.y) - picture.y;
    const int y1 = std::min(r.y + r.h, picture.y + picture.h) - picture.y;
    if (x0 < x1 && y0 < y1) {
      scale_region(argb.data(), src_w, x_map, y_map, x0, y0, x1, y1,
                   canvas + static_cast<std::size_t>(picture.y) * canvas_pitch + picture.x,
                   canvas_pitch);
    }
  }

  void paint_notice() {
    if (notice.empty()) return;
    const BitmapFont& font = vga_font(16);
    const int scale = std::max(1, canvas_h / 480);
    const std::vector<std::uint8_t> codes = utf8_to_cp437(notice);
    const int pad = 4 * scale;
    Rect r;
    r.w = std::min<int>(canvas_w, static_cast<int>(codes.size()) * 8 * scale + 2 * pad);
    r.h = std::min(canvas_h, 16 * scale + 2 * pad);
    r.x = 0;
    r.y = canvas_h - r.h;
    notice_rect = r;
    for (int y = 0; y < r.h; ++y) {
      std::uint32_t* row = canvas + static_cast<std::size_t>(r.y + y) * canvas_pitch + r.x;
      for (int x = 0; x < r.w; ++x) {
        const int gx = (x - pad) / scale, gy = (y - pad) / scale;
        bool lit = false;
        if (x >= pad && y >= pad && gy < 16 && gx / 8 < static_cast<int>(codes.size()))
          lit = (font.glyph(codes[gx / 8])[gy] & (0x80 >> (gx % 8))) != 0;
        row[x] = lit ? 0xFFFFFF55u : 0xFF202040u;
      }
    }
  }

  static bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  void send(std::vector<SDL_Rect>& rects) {
    if (rects.empty()) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) return;
    if (canvas_surface != nullptr) {
      for (SDL_Rect& r : rects) {
        SDL_Rect d = r;
        SDL_BlitSurface(canvas_surface, &r, target, &d);
      }
    }
    SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
  }

  // Shows the screen as it is now, sending only what changed since the last time, or all
  // of it after a change of mode, size or palette. Returns how many pixels are drawn.
  // With `cleared_only` after a change of mode, only the cleared screen is shown at once,
  // and what is drawn on it follows with the next frame.
  std::size_t present(Clock::time_point now, bool cleared_only = false) {
    int w, h;
    std::uint32_t palette_id;
    const bool text = capture(now, w, h, palette_id);
    if (!ensure_canvas()) return 0;
    const Rect box = letterbox_4x3(canvas_w, canvas_h);
    if (!shown_valid || text != shown_text || w != src_w || h != src_h || box != picture ||
        (!text && palette_id != shown_palette))
      full_repaint = true;
    if (full_repaint || !shown_valid || text != shown_text || palette_id != shown_palette) {
      table = colour_table(text              ? text_palette()
                           : show_kept_now() ? model().last_picture()->palette
                                             : model().palette());
    }

    std::vector<SDL_Rect> rects;
    const bool everything = full_repaint;
    if (everything) {
      // Start from a cleared screen (index 0, as every opening leaves it) and paint what
      // differs from it: an opened screen costs a fill, a drawn one what is drawn.
      src_w = w;
      src_h = h;
      picture = box;
      x_map = sharp_bilinear_axis(src_w, picture.w);
      y_map = sharp_bilinear_axis(src_h, picture.h);
      shown.assign(static_cast<std::size_t>(w) * h, 0);
      argb_pending = table[0];
      drawn = 0;
      for (int y = 0; y < canvas_h; ++y) {
        std::uint32_t* row = canvas + static_cast<std::size_t>(y) * canvas_pitch;
        std::fill_n(row, canvas_w, 0xFF000000u);
        if (y >= picture.y && y < picture.y + picture.h)
          std::fill_n(row + picture.x, picture.w, table[0]);
      }
      rects.push_back({0, 0, canvas_w, canvas_h});
      full_repaint = false;
    }
    if (!(everything && cleared_only)) {
      bool notice_hit = everything && !notice.empty();
      for (int y0 = 0; y0 < h; y0 += kBand) {
        const int y1 = std::min(h, y0 + kBand);
        Span changed{w, 0};
        for (int y = y0; y < y1; ++y) {
          const std::size_t row = static_cast<std::size_t>(y) * w;
          const std::uint8_t* a = frame.data() + row;
          const std::uint8_t* b = shown.data() + row;
          if (std::equal(a, a + w, b)) continue;
          int lo = 0, hi = w;
          while (a[lo] == b[lo]) ++lo;
          while (a[hi - 1] == b[hi - 1]) --hi;
          changed.lo = std::min(changed.lo, lo);
          changed.hi = std::max(changed.hi, hi);
        }
        if (changed.lo >= changed.hi) continue;
        settle_argb();
        const int n = changed.hi - changed.lo;
        for (int y = y0; y < y1; ++y) {
          const std::size_t at = static_cast<std::size_t>(y) * w + changed.lo;
          drawn -=
              static_cast<std::size_t>(n - std::count(shown.data() + at, shown.data() + at + n, 0));
          drawn += convert_pixels(frame.data() + at, n, 1, table, argb.data() + at, n * 4);
        }
        const auto [dx0, dx1] = x_map.dest_span(changed.lo, changed.hi);
        const auto [dy0, dy1] = y_map.dest_span(y0, y1);
        if (dx0 >= dx1 || dy0 >= dy1) continue;
        const Rect r{picture.x + dx0, picture.y + dy0, dx1 - dx0, dy1 - dy0};
        paint(r);
        notice_hit |= !notice.empty() && overlaps(r, notice_rect);
        if (!everything) rects.push_back({r.x, r.y, r.w, r.h});
      }
      if (notice_hit) {
        paint_notice();
        if (!everything)
          rects.push_back({notice_rect.x, notice_rect.y, notice_rect.w, notice_rect.h});
      }
    }
    if (!(everything && cleared_only)) shown.swap(frame);
    shown_valid = true;
    shown_text = text;
    shown_palette = palette_id;
    send(rects);
    return text ? 0 : drawn;
  }

  void show_notice(std::string text, Clock::time_point now) {
    if (!notice.empty()) clear_notice();
    notice = std::move(text);
    notice_until = now + kNoticeTime;
    if (!ensure_canvas() || !shown_valid) return;
    paint_notice();
    std::vector<SDL_Rect> rects{{notice_rect.x, notice_rect.y, notice_rect.w, notice_rect.h}};
    send(rects);
  }

  void clear_notice() {
    notice.clear();
    if (!ensure_canvas() || !shown_valid || full_repaint) return;
    paint(notice_rect);
    std::vector<SDL_Rect> rects{{notice_rect.x, notice_rect.y, notice_rect.w, notice_rect.h}};
    send(rects);
  }

  // A frame shown while a picture is drawn, for pacing().
  void count_frame() {
    const auto now = Clock::now();
    const double ms = duration<double, std::milli>(now - last_frame).count();
    if (pacing.frames == 0)
      pacing.first_frame_ms = duration<double, std::milli>(now - mode_change_time).count();
    else
      pacing.longest_gap_ms = std::max(pacing.longest_gap_ms, ms);
    ++pacing.frames;
    last_frame = now;
  }

  void start_drawing(Clock::time_point now) {
    drawing = true;
    drawing_start = now;
    iterated_at_start = pixels_iterated ? pixels_iterated() : 0;
    next_present = now + kDrawingFrame;
  }

  void finish_drawing(bool stopped) {
    drawing = false;
    picture_done = true;
    const double seconds = duration<double>(Clock::now() - drawing_start).count();
    const std::uint64_t iterated = pixels_iterated ? pixels_iterated() - iterated_at_start : 0;
    set_title(title_drawn(model().width(), model().height(), seconds, iterated, stopped));
  }

  // Writes a PNG under the next free zintavor-NNNN.png and says so where it can be seen,
  // also in full screen.
  // `what` names it in messages ("a screenshot", "the picture"); `kind` is its script
  // command for a recording.
  void save_png(const char* what, const char* kind, int w, int h, const std::uint8_t* pixels,
                const std::array<Rgb6, 256>& palette, const PictureText& text) {
    std::string error;
    const auto path = write_numbered_file(
        ".", "zintavor", ".png",
        [&](std::FILE* file) { return encode_indexed_png(file, w, h, pixels, palette, text); },
        &error);
    const bool ok = !path.empty();
    const std::string name = ok ? path.filename().string() : std::string(what) + ": " + error;
    if (!ok) std::fprintf(stderr, "zintavor: cannot save %s\n", name.c_str());
    set_title(title_saved(mode_title(), name, ok));
    show_notice(ok ? "Saved " + name : "Could not save " + name, Clock::now());
    if (ok && options.record) {
      // A replay writes a text screen as text: under the same number, as .txt.
      const std::string recorded =
          text.empty() && !model().graphics_open() ? path.stem().string() + ".txt" : name;
      options.record->saved(kind, recorded, waiting);
    }
    if (ok && options.journal) {
      const std::string recorded =
          text.empty() && !model().graphics_open() ? path.stem().string() + ".txt" : name;
      options.journal->saved(kind, recorded, waiting);
    }
  }

  void save_screenshot() {
    const ScreenModel& m = model();
    std::vector<std::uint8_t> pixels;
    if (m.graphics_open()) {
      m.copy_pixels(pixels);
      save_png("a screenshot", "shot", m.width(), m.height(), pixels.data(), m.palette(),
               m.describe());
    } else {
      pixels.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
      rasterize_text(m.text(), vga_font(kTextCell), 0, 0, false, pixels.data());
      save_png("a screenshot", "shot", kTextPixelWidth, kTextPixelHeight, pixels.data(),
               text_palette(), {});
    }
  }

  void save_picture() {
    const KeptPicture* p = model().last_picture();
    if (p == nullptr) {
      set_title(mode_title() + " - no picture to save yet");
      show_notice("No picture to save yet", Clock::now());
      return;
    }
    save_png("the picture", "picture", p->width, p->height, p->pixels.data(), p->palette, p->text);
  }

  // Full screen through the window manager; with none, the window itself covers the display
  // without its border and goes back to where it was.
  void set_full_screen(bool on) {
    fullscreen = on;
    settle_until = Clock::now() + kSettleTime;
    full_repaint = true;
    if (window_manager_runs(window)) {
      SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      return;
    }
    if (on) {
      SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
      SDL_GetWindowSize(window, &windowed.w, &windowed.h);
      SDL_Rect display{0, 0, 0, 0};
      SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display);
      SDL_SetWindowBordered(window, SDL_FALSE);
      SDL_SetWindowPosition(window, display.x, display.y);
      SDL_SetWindowSize(window, display.w, display.h);
      SDL_RaiseWindow(window);
    } else {
      SDL_SetWindowBordered(window, SDL_TRUE);
      SDL_SetWindowSize(window, windowed.w, windowed.h);
      SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
  }

  void toggle_full_screen() { set_full_screen(!fullscreen); }

  [[noreturn]] void close_and_exit() {
    // Closing the window ends the program at once: no destructors run under a renderer
    // that may still be drawing.
    std::fflush(nullptr);
    window = nullptr;
    canvas_surface = nullptr;
    canvas = nullptr;
    SDL_Quit();
    std::_Exit(0);
  }

  bool replaying() const { return replay_next < options.replay.size(); }
  bool show_kept_now() const { return show_kept && model().last_picture() != nullptr; }

  // The replay of an opened picture is over: show what the picture shows.
  void replay_done() {
    if (!options.opened) return;
    const PngContents png = std::move(*options.opened);
    options.opened.reset();
    const ScreenModel& m = model();
    std::vector<std::uint8_t> pixels;
    m.copy_pixels(pixels);
    if (m.graphics_open() && same_screen(png, m.width(), m.height(), pixels.data(), m.palette()))
      return;
    const KeptPicture* kept = m.last_picture();
    if (kept && same_screen(png, kept->width, kept->height, kept->pixels.data(), kept->palette)) {
      show_kept = true;
      full_repaint = true;
      return;
    }
    std::fprintf(stderr,
                 "zintavor: %s: its session gives another screen than the picture "
                 "(a palette or driver file changed?)\n",
                 options.opened_name.c_str());
    show_notice("This screen differs from " + options.opened_name, Clock::now());
  }

  void push(const PcKey& key) {
    if (replaying()) return;  // the keyboard is the user's once the replay is over
    for (int i = 0; i < key.count; ++i) model().push_key(key.codes[i]);
  }

  // A picture dropped on the window: opened at the next wait, or refused with a notice and
  // nothing changed.
  void drop(const std::string& file) {
    OpenedPicture picture;
    std::string error;
    if (!open_picture(file, picture, &error)) {
      std::fprintf(stderr, "zintavor: %s\n", error.c_str());
      show_notice("Cannot open " + std::filesystem::path(file).filename().string(), Clock::now());
      return;
    }
    set_title(mode_title() + " - opening " + file);
    dropped = std::move(picture);
    dropped_name = file;
  }

  // The dropped picture's session becomes this window's replay, in a session of its own:
  // a new journal, and no more of a recording, which holds the one before.
  [[noreturn]] void reopen() {
    OpenedPicture picture = std::move(*dropped);
    dropped.reset();
    options.opened_name = dropped_name;
    options.replay = std::move(picture.items);
    options.opened = std::move(picture.png);
    replay_next = 0;
    replay_polls = 0;
    replayed_unread = 0;
    if (options.record) {
      std::fputs("zintavor: a picture was opened: the recording ends with its session\n", stderr);
      options.record.reset();
    }
    if (options.journal) {
      options.journal.reset();
      std::filesystem::path path;
      std::string error;
      if (const auto folder = journal_folder())
        options.journal = start_journal(*folder, &path, &error);
    }
    show_kept = false;
    drawing = false;
    picture_done = false;
    full_repaint = true;
    waiting = false;
    throw Reopen{};
  }

  // The drag's next key, queued; false when it has none.
  bool drag_key() {
    const ScreenModel& m = model();
    const auto key = drag.next_key(m.xor_rectangle(), m.width() - 1, m.height() - 1);
    if (key) model().push_key(*key);
    return key.has_value();
  }

  bool in_zoom_box() const { return !replaying() && model().xor_rectangle().drawn; }

  PcPoint mouse_point(int x, int y) const {
    return screen_point(picture, model().width(), model().height(), x, y);
  }

  // Over the zoom box the cursor is a cross: a drag there sizes and moves the box.
  void show_cursor_kind() {
    const bool cross = in_zoom_box();
    if (cross == crosshair_shown) return;
    crosshair_shown = cross;
    if (cross && crosshair == nullptr)
      crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    SDL_SetCursor(cross && crosshair ? crosshair : SDL_GetDefaultCursor());
  }

  // Handles one event; true when the window must be shown again.
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && in_zoom_box()) {
          drag.stop();
          drag_from = mouse_point(event.button.x, event.button.y);
        }
        return false;
      case SDL_MOUSEBUTTONUP: {
        if (event.button.button != SDL_BUTTON_LEFT || !drag_from) return false;
        const PcPoint from = *drag_from, to = mouse_point(event.button.x, event.button.y);
        drag_from.reset();
        if (!in_zoom_box()) return false;
        if (std::abs(to.x - from.x) >= 2 || std::abs(to.y - from.y) >= 2) {
          drag.start(from, to);
        } else if (event.button.clicks == 2) {
          push(PcKey::character(13));
        }
        return false;
      }
      case SDL_MOUSEWHEEL:
        if (in_zoom_box() && event.wheel.y != 0) {
          const int y =
              event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
          push(PcKey::character(static_cast<std::uint8_t>(wheel_key(y))));
        }
        return false;
      case SDL_DROPFILE: {
        const std::string file = event.drop.file != nullptr ? event.drop.file : "";
        SDL_free(event.drop.file);
        if (!file.empty()) drop(file);
        return true;
      }
      case SDL_QUIT:
        close_and_exit();
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            full_repaint = true;
            settle_until = Clock::now() + kSettleTime;
            return true;
          default:
            return false;
        }
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = event.key.keysym;
        const SystemKey system = system_key(k.scancode, k.mod);
        if (system != SystemKey::kNone) {
          text_owned = true;
          if (event.key.repeat) return false;
          if (system == SystemKey::kPrintScreen) {
            save_screenshot();
            return false;
          }
          if (system == SystemKey::kSavePicture) {
            save_picture();
            return false;
          }
          toggle_full_screen();
          return true;
        }
        if (alt_entry.press(key_id(k.scancode), k.mod & KMOD_ALT)) {
          text_owned = true;
          return false;
        }
        drag.stop();  // a key typed ends a drag's keys
        const auto press = key_press(k.scancode, k.sym, k.mod);
        text_owned = press.has_value();
        if (press) push(*press);
        return false;
      }
      case SDL_KEYUP:
        if (const auto code = alt_entry.release(key_id(event.key.keysym.scancode))) {
          if (!replaying()) model().push_key(*code);
        }
        return false;
      case SDL_TEXTINPUT:
        if (!text_owned && !replaying())
          for (const std::uint8_t code : text_keys(event.text.text)) model().push_key(code);
        return false;
      default:
        return false;
    }
  }

  // Takes events until one queues a key, so that keys typed ahead reach the program one at
  // a time, each with the screen it saw (Print Screen after a key shows that key's effect).
  bool take_events() {
    bool show = false;
    SDL_Event event;
    while (!model().key_queued() && SDL_PollEvent(&event)) show |= handle(event);
    return show;
  }

  // The replay's next key for a program waiting for one; shots and pictures in the script
  // are for zintavor-headless and are passed over.
  bool replay_key() {
    while (replaying()) {
      const ScriptItem& item = options.replay[replay_next++];
      replay_polls = 0;
      if (item.kind == ScriptItem::kKey) {
        model().push_key(item.value);
        ++replayed_unread;
        return true;
      }
    }
    return false;
  }

  void replay_poll() {
    if (!replaying() || options.replay[replay_next].kind != ScriptItem::kPending) return;
    if (replay_polls++ < options.replay[replay_next].value) return;
    replay_polls = 0;
    model().push_key(options.replay[replay_next + 1].value);
    ++replayed_unread;
    replay_next += 2;
  }

  // How long the wait for a key may sleep before the window has something to do.
  int wait_timeout(Clock::time_point now) const {
    Clock::time_point wake = Clock::time_point::max();
    if (!model().graphics_open()) {
      wake = now + (kCursorBlink - (now - epoch) % kCursorBlink);
    }
    if (!notice.empty()) wake = std::min(wake, notice_until);
    if (now < settle_until) wake = std::min(wake, now + kSettleCheck);
    if (wake == Clock::time_point::max()) return -1;
    return std::max(1, static_cast<int>(std::chrono::ceil<milliseconds>(wake - now).count()));
  }
};

std::unique_ptr<SdlWindow> SdlWindow::open(PixelCounter pixels_iterated, WindowOptions options,
                                           std::string* error) {
  // The program has its own main; SDL's replacement of it is not linked.
  SDL_SetMainReady();
  const bool driver_requested = std::getenv("SDL_VIDEODRIVER") != nullptr;
#ifndef _WIN32
  // Without a display server SDL would fall back to drawing off screen, unseen; only a
  // driver asked for by name is taken as it comes. Windows always has its own driver.
  if (!driver_requested) {
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) {
      *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return nullptr;
    }
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
#endif
  // A desktop program, not a game: the screen saver may run, the compositor stays on.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window is painted in memory and sent region by region: no GPU context needed.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (!driver_requested && (driver == "offscreen" || driver == "dummy")) {
    SDL_Quit();
    *error = "no display server answered";
    return nullptr;
  }
  std::atexit(SDL_Quit);  // the fatal exit of the graphics library leaves through here
  auto impl = std::make_unique<Impl>();
  impl->pixels_iterated = pixels_iterated;
  impl->options = std::move(options);

  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = window_scale(usable.w, usable.h);
  impl->title = title_text_mode();
  impl->window =
      SDL_CreateWindow(impl->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, 320, 240);
  if (impl->options.fullscreen) impl->set_full_screen(true);
  impl->settle_until = Clock::now() + kSettleTime;
  SDL_StartTextInput();
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

void SdlWindow::wait_for_key() {
  Impl& d = *impl_;
  if (d.drawing) {
    d.finish_drawing(false);
    d.present(Clock::now());
    d.count_frame();  // the finished picture
  }
  d.waiting = true;
  auto now = Clock::now();
  if (d.replay_key()) {
    // Full speed: the screen is shown as the keys go by, without waiting for the display.
    if (now >= d.next_present) {
      d.present(now);
      d.next_present = now + kDrawingFrame;
    }
    d.waiting = false;
    return;
  }
  d.replay_done();
  // A drag types its keys one a wait, each chosen from the box the last one left.
  if (d.drag.active()) d.take_events();
  if (!Impl::model().key_queued() && d.drag_key()) {
    if (now >= d.next_present) {
      d.present(now);
      d.next_present = now + kDrawingFrame;
    }
    d.waiting = false;
    return;
  }
  d.show_cursor_kind();
  d.present(now);
  while (!Impl::model().key_queued()) {
    if (d.dropped) d.reopen();
    bool show = d.take_events();
    if (d.dropped) d.reopen();
    if (Impl::model().key_queued()) break;
    now = Clock::now();
    const int timeout = d.wait_timeout(now);
    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (got) show |= d.handle(event);
    if (d.dropped) d.reopen();
    if (!Impl::model().key_queued() && d.drag_key()) break;
    now = Clock::now();
    if (!d.notice.empty() && now >= d.notice_until) d.clear_notice();
    if (now < d.settle_until) d.ensure_canvas();  // a late change of size repaints it all
    // Only the cursor's cell changes with its blink, and only it is sent.
    if (show || d.full_repaint || !Impl::model().graphics_open()) d.present(now);
  }
  if (d.show_kept) {
    d.show_kept = false;
    d.full_repaint = true;
  }
  d.waiting = false;
}

void SdlWindow::poll() {
  Impl& d = *impl_;
  const auto now = Clock::now();
  ScreenModel& m = Impl::model();
  const bool had_key = m.key_queued();
  if (!d.drawing && !d.picture_done && m.graphics_open()) {
    d.start_drawing(now);
    d.first_frame_due = d.full_repaint || !d.shown_valid;
  } else if (d.first_frame_due && now >= d.drawing_start + kFirstFrame) {
    // The new mode shows at once, as the cleared screen: cheap, and by now the drawing runs
    // (on every worker) without waiting for it.
    d.first_frame_due = false;
    d.present(now, true);
    d.count_frame();
  }
  d.replay_poll();
  if (now >= d.next_event_check) {
    d.next_event_check = now + kEventCheck;
    d.take_events();
  }
  if (d.options.record) d.options.record->polled(!had_key && m.key_queued());
  if (d.options.journal) d.options.journal->polled(!had_key && m.key_queued());
  if (m.key_queued()) {
    // The renderer stops at this block and the key waits for the zoom box.
    if (d.drawing) d.finish_drawing(true);
    return;
  }
  if (d.drawing && now >= d.next_present) {
    if (!d.notice.empty() && now >= d.notice_until) d.clear_notice();
    const std::size_t drawn = d.present(now);
    d.count_frame();
    d.set_title(title_drawing(m.width(), m.height(), drawn));
    d.next_present = now + kDrawingFrame;
  }
}

void SdlWindow::mode_changed() {
  Impl& d = *impl_;
  d.drawing = false;
  d.picture_done = false;
  d.mode_change_time = Clock::now();
  d.pacing = {};
  d.full_repaint = true;
  d.set_title(d.mode_title());
}

bool SdlWindow::counts_key_polls() const {
  // Every session is logged for the pictures it saves (and recorded when asked), and a
  // logged key must stop a drawing where a replay of it will: in the one-thread order.
  return true;
}

void SdlWindow::show(bool everything) {
  impl_->full_repaint |= everything;
  impl_->present(Clock::now());
}

SdlWindow::Pacing SdlWindow::pacing() const { return impl_->pacing; }

void SdlWindow::output(std::string_view bytes) {
  Impl& d = *impl_;
  if (!d.options.echo) return;
  std::string text;
  // Text placed elsewhere on the screen starts a line of its own in the terminal.
  const std::uint32_t placements = Impl::model().cursor_placements();
  if (d.echo_line_open && placements != d.echo_placements) text = "\n";
  d.echo_placements = placements;
  text += cp437_to_utf8(bytes);
  if (!bytes.empty()) d.echo_line_open = bytes.back() != '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SdlWindow::key_read(int code) {
  Impl& d = *impl_;
  const bool replayed = d.replayed_unread > 0;
  if (replayed) --d.replayed_unread;
  // A recording that continues the replayed file has those keys already.
  if (d.options.record)
    d.options.record->key_read(code, !(replayed && d.options.record_continues_replay));
  if (d.options.journal) d.options.journal->key_read(code);
}

void SdlWindow::program_ended() {
  Impl& d = *impl_;
  if (d.options.echo) {
    if (d.echo_line_open) std::fputs("\n", stdout);
    std::fflush(stdout);
    return;
  }
  // What stayed on the screen when the program ended, without the blank rows below it.
  const ScreenModel& m = Impl::model();
  std::string text = text_screen_utf8(m.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows);
  while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
    text.pop_back();
  if (text == "\n") text.clear();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zin
