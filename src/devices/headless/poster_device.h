#pragma once
// The device of a poster run: it types a session's keys as the script runner does and notes
// what it sees (the keys read, in which mode, where each drawing began), so that the poster
// runner can find the keys that drew the picture, and then draws the poster with the
// renderer's own speed and a progress line on standard error when it is a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen_model.h"
#include "session/key_feed.h"
#include "session/script.h"

namespace zin {

class PosterDevice final : public Device {
 public:
  struct KeyRead {
    int code;
    bool graphics;  // read while graphics were open (in a zoom box)
  };
  // Thrown at a wait after the last key: the run that only looks is over.
  struct SessionEnded {};

  // `items` are typed in order; with `out` empty the run only looks and ends by throwing
  // SessionEnded, else the first wait after the last key writes the last finished picture
  // to `out` and ends the process (status 0, or 4 when it cannot be written, or 2 when that
  // picture is not one of `width` x `height`).
  PosterDevice(const std::vector<ScriptItem>& items, std::string out, int width = 0, int height = 0)
      : out_(std::move(out)), width_(width), height_(height) {
    feed_.add_script(items);
  }

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void key_read(int code) override;

  const std::vector<KeyRead>& keys_read() const { return keys_read_; }
  // For each drawing, how many keys had been read when it began.
  const std::vector<std::size_t>& drawings() const { return drawings_; }

 private:
  void progress(bool done);

  mutable KeyFeed feed_;
  std::string out_;
  int width_, height_;
  std::uint32_t drawings_seen_ = 0;  // the screen model's count of drawings started
  std::vector<KeyRead> keys_read_;
  std::vector<std::size_t> drawings_;
  long polls_since_progress_ = 0;
  double next_progress_ = 0;
  bool progress_shown_ = false;
};

}  // namespace zin
