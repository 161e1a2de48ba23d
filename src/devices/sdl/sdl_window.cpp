#include "devices/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if ZIN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "devices/sdl/key_translation.h"
#include "devices/sdl/sdl_canvas.h"
#include "devices/sdl/window_place.h"
#include "devices/shared/drawing_progress.h"
#include "devices/shared/help_overlay.h"
#include "devices/shared/presentation.h"
#include "devices/shared/screen_capture.h"
#include "devices/shared/terminal_text.h"
#include "devices/shared/title_line.h"
#include "devices/shared/zoom_drag.h"
#include "host/file_writer.h"
#include "host/messages.h"
#include "host/png_writer.h"
#include "pc/cp437.h"
#include "session/journal.h"
#include "session/key_feed.h"
#include "session/picture_session.h"

namespace zin {

namespace {

using Clock = std::chrono::steady_clock;

// From the window's destruction on, an X error is of no consequence and must not end the
// program with Xlib's status 1: SDL wakes its own wait by a message sent on a second
// connection, which the server may take after the window's destruction and refuse as a bad
// window. Until then an error ends the program as Xlib's own handler does. The handler is set
// before SDL starts: SDL chains to it, and puts it back when it shuts down.
std::atomic<bool> x_errors_ignored{false};

// The display may be lost under the window: its X server ends (a logout, a crash, a dropped
// remote session), or another program destroys the window. Xlib would exit from inside its
// call, and the exit handlers would then shut SDL down over the dead connection, where it
// aborts or spins for good. The program ends at once instead, making no X call again.
#if ZIN_HAVE_X11
[[noreturn]] void end_for_lost_display(const char* why);
std::atomic<unsigned long> x_window{0};  // the window's X id; 0 before it is made
XErrorHandler x_default_handler = nullptr;
int on_x_error(Display* display, XErrorEvent* error) {
  if (x_errors_ignored) return 0;
  // The window lives until we destroy it: a request on it refused as a bad window means
  // that another program destroyed it.
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && error->resourceid != 0 && error->resourceid == x_window)
    end_for_lost_display("another program destroyed the window");
  return x_default_handler(display, error);
}
int on_x_io_error(Display*) { end_for_lost_display("the connection to the X server broke"); }
#endif
void handle_x_errors() {
#if ZIN_HAVE_X11
  if (!x_default_handler) {
    x_default_handler = XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
  }
#endif
}
void ignore_x_errors_from_now() { x_errors_ignored = true; }

// SDL is shut down once: by the window's close, or at exit. An exit called from inside the
// shutdown must not enter it again.
std::atomic<bool> sdl_quitting{false};
void quit_sdl() {
  if (sdl_quitting.exchange(true)) return;
  ignore_x_errors_from_now();
  SDL_Quit();
}
using std::chrono::duration;
using std::chrono::milliseconds;

// While a picture is drawn the window shows it at this pace, which leaves room below 150 ms
// between updates on a busy machine; only what changed is scaled and sent to the display.
constexpr auto kDrawingFrame = milliseconds(80);
// The new mode shows this soon after a drawing starts; a picture done sooner shows when it
// is done, in one frame instead of two.
constexpr auto kFirstFrame = milliseconds(5);
constexpr auto kEventCheck = milliseconds(4);  // a key stops drawing within a few ms
// After a change of size the display server may settle late (window managers, full
// screen): the size is checked again for a while.
constexpr auto kSettleTime = milliseconds(2000);
constexpr auto kSettleCheck = milliseconds(100);

bool modifier_key(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_MODE:
      return true;
    default:
      return false;
  }
}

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

// Screenshots and pictures are encoded and written on a thread of their own, in the order
// asked for, so that big ones keep neither the window nor a close request waiting.
class SaveWorker {
 public:
  struct Job {
    const char* what = "";  // for messages: "a screenshot", "the picture"
    const char* kind = "";  // its script command: "shot", "picture"
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    std::array<Rgb6, 256> palette{};
    PictureText text;
    bool text_screen = false;  // a text screen, which a replay writes as text
    int hold = 0;              // its place in the recording
    int journal_hold = 0;      // and in the journal
  };
  struct Done {
    Job job;  // without its pixels
    std::filesystem::path path;
    std::string error;
  };

