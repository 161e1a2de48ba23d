#include "render/parallel_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "main/parameters.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "render/block_rules.h"
#include "render/escape_time.h"
#include "render/pixel_counts.h"
#include "render/thread_pool.h"

namespace {

// How often the calling thread asks for a key while the workers draw.
constexpr auto kPollInterval = std::chrono::microseconds(250);

// What one tile's drawing leaves behind, in the tile's own (sequential) order.
struct TileOutcome {
  bool complete = true;        // no block was cut short by a key
  bool evaluated = false;      // evaluate_pixel was reached at least once
  Complex constant{};          // iteration_constant after the tile's last evaluation
  int line_colour = -1;        // colour of its last outline, -1 for none
  int fill_colour = -1;        // colour of its last bar, -1 for none
  std::uint64_t iterated = 0;  // pixels iterated, and those of them past the edge
  std::uint64_t off_screen = 0;
};

struct Tile {
  std::int16_t x, y;
  int waiting_for = 0;  // tiles before it that share pixels with it, not yet drawn
  int successors[4];
  int successor_count = 0;
  TileOutcome outcome;
};

// One picture being drawn. Tiles are kept in the sequential order; they are handed out in
// `order`, which puts every tile after the earlier tiles it shares pixels with.
struct Picture {
  std::vector<Tile> tiles;
  std::vector<int> order;     // dispatch position -> tile
  std::vector<int> position;  // tile -> dispatch position
  std::int16_t size = 31;
  int max_x = 0, max_y = 0;
  unsigned workers = 1;

  std::atomic<bool> stop{false};  // tested at the top of every block
  std::mutex mutex;               // guards everything below
  std::condition_variable work_ready;
  std::condition_variable poll_wanted;
  std::priority_queue<int, std::vector<int>, std::greater<>> ready;  // dispatch positions
  int granted = 0;  // tiles at dispatch positions below it may start
  int remaining = 0;
  bool wants_poll = false;
  bool finished = false;
};

// The platform's line colour is one shared drawing state: a worker sets and uses it under
// this lock, so each outline gets its own colour (and the write mode, as rectangle has it).
std::mutex drawing_state;

// What setfillstyle(SOLID_FILL, colour) and bar draw (a bar copies, whatever the write mode),
// without the shared fill colour: uniform blocks are many, a lock for each would serialise.
void fill_block(int left, int top, int right, int bottom, int max_x, int max_y, int colour) {
  const int x0 = std::max(left, 0), x1 = std::min(right, max_x);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, max_y);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) putpixel(x, y, colour);
}

// Each pixel as evaluate_pixel treats it, the undrawn ones iterated together.
void evaluate_pixels(const std::int16_t (*pixels)[2], int n, int max_x, int max_y,
                     TileOutcome& out) {
  Complex z[4], c[4];
  int lane_pixel[4];
  int lanes = 0;
  for (int k = 0; k < n; ++k) {
    const std::int16_t x = pixels[k][0], y = pixels[k][1];
    const float fy = plane_y(y);
    const float fx = plane_x(x);
    c[lanes] = {-static_cast<double>(fx), -static_cast<double>(fy)};
    iteration_constant = c[lanes];
    if (getpixel(x, y) != 0) continue;
    z[lanes] = {fx, fy};
    lane_pixel[lanes++] = k;
  }
  out.evaluated = true;
  if (lanes == 0) return;
  long double values[4];
  escape_values(z, c, lanes, values);
  for (int j = 0; j < lanes; ++j) {
    const std::int16_t x = pixels[lane_pixel[j]][0], y = pixels[lane_pixel[j]][1];
    putpixel(x, y, palette_index(values[j]));
    ++out.iterated;
    out.off_screen += x < 0 || y < 0 || x > max_x || y > max_y;
  }
}

