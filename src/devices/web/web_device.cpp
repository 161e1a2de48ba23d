#include "devices/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "devices/shared/drawing_progress.h"
#include "devices/shared/help_overlay.h"
#include "devices/shared/pc_keyboard.h"
#include "devices/shared/presentation.h"
#include "devices/shared/screen_capture.h"
#include "devices/shared/title_line.h"
#include "devices/shared/zoom_drag.h"
#include "devices/web/web_keys.h"
#include "host/messages.h"
#include "pc/cp437.h"
#include "pc/screen_model.h"
#include "session/journal.h"
#include "session/key_feed.h"
#include "session/script.h"
#include "session/session_log.h"
#include "session/session_recorder.h"

namespace zin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

#ifdef __EMSCRIPTEN_PTHREADS__
constexpr bool kThreaded = true;
constexpr auto kFrame = milliseconds(33);
#else
constexpr bool kThreaded = false;
// Each frame hands the page's thread back to the browser, which costs a few ms.
constexpr auto kFrame = milliseconds(100);
#endif
constexpr auto kFirstFrame = milliseconds(100);
// While a picture is drawn, making frames may take at most this share of the time.
constexpr double kPresentShare = 0.03;

// One picture of the screen in RGBA, for the page to put on its canvas.
struct Frame {
  std::vector<std::uint32_t> rgba;
  int width = 0;
  int height = 0;
};

class WebDevice final : public Device {
 public:
  explicit WebDevice(PixelCounter counter) : progress_(counter) {}

  void wait_for_key() override;
  void poll() override;
  void mode_changed() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;
  void key_read(int code) override;
  void program_ending(int status) override;

  // The page's side.
  bool type(std::string_view text, std::string* error);
  bool key_down(const char* code, char32_t character, int modifiers);
  void key_up(const char* code);
  bool idle();
  // The mouse over the canvas, (x, y) in a canvas of `w` by `h` pixels that is the 4:3
  // picture: taken at the program's next wait, and only in a zoom box.
  void mouse_drag(int x0, int y0, int x1, int y1, int w, int h);
  void mouse_wheel(int notches);
  void mouse_double();
  bool in_zoom_box() const { return zoom_box_.load(std::memory_order_relaxed); }
  bool has_waited() {
    std::lock_guard lock(mutex_);
    return waited_;
  }
  std::string session() {
    std::lock_guard lock(mutex_);
    return session_;
  }
  std::string status() {
    std::lock_guard lock(mutex_);
    titles_.expire(Clock::now());
    return titles_.text(!help_opened_);
  }
  // A notice of the page's own (a download, a copied link) or the PC's, beside the status.
  void notice(const std::string& text) override {
    std::lock_guard lock(mutex_);
    titles_.notice(text, Clock::now());
  }
  // The help overlay's lines for the screen shown; the status stops offering F1.
  std::string help() {
    std::lock_guard lock(mutex_);
    help_opened_ = true;
    std::string text;
    for (const std::string& line : help_lines(shown_, HelpSurface::kPage, video_mode_))
      text += line + '\n';
    return text;
  }
  std::string ending() {
    std::lock_guard lock(mutex_);
    return ending_;
  }
  void ended(int status);
  int exit_status() {
    std::lock_guard lock(mutex_);
    return ended_ ? exit_status_ : -1;
  }

  std::mutex frame_mutex;  // held by the page while it copies the front frame
  Frame frames[2];
  int front = 0;
  std::atomic<unsigned> generation{0};