  // `wake` is posted to the window's event queue when a save is done; the files go in
  // `folder` (the current one when empty), made when first needed.
  SaveWorker(std::uint32_t wake, std::filesystem::path folder)
      : wake_(wake), folder_(folder.empty() ? "." : std::move(folder)) {}
  ~SaveWorker() { finish(false); }

  // Queues the save; false, and nothing queued, while the copies already waiting hold
  // too much memory: the window never waits for the disk.
  bool add(Job job) {
    const std::lock_guard lock(mutex_);
    if (!jobs_.empty() && queued_bytes_ + job.pixels.size() > kMaxQueuedBytes) return false;
    queued_bytes_ += job.pixels.size();
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
    return true;
  }

  std::vector<Done> take_done() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
  }

  // Ends the thread after every save asked for (`all`), or after only the one being
  // written; the saves not made are given back.
  std::vector<Job> finish(bool all) {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      finish_all_ = all;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    std::vector<Job> left(std::make_move_iterator(jobs_.begin()),
                          std::make_move_iterator(jobs_.end()));
    jobs_.clear();
    return left;
  }

  // For a lost display, from any thread: the save being written is finished, no other is
  // started, and those are given back. The thread is not joined: after a save it may be
  // caught in a call to the lost display.
  std::vector<Job> stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    finish_all_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !writing_; });
    std::vector<Job> left(std::make_move_iterator(jobs_.begin()),
                          std::make_move_iterator(jobs_.end()));
    jobs_.clear();
    return left;
  }

 private:
  static constexpr std::size_t kMaxQueuedBytes = 256u << 20;

  void run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty() || (stopping_ && !finish_all_)) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_bytes_ -= job.pixels.size();
      writing_ = true;
      lock.unlock();
      Done done;
      std::error_code made;
      std::filesystem::create_directories(folder_, made);
      if (made)
        done.error = "cannot make the folder " + folder_.string() + ": " + made.message();
      else
        done.path = write_numbered_file(
            folder_, "zintavor", ".png",
            [&](std::FILE* file) {
              return encode_indexed_png(file, job.w, job.h, job.pixels.data(), job.palette,
                                        job.text);
            },
            &done.error);
      job.pixels = {};
      done.job = std::move(job);
      lock.lock();
      done_.push_back(std::move(done));
      writing_ = false;
      changed_.notify_all();
      lock.unlock();
      SDL_Event event{};
      event.type = wake_;
      SDL_PushEvent(&event);
    }
  }

  std::uint32_t wake_;
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::size_t queued_bytes_ = 0;
  std::vector<Done> done_;
  bool stopping_ = false;
  bool finish_all_ = false;
  bool writing_ = false;
  std::thread thread_;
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
  SDL_Window* window = nullptr;
  WindowOptions options;

  SdlCanvas canvas;
  DrawingProgress progress{nullptr};
  bool first_frame_due = false;  // the cleared screen of a new mode, shown soon after it
  Clock::time_point mode_change_time;
  Clock::time_point last_frame;
  Pacing pacing;
  Clock::time_point next_event_check;
  Clock::time_point next_present;

  std::string title;
  TitleLine titles;
  HelpOverlay help;
  std::thread::id program_thread = std::this_thread::get_id();
  bool fullscreen = false;
  Rect windowed;  // where the window was before it went full screen
  // A window manager that frames a new window moves it by its frame's border: the place
  // asked for is asked again once the window is seen to have moved away from it.
  std::optional<SDL_Point> place_asked;
  Clock::time_point place_asked_until;
  Clock::time_point settle_until;
  bool text_owned = false;  // the last key press gave its own codes: drop its text
  AltKeypadEntry alt_entry;

  // The replay's keys, and the keyboard's behind them.
  mutable KeyFeed feed;
  bool replay_error_said = false;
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

  TerminalText echo;  // --echo: the output as the terminal gets it

  // Saves in progress; made on first use.
  std::unique_ptr<SaveWorker> saves;
  std::uint32_t save_event = static_cast<std::uint32_t>(-1);

  // Held while the recording and the journal are used, never across an SDL call: a lost
  // display takes them over for good from whichever thread met it.
  std::mutex files;

  ~Impl();

  static ScreenModel& model() { return ScreenModel::instance(); }

  // The screen's own line of the title; a notice and the hint to F1 are added to it.
  void set_title(const std::string& line) {
    titles.set(line);
    refresh_title();
  }

  void refresh_title() {
    const std::string text = titles.text(!help.opened_once());
    if (text == title) return;
    title = text;
    SDL_SetWindowTitle(window, title.c_str());
  }

  void notice(const std::string& text) {
    const auto now = Clock::now();
    titles.notice(text, now);
    canvas.show_notice(text, now);
    refresh_title();
  }

  void expire_notice(Clock::time_point now) {
    canvas.expire_notice(now);
    titles.expire(now);
    refresh_title();
  }

  void open_help() {
    help.open(shown_screen(), HelpSurface::kWindow, chosen_video_mode());
    canvas.show_overlay(help.lines(), false);
    refresh_title();
  }

  void close_help() {
    help.close();
    canvas.hide_overlay();
  }

  // Upper-case command letters do nothing, as they always did: with Caps Lock on, say why.
  void check_caps_lock(int code) {
    if (const auto text = caps_lock_notice(shown_screen(), model().typing_line(),
                                           (SDL_GetModState() & KMOD_CAPS) != 0, code))
      notice(*text);
  }

  std::string mode_title() const {
    return model().graphics_open() ? title_mode(model().width(), model().height())
                                   : title_text_mode();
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

  void finish_drawing(bool stopped) { set_title(progress.finish(stopped)); }

  // Asks for a PNG under the next free zintavor-NNNN.png, written off this thread; when it
  // is done the title and a notice say so (also in full screen). `what` names it in
  // messages ("a screenshot", "the picture"); `kind` is its script command for a recording.
  void save_png(const char* what, const char* kind, int w, int h, std::vector<std::uint8_t> pixels,
                const std::array<Rgb6, 256>& palette, const PictureText& text) {
    if (!saves) {
      save_event = SDL_RegisterEvents(1);
      saves = std::make_unique<SaveWorker>(save_event, options.save_folder);
    }
    SaveWorker::Job job;
    job.what = what;
    job.kind = kind;
    job.w = w;
    job.h = h;
    job.pixels = std::move(pixels);
    job.palette = palette;
    job.text = text;
    job.text_screen = std::strcmp(kind, "shot") == 0 && !model().graphics_open();
    {
      const std::lock_guard lock(files);
      const int hold = options.record ? options.record->hold_save(kind, waiting) : 0;
      const int journal_hold = options.journal ? options.journal->hold_save(kind, waiting) : 0;
      job.hold = hold;
      job.journal_hold = journal_hold;
      if (saves->add(std::move(job))) return;
      if (options.record) options.record->resolve_save(hold, std::nullopt);
      if (options.journal) options.journal->resolve_save(journal_hold, std::nullopt);
    }
    const char* why = "still writing the earlier saves";
    std::fprintf(stderr, "zintavor: cannot save %s: %s\n", what, why);
    notice(notice_not_saved(what, why));
  }

  // A finished save's place in the journal and the recording: the name a replay writes, or
  // nothing for a save that failed.
  void record_save(const SaveWorker::Done& done) {
    std::optional<std::string> recorded;
    // A replay writes a text screen as text: under the same number, as .txt.
    if (!done.path.empty())
      recorded =
          done.job.text_screen ? done.path.stem().string() + ".txt" : done.path.filename().string();
    if (options.journal) options.journal->resolve_save(done.job.journal_hold, recorded);
    if (options.record) options.record->resolve_save(done.job.hold, recorded);
  }

  // Says what the saves finished since the last look gave.
  void saves_done() {
    if (!saves) return;
    std::vector<SaveWorker::Done> finished;
    {
      const std::lock_guard lock(files);
      finished = saves->take_done();
      for (const SaveWorker::Done& done : finished) record_save(done);
    }
    for (const SaveWorker::Done& done : finished) {
      const bool ok = !done.path.empty();
      const std::string name = ok ? done.path.filename().string() : std::string(done.job.what);
      if (!ok)
        std::fprintf(stderr, "zintavor: cannot save %s: %s\n", done.job.what, done.error.c_str());
      std::error_code ec;
      const std::string folder =
          ok ? std::filesystem::absolute(done.path, ec).lexically_normal().parent_path().string()
             : "";
      notice(ok ? notice_saved(name, folder) : notice_not_saved(done.job.what, done.error));
    }
    report_journal();
    report_recording();
  }

  // A recording that could not be written stops; the user is told where they look.
  void report_recording() {
    std::optional<std::string> notice;
    {
      const std::lock_guard lock(files);
      if (options.record) notice = options.record->take_stop_notice();
    }
    if (!notice) return;
    std::fprintf(stderr, "zintavor: %s\n", notice->c_str());
    this->notice(*notice);
  }

  // The journal is a help, not the user's file: its failure is said on standard error only.
  void report_journal() {
    std::optional<std::string> notice;
    {
      const std::lock_guard lock(files);
      if (options.journal) notice = options.journal->take_stop_notice();
    }
    if (!notice) return;
    const std::string_view said = *notice;
    const std::string_view prefix = "recording stopped: ";
    const std::string_view why = said.starts_with(prefix) ? said.substr(prefix.size()) : said;
    std::fprintf(stderr, "zintavor: the session journal stopped: %.*s\n",
                 static_cast<int>(why.size()), why.data());
  }

  // Ends the saving: after every save asked for (`all`: the program has ended), or after
  // the one being written (the window was closed); the others are said to be dropped.
  void finish_saves(bool all) {
    if (!saves) return;
    const std::vector<SaveWorker::Job> dropped = saves->finish(all);
    if (!dropped.empty()) {
      std::fprintf(stderr, "zintavor: the window was closed; %zu save%s not made\n", dropped.size(),
                   dropped.size() == 1 ? "" : "s");
    }
    if (window) saves_done();
    saves.reset();
  }

  void save_screenshot() {
    const ScreenModel& m = model();
    std::vector<std::uint8_t> pixels;
    // What the window shows: an opened F12 picture stands over the zoom box it will take.
    // Recorded as the picture it is, so that a replay writes the same file.
    if (const KeptPicture* p = show_kept ? m.last_picture() : nullptr) {
      save_png("a screenshot", "picture", p->width, p->height, p->pixels, p->palette, p->text);
    } else if (m.graphics_open()) {
      m.copy_pixels(pixels);
      save_png("a screenshot", "shot", m.width(), m.height(), std::move(pixels), m.palette(),
               m.describe());
    } else {
      text_screen_shot(pixels);
      save_png("a screenshot", "shot", kTextShotWidth, kTextShotHeight, std::move(pixels),
               text_palette(), text_shot_text(m.describe()));
    }
  }

  void save_picture() {
    const KeptPicture* p = model().last_picture();
    if (p == nullptr) {
      notice(model().mode_undrawn() ? "No picture drawn in this mode" : "No picture to save yet");
      return;
    }
    save_png("the picture", "picture", p->width, p->height, p->pixels, p->palette, p->text);
  }

  // Full screen through the window manager; with none, the window itself covers the display
  // without its border and goes back to where it was.
  void set_full_screen(bool on) {
    if (on && !fullscreen) {
      SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
      SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    }
    fullscreen = on;
    settle_until = Clock::now() + kSettleTime;
    canvas.repaint();
    if (window_manager_runs(window)) {
      SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      // A window that started in full screen goes back where the manager put it, a border
      // away from the place asked for.
      if (!on) {
        place_asked = SDL_Point{windowed.x, windowed.y};
        place_asked_until = settle_until;
      }
      return;
    }
    if (on) {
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

  // The display is lost: the save being written is finished and the others are not made,
  // so that the journal and the recording hold every key read. Makes no X call; any thread.
  void keep_session_files() {
    files.lock();  // for good: the program ends
    if (saves) {
      const std::size_t dropped = saves->stop().size();
      for (const SaveWorker::Done& done : saves->take_done()) record_save(done);
      if (dropped > 0)
        std::fprintf(stderr, "zintavor: %zu save%s not made\n", dropped, dropped == 1 ? "" : "s");
    }
    // Their end writes what waited behind the saves not made.
    options.record.reset();
    options.journal.reset();
  }

  // Where the window stands, for the next run.
  void keep_place() {
    if (!window || !options.place_file) return;
    WindowPlace place;
    place.positioned = true;
    if (fullscreen) {
      place.x = windowed.x, place.y = windowed.y, place.width = windowed.w;
      place.height = windowed.h;
      place.full_screen = true;
    } else {
      SDL_GetWindowPosition(window, &place.x, &place.y);
      SDL_GetWindowSize(window, &place.width, &place.height);
    }
    // What no later run could take (a size below the least) is not kept.
    if (!parse_window_place(window_place_text(place))) return;
    std::string error;
    if (!write_window_place(*options.place_file, place, &error))
      std::fprintf(stderr, "zintavor: could not keep the window's place in %s: %s\n",
                   options.place_file->string().c_str(), error.c_str());
  }

  [[noreturn]] void close_and_exit() {
    // Closing the window ends the program at once: no destructors run under a renderer
    // that may still be drawing.
    finish_saves(false);
    keep_place();
    const int status = output_status(0);
    std::fflush(nullptr);
    window = nullptr;
    canvas.detach();
    quit_sdl();
    std::_Exit(status);
  }

  void give(const FedKey& key) {
    model().push_key(key.code);
    if (!key.typed) ++replayed_unread;
  }

  // Keys typed during a replay wait behind it.
  void type(int code) {
    check_caps_lock(code);
    feed.add_typed(code);
    if (const auto key = feed.typed_key()) give(*key);
  }

  // A replay whose file changed since it was checked ends where it breaks, said once; the
  // keyboard is the user's from there.
  void check_replay() {
    if (replay_error_said || feed.error().empty()) return;
    replay_error_said = true;
    std::fprintf(stderr, "zintavor: %s: %s; the replay ends there\n", options.replay_name.c_str(),
                 feed.error().c_str());
  }

  void push(const PcKey& key) {
    for (int i = 0; i < key.count; ++i) type(key.codes[i]);
  }

  // Script keys (a replay, an opened picture's session) still to come.
  bool replaying() const { return !feed.empty(); }

  void set_show_kept(bool on) {
    if (show_kept == on) return;
    show_kept = on;
    canvas.show_kept(on);
  }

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
    if (!m.graphics_open()) {
      text_screen_shot(pixels);
      if (same_screen(png, kTextShotWidth, kTextShotHeight, pixels.data(), text_palette())) return;
    }
    const KeptPicture* kept = m.last_picture();
    if (kept && same_screen(png, kept->width, kept->height, kept->pixels.data(), kept->palette)) {
      set_show_kept(true);
      return;
    }
    std::fprintf(stderr,
                 "zintavor: %s: its session gives another screen than the picture "
                 "(a palette or driver file changed?)\n",
                 options.opened_name.c_str());
    notice("This screen differs from " + options.opened_name);
  }

  // A picture dropped on the window: opened at the next wait, or refused with a notice and
  // nothing changed.
  void drop(const std::string& file) {
    OpenedPicture picture;
    std::string error;
    if (!open_picture(file, picture, &error, true)) {
      std::fprintf(stderr, "zintavor: %s\n", error.c_str());
      notice("Cannot open " + std::filesystem::path(file).filename().string());
      return;
    }
    // In the title only: the picture about to be shown stays clear.
    titles.notice("Opening " + file, Clock::now());
    refresh_title();
    dropped = std::move(picture);
    dropped_name = file;
  }

  // The dropped picture's session becomes this window's replay, in a session of its own:
  // a new journal, and no more of a recording, which holds the one before.
  [[noreturn]] void reopen() {
    OpenedPicture picture = std::move(*dropped);
    dropped.reset();
    // The saves asked for belong to the session before, its recording and journal.
    finish_saves(true);
    options.opened_name = dropped_name;
    options.replay_name = dropped_name;
    options.opened = std::move(picture.png);
    feed = KeyFeed();
    options.replay = std::move(picture.session);
    feed = KeyFeed(options.replay->reader());
    replay_error_said = false;
    replayed_unread = 0;
    {
      const std::lock_guard lock(files);
      if (options.record) {
        std::fputs("zintavor: a picture was opened: the recording ends with its session\n", stderr);
        options.record.reset();
      }
      if (options.keep_journal) {
        options.journal.reset();
        options.journal = start_session_journal();
      }
    }
    set_show_kept(false);
    drag.stop();
    drag_from.reset();
    progress.mode_changed();
    canvas.repaint();
    waiting = false;
    throw Reopen{};
  }

  // The drag's next key, typed; false when it has none.
  bool drag_key() {
    const ScreenModel& m = model();
    const auto key = drag.next_key(m.xor_rectangle(), m.width() - 1, m.height() - 1);
    if (key) type(*key);
    return key.has_value();
  }

  bool in_zoom_box() const { return !replaying() && model().xor_rectangle().drawn; }

  PcPoint mouse_point(int x, int y) const {
    return screen_point(canvas.picture_area(), model().width(), model().height(), x, y);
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
    if (event.type == save_event) {
      saves_done();
      return false;
    }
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
          case SDL_WINDOWEVENT_MOVED:
            if (place_asked && (fullscreen || Clock::now() >= place_asked_until)) {
              place_asked.reset();
            } else if (place_asked && (event.window.data1 != place_asked->x ||
                                       event.window.data2 != place_asked->y)) {
              SDL_SetWindowPosition(window, place_asked->x, place_asked->y);
              place_asked.reset();
            }
            return false;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            canvas.repaint();
            settle_until = Clock::now() + kSettleTime;
            return true;
          default:
            return false;
        }
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = event.key.keysym;
        const SystemKey system = system_key(k.scancode, k.mod);
        // The help overlay takes the key that closes it: the program never sees it.
        if (help.shown() && !modifier_key(k.scancode)) {
          text_owned = true;
          if (!event.key.repeat) close_help();
          return true;
        }
        if (system == SystemKey::kHelp) {
          text_owned = true;
          if (!event.key.repeat) open_help();
          return false;
        }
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
          type(*code);
        }
        return false;
      case SDL_TEXTINPUT:
        if (!text_owned)
          for (const std::uint8_t code : text_keys(event.text.text)) type(code);
        return false;
      default:
        return false;
    }
  }

  // Takes events until one queues a key, so that keys typed ahead reach the program one at
  // a time, each with the screen it saw (Print Screen after a key shows that key's effect).
  bool take_events() {
    saves_done();  // also without the wake-up event, should SDL have none to spare
    bool show = false;
    SDL_Event event;
    while (!model().key_queued() && SDL_PollEvent(&event)) show |= handle(event);
    return show;
  }

  // What stayed on the screen when the program ended goes to the terminal, without the blank
  // rows below it; with --echo it has had everything already.
  void write_final_screen() {
    if (options.echo) {
      write_standard_output(echo.end());
      return;
    }
    const ScreenModel& m = model();
    std::string text =
        text_screen_utf8(m.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows);
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
      text.pop_back();
    if (text == "\n") text.clear();
    write_standard_output(text);
  }

  // How long the wait for a key may sleep before the window has something to do.
  int wait_timeout(Clock::time_point now) const {
    Clock::time_point wake = Clock::time_point::max();
    if (!model().graphics_open()) wake = canvas.next_blink(now);
    if (const auto until = canvas.notice_until()) wake = std::min(wake, *until);
    if (now < settle_until) wake = std::min(wake, now + kSettleCheck);
    if (wake == Clock::time_point::max()) return -1;
    return std::max(1, static_cast<int>(std::chrono::ceil<milliseconds>(wake - now).count()));
  }
};