// render_block, testing the picture's stop flag in place of kbhit.
void draw_block(Picture& picture, std::int16_t x, std::int16_t y, std::int16_t s,
                TileOutcome& out) {
  if (picture.stop.load(std::memory_order_relaxed)) {
    out.complete = false;
    return;
  }
  const auto right = static_cast<std::int16_t>(x + s);
  const auto bottom = static_cast<std::int16_t>(y + s);
  // Four distinct pixels: evaluating them together is evaluating them in turn.
  const std::int16_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
  evaluate_pixels(corners, 4, picture.max_x, picture.max_y, out);
  if (s == 1) return;

  const std::optional<unsigned> agreed = matching_corners(x, y, right, bottom);
  const unsigned a = agreed.value_or(0);
  bool uniform = agreed.has_value();
  if (uniform && s == 31) {
    const std::int16_t centre[1][2] = {
        {static_cast<std::int16_t>(x + 16), static_cast<std::int16_t>(y + 16)}};
    evaluate_pixels(centre, 1, picture.max_x, picture.max_y, out);
    uniform = getpixel(centre[0][0], centre[0][1]) == a;
  }
  if (uniform) {
    if (Parameters.boxdraw == 1) {
      std::lock_guard lock(drawing_state);
      setcolor(static_cast<int>(a));
      rectangle(x, y, right, bottom);
      out.line_colour = static_cast<int>(a);
    } else {
      fill_block(x, y, right, bottom, picture.max_x, picture.max_y, static_cast<int>(a));
      out.fill_colour = static_cast<int>(a);
    }
    return;
  }

  const auto split = block_split(s);
  if (!split) return;
  const std::int16_t child = split->child;
  const auto mid_x = static_cast<std::int16_t>(x + split->offset);
  const auto mid_y = static_cast<std::int16_t>(y + split->offset);
  draw_block(picture, x, y, child, out);
  draw_block(picture, mid_x, y, child, out);
  draw_block(picture, x, mid_y, child, out);
  draw_block(picture, mid_x, mid_y, child, out);
}

// Takes tiles as they become ready and granted, until the picture is finished or stopped.
void work(Picture& picture, unsigned k) {
  if (k >= picture.workers) return;
  std::unique_lock lock(picture.mutex);
  for (;;) {
    if (picture.finished) return;
    if (!picture.ready.empty() && picture.ready.top() < picture.granted) {
      Tile& tile = picture.tiles[picture.order[picture.ready.top()]];
      picture.ready.pop();
      lock.unlock();
      TileOutcome out;
      draw_block(picture, tile.x, tile.y, picture.size, out);
      add_pixels_iterated(out.iterated, out.off_screen);
      out.constant = iteration_constant;
      lock.lock();
      tile.outcome = out;
      // A tile cut short releases no one: the key has stopped the picture.
      if (!out.complete) continue;
      bool released = false;
      for (int j = 0; j < tile.successor_count; ++j) {
        Tile& next = picture.tiles[tile.successors[j]];
        if (--next.waiting_for == 0) {
          picture.ready.push(picture.position[tile.successors[j]]);
          released = true;
        }
      }
      if (--picture.remaining == 0) {
        picture.finished = true;
        picture.work_ready.notify_all();
        picture.poll_wanted.notify_one();
        return;
      }
      if (released) picture.work_ready.notify_all();
      continue;
    }
    if (!picture.ready.empty()) {
      picture.wants_poll = true;  // tiles are ready but not yet granted
      picture.poll_wanted.notify_one();
    }
    picture.work_ready.wait(lock);
  }
}

void lay_out_tiles(Picture& picture) {
  const TileLayout layout = tile_layout(picture.max_x, picture.max_y, Parameters.quickdraw != 0);
  picture.size = layout.size;
  const int count = static_cast<int>(layout.origins.size());
  picture.tiles.resize(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    Tile& tile = picture.tiles[static_cast<std::size_t>(t)];
    tile.x = layout.origins[static_cast<std::size_t>(t)][0];
    tile.y = layout.origins[static_cast<std::size_t>(t)][1];
    for (int next : layout.successors[static_cast<std::size_t>(t)]) {
      tile.successors[tile.successor_count++] = next;
      ++picture.tiles[static_cast<std::size_t>(next)].waiting_for;
    }
  }
  picture.order = layout.order;
  picture.position.resize(static_cast<std::size_t>(count));
  for (int p = 0; p < count; ++p) picture.position[static_cast<std::size_t>(picture.order[p])] = p;
  for (int t = 0; t < count; ++t)
    if (picture.tiles[static_cast<std::size_t>(t)].waiting_for == 0)
      picture.ready.push(picture.position[t]);
  picture.remaining = count;
}

