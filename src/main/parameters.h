#pragma once
// The program-wide parameter set and the standard view.
#include <cstdint>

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
