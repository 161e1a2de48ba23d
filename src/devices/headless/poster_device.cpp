#include "devices/headless/poster_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "devices/headless/headless_device.h"
#include "devices/shared/presentation.h"
#include "host/messages.h"
#include "host/system.h"

namespace zin {
namespace {

constexpr int kEscape = 27;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void PosterDevice::wait_for_key() {
  if (const auto key = feed_.key_at_wait()) {
    ScreenModel::instance().push_key(key->code);
    return;
  }
  if (job_.out.empty()) throw SessionEnded{};
  if (discarded_ && !view_placed_) {
    // At the setup screen after the Escape: no drawing runs, and none adopts a region.
    view_placed_ = true;
    job_.place_view(picture_width_, picture_height_);
    feed_.add_script(job_.then);
    if (const auto key = feed_.key_at_wait()) {
      ScreenModel::instance().push_key(key->code);
      return;
    }
  }
  write_poster();
}

void PosterDevice::write_poster() {
  progress(true);
  // Never an older picture in the poster's place.
  const KeptPicture* picture = ScreenModel::instance().last_picture();
  if (!view_placed_ || picture == nullptr || picture->width != job_.width ||
      picture->height != job_.height) {
    std::fprintf(stderr, "zintavor-headless: the poster %s was not drawn: %s\n", job_.out.c_str(),
                 !view_placed_        ? "the session did not draw its picture again"
                 : picture == nullptr ? ScreenModel::instance().no_picture_reason().c_str()
                                      : "the last picture is of another size");
    std::exit(kBadScriptStatus);
  }
  std::string error;
  const std::string written = write_picture(job_.out.c_str(), &error);
  if (written.empty()) {
    std::fprintf(stderr, "zintavor-headless: cannot write the poster %s: %s\n", job_.out.c_str(),
                 error.c_str());
    std::exit(output_status(kShotFailedStatus));
  }
  char line[64];
  std::snprintf(line, sizeof line, ", %dx%d, in %.1f s\n", job_.width, job_.height,
                seconds_since(job_.started));
  write_standard_output("wrote " + written + line);
  std::exit(output_status(0));
}

void PosterDevice::poll() {
  ScreenModel& model = ScreenModel::instance();
  if (model.drawings_started() != drawings_seen_) {
    drawings_seen_ = model.drawings_started();
    drawings_.push_back(keys_read_);
    if (!job_.out.empty() && !discarded_ && drawings_.size() == job_.picture_drawing) {
      // The picture's parameters stand; its drawing at its own size is not needed.
      discarded_ = true;
      picture_width_ = model.width();
      picture_height_ = model.height();
      model.push_key(kEscape);
      return;
    }
  }
  if (const auto key = feed_.key_at_poll()) {
    model.push_key(key->code);
    return;
  }
  if (view_placed_ && feed_.empty()) progress(false);
}

bool PosterDevice::counts_key_polls() const { return feed_.counts_key_polls(); }

void PosterDevice::key_read(int /*code*/) { ++keys_read_; }

// Twice a second on a terminal, the share drawn, as the window's title says it.
void PosterDevice::progress(bool done) {
  static const bool terminal = host::is_terminal(stderr);
  if (!terminal || (!done && ++polls_since_progress_ % 64 != 0)) return;
  const double now = seconds_since(job_.started);
  if (!done && now < next_progress_) return;
  next_progress_ = now + 0.5;
  const ScreenModel& model = ScreenModel::instance();
  int width = model.width(), height = model.height();
  // Read in place: the drawing is this thread's, and a poster's copy could be a gigabyte.
  // Once drawn, the kept picture: the zoom box is over the screen.
  const std::uint8_t* pixels = model.pixels();
  if (done) {
    const KeptPicture* picture = model.last_picture();
    if (!progress_shown_ || picture == nullptr) return;
    width = picture->width;
    height = picture->height;
    pixels = picture->pixels.data();
  }
  const std::size_t size = static_cast<std::size_t>(width) * height;
  const std::size_t drawn =
      size - static_cast<std::size_t>(std::count(pixels, pixels + size, std::uint8_t{0}));
  std::fprintf(stderr, "\r%s%s", title_drawing(width, height, drawn).c_str(), done ? "\n" : "");
  progress_shown_ = true;
}

}  // namespace zin
