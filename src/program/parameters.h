#pragma once
// The program-wide parameter set and the standard view.
#include <cstdint>

#include "arith/extended.h"

struct ParameterSet {
  std::int16_t bailout;
  std::int16_t max_iterations;
  std::int16_t argument_coloring;
  std::int16_t quickdraw;
  std::int16_t boxdraw;
  std::int16_t video_mode;
  float x_start;
  float y_start;
  float x_step;
  float y_step;
  char driver_name[20];
  char map_filename[30];
  std::int16_t graph_driver;
};

extern ParameterSet Parameters;

// Standard values for the open graphics mode (graphics must be open).
void reset_parameters();

// The point a pixel stands for: start + coordinate * step, formed in extended precision and
// rounded once to float.
inline float plane_x(std::int16_t x) {
  return zin::float_of_extended_sum(Parameters.x_start, x, Parameters.x_step);
}
inline float plane_y(std::int16_t y) {
  return zin::float_of_extended_sum(Parameters.y_start, y, Parameters.y_step);
}
