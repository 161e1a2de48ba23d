// A small program for the headless runner tests: each key it reads is a command, or is
// printed as "key N".
#include <cstdint>

#include "apps/headless_runner.h"
#include "pc/console.h"
#include "pc/graphics.h"

namespace {

int probe() {
  con_printf("probe\n");
  for (;;) {
    const int key = getch();
    switch (key) {
      case 'Q':
        return 7;
      case 'G': {  // graphics in mode 0 with a test pattern
        int driver = installuserdriver("SUPERVGA", nullptr);
        int mode = 0;
        initgraph(&driver, &mode, "");
        for (int i = 0; i < 256; ++i) setrgbpalette(i, i & 63, (i >> 2) & 63, 63 - (i & 63));
        putpixel(0, 0, 5);
        putpixel(319, 199, 250);
        break;
      }
      case 'R':  // every pixel of mode 0 from a pseudo-random sequence: a PNG of ~60 KB
        for (unsigned i = 0, v = 1; i < 320u * 200u; ++i) {
          v = v * 1103515245u + 12345u;
          putpixel(static_cast<int>(i % 320), static_cast<int>(i / 320), 1 + (v >> 24) % 255);
        }
        break;
      case 'S':  // a key that does nothing
        break;
      case 'C':
        closegraph();
        break;
      case 'P':  // a drawing call that needs graphics
        putpixel(0, 0, 1);
        break;
      case 'B': {  // draws until a key is pending
        long polls = 1;
        while (!kbhit() && polls < 1000000) ++polls;
        con_printf("polls %ld\n", polls);
        break;
      }
      case 'D': {
        std::int16_t value = -1;
        const int assigned = con_scanf_int(&value);
        con_printf("int %d %d\n", assigned, value);
        break;
      }
      default:
        con_printf("key %d\n", key);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return zin::run_headless(argc, argv, probe); }