namespace {

// The window whose files a lost display completes.
std::atomic<SdlWindow::Impl*> live_window{nullptr};

#if ZIN_HAVE_X11
std::atomic<bool> display_lost{false};

void end_for_lost_display(const char* why) {
  // One thread ends the program; another that meets the lost display meanwhile waits here
  // for the end.
  if (display_lost.exchange(true))
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  std::fprintf(stderr, "zintavor: the display was lost: %s\n", why);
  if (SdlWindow::Impl* window = live_window) window->keep_session_files();
  std::fflush(nullptr);
  std::_Exit(kDisplayLostStatus);
}
#endif

}  // namespace

SdlWindow::Impl::~Impl() {
  finish_saves(true);
  if (crosshair) SDL_FreeCursor(crosshair);
  if (window) {
    keep_place();
    ignore_x_errors_from_now();
    SDL_DestroyWindow(window);
  }
  live_window = nullptr;
}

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
  handle_x_errors();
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
  std::atexit(quit_sdl);  // the fatal exit of the graphics library leaves through here
  auto impl = std::make_unique<Impl>();
  impl->progress = DrawingProgress(pixels_iterated);
  impl->options = std::move(options);
  live_window = impl.get();
  if (impl->options.replay) impl->feed = KeyFeed(impl->options.replay->reader());

  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = window_scale(usable.w, usable.h);
  WindowPlace place{640 * scale, 480 * scale};
  if (impl->options.geometry) {
    place = *impl->options.geometry;
  } else if (const auto kept = impl->options.place_file
                                   ? read_window_place(*impl->options.place_file)
                                   : std::nullopt) {
    // Kept where the display still has room for it: displays change between runs.
    std::vector<Rect> areas;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect area;
      if (SDL_GetDisplayUsableBounds(i, &area) == 0)
        areas.push_back({area.x, area.y, area.w, area.h});
    }
    if (place_fits(*kept, areas)) place = *kept;
  }
  impl->title = impl->titles.text(true);
  impl->window = SDL_CreateWindow(impl->title.c_str(),
                                  place.positioned ? place.x : int(SDL_WINDOWPOS_CENTERED),
                                  place.positioned ? place.y : int(SDL_WINDOWPOS_CENTERED),
                                  place.width, place.height, SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    *error = SDL_GetError();
    return nullptr;
  }
  if (place.positioned) {
    impl->place_asked = SDL_Point{place.x, place.y};
    impl->place_asked_until = Clock::now() + kSettleTime;
  }
