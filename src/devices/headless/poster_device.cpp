#include "devices/headless/poster_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "devices/headless/headless_device.h"
#include "devices/shared/presentation.h"
#include "host/messages.h"
#include "host/system.h"

namespace zin {
namespace {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void PosterDevice::wait_for_key() {
  if (const auto key = feed_.key_at_wait()) {
    ScreenModel::instance().push_key(key->code);
    return;
  }
  if (out_.empty()) throw SessionEnded{};
  progress(true);
  // Never an older picture in the poster's place.
  const KeptPicture* picture = ScreenModel::instance().last_picture();
  if (picture == nullptr || picture->width != width_ || picture->height != height_) {
    std::fprintf(stderr, "zintavor-headless: the poster %s was not drawn: %s\n", out_.c_str(),
                 picture == nullptr ? ScreenModel::instance().no_picture_reason().c_str()
                                    : "the last picture is of another size");
    std::exit(kBadScriptStatus);
  }
  std::string error;
  const std::string written = write_picture(out_.c_str(), &error);
  if (written.empty()) {
    std::fprintf(stderr, "zintavor-headless: cannot write the poster %s: %s\n", out_.c_str(),
                 error.c_str());
    std::exit(output_status(kShotFailedStatus));
  }
  if (written != out_)
    std::fprintf(stderr, "zintavor-headless: %s written as %s\n", out_.c_str(), written.c_str());
  std::exit(output_status(0));
}

void PosterDevice::poll() {
  ScreenModel& model = ScreenModel::instance();
  if (model.drawings_started() != drawings_seen_) {
    drawings_seen_ = model.drawings_started();
    drawings_.push_back(keys_read_.size());
  }
  if (const auto key = feed_.key_at_poll()) {
    model.push_key(key->code);
    return;
  }
  if (!out_.empty() && feed_.empty()) progress(false);
}

bool PosterDevice::counts_key_polls() const { return feed_.counts_key_polls(); }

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
  // Read in place: the drawing is this thread's, and a poster's copy could be a gigabyte.
  const std::uint8_t* pixels = model.pixels();
  const std::size_t size = static_cast<std::size_t>(model.width()) * model.height();
  const std::size_t drawn =
      size - static_cast<std::size_t>(std::count(pixels, pixels + size, std::uint8_t{0}));
  std::fprintf(stderr, "\r%s", title_drawing(model.width(), model.height(), drawn).c_str());
  progress_shown_ = true;
}

}  // namespace zin