 private:
  static ScreenModel& model() { return ScreenModel::instance(); }
  bool take_mouse_key_locked();
  std::size_t publish(Clock::time_point now);
  void set_status(std::string text) {
    std::lock_guard lock(mutex_);
    titles_.set(std::move(text));
  }
  // What the page's help and Caps Lock notice need, read on the program's thread.
  void note_screen() {
    const ShownScreen screen = shown_screen();
    const bool typing = model().typing_line();
    std::string mode = chosen_video_mode();
    std::lock_guard lock(mutex_);
    shown_ = screen;
    typing_line_ = typing;
    video_mode_ = std::move(mode);
  }
  std::string mode_status() const {
    return model().graphics_open() ? title_mode(model().width(), model().height())
                                   : title_text_mode();
  }
  void wake() {
    if constexpr (kThreaded) wake_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Typed or linked scripts, and the keyboard's keys behind them; only the program's thread
  // gives their keys to the screen model, so the recording counts the kbhit that saw each.
  KeyFeed feed_;
  SessionScript recording_;
  bool waiting_ = false;
  bool waited_ = false;
  bool ended_ = false;
  int exit_status_ = 0;
  std::string session_;
  TitleLine titles_;
  bool help_opened_ = false;
  ShownScreen shown_ = ShownScreen::kOtherText;
  bool typing_line_ = false;
  std::string video_mode_;
  std::string ending_;
  AltKeypadEntry alt_entry_;
  struct MouseAction {
    enum Kind { kDrag, kWheel, kDouble } kind;
    PcPoint a{}, b{};
    int notches = 0;
  };
  std::deque<MouseAction> mouse_;
  ZoomDrag drag_;
  std::atomic<bool> zoom_box_{false};

  // The program thread's own.
  ScreenCapture capture_{ScreenCapture::Colours::kRgba};
  DrawingProgress progress_;
  Clock::time_point next_present_;
  double present_seconds_ = 0;
};

WebDevice* device = nullptr;

std::size_t WebDevice::publish(Clock::time_point now) {
  capture_.take(now);
  const int w = capture_.width();
  const int h = capture_.height();
  // Only the program thread writes frames; the page reads the front one under the lock.
  Frame& back = frames[1 - front];
  back.width = w;
  back.height = h;
  back.rgba.resize(static_cast<std::size_t>(w) * h);
  const std::size_t drawn =
      convert_pixels(capture_.indices().data(), w, h, capture_.table(), back.rgba.data(), w * 4);
  {
    std::lock_guard lock(frame_mutex);
    front = 1 - front;
    generation.fetch_add(1, std::memory_order_release);
  }
  return drawn;
}

// On the program's thread, at a wait: the mouse's actions become the zoom box's keys, typed
// ones (behind nothing: the mouse counts only once a replay is over).
bool WebDevice::take_mouse_key_locked() {
  const bool zoom = feed_.empty() && model().xor_rectangle().drawn;
  while (!mouse_.empty()) {
    const MouseAction action = mouse_.front();
    mouse_.pop_front();
    if (!zoom) continue;
    if (action.kind == MouseAction::kDrag) {
      drag_.start(action.a, action.b);
    } else {
      model().push_key(action.kind == MouseAction::kWheel ? wheel_key(action.notches) : 13);
      return true;
    }
  }
  if (!zoom) drag_.stop();
  const auto key =
      drag_.next_key(model().xor_rectangle(), model().width() - 1, model().height() - 1);
  if (key) model().push_key(*key);
  return key.has_value();
}

void WebDevice::wait_for_key() {
  if (progress_.drawing()) set_status(progress_.finish(false));
  note_screen();
  zoom_box_.store(model().xor_rectangle().drawn, std::memory_order_relaxed);
  auto now = Clock::now();
  publish(now);
  std::unique_lock lock(mutex_);
  while (!model().key_queued()) {
    if (const auto key = feed_.key_at_wait()) {
      model().push_key(key->code);
      break;
    }
    if (take_mouse_key_locked()) break;
    waiting_ = true;
    waited_ = true;
    const bool text = !model().graphics_open();
    const auto blink = capture_.next_blink(now);
    if constexpr (kThreaded) {
      if (text) {
        wake_.wait_until(lock, blink);
      } else {
        wake_.wait(lock);
      }
    } else {
      lock.unlock();
      emscripten_sleep(10);
      lock.lock();
    }
    waiting_ = false;
    if (text) {
      const auto later = Clock::now();
      if (later >= blink) {
        lock.unlock();
        publish(later);
        lock.lock();
      }
      now = later;
    }
  }
  waiting_ = false;
}

void WebDevice::poll() {
  {
    std::lock_guard lock(mutex_);
    const bool had_key = model().key_queued();
    if (const auto key = feed_.key_at_poll()) model().push_key(key->code);
    recording_.polled(!had_key && model().key_queued());
  }
  const auto now = Clock::now();
  ScreenModel& m = model();
  if (progress_.poll(now)) next_present_ = now + kFirstFrame;
  // A stopped renderer asks again on its way out, in the same drawing.
  if (m.key_queued()) {
    if (progress_.drawing()) set_status(progress_.finish(true));
    return;
  }
  if (progress_.drawing() && now >= next_present_) {
    const std::size_t drawn = publish(now);
    set_status(title_drawing(m.width(), m.height(), drawn));
    const auto end = Clock::now();
    present_seconds_ = 0.75 * present_seconds_ + 0.25 * duration<double>(end - now).count();
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        duration<double>(present_seconds_ / kPresentShare));
    next_present_ = end + std::max<Clock::duration>(kFrame, budget);
    // The page's thread shows the frame and takes keys only while the program yields.
    if constexpr (!kThreaded) emscripten_sleep(0);
  }
}