// The state the sequential renderer leaves: the colours of the last outline and the last bar,
// and the constant of the last pixel evaluated, in the sequential order of the tiles.
void leave_state_as_sequential(const Picture& picture) {
  bool line = false, fill = false, constant = false;
  for (auto t = picture.tiles.rbegin(); t != picture.tiles.rend(); ++t) {
    const TileOutcome& o = t->outcome;
    if (!line && o.line_colour >= 0) setcolor(o.line_colour), line = true;
    if (!fill && o.fill_colour >= 0) setfillstyle(SOLID_FILL, o.fill_colour), fill = true;
    if (!constant && o.evaluated) iteration_constant = o.constant, constant = true;
    if (line && fill && constant) break;
  }
}

// Reading a pixel with graphics closed ends the process with the library's message: better
// here, on the program's thread, than on a worker.
void end_if_graphics_closed() { getpixel(0, 0); }

}  // namespace

TileLayout tile_layout(int max_x, int max_y, bool quickdraw) {
  TileLayout layout;
  const int step = tile_step(quickdraw);
  layout.size = tile_size(quickdraw);
  int columns = 0, rows = 0;
  for (int x = 0; x < max_x; x += step) ++columns;
  for (int y = 0; y < max_y; y += step) ++rows;
  const int count = columns * rows;
  layout.origins.resize(static_cast<std::size_t>(count));
  layout.successors.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const auto t = static_cast<std::size_t>(i * rows + j);
      layout.origins[t] = {static_cast<std::int16_t>(i * step),
                           static_cast<std::int16_t>(j * step)};
      if (quickdraw) continue;
      // The 16-pixel tiles share edges and corners with their eight neighbours; the later
      // ones in the sequential order are the one below and the three of the next column.
      const int later[4][2] = {{i, j + 1}, {i + 1, j - 1}, {i + 1, j}, {i + 1, j + 1}};
      for (const auto& n : later) {
        if (n[0] < columns && n[1] >= 0 && n[1] < rows)
          layout.successors[t].push_back(n[0] * rows + n[1]);
      }
    }
  }
  // A wavefront: sorted by 2i + j, tile (i, j) comes after (i - 1, j + 1) and (i, j - 1),
  // and so after all four tiles it waits for.
  layout.order.resize(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) layout.order[static_cast<std::size_t>(t)] = t;
  if (!quickdraw && rows > 0) {
    std::stable_sort(layout.order.begin(), layout.order.end(), [rows](int a, int b) {
      return 2 * (a / rows) + a % rows < 2 * (b / rows) + b % rows;
    });
  }
  return layout;
}

unsigned render_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

void render_picture_parallel(unsigned workers) {
  if (kbhit()) return;  // asked before anything is drawn, as the sequential renderer does
  end_if_graphics_closed();

  Picture picture;
  picture.max_x = getmaxx();
  picture.max_y = getmaxy();
  lay_out_tiles(picture);
  if (picture.tiles.empty()) return;
  zin::ThreadPool& pool = zin::ThreadPool::shared();
  picture.workers = workers == 0 ? pool.size() : std::min(workers, pool.size());
  // Each ask that finds no key lets more tiles start: one after the first ask, then twice
  // as many each time up to two per worker. A key pending at the n-th ask so stops the
  // picture within 2^(n-1) - 1 tiles, as it stops the sequential one within n blocks.
  const int most = 2 * static_cast<int>(picture.workers);
  int grant = 1;
  picture.granted = grant;
  pool.start([&picture](unsigned k) { work(picture, k); });

  {
    std::unique_lock lock(picture.mutex);
    while (!picture.finished) {
      picture.poll_wanted.wait_for(lock, kPollInterval,
                                   [&] { return picture.finished || picture.wants_poll; });
      if (picture.finished) break;
      picture.wants_poll = false;
      lock.unlock();
      const bool key = kbhit() != 0;
      lock.lock();
      if (key) {
        picture.stop.store(true, std::memory_order_relaxed);
        picture.finished = true;
        break;
      }
      grant = std::min(2 * grant, most);
      picture.granted += grant;
      picture.work_ready.notify_all();
    }
  }
  picture.work_ready.notify_all();
  pool.join();
  leave_state_as_sequential(picture);
}
