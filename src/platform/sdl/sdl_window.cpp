#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"
#include "platform/file_writer.h"
#include "platform/font.h"
#include "platform/png_writer.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/presentation.h"

namespace zin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

constexpr auto kFrame = std::chrono::microseconds(16667);  // at most 60 pictures a second
// A picture done sooner than this appears when it is done; showing it half-drawn would
// only slow it down.
constexpr auto kFirstFrame = milliseconds(100);
constexpr auto kEventCheck = milliseconds(4);  // a key stops drawing within a few ms
// While a picture is drawn, presenting may take at most this share of the time.
constexpr double kPresentShare = 0.02;
// The VGA blinks its cursor every 8 frames of 70 Hz.
constexpr auto kCursorBlink = milliseconds(114);
constexpr int kTextCell = 16;

}  // namespace

struct SdlWindow::Impl {
  PixelCounter pixels_computed = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* stream = nullptr;  // the screen in ARGB, one texel per PC pixel
  int stream_w = 0, stream_h = 0;
  SDL_Texture* enlarged = nullptr;  // the first stage of sharp bilinear scaling
  int enlarged_w = 0, enlarged_h = 0;
  bool targets = false;  // whether the renderer can draw into textures
  bool vsync = true;

  ColourTable table{};
  bool table_is_text = false;
  std::uint32_t table_generation = 0;
  bool table_valid = false;
  std::vector<std::uint8_t> text_pixels = std::vector<std::uint8_t>(
      static_cast<std::size_t>(kTextPixelWidth) * ScreenModel::kTextRows * kTextCell);
  std::vector<std::uint8_t> frame;  // the graphics pixels, copied while workers may draw
  Clock::time_point epoch = Clock::now();

  bool drawing = false;
  Clock::time_point drawing_start;
  std::uint64_t computed_at_start = 0;
  Clock::time_point next_event_check;
  Clock::time_point next_present;
  double present_seconds = 0;  // recent cost of one picture update, smoothed

  std::string title;
  bool fullscreen = false;
  bool text_owned = false;  // the last key press gave its own codes: drop its text
  AltKeypadEntry alt_entry;

