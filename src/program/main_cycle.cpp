#include "program/main_cycle.h"

#include <cstdint>
#include <cstring>

#include "arith/extended.h"
#include "pc/console.h"
#include "pc/graphics.h"
#include "program/open_graphics.h"
#include "program/parameters.h"
#include "program/render/block_renderer.h"
#include "program/setup_screens.h"
#include "program/truncation.h"

namespace {

// The region of the last zoom box, in plane coordinates.
float left, top, right, bottom;

// Sums of box fields are 16-bit values, wrapping as the box leaves every sensible range.
std::int16_t add16(int a, int b) { return static_cast<std::int16_t>(a + b); }

// The box is the screen's maximum coordinate divided by one factor. Past the float range the
// factor is infinite and the quotient 0; a quotient too large keeps its low 16 bits.
std::int16_t box_extent(int max_coordinate, float zoom_divisor) {
  return truncate_to_int16(zin::Extended(max_coordinate) / zin::Extended(zoom_divisor));
}

// Runs the zoom box over the finished (or interrupted) picture; returns the key that ended it.
int zoom_box() {
  float zoom_divisor = 3.0f;
  std::int16_t w = box_extent(getmaxx(), zoom_divisor);
  std::int16_t h = box_extent(getmaxy(), zoom_divisor);
  std::int16_t bx = static_cast<std::int16_t>(getmaxx() / 2 - w / 2);
  std::int16_t by = static_cast<std::int16_t>(getmaxy() / 2 - h / 2);
  setwritemode(XOR_PUT);
  setrgbpalette(0, 33, 33, 63);
  for (;;) {
    rectangle(bx, by, add16(bx, w), add16(by, h));
    const int key = getch();
    rectangle(bx, by, add16(bx, w), add16(by, h));
    switch (key) {
      case '+':
        zoom_divisor = (zin::Extended(zoom_divisor) * zin::Extended(1.1)).to_float();
        break;
      case '-':
        zoom_divisor = (zin::Extended(zoom_divisor) / zin::Extended(1.1)).to_float();
        break;
      case '6':
        bx = add16(bx, 2);
        break;
      case '4':
        bx = add16(bx, -2);
        break;
      case '2':
        by = add16(by, 2);
        break;
      case '8':
        by = add16(by, -2);
        break;
      default:
        break;
    }
    w = box_extent(getmaxx(), zoom_divisor);
    h = box_extent(getmaxy(), zoom_divisor);
    left = plane_x(bx);
    top = plane_y(by);
    right = plane_x(add16(bx, w));
    bottom = plane_y(add16(by, h));
    // The first row holds the real bounds despite its label.
    gotoxy(1, 1);
    con_printf("im= [%f, %f]", left, right);
    gotoxy(1, 2);
    con_printf("re= [%f, %f]", top, bottom);
    if (key == kEnter || key == 'x' || key == kEscape) return key;
  }
}

// The region's extent over the maximum coordinates of the mode now open.
float fitted_step(float low, float high, int max_coordinate) {
  const float extent = (zin::Extended(high) - zin::Extended(low)).to_float();
  return (zin::Extended(extent) / zin::Extended(max_coordinate)).to_float();
}

}  // namespace

int program_main() {
  Parameters.video_mode = 0;
  std::strcpy(Parameters.driver_name, "SUPERVGA");
  std::strcpy(Parameters.map_filename, "GAMMA1.MAP");
  open_graphics();
  reset_parameters();
  closegraph();

  int answer = parameter_setup();
  while (answer != 'x') {
    render_picture();
    const int key = zoom_box();
    closegraph();
    if (key != 'x') answer = parameter_setup();
    open_graphics();
    if (key != kEscape) {
      Parameters.x_start = left;
      Parameters.y_start = top;
      Parameters.x_step = fitted_step(left, right, getmaxx());
      Parameters.y_step = fitted_step(top, bottom, getmaxy());
      if (Parameters.max_iterations < 0) Parameters.max_iterations = 10;
    }
  }

  closegraph();
  con_printf("Bye!\n");
  return 0;
}