void WebDevice::mode_changed() {
  progress_.mode_changed();
  set_status(mode_status());
  note_screen();
}

void WebDevice::program_ending(int status) {
  publish(Clock::now());
  const ScreenModel& m = model();
  std::lock_guard lock(mutex_);
  titles_.ended(ending_reason(m.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows, status));
  for (const std::string& line : ending_lines(status, last_report(), HelpSurface::kPage))
    ending_ += line + '\n';
}

// Every session is recorded for its link, which must stop a drawing where this one stopped:
// as in the window's recordings, the drawing asks for keys in the one-thread order.
bool WebDevice::counts_key_polls() const { return true; }

void WebDevice::key_read(int code) {
  std::lock_guard lock(mutex_);
  session_ += recording_.key_read(code);
}

// The program's output goes to the browser's console, line by line.
void WebDevice::output(std::string_view bytes) {
  const std::string text = cp437_to_utf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool WebDevice::type(std::string_view text, std::string* error) {
  std::vector<ScriptItem> items;
  if (!parse_script(text, items, *error)) return false;
  std::lock_guard lock(mutex_);
  feed_.add_script(items);
  wake();
  return true;
}

bool WebDevice::key_down(const char* code, char32_t character, int modifiers) {
  const KeyId id = web_key_id(code);
  std::lock_guard lock(mutex_);
  drag_.stop();  // a key typed ends a drag's keys
  if (alt_entry_.press(id, modifiers & kWebAlt)) return true;
  bool handled = false;
  const std::vector<std::uint8_t> codes = web_key_codes(code, character, modifiers, &handled);
  if (codes.size() == 1) {
    if (const auto text =
            caps_lock_notice(shown_, typing_line_, modifiers & kWebCapsLock, codes[0]))
      titles_.notice(*text, Clock::now());
  }
  for (const std::uint8_t c : codes) feed_.add_typed(c);
  if (!codes.empty()) wake();
  return handled;
}

void WebDevice::key_up(const char* code) {
  std::lock_guard lock(mutex_);
  if (const auto c = alt_entry_.release(web_key_id(code))) {
    feed_.add_typed(*c);
    wake();
  }
}

bool WebDevice::idle() {
  std::lock_guard lock(mutex_);
  return ended_ ||
         (waiting_ && feed_.empty() && mouse_.empty() && !drag_.active() && !model().key_queued());
}

void WebDevice::mouse_drag(int x0, int y0, int x1, int y1, int w, int h) {
  int width, height;
  {
    // The size shown is the last frame's, which is the screen the user dragged over.
    std::lock_guard lock(frame_mutex);
    width = frames[front].width;
    height = frames[front].height;
  }
  const Rect picture{0, 0, w, h};
  MouseAction action{MouseAction::kDrag, {}, {}, 0};
  action.a = screen_point(picture, width, height, x0, y0);
  action.b = screen_point(picture, width, height, x1, y1);
  std::lock_guard lock(mutex_);
  mouse_.push_back(action);
  wake();
}

void WebDevice::mouse_wheel(int notches) {
  std::lock_guard lock(mutex_);
  MouseAction action{MouseAction::kWheel, {}, {}, 0};
  action.notches = notches;
  mouse_.push_back(action);
  wake();
}

void WebDevice::mouse_double() {
  std::lock_guard lock(mutex_);
  mouse_.push_back({MouseAction::kDouble, {}, {}, 0});
  wake();
}

void WebDevice::ended(int status) {
  publish(Clock::now());
  std::lock_guard lock(mutex_);
  ended_ = true;
  exit_status_ = status;
}

}  // namespace

int run_web(int (*entry)(), PixelCounter pixels_iterated) {
  static WebDevice web(pixels_iterated);
  device = &web;
  ScreenModel::instance().set_device(&web);
  const int status = entry();
  std::fflush(stdout);
  web.ended(status);
  return status;
}

}  // namespace zin