#if ZIN_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(impl->window, &info) && info.subsystem == SDL_SYSWM_X11)
    x_window = info.info.x11.window;
#endif
  impl->canvas.attach(impl->window);
  SDL_SetWindowMinimumSize(impl->window, kWindowMinWidth, kWindowMinHeight);
  if (impl->options.fullscreen || place.full_screen) impl->set_full_screen(true);
  impl->settle_until = Clock::now() + kSettleTime;
  SDL_StartTextInput();
  // Not before: a run that opens no window leaves no journal.
  if (impl->options.keep_journal) impl->options.journal = start_session_journal();
  return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

void SdlWindow::wait_for_key() {
  Impl& d = *impl_;
  if (d.progress.drawing()) {
    d.finish_drawing(false);
    d.canvas.present(Clock::now());
    d.count_frame();  // the finished picture
  }
  d.waiting = true;
  auto now = Clock::now();
  const auto key = d.feed.key_at_wait();
  d.check_replay();
  if (key) {
    d.give(*key);
    // A replay at full speed: the screen is shown as the keys go by, without waiting for
    // the display.
    if (!key->typed) {
      if (now >= d.next_present) {
        d.canvas.present(now);
        d.next_present = now + kDrawingFrame;
      }
      d.waiting = false;
      return;
    }
  }
  d.replay_done();
  // A drag types its keys one a wait, each chosen from the box the last one left.
  if (!Impl::model().key_queued() && d.drag.active()) d.take_events();
  if (!Impl::model().key_queued() && d.drag_key()) {
    if (now >= d.next_present) {
      d.canvas.present(now);
      d.next_present = now + kDrawingFrame;
    }
    d.waiting = false;
    return;
  }
  d.show_cursor_kind();
  d.canvas.present(now);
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
    d.expire_notice(now);
    if (now < d.settle_until) d.canvas.check_size();  // a late change of size repaints it all
    // Only the cursor's cell changes with its blink, and only it is sent.
    if (show || d.canvas.repaint_due() || !Impl::model().graphics_open()) d.canvas.present(now);
  }
  d.set_show_kept(false);
  d.waiting = false;
}

