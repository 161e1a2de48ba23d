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

#include "devices/shared/pc_keyboard.h"
#include "devices/shared/presentation.h"
#include "devices/shared/zoom_drag.h"
#include "devices/web/web_keys.h"
#include "pc/cp437.h"
#include "pc/font.h"
#include "pc/screen_model.h"
#include "session/journal.h"
#include "session/script.h"
#include "session/session_log.h"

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
constexpr auto kCursorBlink = milliseconds(114);  // the VGA's, every 8 frames of 70 Hz

// One picture of the screen in RGBA, for the page to put on its canvas.
struct Frame {
  std::vector<std::uint32_t> rgba;
  int width = 0;
  int height = 0;
};

class WebDevice final : public Device {
 public:
  explicit WebDevice(PixelCounter counter) : pixels_iterated_(counter) {}

  void wait_for_key() override;
  void poll() override;
  void mode_changed() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;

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
    return status_;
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
  void push_locked(int code) {
    model().push_key(code);
    append_script_key(session_, code);
  }
  // A typed key: behind a replay that is still running, else to the program.
  void give_locked(std::uint8_t code);
  bool take_script_key_locked();
  bool take_mouse_key_locked();
  std::size_t publish(Clock::time_point now);
  void set_status(std::string text) {
    std::lock_guard lock(mutex_);
    status_ = std::move(text);
  }
  std::string mode_status() const {
    return model().graphics_open() ? title_mode(model().width(), model().height())
                                   : title_text_mode();
  }
  void finish_drawing(bool stopped);
  void wake() {
    if constexpr (kThreaded) wake_.notify_all();
  }

  PixelCounter pixels_iterated_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ScriptItem> script_;  // typed or linked keys, each given when the program waits
  int polls_ = 0;                  // kbhit calls since a {pending N} became the next item
  bool waiting_ = false;
  bool waited_ = false;
  bool ended_ = false;
  int exit_status_ = 0;
  std::string session_;
  std::string status_ = "Zintavor";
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
  ColourTable table_{};
  bool table_is_text_ = false;
  bool table_valid_ = false;
  std::uint32_t table_generation_ = 0;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> text_pixels_ =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  Clock::time_point epoch_ = Clock::now();
  bool drawing_ = false;
  Clock::time_point drawing_start_;
  std::uint64_t iterated_at_start_ = 0;
  Clock::time_point next_present_;
  double present_seconds_ = 0;
};

WebDevice* device = nullptr;

std::size_t WebDevice::publish(Clock::time_point now) {
  const ScreenModel& m = model();
  int w, h;
  const std::uint8_t* source;
  if (m.graphics_open() && m.width() > 0 && m.height() > 0) {
    w = m.width();
    h = m.height();
    m.copy_pixels(indices_);
    source = indices_.data();
    if (!table_valid_ || table_is_text_ || table_generation_ != m.palette_generation()) {
      table_ = colour_table_rgba(m.palette());
      table_is_text_ = false;
      table_generation_ = m.palette_generation();
      table_valid_ = true;
    }
  } else {
    w = kTextPixelWidth;
    h = kTextPixelHeight;
    const bool cursor = ((now - epoch_) / kCursorBlink) % 2 == 0;
    rasterize_text(m.text(), vga_font(kTextCell), m.cursor_column(), m.cursor_row(), cursor,
                   text_pixels_.data());
    source = text_pixels_.data();
    if (!table_valid_ || !table_is_text_) {
      table_ = colour_table_rgba(text_palette());
      table_is_text_ = true;
      table_valid_ = true;
    }
  }
  // Only the program thread writes frames; the page reads the front one under the lock.
  Frame& back = frames[1 - front];
  back.width = w;
  back.height = h;
  back.rgba.resize(static_cast<std::size_t>(w) * h);
  const std::size_t drawn = convert_pixels(source, w, h, table_, back.rgba.data(), w * 4);
  {
    std::lock_guard lock(frame_mutex);
    front = 1 - front;
    generation.fetch_add(1, std::memory_order_release);
  }
  return drawn;
}

bool WebDevice::take_script_key_locked() {
  while (!script_.empty()) {
    const ScriptItem item = script_.front();
    script_.pop_front();
    polls_ = 0;
    // Shots are the headless runner's; a {pending N} the program did not poll for long
    // enough ends here, and its key is given now.
    if (item.kind == ScriptItem::kKey) {
      push_locked(item.value);
      return true;
    }
  }
  return false;
}

// On the program's thread, at a wait: the mouse's actions become the zoom box's keys.
bool WebDevice::take_mouse_key_locked() {
  const bool zoom = script_.empty() && model().xor_rectangle().drawn;
  while (!mouse_.empty()) {
    const MouseAction action = mouse_.front();
    mouse_.pop_front();
    if (!zoom) continue;
    if (action.kind == MouseAction::kDrag) {
      drag_.start(action.a, action.b);
    } else {
      push_locked(action.kind == MouseAction::kWheel ? wheel_key(action.notches) : 13);
      return true;
    }
  }
  if (!zoom) drag_.stop();
  const auto key =
      drag_.next_key(model().xor_rectangle(), model().width() - 1, model().height() - 1);
  if (key) push_locked(*key);
  return key.has_value();
}

