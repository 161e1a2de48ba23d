#include "apps/poster.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/picture_text.h"
#include "arith/extended.h"
#include "devices/headless/headless_device.h"
#include "devices/headless/poster_device.h"
#include "host/png_writer.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "session/picture_session.h"
#include "session/session_log.h"

namespace zin {
namespace {

constexpr int kMaxPosterSide = 32767;

int refuse(const std::string& what) {
  std::fprintf(stderr, "zintavor-headless: %s\n", what.c_str());
  return kBadScriptStatus;
}

// WIDTHxHEIGHT, or one of them left out (0) to be taken from the picture.
bool parse_size(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos || text.size() == 1) return false;
  auto number = [](std::string_view digits, int& out) {
    out = 0;
    if (digits.empty()) return true;
    if (digits.size() > 5) return false;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return out >= 2 && out <= kMaxPosterSide;
  };
  const std::string_view view = text;
  return number(view.substr(0, x), width) && number(view.substr(x + 1), height);
}

// The side left out, in the picture's proportions, to the nearest pixel.
int proportional(int given, int picture_given, int picture_other) {
  const std::int64_t twice = 2 * std::int64_t{given} * picture_other + picture_given;
  return static_cast<int>(
      std::min<std::int64_t>(twice / (2 * std::int64_t{picture_given}), kMaxPosterSide + 1));
}

ScriptItem key(int code) { return {ScriptItem::kKey, code, {}, 0}; }

// Typed on the setup screen after the Escape: Video Setup, the poster's mode, Enter, and
// Enter to draw. After an Escape the main cycle adopts no region: the view stays as placed.
std::vector<ScriptItem> draw_in_poster_mode() {
  std::vector<ScriptItem> keys{key('v')};
  for (const char c : std::to_string(kPosterMode)) keys.push_back(key(c));
  keys.push_back(key(13));
  keys.push_back(key(13));
  return keys;
}

// One axis of the view: the picture's span, from `start` over `max0` steps as the program
// maps its ends, centred in `max1` steps of `step * scale`; then widened by an ulp at a time
// until the poster's ends, mapped the same way, hold the picture's.
void fit_axis(float& start, float& step, int max0, int max1, double scale) {
  const float first0 = start;
  const float last0 = float_of_extended_sum(start, max0, step);
  const double centre = (static_cast<double>(first0) + static_cast<double>(last0)) / 2;
  float s = static_cast<float>(static_cast<double>(step) * scale);
  float a = static_cast<float>(centre - 0.5 * max1 * static_cast<double>(s));
  const bool rising = s >= 0;
  for (int i = 0; i < 64; ++i) {  // bounded, for steps that are not finite
    const float last = float_of_extended_sum(a, max1, s);
    const bool first_held = rising ? a <= first0 : a >= first0;
    const bool last_held = rising ? last >= last0 : last <= last0;
    if (first_held && last_held) break;
    if (!first_held) a = std::nextafter(a, rising ? -INFINITY : INFINITY);
    if (!last_held) s = std::nextafter(s, rising ? INFINITY : -INFINITY);
  }
  start = a;
  step = s;
}

const std::vector<std::string> kViewKeywords{"x_start", "y_start", "x_step", "y_step"};

// The view fields a picture's chunks state, when it states all four as finite floats.
std::optional<std::array<float, 4>> stated_view(const PngContents& png) {
  std::array<float, 4> view{};
  for (std::size_t i = 0; i < view.size(); ++i) {
    const std::optional<std::string> text = png.find(kViewKeywords[i]);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    view[i] = std::strtof(text->c_str(), &end);
    if (*end != '\0' || !std::isfinite(view[i])) return std::nullopt;
  }
  return view;
}

// The poster's own chunks, but the session of the picture it was made from: opened, it
// goes back to exploring where it was made, with the driver file everyone has.
std::string& poster_session() {
  static std::string session;
  return session;
}

PictureText describe_poster() {
  PictureText text = describe_picture();
  for (auto& [keyword, value] : text) {
    if (keyword == std::string_view(kSessionKeyword)) value = poster_session();
  }
  return text;
}

}  // namespace

