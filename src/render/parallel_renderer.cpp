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
#include "render/orbit.h"
#include "render/pixel_counts.h"
#include "render/thread_pool.h"

namespace {

// Tiles a worker draws at once, so that their orbits fill the lanes.
constexpr int kTilesInFlight = 8;

// How often the calling thread asks for a key while the workers draw.
constexpr auto kPollInterval = std::chrono::microseconds(250);

// What one tile's drawing leaves behind, in the tile's own (sequential) order.
struct TileOutcome {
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

// What a tile's depth-first drawing would have done last: the one-thread renderer's order of
// a block is its path of child indices from the tile down, two bits a level (padded to four
// levels), then its depth; a pixel's position in the block comes below that.
struct TileState {
  std::uint32_t last_evaluation = 0;
  std::int16_t last_x = 0, last_y = 0;
  std::uint32_t last_line = 0, last_fill = 0;
};

constexpr std::uint32_t block_order(std::uint32_t path, int depth) {
  return path << 8 | static_cast<std::uint32_t>(depth) << 4;
}

// One worker's tiles in flight, drawn as a stream of orbits: a block's corners are queued,
// and when the last of them is done the block is decided at once (filled, or split and its
// children's corners queued), so the lanes always have the orbits of many blocks and tiles
// to take. Blocks in flight never overlap (the children of a block cover it without
// overlap, and are started only once it is decided), and tiles in flight never share a
// pixel (a tile is ready only when every neighbour it shares pixels with is done): the
// picture, the counts and, through the order keys, the drawing state are those of the
// depth-first renderer.
class TileStream : public OrbitSource {
 public:
  explicit TileStream(Picture& picture) : picture_(picture) {}

  bool next(Complex& z, Complex& c, int& id) override {
    if (queue_.empty()) take_tiles();
    if (queue_.empty()) return false;
    id = queue_.back();
    queue_.pop_back();
    const Pixel& p = pixels_[static_cast<std::size_t>(id)];
    const float fy = plane_y(p.y);
    const float fx = plane_x(p.x);
    z = {fx, fy};
    c = {-static_cast<double>(fx), -static_cast<double>(fy)};
    return true;
  }

  void done(int id, const ColourValue& value) override {
    const Pixel p = pixels_[static_cast<std::size_t>(id)];
    free_pixels_.push_back(id);
    putpixel(p.x, p.y, palette_index(value));
    Block& b = blocks_[static_cast<std::size_t>(p.block)];
    TileOutcome& o = slots_[static_cast<std::size_t>(b.slot)].outcome;
    ++o.iterated;
    o.off_screen += p.x < 0 || p.y < 0 || p.x > picture_.max_x || p.y > picture_.max_y;
    if (--b.waiting == 0) decide(p.block);
  }

  // Takes ready tiles while the lanes would otherwise idle.
  void take_tiles() {
    std::unique_lock lock(picture_.mutex);
    if (picture_.finished) return;
    // A few tiles in flight fill the lanes; more only while others have enough left.
    const int room = kTilesInFlight - in_flight_;
    const int share = static_cast<int>(picture_.ready.size() / picture_.workers);
    int want = std::min(room, std::max(in_flight_ == 0 ? 1 : 0, share));
    std::vector<Tile*> taken;
    while (want-- > 0 && !picture_.ready.empty() && picture_.ready.top() < picture_.granted) {
      taken.push_back(
          &picture_.tiles[static_cast<std::size_t>(picture_.order[picture_.ready.top()])]);
      picture_.ready.pop();
    }
    lock.unlock();
    for (Tile* tile : taken) start_tile(*tile);
  }

  // After a stop: the tiles in flight are left as they were reached.
  void abandon() {
    std::lock_guard lock(picture_.mutex);
    for (Slot& slot : slots_) {
      if (slot.tile == nullptr) continue;
      set_constant(slot);
      slot.tile->outcome = slot.outcome;
      add_pixels_iterated(slot.outcome.iterated, slot.outcome.off_screen);
      slot.tile = nullptr;
    }
  }

