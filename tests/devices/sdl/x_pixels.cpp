// What the X server shows of a window, read from the root window (so whatever a window
// manager or a stale buffer puts there is seen as the user sees it). On $DISPLAY:
//   x_pixels compare WINDOW EXPECTED.png [MS]  waits up to MS ms (default 30000) for the
//                                          window to hold EXPECTED scaled into the largest
//                                          centred 4:3 area, black around it (shown smaller,
//                                          its read-out's corner left out); exit 1 if not
//   x_pixels differs WINDOW EXPECTED.png [MS]  waits as long for the window not to hold it
//   x_pixels watch WINDOW QUIET_MS LIMIT_MS [MIN_PIXELS [CHANGES]]  reads the window's pixels
//                                          over and over until they have not changed for
//                                          QUIET_MS, LIMIT_MS passed or CHANGES were seen,
//                                          and prints when they changed (after a line
//                                          "watching" once it has read them first)
//   x_pixels diff WINDOW MS                where the window's pixels changed within MS ms
//   x_pixels came_and_went WINDOW BEFORE.ppm [MS]  waits for the window to change from
//                                          BEFORE and then to show BEFORE again, and prints
//                                          "watching", then where it changed meanwhile
//   x_pixels box WINDOW EXPECTED.png LEFT TOP RIGHT BOTTOM [MS]  waits up to MS ms for each
//                                          of the four edges of the rectangle, one pixel
//                                          wide in EXPECTED, to show along its length in the
//                                          window in the colours EXPECTED gives it there
//   x_pixels grab WINDOW OUT.ppm           the window's pixels as a PPM file
//   x_pixels interlace FROM.png TO.png     an interlaced copy of an indexed PNG
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/png_fixtures.h"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;  // w * h * 3
  const std::uint8_t* at(int x, int y) const { return rgb.data() + (std::size_t(y) * w + x) * 3; }
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "x_pixels: %s\n", what);
  std::exit(2);
}

// The window's client area as it appears on the root window; its top `rows` only, if given.
Image grab(Display* d, Window window, int rows = 0) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) die("no such window");
  int x, y;
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XWindowAttributes root;
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  if (rows > 0) a.height = std::min(a.height, rows);
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(root.width, x + a.width), y1 = std::min(root.height, y + a.height);
  Image img;
  img.w = a.width;
  img.h = a.height;
  img.rgb.assign(std::size_t(img.w) * img.h * 3, 0);
  if (x1 <= x0 || y1 <= y0) return img;
  // Through shared memory where the server offers it: quick enough to watch a window.
  static XImage* shm_image = nullptr;
  static XShmSegmentInfo shm{};
  XImage* xi = nullptr;
  bool shared = false;
  if (XShmQueryExtension(d)) {
    if (shm_image && (shm_image->width != x1 - x0 || shm_image->height != y1 - y0)) {
      XShmDetach(d, &shm);
      XDestroyImage(shm_image);
      shmdt(shm.shmaddr);
      shm_image = nullptr;
    }
    if (!shm_image) {
      const int screen = DefaultScreen(d);
      shm_image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                  nullptr, &shm, x1 - x0, y1 - y0);
      if (shm_image) {
        shm.shmid = shmget(IPC_PRIVATE, std::size_t(shm_image->bytes_per_line) * shm_image->height,
                           IPC_CREAT | 0600);
        shm.shmaddr = shm_image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        XShmAttach(d, &shm);
        XSync(d, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
      }
    }
    shared = shm_image && XShmGetImage(d, DefaultRootWindow(d), shm_image, x0, y0, AllPlanes);
    if (shared) xi = shm_image;
  }
  if (!xi) xi = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (!xi) die("XGetImage failed");
  const bool direct = xi->bits_per_pixel == 32 && xi->red_mask == 0xFF0000 &&
                      xi->green_mask == 0xFF00 && xi->blue_mask == 0xFF &&
                      xi->byte_order == LSBFirst;
  for (int yy = 0; yy < y1 - y0; ++yy) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(xi->data + std::size_t(yy) * xi->bytes_per_line);
    for (int xx = 0; xx < x1 - x0; ++xx) {
      const unsigned long p = direct ? row[xx] : XGetPixel(xi, xx, yy);
      std::uint8_t* out = img.rgb.data() + (std::size_t(yy + y0 - y) * img.w + (xx + x0 - x)) * 3;
      out[0] = (p >> 16) & 0xFF;
      out[1] = (p >> 8) & 0xFF;
      out[2] = p & 0xFF;
    }
  }
  if (!shared) XDestroyImage(xi);
  return img;
}