int run_poster(const CommandLine& line, int (*entry)()) {
  const auto started = std::chrono::steady_clock::now();
  int width = 0, height = 0;
  if (!parse_size(line.poster, width, height))
    return refuse("--poster " + line.poster +
                  ": the size must be WIDTHxHEIGHT, WIDTHx or xHEIGHT, each 2 to 32767 (the "
                  "renderer draws no block on a screen one pixel wide or high)");
  if (!line.then.empty()) return refuse("--poster takes no --then");
  OpenedPicture picture;
  std::string error;
  if (!open_picture(line.script, picture, &error, false, kViewKeywords)) return refuse(error);
  if (width == 0) width = proportional(height, picture.png.height, picture.png.width);
  if (height == 0) height = proportional(width, picture.png.width, picture.png.height);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width < 2 || height < 2 || width > kMaxPosterSide || height > kMaxPosterSide)
    return refuse("--poster " + line.poster + ": in the proportions of " + line.script + " (" +
                  std::to_string(picture.png.width) + "x" + std::to_string(picture.png.height) +
                  ") the poster would be " + size + ", and each side must be 2 to 32767");
  if (width > ScreenModel::max_mode_side() || height > ScreenModel::max_mode_side())
    return refuse("--poster " + line.poster + ": the largest mode is " +
                  std::to_string(ScreenModel::max_mode_side()) + " pixels each way");
  // By any name or link: the rename would put the poster in the bookmark's place.
  std::error_code same_error;
  if (std::filesystem::equivalent(line.script, line.poster_out, same_error))
    return refuse(line.poster_out + " and " + line.script +
                  " are the same file: the poster would replace its own picture");
  // Before the drawing, which may take minutes and gigabytes.
  if (!can_put_file(line.poster_out.c_str(), &error))
    return refuse("cannot write the poster " + line.poster_out + ": " + error);
  const std::vector<ScriptItem> session = session_items(picture);

  // First the session as it was, to see which key drew the picture; the run ends at the
  // wait after its last key.
  ScreenModel& model = ScreenModel::instance();
  PosterDevice look(session);
  model.set_device(&look);
  try {
    entry();
    model.set_device(nullptr);
    return refuse(line.script + ": its session ends the program; there is no picture to draw");
  } catch (const PosterDevice::SessionEnded&) {
  }
  model.set_device(nullptr);
  if (look.drawings().empty() || look.drawings().back() == 0)
    return refuse(line.script + ": its session draws no picture");
  poster_session() = SessionLog::instance().keys();

  // The keys again up to the one that drew the picture (whatever it was: Enter on the setup
  // screen, "x" in a zoom box), and none after it.
  const std::size_t drawn_by = look.drawings().back();
  std::vector<ScriptItem> items;
  std::size_t read = 0;
  for (const ScriptItem& item : session) {
    items.push_back(item);
    if (item.kind == ScriptItem::kKey && ++read == drawn_by) break;
  }
  PosterJob job;
  job.out = line.poster_out;
  job.width = width;
  job.height = height;
  job.picture_drawing = look.drawings().size();
  job.then = draw_in_poster_mode();
  // The steps keep their ratio, scaled so that the picture's region fits both ways.
  job.place_view = [width, height, stated = stated_view(picture.png), png_width = picture.png.width,
                    png_height = picture.png.height](int picture_width, int picture_height) {
    // A poster is not the picture its session draws: its region is the one it states.
    if (stated && (png_width != picture_width || png_height != picture_height)) {
      picture_width = png_width;
      picture_height = png_height;
      Parameters.x_start = (*stated)[0];
      Parameters.y_start = (*stated)[1];
      Parameters.x_step = (*stated)[2];
      Parameters.y_step = (*stated)[3];
    }
    const double scale = std::max(static_cast<double>(picture_width - 1) / (width - 1),
                                  static_cast<double>(picture_height - 1) / (height - 1));
    fit_axis(Parameters.x_start, Parameters.x_step, picture_width - 1, width - 1, scale);
    fit_axis(Parameters.y_start, Parameters.y_step, picture_height - 1, height - 1, scale);
  };
  job.started = started;
  model.reset();
  SessionLog::instance().clear();
  model.add_run_mode(kPosterMode, width, height);
  model.set_describer(describe_poster);
  PosterDevice draw(items, std::move(job));
  model.set_device(&draw);
  entry();
  model.set_device(nullptr);
  model.set_describer(describe_picture);
  return refuse(line.script + ": the program ended before the poster was drawn");
}

}  // namespace zin