 private:
  struct Block {
    std::int16_t x, y, s;
    std::uint32_t order;
    int slot;
    int waiting = 0;      // corners (or the centre) queued and not yet done
    bool centre = false;  // waiting for the centre
    unsigned colour = 0;
  };
  struct Pixel {
    std::int16_t x, y;
    int block;
  };
  struct Slot {
    Tile* tile = nullptr;
    TileOutcome outcome;
    TileState state;
    int open = 0;  // blocks not yet decided
  };

  void start_tile(Tile& tile) {
    int slot = 0;
    while (slot < static_cast<int>(slots_.size()) && slots_[static_cast<std::size_t>(slot)].tile)
      ++slot;
    if (slot == static_cast<int>(slots_.size())) slots_.emplace_back();
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s = Slot{};
    s.tile = &tile;
    ++in_flight_;
    start_block(tile.x, tile.y, picture_.size, 0, slot);
  }

  int new_block(const Block& b) {
    if (free_blocks_.empty()) {
      blocks_.push_back(b);
      return static_cast<int>(blocks_.size()) - 1;
    }
    const int k = free_blocks_.back();
    free_blocks_.pop_back();
    blocks_[static_cast<std::size_t>(k)] = b;
    return k;
  }

  void queue(std::int16_t x, std::int16_t y, int block) {
    int id;
    if (free_pixels_.empty()) {
      pixels_.push_back({x, y, block});
      id = static_cast<int>(pixels_.size()) - 1;
    } else {
      id = free_pixels_.back();
      free_pixels_.pop_back();
      pixels_[static_cast<std::size_t>(id)] = {x, y, block};
    }
    queue_.push_back(id);
  }

  void note_evaluation(TileState& state, std::uint32_t order, std::int16_t x, std::int16_t y) {
    if (order < state.last_evaluation) return;
    state.last_evaluation = order;
    state.last_x = x;
    state.last_y = y;
  }

  void start_block(std::int16_t x, std::int16_t y, std::int16_t s, std::uint32_t order, int slot) {
    Slot& sl = slots_[static_cast<std::size_t>(slot)];
    ++sl.open;
    sl.outcome.evaluated = true;
    const int k = new_block({x, y, s, order, slot});
    const auto right = static_cast<std::int16_t>(x + s);
    const auto bottom = static_cast<std::int16_t>(y + s);
    const std::int16_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
    note_evaluation(sl.state, order | 3, right, bottom);
    int waiting = 0;
    for (const auto& p : corners) {
      if (getpixel(p[0], p[1]) != 0) continue;
      queue(p[0], p[1], k);
      ++waiting;
    }
    blocks_[static_cast<std::size_t>(k)].waiting = waiting;
    if (waiting == 0) decide(k);
  }

