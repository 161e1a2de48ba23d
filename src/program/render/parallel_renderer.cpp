#include "program/render/parallel_renderer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <queue>
#include <vector>

#include "pc/console.h"
#include "pc/framebuffer.h"
#include "pc/graphics.h"
#include "program/parameters.h"
#include "program/render/block_rules.h"
#include "program/render/escape_time.h"
#include "program/render/orbit.h"
#include "program/render/pixel_counts.h"
#include "program/render/thread_pool.h"

#ifdef ZIN_NO_THREADS
constexpr bool kThreads = false;  // a build without threads: the web page's fallback
#else
constexpr bool kThreads = true;
#endif

// How the picture is made: the tiles are computed ahead across the SIMD lanes, on worker
// threads (or, with one thread, on this one a few tiles at a time), into a private canvas,
// each iterated pixel's palette index kept for its tile. This thread then draws the picture
// by the one-thread walk itself (render_tiles and render_block_with, asking for a key before
// every block), its evaluations taking the kept index instead of iterating. The walk meets
// the same pixels undrawn as the computation did: a tile's pixels are those of the
// one-thread renderer when it reaches the tile, on the canvas because every earlier tile
// sharing a pixel with it was computed first, on the screen because every earlier tile was
// drawn first; and the decisions of a block depend on nothing else. So the picture, the
// counts, the drawing state and every question for a key are the one-thread renderer's,
// whatever the threads did, and a key stops the picture where it would stop that one.
// Where nothing can tell the walk from a copy (see copy_tile), a computed tile is copied
// from the canvas instead, with the counts, constant and colour its walk would leave, which
// the computation noted.

namespace {

// Tiles a stream computes at once, so that their orbits fill the lanes: a worker's, and the
// drawing thread's when it computes alone (it has no one to leave tiles to, and a tile's
// orbits come a few at a time as its blocks are decided).
constexpr int kTilesInFlight = 8;
constexpr int kTilesInFlightAlone = 32;

// How often this thread asks for a key while it waits for a tile, when the asks are not
// counted (a replay counts them: then it waits without asking).
constexpr auto kPollInterval = std::chrono::microseconds(250);

// What the one-thread walk of a computed tile leaves besides its pixels: its counts, its
// last evaluation (the constant it leaves) and the colour of its last fill, if any.
struct WalkOutcome {
  std::uint64_t iterated = 0, off_screen = 0;
  int last_x = -1, last_y = -1;
  int fill_colour = -1;
};

struct Tile {
  int x = 0, y = 0;
  int waiting_for = 0;  // earlier tiles sharing pixels with it, not yet computed
  int successors[4] = {};
  int successor_count = 0;
  bool computed = false;
  WalkOutcome walk;  // set with `computed`
};

// The plane point of every column and row the picture's blocks reach (up to 30 pixels past
// the edge), formed once by the exact mapping rather than twice at every pixel.
struct Mapping {
  std::vector<float> columns, rows;
};

// The canvas and the kept indices of the last picture drawn on this thread, up to a size:
// fresh memory of a screen's size costs more in page faults than the rest of the preparation
// (on 1024 x 768, 0.3 to 1 ms of a 10 ms picture on all cores).
struct PictureMemory {
  std::vector<std::uint8_t> canvas, kept;
};
constexpr std::size_t kMemoryKept = std::size_t{8} << 20;
PictureMemory& memory_kept() {
  thread_local PictureMemory memory;
  return memory;
}

// One picture being made. Tiles are in the one-thread order and handed out lowest first as
// they become ready (every earlier tile sharing a pixel with them computed) and allowed
// (within `window` tiles of the one being drawn, whose kept indices share a ring).
struct Picture {
  Picture() {
    canvas_pixels.swap(memory_kept().canvas);
    kept.swap(memory_kept().kept);
  }
  ~Picture() {
    if (canvas_pixels.capacity() + kept.capacity() > kMemoryKept) return;
    canvas_pixels.swap(memory_kept().canvas);
    kept.swap(memory_kept().kept);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  std::vector<Tile> tiles;
  int rows = 0;  // tiles per column
  int step = 32;
  int size = 31;
  int max_x = 0, max_y = 0;
  bool boxdraw = false;
  Mapping mapping;
  OrbitSettings settings;
  std::vector<std::uint8_t> count_colours;  // by iterations, for colouring by count

  int colour_of(const ColourValue& value) const {
    if (value.kind == ColourValue::Kind::kRatio && value.iterations < count_colours.size())
      return count_colours[value.iterations];
    return palette_index(value);
  }
  std::vector<std::uint8_t> canvas_pixels;
  zin::Framebuffer canvas;
  // A tile's kept indices are a span x span grid (the tile's pixels across), tile t's at
  // t % window.
  int span = 32;
  std::vector<std::uint8_t> kept;
  int window = 1;
  unsigned workers = 0;  // 0: computed on this thread

  std::atomic<bool> stop{false};
  // Bumped whenever a tile may have become ready or allowed: a stream whose lanes ask for
  // more finds nothing new without taking the lock.
  std::atomic<std::uint64_t> offers{0};
  std::mutex mutex;  // guards everything below and the tiles' waiting_for and computed
  std::condition_variable work_ready;
  std::condition_variable tile_computed;
  std::priority_queue<int, std::vector<int>, std::greater<>> ready;
  int allowed = 0;   // tiles below it may start
  int awaited = -1;  // the tile this thread waits for
  int remaining = 0;
  bool finished = false;

  // Copied tiles (copy_tile) need no kept indices: null then.
  bool copy_tiles = false;
  std::uint8_t* kept_of(int t) {
    if (copy_tiles) return nullptr;
    return kept.data() + static_cast<std::size_t>(t % window) * span * span;
  }
};

// One stream of tiles computed across the lanes: a block's corners are queued, and when the
// last of them is done the block is decided at once (filled, or split and its children's
// corners queued), so the lanes always have the orbits of many blocks and tiles to take.
// Blocks in flight never overlap (the children of a block cover it without overlap, and are
// started only once it is decided), and tiles in flight never share a pixel. Pixels past the
// edge are not iterated: nothing reads them back, and the drawing walk counts them.
class TileStream : public OrbitSource {
 public:
  // `target`: computing on the drawing thread, take no more tiles once it is computed.
  TileStream(Picture& picture, int target, bool poll) : p_(picture), target_(target), poll_(poll) {}

