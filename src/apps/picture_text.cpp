/*
 * Builds the labelled text kept with a saved picture, out of the current parameters, the plane
 * coordinates of the four corner pixels and the keys read so far; it reads live global state, so a
 * call describes the picture only while that state is still the one it was drawn with.
 */
#include "apps/picture_text.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "host/png_writer.h"
#include "pc/cp437.h"
#include "pc/graphics.h"
#include "program/parameters.h"
#include "session/session_log.h"

namespace {

// Nine significant digits give every float back exactly.
std::string point(float re, float im) {
  // A float takes at most 15 characters here, as in -1.17549435e-38, so two with a space and the
  // final null need 32.
  char text[64];
  std::snprintf(text, sizeof text, "%.9g %.9g", static_cast<double>(re), static_cast<double>(im));
  return text;
}

// The nine digits show a float's own rounding: 0.1f is written 0.100000001.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

zin::PictureText describe_picture() {
  // The last column, not the width: 639 here gives 640 in Resolution, while the right corners use
  // 639 itself.
  const auto max_x = static_cast<std::int16_t>(getmaxx());
  const auto max_y = static_cast<std::int16_t>(getmaxy());
  const ParameterSet& p = Parameters;
  return {
      {"Software", std::string("Zintavor ") + zin::program_version()},
      {"View top left", point(plane_x(0), plane_y(0))},
      {"View top right", point(plane_x(max_x), plane_y(0))},
      {"View bottom left", point(plane_x(0), plane_y(max_y))},
      {"View bottom right", point(plane_x(max_x), plane_y(max_y))},
      {"Bailout", std::to_string(p.bailout)},
      {"Max iterations", std::to_string(p.max_iterations)},
      {"Colouring", p.argument_coloring == 1 ? "argument" : "iterations"},
      {"Quickdraw", std::to_string(p.quickdraw)},
      {"Boxdraw", std::to_string(p.boxdraw)},
      {"Video mode", std::to_string(p.video_mode)},
      {"Resolution", std::to_string(max_x + 1) + "x" + std::to_string(max_y + 1)},
      {"Palette", zin::cp437_to_utf8(p.map_filename)},  // typed in code page 437
      // The view's own fields, for tools that draw the picture again themselves.
      {"x_start", number(p.x_start)},
      {"y_start", number(p.y_start)},
      {"x_step", number(p.x_step)},
      {"y_step", number(p.y_step)},
      // Every key read so far: opening the picture replays them.
      {zin::kSessionKeyword, zin::SessionLog::instance().keys()},
  };
}