  void decide(int k) {
    Block b = blocks_[static_cast<std::size_t>(k)];
    Slot& sl = slots_[static_cast<std::size_t>(b.slot)];
    const auto right = static_cast<std::int16_t>(b.x + b.s);
    const auto bottom = static_cast<std::int16_t>(b.y + b.s);
    const auto cx = static_cast<std::int16_t>(b.x + 16), cy = static_cast<std::int16_t>(b.y + 16);
    bool uniform = false;
    if (b.s != 1 && !b.centre) {
      const auto agreed = matching_corners(b.x, b.y, right, bottom);
      uniform = agreed.has_value();
      b.colour = agreed.value_or(0);
      if (uniform && b.s == 31) {
        // Four matching corners can still miss a small feature inside a large tile.
        note_evaluation(sl.state, b.order | 4, cx, cy);
        if (getpixel(cx, cy) == 0) {
          Block& waiting = blocks_[static_cast<std::size_t>(k)];
          waiting.centre = true;
          waiting.colour = b.colour;
          waiting.waiting = 1;
          queue(cx, cy, k);
          return;
        }
        b.centre = true;
      }
    }
    if (b.centre) uniform = getpixel(cx, cy) == b.colour;
    free_blocks_.push_back(k);
    if (b.s != 1 && uniform) {
      const int a = static_cast<int>(b.colour);
      if (Parameters.boxdraw == 1) {
        std::lock_guard lock(drawing_state);
        setcolor(a);
        rectangle(b.x, b.y, right, bottom);
        if (b.order >= sl.state.last_line) sl.state.last_line = b.order, sl.outcome.line_colour = a;
      } else {
        fill_block(b.x, b.y, right, bottom, picture_.max_x, picture_.max_y, a);
        if (b.order >= sl.state.last_fill) sl.state.last_fill = b.order, sl.outcome.fill_colour = a;
      }
    } else if (b.s != 1) {
      if (const auto split = block_split(b.s)) {
        const int depth = static_cast<int>(b.order >> 4 & 15);
        const std::uint32_t path = b.order >> 8;
        const int shift = 2 * (3 - depth);  // this level's two bits of the path
        const auto mid_x = static_cast<std::int16_t>(b.x + split->offset);
        const auto mid_y = static_cast<std::int16_t>(b.y + split->offset);
        const std::int16_t children[4][2] = {
            {b.x, b.y}, {mid_x, b.y}, {b.x, mid_y}, {mid_x, mid_y}};
        ++sl.open;  // the children are started before this block counts as decided
        for (std::uint32_t i = 0; i < 4; ++i) {
          start_block(children[i][0], children[i][1], split->child,
                      block_order(path | i << shift, depth + 1), b.slot);
        }
        --sl.open;
      }
    }
    if (--sl.open == 0) finish_tile(b.slot);
  }

  void set_constant(Slot& slot) {
    if (!slot.outcome.evaluated) return;
    slot.outcome.constant = {-static_cast<double>(plane_x(slot.state.last_x)),
                             -static_cast<double>(plane_y(slot.state.last_y))};
  }

  void finish_tile(int slot) {
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    set_constant(s);
    add_pixels_iterated(s.outcome.iterated, s.outcome.off_screen);
    Tile& tile = *s.tile;
    s.tile = nullptr;
    --in_flight_;
    std::lock_guard lock(picture_.mutex);
    tile.outcome = s.outcome;
    bool released = false;
    for (int j = 0; j < tile.successor_count; ++j) {
      Tile& next = picture_.tiles[static_cast<std::size_t>(tile.successors[j])];
      if (--next.waiting_for == 0) {
        picture_.ready.push(picture_.position[static_cast<std::size_t>(tile.successors[j])]);
        released = true;
      }
    }
    if (--picture_.remaining == 0) {
      picture_.finished = true;
      picture_.work_ready.notify_all();
      picture_.poll_wanted.notify_one();
      return;
    }
    if (released) picture_.work_ready.notify_all();
  }

  Picture& picture_;
  std::vector<Slot> slots_;
  std::vector<Block> blocks_;
  std::vector<int> free_blocks_;
  std::vector<Pixel> pixels_;
  std::vector<int> free_pixels_;
  std::vector<int> queue_;  // pixels to iterate, taken from the back
  int in_flight_ = 0;
};

// Draws tiles as they become ready and granted, until the picture is finished or stopped.
void work(Picture& picture, unsigned k) {
  if (k >= picture.workers) return;
  TileStream stream(picture);
  for (;;) {
    if (!stream_orbits(stream, picture.settings, &picture.stop)) {
      stream.abandon();
      return;
    }
    // Nothing in flight and no tile to take: wait for one, or for the end.
    std::unique_lock lock(picture.mutex);
    if (picture.finished) return;
    if (!picture.ready.empty() && picture.ready.top() < picture.granted) continue;
    if (!picture.ready.empty()) {
      picture.wants_poll = true;  // tiles are ready but not yet granted
      picture.poll_wanted.notify_one();
    }
    picture.work_ready.wait(lock);
    if (picture.finished) return;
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

unsigned render_threads() { return zin::render_thread_count(); }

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
  // as many each time up to what the workers keep in flight. A key pending at the n-th ask
  // so stops the picture within 2^(n-1) - 1 tiles, as it stops the sequential one within n
  // blocks; later, tiles in flight stop within some thousand steps of their orbits.
  const int most = kTilesInFlight * static_cast<int>(picture.workers);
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
