/*
 * Holds the shared parameter set, zeroed at start, and its standard view.
 */
#include "program/parameters.h"

#include "pc/graphics.h"

ParameterSet Parameters{};

void reset_parameters() {
  Parameters.bailout = 4;
  Parameters.max_iterations = 100;
  Parameters.quickdraw = 1;
  Parameters.y_start = -1.5f;
  // Puts the last row at about -1.5 + 3.0 = 1.5.
  Parameters.y_step = static_cast<float>(3.0 / getmaxy());
  Parameters.x_start = static_cast<float>(-0.8);
  Parameters.x_step = static_cast<float>(2.56 / getmaxx());
  Parameters.argument_coloring = 0;
  Parameters.boxdraw = 0;
}