  // On the drawing thread, kept for the picture: the next tile it needs, and whether to ask.
  void aim(int target, bool poll) {
    target_ = target;
    poll_ = poll;
  }

  bool next(Complex& z, Complex& c, int& id) override {
    if (queue_.empty()) take_tiles();
    if (queue_.empty()) return false;
    if (poll_ && ++polls_ % 64 == 0) poll_for_key();
    id = queue_.back();
    queue_.pop_back();
    const Pixel& px = pixels_[static_cast<std::size_t>(id)];
    const float fx = p_.mapping.columns[static_cast<std::size_t>(px.x)];
    const float fy = p_.mapping.rows[static_cast<std::size_t>(px.y)];
    z = {fx, fy};
    c = {-static_cast<double>(fx), -static_cast<double>(fy)};
    return true;
  }

  // On the drawing thread: back to draw as soon as the tile it waits for is computed, the
  // other orbits kept in the lanes.
  bool pause() override {
    return target_ >= 0 && p_.tiles[static_cast<std::size_t>(target_)].computed;
  }
  StreamLanes* kept() { return &kept_; }

  void done(int id, const ColourValue& value) override {
    const Pixel px = pixels_[static_cast<std::size_t>(id)];
    free_pixels_.push_back(id);
    const int index = p_.colour_of(value);
    p_.canvas.put(px.x, px.y, index);
    Block& b = blocks_[static_cast<std::size_t>(px.block)];
    const Slot& slot = slots_[static_cast<std::size_t>(b.slot)];
    if (slot.kept)
      slot.kept[(px.y - slot.y) * p_.span + (px.x - slot.x)] = static_cast<std::uint8_t>(index);
    if (--b.waiting == 0) decide(px.block);
  }