void SdlWindow::poll() {
  Impl& d = *impl_;
  const auto now = Clock::now();
  ScreenModel& m = Impl::model();
  const bool had_key = m.key_queued();
  if (d.progress.poll(now)) {
    d.next_present = now + kDrawingFrame;
    d.first_frame_due = d.canvas.repaint_due();
  } else if (d.first_frame_due && now >= d.progress.started() + kFirstFrame) {
    // The new mode shows at once, as the cleared screen: cheap, and by now the drawing runs
    // (on every worker) without waiting for it.
    d.first_frame_due = false;
    d.canvas.present(now, true);
    d.count_frame();
  }
  if (const auto key = d.feed.key_at_poll()) d.give(*key);
  d.check_replay();
  if (now >= d.next_event_check) {
    d.next_event_check = now + kEventCheck;
    d.take_events();
  }
  {
    const std::lock_guard lock(d.files);
    if (d.options.record) d.options.record->polled(!had_key && m.key_queued());
    if (d.options.journal) d.options.journal->polled(!had_key && m.key_queued());
  }
  if (m.key_queued()) {
    // The renderer stops at this block and the key waits for the zoom box.
    if (d.progress.drawing()) d.finish_drawing(true);
    return;
  }
  if (d.progress.drawing() && now >= d.next_present) {
    d.expire_notice(now);
    const std::size_t drawn = d.canvas.present(now);
    d.count_frame();
    d.set_title(title_drawing(m.width(), m.height(), drawn));
    d.next_present = now + kDrawingFrame;
  }
}

