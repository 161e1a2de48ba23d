#include "devices/headless/poster_device.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "devices/headless/headless_device.h"
#include "devices/shared/presentation.h"
#include "host/system.h"

namespace zin {
namespace {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void PosterDevice::wait_for_key() {
  drawing_ = false;
  if (next_ == items_.size()) {
    if (out_.empty()) throw SessionEnded{};
    progress(true);
    std::string error;
    if (!write_picture(out_.c_str(), &error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "zintavor-headless: cannot write the poster %s: %s\n", out_.c_str(),
                   error.c_str());
      std::exit(kShotFailedStatus);
    }
    std::fflush(stdout);
    std::exit(0);
  }
  // A {pending N} the program did not poll for long enough ends here: it waits.
  if (items_[next_].kind == ScriptItem::kPending) ++next_;
  polls_ = 0;
  ScreenModel::instance().push_key(items_[next_++].value);
}

void PosterDevice::poll() {
  ScreenModel& model = ScreenModel::instance();
  if (!drawing_ && model.graphics_open()) {
    drawing_ = true;
    drawings_.push_back(keys_read_.size());
  }
  if (next_ < items_.size() && items_[next_].kind == ScriptItem::kPending) {
    if (polls_++ < items_[next_].value) return;
    polls_ = 0;
    model.push_key(items_[next_ + 1].value);
    next_ += 2;
    return;
  }
  if (!out_.empty() && next_ == items_.size()) progress(false);
}

void PosterDevice::mode_changed() { drawing_ = false; }

bool PosterDevice::counts_key_polls() const {
  return next_ < items_.size() && items_[next_].kind == ScriptItem::kPending;
}

void PosterDevice::key_read(int code) {
  keys_read_.push_back({code, ScreenModel::instance().graphics_open()});
}

// Twice a second on a terminal, the share drawn, as the window's title says it.
void PosterDevice::progress(bool done) {
  static const bool terminal = host::is_terminal(stderr);
  if (!terminal || (!done && ++polls_since_progress_ % 64 != 0)) return;
  const double now = seconds_now();
  if (!done && now < next_progress_) return;
  next_progress_ = now + 0.5;
  const ScreenModel& model = ScreenModel::instance();
  if (done) {
    if (progress_shown_) std::fputs("\n", stderr);
    return;
  }
  std::vector<std::uint8_t> pixels;
  model.copy_pixels(pixels);
  std::size_t drawn = 0;
  for (const std::uint8_t p : pixels) drawn += p != 0;
  std::fprintf(stderr, "\r%s", title_drawing(model.width(), model.height(), drawn).c_str());
  progress_shown_ = true;
}

}  // namespace zin
