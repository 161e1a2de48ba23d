/*
 * Draws pictures with the sequential renderer and again with the parallel one, and holds the
 * second to the first: pixels, iteration counts, drawing state and the constant left behind. A run
 * opens a mode, sets Parameters, renders and copies the screen, because the next run draws on the
 * same shared screen model. Stopping by a key is tried with a device that pushes one at a chosen
 * ask. The tile layout and the parsing of a thread count are tested by themselves, without opening
 * graphics.
 */
#include "program/render/parallel_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "key_at_poll.h"
#include "pc/console.h"
#include "program/parameters.h"
#include "program/render/block_renderer.h"
#include "program/render/escape_time.h"
#include "program/render/pixel_counts.h"
#include "program/render/render_fixture.h"
#include "program/render/thread_pool.h"
#include "seahorse_view.h"

namespace {

enum class View { kStandard, kZoomed };

// The settings of one picture; `mode` is a number as open_mode takes it, and the three flags are 0
// or 1.
struct Case {
  int mode;
  View view;
  std::int16_t max_iterations;
  std::int16_t quickdraw, boxdraw, argument_coloring;
};

// Serves as test name and as failure label, so it keeps to letters, digits and underscores and
// tells any two cases of the table apart. Mode 3, zoomed, bound 60, quickdraw 1, boxdraw 0 and
// colouring 1 give "mode3_zoomed_n60_quick_argument".
std::string name(const Case& c) {
  return "mode" + std::to_string(c.mode) + (c.view == View::kStandard ? "_standard" : "_zoomed") +
         "_n" + std::to_string(c.max_iterations) + (c.quickdraw ? "_quick" : "_tiles16") +
         (c.boxdraw ? "_box" : "") + (c.argument_coloring ? "_argument" : "_count");
}

// Googletest finds this through the argument's type and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << name(c); }

// What a picture leaves: the screen, the counts, the drawing state and the constant.
struct Outcome {
  std::vector<std::uint8_t> screen;
  std::uint64_t iterated, screen_iterated;
  unsigned line_colour, fill_colour;
  Complex constant;
};

class ParallelRendererTest : public OpenScreenTest {
 protected:
  void open(const Case& c) {
    // Must come first: it resets Parameters, so settings made earlier would be lost, and getmaxx
    // and getmaxy below need the open mode. In mode 3 the zoomed x_step becomes 0.05 / 639, about
    // 0.000078.
    open_mode(c.mode);
    if (c.view == View::kZoomed) {
      // On the boundary near the seahorse valley, 0.05 wide.
      Parameters.x_start = 0.72f;
      Parameters.y_start = -0.16f;
      Parameters.x_step = static_cast<float>(0.05 / getmaxx());
      Parameters.y_step = static_cast<float>(0.0375 / getmaxy());
    }
    Parameters.max_iterations = c.max_iterations;
    Parameters.quickdraw = c.quickdraw;
    Parameters.boxdraw = c.boxdraw;
    Parameters.argument_coloring = c.argument_coloring;
  }

  // Returns a copy, so that a picture outlives the next opening of the shared screen model.
  static std::vector<std::uint8_t> screen() {
    const auto& model = zin::ScreenModel::instance();
    return {model.pixels(), model.pixels() + pixel_count()};
  }

