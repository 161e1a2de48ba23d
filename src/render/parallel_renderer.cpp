#include "render/parallel_renderer.h"

#include <algorithm>
#include <array>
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
#include "render/orbit.h"
#include "render/pixel_counts.h"
#include "render/thread_pool.h"

namespace {

// Ready tiles a worker may take at once.
constexpr int kTilesTogether = 4;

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

  OrbitSettings settings;
  std::atomic<bool> stop{false};  // tested at every level of a tile and in the orbits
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

// A block of a tile and its place in the one-thread renderer's depth-first order: the
// child indices from the tile down, two bits a level (padded to four levels), then the depth.
// Blocks of one level never overlap, and tiles drawn together never share a pixel (a tile
// is ready only when every neighbour it shares pixels with is done), so drawing tiles level
// by level draws what the depth-first renderer draws; the order key only says which block
// that renderer reached last, for the state it leaves behind.
struct Block {
  std::int16_t x, y;
  std::uint32_t order;  // path << 8 | depth << 4; a pixel's position in the block below that
  int tile;             // index into the tiles drawn together
};

constexpr std::uint32_t block_order(std::uint32_t path, int depth) {
  return path << 8 | static_cast<std::uint32_t>(depth) << 4;
}

// The pixels of one level's blocks that are evaluated together.
struct Batch {
  std::vector<std::array<std::int16_t, 2>> pixels;
  std::vector<int> tile;  // the tile of each pixel
  std::vector<Complex> z, c;
  std::vector<int> undrawn;  // indices into pixels
  std::vector<ColourValue> values;
  void clear() {
    pixels.clear();
    tile.clear();
    z.clear();
    c.clear();
    undrawn.clear();
  }
  void add(std::int16_t x, std::int16_t y, int t) {
    pixels.push_back({x, y});
    tile.push_back(t);
  }
};

// What a tile's depth-first drawing would have done last.
struct TileState {
  std::uint32_t last_evaluation = 0;
  std::int16_t last_x = 0, last_y = 0;
  std::uint32_t last_line = 0, last_fill = 0;
  bool evaluated = false;
};

// Each pixel as evaluate_pixel treats it, the undrawn ones iterated together across the
// lanes. False when the key stopped it (the unfinished pixels stay undrawn).
bool evaluate_batch(Picture& picture, const OrbitSettings& settings, Batch& batch,
                    TileOutcome* const* out) {
  for (int k = 0; k < static_cast<int>(batch.pixels.size()); ++k) {
    const std::int16_t x = batch.pixels[k][0], y = batch.pixels[k][1];
    out[batch.tile[k]]->evaluated = true;
    if (getpixel(x, y) != 0) continue;
    const float fy = plane_y(y);
    const float fx = plane_x(x);
    batch.z.push_back({fx, fy});
    batch.c.push_back({-static_cast<double>(fx), -static_cast<double>(fy)});
    batch.undrawn.push_back(k);
  }
  const int n = static_cast<int>(batch.undrawn.size());
  batch.values.resize(static_cast<std::size_t>(n));
  const bool complete =
      orbit_values(batch.z.data(), batch.c.data(), n, batch.values.data(), settings, &picture.stop);
  for (int j = 0; j < n; ++j) {
    if (batch.values[j].iterations == 0) continue;  // stopped before it was done
    const int k = batch.undrawn[j];
    const auto& p = batch.pixels[static_cast<std::size_t>(k)];
    putpixel(p[0], p[1], palette_index(batch.values[j]));
    TileOutcome& o = *out[batch.tile[k]];
    ++o.iterated;
    o.off_screen += p[0] < 0 || p[1] < 0 || p[0] > picture.max_x || p[1] > picture.max_y;
  }
  return complete;
}

void note_evaluation(TileState& state, std::uint32_t order, std::int16_t x, std::int16_t y) {
  state.evaluated = true;
  if (order < state.last_evaluation) return;
  state.last_evaluation = order;
  state.last_x = x;
  state.last_y = y;
}

// render_block over whole tiles, level by level, testing the picture's stop flag in place
// of kbhit. A stop leaves every tile of the call incomplete.
void draw_tiles(Picture& picture, const Tile* const* tiles, TileOutcome* const* out, int count) {
  const OrbitSettings& settings = picture.settings;
  std::vector<Block> level, next;
  for (int t = 0; t < count; ++t) level.push_back({tiles[t]->x, tiles[t]->y, 0, t});
  std::vector<TileState> state(static_cast<std::size_t>(count));
  Batch batch;
  std::vector<bool> uniform;
  std::vector<unsigned> colour;
  bool stopped = false;
  int depth = 0;
  for (std::int16_t s = picture.size; !level.empty(); ++depth) {
    if (picture.stop.load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    batch.clear();
    for (const Block& b : level) {
      const auto right = static_cast<std::int16_t>(b.x + s);
      const auto bottom = static_cast<std::int16_t>(b.y + s);
      batch.add(b.x, b.y, b.tile);
      batch.add(right, b.y, b.tile);
      batch.add(b.x, bottom, b.tile);
      batch.add(right, bottom, b.tile);
      note_evaluation(state[static_cast<std::size_t>(b.tile)], b.order | 3, right, bottom);
    }
    if (!evaluate_batch(picture, settings, batch, out)) {
      stopped = true;
      break;
    }
    if (s == 1) break;

    // Blocks of size 31 whose corners agree need their centre before the decision.
    uniform.assign(level.size(), false);
    colour.assign(level.size(), 0);
    batch.clear();
    for (std::size_t k = 0; k < level.size(); ++k) {
      const Block& b = level[k];
      const auto agreed = matching_corners(b.x, b.y, static_cast<std::int16_t>(b.x + s),
                                           static_cast<std::int16_t>(b.y + s));
      uniform[k] = agreed.has_value();
      colour[k] = agreed.value_or(0);
      if (uniform[k] && s == 31) {
        const auto cx = static_cast<std::int16_t>(b.x + 16);
        const auto cy = static_cast<std::int16_t>(b.y + 16);
        batch.add(cx, cy, b.tile);
        note_evaluation(state[static_cast<std::size_t>(b.tile)], b.order | 4, cx, cy);
      }
    }
    if (!batch.pixels.empty() && !evaluate_batch(picture, settings, batch, out)) {
      stopped = true;
      break;
    }
    const auto split = block_split(s);
    next.clear();
    for (std::size_t k = 0; k < level.size(); ++k) {
      const Block& b = level[k];
      TileState& st = state[static_cast<std::size_t>(b.tile)];
      TileOutcome& o = *out[b.tile];
      const auto right = static_cast<std::int16_t>(b.x + s);
      const auto bottom = static_cast<std::int16_t>(b.y + s);
      if (uniform[k] && s == 31) {
        uniform[k] = getpixel(static_cast<std::int16_t>(b.x + 16),
                              static_cast<std::int16_t>(b.y + 16)) == colour[k];
      }
      if (uniform[k]) {
        const int a = static_cast<int>(colour[k]);
        if (Parameters.boxdraw == 1) {
          std::lock_guard lock(drawing_state);
          setcolor(a);
          rectangle(b.x, b.y, right, bottom);
          if (b.order >= st.last_line) st.last_line = b.order, o.line_colour = a;
        } else {
          fill_block(b.x, b.y, right, bottom, picture.max_x, picture.max_y, a);
          if (b.order >= st.last_fill) st.last_fill = b.order, o.fill_colour = a;
        }
        continue;
      }
      if (!split) continue;
      const std::uint32_t path = b.order >> 8;
      const int shift = 2 * (3 - depth);  // this level's two bits of the path
      const auto mid_x = static_cast<std::int16_t>(b.x + split->offset);
      const auto mid_y = static_cast<std::int16_t>(b.y + split->offset);
      const std::int16_t children[4][2] = {{b.x, b.y}, {mid_x, b.y}, {b.x, mid_y}, {mid_x, mid_y}};
      for (std::uint32_t i = 0; i < 4; ++i) {
        next.push_back(
            {children[i][0], children[i][1], block_order(path | i << shift, depth + 1), b.tile});
      }
    }
    level.swap(next);
    if (split) s = split->child;
  }
  for (int t = 0; t < count; ++t) {
    const TileState& st = state[static_cast<std::size_t>(t)];
    if (stopped) out[t]->complete = false;
    if (st.evaluated) {
      out[t]->constant = {-static_cast<double>(plane_x(st.last_x)),
                          -static_cast<double>(plane_y(st.last_y))};
    }
  }
}

// Takes tiles as they become ready and granted, until the picture is finished or stopped.
void work(Picture& picture, unsigned k) {
  if (k >= picture.workers) return;
  std::unique_lock lock(picture.mutex);
  for (;;) {
    if (picture.finished) return;
    if (!picture.ready.empty() && picture.ready.top() < picture.granted) {
      // Several ready tiles drawn together fill the lanes at their first levels, where a
      // tile alone has four corners; only while others have enough left to take.
      const int group =
          std::clamp(static_cast<int>(picture.ready.size() / picture.workers), 1, kTilesTogether);
      const Tile* tiles[kTilesTogether];
      Tile* taken[kTilesTogether];
      int count = 0;
      while (count < group && !picture.ready.empty() && picture.ready.top() < picture.granted) {
        taken[count] = &picture.tiles[picture.order[picture.ready.top()]];
        tiles[count] = taken[count];
        ++count;
        picture.ready.pop();
      }
      lock.unlock();
      TileOutcome outcomes[kTilesTogether];
      TileOutcome* out[kTilesTogether];
      for (int t = 0; t < count; ++t) out[t] = &outcomes[t];
      draw_tiles(picture, tiles, out, count);
      for (int t = 0; t < count; ++t)
        add_pixels_iterated(outcomes[t].iterated, outcomes[t].off_screen);
      lock.lock();
      bool released = false, done = false;
      for (int t = 0; t < count; ++t) {
        Tile& tile = *taken[t];
        tile.outcome = outcomes[t];
        // A tile cut short releases no one: the key has stopped the picture.
        if (!outcomes[t].complete) continue;
        for (int j = 0; j < tile.successor_count; ++j) {
          Tile& next = picture.tiles[tile.successors[j]];
          if (--next.waiting_for == 0) {
            picture.ready.push(picture.position[tile.successors[j]]);
            released = true;
          }
        }
        if (--picture.remaining == 0) done = true;
      }
      if (done) {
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
  picture.settings = current_orbit_settings();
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
