// A stand-in for the program while it is written: text, keys and a picture drawn slowly.
#include <cstdio>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/sdl/sdl_window.h"

// Each round of the outer loop is one menu, and x there is the only way out of it. Both Enter and
// m lead to a picture; m asks for the mode first.
int main() {
  std::string error;
  auto window = zin::SdlWindow::open(nullptr, &error);
  if (!window) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  zin::ScreenModel::instance().set_device(window.get());
  for (;;) {
    clrscr();
    con_printf("     * Window demo *\n     \xC4\xC4\xC4\xC4\xC4\n\n");
    con_printf("      m.    Mode (now 3)\n      <CR>  Picture\n      x.    Exit\n");
    int mode = 3;
    int key = getch();
    if (key == 'x') break;
    if (key == 'm') {
      gotoxy(40, 4);
      std::int16_t m = 3;
      con_scanf_int(&m);
      mode = m;
    }
    if (key != '\r' && key != 'm') continue;
    int driver = installuserdriver("SUPERVGA", nullptr);
    initgraph(&driver, &mode, "");
    // Each channel stays within 0 to 63: entry 255 gets red 63, green 191 % 64 = 63 and blue 0.
    for (int i = 0; i < 256; ++i) setrgbpalette(i, i / 4, (i * 3 / 4) % 64, 63 - i / 4);
    const int w = getmaxx() + 1, h = getmaxy() + 1;
    bool stopped = false;
    for (int y = 0; y < h && !stopped; y += 4) {
      for (int x = 0; x < w && !stopped; x += 4) {
        // kbhit leaves the key queued, so the first getch after the picture receives it.
        if (kbhit()) stopped = true;
        for (int v = 0; v < 4; ++v)
          for (int u = 0; u < 4; ++u) {
            // volatile keeps the compiler from dropping this loop, which is there to take time.
            // The colour below is always 1 to 255, never the 0 that counts as undrawn.
            volatile double z = 0;
            for (int n = 0; n < 200; ++n) z = z + n * 0.5;
            putpixel(x + u, y + v, 1 + ((x ^ y) + (z > 0)) % 255);
          }
      }
    }
    setwritemode(XOR_PUT);
    setrgbpalette(0, 33, 33, 63);
    for (;;) {
      rectangle(w / 3, h / 3, 2 * w / 3, 2 * h / 3);
      key = getch();
      // In XOR mode the same rectangle drawn again restores the pixels under it.
      rectangle(w / 3, h / 3, 2 * w / 3, 2 * h / 3);
      gotoxy(1, 1);
      con_printf("key %d   ", key);
      if (key == '\r' || key == 27) break;
    }
    closegraph();
  }
  closegraph();
  con_printf("Bye!\n");
  return 0;
}