  template <typename Render>
  Outcome draw(const Case& c, Render render) {
    open(c);
    // A known start value: without it a renderer that never set the constant would still show the
    // one left by the run before, and compare equal.
    iteration_constant = {123, 456};
    // The counters run on from picture to picture, so only the differences across render() belong
    // to this one.
    const std::uint64_t all = pixels_iterated(), on_screen = screen_pixels_iterated();
    render();
    // The screen is copied here, before the two probes below paint over pixel (0, 0).
    Outcome o{screen(), pixels_iterated() - all, screen_pixels_iterated() - on_screen, 0,
              0,        iteration_constant};
    // The colours left set show in a one-pixel outline and bar, drawn after the picture.
    rectangle(0, 0, 0, 0);
    // Read before bar() paints the same pixel in the fill colour.
    o.line_colour = pixel(0, 0);
    bar(0, 0, 0, 0);
    o.fill_colour = pixel(0, 0);
    return o;
  }
};

class ParallelPictureTest : public ParallelRendererTest,
                            public ::testing::WithParamInterface<Case> {};

TEST_P(ParallelPictureTest, EqualsTheSequentialPicture) {
  const Case& c = GetParam();
  const Outcome sequential = draw(c, [] { render_picture_sequential(); });
  const Outcome parallel = draw(c, [] { render_picture_parallel(); });
  // Fatal, because the loop below indexes both screens with the size of one.
  ASSERT_EQ(parallel.screen.size(), sequential.screen.size());
  // Counting first makes a failure report how many pixels differ, which tells a stray pixel from a
  // wrong tile.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < parallel.screen.size(); ++i)
    differing += parallel.screen[i] != sequential.screen[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(parallel.iterated, sequential.iterated);
  EXPECT_EQ(parallel.screen_iterated, sequential.screen_iterated);
  EXPECT_EQ(parallel.line_colour, sequential.line_colour);
  EXPECT_EQ(parallel.fill_colour, sequential.fill_colour);
  EXPECT_EQ(parallel.constant.re, sequential.constant.re);
  EXPECT_EQ(parallel.constant.im, sequential.constant.im);
  // Not a trivial picture: both colours of the view and some detail.
  EXPECT_GT(std::count(sequential.screen.begin(), sequential.screen.end(), 255), 0);
}

// The full product of 3 modes, 2 views and 3 two-valued flags: 48 cases, each drawn by both
// renderers.
std::vector<Case> picture_cases() {
  std::vector<Case> cases;
  for (int mode : {0, 3, 5})
    for (View view : {View::kStandard, View::kZoomed})
      for (std::int16_t quickdraw : {1, 0})
        for (std::int16_t boxdraw : {0, 1})
          for (std::int16_t coloring : {0, 1}) {
            // Mode 5 at a low bound keeps the table quick.
            const std::int16_t n = mode == 5 ? 30 : view == View::kZoomed ? 60 : 100;
            // The bound depends on mode and view alone: mode 5 takes 30 in both views, the others
            // 60 zoomed and 100 standard.
            cases.push_back({mode, view, n, quickdraw, boxdraw, coloring});
          }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Views, ParallelPictureTest, ::testing::ValuesIn(picture_cases()),
                         [](const auto& info) { return name(info.param); });

TEST_F(ParallelRendererTest, OneThreadAndOddScreensGiveTheSequentialPicture) {
  // One thread computing ahead of its own drawing, and all of them on screens of one tile, a
  // part of one, or a row of them.
  struct Screen {
    int width, height;
    // 0 stands for all the threads, here and in the tests below.
    unsigned threads;
  } screens[] = {{640, 480, 1}, {33, 33, 0}, {17, 5, 0}, {1, 1, 0}, {200, 16, 0}, {16, 400, 0}};
  for (const Screen& s : screens) {
    // Overwrites the driver file of the previous size; both runs below then open the same one.
    write_driver("ODD", s.width, s.height);
    for (std::int16_t quickdraw : {1, 0}) {
      // Opening resets the parameters, so quickdraw is set afterwards, inside each run. Screen and
      // count come back as a pair, which lets one comparison cover both.
      auto run = [&](auto render) {
        open_mode(0, "ODD");
        Parameters.quickdraw = quickdraw;
        const std::uint64_t before = pixels_iterated();
        render();
        return std::make_pair(screen(), pixels_iterated() - before);
      };
      const auto sequential = run([] { render_picture_sequential(); });
      const auto parallel = run([&] { render_picture_parallel(s.threads); });
      EXPECT_EQ(parallel, sequential) << s.width << "x" << s.height << " quickdraw " << quickdraw;
    }
  }
}

TEST_F(ParallelRendererTest, BlocksPastCoordinate32767DoNotWrap) {
  // The last 16-pixel tile of a screen 32767 wide starts at 32760 and reaches 32775: its
  // pixels there are off the screen, evaluated at their own points (not at -32761, where a
  // 16-bit sum lands), and the picture's left edge is the same as on a narrow screen.
  struct Screen {
    // One side is at the 16-bit limit and the other is 2. The tiles advance by 15, so the last of
    // them starts at 2184 * 15 = 32760, and 32775 taken as a 16-bit value would be 32775 - 65536 =
    // -32761.
    int width, height;
  } screens[] = {{32767, 2}, {2, 32767}};
  for (const Screen& s : screens) {
    const bool wide = s.width > s.height;
    std::vector<std::uint8_t> narrow;
    if (wide) {
      write_driver("NARROW", 96, 2);
      open_mode(0, "NARROW");
      Parameters.quickdraw = 0;
      // The same fixed step is set on the wide screen below. With equal starts and steps, pixel x
      // lies at the same point on both, whatever their widths.
      Parameters.x_step = 1e-4f;
      render_picture_sequential();
      narrow = screen();
    }
    write_driver("BIG", s.width, s.height);
    auto run = [&](auto render) {
      open_mode(0, "BIG");
      Parameters.quickdraw = 0;
      if (wide) Parameters.x_step = 1e-4f;
      const std::uint64_t before = pixels_iterated();
      render();
      return std::make_tuple(screen(), pixels_iterated() - before, iteration_constant.re,
                             iteration_constant.im);
    };
    const auto sequential = run([] { render_picture_sequential(); });
    const auto parallel = run([] { render_picture_parallel(); });
    // A plain truth check, since printing tuples that hold whole screens would help nobody.
    EXPECT_TRUE(parallel == sequential) << s.width << "x" << s.height;
    // Parameters still hold the values of the last run, so this is the point that run gave to the
    // far corner of its last tile: 32775 along the long side, and 15 along the short one, where
    // the only tile starts at 0.
    const float last_x =
        zin::float_of_extended_sum(Parameters.x_start, wide ? 32775 : 15, Parameters.x_step);
    const float last_y =
        zin::float_of_extended_sum(Parameters.y_start, wide ? 15 : 32775, Parameters.y_step);
    // The constant left behind belongs to the last point evaluated, with both signs turned. A
    // wrapped coordinate would show here even though the pixel itself is off the screen.
    EXPECT_EQ(std::get<2>(parallel), -static_cast<double>(last_x)) << s.width << "x" << s.height;
    EXPECT_EQ(std::get<3>(parallel), -static_cast<double>(last_y)) << s.width << "x" << s.height;
    if (wide) {
      // Rows are 32767 pixels long in one copy and 96 in the other, so each needs its own stride.
      // The first 60 columns are compared, well inside the narrow screen.
      const auto& big = std::get<0>(parallel);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 60; ++x)
          ASSERT_EQ(big[static_cast<std::size_t>(y) * 32767 + x], narrow[y * 96 + x])
              << x << "," << y;
    }
  }
}

TEST_F(ParallelRendererTest, CountedAsksStopWhereTheSequentialRendererStops) {
  // A replay times a key by the asks: every thread count must ask as often, in the same
  // order, and leave the same partial picture, counts, drawing state and constant.
  for (std::int16_t quickdraw : {1, 0}) {
    for (std::int16_t boxdraw : {0, 1}) {
      const Case c{3, View::kZoomed, 300, quickdraw, boxdraw, 0};
      // From the very first ask to one deep in the picture. Each must be reached in all four
      // settings, or the check for a queued key fails.
      for (int key_at : {1, 2, 3, 40, 700, 2500}) {
        const std::string what = "key at ask " + std::to_string(key_at) + ", " + name(c);
        int polls = 0;
        // Runs one renderer with a fresh device and hands its number of asks out through `polls`,
        // which the next call overwrites.
        auto stopped = [&](auto render) {
          // Made on this thread, which thereby becomes the owner; asks from a worker thread count
          // as foreign.
          KeyAtPoll device(key_at, true);
          zin::ScreenModel::instance().set_device(&device);
          Outcome o = draw(c, render);
          // Detached before the device goes out of scope, or the screen model would keep a
          // dangling pointer.
          zin::ScreenModel::instance().set_device(nullptr);
          polls = device.polls();
          EXPECT_EQ(device.foreign_polls(), 0) << what;
          // The renderer must leave the key for its caller. The loop below then empties the queue,
          // since a leftover key would be pending before the next run's first ask.
          EXPECT_TRUE(zin::ScreenModel::instance().key_queued()) << what;
          while (zin::ScreenModel::instance().key_queued()) getch();
          return o;
        };
        const Outcome sequential = stopped([] { render_picture_sequential(); });
        // Saved now, because the parallel runs below reuse `polls`.
        const int sequential_polls = polls;
        for (unsigned threads : {1u, 2u, 0u}) {
          const Outcome parallel = stopped([&] { render_picture_parallel(threads); });
          const std::string with = what + ", threads " + std::to_string(threads);
          EXPECT_EQ(polls, sequential_polls) << with;
          EXPECT_TRUE(parallel.screen == sequential.screen) << with;
          EXPECT_EQ(parallel.iterated, sequential.iterated) << with;
          EXPECT_EQ(parallel.screen_iterated, sequential.screen_iterated) << with;
          EXPECT_EQ(parallel.line_colour, sequential.line_colour) << with;
          EXPECT_EQ(parallel.fill_colour, sequential.fill_colour) << with;
          EXPECT_EQ(parallel.constant.re, sequential.constant.re) << with;
          EXPECT_EQ(parallel.constant.im, sequential.constant.im) << with;
        }
      }
    }
  }
}

TEST_F(ParallelRendererTest, UncountedKeyStopsTheComputingAndStaysQueued) {
  // Asks not counted (no replay): the drawing may ask while it waits for a tile, and stops
  // at the first key with a part of the whole picture drawn.
  open_mode(3);
  set_seahorse_view_at(2000);
  // Drawn with no key device attached, to give the complete picture that the partial ones are
  // measured against.
  render_picture_sequential();
  const std::vector<std::uint8_t> whole = screen();
  for (unsigned threads : {1u, 0u}) {
    open_mode(3);
    set_seahorse_view_at(2000);
    KeyAtPoll device(3);
    zin::ScreenModel::instance().set_device(&device);
    render_picture_parallel(threads);
    zin::ScreenModel::instance().set_device(nullptr);
    const std::string what = "threads " + std::to_string(threads);
    EXPECT_LE(device.polls(), 5) << what;  // the key found, and asked again by the walk
    EXPECT_EQ(device.foreign_polls(), 0) << what;
    ASSERT_TRUE(zin::ScreenModel::instance().key_queued()) << what;
    EXPECT_EQ(getch(), 'k') << what;
    const std::vector<std::uint8_t> partial = screen();
    std::size_t drawn = 0, differing = 0;
    // Pixels not yet drawn are 0, so only nonzero ones are compared: the unfinished picture may
    // lack pixels but may not hold wrong ones. A pixel drawn in colour 0 counts as undrawn.
    for (std::size_t i = 0; i < partial.size(); ++i) {
      drawn += partial[i] != 0;
      differing += partial[i] != 0 && partial[i] != whole[i];
    }
    // The key comes at the third ask, so less than half of the 640x480 pixels, under 153600, may
    // show a colour.
    EXPECT_LT(drawn, partial.size() / 2) << what;
    EXPECT_EQ(differing, 0u) << what;
  }
}

TEST_F(ParallelRendererTest, RenderPictureAsksOnlyOnThisThread) {
  open_mode(3);
  // With 0 no ask ever matches, as the count starts at 1; the picture runs to its end and the
  // queue must stay empty.
  KeyAtPoll device(0);
  zin::ScreenModel::instance().set_device(&device);
  render_picture();
  zin::ScreenModel::instance().set_device(nullptr);
  EXPECT_GT(device.polls(), 0);
  EXPECT_EQ(device.foreign_polls(), 0);
  EXPECT_FALSE(zin::ScreenModel::instance().key_queued());
}

}  // namespace