void SdlWindow::mode_changed() {
  Impl& d = *impl_;
  d.progress.mode_changed();
  d.first_frame_due = false;
  d.mode_change_time = Clock::now();
  d.pacing = {};
  d.canvas.repaint();
  d.set_title(d.mode_title());
}

bool SdlWindow::counts_key_polls() const {
  // Every session is logged for the pictures it saves (and journaled, and recorded when
  // asked), and a logged key must stop a drawing where a replay of it will: in the
  // one-thread order.
  return true;
}

void SdlWindow::show(bool everything) {
  if (everything) impl_->canvas.repaint();
  impl_->canvas.present(Clock::now());
}

SdlWindow::Pacing SdlWindow::pacing() const { return impl_->pacing; }

void SdlWindow::output(std::string_view bytes) {
  Impl& d = *impl_;
  if (!d.options.echo) return;
  write_standard_output(d.echo.add(bytes, Impl::model().cursor_placements()));
}

void SdlWindow::notice(const std::string& text) { impl_->notice(text); }

void SdlWindow::key_read(int code) {
  Impl& d = *impl_;
  const bool replayed = d.replayed_unread > 0;
  if (replayed) --d.replayed_unread;
  {
    const std::lock_guard lock(d.files);
    // A recording that continues the replayed file has those keys already.
    if (d.options.record)
      d.options.record->key_read(code, !(replayed && d.options.record_continues_replay));
    if (d.options.journal) d.options.journal->key_read(code);
  }
  d.report_recording();
  d.report_journal();
}

