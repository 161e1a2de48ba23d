/*
 * Times a drawing and counts the pixels it iterated: it notes the clock and the counter when the
 * screen model's count moves, and subtracts them at the end.
 */
#include "devices/shared/drawing_progress.h"

#include "pc/screen_model.h"

namespace zin {

bool DrawingProgress::poll(Clock::time_point now) {
  const std::uint32_t started = ScreenModel::instance().drawings_started();
  // Several drawings started between two polls are reported as one.
  if (started == seen_) return false;
  seen_ = started;
  drawing_ = true;
  start_ = now;
  iterated_at_start_ = pixels_iterated_ ? pixels_iterated_() : 0;
  return true;
}

std::string DrawingProgress::finish(bool stopped) {
  drawing_ = false;
  const ScreenModel& m = ScreenModel::instance();
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::uint64_t iterated = pixels_iterated_ ? pixels_iterated_() - iterated_at_start_ : 0;
  return title_drawn(m.width(), m.height(), seconds, iterated, stopped);
}

}  // namespace zin