void WebDevice::wait_for_key() {
  if (drawing_) finish_drawing(false);
  zoom_box_.store(model().xor_rectangle().drawn, std::memory_order_relaxed);
  auto now = Clock::now();
  publish(now);
  std::unique_lock lock(mutex_);
  while (!model().key_queued()) {
    if (take_script_key_locked()) break;
    if (take_mouse_key_locked()) break;
    waiting_ = true;
    waited_ = true;
    const bool text = !model().graphics_open();
    if constexpr (kThreaded) {
      if (text) {
        const auto since = (now - epoch_) % kCursorBlink;
        wake_.wait_for(lock, kCursorBlink - since);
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
      if ((later - epoch_) / kCursorBlink != (now - epoch_) / kCursorBlink) {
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
    if (!script_.empty() && script_.front().kind == ScriptItem::kPending && script_.size() > 1) {
      if (polls_++ >= script_.front().value) {
        polls_ = 0;
        script_.pop_front();
        const ScriptItem item = script_.front();
        script_.pop_front();
        if (item.kind == ScriptItem::kKey) push_locked(item.value);
      }
    }
  }
  const auto now = Clock::now();
  ScreenModel& m = model();
  // A stopped renderer asks again on its way out: that starts no new picture.
  if (m.key_queued()) {
    if (drawing_) finish_drawing(true);
    return;
  }
  if (!drawing_ && m.graphics_open()) {
    drawing_ = true;
    drawing_start_ = now;
    iterated_at_start_ = pixels_iterated_ ? pixels_iterated_() : 0;
    next_present_ = now + kFirstFrame;
  }
  if (drawing_ && now >= next_present_) {
    const std::size_t drawn = publish(now);
    set_status(title_drawing(m.width(), m.height(), drawn));
    const auto end = Clock::now();
    present_seconds_ = 0.75 * present_seconds_ + 0.25 * duration<double>(end - now).count();
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        duration<double>(present_seconds_ / kPresentShare));
    next_present_ = end + std::max<Clock::duration>(kFrame, budget);
    // The page's thread shows the frame and takes keys only while the program yields.
    if constexpr (!kThreaded) {
      emscripten_sleep(0);
      if (m.key_queued()) finish_drawing(true);
    }
  }
}

void WebDevice::finish_drawing(bool stopped) {
  drawing_ = false;
  const double seconds = duration<double>(Clock::now() - drawing_start_).count();
  const std::uint64_t iterated = pixels_iterated_ ? pixels_iterated_() - iterated_at_start_ : 0;
  set_status(title_drawn(model().width(), model().height(), seconds, iterated, stopped));
}

void WebDevice::mode_changed() {
  drawing_ = false;
  set_status(mode_status());
}

bool WebDevice::counts_key_polls() const {
  // Every session is logged for the pictures it saves and the journal, and a logged key must
  // stop a drawing where a replay of it will: in the one-thread order.
  return true;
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
  script_.insert(script_.end(), items.begin(), items.end());
  wake();
  return true;
}

void WebDevice::give_locked(std::uint8_t code) {
  if (!script_.empty()) {
    script_.push_back({ScriptItem::kKey, code, {}});
  } else {
    push_locked(code);
  }
}

bool WebDevice::key_down(const char* code, char32_t character, int modifiers) {
  const KeyId id = web_key_id(code);
  std::lock_guard lock(mutex_);
  drag_.stop();  // a key typed ends a drag's keys
  if (alt_entry_.press(id, modifiers & kWebAlt)) return true;
  bool handled = false;
  const std::vector<std::uint8_t> codes = web_key_codes(code, character, modifiers, &handled);
  for (const std::uint8_t c : codes) give_locked(c);
  if (!codes.empty()) wake();
  return handled;
}

void WebDevice::key_up(const char* code) {
  std::lock_guard lock(mutex_);
  if (const auto c = alt_entry_.release(web_key_id(code))) {
    give_locked(*c);
    wake();
  }
}

bool WebDevice::idle() {
  std::lock_guard lock(mutex_);
  return ended_ || (waiting_ && script_.empty() && mouse_.empty() && !drag_.active() &&
                    !model().key_queued());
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

// The text screen as palette indices (640 x 400, text palette), for Print Screen.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zin_web_text_pixels() {
  static std::vector<std::uint8_t> pixels(static_cast<std::size_t>(zin::kTextPixelWidth) *
                                          zin::kTextPixelHeight);
  const zin::ScreenModel& m = zin::ScreenModel::instance();
  zin::rasterize_text(m.text(), zin::vga_font(zin::kTextCell), 0, 0, false, pixels.data());
  return pixels.data();
}
EMSCRIPTEN_KEEPALIVE const void* zin_web_text_palette() { return zin::text_palette().data(); }
EMSCRIPTEN_KEEPALIVE int zin_web_text_width() { return zin::kTextPixelWidth; }
EMSCRIPTEN_KEEPALIVE int zin_web_text_height() { return zin::kTextPixelHeight; }

}  // extern "C"
