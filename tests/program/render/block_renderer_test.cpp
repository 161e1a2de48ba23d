#include "program/render/block_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "key_at_poll.h"
#include "pc/console.h"
#include "program/parameters.h"
#include "program/render/escape_time.h"
#include "program/render/parallel_renderer.h"
#include "program/render/pixel_counts.h"
#include "program/render/render_fixture.h"

namespace {

class RendererTest : public OpenScreenTest {
 protected:
  std::vector<std::uint8_t> screen() const {
    const auto& model = zin::ScreenModel::instance();
    return {model.pixels(), model.pixels() + pixel_count()};
  }
  // Every point escapes at once: the whole plane is one colour, 252.
  void uniform_view() { Parameters.bailout = 0; }
  std::size_t count_nonzero() const {
    std::size_t n = 0;
    for (std::uint8_t p : screen()) n += p != 0;
    return n;
  }
  std::set<int> drawn_in_row(int y) const {
    std::set<int> xs;
    for (int x = 0; x <= getmaxx(); ++x)
      if (pixel(x, y) != 0) xs.insert(x);
    return xs;
  }
  std::set<int> drawn_in_column(int x) const {
    std::set<int> ys;
    for (int y = 0; y <= getmaxy(); ++y)
      if (pixel(x, y) != 0) ys.insert(y);
    return ys;
  }
};

struct PictureCase {
  int mode;
  std::int16_t quickdraw, boxdraw;
  std::uint64_t screen_iterated, all_iterated;  // all: with the evaluations past the edge
  std::size_t differing;                        // from the picture evaluated pixel by pixel
  std::size_t undrawn;
};

class PictureTest : public RendererTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, StandardViewCounts) {
  const PictureCase& c = GetParam();
  open_mode(c.mode);
  const std::vector<std::uint8_t> blank = screen();
  for (int y = 0; y <= getmaxy(); ++y)
    for (int x = 0; x <= getmaxx(); ++x)
      evaluate_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  const std::vector<std::uint8_t> reference = screen();

  open_mode(c.mode);
  Parameters.quickdraw = c.quickdraw;
  Parameters.boxdraw = c.boxdraw;
  const std::uint64_t all_before = pixels_iterated();
  const std::uint64_t screen_before = screen_pixels_iterated();
  render_picture();
  EXPECT_EQ(screen_pixels_iterated() - screen_before, c.screen_iterated);
  EXPECT_EQ(pixels_iterated() - all_before, c.all_iterated);

  const std::vector<std::uint8_t> picture = screen();
  std::size_t differing = 0, undrawn = 0, outline_mismatch = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    differing += picture[i] != reference[i];
    undrawn += picture[i] == 0;
  }
  if (c.boxdraw) {
    // The same blocks as with filling: every drawn pixel is the filled picture's.
    open_mode(c.mode);
    Parameters.quickdraw = c.quickdraw;
    render_picture();
    const std::vector<std::uint8_t> filled = screen();
    for (std::size_t i = 0; i < picture.size(); ++i)
      outline_mismatch += picture[i] != 0 && picture[i] != filled[i];
  } else {
    EXPECT_EQ(differing, c.differing);
  }
  EXPECT_EQ(undrawn, c.undrawn);
  EXPECT_EQ(outline_mismatch, 0u);
  EXPECT_NE(blank, picture);
}

INSTANTIATE_TEST_SUITE_P(Tilings, PictureTest,
                         ::testing::Values(PictureCase{0, 1, 0, 23702, 24002, 130, 0},
                                           PictureCase{0, 0, 0, 23492, 25936, 143, 0},
                                           PictureCase{0, 1, 1, 23702, 24002, 0, 26178},
                                           PictureCase{3, 1, 0, 76708, 76708, 236, 0}));

TEST_F(RendererTest, FirstTileIsOneBarOfTheCornerColour) {
  open_mode(0);
  const std::uint64_t before = pixels_iterated();
  render_block(0, 0, 31);
  EXPECT_EQ(pixels_iterated() - before, 5u);  // four corners and the centre
  for (int y = 0; y <= getmaxy(); ++y)
    for (int x = 0; x <= getmaxx(); ++x)
      if (pixel(x, y) != (x < 32 && y < 32 ? 249u : 0u)) FAIL() << x << "," << y;
}

std::set<int> outline_lines(int tiles, int pitch, int size) {
  std::set<int> lines;
  for (int k = 0; k < tiles; ++k) lines.insert({k * pitch, k * pitch + size});
  return lines;
}

TEST_F(RendererTest, QuickdrawTilesInOutline) {
  // A one-colour view outlined: each tile on the screen is one outline.
  open_mode(3);
  uniform_view();
  Parameters.boxdraw = 1;
  render_picture();
  EXPECT_EQ(drawn_in_row(5), outline_lines(20, 32, 31));
  EXPECT_EQ(drawn_in_column(5), outline_lines(15, 32, 31));

  // Mode 0: tiles start at X = 0..288 and Y = 0..192; the bottom row reaches row 223, so it
  // is split, and its top 8-pixel blocks fit.
  open_mode(0);
  uniform_view();
  Parameters.boxdraw = 1;
  render_picture();
  EXPECT_EQ(drawn_in_row(5), outline_lines(10, 32, 31));
  std::set<int> rows = outline_lines(6, 32, 31);
  rows.insert({192, 199});
  EXPECT_EQ(drawn_in_column(5), rows);
}