// The page's calls. Strings returned stay valid until the next call of the same function.
extern "C" {

EMSCRIPTEN_KEEPALIVE int zin_web_started() { return zin::device != nullptr; }

// Queues keys in the headless script syntax; 0 and the reason (zin_web_error) if the text
// breaks it.
std::string web_error;
EMSCRIPTEN_KEEPALIVE int zin_web_type(const char* text) {
  web_error.clear();
  if (zin::device == nullptr) {
    web_error = "the program has not started";
    return 0;
  }
  return zin::device->type(text, &web_error) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* zin_web_error() { return web_error.c_str(); }

// A key pressed: KeyboardEvent.code, the code point of the character it types (or 0), and
// the modifier bits of web_keys.h. 1 when the PC takes the key.
EMSCRIPTEN_KEEPALIVE int zin_web_key_down(const char* code, int character, int modifiers) {
  if (zin::device == nullptr) return 0;
  return zin::device->key_down(code, static_cast<char32_t>(character), modifiers) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void zin_web_key_up(const char* code) {
  if (zin::device != nullptr) zin::device->key_up(code);
}

// 1 once the program waits for a key (or has ended) with nothing queued.
EMSCRIPTEN_KEEPALIVE int zin_web_idle() { return zin::device && zin::device->idle() ? 1 : 0; }
// The status the program returned with, or -1 while it runs (an exit() call the page
// learns from the runtime).
EMSCRIPTEN_KEEPALIVE int zin_web_exit_status() {
  return zin::device ? zin::device->exit_status() : -1;
}
EMSCRIPTEN_KEEPALIVE int zin_web_waited() {
  return zin::device && zin::device->has_waited() ? 1 : 0;
}

// Every key the program has been given, in the headless script syntax.
EMSCRIPTEN_KEEPALIVE const char* zin_web_session() {
  static std::string text;
  text = zin::device ? zin::device->session() : std::string();
  return text.c_str();
}

// Every key the program has read, as a recording writes them ({pending N} included): the
// page's journal, kept in the browser's storage.
EMSCRIPTEN_KEEPALIVE const char* zin_web_session_log() {
  static std::string text;
  text = zin::SessionLog::instance().keys();
  return text.c_str();
}

// A script checked by the script reader: 1, or 0 and the reason (zin_web_error). For a
// picture's session before the page replays it.
EMSCRIPTEN_KEEPALIVE int zin_web_check_script(const char* text) {
  std::vector<zin::ScriptItem> items;
  web_error.clear();
  return zin::parse_script(text, items, web_error) ? 1 : 0;
}

// A journal without its last key, for "Resume the last session"; empty if it is not a script.
EMSCRIPTEN_KEEPALIVE const char* zin_web_resume_text(const char* journal) {
  static std::string text;
  std::vector<zin::ScriptItem> items;
  text = zin::parse_script(journal, items, web_error)
             ? zin::write_script_keys(zin::all_but_last_key(std::move(items)))
             : std::string();
  return text.c_str();
}

// The mouse over the canvas (see WebDevice::mouse_drag).
EMSCRIPTEN_KEEPALIVE void zin_web_mouse_drag(int x0, int y0, int x1, int y1, int w, int h) {
  if (zin::device != nullptr) zin::device->mouse_drag(x0, y0, x1, y1, w, h);
}
EMSCRIPTEN_KEEPALIVE void zin_web_mouse_wheel(int notches) {
  if (zin::device != nullptr) zin::device->mouse_wheel(notches);
}
EMSCRIPTEN_KEEPALIVE void zin_web_mouse_double() {
  if (zin::device != nullptr) zin::device->mouse_double();
}
EMSCRIPTEN_KEEPALIVE int zin_web_in_zoom_box() {
  return zin::device != nullptr && zin::device->in_zoom_box() ? 1 : 0;
}

// A notice of the page's own, shown beside the status for a while.
EMSCRIPTEN_KEEPALIVE void zin_web_notice(const char* text) {
  if (zin::device != nullptr) zin::device->notice(text);
}

// The help overlay's lines for the screen shown, a line feed after each.
EMSCRIPTEN_KEEPALIVE const char* zin_web_help() {
  static std::string text;
  text = zin::device ? zin::device->help() : std::string();
  return text.c_str();
}

// After an end on an error: its status, why and what to do, a line feed after each; else "".
EMSCRIPTEN_KEEPALIVE const char* zin_web_ending() {
  static std::string text;
  text = zin::device ? zin::device->ending() : std::string();
  return text.c_str();
}

// The window title's text: mode, progress, time and count of the last picture.
EMSCRIPTEN_KEEPALIVE const char* zin_web_status() {
  static std::string text;
  text = zin::device ? zin::device->status() : std::string();
  return text.c_str();
}

// The newest frame: lock, read its size and RGBA pixels, unlock.
EMSCRIPTEN_KEEPALIVE unsigned zin_web_frame_generation() {
  return zin::device ? zin::device->generation.load(std::memory_order_acquire) : 0;
}
EMSCRIPTEN_KEEPALIVE void zin_web_frame_lock() { zin::device->frame_mutex.lock(); }
EMSCRIPTEN_KEEPALIVE void zin_web_frame_unlock() { zin::device->frame_mutex.unlock(); }
EMSCRIPTEN_KEEPALIVE int zin_web_frame_width() {
  return zin::device->frames[zin::device->front].width;
}
EMSCRIPTEN_KEEPALIVE int zin_web_frame_height() {
  return zin::device->frames[zin::device->front].height;
}
EMSCRIPTEN_KEEPALIVE const void* zin_web_frame_pixels() {
  return zin::device->frames[zin::device->front].rgba.data();
}

// The screen model as the headless runner's shots give it; for a program that waits.
EMSCRIPTEN_KEEPALIVE int zin_web_graphics() { return zin::ScreenModel::instance().graphics_open(); }
EMSCRIPTEN_KEEPALIVE int zin_web_width() { return zin::ScreenModel::instance().width(); }
EMSCRIPTEN_KEEPALIVE int zin_web_height() { return zin::ScreenModel::instance().height(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zin_web_pixels() {
  return zin::ScreenModel::instance().pixels();
}
EMSCRIPTEN_KEEPALIVE const void* zin_web_palette() {
  return zin::ScreenModel::instance().palette().data();
}
EMSCRIPTEN_KEEPALIVE const char* zin_web_text() {
  static std::string text;
  const zin::ScreenModel& m = zin::ScreenModel::instance();
  text =
      zin::text_screen_utf8(m.text(), zin::ScreenModel::kTextColumns, zin::ScreenModel::kTextRows);
  return text.c_str();
}

// How a picture was made, as "keyword<TAB>value" lines: of the screen as it is now (0), or
// of the last finished picture (1), for the PNG's text chunks.
EMSCRIPTEN_KEEPALIVE const char* zin_web_picture_text(int last) {
  static std::string text;
  const zin::ScreenModel& m = zin::ScreenModel::instance();
  const zin::KeptPicture* picture = m.last_picture();
  const zin::PictureText described =
      last ? (picture ? picture->text : zin::PictureText{}) : m.describe();
  text.clear();
  // A session's line feeds, which scripts ignore, would end its line here: they are left out.
  for (const auto& [key, value] : described) {
    text += key + '\t';
    for (const char c : value)
      if (c != '\n') text += c;
    text += '\n';
  }
  return text.c_str();
}

// The last finished picture (before any zoom box or read-out), for F12; 0 before the first.
EMSCRIPTEN_KEEPALIVE int zin_web_last_width() {
  const zin::KeptPicture* p = zin::ScreenModel::instance().last_picture();
  return p ? p->width : 0;
}
EMSCRIPTEN_KEEPALIVE int zin_web_last_height() {
  const zin::KeptPicture* p = zin::ScreenModel::instance().last_picture();
  return p ? p->height : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zin_web_last_pixels() {
  const zin::KeptPicture* p = zin::ScreenModel::instance().last_picture();
  return p ? p->pixels.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const void* zin_web_last_palette() {
  const zin::KeptPicture* p = zin::ScreenModel::instance().last_picture();
  return p ? p->palette.data() : nullptr;
}

// The text screen as palette indices (640 x 480, text palette), for Print Screen.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zin_web_text_pixels() {
  static std::vector<std::uint8_t> pixels;
  zin::text_screen_shot(pixels);
  return pixels.data();
}
EMSCRIPTEN_KEEPALIVE const void* zin_web_text_palette() { return zin::text_palette().data(); }
EMSCRIPTEN_KEEPALIVE int zin_web_text_width() { return zin::kTextShotWidth; }
EMSCRIPTEN_KEEPALIVE int zin_web_text_height() { return zin::kTextShotHeight; }

}  // extern "C"
