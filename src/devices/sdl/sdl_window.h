#pragma once
// devices/sdl/: the window.
// The window of zintavor: the device that shows the screen model in an SDL window, at 4:3
// as a CRT showed every mode, and feeds it the keys a PC keyboard gave.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/sdl/window_place.h"
#include "devices/shared/presentation.h"
#include "host/png_reader.h"
#include "pc/screen_model.h"
#include "session/script.h"
#include "session/session_recorder.h"

namespace zin {

// The exit status when the display is lost under the window (its X server ended, or another
// program destroyed the window): the program ends at once, its journal and recording whole.
inline constexpr int kDisplayLostStatus = 7;

struct WindowOptions {
  bool fullscreen = false;
  // The place asked for (--geometry), else the one kept in `place_file` if the displays
  // still have room for it; the window's place at the end is kept there.
  std::optional<WindowPlace> geometry;
  std::optional<std::filesystem::path> place_file;
  // Copy everything the program writes to standard output, in lines; otherwise only the
  // text screen as it stands when the program ends.
  bool echo = false;
  // Keys played first, at full speed, read as they go: a script, a picture's session, a
  // resumed journal.
  std::unique_ptr<ScriptFile> replay;
  std::string replay_name;  // its file, for messages
  std::unique_ptr<SessionRecorder> record;
  // A journal of each session (every key, replayed ones too), begun once the window is open.
  bool keep_journal = false;
  std::unique_ptr<SessionRecorder> journal;
  bool record_continues_replay = false;  // the same file: replayed keys are not written again
  // The picture whose session `replay` is: once it is replayed the window shows the screen
  // the picture shows, the live one (Print Screen) or the last finished picture (F12) until
  // the next key, and says so if neither matches.
  std::optional<PngContents> opened;
  std::string opened_name;
  // Where F12 and Print Screen save, made at the first save; empty for the current folder.
  std::filesystem::path save_folder;
};

class SdlWindow final : public Device {
 public:
  // Opens the window, or gives null and the reason (no display, ...) in `error`.
  static std::unique_ptr<SdlWindow> open(PixelCounter pixels_iterated, WindowOptions options,
                                         std::string* error);
  ~SdlWindow() override;

  // Thrown from a wait when a picture was dropped on the window: the runner starts the
  // program again, and the window replays the picture's session.
  struct Reopen {};

  void wait_for_key() override;
  void poll() override;
  void mode_changed() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;
  void key_read(int code) override;
  void notice(const std::string& text) override;
  // On an error the window stays, titled "ended: ...", showing the final screen and why,
  // until a key or the close button.
  void program_ending(int status) override;

  // Shows the screen as it is now: all of it, or only what changed since the last time.
  void show(bool everything = true);

  // How the window kept up while the last picture was drawn: from the mode change to the
  // first frame of the new screen, and the longest time between frames while drawing.
  struct Pacing {
    double first_frame_ms = 0;
    double longest_gap_ms = 0;
    int frames = 0;
  };
  Pacing pacing() const;
  // The program has returned: without echo, the text screen goes to standard output.
  void program_ended();

  struct Impl;

 private:
  explicit SdlWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zin