void SdlWindow::program_ended() { impl_->write_final_screen(); }

void SdlWindow::program_ending(int status) {
  Impl& d = *impl_;
  // Only the program's thread may run the window; a normal end closes it as always.
  if (status == 0 || std::this_thread::get_id() != d.program_thread) {
    d.write_final_screen();
    return;
  }
  // The saves asked for are made before the end, and said so under the ending.
  d.finish_saves(true);
  const ScreenModel& m = Impl::model();
  // The message the program's screen ends with names the end in the title.
  d.titles.ended(
      ending_reason(m.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows, status));
  d.help.close();
  d.refresh_title();
  const auto lines = ending_lines(status, last_report(), HelpSurface::kWindow);
  d.canvas.repaint();
  d.canvas.present(Clock::now());
  d.canvas.show_overlay(lines, true);
  for (;;) {
    SDL_Event event;
    const int got = SDL_WaitEventTimeout(&event, 100);
    if (got && event.type == SDL_QUIT) break;
    if (got && event.type == SDL_KEYDOWN && !modifier_key(event.key.keysym.scancode)) break;
    if (got && event.type == SDL_WINDOWEVENT) d.canvas.repaint();
    d.canvas.check_size();
    d.canvas.present(Clock::now());
  }
  d.write_final_screen();
}

}  // namespace zin