Image read_png(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) die("cannot read the expected PNG");
  image.format = PNG_FORMAT_RGB;
  Image img;
  img.w = static_cast<int>(image.width);
  img.h = static_cast<int>(image.height);
  img.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.rgb.data(), 0, nullptr)) die("bad PNG");
  return img;
}

struct Box {
  int x, y, w, h;
};

Box letterbox(int w, int h) {
  Box b{};
  if (3LL * w >= 4LL * h) {
    b.h = h;
    b.w = int(4LL * h / 3);
  } else {
    b.w = w;
    b.h = int(3LL * w / 4);
  }
  b.x = (w - b.w) / 2;
  b.y = (h - b.h) / 2;
  return b;
}

long long realtime_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Match {
  Box area;
  long lit_margin = 0, cells = 0;
  double mean = 255, worst = 0;
  bool ok() const { return lit_margin == 0 && mean <= 3.0 && worst <= 48.0; }
};

Match match(const Image& shown, const Image& expected) {
  Match m;
  const Box r = m.area = letterbox(shown.w, shown.h);
  // Around the picture: black.
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) {
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) continue;
      const std::uint8_t* p = shown.at(x, y);
      m.lit_margin += std::max({p[0], p[1], p[2]}) > 16;
    }
  // Inside: cells of the expected image against the window area they scale to. Scaling
  // filters keep a cell's mean but for its blended edges.
  const int cell = std::max(4, expected.w / 64);
  const bool shrunk = expected.w > r.w || expected.h > r.h;
  double total = 0;
  for (int sy = 0; sy + cell <= expected.h; sy += cell) {
    for (int sx = 0; sx + cell <= expected.w; sx += cell) {
      double e[3] = {0, 0, 0}, s[3] = {0, 0, 0};
      for (int y = sy; y < sy + cell; ++y)
        for (int x = sx; x < sx + cell; ++x)
          for (int c = 0; c < 3; ++c) e[c] += expected.at(x, y)[c];
      const int wx0 = r.x + int(std::lround(double(sx) * r.w / expected.w));
      const int wx1 = r.x + int(std::lround(double(sx + cell) * r.w / expected.w));
      const int wy0 = r.y + int(std::lround(double(sy) * r.h / expected.h));
      const int wy1 = r.y + int(std::lround(double(sy + cell) * r.h / expected.h));
      // Shown smaller than it is, the screen's top two text rows (the read-out) are drawn at
      // the window's own pixels, up to 80 columns of 8 and 2 rows of 16: left out here.
      if (shrunk && wx0 < r.x + 640 && wy0 < r.y + 32) continue;
      long n = 0;
      for (int y = wy0; y < wy1; ++y)
        for (int x = wx0; x < wx1; ++x, ++n)
          for (int c = 0; c < 3; ++c) s[c] += shown.at(x, y)[c];
      if (n == 0) continue;
      double diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, std::fabs(e[c] / (cell * cell) - s[c] / n));
      total += diff;
      m.worst = std::max(m.worst, diff);
      ++m.cells;
    }
  }
  m.mean = m.cells ? total / m.cells : 255;
  return m;
}