 private:
  struct Block {
    int x, y, s;
    int slot;
    int order = 0;        // its place in the walk among the tile's blocks that end it
    int waiting = 0;      // corners (or the centre) queued and not yet done
    bool centre = false;  // waiting for the centre
    unsigned colour = 0;
  };
  struct Pixel {
    int x, y;
    int block;
  };
  struct Slot {
    int tile = -1;
    int x = 0, y = 0;
    std::uint8_t* kept = nullptr;
    int open = 0;  // blocks not yet decided
    WalkOutcome walk;
    int last_order = -1, fill_order = -1;  // of the blocks behind walk's last evaluation and fill
  };

  // Takes ready and allowed tiles while the lanes would otherwise idle: a few in flight
  // fill them; more only while the other workers have enough left.
  void take_tiles() {
    const std::uint64_t offers = p_.offers.load(std::memory_order_acquire);
    if (offers == offers_seen_ && in_flight_ >= 1 && in_flight_ >= in_flight_seen_) return;
    offers_seen_ = offers;
    in_flight_seen_ = in_flight_;
    taken_.clear();
    {
      std::lock_guard lock(p_.mutex);
      if (p_.finished) return;
      if (target_ >= 0 && p_.tiles[static_cast<std::size_t>(target_)].computed) return;
      const int room = (p_.workers == 0 ? kTilesInFlightAlone : kTilesInFlight) - in_flight_;
      const int share = p_.workers == 0 ? room : static_cast<int>(p_.ready.size() / p_.workers);
      int want = std::min(room, std::max(in_flight_ == 0 ? 1 : 0, share));
      while (want-- > 0 && !p_.ready.empty() && p_.ready.top() < p_.allowed) {
        taken_.push_back(p_.ready.top());
        p_.ready.pop();
      }
    }
    for (int t : taken_) start_tile(t);
  }

  // On the drawing thread, while the asks are not counted: a key stops the computing.
  void poll_for_key() {
    // A key found is left for the walk to find again: no more asks meanwhile.
    if (p_.stop.load(std::memory_order_relaxed)) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_poll_) return;
    next_poll_ = now + kPollInterval;
    if (kbhit()) p_.stop.store(true, std::memory_order_relaxed);
  }