TEST_F(RendererTest, SixteenPixelTilesShareTheirEdges) {
  // Tiles start at 0, 15, ..., 315 and 0, 15, ..., 195; the last ones reach past the edge
  // and are split: a 4-pixel block still fits, then single pixels.
  open_mode(0);
  uniform_view();
  Parameters.quickdraw = 0;
  Parameters.boxdraw = 1;
  render_picture();
  std::set<int> columns, rows;
  for (int x = 0; x <= 315; x += 15) columns.insert(x);
  for (int y = 0; y <= 195; y += 15) rows.insert(y);
  columns.insert({318, 319});
  rows.insert({198, 199});
  EXPECT_EQ(drawn_in_row(5), columns);
  EXPECT_EQ(drawn_in_column(5), rows);
}

TEST_F(RendererTest, TileBoundsAreStrictlyBelowTheMaximumCoordinates) {
  // 321 x 226: getmaxx 320 = 10 * 32 and getmaxy 225 = 15 * 15 start no tiles.
  write_driver("EDGE", 321, 226);
  open_mode(0, "EDGE");
  uniform_view();
  render_picture();
  EXPECT_EQ(drawn_in_column(320), std::set<int>{});
  EXPECT_EQ(drawn_in_column(319).size(), 226u);

  // 316 x 226: getmaxx 315 = 21 * 15 and getmaxy 225 = 15 * 15; the tiles at 300 and 210
  // end on the edges. One colour: each tile is one ask before it and one at its top, and
  // one ask follows each column.
  write_driver("EDGE15", 316, 226);
  open_mode(0, "EDGE15");
  uniform_view();
  Parameters.quickdraw = 0;
  KeyAtPoll counter(0);
  zin::ScreenModel::instance().set_device(&counter);
  render_picture_sequential();
  zin::ScreenModel::instance().set_device(nullptr);
  EXPECT_EQ(count_nonzero(), pixel_count());
  EXPECT_EQ(counter.polls(), 21 * (15 + 15 + 1));
}

TEST_F(RendererTest, CentreTestSplitsOnlyTheLargestBlocks) {
  open_mode(0);
  uniform_view();
  putpixel(16, 16, 7);  // corners agree, the centre does not
  render_block(0, 0, 31);
  EXPECT_EQ(pixel(16, 16), 7u);
  EXPECT_EQ(count_nonzero(), 32u * 32u);

  open_mode(0);
  uniform_view();
  putpixel(8, 8, 7);  // a 16-pixel block has no centre test: filled over
  render_block(0, 0, 15);
  EXPECT_EQ(pixel(8, 8), 252u);
  EXPECT_EQ(count_nonzero(), 16u * 16u);
}

TEST_F(RendererTest, PendingKeyStopsABlockAndItsChildrenInOrder) {
  // The tile splits (centre test) into four children, each asking kbhit first: a key
  // pending at the n-th ask leaves the later children undrawn.
  struct Case {
    int key_at_poll;
    bool top_left, top_right, bottom_left, bottom_right;
  } cases[] = {{1, false, false, false, false}, {2, false, false, false, false},
               {3, true, false, false, false},  {4, true, true, false, false},
               {5, true, true, true, false},    {0, true, true, true, true}};
  for (const Case& c : cases) {
    open_mode(0);
    uniform_view();
    putpixel(16, 16, 7);
    KeyAtPoll device(c.key_at_poll);
    zin::ScreenModel::instance().set_device(&device);
    render_block(0, 0, 31);
    zin::ScreenModel::instance().set_device(nullptr);
    const bool pending = c.key_at_poll != 0;
    EXPECT_EQ(pixel(8, 8) != 0, c.top_left) << c.key_at_poll;
    EXPECT_EQ(pixel(24, 8) != 0, c.top_right) << c.key_at_poll;
    EXPECT_EQ(pixel(8, 24) != 0, c.bottom_left) << c.key_at_poll;
    EXPECT_EQ(pixel(24, 24) != 0, c.bottom_right) << c.key_at_poll;
    EXPECT_EQ(pixel(31, 31) != 0, c.key_at_poll != 1) << c.key_at_poll;  // a parent corner
    EXPECT_EQ(zin::ScreenModel::instance().key_queued(), pending);
    if (zin::ScreenModel::instance().key_queued()) {
      EXPECT_EQ(getch(), 'k');  // left unread for the zoom box
    }
  }
}

TEST_F(RendererTest, PendingKeyStopsThePictureAfterTheColumn) {
  // Mode 3, one colour: a column is 15 asks before its tiles, 15 at their tops and one
  // after it. A key at a tile's own ask leaves that tile undrawn.
  struct Case {
    int key_at_poll;
    std::size_t tiles_drawn;
    int polls;
  } cases[] = {{1, 0, 2}, {3, 1, 4}, {30, 14, 31}, {31, 15, 31}, {32, 15, 33}, {0, 300, 620}};
  for (const Case& c : cases) {
    open_mode(3);
    uniform_view();
    KeyAtPoll device(c.key_at_poll);
    zin::ScreenModel::instance().set_device(&device);
    render_picture_sequential();
    zin::ScreenModel::instance().set_device(nullptr);
    EXPECT_EQ(count_nonzero(), c.tiles_drawn * 32 * 32) << c.key_at_poll;
    EXPECT_EQ(device.polls(), c.polls) << c.key_at_poll;
    EXPECT_EQ(zin::ScreenModel::instance().key_queued(), c.key_at_poll != 0);
    while (zin::ScreenModel::instance().key_queued()) getch();
  }
}

}  // namespace