namespace {

TEST(TileLayoutTest, TilesSharingAPixelWaitForTheEarlierOne) {
  // Any two tiles whose pixels meet must be computed in the sequential renderer's order: the
  // later waits for the earlier. Tiles that do not meet need not wait.
  struct Size {
    int max_x, max_y;
  } sizes[] = {{319, 199}, {639, 479}, {1023, 767}, {100, 14}, {14, 100}, {15, 15}, {0, 0}};
  for (const Size& size : sizes) {
    for (bool quickdraw : {true, false}) {
      const TileLayout layout = tile_layout(size.max_x, size.max_y, quickdraw);
      const std::string what = std::to_string(size.max_x) + "x" + std::to_string(size.max_y) +
                               (quickdraw ? " quickdraw" : " 16-pixel tiles");
      // Neighbouring 16-pixel tiles share one line of pixels, hence a step of 15. The counts round
      // up: a max_x of 319 gives (319 + 14) / 15 = 22 columns, or (319 + 31) / 32 = 10 with
      // quickdraw. A maximum of 0 gives no tiles at all, and the loops below do nothing.
      const int step = quickdraw ? 32 : 15;
      const std::size_t columns = static_cast<std::size_t>((size.max_x + step - 1) / step);
      const std::size_t rows = static_cast<std::size_t>((size.max_y + step - 1) / step);
      ASSERT_EQ(layout.origins.size(), columns * rows) << what;
      EXPECT_EQ(static_cast<std::size_t>(layout.rows), rows) << what;
      for (std::size_t a = 0; a < layout.origins.size(); ++a) {
        const auto [ax, ay] = layout.origins[a];
        if (a > 0) {  // the sequential order: columns left to right, each top to bottom
          const auto [px, py] = layout.origins[a - 1];
          EXPECT_TRUE(px < ax || (px == ax && py < ay)) << what << " tile " << a;
        }
        // Only later tiles are looked up, as the rule is that the later one waits for the earlier.
        for (std::size_t b = a + 1; b < layout.origins.size(); ++b) {
          const auto [bx, by] = layout.origins[b];
          // A tile reaches from its origin to origin + size inclusive, hence <= and not <. Two
          // origins exactly `size` apart share an edge, or a corner when both distances are that
          // large, and a shared corner is enough to make one wait.
          const bool meet = std::abs(ax - bx) <= layout.size && std::abs(ay - by) <= layout.size;
          const auto& next = layout.successors[a];
          const bool waits = std::find(next.begin(), next.end(), static_cast<int>(b)) != next.end();
          EXPECT_EQ(waits, meet) << what << " tiles " << a << " and " << b;
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST(ThreadCountTest, OnlyAPositiveWholeNumberUpToTheLimitIsTaken) {
  struct Setting {
    const char* text;
    unsigned count;  // 0: refused
  } settings[] = {{"1", 1},     {"8", 8},
                  {"256", 256}, {"007", 7},
                  {"0", 0},     {"257", 0},
                  {"", 0},      {"-1", 0},
                  {"+2", 0},    {"2 ", 0},
                  {" 2", 0},    {"4x", 0},
                  {"1e3", 0},   {"99999999999999999999", 0}};
  for (const Setting& s : settings) {
    std::string reason;
    const auto count = zin::parse_thread_count(s.text, &reason);
    // Folds a refusal into 0. A 0 taken as valid would pass here too, but then the missing reason
    // fails the next check.
    EXPECT_EQ(count.value_or(0), s.count) << '"' << s.text << '"';
    EXPECT_EQ(reason.empty(), s.count != 0) << '"' << s.text << '"';
  }
}

}  // namespace