  void start_tile(int t) {
    std::size_t k = 0;
    while (k < slots_.size() && slots_[k].tile >= 0) ++k;
    if (k == slots_.size()) slots_.emplace_back();
    const Tile& tile = p_.tiles[static_cast<std::size_t>(t)];
    slots_[k] = {t, tile.x, tile.y, p_.kept_of(t), 0, {}, -1, -1};
    ++in_flight_;
    start_block(tile.x, tile.y, p_.size, static_cast<int>(k), 0);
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

  void queue(int x, int y, int block) {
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

  // The walk evaluates each corner: a pixel off the canvas counts as iterated, an undrawn
  // one is iterated.
  void start_block(int x, int y, int s, int slot, int order) {
    Slot& sl = slots_[static_cast<std::size_t>(slot)];
    ++sl.open;
    const int k = new_block({x, y, s, slot, order});
    const int corners[4][2] = {{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}};
    int waiting = 0;
    for (const auto& c : corners) {
      if (!p_.canvas.on_screen(c[0], c[1])) {
        ++sl.walk.off_screen;
        ++sl.walk.iterated;
        continue;
      }
      if (p_.canvas.get(c[0], c[1]) != 0) continue;
      queue(c[0], c[1], k);
      ++waiting;
    }
    sl.walk.iterated += waiting;
    blocks_[static_cast<std::size_t>(k)].waiting = waiting;
    if (waiting == 0) decide(k);
  }

  // A block whose corners (and centre) are drawn: the one-thread renderer's steps, the
  // centre test waiting for its orbit when it is not drawn yet.
  void decide(int k) {
    const Block b = blocks_[static_cast<std::size_t>(k)];
    const int right = b.x + b.s, bottom = b.y + b.s;
    if (b.s == 1) {
      ends_walk(b, right, bottom);
      return close_block(k, b.slot);
    }
    std::optional<unsigned> colour = b.centre ? b.colour : corner_colour(b);
    if (colour && b.s == 31) {
      // Four matching corners can still miss a small feature inside a large tile.
      const int cx = b.x + 16, cy = b.y + 16;
      if (!b.centre) {
        Slot& sl = slots_[static_cast<std::size_t>(b.slot)];
        if (!p_.canvas.on_screen(cx, cy)) {
          ++sl.walk.off_screen;
          ++sl.walk.iterated;
        } else if (p_.canvas.get(cx, cy) == 0) {
          ++sl.walk.iterated;
          return wait_for_centre(k, *colour);
        }
      }
      if (p_.canvas.get(cx, cy) != *colour) colour.reset();
    }
    if (colour) {
      fill(b, *colour);
      Slot& sl = slots_[static_cast<std::size_t>(b.slot)];
      if (b.order > sl.fill_order) {
        sl.fill_order = b.order;
        sl.walk.fill_colour = static_cast<int>(*colour);
      }
      // A large block's last evaluation is its centre's.
      ends_walk(b, b.s == 31 ? b.x + 16 : right, b.s == 31 ? b.y + 16 : bottom);
    } else if (!split(b)) {
      ends_walk(b, right, bottom);
    }
    close_block(k, b.slot);
  }

  // A block with no blocks inside: the walk's last evaluation in it is (x, y). The walk
  // visits the children in order after their parent, so the latest of these blocks in the
  // walk is the one with the greatest order.
  void ends_walk(const Block& b, int x, int y) {
    Slot& sl = slots_[static_cast<std::size_t>(b.slot)];
    if (b.order < sl.last_order) return;
    sl.last_order = b.order;
    sl.walk.last_x = x;
    sl.walk.last_y = y;
  }

  // The colour of the four corners when they agree.
  std::optional<unsigned> corner_colour(const Block& b) const {
    const zin::Framebuffer& canvas = p_.canvas;
    const int right = b.x + b.s, bottom = b.y + b.s;
    const unsigned a = canvas.get(b.x, b.y);
    if (a == canvas.get(right, b.y) && canvas.get(b.x, bottom) == canvas.get(right, bottom) &&
        a == canvas.get(b.x, bottom)) {
      return a;
    }
    return std::nullopt;
  }

  void wait_for_centre(int k, unsigned colour) {
    Block& b = blocks_[static_cast<std::size_t>(k)];
    b.centre = true;
    b.colour = colour;
    b.waiting = 1;
    queue(b.x + 16, b.y + 16, k);
  }

  void fill(const Block& b, unsigned colour) {
    const int right = b.x + b.s, bottom = b.y + b.s;
    if (p_.boxdraw) {
      p_.canvas.rectangle(b.x, b.y, right, bottom, static_cast<int>(colour));
    } else {
      p_.canvas.bar(b.x, b.y, right, bottom, static_cast<int>(colour));
    }
  }

  // False when the block does not split. A child's order is its parent's with its place
  // among the four as the next base-4 digit (the blocks of a tile nest at most four deep).
  bool split(const Block& b) {
    const auto split = block_split(b.s);
    if (!split) return false;
    const int mid_x = b.x + split->offset, mid_y = b.y + split->offset;
    const int digit = (split->child + 1) * (split->child + 1) / 4;  // 64, 16, 4, 1
    ++slots_[static_cast<std::size_t>(b.slot)].open;  // the children start before it closes
    start_block(b.x, b.y, split->child, b.slot, b.order);
    start_block(mid_x, b.y, split->child, b.slot, b.order + digit);
    start_block(b.x, mid_y, split->child, b.slot, b.order + 2 * digit);
    start_block(mid_x, mid_y, split->child, b.slot, b.order + 3 * digit);
    --slots_[static_cast<std::size_t>(b.slot)].open;
    return true;
  }

  void close_block(int k, int slot) {
    free_blocks_.push_back(k);
    if (--slots_[static_cast<std::size_t>(slot)].open == 0) finish_tile(slot);
  }

  void finish_tile(int slot) {
    const int t = slots_[static_cast<std::size_t>(slot)].tile;
    slots_[static_cast<std::size_t>(slot)].tile = -1;
    --in_flight_;
    std::lock_guard lock(p_.mutex);
    Tile& tile = p_.tiles[static_cast<std::size_t>(t)];
    tile.walk = slots_[static_cast<std::size_t>(slot)].walk;
    tile.computed = true;
    bool released = false;
    for (int j = 0; j < tile.successor_count; ++j) {
      Tile& next = p_.tiles[static_cast<std::size_t>(tile.successors[j])];
      if (--next.waiting_for == 0) {
        p_.ready.push(tile.successors[j]);
        released = released || tile.successors[j] < p_.allowed;
      }
    }
    if (released) p_.offers.fetch_add(1, std::memory_order_release);
    if (t == p_.awaited) p_.tile_computed.notify_one();
    if (--p_.remaining == 0) {
      p_.finished = true;
      p_.work_ready.notify_all();
    } else if (released) {
      p_.work_ready.notify_all();
    }
  }

  Picture& p_;
  int target_;
  bool poll_;
  std::vector<int> taken_;
  unsigned polls_ = 0;
  std::uint64_t offers_seen_ = ~std::uint64_t{0};
  int in_flight_seen_ = 0;
  std::chrono::steady_clock::time_point next_poll_{};
  std::vector<Slot> slots_;
  std::vector<Block> blocks_;
  std::vector<int> free_blocks_;
  std::vector<Pixel> pixels_;
  std::vector<int> free_pixels_;
  std::vector<int> queue_;  // pixels to iterate, taken from the back
  int in_flight_ = 0;
  StreamLanes kept_;
};

// A worker: computes tiles as they become ready and allowed, until the picture is finished
// or stopped.
void work(Picture& picture, unsigned k) {
  if (k >= picture.workers) return;
  TileStream stream(picture, -1, false);
  for (;;) {
    if (!stream_orbits(stream, picture.settings, &picture.stop)) return;
    std::unique_lock lock(picture.mutex);
    if (picture.finished) return;
    if (!picture.ready.empty() && picture.ready.top() < picture.allowed) continue;
    picture.work_ready.wait(lock);
    if (picture.finished) return;
  }
}

// The constant the evaluation at (x, y) leaves.
void leave_constant(const Mapping& mapping, int x, int y) {
  iteration_constant = {-static_cast<double>(mapping.columns[static_cast<std::size_t>(x)]),
                        -static_cast<double>(mapping.rows[static_cast<std::size_t>(y)])};
}

// The drawing walk's pixels: an evaluation takes the index kept for its tile.
struct KeptPixels {
  zin::Framebuffer screen;
  const Mapping* mapping = nullptr;
  const std::uint8_t* kept = nullptr;
  int tile_x = 0, tile_y = 0, span = 32;
  std::uint64_t iterated = 0, off_screen = 0;

  int last_x = -1, last_y = -1;  // of the last evaluation: iteration_constant's pixel

  void evaluate(int x, int y) {
    last_x = x;
    last_y = y;
    if (screen.get(x, y) != 0) return;
    ++iterated;
    if (!screen.on_screen(x, y)) {
      ++off_screen;
      return;
    }
    screen.put(x, y, kept[(y - tile_y) * span + (x - tile_x)]);
  }
  unsigned get(int x, int y) const { return screen.get(x, y); }
  // After a tile, and where the walk stopped: the counts, and the constant it leaves.
  void add_counts() {
    add_pixels_iterated(iterated, off_screen);
    iterated = off_screen = 0;
    if (last_x >= 0) leave_constant(*mapping, last_x, last_y);
  }
};

// A computed tile drawn at once: its pixels copied from the canvas, and what its walk
// leaves. Only where nothing can tell the two apart: the asks for a key are not counted (the
// walk asks before every block), the tiles share no pixel (so the canvas holds the tile as
// the walk draws it, whatever was computed since), and an outline is not drawn in XOR mode
// (whose last one the library keeps).
void copy_tile(const Picture& picture, const zin::Framebuffer& screen, const Tile& tile) {
  screen.copy(picture.canvas, tile.x, tile.y, tile.x + picture.size, tile.y + picture.size);
  add_pixels_iterated(tile.walk.iterated, tile.walk.off_screen);
  leave_constant(picture.mapping, tile.walk.last_x, tile.walk.last_y);
  if (tile.walk.fill_colour < 0) return;
  if (picture.boxdraw) {
    setcolor(tile.walk.fill_colour);
  } else {
    setfillstyle(SOLID_FILL, tile.walk.fill_colour);
  }
}

Mapping map_pixels(int max_x, int max_y) {
  Mapping m;
  // Tiles start below the maximum coordinates and reach 31 pixels on.
  m.columns.resize(static_cast<std::size_t>(max_x) + 31);
  m.rows.resize(static_cast<std::size_t>(max_y) + 31);
  for (std::size_t x = 0; x < m.columns.size(); ++x)
    m.columns[x] =
        zin::float_of_extended_sum(Parameters.x_start, static_cast<int>(x), Parameters.x_step);
  for (std::size_t y = 0; y < m.rows.size(); ++y)
    m.rows[y] =
        zin::float_of_extended_sum(Parameters.y_start, static_cast<int>(y), Parameters.y_step);
  return m;
}

void lay_out_tiles(Picture& picture) {
  const TileLayout layout = tile_layout(picture.max_x, picture.max_y, Parameters.quickdraw != 0);
  picture.size = layout.size;
  picture.step = tile_step(Parameters.quickdraw != 0);
  const int count = static_cast<int>(layout.origins.size());
  picture.rows = layout.rows;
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
  for (int t = 0; t < count; ++t)
    if (picture.tiles[static_cast<std::size_t>(t)].waiting_for == 0) picture.ready.push(t);
  picture.remaining = count;
}

// Everything a picture needs before its first tile is drawn; false when memory is short.
bool prepare(Picture& picture, const zin::Framebuffer& screen, unsigned threads) {
  picture.max_x = getmaxx();
  picture.max_y = getmaxy();
  picture.boxdraw = Parameters.boxdraw == 1;
  picture.settings = current_orbit_settings();
  picture.workers = threads <= 1 ? 0 : threads;
  std::size_t bytes = static_cast<std::size_t>(screen.width()) * screen.height();
  try {
    lay_out_tiles(picture);
    picture.mapping = map_pixels(picture.max_x, picture.max_y);
    // An orbit ends after at most bound + 1 iterations: a table is a few divisions a pixel
    // fewer.
    if (!picture.settings.argument_coloring && picture.settings.bound <= 32767) {
      picture.count_colours = zin::count_colour_table(picture.settings.max_iterations);
    }
    // The canvas starts as the screen is; the drawn pixels are the renderer's record.
    picture.canvas_pixels.assign(screen.data(), screen.data() + bytes);
    picture.canvas = {picture.canvas_pixels.data(), screen.width(), screen.height(),
                      screen.xor_lines()};
    // Copied tiles keep no indices, so any tile may start: a slow tile early in the order
    // then holds up only the drawing, not the workers. Walked tiles keep theirs in a ring of
    // enough tiles ahead for every worker's stream: for 16-pixel tiles, whose columns wait for
    // each other, as many columns as tiles in flight.
    const int count = static_cast<int>(picture.tiles.size());
    picture.copy_tiles = Parameters.quickdraw != 0 && !key_polls_counted() &&
                         !(picture.boxdraw && screen.xor_lines());
    const int lanes = picture.workers == 0 ? kTilesInFlightAlone
                                           : static_cast<int>(picture.workers) * kTilesInFlight;
    const int ahead = picture.copy_tiles        ? count
                      : Parameters.quickdraw != 0 ? 4 * lanes
                                                  : lanes * std::max(1, picture.rows);
    picture.window = std::max(1, std::min(count, ahead));
    picture.span = picture.size + 1;
    bytes = picture.copy_tiles
                ? 0
                : static_cast<std::size_t>(picture.window) * picture.span * picture.span;
    picture.kept.resize(bytes);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "zintavor: too little memory to compute ahead (%zu bytes more); drawing one "
                 "pixel at a time\n",
                 bytes);
    return false;
  }
  picture.allowed = picture.window;
  return true;
}

// Waits until tile t is computed, computing it here when there are no workers. False when a
// key was found meanwhile (asked only when the asks are not counted).
bool wait_for_tile(Picture& picture, TileStream& here, int t) {
  const bool poll = !key_polls_counted();
  if (picture.workers == 0) {
    here.aim(t, poll);
    while (!picture.tiles[static_cast<std::size_t>(t)].computed) {
      if (!stream_orbits(here, picture.settings, &picture.stop, here.kept())) return false;
    }
    return true;
  }
  std::unique_lock lock(picture.mutex);
  picture.awaited = t;
  while (!picture.tiles[static_cast<std::size_t>(t)].computed) {
    if (!poll) {
      picture.tile_computed.wait(lock);
      continue;
    }
    picture.tile_computed.wait_for(lock, kPollInterval);
    if (picture.tiles[static_cast<std::size_t>(t)].computed) break;
    lock.unlock();
    const bool key = kbhit() != 0;
    lock.lock();
    if (key) return false;
  }
  return true;
}

// Tile t is drawn: one more may start.
void allow_next(Picture& picture, int t) {
  std::lock_guard lock(picture.mutex);
  picture.allowed = t + 1 + picture.window;
  picture.offers.fetch_add(1, std::memory_order_release);
  if (!picture.ready.empty() && picture.ready.top() < picture.allowed)
    picture.work_ready.notify_all();
}

}  // namespace

TileLayout tile_layout(int max_x, int max_y, bool quickdraw) {
  TileLayout layout;
  const int step = tile_step(quickdraw);
  layout.size = tile_size(quickdraw);
  int columns = 0, rows = 0;
  for (int x = 0; x < max_x; x += step) ++columns;
  for (int y = 0; y < max_y; y += step) ++rows;
  layout.rows = rows;
  const int count = columns * rows;
  layout.origins.resize(static_cast<std::size_t>(count));
  layout.successors.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const auto t = static_cast<std::size_t>(i * rows + j);
      layout.origins[t] = {i * step, j * step};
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
  return layout;
}

unsigned render_threads() { return kThreads ? zin::render_thread_count() : 1; }

void render_picture_parallel(unsigned threads) {
  if (!kThreads) threads = 1;
  if (threads == 0) threads = render_threads();
  Picture picture;
  bool started = false, fast = false;
  KeptPixels pixels;
  TileStream here(picture, -1, false);  // with no workers, the tiles are computed here
  zin::ThreadPool* pool = nullptr;

  render_tiles([&](int x, int y, int size) {
    if (!started) {
      // Here, where the one-thread renderer reads its first pixel: with graphics closed the
      // program ends at the same point, with the library's message.
      started = true;
      pixels.screen = zin::open_framebuffer();
      pixels.mapping = &picture.mapping;
      if (threads > 1) {
        pool = &zin::ThreadPool::shared();
        threads = std::min(threads, pool->size());
      }
      fast = prepare(picture, pixels.screen, threads);
      if (fast && picture.workers > 0) {
        pool->start([&picture](unsigned k) { work(picture, k); });
      }
    }
    if (!fast) {
      struct {
        void evaluate(int px, int py) { evaluate_pixel_at(px, py); }
        unsigned get(int px, int py) { return getpixel(px, py); }
      } iterated;
      render_block_with(iterated, x, y, size);
      return;
    }
    const int t = x / picture.step * picture.rows + y / picture.step;
    if (!wait_for_tile(picture, here, t)) return;  // a key: the walk asks again and stops
    if (picture.copy_tiles) {  // every tile was allowed from the start
      copy_tile(picture, pixels.screen, picture.tiles[static_cast<std::size_t>(t)]);
      return;
    }
    pixels.kept = picture.kept_of(t);
    pixels.span = picture.span;
    pixels.tile_x = x;
    pixels.tile_y = y;
    render_block_with(pixels, x, y, size);
    pixels.add_counts();
    allow_next(picture, t);
  });

  if (fast && picture.workers > 0) {
    {
      std::lock_guard lock(picture.mutex);
      picture.stop.store(true, std::memory_order_relaxed);
      picture.finished = true;
    }
    picture.work_ready.notify_all();
    pool->join();
  }
  pixels.add_counts();  // those of a tile a key stopped
}
