#include "devices/shared/presentation.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/cp437.h"

namespace zin {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

namespace {

TEST(Presentation, LetterboxIsTheLargestCentred4By3Rectangle) {
  struct Case {
    int w, h;
    Rect rect;
  };
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1000, 1000, {0, 125, 1000, 750}},
      {641, 480, {0, 0, 640, 480}},
      {3, 3, {0, 0, 3, 2}},
      {1, 1, {0, 0, 1, 0}},
      {0, 480, {}},
      {-5, 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(letterbox_4x3(c.w, c.h), c.rect) << c.w << "x" << c.h;
}

TEST(Presentation, SharpBilinearEnlargesByWholeFactorsFirst) {
  struct Case {
    int sw, sh, dw, dh;
    struct {
      int x, y;
    } k;
  };
  const Case cases[] = {
      {320, 200, 1280, 960, {4, 4}},  // rows 4.8 tall: 4 whole, then linearly
      {640, 480, 1280, 960, {2, 2}},  // exact: the linear stage changes nothing
      {640, 350, 1280, 960, {2, 2}},  {1024, 768, 1280, 960, {1, 1}},
      {1024, 768, 640, 480, {1, 1}},  // smaller than the source: linear only
      {640, 400, 1440, 1080, {2, 2}}, {320, 200, 2880, 2160, {9, 10}},
      {0, 0, 100, 100, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sharp_whole_factor(c.sw, c.dw), c.k.x) << c.sw << "x" << c.sh;
    EXPECT_EQ(sharp_whole_factor(c.sh, c.dh), c.k.y) << c.sw << "x" << c.sh;
  }
}

TEST(Presentation, SharpBilinearBlendsOnlyAtTheEdgesOfEnlargedPixels) {
  // Exact multiples are nearest neighbour.
  const AxisMap exact = sharp_bilinear_axis(320, 1280);
  for (int i = 0; i < 1280; ++i) {
    ASSERT_EQ(exact.a[i], i / 4);
    ASSERT_EQ(exact.w[i], 0);
  }
  // 200 rows into 960: enlarged 4 times to 800, then linearly; only the pixels sampled
  // between two enlarged rows of different source rows blend them (1.2 per edge, as each
  // destination pixel steps 0.83 enlarged rows), and every source row shows in order.
  const AxisMap rows = sharp_bilinear_axis(200, 960);
  int blended = 0;
  for (int i = 0; i < 960; ++i) {
    ASSERT_GE(rows.b[i], rows.a[i]);
    ASSERT_LE(rows.b[i], rows.a[i] + 1);
    if (i > 0) {
      ASSERT_GE(rows.a[i], rows.a[i - 1]);
    }
    blended += rows.w[i] != 0;
  }
  EXPECT_EQ(rows.a[0], 0);
  EXPECT_EQ(rows.a[959], 199);
  EXPECT_NEAR(blended, 240, 3);
  // Smaller than the source: plain linear.
  const AxisMap down = sharp_bilinear_axis(1024, 640);
  EXPECT_EQ(down.a[639], 1022);
  EXPECT_EQ(down.b[639], 1023);
  // The destination pixels a changed source range touches: all that blend it in.
  EXPECT_EQ(exact.dest_span(10, 12), (std::pair<int, int>{40, 48}));
  const auto [lo, hi] = rows.dest_span(50, 51);
  for (int i = 0; i < 960; ++i)
    EXPECT_EQ(rows.a[i] == 50 || (rows.b[i] == 50 && rows.w[i] != 0), i >= lo && i < hi) << i;
}

TEST(Presentation, ScalesARegionOnly) {
  const std::uint32_t source[] = {0xFF000000, 0xFFFFFFFF};  // 2 x 1
  const AxisMap x = sharp_bilinear_axis(2, 5), y = sharp_bilinear_axis(1, 2);
  std::vector<std::uint32_t> out(5 * 2, 0x12345678);
  scale_region(source, 2, x, y, 1, 1, 5, 2, out.data(), 5);
  EXPECT_EQ(out[0], 0x12345678u);  // outside the region
  EXPECT_EQ(out[4], 0x12345678u);
  EXPECT_EQ(out[5], 0x12345678u);
  EXPECT_EQ(out[5 + 1], 0xFF000000u);
  EXPECT_EQ(out[5 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(out[5 + 4], 0xFFFFFFFFu);
  const std::uint32_t mid = out[5 + 2];  // the blended edge: grey
  EXPECT_EQ(mid >> 24, 0xFFu);
  EXPECT_EQ(mid & 0xFF, (mid >> 8) & 0xFF);
  EXPECT_GT(mid & 0xFF, 0u);
  EXPECT_LT(mid & 0xFF, 255u);
}

TEST(Presentation, WindowOpensAtAWholeMultipleThatFits) {
  EXPECT_EQ(window_scale(1920, 1050), 2);
  EXPECT_EQ(window_scale(1280, 1024), 2);
  EXPECT_EQ(window_scale(1280, 1000), 1);  // no room for a title bar above 960 rows
  EXPECT_EQ(window_scale(1024, 768), 1);
  EXPECT_EQ(window_scale(800, 600), 1);
  EXPECT_EQ(window_scale(0, 0), 1);
  EXPECT_EQ(window_scale(3840, 2112), 4);
}

TEST(Presentation, SixBitComponentsFillTheEightBitRange) {
  std::array<Rgb6, 256> palette{};
  palette[1] = {63, 0, 1};
  palette[2] = {32, 16, 33};
  palette[3] = {64 + 5, 255, 0};  // out of range: the DAC keeps the low 6 bits
  const ColourTable t = colour_table(palette);
  EXPECT_EQ(t[0], 0xFF000000u);
  EXPECT_EQ(t[1], 0xFFFF0004u);
  EXPECT_EQ(t[2], 0xFF824186u);
  EXPECT_EQ(t[3], 0xFF14FF00u);
}

TEST(Presentation, ConvertsRowsIntoAPitchAndCountsDrawnPixels) {
  ColourTable table{};
  for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | i;
  const std::uint8_t indices[] = {0, 1, 2, 0, 255, 0};  // 3 x 2
  std::vector<std::uint32_t> out(2 * 4, 0xDEADBEEF);    // pitch of 4 pixels
  EXPECT_EQ(convert_pixels(indices, 3, 2, table, out.data(), 4 * 4), 3u);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xDEADBEEF,
                                             0xFF000000, 0xFF0000FF, 0xFF000000, 0xDEADBEEF}));
}

TEST(Presentation, TextScreenUsesTheFontAndShowsTheCursor) {
  BitmapFont font;
  font.height = 16;
  font.rows.assign(256 * 16, 0);
  font.rows['A' * 16 + 3] = 0x81;  // one row of 'A': its leftmost and rightmost pixel
  std::vector<std::uint8_t> text(80 * 25, ' ');
  text[80 * 1 + 2] = 'A';  // column 3, row 2
  std::vector<std::uint8_t> pixels(kTextPixelWidth * 400, 0xEE);
  rasterize_text(text.data(), font, 5, 25, true, pixels.data());
  const auto at = [&](int x, int y) { return pixels[y * kTextPixelWidth + x]; };
  EXPECT_EQ(at(16, 16 + 3), 7);
  EXPECT_EQ(at(23, 16 + 3), 7);
  EXPECT_EQ(at(17, 16 + 3), 0);
  EXPECT_EQ(at(16, 16 + 4), 0);
  // The cursor under column 5 of the last row: two scan lines, the last one left free.
  for (int x = 32; x < 40; ++x) {
    EXPECT_EQ(at(x, 24 * 16 + 12), 0);
    EXPECT_EQ(at(x, 24 * 16 + 13), 7);
    EXPECT_EQ(at(x, 24 * 16 + 14), 7);
    EXPECT_EQ(at(x, 24 * 16 + 15), 0);
  }
  EXPECT_EQ(at(40, 24 * 16 + 13), 0);
  std::size_t lit = 0;
  for (const auto p : pixels) lit += p == 7;
  EXPECT_EQ(lit, 2u + 16u);  // nothing else, and every pixel written
  rasterize_text(text.data(), font, 5, 25, false, pixels.data());
  EXPECT_EQ(at(32, 24 * 16 + 13), 0);
  EXPECT_EQ(text_palette()[7].r, 42);
  EXPECT_EQ(text_palette()[15].b, 63);
}

TEST(Presentation, Titles) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999), "999");
  EXPECT_EQ(with_thousands(1000), "1,000");
  EXPECT_EQ(with_thousands(76708), "76,708");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
  EXPECT_EQ(title_drawn(640, 480, 0.214, 76708, false),
            "Zintavor - 640x480 - drawn in 0.21 s, 76,708 of 307,200 pixels computed");
  EXPECT_EQ(title_drawn(320, 200, 0.05, 12, true),
            "Zintavor - 320x200 - stopped after 0.05 s, 12 of 64,000 pixels computed");
  EXPECT_EQ(title_drawing(640, 480, 153600), "Zintavor - 640x480 - drawing, 50%");
  EXPECT_EQ(title_saved(title_mode(800, 600), "zintavor-0002.png", true),
            "Zintavor - 800x600 - saved zintavor-0002.png");
  EXPECT_EQ(title_saved(title_text_mode(), "zintavor-0001.png", false),
            "Zintavor - could not save zintavor-0001.png");
}

TEST(Presentation, TerminalGetsUtf8) {
  EXPECT_EQ(cp437_to_utf8("Bye!\n"), "Bye!\n");
  EXPECT_EQ(cp437_to_utf8("\xC4\xF9\r\n\t"), "\xE2\x94\x80\xE2\x88\x99\r\n\t");
}

}  // namespace
}  // namespace zin