  ~Impl() {
    if (enlarged) SDL_DestroyTexture(enlarged);
    if (stream) SDL_DestroyTexture(stream);
    if (renderer) SDL_DestroyRenderer(renderer);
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

  void drop_textures() {
    if (enlarged) SDL_DestroyTexture(enlarged);
    if (stream) SDL_DestroyTexture(stream);
    enlarged = stream = nullptr;
    stream_w = stream_h = enlarged_w = enlarged_h = 0;
  }

  bool ensure_texture(SDL_Texture*& texture, int& tw, int& th, int w, int h, int access,
                      SDL_ScaleMode scale) {
    if (texture && tw == w && th == h) return true;
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    tw = texture ? w : 0;
    th = texture ? h : 0;
    if (texture) SDL_SetTextureScaleMode(texture, scale);
    return texture != nullptr;
  }

  // The screen as it is now; returns how many of its pixels are drawn (non-zero).
  std::size_t present(Clock::time_point now) {
    const ScreenModel& m = model();
    int w, h;
    const std::uint8_t* indices;
    if (m.graphics_open() && m.width() > 0 && m.height() > 0) {
      w = m.width();
      h = m.height();
      m.copy_pixels(frame);
      indices = frame.data();
      if (!table_valid || table_is_text || table_generation != m.palette_generation()) {
        table = colour_table(m.palette());
        table_is_text = false;
        table_generation = m.palette_generation();
        table_valid = true;
      }
    } else {
      w = kTextPixelWidth;
      h = ScreenModel::kTextRows * kTextCell;
      rasterize_text(m.text(), vga_font(kTextCell), m.cursor_column(), m.cursor_row(),
                     cursor_visible(now), text_pixels.data());
      indices = text_pixels.data();
      if (!table_valid || !table_is_text) {
        table = colour_table(text_palette());
        table_is_text = true;
        table_valid = true;
      }
    }

    std::size_t drawn = 0;
    if (!ensure_texture(stream, stream_w, stream_h, w, h, SDL_TEXTUREACCESS_STREAMING,
                        SDL_ScaleModeNearest))
      return drawn;
    void* texels;
    int pitch;
    if (SDL_LockTexture(stream, nullptr, &texels, &pitch) == 0) {
      drawn = convert_pixels(indices, w, h, table, texels, pitch);
      SDL_UnlockTexture(stream);
    }

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    const Rect r = letterbox_4x3(out_w, out_h);
    const SDL_Rect dest{r.x, r.y, r.w, r.h};
    const Prescale k = sharp_prescale(w, h, r.w, r.h);
    const bool exact = k.x * w == r.w && k.y * h == r.h;
    SDL_Texture* shown = stream;
    // Whole multiples need no second stage, and a factor of 1 no first one.
    SDL_SetTextureScaleMode(stream, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (targets && !exact && (k.x > 1 || k.y > 1) &&
        ensure_texture(enlarged, enlarged_w, enlarged_h, k.x * w, k.y * h, SDL_TEXTUREACCESS_TARGET,
                       SDL_ScaleModeLinear)) {
      SDL_SetTextureScaleMode(stream, SDL_ScaleModeNearest);
      SDL_SetRenderTarget(renderer, enlarged);
      SDL_RenderCopy(renderer, stream, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      shown = enlarged;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, shown, nullptr, &dest);
    SDL_RenderPresent(renderer);
    return drawn;
  }

  void set_vsync(bool on) {
    if (on == vsync) return;
    vsync = on;
    SDL_RenderSetVSync(renderer, on ? 1 : 0);
  }

  void start_drawing(Clock::time_point now) {
    drawing = true;
    drawing_start = now;
    computed_at_start = pixels_computed ? pixels_computed() : 0;
    next_present = now + kFirstFrame;
    // Waiting for the display's refresh would hold up the renderer.
    set_vsync(false);
  }

  void finish_drawing(bool stopped) {
    drawing = false;
    set_vsync(true);
    const double seconds = duration<double>(Clock::now() - drawing_start).count();
    const std::uint64_t computed = pixels_computed ? pixels_computed() - computed_at_start : 0;
    set_title(title_drawn(model().width(), model().height(), seconds, computed, stopped));
  }

  void save_screenshot() {
    const ScreenModel& m = model();
    std::vector<std::uint8_t> pixels;
    int width = kTextPixelWidth, height = ScreenModel::kTextRows * kTextCell;
    const std::array<Rgb6, 256>* palette = &text_palette();
    if (m.graphics_open()) {
      m.copy_pixels(pixels);
      width = m.width();
      height = m.height();
      palette = &m.palette();
    } else {
      pixels.resize(text_pixels.size());
      rasterize_text(m.text(), vga_font(kTextCell), 0, 0, false, pixels.data());
    }
    std::string error;
    const auto path = write_numbered_file(
        ".", "zintavor", ".png",
        [&](std::FILE* file) {
          return encode_indexed_png(file, width, height, pixels.data(), *palette);
        },
        &error);
    if (path.empty())
      std::fprintf(stderr, "zintavor: cannot save a screenshot: %s\n", error.c_str());
    set_title(title_saved(mode_title(),
                          path.empty() ? "a screenshot: " + error : path.filename().string(),
                          !path.empty()));
  }

  void toggle_full_screen() {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  [[noreturn]] void close_and_exit() {
    // Closing the window ends the program at once: no destructors run under a renderer
    // that may still be drawing.
    std::fflush(nullptr);
    enlarged = stream = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    std::_Exit(0);
  }

  void push(const PcKey& key) {
    for (int i = 0; i < key.count; ++i) model().push_key(key.codes[i]);
  }

  // Handles one event; true when the window must be shown again.
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        close_and_exit();
      case SDL_WINDOWEVENT:
        return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      case SDL_RENDER_DEVICE_RESET:
        drop_textures();
        return true;
      case SDL_RENDER_TARGETS_RESET:
        return true;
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
          toggle_full_screen();
          return true;
        }
        if (alt_entry.press(k.scancode, k.mod)) {
          text_owned = true;
          return false;
        }
        const auto press = key_press(k.scancode, k.sym, k.mod);
        text_owned = press.has_value();
        if (press) push(*press);
        return false;
      }
      case SDL_KEYUP:
        if (const auto code = alt_entry.release(event.key.keysym.scancode)) model().push_key(*code);
        return false;
      case SDL_TEXTINPUT:
        if (!text_owned)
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
};

std::unique_ptr<SdlWindow> SdlWindow::open(PixelCounter pixels_computed, std::string* error) {
  // Without a display server SDL would fall back to drawing off screen, unseen; only a
  // driver asked for by name is taken as it comes.
  const bool driver_requested = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!driver_requested) {
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) {
      *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return nullptr;
    }
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // A desktop program, not a game: the screen saver may run, the compositor stays on.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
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
  impl->pixels_computed = pixels_computed;

  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = window_scale(usable.w, usable.h);
  impl->title = title_text_mode();
  impl->window =
      SDL_CreateWindow(impl->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl->window) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, 320, 240);
  impl->renderer =
      SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    *error = SDL_GetError();
    return nullptr;
  }
  impl->targets = SDL_RenderTargetSupported(impl->renderer);
  SDL_StartTextInput();
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

void SdlWindow::wait_for_key() {
  Impl& d = *impl_;
  if (d.drawing) d.finish_drawing(false);
  auto now = Clock::now();
  d.present(now);
  while (!Impl::model().key_queued()) {
    bool show = d.take_events();
    if (Impl::model().key_queued()) break;
    int timeout = -1;
    now = Clock::now();
    if (!Impl::model().graphics_open()) {
      const auto since = (now - d.epoch) % kCursorBlink;
      timeout = static_cast<int>(std::chrono::ceil<milliseconds>(kCursorBlink - since).count());
    }
    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (got) show |= d.handle(event);
    now = Clock::now();
    if (show || timeout >= 0) d.present(now);
  }
}

void SdlWindow::poll() {
  Impl& d = *impl_;
  const auto now = Clock::now();
  ScreenModel& m = Impl::model();
  if (!d.drawing && m.graphics_open()) d.start_drawing(now);
  if (now >= d.next_event_check) {
    d.next_event_check = now + kEventCheck;
    d.take_events();
  }
  if (m.key_queued()) {
    // The renderer stops at this block and the key waits for the zoom box.
    if (d.drawing) d.finish_drawing(true);
    return;
  }
  if (d.drawing && now >= d.next_present) {
    const std::size_t drawn = d.present(now);
    d.set_title(title_drawing(m.width(), m.height(), drawn));
    const auto end = Clock::now();
    d.present_seconds = 0.75 * d.present_seconds + 0.25 * duration<double>(end - now).count();
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        duration<double>(d.present_seconds / kPresentShare));
    d.next_present = end + std::max<Clock::duration>(kFrame, budget);
  }
}

void SdlWindow::mode_changed() {
  Impl& d = *impl_;
  if (d.drawing) {
    d.drawing = false;
    d.set_vsync(true);
  }
  d.set_title(d.mode_title());
}

void SdlWindow::show() { impl_->present(Clock::now()); }

void SdlWindow::output(std::string_view bytes) {
  const std::string text = cp437_to_utf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zin
