#pragma once
// The device of a poster run. It types a saved picture's session as the script runner does.
// Run to look, it notes where each drawing began, so that the poster runner finds the one
// that drew the picture. Run to draw, it stops that drawing at its first ask for a key and
// discards it with Escape, has the program's entry place the poster's view, and types the
// keys that choose the poster's mode and draw it; that drawing runs at the renderer's own
// speed with a progress line on standard error when it is a terminal, and is written out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/screen_model.h"
#include "session/key_feed.h"
#include "session/script.h"

namespace zin {

struct PosterJob {
  std::string out;
  int width = 0, height = 0;
  std::size_t picture_drawing = 0;  // the session's drawing that made the picture, from 1
  std::vector<ScriptItem> then;     // typed after the Escape, at the setup screen
  // Called once the picture's drawing is discarded, before `then` is typed, with the size
  // of the picture's mode: sets the poster's view in the program's parameters.
  std::function<void(int width, int height)> place_view;
  std::chrono::steady_clock::time_point started;  // for the closing line
};

class PosterDevice final : public Device {
 public:
  // Thrown at a wait after the last key: the run that only looks is over.
  struct SessionEnded {};

  // Looks: types `items` and ends by throwing SessionEnded.
  explicit PosterDevice(const std::vector<ScriptItem>& items)
      : drawings_seen_(ScreenModel::instance().drawings_started()) {
    feed_.add_script(items);
  }
  // Draws: types `items` (the session up to the key that drew its picture), then does the
  // job; the first wait after the poster's drawing writes it to `job.out` and ends the
  // process (status 0, 4 when it cannot be written, 2 when that drawing is not the poster).
  PosterDevice(const std::vector<ScriptItem>& items, PosterJob job)
      : job_(std::move(job)), drawings_seen_(ScreenModel::instance().drawings_started()) {
    feed_.add_script(items);
  }

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void key_read(int code) override;

  // For each drawing, how many keys had been read when it began.
  const std::vector<std::size_t>& drawings() const { return drawings_; }

 private:
  [[noreturn]] void write_poster();
  void progress(bool done);

  mutable KeyFeed feed_;
  PosterJob job_;
  std::uint32_t drawings_seen_;  // the screen model's count of drawings started
  std::size_t keys_read_ = 0;
  std::vector<std::size_t> drawings_;
  int picture_width_ = 0, picture_height_ = 0;
  bool discarded_ = false;  // the picture's drawing was stopped with Escape
  bool view_placed_ = false;
  long polls_since_progress_ = 0;
  double next_progress_ = 0;
  bool progress_shown_ = false;
};

}  // namespace zin