// A window shows what the program drew a frame or more later, and later still on a loaded
// machine: the window is read until it does (or does not) hold the picture, or `ms` passed.
int compare(Display* d, Window window, const Image& expected, int ms, bool want_match) {
  const long long end = realtime_ns() + ms * 1000000LL;
  for (;;) {
    const Image shown = grab(d, window);
    const Match m = match(shown, expected);
    if (m.ok() == want_match || realtime_ns() >= end) {
      std::printf("window %dx%d, picture area %dx%d at (%d, %d)\n", shown.w, shown.h, m.area.w,
                  m.area.h, m.area.x, m.area.y);
      std::printf("margin pixels lit %ld, cells %ld, mean difference %.2f, worst %.2f\n",
                  m.lit_margin, m.cells, m.mean, m.worst);
      return m.ok() == want_match ? 0 : 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

long changed_pixels(const Image& a, const Image& b) {
  if (a.w != b.w || a.h != b.h) return long(a.w) * a.h + 1;
  long n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) n += std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0;
  return n;
}

// The first change counts when at least `min_pixels` pixels differ (to pass over a blinking
// cursor); after it, every change does. Ends after `max_changes` changes, if given.
int watch(Display* d, Window window, int quiet_ms, int limit_ms, long min_pixels, int max_changes) {
  // Until the first change only the top rows are read: quick, so the first change is seen
  // soon. The rows a new screen changes first: a setup screen's title stands there.
  constexpr int kFirstRows = 48;
  const long long start = realtime_ns();
  Image last = grab(d, window, kFirstRows);
  // For the caller to wait on: changes from now on are seen.
  std::printf("watching\n");
  std::fflush(stdout);
  long long first_change = 0, last_change = 0, longest_gap = 0;
  int changes = 0;
  for (;;) {
    const long long now = realtime_ns();
    if ((now - start) / 1000000 > limit_ms) break;
    if (changes > 0 && (now - last_change) / 1000000 > quiet_ms) break;
    if (max_changes > 0 && changes >= max_changes) break;
    // A breath between reads, so that the server is not kept from the program's updates.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Image img = grab(d, window, changes == 0 ? kFirstRows : 0);
    if (changed_pixels(img, last) < (changes == 0 ? std::max(1L, min_pixels) : 1L)) continue;
    const long long t = realtime_ns();
    if (changes == 0) {
      first_change = t;
      img = grab(d, window);
    } else {
      longest_gap = std::max(longest_gap, t - last_change);
    }
    last_change = t;
    last = std::move(img);
    ++changes;
  }
  std::printf(
      "start_ns %lld\nfirst_change_ns %lld\nlast_change_ns %lld\nchanges %d\n"
      "longest_gap_ms %lld\n",
      start, first_change, last_change, changes, longest_gap / 1000000);
  return 0;
}

// The smallest rectangle holding every pixel that changed over `ms` milliseconds.
int diff(Display* d, Window window, int ms) {
  const Image first = grab(d, window);
  int x0 = first.w, y0 = first.h, x1 = -1, y1 = -1;
  const long long end = realtime_ns() + ms * 1000000LL;
  while (realtime_ns() < end) {
    const Image img = grab(d, window);
    if (img.w != first.w || img.h != first.h) die("the window changed its size");
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x)
        if (std::memcmp(img.at(x, y), first.at(x, y), 3) != 0) {
          x0 = std::min(x0, x), y0 = std::min(y0, y);
          x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (x1 < 0)
    std::printf("changed none\n");
  else
    std::printf("changed %dx%d at (%d, %d)\n", x1 - x0 + 1, y1 - y0 + 1, x0, y0);
  return 0;
}

Image read_ppm(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) die("cannot read the PPM");
  Image img;
  if (std::fscanf(f, "P6 %d %d 255", &img.w, &img.h) != 2 || std::fgetc(f) != '\n' || img.w <= 0 ||
      img.h <= 0 || img.w > 32767 || img.h > 32767)
    die("not a PPM of ours");
  img.rgb.resize(std::size_t(img.w) * img.h * 3);
  if (std::fread(img.rgb.data(), 1, img.rgb.size(), f) != img.rgb.size()) die("short PPM");
  std::fclose(f);
  return img;
}

// A passing change, such as a notice: the window leaves `before`, then shows it again.
int came_and_went(Display* d, Window window, const Image& before, int ms) {
  const long long end = realtime_ns() + ms * 1000000LL;
  int x0 = before.w, y0 = before.h, x1 = -1, y1 = -1;
  std::printf("watching\n");
  std::fflush(stdout);
  for (;;) {
    const Image img = grab(d, window);
    if (img.w != before.w || img.h != before.h) die("the window changed its size");
    const long changed = changed_pixels(img, before);
    if (changed == 0 && x1 >= 0) break;
    for (int y = 0; changed > 0 && y < img.h; ++y)
      for (int x = 0; x < img.w; ++x)
        if (std::memcmp(img.at(x, y), before.at(x, y), 3) != 0) {
          x0 = std::min(x0, x), y0 = std::min(y0, y);
          x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (realtime_ns() >= end) {
      std::printf(x1 < 0 ? "nothing came\n" : "it did not go\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("changed %dx%d at (%d, %d)\n", x1 - x0 + 1, y1 - y0 + 1, x0, y0);
  return 0;
}

// How much of each edge of the box (screen pixels) the window shows in the screen's colours
// of that edge: of the window pixels along it, the share with a pixel within one of the
// edge's place across it whose colour is that of one of the edge's pixels it covers.
struct EdgeShares {
  double share[4] = {0, 0, 0, 0};  // top, bottom, left, right
  bool ok() const {
    return std::all_of(share, share + 4, [](double s) { return s >= 0.9; });
  }
};

EdgeShares edge_shares(const Image& shown, const Image& expected, int left, int top, int right,
                       int bottom) {
  EdgeShares e;
  const Box r = letterbox(shown.w, shown.h);
  auto same = [](const std::uint8_t* a, const std::uint8_t* b) {
    return std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8;
  };
  for (int edge = 0; edge < 4; ++edge) {
    const bool across = edge < 2;  // a row of the screen
    const int line = edge == 0 ? top : edge == 1 ? bottom : edge == 2 ? left : right;
    const int from = across ? left : top, to = across ? right : bottom;
    const int along_source = across ? expected.w : expected.h;
    const int along_window = across ? r.w : r.h;
    const int across_source = across ? expected.h : expected.w;
    const int across_window = across ? r.h : r.w;
    const int place = int(double(line) * across_window / across_source);
    // The corners are left out: the crossing edge stands there.
    const int w0 = int(double(from + 2) * along_window / along_source) + 1;
    const int w1 = int(double(to - 2) * along_window / along_source) - 1;
    long seen = 0, count = 0;
    for (int w = w0; w <= w1; ++w, ++count) {
      const int s0 = std::max(from, int(double(w) * along_source / along_window) - 1);
      const int s1 = std::min(to, int(double(w + 1) * along_source / along_window) + 1);
      bool found = false;
      for (int c = place - 1; c <= place + 1 && !found; ++c) {
        if (c < 0 || c >= across_window) continue;
        const std::uint8_t* p = across ? shown.at(r.x + w, r.y + c) : shown.at(r.x + c, r.y + w);
        for (int s = s0; s <= s1 && !found; ++s)
          found = same(p, across ? expected.at(s, line) : expected.at(line, s));
      }
      seen += found;
    }
    e.share[edge] = count ? double(seen) / count : 0;
  }
  return e;
}

int box(Display* d, Window window, const Image& expected, const int (&edges)[4], int ms) {
  const long long end = realtime_ns() + ms * 1000000LL;
  for (;;) {
    const EdgeShares e =
        edge_shares(grab(d, window), expected, edges[0], edges[1], edges[2], edges[3]);
    if (e.ok() || realtime_ns() >= end) {
      std::printf("edges shown: top %.2f, bottom %.2f, left %.2f, right %.2f\n", e.share[0],
                  e.share[1], e.share[2], e.share[3]);
      return e.ok() ? 0 : 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "interlace")
    return zin::test::write_interlaced(argv[2], argv[3]) ? 0 : 1;
  if (argc < 4)
    die("usage: x_pixels compare|differs|watch|diff|came_and_went|box|grab WINDOW ... | interlace "
        "FROM TO");
  Display* d = XOpenDisplay(nullptr);
  if (!d) die("cannot open the display");
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const std::string what = argv[1];
  const int wait_ms = argc >= 5 ? std::atoi(argv[4]) : 30000;
  if (what == "box" && (argc == 8 || argc == 9)) {
    const Image expected = read_png(argv[3]);
    const int edges[4] = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                          std::atoi(argv[7])};
    if (edges[0] < 0 || edges[1] < 0 || edges[2] >= expected.w || edges[3] >= expected.h ||
        edges[0] + 8 > edges[2] || edges[1] + 8 > edges[3])
      die("the box is not inside the picture");
    return box(d, window, expected, edges, argc == 9 ? std::atoi(argv[8]) : 30000);
  }
  if (what == "compare" || what == "differs")
    return compare(d, window, read_png(argv[3]), wait_ms, what == "compare");
  if (what == "watch" && argc >= 5 && argc <= 7)
    return watch(d, window, std::atoi(argv[3]), std::atoi(argv[4]),
                 argc >= 6 ? std::atol(argv[5]) : 1, argc == 7 ? std::atoi(argv[6]) : 0);
  if (what == "diff") return diff(d, window, std::atoi(argv[3]));
  if (what == "came_and_went") return came_and_went(d, window, read_ppm(argv[3]), wait_ms);
  if (what == "grab") {
    const Image img = grab(d, window);
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) die("cannot write the PPM");
    std::fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
    std::fwrite(img.rgb.data(), 1, img.rgb.size(), f);
    std::fclose(f);
    return 0;
  }
  die("usage: x_pixels compare|differs|watch|diff|came_and_went|box|grab WINDOW ...");
}
